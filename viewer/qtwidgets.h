// The window's components as Qt widgets, each implementing its operations of widgets.h.
#pragma once

#include <QLineEdit>
#include <QStatusBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <vector>

#include "viewer/treemodel.h"
#include "viewer/widgets.h"

class QLabel;
class QToolButton;

namespace skarvel {

// A text field for a file name with a browse button that opens a file-open dialog. Enter in
// the field, and choosing a file in the dialog, are reported through OnAccept.
class TQtFileNameEdit : public QWidget, public TFileNameEditWidget {
public:
  explicit TQtFileNameEdit(QWidget* Parent = nullptr);
  std::string GetFileName() const override;
  void SetFileName(const std::string& FileName) override;
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FBrowse; }
  std::function<void()> OnAccept;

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
  // Expands Index and every item below it, as deep as the view shows levels.
  void ExpandAllBelow(const QModelIndex& Index);
  std::function<void()> OnClick;

  void scrollTo(const QModelIndex& Index, ScrollHint Hint = EnsureVisible) override;
  void reset() override;

protected:
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
  QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
  void resizeEvent(QResizeEvent* Event) override;
  void updateGeometries() override;
  // The tree view's own handler looks for rows to fetch along every ancestor of the last row
  // when the view is scrolled to the end; this model has all its rows from the start.
  void verticalScrollbarValueChanged(int Value) override {
    QAbstractItemView::verticalScrollbarValueChanged(Value);
  }

private:
  void ShowSelected();
  // The one column is as wide as the view or as the deepest item shown so far, whichever is
  // wider, so that rows indented past the right edge can be scrolled to.
  void FitColumnTo(const QModelIndex& Index);
  // Scrolls sideways so that the item's text is in view, when it is not.
  void ScrollSidewaysTo(const QModelIndex& Index);
  int FColumnWidth = 0;  // the widest item end seen since the last Clear
  // Qt's tree view keeps an item's level in 16 bits and a column's width in 20, which a deep
  // document passes (52,000 levels at 20 pixels each). The view shows this many levels at a
  // time; items deeper down are shown below an ancestor that the view takes as its root.
  static constexpr int ShownLevels = 1000;
  // Moves the view's root, when needed, so that Index is among the shown levels.
  void KeepInShownLevels(const QModelIndex& Index);
  void SetRoot(const QModelIndex& Root, int Level);
  // Names the levels hidden above the root, over the header: the header scrolls sideways with
  // the column, this stays put.
  QLabel* FHeading;
  TTreeItemModel FModel;
  TTreeItem FSelected = tiNone;
  bool FShowing = false;  // the view's current item is being set from FSelected
  bool FExpandingAll = false;  // in ExpandAllBelow, which fits the column once at the end
};

// A read-only line: its text can be selected and copied, not changed.
class TQtEdit : public QLineEdit, public TEditWidget {
public:
  TQtEdit(const QString& Text, QWidget* Parent = nullptr);
  void SetText(const std::string& Text) override;
};

// A list in report style: one row per attribute, a column per text. Rows come in the order
// they were added until a column's header is clicked; from then on they are sorted by that
// column, each click on it turning the order round.
class TQtListView : public QTreeWidget, public TListViewWidget {
public:
  explicit TQtListView(QWidget* Parent = nullptr);
  void BeginUpdate() override { setUpdatesEnabled(false); }
  void EndUpdate() override;
  void Clear() override;
  TListItem AddRow() override;
  void SetCaption(TListItem Row, const std::string& Text) override;
  void AddSubItem(TListItem Row, const std::string& Text) override;
  void MarkDefault(TListItem Row) override;

private:
  void SortBy(int Column);
  std::vector<QTreeWidgetItem*> FRows;  // in the order added
  std::vector<int> FColumnsUsed;  // per row: the caption and the sub-items set so far
  int FSortColumn = -1;  // none: the order added
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

class TQtStatusBar : public QStatusBar, public TStatusBarWidget {
public:
  explicit TQtStatusBar(QWidget* Parent = nullptr) : QStatusBar(Parent) {}
  void SetMessage(const std::string& Text) override;
};

}  // namespace skarvel
