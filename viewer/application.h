// The application side of the viewer: its title and icon, and the handler of exceptions that
// escape an event handler (they must not cross Qt's event loop).
#pragma once

#include <QApplication>
#include <QIcon>
#include <QString>

#include <functional>

namespace skarvel {

// "Skarvel": the title of the application's own boxes.
QString ApplicationTitle();
// The icon in its six sizes, from the program's resources.
QIcon ApplicationIcon();
// Names the application and gives it its icon.
void InitApplication(QApplication& App);

// Runs event handlers. An exception that escapes one is shown in an error box titled with the
// application's title; the user goes on, with the program still running, or ends the program.
class TExceptionHandler {
public:
  void Run(const std::function<void()>& Handler);
  // The user chose to end the program. A running event loop has been told to exit with 1;
  // before the loop runs, the caller must not start it.
  bool Terminated() const { return FTerminated; }

private:
  void Report(const QString& Message);
  bool FTerminated = false;
};

}  // namespace skarvel
