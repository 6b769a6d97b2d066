// The document: its factory, node pools, live child lists, the root rules and the final sweep
// that releases every node it allocated; trees of any depth.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dom/dom.h"

using namespace skarvel;

namespace {

// A text node that counts its destructions and can act inside its destructor.
class TCountedText : public TDOMText {
public:
  // ACount and AAllocCode are kept as a reference and a pointer, so both must outlive the node,
  // and with it the document that may release it. With a null AAllocCode the destructor only
  // counts.
  TCountedText(TDOMDocument* AOwner, int& ACount, int32_t* AAllocCode = nullptr)
      : TDOMText(AOwner, u"counted"), FCount(ACount), FAllocCode(AAllocCode) {}
  // Counts first, then asks the owner document for a new node if a code pointer was given. The
  // refusal is caught here, since an exception leaving a destructor would end the program.
  ~TCountedText() override {
    ++FCount;
    if (FAllocCode != nullptr) {
      try {
        GetOwnerDocument()->CreateTextNode(u"late");
      } catch (const EDOMError& E) {
        *FAllocCode = E.Code;
      }
    }
  }

private:
  int& FCount;
  int32_t* FAllocCode;
};

// Shows the pools of a document.
class TPoolDocument : public TXMLDocument {
public:
  // Rounds the size up to a multiple of the pointer size and uses the number of pointers as index:
  // with 8-byte pointers, 100 becomes 104 and picks entry 13.
  TNodePool* PoolOf(size_t InstanceSize) const {
    size_t Aligned = (InstanceSize + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    return FPools[Aligned / alignof(void*)];
  }
};

}  // namespace

TEST(Document, NewDocumentsAreEmpty) {
  TXMLDocument X;
  EXPECT_EQ(X.GetFirstChild(), nullptr);
  EXPECT_EQ(X.GetXMLVersion(), u"1.0");
  EXPECT_EQ(X.GetNodeName(), u"#document");
  EXPECT_EQ(X.GetNodeType(), DOCUMENT_NODE);
  EXPECT_EQ(X.GetOwnerDocument(), nullptr);
  EXPECT_EQ(X.GetTextContent(), u"");
  EXPECT_EQ(X.GetRevision(), 0u);
  EXPECT_EQ(X.GetDocumentElement(), nullptr);
  EXPECT_EQ(X.GetDocType(), nullptr);
  TDOMDocument D;
  EXPECT_EQ(D.GetXMLVersion(), u"");
  ASSERT_EQ(D.GetNamespaces().size(), 3u);
  EXPECT_EQ(D.GetNamespaces()[1], u"http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(D.GetNamespaces()[2], u"http://www.w3.org/2000/xmlns/");
}

TEST(Document, FactoryNodes) {
  TXMLDocument Doc;
  // Building the table already calls the factories, all on Doc; the loop then compares kind, name
  // and value. Kinds without a name of their own report a fixed one starting with '#'.
  struct {
    TDOMNode* Node;
    uint16_t Kind;
    const char16_t* Name;
    const char16_t* Value;
  } Cases[] = {
      {Doc.CreateElement(u"e"), ELEMENT_NODE, u"e", u""},
      {Doc.CreateTextNode(u"t"), TEXT_NODE, u"#text", u"t"},
      {Doc.CreateComment(u"c"), COMMENT_NODE, u"#comment", u"c"},
      {Doc.CreateCDATASection(u"d"), CDATA_SECTION_NODE, u"#cdata-section", u"d"},
      {Doc.CreateProcessingInstruction(u"pi", u"data"), PROCESSING_INSTRUCTION_NODE, u"pi", u"data"},
      {Doc.CreateAttribute(u"a"), ATTRIBUTE_NODE, u"a", u""},
      {Doc.CreateEntityReference(u"ent"), ENTITY_REFERENCE_NODE, u"ent", u""},
  };
  for (auto& C : Cases) {
    EXPECT_EQ(C.Node->GetNodeType(), C.Kind);
    EXPECT_EQ(C.Node->GetNodeName(), C.Name);
    EXPECT_EQ(C.Node->GetNodeValue(), C.Value);
    EXPECT_EQ(C.Node->GetOwnerDocument(), &Doc);
    EXPECT_EQ(C.Node->GetParentNode(), nullptr);
  }
  // The Buf factories take a start and a length, not a terminated string: the first 4 characters
  // give "name", and 3 from offset 5 give "and".
  const DOMString Buf = u"name-and-more";
  TDOMElement* E = Doc.CreateElementBuf(Buf.data(), 4);
  EXPECT_EQ(E->GetNodeName(), u"name");
  // Names are interned: equal names share one entry.
  EXPECT_EQ(E->GetNSI().QName, Doc.CreateElement(u"name")->GetNSI().QName);
  EXPECT_EQ(Doc.CreateCommentBuf(Buf.data() + 5, 3)->GetNodeValue(), u"and");
  EXPECT_FALSE(Doc.CreateTextNodeBuf(Buf.data(), 2, false)->HasFlag(nfIgnorableWS));
  EXPECT_TRUE(Doc.CreateTextNodeBuf(Buf.data(), 2, true)->HasFlag(nfIgnorableWS));
  EXPECT_TRUE(Doc.CreateAttribute(u"s")->GetSpecified());
}

TEST(Document, FactoryRefusals) {
  TXMLDocument Doc;
  TDOMDocument Plain;
  // The calls are wrapped in functions so that each one raises inside the loop's try block. Code 5
  // goes with a malformed name, 9 with a kind, property or version the document does not support.
  struct {
    std::function<void()> Fn;
    const char* Message;
    int32_t Code;
  } Cases[] = {
      {[&] { Doc.CreateElement(u"1abc"); }, "EDOMError in DOMDocument.CreateElement", 5},
      {[&] { Doc.CreateElement(u""); }, "EDOMError in DOMDocument.CreateElement", 5},
      {[&] { Doc.CreateAttribute(u"a b"); }, "EDOMError in DOMDocument.CreateAttribute", 5},
      {[&] { Doc.CreateProcessingInstruction(u"-x", u""); },
       "EDOMError in XMLDocument.CreateProcessingInstruction", 5},
      {[&] { Doc.CreateEntityReference(u"&"); }, "EDOMError in XMLDocument.CreateEntityReference", 5},
      {[&] { Plain.CreateCDATASection(u"x"); }, "EDOMNotSupported in DOMDocument.CreateCDATASection", 9},
      {[&] { Plain.CreateProcessingInstruction(u"p", u""); },
       "EDOMNotSupported in DOMDocument.CreateProcessingInstruction", 9},
      {[&] { Plain.CreateEntityReference(u"e"); }, "EDOMNotSupported in DOMDocument.CreateEntityReference", 9},
      {[&] { Plain.SetXMLVersion(u"1.0"); }, "EDOMNotSupported in DOMDocument.SetXMLVersion", 9},
      {[&] { Plain.SetXMLStandalone(true); }, "EDOMNotSupported in DOMDocument.SetXMLStandalone", 9},
      {[&] { Doc.SetXMLVersion(u"1.2"); }, "EDOMNotSupported in XMLDocument.SetXMLVersion", 9},
  };
  for (auto& C : Cases) {
    try {
      C.Fn();
      ADD_FAILURE() << "nothing raised, expected " << C.Message;
    } catch (const EDOMError& E) {
      EXPECT_EQ(E.Message(), C.Message);
      EXPECT_EQ(E.Code, C.Code);
    }
  }
  EXPECT_EQ(Doc.GetXMLVersion(), u"1.0");
}

TEST(Document, VersionSelectsTheNameRules) {
  TXMLDocument Doc;
  // U+2070 starts a name only under XML 1.1.
  const DOMString Name = u"\u2070x";
  EXPECT_THROW(Doc.CreateElement(Name), EDOMError);
  Doc.SetXMLVersion(u"1.1");
  EXPECT_EQ(Doc.GetXMLVersion(), u"1.1");
  EXPECT_EQ(Doc.CreateElement(Name)->GetNodeName(), Name);
  Doc.SetXMLStandalone(true);
  EXPECT_TRUE(Doc.GetXMLStandalone());
}

TEST(Document, OneDocumentElementAndOneDocumentType) {
  TXMLDocument Doc;
  TDOMElement* Root = Doc.CreateElement(u"root");
  Doc.AppendChild(Doc.CreateComment(u"c"));
  Doc.AppendChild(Root);
  EXPECT_EQ(Doc.GetDocumentElement(), Root);
  EXPECT_THROW(Doc.AppendChild(Doc.CreateElement(u"second")), EDOMHierarchyRequest);
  try {
    // Moving the existing root is refused as well: the rule sees an element arriving while the
    // document has one, and does not ask whether it is the same node.
    Doc.InsertBefore(Root, Doc.GetFirstChild());
    ADD_FAILURE();
  } catch (const EDOMHierarchyRequest& E) {
    EXPECT_STREQ(E.what(), "EDOMHierarchyRequest in Document.InsertBefore");
  }
  TDOMElement* NewRoot = Doc.CreateElement(u"new");
  // Returns the replaced node, which is detached but not released, so Root can still be asked for
  // its parent.
  EXPECT_EQ(Doc.ReplaceChild(NewRoot, Root), Root);
  EXPECT_EQ(Doc.GetDocumentElement(), NewRoot);
  EXPECT_EQ(Root->GetParentNode(), nullptr);
  EXPECT_EQ(Doc.GetLastChild(), NewRoot);
  // Replacing a comment by an element still follows the one-root rule.
  EXPECT_THROW(Doc.ReplaceChild(Doc.CreateElement(u"x"), Doc.GetFirstChild()), EDOMHierarchyRequest);
}

TEST(Document, ChildListsAreLiveAndShared) {
  TXMLDocument Doc;
  TDOMElement* R = Doc.CreateElement(u"r");
  // Fetched once, before any child exists, and read again after the changes below; the caller does
  // not have to fetch it anew.
  TDOMNodeList* List = R->GetChildNodes();
  EXPECT_EQ(List, R->GetChildNodes());
  EXPECT_EQ(List->GetCount(), 0u);
  TDOMElement* A = Doc.CreateElement(u"a");
  R->AppendChild(A);
  A->AppendChild(Doc.CreateTextNode(u"nested"));
  R->AppendChild(Doc.CreateTextNode(u"t"));
  ASSERT_EQ(List->GetCount(), 2u);
  EXPECT_EQ(List->GetItem(0), A);
  EXPECT_EQ(List->GetItem(1)->GetNodeValue(), u"t");
  EXPECT_EQ(List->GetItem(2), nullptr);
  EXPECT_EQ(List->GetItem(0xFFFFFFFFu), nullptr);
  // A change anywhere in the document is seen.
  TDOMElement* Elsewhere = Doc.CreateElement(u"x");
  Elsewhere->AppendChild(Doc.CreateElement(u"y"));
  R->RemoveChild(A);
  EXPECT_EQ(List->GetCount(), 1u);

  TDOMText* T1 = Doc.CreateTextNode(u"1");
  TDOMText* T2 = Doc.CreateTextNode(u"2");
  // Text nodes hand out one common empty list, so a list's address does not tell which node it
  // came from.
  EXPECT_EQ(T1->GetChildNodes(), T2->GetChildNodes());
  EXPECT_EQ(T1->GetChildNodes()->GetCount(), 0u);
  EXPECT_EQ(Doc.GetChildNodes()->GetCount(), 0u);
}

// A list that counts its builds.
class TCountingList : public TDOMNodeList {
public:
  using TDOMNodeList::TDOMNodeList;
  int Builds = 0;

protected:
  // Counts, then leaves the work to the base class, so the list's contents stay those of an
  // ordinary child list.
  void BuildList() override {
    ++Builds;
    TDOMNodeList::BuildList();
  }
};

// A list of every element under a node, in document order.
class TElementList : public TDOMNodeList {
public:
  using TDOMNodeList::TDOMNodeList;

protected:
  // Taking a node does not end the search below it: FilteredListDescends finds a1 inside a, which
  // is itself listed.
  TFilterResult NodeFilter(TDOMNode* Node) override {
    return Node->GetNodeType() == ELEMENT_NODE ? frTrue : frFalse;
  }
};

TEST(Document, ListsRebuildOnlyAfterAChange) {
  TXMLDocument Doc;
  TDOMElement* R = Doc.CreateElement(u"r");
  TCountingList List(R);
  R->InternalAppend(Doc.CreateElement(u"a"));
  EXPECT_EQ(List.GetCount(), 1u);
  EXPECT_EQ(List.GetCount(), 1u);
  EXPECT_NE(List.GetItem(0), nullptr);
  EXPECT_EQ(List.Builds, 1);
  R->AppendChild(Doc.CreateElement(u"b"));
  R->AppendChild(Doc.CreateElement(u"c"));
  EXPECT_EQ(List.GetCount(), 3u);
  // Two changes before the next read cost one rebuild, so the count goes from 1 to 2, not 3.
  EXPECT_EQ(List.Builds, 2);
}

TEST(Document, FilteredListDescends) {
  TXMLDocument Doc;
  TDOMElement* R = Doc.CreateElement(u"r");
  TDOMElement* A = Doc.CreateElement(u"a");
  R->AppendChild(A);
  A->AppendChild(Doc.CreateElement(u"a1"));
  A->AppendChild(Doc.CreateTextNode(u"t"));
  R->AppendChild(Doc.CreateElement(u"b"));
  TElementList List(R);
  ASSERT_EQ(List.GetCount(), 3u);
  EXPECT_EQ(List.GetItem(0)->GetNodeName(), u"a");
  EXPECT_EQ(List.GetItem(1)->GetNodeName(), u"a1");
  EXPECT_EQ(List.GetItem(2)->GetNodeName(), u"b");
}

TEST(Document, PoolsGrowByDoublingAndReuseLastFreed) {
  TPoolDocument Doc;
  TDOMElement* First = Doc.CreateElement(u"e");
  TNodePool* Pool = Doc.PoolOf(sizeof(TDOMElement));
  ASSERT_NE(Pool, nullptr);
  // The first extent is one unit of pool memory, less its head; the next has two units.
  const size_t FirstSlots = (PoolUnitBytes - sizeof(TPoolUnit)) / Pool->GetElementSize();
  EXPECT_EQ(Pool->GetExtentSize(), FirstSlots);
  EXPECT_EQ(Pool->GetElementSize() % alignof(void*), 0u);
  EXPECT_GE(Pool->GetElementSize(), sizeof(TDOMElement));
  std::set<void*> Addresses{First};
  // The document's shared empty element took a slot of the same pool.
  for (size_t I = 2; I < FirstSlots; ++I)
    Addresses.insert(Doc.CreateElement(u"e"));
  EXPECT_EQ(Pool->GetExtentSize(), FirstSlots);
  // First, the shared empty element and the loop's FirstSlots - 2 elements have filled the first
  // extent exactly, so this one opens the second. The set then holds 1 + (FirstSlots - 2) + 1
  // addresses, which equals FirstSlots if none repeats.
  Addresses.insert(Doc.CreateElement(u"e"));
  EXPECT_EQ(Pool->GetExtentSize(), 2 * FirstSlots);
  EXPECT_EQ(Addresses.size(), FirstSlots);
  for (void* A : Addresses)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(A) % alignof(void*), 0u);

  // Slots are reused last in, first out: A is freed before B, so the next element gets B's slot
  // and the one after gets A's.
  TDOMElement* A = Doc.CreateElement(u"a");
  TDOMElement* B = Doc.CreateElement(u"b");
  A->Free();
  B->Free();
  EXPECT_EQ(Doc.CreateElement(u"x"), B);
  EXPECT_EQ(Doc.CreateElement(u"y"), A);
}

TEST(Document, DestructionReleasesEveryNodeOnce) {
  // Declared outside the block because the nodes still count into it while the document is being
  // destroyed at the block's end.
  int Destroyed = 0;
  {
    TXMLDocument Doc;
    TDOMElement* Root = Doc.CreateElement(u"root");
    Doc.AppendChild(Root);
    TDOMElement* Detached = Doc.CreateElement(u"detached");
    for (int I = 0; I < 100; ++I) {
      // Of the 100 nodes, 34 go under Root, 33 under Detached and 33 get no parent. The final
      // sweep must reach all three groups.
      TDOMText* T = Doc.NewNode<TCountedText>(&Doc, Destroyed);
      if (I % 3 == 0)
        Root->AppendChild(T);
      else if (I % 3 == 1)
        Detached->AppendChild(T);
    }
    // Removed again, never released.
    Root->RemoveChild(Root->GetFirstChild());
    TDOMNode* Freed = Doc.NewNode<TCountedText>(&Doc, Destroyed);
    Freed->Free();
    EXPECT_EQ(Destroyed, 1);
  }
  EXPECT_EQ(Destroyed, 101);
}

TEST(Document, NoAllocationWhileDestroying) {
  int Destroyed = 0;
  int32_t Code = 0;
  {
    TXMLDocument Doc;
    // Left to the document: its destructor runs during the final sweep, where the attempted
    // CreateTextNode is refused and the error code lands in Code.
    Doc.NewNode<TCountedText>(&Doc, Destroyed, &Code);
    // Before destruction the factory works from inside the destructor too.
    int32_t Early = 0;
    // Free runs the destructor at once, while the document still allocates; Early stays 0 because
    // nothing is raised. Early may be local to the block, as the node is gone before the block
    // ends.
    Doc.NewNode<TCountedText>(&Doc, Destroyed, &Early)->Free();
    EXPECT_EQ(Early, 0);
  }
  EXPECT_EQ(Code, INVALID_ACCESS_ERR);
}

TEST(Document, RevisionWrapsAround) {
  // The counter only ever grows and lists compare it for equality, so it may wrap.
  struct TLateDocument : TXMLDocument {
    // Starts the counter at its last value, so the first change brings it to 0.
    TLateDocument() { FRevision = 0xFFFFFFFFu; }
  } Doc;
  TDOMElement* R = Doc.CreateElement(u"r");
  TDOMNodeList* List = R->GetChildNodes();
  // Makes the list remember the revision 0xFFFFFFFF. After the append it compares that with 0; a
  // test for "greater than" would miss the change.
  EXPECT_EQ(List->GetCount(), 0u);
  R->AppendChild(Doc.CreateTextNode(u"t"));
  EXPECT_EQ(Doc.GetRevision(), 0u);
  EXPECT_EQ(List->GetCount(), 1u);
}

TEST(Document, DeepTreesNeedNoStack) {
  constexpr int Depth = 1000000;
  auto Doc = std::make_unique<TXMLDocument>();
  TDOMElement* Root = Doc->CreateElement(u"d");
  Doc->AppendChild(Root);
  TDOMElement* Parent = Root;
  for (int I = 1; I < Depth; ++I) {
    TDOMElement* Child = Doc->CreateElement(u"d");
    // InternalAppend keeps the setup linear: AppendChild walks all ancestors for its cycle check,
    // which over a million levels would add up to about 5 * 10^11 steps.
    Parent->InternalAppend(Child);
    Parent = Child;
  }
  Parent->InternalAppend(Doc->CreateTextNode(u"leaf"));
  // An empty text for Normalize to remove; afterwards the leaf is the only child, so first and
  // last are the same node.
  Parent->InternalAppend(Doc->CreateTextNode(u""));
  EXPECT_EQ(Root->GetTextContent(), u"leaf");
  Root->SetReadOnly(true);
  EXPECT_TRUE(Parent->HasFlag(nfReadOnly));
  Root->SetReadOnly(false);
  Root->Normalize();
  EXPECT_EQ(Parent->GetFirstChild(), Parent->GetLastChild());
  TDOMNode* Copy = Root->CloneNode(true);
  EXPECT_EQ(Copy->GetTextContent(), u"leaf");
  EXPECT_EQ(Parent->LookupNamespaceURI(u"p"), u"");
  // Inserting into the deepest element walks all ancestors for the cycle check.
  Parent->AppendChild(Doc->CreateElement(u"last"));
  Doc.reset();
}
