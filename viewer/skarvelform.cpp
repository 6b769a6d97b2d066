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

// Why a name cannot be loaded, for the status line; empty when it names something loadable
// (a file, or what the reader will report on itself). An empty name gets no word either.
std::string WhyNotLoadable(const std::string& FileName) {
  if (FileName.empty())
    return {};
  std::error_code Error;
  const auto Status = std::filesystem::status(FileName, Error);
  if (!std::filesystem::exists(Status))
    return "No such file: " + FileName;
  if (std::filesystem::is_directory(Status))
    return FileName + " is a folder";
  return {};
}

// The first warning, and how many there were when more than one.
std::string WarningsMessage(const std::vector<std::string>& Warnings) {
  if (Warnings.empty())
    return {};
  if (Warnings.size() == 1)
    return Warnings[0];
  return Warnings[0] + " (" + std::to_string(Warnings.size()) + " warnings)";
}

DOMString Quoted(const DOMString& Text) { return u'"' + Text + u'"'; }

// An external identifier as a declaration writes it: PUBLIC "p" "s" or SYSTEM "s".
DOMString ExternalID(const DOMString& PublicID, const DOMString& SystemID) {
  if (!PublicID.empty())
    return u"PUBLIC " + Quoted(PublicID) + (SystemID.empty() ? u"" : u" " + Quoted(SystemID));
  return u"SYSTEM " + Quoted(SystemID);
}

// What an entity stands for: the text of an internal entity, the external identifier (and
// notation) of an external one.
DOMString EntityValue(const TEntityDecl& Decl) {
  if (Decl.FSystemID.empty() && Decl.FPublicID.empty())
    return Decl.FReplacementText;
  DOMString Value = ExternalID(Decl.FPublicID, Decl.FSystemID);
  if (!Decl.FNotationName.empty())
    Value += u" NDATA " + Decl.FNotationName;
  return Value;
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
    : TSkarvelForm(Widgets, std::move(Load), nullptr) {}

TSkarvelForm::TSkarvelForm(const TSkarvelWidgets& Widgets, TStartLoadProc StartLoad)
    : TSkarvelForm(Widgets, nullptr, std::move(StartLoad)) {}

TSkarvelForm::TSkarvelForm(const TSkarvelWidgets& Widgets, TLoadProc Load, TStartLoadProc StartLoad)
    : FileNameEdit1(Widgets.FileNameEdit1),
      TreeView1(Widgets.TreeView1),
      Edit1(Widgets.Edit1),
      Edit2(Widgets.Edit2),
      ListView1(Widgets.ListView1),
      StatusBar1(Widgets.StatusBar1),
      FLoad(std::move(Load)),
      FStartLoad(std::move(StartLoad)) {}

TSkarvelForm::~TSkarvelForm() { delete FDoc; }

void TSkarvelForm::FormCreate(const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    FileNameEdit1.SetFileName(Args[0]);
    BitBtn1Click();
  }
  TreeView1Click();
}

void TSkarvelForm::FormClose() { ReleaseDoc(); }

// A name that is no file is said in the status line, not in a box: a missing file must not
// look like an empty document. A load started elsewhere keeps the current document until the
// new one arrives, so that a cancelled load leaves it as it was.
void TSkarvelForm::BitBtn1Click() {
  // File names are UTF-8 on this platform: the edit's text is already the system's name.
  const std::string FileName = FileNameEdit1.GetFileName();
  const std::string Why = WhyNotLoadable(FileName);
  const bool Loadable = !FileName.empty() && Why.empty();
  StatusBar1.SetMessage("");
  if (FStartLoad) {
    // This "Load" supersedes one still running, also when it has nothing to load.
    FStartLoad(Loadable ? FileName : "");
    if (Loadable)
      return;
  }
  ReleaseDoc();
  StatusBar1.SetMessage(Why);
  if (!Loadable)
    return;
  const std::vector<std::string> Warnings = FLoad(FDoc, FileName);
  if (FDoc)
    ParseDoc();
  StatusBar1.SetMessage(WarningsMessage(Warnings));
}

void TSkarvelForm::LoadFinished(TXMLDocument* Doc, const std::vector<std::string>& Warnings,
                                const std::string& Failure) {
  ReleaseDoc();
  FDoc = Doc;
  if (FDoc)
    ParseDoc();
  if (Failure.empty()) {
    StatusBar1.SetMessage(WarningsMessage(Warnings));
    return;
  }
  StatusBar1.SetMessage(FDoc ? "The document is incomplete: shown up to the error" : "");
  throw Exception(Failure);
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
  // A document type and an entity reference have no attributes; the list shows what the tree
  // cannot: the declarations behind them.
  if (TDOMNamedNodeMap* Attrs = Node->GetAttributes())
    ShowAttributes(*Attrs);
  else if (Node->GetNodeType() == DOCUMENT_TYPE_NODE)
    ShowDocType(static_cast<TDOMDocumentType&>(*Node));
  else if (Node->GetNodeType() == ENTITY_REFERENCE_NODE)
    ShowEntityReference(*Node);
}

TListItem TSkarvelForm::AddRow(const DOMString& Name, const DOMString& Value) {
  const TListItem Row = ListView1.AddRow();
  ListView1.SetCaption(Row, UTF16ToUTF8(Name));
  ListView1.AddSubItem(Row, UTF16ToUTF8(Value));
  return Row;
}

void TSkarvelForm::ShowAttributes(TDOMNamedNodeMap& Attrs) {
  for (uint32_t I = 0; I < Attrs.GetLength(); ++I) {
    auto* Attr = static_cast<TDOMAttr*>(Attrs.GetItem(I));
    const TListItem Row = AddRow(Attr->GetNodeName(), Attr->GetNodeValue());
    if (!Attr->GetSpecified())
      ListView1.MarkDefault(Row);
  }
}

void TSkarvelForm::ShowDocType(TDOMDocumentType& DocType) {
  const TDTDModel& Model = *DocType.GetModel();
  if (!Model.FPublicID.empty())
    AddRow(u"Public ID", Model.FPublicID);
  if (!Model.FSystemID.empty())
    AddRow(u"System ID", Model.FSystemID);
  TDOMNamedNodeMap* Entities = DocType.GetEntities();
  for (uint32_t I = 0; I < Entities->GetLength(); ++I) {
    const TEntityDecl& Decl = *static_cast<TDOMEntity*>(Entities->GetItem(I))->GetDecl();
    AddRow(u"ENTITY " + Decl.FName, EntityValue(Decl));
  }
  TDOMNamedNodeMap* Notations = DocType.GetNotations();
  for (uint32_t I = 0; I < Notations->GetLength(); ++I) {
    const TNotationDecl& Decl = *static_cast<TDOMNotation*>(Notations->GetItem(I))->GetDecl();
    AddRow(u"NOTATION " + Decl.FName, ExternalID(Decl.FPublicID, Decl.FSystemID));
  }
}

// The entity is looked up by name in the document's type; a reference to an undeclared
// entity (possible when the DTD was not read) shows nothing.
void TSkarvelForm::ShowEntityReference(TDOMNode& Reference) {
  TDOMDocumentType* DocType = Reference.GetOwnerDocument()->GetDocType();
  if (!DocType)
    return;
  if (auto* Entity =
          static_cast<TDOMEntity*>(DocType->GetEntities()->GetNamedItem(Reference.GetNodeName())))
    AddRow(u"ENTITY " + Entity->GetNodeName(), EntityValue(*Entity->GetDecl()));
}

}  // namespace skarvel
