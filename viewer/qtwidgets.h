// The window's components as Qt widgets, each implementing its operations of widgets.h.
#pragma once

#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <vector>

#include "viewer/treemodel.h"
#include "viewer/widgets.h"

class QToolButton;

namespace skarvel {

// A text field for a file name with a browse button that opens a file-open dialog; choosing a
// file only fills the field.
class TQtFileNameEdit : public QWidget, public TFileNameEditWidget {
public:
  explicit TQtFileNameEdit(QWidget* Parent = nullptr);
  std::string GetFileName() const override;
  void SetFileName(const std::string& FileName) override;
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FBrowse; }

private:
  void Browse();
  QLineEdit* FEdit;
  QToolButton* FBrowse;
};

// The document tree. The selection is kept here and handed to the view when no batch is
// running, so the view never sees items of a model in the middle of a reset. A change of the
// current item by the user (mouse or keyboard) is reported through OnClick.
class TQtTreeView : public QTreeView, public TTreeViewWidget {
public:
  explicit TQtTreeView(QWidget* Parent = nullptr);

  TTreeItem GetSelected() const override { return FSelected; }
  void SetSelected(TTreeItem Item) override;
  void BeginUpdate() override { FModel.BeginUpdate(); }
  void EndUpdate() override;
  void Clear() override;
  TTreeItem AddChild(TTreeItem Parent, const std::string& Text) override {
    return FModel.AddChild(Parent, Text);
  }
  void SetData(TTreeItem Item, TDOMNode* Data) override { FModel.SetData(Item, Data); }
  TDOMNode* GetData(TTreeItem Item) const override { return FModel.GetData(Item); }

  TTreeItemModel& Model() { return FModel; }
  std::function<void()> OnClick;

protected:
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;

private:
  void ShowSelected();
  TTreeItemModel FModel;
  TTreeItem FSelected = tiNone;
  bool FShowing = false;  // the view's current item is being set from FSelected
};

class TQtEdit : public QLineEdit, public TEditWidget {
public:
  TQtEdit(const QString& Text, QWidget* Parent = nullptr);
  void SetText(const std::string& Text) override;
};

// A list in report style: one row per attribute, a column per text.
class TQtListView : public QTreeWidget, public TListViewWidget {
public:
  explicit TQtListView(QWidget* Parent = nullptr);
  void BeginUpdate() override { setUpdatesEnabled(false); }
  void EndUpdate() override { setUpdatesEnabled(true); }
  void Clear() override;
  TListItem AddRow() override;
  void SetCaption(TListItem Row, const std::string& Text) override;
  void AddSubItem(TListItem Row, const std::string& Text) override;

private:
  std::vector<int> FColumnsUsed;  // per row: the caption and the sub-items set so far
};

}  // namespace skarvel
