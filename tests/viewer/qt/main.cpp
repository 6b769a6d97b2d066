// The Qt tests run on the offscreen platform unless another one is asked for.
#include <gtest/gtest.h>

#include <QApplication>

#include "viewer/application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  skarvel::InitApplication(App);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
