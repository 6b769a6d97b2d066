// skarvel [FILE]: the XML viewer. FILE, when given, is loaded at start-up; further arguments
// are ignored.
#include <string>
#include <vector>

#include "viewer/application.h"
#include "viewer/mainwindow.h"
#include "xmlread/xmlread.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);  // takes Qt's own options out of argv
  skarvel::InitApplication(App);
  skarvel::TExceptionHandler Handler;
  skarvel::TSkarvelMainWindow SkarvelForm(
      Handler,
      [](skarvel::TXMLDocument*& Doc, const std::string& FileName) {
        skarvel::ReadXMLFile(Doc, FileName);
      },
      std::vector<std::string>(argv + 1, argv + argc));
  if (Handler.Terminated())
    return 1;
  SkarvelForm.show();
  return App.exec();
}
