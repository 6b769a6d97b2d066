// The main window's handlers.
#include "viewer/skarvelform.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "dom/dom.h"
#include "viewer/valuepart.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// Ends a batch of changes of a tree or list view also when the code inside it raises, so that
// the view does not stay frozen after an error.
template <typename TView>
class TUpdateBatch {
public:
  explicit TUpdateBatch(TView& View) : FView(View) { FView.BeginUpdate(); }
  ~TUpdateBatch() { FView.EndUpdate(); }
  TUpdateBatch(const TUpdateBatch&) = delete;
  TUpdateBatch& operator=(const TUpdateBatch&) = delete;

private:
  TView& FView;
};

// A name the user can load: something that exists and is not a directory.
bool FileExists(const std::string& FileName) {
  std::error_code Error;
  const auto Status = std::filesystem::status(FileName, Error);
  return !Error && std::filesystem::exists(Status) && !std::filesystem::is_directory(Status);
}

// A line edit lays out its whole text at once, which takes seconds for megabytes: a longer
// value shows its start, marked as cut (the window's value view has the rest).
std::string ValueForEdit(TDOMNode* Node) {
  constexpr size_t MaxShown = 4096;
  size_t Length = 0;
  std::string Text = UTF16ToUTF8(NodeValuePart(Node, MaxShown, Length));
  if (Length > MaxShown)
    Text += "\u2026";
  return Text;
}

}  // namespace

TSkarvelForm::TSkarvelForm(const TSkarvelWidgets& Widgets, TLoadProc Load)
    : FileNameEdit1(Widgets.FileNameEdit1),
      TreeView1(Widgets.TreeView1),
      Edit1(Widgets.Edit1),
      Edit2(Widgets.Edit2),
      ListView1(Widgets.ListView1),
      FLoad(std::move(Load)) {}

TSkarvelForm::~TSkarvelForm() { delete FDoc; }

void TSkarvelForm::FormCreate(const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    FileNameEdit1.SetFileName(Args[0]);
    BitBtn1Click();
  }
  TreeView1Click();
}

void TSkarvelForm::FormClose() { ReleaseDoc(); }

void TSkarvelForm::BitBtn1Click() {
  ReleaseDoc();
  // File names are UTF-8 on this platform: the edit's text is already the system's name.
  const std::string FileName = FileNameEdit1.GetFileName();
  if (FileExists(FileName))
    FLoad(FDoc, FileName);
  if (FDoc)
    ParseDoc();
}

// The tree's items and the details point into the document, so they go before it does: no
// click after a failed load may reach a released node.
void TSkarvelForm::ReleaseDoc() {
  TreeView1.SetSelected(tiNone);
  TreeView1.Clear();
  ListView1.Clear();
  Edit1.SetText("");
  Edit2.SetText("");
  delete FDoc;
  FDoc = nullptr;
}

void TSkarvelForm::ParseDoc() {
  TreeView1.SetSelected(tiNone);
  {
    TUpdateBatch<TTreeViewWidget> Batch(TreeView1);
    TreeView1.Clear();
    DoFill(tiNone, FDoc);
  }
  TreeView1Click();
}

// Adds one item per node below Node, depth first, each subtree right under its node. The walk
// keeps its own stack: documents may nest far deeper than the call stack allows.
void TSkarvelForm::DoFill(TTreeItem ParentItem, TDOMNode* Node) {
  if (!Node)
    return;
  struct TLevel {
    TTreeItem Item;
    TDOMNode* Next;  // the next child to add under Item
  };
  std::vector<TLevel> Stack{{ParentItem, Node->GetFirstChild()}};
  while (!Stack.empty()) {
    TLevel& Level = Stack.back();
    TDOMNode* Child = Level.Next;
    if (!Child) {
      Stack.pop_back();
      continue;
    }
    Level.Next = Child->GetNextSibling();
    const TTreeItem Item = TreeView1.AddChild(Level.Item, UTF16ToUTF8(Child->GetNodeName()));
    TreeView1.SetData(Item, Child);
    if (TreeView1.GetSelected() == tiNone)
      TreeView1.SetSelected(Item);
    if (TDOMNode* First = Child->GetFirstChild())
      Stack.push_back({Item, First});
  }
}

void TSkarvelForm::TreeView1Click() {
  Edit1.SetText("");
  Edit2.SetText("");
  const TTreeItem Item = TreeView1.GetSelected();
  if (Item == tiNone)
    return;
  TDOMNode* Node = TreeView1.GetData(Item);
  if (!Node)
    return;
  Edit1.SetText(UTF16ToUTF8(Node->GetNodeName()));
  Edit2.SetText(ValueForEdit(Node));
  TUpdateBatch<TListViewWidget> Batch(ListView1);
  ListView1.Clear();
  if (TDOMNamedNodeMap* Attrs = Node->GetAttributes()) {
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
      TDOMNode* Attr = Attrs->GetItem(I);
      const TListItem Row = ListView1.AddRow();
      ListView1.SetCaption(Row, UTF16ToUTF8(Attr->GetNodeName()));
      ListView1.AddSubItem(Row, UTF16ToUTF8(Attr->GetNodeValue()));
    }
  }
}

}  // namespace skarvel
