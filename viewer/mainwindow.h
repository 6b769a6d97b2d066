// The program's main window: the viewer window of skarvelwindow.h in the middle, and around it
// the menus and the toolbar, the find and Go to Path bars, the value view, the path and file
// details in the status bar, recent files, dropped files and the settings kept between runs.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "viewer/readeroptions.h"
#include "viewer/skarvelform.h"

class QAction;
class QLabel;
class QMenu;

namespace skarvel {

class TBackgroundLoader;
class TExceptionHandler;
class TFindBar;
class TLoadStatus;
class TPathBar;
class TProblemsPanel;
class TReloadBar;
class TReloadWatcher;
class TSkarvelWindow;
class TSourcePane;
class TValueView;
struct TLoadOutcome;
struct TLoadReport;

class TSkarvelMainWindow : public QMainWindow {
public:
  static constexpr int MaxRecentFiles = 10;

  // Builds the window around a TSkarvelWindow and starts loading the file of Args. Files load
  // in the background with the reader options kept in the settings.
  TSkarvelMainWindow(TExceptionHandler& Handler, const std::vector<std::string>& Args,
                     QWidget* Parent = nullptr);
  ~TSkarvelMainWindow() override;

  TSkarvelWindow& Window() const { return *FWindow; }
  TFindBar& FindBar() const { return *FFindBar; }
  TPathBar& PathBar() const { return *FPathBar; }
  TValueView& ValueView() const { return *FValueView; }
  QLabel* PathLabel() const { return FPathLabel; }
  QLabel* FileInfoLabel() const { return FFileInfo; }
  const QStringList& RecentFiles() const { return FRecent; }
  TBackgroundLoader& Loader() const { return *FLoader; }
  TLoadStatus* LoadStatus() const { return FLoadStatus; }
  TProblemsPanel* Problems() const { return FProblems; }
  TSourcePane* SourceView() const { return FSourceView; }
  TReaderOptionsMenu* ReaderOptions() const { return FReaderMenu; }
  TReloadWatcher& Watcher() const { return *FWatcher; }
  TReloadBar* ReloadBar() const { return FReloadBar; }

  // Loads the file as typing its name and pressing "Load" does.
  void OpenFile(const QString& FileName);
  // The path of the selected node, with the attribute's step when an attribute row is
  // selected; empty without a selection.
  QString SelectedPath() const;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  void BuildActions();
  void ShowSelection();
  void ShowFileInfo();
  void AddRecent(const QString& FileName);
  void FillRecentMenu();
  void ChangeFontSize(int Steps);
  // The selected tree node, or with AttributeRow the attribute of the selected row if any.
  TDOMNode* SelectedNode(bool AttributeRow) const;
  // The node Copy and Copy Value work on: the selected row's attribute when the list has the
  // focus, the selected tree node otherwise.
  TDOMNode* CopiedNode() const;
  void Copy();
  void CopyValue();
  void CopyPath();
  void OpenDialog();
  void Reload();
  // The loads: started by the window's "Load", ended when the loader hands the outcome over.
  void StartLoad(const std::string& FileName);
  void LoadFinished(const std::shared_ptr<TLoadOutcome>& Outcome);
  void CancelLoad();
  void ShowLoading(bool Loading);
  void ShowProblem(const TLoadReport& Report);
  void FileChanged();
  void ChangeReaderOptions(const TViewerReaderOptions& Options);
  void About();
  void SaveSettings();
  void SetBusy(bool Busy);

  TSkarvelWindow* FWindow;
  TFindBar* FFindBar = nullptr;
  TPathBar* FPathBar = nullptr;
  TValueView* FValueView;
  QLabel* FPathLabel;
  QLabel* FFileInfo;
  QMenu* FRecentMenu = nullptr;
  QStringList FRecent;
  QString FLoadedFile;
  QElapsedTimer FLoadClock;
  // Until first shown without a saved geometry: the viewer window's own size.
  QSize FSizeWanted;
  std::vector<QAction*> FPausedActions;  // disabled while a query runs

  TBackgroundLoader* FLoader;
  TLoadStatus* FLoadStatus;
  QAction* FCancelLoad = nullptr;
  TReaderOptionsMenu* FReaderMenu = nullptr;
  TViewerReaderOptions FReaderOptions;
  TProblemsPanel* FProblems;
  TSourcePane* FSourceView;  // over the window's document; lets go of it before it goes
  TReloadWatcher* FWatcher;
  TReloadBar* FReloadBar;
};

}  // namespace skarvel
