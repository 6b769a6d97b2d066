// The main window: the components of the layout, wired to the window logic of skarvelform.h.
// Every handler runs through the exception handler, so nothing escapes into Qt's event loop.
#pragma once

#include <QWidget>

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
class TQtTreeView;

class TSkarvelWindow : public QWidget {
public:
  // Builds the window and runs FormCreate with Args (the command-line arguments after the
  // program name).
  TSkarvelWindow(TExceptionHandler& Handler, TSkarvelForm::TLoadProc Load,
                 const std::vector<std::string>& Args, QWidget* Parent = nullptr);
  ~TSkarvelWindow() override;

  const TSkarvelForm& Form() const { return *FForm; }

  // The components, for the features around the window.
  TQtFileNameEdit* FileNameEdit() const { return FileNameEdit1; }
  QPushButton* LoadButton() const { return BitBtn1; }
  TQtTreeView* Tree() const { return TreeView1; }
  TQtEdit* ValueEdit() const { return Edit2; }
  TQtListView* AttributeList() const { return ListView1; }
  QStatusBar* StatusBar() const { return StatusBar1; }
  // Selects a tree item as a click on it would, the details shown through the handler.
  void SelectItem(TTreeItem Item);

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildLayout();

  TExceptionHandler& FHandler;
  TQtFileNameEdit* FileNameEdit1;
  QPushButton* BitBtn1;
  TQtTreeView* TreeView1;
  TQtEdit* Edit1;
  TQtEdit* Edit2;
  TQtListView* ListView1;
  QStatusBar* StatusBar1;
  std::unique_ptr<TSkarvelForm> FForm;
};

}  // namespace skarvel
