// The window logic against plain fakes of its widgets: loading, the tree, the details.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dom/dom.h"
#include "tests/viewer/testdocs.h"
#include "viewer/fileloading.h"
#include "viewer/skarvelform.h"
#include "viewer/widgets.h"
#include "xmlutils/strutils.h"
#include "xmlread/xmlread.h"

namespace skarvel {
namespace {

using namespace testdocs;

// Runs the viewer's form against in-memory widgets, so loading, tree filling and the details can
// be checked without a GUI. The fakes keep what the form wrote in public members that the tests
// compare. A test puts a name into the file name fake and clicks the button; the form then calls
// the scripted loader or, in some tests, the real XML reader. Tree items carry pointers to the
// document's nodes, and a click turns the selected one into edit texts and list rows. The last
// fixture splits a load into a recorded start and a LoadFinished call made by the test.
class TFakeFileNameEdit : public TFileNameEditWidget {
public:
  std::string GetFileName() const override { return FileName; }
  void SetFileName(const std::string& Name) override { FileName = Name; }
  std::string FileName;
};

class TFakeEdit : public TEditWidget {
public:
  explicit TFakeEdit(std::string Initial) : Text(std::move(Initial)) {}
  void SetText(const std::string& NewText) override { Text = NewText; }
  std::string Text;
};

// Fails the test on any use of an item handle it did not hand out since the last Clear, which
// is what a tree item left over from a released document would be.
class TFakeTree : public TTreeViewWidget {
public:
  // Parent is a handle, not an index: 0 for a top-level item, otherwise one more than the parent's
  // position in Items. Data points into the loaded document and is not owned here.
  struct TItem {
    TTreeItem Parent;
    std::string Text;
    TDOMNode* Data;
  };

  TTreeItem GetSelected() const override { return Selected; }
  // Only stores the handle; no click handler runs, so a test has to call TreeView1Click itself.
  // tiNone passes the check and means no selection.
  void SetSelected(TTreeItem Item) override {
    Check(Item);
    Selected = Item;
  }
  // Begin and end calls must pair up; the fixture's TearDown expects the count back at zero.
  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override { --Updates; }
  // Handles start again at 1 afterwards, and the selection goes too, since it would name an item
  // that is gone.
  void Clear() override {
    Items.clear();
    Selected = tiNone;
  }
  TTreeItem AddChild(TTreeItem Parent, const std::string& Text) override {
    Check(Parent);
    Items.push_back({Parent, Text, nullptr});
    // The size after the push is the handle, so the first item gets 1 and 0 stays free for the
    // root.
    return static_cast<TTreeItem>(Items.size());
  }
  void SetData(TTreeItem Item, TDOMNode* Data) override { At(Item).Data = Data; }
  TDOMNode* GetData(TTreeItem Item) const override { return At(Item).Data; }

  // The tree as indented lines, one item each.
  std::string Dump() const {
    std::string Out;
    // Slot 0 stands for the root at depth -1, which puts top-level items at depth 0. For a, b
    // under a, c under b the parents are 0, 1, 2, the depths 0, 1, 2 and the indents 0, 2, 4
    // spaces. It works in one pass because a parent is always added before its children.
    std::vector<int> Depth(Items.size() + 1, -1);
    for (std::size_t I = 0; I < Items.size(); ++I) {
      Depth[I + 1] = Depth[Items[I].Parent] + 1;
      Out += std::string(2 * Depth[I + 1], ' ') + Items[I].Text + "\n";
    }
    return Out;
  }
  // The handle of the item at position Index in the order the items were added.
  static TTreeItem Nth(std::size_t Index) { return static_cast<TTreeItem>(Index + 1); }

  std::vector<TItem> Items;
  TTreeItem Selected = tiNone;
  int Updates = 0;

private:
  void Check(TTreeItem Item) const {
    // ADD_FAILURE records the failure but lets the test run on, so At still needs something to
    // return for such a handle.
    if (Item > Items.size())
      ADD_FAILURE() << "tree item " << Item << " used after the tree was cleared";
  }
  // Shares the lookup of the const overload. Casting const away is allowed because this overload
  // runs only on a non-const tree and Stale is not const either.
  TItem& At(TTreeItem Item) { return const_cast<TItem&>(std::as_const(*this).At(Item)); }
  const TItem& At(TTreeItem Item) const {
    Check(Item);
    static TItem Stale{};
    return Item == tiNone || Item > Items.size() ? Stale : Items[Item - 1];
  }
};

// Keeps each row as a vector of texts with the caption first. Row handles are zero-based, unlike
// the tree's, and at() throws for a row that does not exist.
class TFakeList : public TListViewWidget {
public:
  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override { --Updates; }
  void Clear() override { Rows.clear(); }
  TListItem AddRow() override {
    Rows.emplace_back();
    return static_cast<TListItem>(Rows.size() - 1);
  }
  void SetCaption(TListItem Row, const std::string& Text) override {
    // Makes room for the caption and drops any further texts, so a row's caption has to be set
    // before its sub-items are added.
    Rows.at(Row).resize(1);
    Rows[Row][0] = Text;
  }
  void AddSubItem(TListItem Row, const std::string& Text) override { Rows.at(Row).push_back(Text); }
  // A default value gets a third text, "default".
  void MarkDefault(TListItem Row) override { Rows.at(Row).push_back("default"); }

  std::vector<std::vector<std::string>> Rows;
  int Updates = 0;
};

class TFakeStatusBar : public TStatusBarWidget {
public:
  void SetMessage(const std::string& Text) override { Message = Text; }
  // Starts non-empty so that a test expecting "" proves the form wrote the message.
  std::string Message = "before";
};

using TRows = std::vector<std::vector<std::string>>;

// The scratch documents are a base class, so Loader is built before Form takes its Proc, which
// captures the loader's address, and is destroyed after Form.
class ViewerForm : public ::testing::Test, protected TScratchDocuments {
protected:
  // Checked after every test, those with failing loads included: an exception between begin and
  // end must not leave a widget in its update state.
  void TearDown() override {
    EXPECT_EQ(Tree.Updates, 0) << "a batch of tree changes was left open";
    EXPECT_EQ(List.Updates, 0) << "a batch of list changes was left open";
  }

  // Takes the same path as a user, through the edit and the button. Exceptions of the load reach
  // the caller.
  void Load(const std::string& FileName) {
    FileNameEdit.SetFileName(FileName);
    Form.BitBtn1Click();
  }

  // Index is the zero-based line in Dump, not a handle. The click goes to Form, also in fixtures
  // that have a second form.
  void Select(std::size_t Index) {
    Tree.SetSelected(TFakeTree::Nth(Index));
    Form.TreeView1Click();
  }

  TFakeFileNameEdit FileNameEdit;
  TFakeTree Tree;
  // The initial texts differ from "", so an empty edit shows that the form cleared it.
  TFakeEdit Edit1{"Edit1"};
  TFakeEdit Edit2{"Edit2"};
  TFakeList List;
  TFakeStatusBar Status;
  TSkarvelWidgets Widgets{FileNameEdit, Tree, Edit1, Edit2, List, Status};
  // Declared last because it works on the widgets above: they are constructed before it and
  // destroyed after it.
  TSkarvelForm Form{Widgets, Loader.Proc()};
};

// A line's position here is the index Select takes: 0 is the top comment, 2 the root, 8 the entity
// reference. Attributes make no items; they appear in the list.
constexpr const char* KindsTree =
    "#comment\n"
    "pi\n"
    "root\n"
    "  #text\n"
    "  #cdata-section\n"
    "  #comment\n"
    "  target\n"
    "  child\n"
    "  ent\n";

TEST_F(ViewerForm, StartWithoutArgumentShowsAnEmptyWindow) {
  Form.FormCreate({});
  EXPECT_TRUE(Tree.Items.empty());
  EXPECT_EQ(Edit1.Text, "");
  EXPECT_EQ(Edit2.Text, "");
  EXPECT_TRUE(List.Rows.empty());
  EXPECT_TRUE(Loader.Calls.empty());
}

TEST_F(ViewerForm, StartWithArgumentsLoadsTheFirstAndSelectsItsFirstNode) {
  const std::string First = AddFile("first.xml", KindsDocument);
  const std::string Second = AddFile("second.xml", NestedDocument);
  Form.FormCreate({First, Second});

  // One call only: the second argument is not loaded.
  EXPECT_EQ(Loader.Calls, std::vector<std::string>{First});
  EXPECT_EQ(FileNameEdit.FileName, First);
  EXPECT_EQ(Tree.Dump(), KindsTree);
  EXPECT_EQ(Tree.Selected, TFakeTree::Nth(0));
  EXPECT_EQ(Edit1.Text, "#comment");
  EXPECT_EQ(Edit2.Text, "top");
}

TEST_F(ViewerForm, TreeHoldsEveryChildDepthFirstInDocumentOrder) {
  Load(AddFile("nested.xml", NestedDocument));
  EXPECT_EQ(Tree.Dump(),
            "a\n"
            "  b\n"
            "    c\n"
            "  d\n"
            "    #text\n"
            "#comment\n");
  // Each item carries the node it shows.
  for (const TFakeTree::TItem& Item : Tree.Items)
    EXPECT_EQ(UTF16ToUTF8(Item.Data->GetNodeName()), Item.Text);
}

// Selecting the element first puts rows into the list: every later selection must replace them.
TEST_F(ViewerForm, DetailsOfEachNodeKind) {
  struct TCase {
    std::size_t Item;
    const char* Name;
    const char* Value;
    TRows Rows;
  };
  // The rows list shorter attribute names first: b, zz, aaa, where the document has zz, b, aaa and
  // the alphabet would give aaa, b, zz. The root case selects item 2 twice, so rows that piled up
  // would show as six instead of three.
  const TCase Cases[] = {
      {2, "root", "", {{"b", "2"}, {"zz", "1"}, {"aaa", "3"}}},
      {0, "#comment", "top", {}},
      {1, "pi", "data", {}},
      {3, "#text", "text", {}},
      {4, "#cdata-section", "cdata", {}},
      {5, "#comment", "c", {}},
      {6, "target", "data", {}},
      {7, "child", "", {}},
      {8, "ent", "", {}},
  };
  Load(AddFile("kinds.xml", KindsDocument));
  ASSERT_EQ(Tree.Dump(), KindsTree);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Select(2);
    Select(Case.Item);
    EXPECT_EQ(Edit1.Text, Case.Name);
    EXPECT_EQ(Edit2.Text, Case.Value);
    EXPECT_EQ(List.Rows, Case.Rows);
  }
}

TEST_F(ViewerForm, ClickWithoutSelectionOnlyClearsTheEdits) {
  Load(AddFile("kinds.xml", KindsDocument));
  Select(2);
  Tree.SetSelected(tiNone);
  Form.TreeView1Click();
  EXPECT_EQ(Edit1.Text, "");
  EXPECT_EQ(Edit2.Text, "");
  // The rows of the root stay: without a selected item only the two edits change.
  EXPECT_EQ(List.Rows, (TRows{{"b", "2"}, {"zz", "1"}, {"aaa", "3"}}));
}

TEST_F(ViewerForm, SecondLoadReplacesTheTree) {
  Load(AddFile("kinds.xml", KindsDocument));
  Select(2);
  Load(AddFile("nested.xml", NestedDocument));
  EXPECT_EQ(Tree.Items.size(), 6u);
  EXPECT_EQ(Tree.Items[0].Text, "a");
  EXPECT_EQ(Tree.Selected, TFakeTree::Nth(0));
  EXPECT_EQ(Edit1.Text, "a");
  // The new first node, a, has no attributes, so selecting it empties the list that held the old
  // root's three rows.
  EXPECT_TRUE(List.Rows.empty());
}

// No box either way: the status line says why nothing was loaded, so that a typo does not look
// like an empty document.
TEST_F(ViewerForm, NamesThatAreNoFileLoadNothingAndSaySoInTheStatusLine) {
  const std::string Missing = Scratch.Path() + "/missing.xml";
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {Missing, "No such file: " + Missing},
      {Scratch.Path(), Scratch.Path() + " is a folder"},
  };
  const std::string Loaded = AddFile("kinds.xml", KindsDocument);
  for (const auto& [Name, Message] : Cases) {
    SCOPED_TRACE(Name);
    // Every case starts from a loaded document, so the null GetDoc below proves a release. This
    // load also has to wipe the message of the case before.
    Load(Loaded);
    EXPECT_EQ(Status.Message, "");
    Select(2);
    // Forgets the call for the good file, so an empty list afterwards means the loader was not
    // reached.
    Loader.Calls.clear();
    EXPECT_NO_THROW(Load(Name));
    EXPECT_EQ(Status.Message, Message);
    EXPECT_TRUE(Loader.Calls.empty());
    EXPECT_EQ(Form.GetDoc(), nullptr);
    // The previous document is gone, and with it everything that showed it.
    EXPECT_TRUE(Tree.Items.empty());
    EXPECT_EQ(Tree.Selected, tiNone);
    EXPECT_EQ(Edit1.Text, "");
    EXPECT_TRUE(List.Rows.empty());
    Form.TreeView1Click();
  }
}

TEST_F(ViewerForm, NonAsciiNamesAndTextReachTheWidgetsAsUtf8) {
  Load(AddFile("unicode-\xC3\xA9.xml", UnicodeDocument));
  // The literal is split before the e because a hex escape takes every hex digit that follows:
  // \x9Fe would be one escape.
  EXPECT_EQ(Tree.Dump(),
            "Gr\xC3\xB6\xC3\x9F"
            "e\n  #text\n");
  EXPECT_EQ(List.Rows, (TRows{{"caf\xC3\xA9", "na\xC3\xAFve"}}));
  Select(1);
  // The last character lies outside the BMP: a surrogate pair in the DOM's UTF-16 has to become
  // one four-byte UTF-8 sequence.
  EXPECT_EQ(Edit2.Text, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9D\x84\x9E");
}

TEST_F(ViewerForm, FailedLoadKeepsThePartialDocumentAndShowsNoneOfTheOld) {
  const std::string Good = AddFile("kinds.xml", KindsDocument);
  const std::string Bad =
      AddFile("bad.xml", NestedDocument, "In 'file:///bad.xml' (line 1 pos 4): bad");
  Load(Good);
  Select(2);
  FileNameEdit.SetFileName(Bad);
  try {
    Form.BitBtn1Click();
    FAIL() << "the reading error was swallowed";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "In 'file:///bad.xml' (line 1 pos 4): bad");
  }
  ASSERT_NE(Form.GetDoc(), nullptr);
  EXPECT_EQ(Form.GetDoc()->GetFirstChild()->GetNodeName(), u"a");
  EXPECT_TRUE(Tree.Items.empty()) << "the tree is rebuilt only after a successful load";
  // A click now must not reach the released document.
  Form.TreeView1Click();
  EXPECT_EQ(Edit1.Text, "");
  EXPECT_TRUE(List.Rows.empty());
  // The next load releases the partial document.
  Load(Good);
  EXPECT_EQ(Tree.Dump(), KindsTree);
}

TEST_F(ViewerForm, FailedStartupLoadEndsFormCreate) {
  const std::string Bad = AddFile("bad.xml", NestedDocument, "broken");
  EXPECT_THROW(Form.FormCreate({Bad}), Exception);
  EXPECT_NE(Form.GetDoc(), nullptr);
  EXPECT_TRUE(Tree.Items.empty());
}

// Tree items hold raw node pointers, so items that outlived the document would point at freed
// nodes.
TEST_F(ViewerForm, FormCloseReleasesTheDocumentAndItsTree) {
  Load(AddFile("kinds.xml", KindsDocument));
  Select(2);
  Form.FormClose();
  EXPECT_EQ(Form.GetDoc(), nullptr);
  EXPECT_TRUE(Tree.Items.empty());
  EXPECT_EQ(Tree.Selected, tiNone);
  EXPECT_TRUE(List.Rows.empty());
}

TEST_F(ViewerForm, MillionDeepDocumentFillsTheTree) {
  // A tree walk that called itself once per level would need a million nested calls here.
  constexpr int Depth = 1'000'000;
  Load(AddFile("deep.xml", [] { return DeepDocument(Depth); }));
  ASSERT_EQ(Tree.Items.size(), static_cast<std::size_t>(Depth));
  // Each item's parent handle must equal its own index: item 0 hangs on the root, item 5 on handle
  // 5, which is item 4. Dump is no option at this depth, as its indents alone would add up to
  // about 10^12 characters.
  for (std::size_t I = 0; I < Tree.Items.size(); ++I)
    ASSERT_EQ(Tree.Items[I].Parent, static_cast<TTreeItem>(I)) << "item " << I;
  EXPECT_EQ(Tree.Selected, TFakeTree::Nth(0));
}

TEST_F(ViewerForm, LoadsThroughTheReader) {
  // A second form on the same widgets, with the real reader as its load procedure; Form stays idle
  // in this test.
  TSkarvelForm Reading{Widgets, ReadXMLFileWithWarnings};
  FileNameEdit.SetFileName(Scratch.File("r.xml", "<r zz='1' b='2' aaa='3'><!--c-->t</r>"));
  Reading.BitBtn1Click();
  EXPECT_EQ(Tree.Dump(), "r\n  #comment\n  #text\n");
  EXPECT_EQ(List.Rows, (TRows{{"b", "2"}, {"zz", "1"}, {"aaa", "3"}}));

  FileNameEdit.SetFileName(Scratch.File("open.xml", "<r><a>"));
  EXPECT_THROW(Reading.BitBtn1Click(), EXMLReadError);
  ASSERT_NE(Reading.GetDoc(), nullptr);
  EXPECT_TRUE(Tree.Items.empty());
}

TEST_F(ViewerForm, WarningsOfTheLoadGoToTheStatusLine) {
  // A single warning is shown as it is; with several, the first is followed by the total.
  const std::pair<std::vector<std::string>, std::string> Cases[] = {
      {{}, ""},
      {{"In 'a' (line 1 pos 2): w1"}, "In 'a' (line 1 pos 2): w1"},
      {{"w1", "w2", "w3"}, "w1 (3 warnings)"},
  };
  int Count = 0;
  for (const auto& [Warnings, Message] : Cases) {
    SCOPED_TRACE(Message);
    Load(AddFile("w" + std::to_string(Count++) + ".xml", NestedDocument, {}, Warnings));
    EXPECT_EQ(Status.Message, Message);
    EXPECT_EQ(Tree.Items.size(), 6u) << "a warning does not stop the load";
  }
  // A failed load leaves no message of the one before.
  EXPECT_THROW(Load(AddFile("bad.xml", NestedDocument, "broken", {"w"})), Exception);
  // The message before was "w1 (3 warnings)". The loader throws before it returns its warnings, so
  // "w" does not show either.
  EXPECT_EQ(Status.Message, "");
}

// Through the reader: the declarations behind a document type and an entity reference, and
// attributes that come from the DTD's defaults.
TEST_F(ViewerForm, DeclarationsAndDefaultsFromTheDTD) {
  TSkarvelForm Reading{Widgets, ReadXMLFileWithWarnings};
  FileNameEdit.SetFileName(Scratch.File("dtd.xml",
                                        "<!DOCTYPE r PUBLIC '-//S//DTD R//EN' 'r.dtd' [\n"
                                        "<!ELEMENT r ANY>\n"
                                        "<!ATTLIST r a CDATA 'one' bb CDATA #IMPLIED c CDATA 'three'>\n"
                                        "<!NOTATION gif SYSTEM 'viewer.exe'>\n"
                                        "<!NOTATION png PUBLIC '-//S//PNG'>\n"
                                        "<!ENTITY e 'text of e'>\n"
                                        "<!ENTITY ext SYSTEM 'ext.xml'>\n"
                                        "<!ENTITY pic PUBLIC '-//S//PIC' 'pic.gif' NDATA gif>\n"
                                        "]><r c='given' bb='2'>&e;</r>"));
  Reading.BitBtn1Click();
  // The first r is the document type, the second the root element; the text under e is the
  // entity's content.
  ASSERT_EQ(Tree.Dump(), "r\nr\n  e\n    #text\n");
  EXPECT_EQ(Edit1.Text, "r");
  // Identifiers come first, then entities, then notations. An internal entity shows its text, an
  // external one its quoted identifiers, and png has no system identifier to show.
  EXPECT_EQ(List.Rows, (TRows{{"Public ID", "-//S//DTD R//EN"},
                              {"System ID", "r.dtd"},
                              {"ENTITY e", "text of e"},
                              {"ENTITY ext", "SYSTEM \"ext.xml\""},
                              {"ENTITY pic", "PUBLIC \"-//S//PIC\" \"pic.gif\" NDATA gif"},
                              {"NOTATION gif", "SYSTEM \"viewer.exe\""},
                              {"NOTATION png", "PUBLIC \"-//S//PNG\""}}));
  // Select would click on Form, so the selection and the click on Reading are done by hand.
  Tree.SetSelected(TFakeTree::Nth(1));
  Reading.TreeView1Click();
  // Only a is marked, as its value comes from the DTD. c has a default too, but the document gives
  // its own value; bb sorts last as the longest name.
  EXPECT_EQ(List.Rows, (TRows{{"a", "one", "default"}, {"c", "given"}, {"bb", "2"}}));
  Tree.SetSelected(TFakeTree::Nth(2));
  Reading.TreeView1Click();
  EXPECT_EQ(Edit1.Text, "e");
  EXPECT_EQ(List.Rows, (TRows{{"ENTITY e", "text of e"}}));
}

TEST_F(ViewerForm, DocumentTypeWithoutIdentifiersOrDeclarationsListsNothing) {
  TSkarvelForm Reading{Widgets, ReadXMLFileWithWarnings};
  FileNameEdit.SetFileName(Scratch.File("bare.xml", "<!DOCTYPE r><r/>"));
  Reading.BitBtn1Click();
  EXPECT_EQ(Edit1.Text, "r");
  EXPECT_TRUE(List.Rows.empty());
}


// A load started elsewhere: the current document stays until the new one is handed over, and
// a fatal error still shows the part that was read.
class ViewerFormStarted : public ViewerForm {
protected:
  // Builds what the started load of FileName would hand over: the document and the failure.
  std::pair<TXMLDocument*, std::string> Build(const std::string& FileName) {
    // The loader fills this by reference before it throws, so a partial document survives the
    // exception and is returned with the message.
    TXMLDocument* Doc = nullptr;
    try {
      Loader.Proc()(Doc, FileName);
    } catch (const Exception& E) {
      return {Doc, E.what()};
    }
    return {Doc, ""};
  }

  std::vector<std::string> Started;
  // Starting a load only records the name. The test decides when it finishes by calling
  // LoadFinished.
  TSkarvelForm Async{Widgets, [this](const std::string& FileName) { Started.push_back(FileName); }};
};

TEST_F(ViewerFormStarted, OldDocumentStaysUntilTheNewOneArrives) {
  const std::string Kinds = AddFile("kinds.xml", KindsDocument);
  const std::string Nested = AddFile("nested.xml", NestedDocument);
  Async.FormCreate({Kinds});
  ASSERT_EQ(Started, std::vector<std::string>{Kinds});
  EXPECT_EQ(Async.GetDoc(), nullptr);
  EXPECT_EQ(Edit1.Text, "") << "FormCreate still clears the details";
  // Build does not touch the form; from LoadFinished on the form holds the document, and the test
  // neither deletes it nor uses it after the next hand-over.
  auto [First, NoFailure] = Build(Kinds);
  Async.LoadFinished(First, {"w1", "w2"}, NoFailure);
  EXPECT_EQ(Tree.Dump(), KindsTree);
  EXPECT_EQ(Tree.Selected, TFakeTree::Nth(0));
  EXPECT_EQ(Status.Message, "w1 (2 warnings)");

  // Starting the next load changes nothing yet: a cancelled load leaves all of it as it was.
  FileNameEdit.SetFileName(Nested);
  Async.BitBtn1Click();
  EXPECT_EQ(Started.back(), Nested);
  EXPECT_EQ(Async.GetDoc(), First);
  EXPECT_EQ(Tree.Dump(), KindsTree);
  // This click is handled by Form, which has no document of its own. It still shows the root
  // because both forms share the widgets and the tree item carries the node.
  Select(2);
  EXPECT_EQ(Edit1.Text, "root");

  // The finished load replaces document and tree.
  auto [Second, None] = Build(Nested);
  Async.LoadFinished(Second, {}, None);
  EXPECT_EQ(Async.GetDoc(), Second);
  EXPECT_EQ(Tree.Items[0].Text, "a");
  EXPECT_EQ(Status.Message, "");

  // A missing file is not started, only a load still running stopped; it releases the document
  // and says so, as before.
  FileNameEdit.SetFileName(Scratch.Path() + "/missing.xml");
  Async.BitBtn1Click();
  // The empty third entry is the stop request: the start procedure gets an empty name, not the
  // missing file's.
  EXPECT_EQ(Started, (std::vector<std::string>{Kinds, Nested, ""}));
  EXPECT_EQ(Async.GetDoc(), nullptr);
  EXPECT_TRUE(Tree.Items.empty());
  EXPECT_EQ(Status.Message, "No such file: " + Scratch.Path() + "/missing.xml");
  Async.FormClose();
}

TEST_F(ViewerFormStarted, FatalErrorShowsThePartReadAndRaisesItsMessage) {
  const std::string Bad = AddFile("bad.xml", NestedDocument, "In 'file:///bad.xml' (line 1 pos 4): bad");
  Async.FormCreate({Bad});
  auto [Partial, Failure] = Build(Bad);
  ASSERT_NE(Partial, nullptr);
  try {
    Async.LoadFinished(Partial, {}, Failure);
    FAIL() << "the reading error was swallowed";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "In 'file:///bad.xml' (line 1 pos 4): bad");
  }
  EXPECT_EQ(Async.GetDoc(), Partial);
  // Unlike a failed direct load, which leaves the tree empty, the part that was read is shown
  // before the exception leaves LoadFinished.
  EXPECT_EQ(Tree.Items[0].Text, "a");
  // Looks for one word only, so the rest of the message may change.
  EXPECT_NE(Status.Message.find("incomplete"), std::string::npos);
  // A file that could not be read at all hands over no document and clears the window.
  Async.LoadFinished(nullptr, {}, "");
  EXPECT_TRUE(Tree.Items.empty());
  EXPECT_EQ(Async.GetDoc(), nullptr);
}

}  // namespace
}  // namespace skarvel
