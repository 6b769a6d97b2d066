// Pictures of what a user sees, written to build/screenshots/ for looking at.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QWidget>

namespace skarvel {

// Lets pending paints happen, then saves Widget's picture as Name.
inline void SaveScreenshot(QWidget& Widget, const char* Name) {
  QTest::qWait(20);
  const QString Dir = QStringLiteral(SKARVEL_BINARY_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(Dir));
  EXPECT_TRUE(Widget.grab().save(Dir + "/" + Name));
}

}  // namespace skarvel
