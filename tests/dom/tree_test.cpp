// The node tree: child-list operations and their checks, revision counting, text content,
// normalisation, read-only nodes and releasing nodes.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "xmlutils/strutils.h"

using namespace skarvel;

namespace {

// Builds small trees in a document made afresh for the running test, then checks them through
// return values, parent and sibling links, flags and the document's revision counter. Children
// turns a child list into one string, so that a whole order is compared at once; Raised turns a
// refused call into its message and code. Revision checks read the counter shortly before the call
// under test, because building the tree moves it too. Nodes are held by raw pointers and stay
// usable after being removed or replaced; Free is what ends one.
class TreeTest : public ::testing::Test {
protected:
  std::unique_ptr<TXMLDocument> Doc = std::make_unique<TXMLDocument>();

  TDOMElement* Elem(const char16_t* Name) { return Doc->CreateElement(Name); }
  TDOMText* Text(const char16_t* Data) { return Doc->CreateTextNode(Data); }

  // The names (or text data) of the children, comma-separated.
  static std::string Children(TDOMNode* Parent) {
    std::string Out;
    // Follows only the first-child and next-sibling links, so tests of the previous, last and
    // parent links must ask for those themselves.
    for (TDOMNode* C = Parent->GetFirstChild(); C != nullptr; C = C->GetNextSibling()) {
      // The comma depends on what has been collected, not on position: a leading empty text leaves
      // no trace, and a lone one looks like no children. Tests for an empty list therefore use
      // HasChildNodes.
      if (!Out.empty())
        Out += ",";
      Out += UTF16ToUTF8(C->GetNodeType() == TEXT_NODE ? C->GetNodeValue() : C->GetNodeName());
    }
    return Out;
  }
};

// Runs F and returns the message and code of the EDOMError it raises.
template <class F>
std::pair<std::string, int32_t> Raised(F&& Fn) {
  // Catching by base reference takes the derived error classes too. An exception of another type
  // passes through and fails the test.
  try {
    Fn();
  } catch (const EDOMError& E) {
    return {E.Message(), E.Code};
  }
  // Matches no expected message, so a call that wrongly succeeds fails the comparison with a
  // readable text.
  return {"nothing raised", 0};
}

}  // namespace

TEST(DOMError, MessageIsClassNameInSituation) {
  EXPECT_STREQ(EDOMHierarchyRequest("NodeWC.InsertBefore").what(),
               "EDOMHierarchyRequest in NodeWC.InsertBefore");
  EXPECT_STREQ(EDOMError(7, "Node.CheckReadOnly").what(), "EDOMError in Node.CheckReadOnly");
  struct {
    // Held by value as the base class, so a derived error is cut down to its EDOMError part here.
    // The class name and code must live in that part to survive the copy.
    EDOMError E;
    int32_t Code;
    const char* Message;
  } Cases[] = {
      {EDOMWrongDocument("s"), 4, "EDOMWrongDocument in s"},
      {EDOMNotFound("s"), 8, "EDOMNotFound in s"},
      {EDOMNotSupported("s"), 9, "EDOMNotSupported in s"},
      {EDOMNamespace("s"), 14, "EDOMNamespace in s"},
      {EDOMError(15, "s"), 15, "EDOMError in s"},
  };
  for (auto& C : Cases) {
    EXPECT_EQ(C.E.Code, C.Code);
    EXPECT_EQ(C.E.Message(), C.Message);
  }
}

TEST(CompareDOMStringsTest, OrdersByLengthThenUnits) {
  EXPECT_LT(CompareDOMStrings(u"b", u"zz"), 0);
  // Length decides before content: two units sort before three, although z is greater than a.
  EXPECT_LT(CompareDOMStrings(u"zz", u"aaa"), 0);
  EXPECT_LT(CompareDOMStrings(u"ab", u"ba"), 0);
  EXPECT_GT(CompareDOMStrings(u"ba", u"ab"), 0);
  EXPECT_EQ(CompareDOMStrings(u"abc", u"abc"), 0);
  EXPECT_EQ(CompareDOMStrings(u"", u""), 0);
  // Units compare as unsigned 16-bit values.
  EXPECT_GT(CompareDOMStrings(u"\uFFFF", u"a"), 0);
}

TEST_F(TreeTest, AppendInsertAndMoveKeepLinksAndCountRevisions) {
  TDOMElement* Root = Elem(u"r");
  TDOMElement *A = Elem(u"a"), *B = Elem(u"b"), *C = Elem(u"c");
  Root->AppendChild(A);
  Root->AppendChild(C);
  Root->InsertBefore(B, C);
  EXPECT_EQ(Children(Root), "a,b,c");
  EXPECT_EQ(A->GetPreviousSibling(), nullptr);
  EXPECT_EQ(C->GetNextSibling(), nullptr);
  EXPECT_EQ(B->GetParentNode(), Root);

  // Moving the last child before the first: one detach and one insertion.
  uint32_t Before = Doc->GetRevision();
  Root->InsertBefore(C, A);
  EXPECT_EQ(Children(Root), "c,a,b");
  EXPECT_EQ(Doc->GetRevision(), Before + 2);
  // B was in the middle and is now last, so its link to C must be gone and the parent's last-child
  // link must have moved.
  EXPECT_EQ(Root->GetLastChild(), B);
  EXPECT_EQ(B->GetNextSibling(), nullptr);

  // Inserting a child before itself changes nothing, not even the revision.
  Before = Doc->GetRevision();
  EXPECT_EQ(Root->InsertBefore(A, A), A);
  EXPECT_EQ(Children(Root), "c,a,b");
  EXPECT_EQ(Doc->GetRevision(), Before);
}

TEST_F(TreeTest, RemovedNodeStaysUsable) {
  TDOMElement *R = Elem(u"r"), *Other = Elem(u"o"), *A = Elem(u"a");
  R->AppendChild(A);
  // RemoveChild hands back the node itself, detached but not released, which is why it can be
  // appended elsewhere below.
  EXPECT_EQ(R->RemoveChild(A), A);
  EXPECT_EQ(A->GetParentNode(), nullptr);
  EXPECT_FALSE(R->HasChildNodes());
  Other->AppendChild(A);
  EXPECT_EQ(Children(Other), "a");
}

// Packed text stands for the only child; an element whose child list was handed out earlier
// takes the text as a node at once, and the list sees it.
TEST_F(TreeTest, PackedTextIsTheOnlyChild) {
  TDOMElement *Packed = Elem(u"p"), *Listed = Elem(u"l");
  // The length counts UTF-16 units, not bytes: these 4 units come back as 6 bytes of UTF-8, two
  // for each of the last two.
  Packed->SetPackedText(u"xy\u00e9\u03a9", 4);
  EXPECT_TRUE(Packed->HasChildNodes());
  // Read before the child list is asked for, so the text must be available without the caller
  // first fetching a child node.
  EXPECT_EQ(UTF16ToUTF8(Packed->GetTextContent()), "xy\xC3\xA9\xCE\xA9");
  EXPECT_EQ(Packed->GetChildNodes()->GetCount(), 1u);
  EXPECT_EQ(Children(Packed), "xy\xC3\xA9\xCE\xA9");
  TDOMNodeList* List = Listed->GetChildNodes();
  // Asking for the count while the list is empty matters: a list that kept this 0 would fail the
  // check for 1 below.
  ASSERT_EQ(List->GetCount(), 0u);
  Listed->SetPackedText(u"z", 1);
  EXPECT_EQ(List->GetCount(), 1u);
  EXPECT_EQ(List->GetItem(0), Listed->GetFirstChild());
  EXPECT_EQ(Children(Listed), "z");
  // Empty text is a node at once, so that normalising drops it as any empty text.
  TDOMElement* Empty = Elem(u"e");
  Empty->SetPackedText(u"", 0);
  EXPECT_FALSE(Empty->HasFlag(nfPackedText));
  Empty->Normalize();
  EXPECT_FALSE(Empty->HasChildNodes());
}

TEST_F(TreeTest, ReplaceChild) {
  TDOMElement *R = Elem(u"r"), *A = Elem(u"a"), *B = Elem(u"b"), *X = Elem(u"x");
  R->AppendChild(A);
  R->AppendChild(B);
  EXPECT_EQ(R->ReplaceChild(X, A), A);
  EXPECT_EQ(Children(R), "x,b");
  EXPECT_EQ(A->GetParentNode(), nullptr);
  // Without an old child the new one is appended.
  EXPECT_EQ(R->ReplaceChild(A, nullptr), nullptr);
  EXPECT_EQ(Children(R), "x,b,a");
}

TEST_F(TreeTest, InsertionChecksInOrder) {
  // Grand is a grandchild of R, which lets the cases below show that a reference or a node to
  // remove must be a direct child.
  TDOMElement *R = Elem(u"r"), *Child = Elem(u"c"), *Grand = Elem(u"g");
  R->AppendChild(Child);
  Child->AppendChild(Grand);
  // Lives until the end of the test, so Foreign is still valid when its case runs in the loop.
  TXMLDocument OtherDoc;
  TDOMElement* Foreign = OtherDoc.CreateElement(u"f");
  TDOMText* T = Text(u"t");
  TDOMAttr* Attr = Doc->CreateAttribute(u"at");

  struct {
    const char* What;
    // The nodes created inside these functions are made only when the loop calls them. The
    // expected prefix tells which implementation refused: Node for a text, NodeWC for the kinds
    // that hold children.
    std::function<void()> Fn;
    std::string Message;
    int32_t Code;
  } Cases[] = {
      {"other document", [&] { R->AppendChild(Foreign); }, "EDOMWrongDocument in NodeWC.InsertBefore", 4},
      {"reference not a child", [&] { R->InsertBefore(Elem(u"n"), Grand); },
       "EDOMNotFound in NodeWC.InsertBefore", 8},
      {"into itself", [&] { R->AppendChild(R); }, "EDOMHierarchyRequest in NodeWC.InsertBefore (cycle in tree)", 3},
      {"into a descendant", [&] { Grand->AppendChild(R); },
       "EDOMHierarchyRequest in NodeWC.InsertBefore (cycle in tree)", 3},
      {"text into document", [&] { Doc->AppendChild(Text(u"x")); }, "EDOMHierarchyRequest in NodeWC.InsertBefore", 3},
      {"element into attribute", [&] { Attr->AppendChild(Elem(u"e")); },
       "EDOMHierarchyRequest in NodeWC.InsertBefore", 3},
      {"attribute into element", [&] { R->AppendChild(Doc->CreateAttribute(u"b")); },
       "EDOMHierarchyRequest in NodeWC.InsertBefore", 3},
      {"child of a text", [&] { T->AppendChild(Elem(u"e")); }, "EDOMHierarchyRequest in Node.InsertBefore", 3},
      {"replace in a text", [&] { T->ReplaceChild(Elem(u"e"), nullptr); },
       "EDOMHierarchyRequest in Node.ReplaceChild", 3},
      {"remove from a text", [&] { T->RemoveChild(Grand); }, "EDOMNotFound in Node.RemoveChild", 8},
      {"remove a non-child", [&] { R->RemoveChild(Grand); }, "EDOMNotFound in NodeWC.RemoveChild", 8},
  };
  for (auto& C : Cases) {
    auto [Message, Code] = Raised(C.Fn);
    EXPECT_EQ(Message, C.Message) << C.What;
    EXPECT_EQ(Code, C.Code) << C.What;
  }
  // None of the refused calls may have left a partial change, such as a node detached from its old
  // parent.
  EXPECT_EQ(Children(R), "c");
  EXPECT_EQ(Children(Child), "g");
}

TEST_F(TreeTest, KindCheckComesAfterTheRevisionIncrement) {
  uint32_t Before = Doc->GetRevision();
  EXPECT_THROW(Doc->AppendChild(Text(u"x")), EDOMHierarchyRequest);
  // The counter moves by one although the append was refused, so a new revision does not prove
  // that the tree changed.
  EXPECT_EQ(Doc->GetRevision(), Before + 1);
  // The earlier checks leave the revision alone.
  TDOMElement* E = Elem(u"e");
  Before = Doc->GetRevision();
  EXPECT_THROW(E->AppendChild(E), EDOMHierarchyRequest);
  EXPECT_EQ(Doc->GetRevision(), Before);
}

TEST_F(TreeTest, ReadOnlyRefusesEveryChangeWithCodeSeven) {
  TDOMElement* R = Elem(u"r");
  TDOMText* T = Text(u"t");
  R->AppendChild(T);
  TDOMComment* C = Doc->CreateComment(u"c");
  TDOMProcessingInstruction* PI = Doc->CreateProcessingInstruction(u"pi", u"d");
  R->AppendChild(C);
  R->AppendChild(PI);
  // Set after the children are in place, since appending to a read-only parent is refused. The
  // flag reaches children already there.
  R->SetReadOnly(true);
  EXPECT_TRUE(T->HasFlag(nfReadOnly));

  const std::string ReadOnly = "EDOMError in Node.CheckReadOnly";
  std::function<void()> Changes[] = {
      [&] { R->AppendChild(Elem(u"x")); },
      [&] { R->RemoveChild(T); },
      [&] { R->SetTextContent(u"x"); },
      [&] { T->SetNodeValue(u"x"); },
      [&] { T->AppendData(u"x"); },
      [&] { C->SetNodeValue(u"x"); },
      [&] { PI->SetNodeValue(u"x"); },
      // On a text node the read-only check comes before the hierarchy refusal.
      [&] { T->InsertBefore(Elem(u"x"), nullptr); },
      [&] { T->ReplaceChild(Elem(u"x"), nullptr); },
      // Releasing a child detaches it from its read-only parent: refused, node intact.
      [&] { T->Free(); },
  };
  // A refused change must leave the tree as it was for the next one. Free comes last because T
  // would be gone if it went through, and T is read again after the loop.
  for (auto& Change : Changes)
    EXPECT_EQ(Raised(Change), std::make_pair(ReadOnly, int32_t(7)));
  EXPECT_EQ(T->GetParentNode(), R);
  EXPECT_EQ(T->GetNodeValue(), u"t");

  R->SetReadOnly(false);
  // Only R was unlocked, so this succeeds only if clearing the flag reaches the children as
  // setting it did.
  T->SetNodeValue(u"u");
  EXPECT_EQ(R->GetTextContent(), u"u");
}

TEST_F(TreeTest, ReadOnlyReachesAttributesAndTheirValues) {
  TDOMElement* R = Elem(u"r");
  TDOMElement* Child = Elem(u"c");
  R->AppendChild(Child);
  TDOMAttr* A = Doc->CreateAttribute(u"a");
  A->SetNodeValue(u"v");
  Child->SetAttributeNode(A);
  // Set two levels above the attribute: the flag has to pass from R to Child, to its attribute,
  // and on to the text holding the value.
  R->SetReadOnly(true);
  EXPECT_TRUE(A->HasFlag(nfReadOnly));
  EXPECT_TRUE(A->GetFirstChild()->HasFlag(nfReadOnly));
  EXPECT_THROW(A->SetNodeValue(u"w"), EDOMError);
}

TEST_F(TreeTest, TextContentSkipsCommentsPIsAndIgnorableWhitespace) {
  TDOMElement* R = Elem(u"r");
  R->AppendChild(Text(u"a"));
  R->AppendChild(Doc->CreateComment(u"x"));
  R->AppendChild(Doc->CreateCDATASection(u"b"));
  const DOMString Spaces = u"  ";
  // The last argument marks the text as ignorable whitespace. Without it the two spaces would
  // appear between b and c in the result.
  R->AppendChild(Doc->CreateTextNodeBuf(Spaces.data(), Spaces.size(), true));
  R->AppendChild(Doc->CreateProcessingInstruction(u"p", u"y"));
  TDOMElement* Inner = Elem(u"i");
  Inner->AppendChild(Text(u"c"));
  R->AppendChild(Inner);
  EXPECT_EQ(R->GetTextContent(), u"abc");
  EXPECT_EQ(Inner->GetTextContent(), u"c");
  EXPECT_EQ(Text(u"z")->GetTextContent(), u"z");
}

TEST_F(TreeTest, SetTextContentDetachesWithoutReleasing) {
  TDOMElement* R = Elem(u"r");
  TDOMText* Old = Text(u"old");
  TDOMElement* E = Elem(u"e");
  R->AppendChild(Old);
  R->AppendChild(E);
  R->SetTextContent(u"new");
  EXPECT_EQ(Children(R), "new");
  EXPECT_EQ(Old->GetParentNode(), nullptr);
  EXPECT_EQ(Old->GetNodeValue(), u"old");
  // Setting empty content leaves no child at all, unlike empty packed text, which becomes a text
  // node until normalised.
  R->SetTextContent(u"");
  EXPECT_FALSE(R->HasChildNodes());
}

TEST_F(TreeTest, SetNodeValueByKind) {
  const DOMString WS = u" ";
  TDOMText* T = Doc->CreateTextNodeBuf(WS.data(), WS.size(), true);
  // A new value ends the ignorable mark, so the text counts as ordinary content from here on.
  T->SetNodeValue(u"x");
  EXPECT_FALSE(T->HasFlag(nfIgnorableWS));
  // Ignored by kinds without a value.
  TDOMElement* E = Elem(u"e");
  // Read-only on purpose: the call below must be ignored without raising, so an element gets no
  // read-only check for a value it cannot hold.
  E->SetReadOnly(true);
  E->SetNodeValue(u"x");
  Doc->SetNodeValue(u"x");
  EXPECT_EQ(E->GetNodeValue(), u"");
}

TEST_F(TreeTest, NormalizeMergesAdjacentTextAndDropsEmptyText) {
  TDOMElement* R = Elem(u"r");
  R->AppendChild(Text(u"a"));
  R->AppendChild(Text(u""));
  const DOMString WS = u" ";
  // The run a, empty, space, b becomes the single text "a b". Element e ends the run, so the later
  // c stays a node of its own.
  R->AppendChild(Doc->CreateTextNodeBuf(WS.data(), WS.size(), true));
  R->AppendChild(Text(u"b"));
  TDOMElement* E = Elem(u"e");
  E->AppendChild(Text(u"x"));
  E->AppendChild(Text(u"y"));
  // A CDATA section is not merged with the text before it, and the empty text after it is dropped:
  // x, y, z and the empty one leave two nodes.
  E->AppendChild(Doc->CreateCDATASection(u"z"));
  E->AppendChild(Text(u""));
  R->AppendChild(E);
  R->AppendChild(Text(u"c"));
  TDOMAttr* A = Doc->CreateAttribute(u"a");
  A->AppendChild(Text(u"1"));
  A->AppendChild(Text(u"2"));
  E->SetAttributeNode(A);

  uint32_t Before = Doc->GetRevision();
  R->Normalize();
  EXPECT_EQ(Children(R), "a b,e,c");
  EXPECT_FALSE(R->GetFirstChild()->HasFlag(nfIgnorableWS));
  EXPECT_EQ(Children(E), "xy,#cdata-section");
  // The first child being also the last shows that the texts 1 and 2 became one node, and that
  // normalising R reaches attributes of elements below it.
  EXPECT_EQ(A->GetFirstChild(), A->GetLastChild());
  EXPECT_EQ(A->GetNodeValue(), u"12");
  EXPECT_GT(Doc->GetRevision(), Before);
}

TEST_F(TreeTest, FindNodeAndAncestorElement) {
  TDOMElement* R = Elem(u"r");
  TDOMElement* B = Elem(u"b");
  TDOMText* T = Text(u"t");
  R->AppendChild(Elem(u"a"));
  R->AppendChild(B);
  B->AppendChild(T);
  EXPECT_EQ(R->FindNode(u"b"), B);
  // The search covers direct children only: the text sits under B, so R does not find it but B
  // does.
  EXPECT_EQ(R->FindNode(u"#text"), nullptr);
  EXPECT_EQ(B->FindNode(u"#text"), T);
  EXPECT_EQ(T->FindNode(u"x"), nullptr);

  Doc->AppendChild(R);
  EXPECT_EQ(GetAncestorElement(T), B);
  EXPECT_EQ(GetAncestorElement(B), R);
  // The parent of R is the document, which is no element. Asked about the document itself, the
  // function gives its root element instead.
  EXPECT_EQ(GetAncestorElement(R), nullptr);
  EXPECT_EQ(GetAncestorElement(Doc.get()), R);
  TDOMAttr* A = Doc->CreateAttribute(u"a");
  EXPECT_EQ(GetAncestorElement(A), nullptr);
  B->SetAttributeNode(A);
  // An attribute has no parent node, so the answer comes from the element it is set on; before it
  // was set there was none.
  EXPECT_EQ(GetAncestorElement(A), B);
  EXPECT_EQ(A->GetParentNode(), nullptr);
}

TEST_F(TreeTest, FreeReleasesANodeWithItsSubtree) {
  TDOMElement* R = Elem(u"r");
  TDOMElement* E = Elem(u"e");
  E->AppendChild(Text(u"x"));
  R->AppendChild(E);
  R->AppendChild(Text(u"y"));
  uint32_t Before = Doc->GetRevision();
  E->Free();
  EXPECT_EQ(Children(R), "y");
  // Releasing E with its text counts as one change, the detaching from R, however many nodes go
  // with it.
  EXPECT_EQ(Doc->GetRevision(), Before + 1);
  // A node that never had a parent can be released as well.
  Text(u"detached")->Free();
}
