// The widget operations the Skarvel window needs. The window logic (skarvelform.h) is written
// against these classes only; the Qt layer implements them with real widgets and the tests
// with plain fakes. All texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace skarvel {

class TDOMNode;

// A tree item handle as given out by the tree view. tiNone means "no item": as a parent it
// stands for the top level, as a selection for "nothing selected".
using TTreeItem = std::uint32_t;
constexpr TTreeItem tiNone = 0;

// A row handle of the list view.
using TListItem = std::uint32_t;

class TFileNameEditWidget {
public:
  virtual ~TFileNameEditWidget() = default;
  virtual std::string GetFileName() const = 0;
  virtual void SetFileName(const std::string& FileName) = 0;
};

class TTreeViewWidget {
public:
  virtual ~TTreeViewWidget() = default;
  virtual TTreeItem GetSelected() const = 0;
  virtual void SetSelected(TTreeItem Item) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Clear() = 0;
  // Adds an item with Text as the last child of Parent (tiNone: the top level).
  virtual TTreeItem AddChild(TTreeItem Parent, const std::string& Text) = 0;
  virtual void SetData(TTreeItem Item, TDOMNode* Data) = 0;
  virtual TDOMNode* GetData(TTreeItem Item) const = 0;
};

class TEditWidget {
public:
  virtual ~TEditWidget() = default;
  virtual void SetText(const std::string& Text) = 0;
};

class TListViewWidget {
public:
  virtual ~TListViewWidget() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Clear() = 0;
  virtual TListItem AddRow() = 0;
  // The first column of a row.
  virtual void SetCaption(TListItem Row, const std::string& Text) = 0;
  // Appends the text of the row's next column.
  virtual void AddSubItem(TListItem Row, const std::string& Text) = 0;
  // Marks the row as an attribute the document does not specify: its value is the DTD's
  // default.
  virtual void MarkDefault(TListItem Row) = 0;
};

// The window's status line: one message at a time, empty for none.
class TStatusBarWidget {
public:
  virtual ~TStatusBarWidget() = default;
  virtual void SetMessage(const std::string& Text) = 0;
};

// The window's components that its handlers talk to, under their component names.
struct TSkarvelWidgets {
  TFileNameEditWidget& FileNameEdit1;
  TTreeViewWidget& TreeView1;
  TEditWidget& Edit1;
  TEditWidget& Edit2;
  TListViewWidget& ListView1;
  TStatusBarWidget& StatusBar1;
};

}  // namespace skarvel
