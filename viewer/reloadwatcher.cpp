// The reload watcher and bar.
#include "viewer/reloadwatcher.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace skarvel {

TReloadWatcher::TReloadWatcher(QObject* Parent) : QObject(Parent) {
  connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString&) { Changed(); });
  // The folder tells when a file of that name appears again after a replace or a delete.
  connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
    if (!FFileName.isEmpty() && !FWatcher.files().contains(FFileName) && QFileInfo::exists(FFileName))
      Changed();
  });
}

void TReloadWatcher::Watch(const QString& FileName) {
  if (!FWatcher.files().isEmpty())
    FWatcher.removePaths(FWatcher.files());
  if (!FWatcher.directories().isEmpty())
    FWatcher.removePaths(FWatcher.directories());
  FFileName = FileName.isEmpty() ? QString() : QFileInfo(FileName).absoluteFilePath();
  if (!FFileName.isEmpty()) {
    FWatcher.addPath(QFileInfo(FFileName).absolutePath());
    Rewatch();
  }
}

// A watch on a file ends when the file is removed or replaced: it is set again on the new one.
void TReloadWatcher::Rewatch() {
  if (QFileInfo::exists(FFileName) && !FWatcher.files().contains(FFileName))
    FWatcher.addPath(FFileName);
}

void TReloadWatcher::Changed() {
  Rewatch();
  if (OnChanged)
    OnChanged();
}

TReloadBar::TReloadBar(QWidget* Parent)
    : QFrame(Parent), FLabel(new QLabel(QStringLiteral("The file has changed on disk."), this)),
      FReload(new QPushButton(QStringLiteral("Reload"), this)),
      FAutomatic(new QCheckBox(QStringLiteral("Reload automatically"), this)) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  QPalette Pal = palette();
  Pal.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC8));
  setPalette(Pal);
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(6, 3, 6, 3);
  Layout->addWidget(FLabel, 1);
  Layout->addWidget(FAutomatic);
  Layout->addWidget(FReload);
  connect(FReload, &QPushButton::clicked, this, [this] {
    hide();
    if (OnReload)
      OnReload();
  });
  connect(FAutomatic, &QCheckBox::toggled, this, [this](bool On) {
    if (OnAutomaticChanged)
      OnAutomaticChanged(On);
  });
}

bool TReloadBar::ReloadsAutomatically() const { return FAutomatic->isChecked(); }
void TReloadBar::SetReloadsAutomatically(bool On) { FAutomatic->setChecked(On); }

}  // namespace skarvel
