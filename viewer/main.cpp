// skarvel [--help | --version] [--] [FILE]: the XML viewer. FILE, when given, is loaded at
// start-up; further file names are ignored.
#include <cstdio>
#include <string>
#include <vector>

#include "viewer/application.h"
#include "viewer/commandline.h"
#include "viewer/mainwindow.h"

int main(int argc, char** argv) {
  const skarvel::TCommandLine CommandLine =
      skarvel::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (CommandLine.Action) {
    case skarvel::caHelp:
      std::fputs(skarvel::UsageText().c_str(), stdout);
      return 0;
    case skarvel::caVersion:
      std::fputs(skarvel::VersionText(qVersion()).c_str(), stdout);
      return 0;
    case skarvel::caUsageError:
      std::fprintf(stderr, "skarvel: %s\nTry 'skarvel --help'.\n", CommandLine.Error.c_str());
      return skarvel::UsageErrorStatus;
    case skarvel::caOpen:
      break;
  }
  // The arguments are read above; Qt sees none of them, so that a file named like one of
  // its own options is still a file.
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  skarvel::InitApplication(App);
  skarvel::TExceptionHandler Handler;
  skarvel::TSkarvelMainWindow SkarvelForm(Handler, CommandLine.FileNames);
  if (Handler.Terminated())
    return 1;
  SkarvelForm.show();
  return App.exec();
}
