// Watching the loaded file for changes on disk, also when an editor saves by writing a new file
// and renaming it over the old one (the old file is then gone and the path names a new one):
// the watcher follows the path, not the file. And the bar that offers to reload.
#pragma once

#include <QFileSystemWatcher>
#include <QFrame>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace skarvel {

class TReloadWatcher : public QObject {
public:
  explicit TReloadWatcher(QObject* Parent = nullptr);
  // Watches FileName from now on (and nothing else); empty to stop.
  void Watch(const QString& FileName);
  const QString& FileName() const { return FFileName; }

  // The file changed, was replaced, or appeared again after it had gone.
  std::function<void()> OnChanged;

private:
  void Rewatch();
  void Changed();

  QFileSystemWatcher FWatcher;
  QString FFileName;
};

// "The file has changed on disk." with a "Reload" button and a "Reload automatically" box.
class TReloadBar : public QFrame {
public:
  explicit TReloadBar(QWidget* Parent = nullptr);
  bool ReloadsAutomatically() const;
  void SetReloadsAutomatically(bool On);
  QPushButton* ReloadButton() const { return FReload; }

  // "Reload" pressed; the bar hides itself first.
  std::function<void()> OnReload;
  // The box was switched.
  std::function<void(bool)> OnAutomaticChanged;

private:
  QLabel* FLabel;
  QPushButton* FReload;
  QCheckBox* FAutomatic;
};

}  // namespace skarvel
