// The application's title, icon and error box.
#include "viewer/application.h"

#include <QMessageBox>

#include <exception>

#include "viewer/artwork/artwork.h"

namespace skarvel {

// Gives the program its name and icon, and catches what its event handlers throw. A caught
// exception becomes a modal box, whose answer either lets the program go on or sets a lasting flag
// and asks the event loop to end.
QString ApplicationTitle() { return QStringLiteral("Skarvel"); }

QIcon ApplicationIcon() {
  QIcon Icon;
  for (int Size : ApplicationIconSizes)
    Icon.addFile(QStringLiteral(":/skarvel/skarvel-%1.png").arg(Size), QSize(Size, Size));
  return Icon;
}

void InitApplication(QApplication& App) {
  App.setApplicationName(ApplicationTitle());
  App.setDesktopFileName(QStringLiteral("skarvel"));
  App.setWindowIcon(ApplicationIcon());
}

void TExceptionHandler::Run(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    // The text of a standard exception is taken as UTF-8; anything else thrown carries no text to
    // show.
    Report(QString::fromUtf8(E.what()));
  } catch (...) {
    Report(QStringLiteral("Unknown exception"));
  }
}

void TExceptionHandler::Report(const QString& Message) {
  QMessageBox Box(QMessageBox::Critical, ApplicationTitle(), Message,
                  QMessageBox::Ok | QMessageBox::Abort, QApplication::activeWindow());
  Box.setInformativeText(QStringLiteral("Press OK to go on, or Abort to end the program."));
  Box.setDefaultButton(QMessageBox::Ok);
  // Escape counts as OK, so only a press of Abort ends the program.
  Box.setEscapeButton(QMessageBox::Ok);
  if (Box.exec() == QMessageBox::Abort) {
    FTerminated = true;
    QCoreApplication::exit(1);
  }
}

}  // namespace skarvel
