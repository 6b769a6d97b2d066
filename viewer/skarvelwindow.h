// The main window: the components of the layout, wired to the window logic of skarvelform.h.
// Every handler runs through the exception handler, so nothing escapes into Qt's event loop.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/skarvelform.h"

class QCloseEvent;
class QPushButton;
class QStatusBar;

namespace skarvel {

class TExceptionHandler;
class TQtEdit;
class TQtFileNameEdit;
class TQtListView;
class TQtStatusBar;
class TQtTreeView;

class TSkarvelWindow : public QWidget {
public:
  // Builds the window and runs FormCreate with Args (the command-line arguments after the
  // program name).
  TSkarvelWindow(TExceptionHandler& Handler, TSkarvelForm::TLoadProc Load,
                 const std::vector<std::string>& Args, QWidget* Parent = nullptr);
  // The same with loads started by StartLoad and ended by LoadFinished.
  TSkarvelWindow(TExceptionHandler& Handler, TSkarvelForm::TStartLoadProc StartLoad,
                 const std::vector<std::string>& Args, QWidget* Parent = nullptr);
  ~TSkarvelWindow() override;

  // Ends a started load through the window's handler (see TSkarvelForm::LoadFinished).
  void LoadFinished(TXMLDocument* Doc, const std::vector<std::string>& Warnings,
                    const std::string& Failure);

  const TSkarvelForm& Form() const { return *FForm; }
  // The line below the panes: the window's messages, and room for more widgets.
  QStatusBar* StatusBar() const;

  // The components, for the features around the window.
  TQtFileNameEdit* FileNameEdit() const { return FileNameEdit1; }
  QPushButton* LoadButton() const { return BitBtn1; }
  TQtTreeView* Tree() const { return TreeView1; }
  TQtEdit* ValueEdit() const { return Edit2; }
  TQtListView* AttributeList() const { return ListView1; }
  // The tree pane's share of the width, kept between runs by the window around this one.
  double SplitterShare() const;
  void SetSplitterShare(double Share);
  // Selects a tree item as a click on it would, the details shown through the handler.
  void SelectItem(TTreeItem Item);

protected:
  void closeEvent(QCloseEvent* Event) override;
  // Tab and Shift+Tab follow the window's tab order from wherever the focus is.
  bool focusNextPrevChild(bool Next) override;

private:
  using TMakeForm = std::function<std::unique_ptr<TSkarvelForm>(const TSkarvelWidgets&)>;
  TSkarvelWindow(TExceptionHandler& Handler, const TMakeForm& MakeForm,
                 const std::vector<std::string>& Args, QWidget* Parent);
  void BuildLayout();
  // What "Load" does, also for Enter in the file name and a file chosen in the dialog.
  void RunLoad();

  TExceptionHandler& FHandler;
  TQtFileNameEdit* FileNameEdit1;
  QPushButton* BitBtn1;
  TQtTreeView* TreeView1;
  TQtEdit* Edit1;
  TQtEdit* Edit2;
  TQtListView* ListView1;
  TQtStatusBar* StatusBar1;
  std::vector<QWidget*> FTabOrder;
  std::unique_ptr<TSkarvelForm> FForm;
};

}  // namespace skarvel
