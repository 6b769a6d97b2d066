// A node's document, found from the pool memory the node lives in: every kind of node, nodes
// of two documents made side by side across many units, node classes larger than a unit, copies
// imported into another document, slots freed and reused, and nodes that look at their document
// while the document destroys them.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "dtdsetup.h"

using namespace skarvel;

namespace {

DOMString Str(const std::string& S) { return DOMString(S.begin(), S.end()); }

// An element subclass of any size, which counts its destructions and notes the document and
// revision it sees from its destructor.
template <size_t PayloadBytes>
class TPayloadElement : public TDOMElement {
public:
  TPayloadElement(TDOMDocument* AOwner, PHashItem AName, int& ADestroyed,
                  std::vector<TDOMDocument*>* ASeen = nullptr)
      : TDOMElement(AOwner, AName), FDestroyed(ADestroyed), FSeen(ASeen) {
    Payload[0] = 'p';
    Payload[PayloadBytes - 1] = 'q';
  }
  ~TPayloadElement() override {
    ++FDestroyed;
    if (FSeen != nullptr) {
      FSeen->push_back(GetOwnerDocument());
      // Reads the document's own data: it must still be whole.
      EXPECT_GE(GetOwnerDocument()->GetNamespaces().size(), 3u);
    }
  }
  char Payload[PayloadBytes];

private:
  int& FDestroyed;
  std::vector<TDOMDocument*>* FSeen;
};

// Every node reachable from Root, attributes and their children included.
void CollectTree(TDOMNode* Root, std::vector<TDOMNode*>& Out) {
  Out.push_back(Root);
  if (TDOMNamedNodeMap* Attrs = Root->GetNodeType() == ELEMENT_NODE ? Root->GetAttributes() : nullptr)
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I)
      CollectTree(Attrs->GetItem(I), Out);
  for (TDOMNode* Child = Root->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling())
    CollectTree(Child, Out);
}

// A subtree of every content kind under a new element: attributes, packed and unpacked text,
// CDATA, comment, processing instruction and an entity reference to e.
TDOMElement* BuildSample(TXMLDocument& Doc, int Tag) {
  TDOMElement* E = Doc.CreateElement(Str("e" + std::to_string(Tag)));
  TDOMAttr* A = Doc.CreateAttribute(u"a");
  A->SetNodeValue(Str("v" + std::to_string(Tag)));
  E->SetAttributeNode(A);
  E->SetAttributeNode(Doc.CreateAttributeNS(u"urn:x", u"x:b"));
  TDOMElement* Packed = Doc.CreateElementNS(u"urn:x", u"x:p");
  const DOMString Text = Str("packed text long enough for a packed run " + std::to_string(Tag));
  Packed->SetPackedText(Text.data(), Text.size());
  E->AppendChild(Packed);
  E->AppendChild(Doc.CreateTextNode(u"t"));
  E->AppendChild(Doc.CreateCDATASection(u"c"));
  E->AppendChild(Doc.CreateComment(u"m"));
  E->AppendChild(Doc.CreateProcessingInstruction(u"pi", u"d"));
  E->AppendChild(Doc.CreateEntityReference(u"e"));
  return E;
}

}  // namespace

TEST(NodeOwner, EveryKindKnowsItsDocument) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e", u"f"}, {u"n"});
  SetEntityContent(DocType, u"e", {Doc.CreateTextNode(u"x"), Doc.CreateElement(u"inner")});
  TDOMElement* Root = BuildSample(Doc, 0);
  Doc.AppendChild(Root);
  std::vector<TDOMNode*> Nodes;
  CollectTree(Root, Nodes);
  Nodes.push_back(DocType);
  for (TDOMNamedNodeMap* Map : {DocType->GetEntities(), DocType->GetNotations()})
    for (uint32_t I = 0; I < Map->GetLength(); ++I)
      CollectTree(Map->GetItem(I), Nodes);
  std::set<uint16_t> Kinds;
  for (TDOMNode* Node : Nodes) {
    Kinds.insert(Node->GetNodeType());
    EXPECT_EQ(Node->GetOwnerDocument(), &Doc) << Node->ClassName();
    // What the document's own operations see: its revision and its child lists.
    EXPECT_EQ(Node->GetRevision(), Doc.GetRevision());
    EXPECT_NE(Node->GetChildNodes(), nullptr);
  }
  EXPECT_EQ(Kinds.size(), 10u);  // every kind but the document (and the fragment, which has no class)
  EXPECT_EQ(Doc.GetOwnerDocument(), nullptr);
  // The document is still its own owner for what it does to its children.
  TDOMElement* Other = Doc.CreateElement(u"other");
  EXPECT_THROW(Doc.AppendChild(Other), EDOMHierarchyRequest);
  Doc.RemoveChild(Root);
  EXPECT_EQ(Doc.AppendChild(Other), Other);
}

TEST(NodeOwner, TwoDocumentsAcrossManyUnits) {
  // Enough nodes of each size for several extents of many units each, made alternately in two
  // documents so that their units interleave in memory.
  constexpr int Count = 30000;
  auto First = std::make_unique<TXMLDocument>();
  auto Second = std::make_unique<TXMLDocument>();
  TXMLDocument* Docs[] = {First.get(), Second.get()};
  std::vector<TDOMNode*> Made[2];
  for (int I = 0; I < Count; ++I)
    for (int D = 0; D < 2; ++D) {
      TDOMElement* E = Docs[D]->CreateElement(u"e");
      TDOMAttr* A = Docs[D]->CreateAttribute(u"a");
      E->SetAttributeNode(A);
      E->AppendChild(Docs[D]->CreateTextNode(u"t"));
      Made[D].insert(Made[D].end(), {E, A, E->GetFirstChild()});
    }
  for (int D = 0; D < 2; ++D) {
    std::set<TDOMNode*> Distinct(Made[D].begin(), Made[D].end());
    EXPECT_EQ(Distinct.size(), Made[D].size());
    for (TDOMNode* Node : Made[D])
      ASSERT_EQ(Node->GetOwnerDocument(), Docs[D]);
  }
  // Nodes of one document refuse to go into the other.
  EXPECT_THROW(Made[0][0]->AppendChild(Made[1][3]), EDOMWrongDocument);
  EXPECT_THROW(Made[1][0]->AppendChild(Made[0][3]), EDOMWrongDocument);
  // Released in either order, each document takes exactly its own nodes (the address
  // sanitiser sees any slot released twice or left behind).
  First.reset();
  for (TDOMNode* Node : Made[1])
    ASSERT_EQ(Node->GetOwnerDocument(), Second.get());
  EXPECT_EQ(static_cast<TDOMElement*>(Made[1].back()->GetParentNode())->GetFirstChild(), Made[1].back());
}

TEST(NodeOwner, SlotsFreedAndReusedKeepTheirDocument) {
  TXMLDocument Doc;
  TXMLDocument Other;
  TDOMElement* Root = Doc.CreateElement(u"r");
  Doc.AppendChild(Root);
  // Texts over a few units; every other one freed, then as many made again in both
  // documents: Doc's take back exactly the freed slots, last freed first.
  std::vector<TDOMNode*> Texts;
  for (int I = 0; I < 5000; ++I)
    Texts.push_back(Root->AppendChild(Doc.CreateTextNode(Str(std::to_string(I)))));
  std::vector<TDOMNode*> Freed;
  for (size_t I = 0; I < Texts.size(); I += 2) {
    Freed.push_back(Texts[I]);
    Texts[I]->Free();
  }
  for (size_t I = Freed.size(); I-- > 0;) {
    TDOMNode* Foreign = Other.CreateTextNode(u"other");
    EXPECT_EQ(Foreign->GetOwnerDocument(), &Other);
    TDOMNode* Again = Doc.CreateComment(u"again");  // a comment is the size of a text
    ASSERT_EQ(Again, Freed[I]);
    EXPECT_EQ(Again->GetOwnerDocument(), &Doc);
    Root->AppendChild(Again);
  }
  EXPECT_EQ(Root->GetChildNodes()->GetCount(), Texts.size());
  // The texts left alone kept their data; the comments add none.
  std::string Kept;
  for (size_t I = 1; I < Texts.size(); I += 2)
    Kept += std::to_string(I);
  EXPECT_EQ(Root->GetTextContent(), Str(Kept));
}

TEST(NodeOwner, ClassesLargerThanEveryBuiltInOne) {
  // One a little larger than the largest node class, one larger than a whole unit of pool
  // memory: each gets a pool of its own size, its nodes know their document, their slots are
  // reused, and the document's release destroys every one still live.
  int Destroyed = 0;
  std::vector<TDOMDocument*> Seen;
  const TDOMDocument* Expected = nullptr;
  {
    TXMLDocument Doc;
    Expected = &Doc;
    PHashItem Name = Doc.GetNames()->FindOrAdd(u"big", 3);
    TDOMElement* Root = Doc.CreateElement(u"r");
    Doc.AppendChild(Root);
    using TLarge = TPayloadElement<400>;
    using THuge = TPayloadElement<PoolUnitBytes + 1000>;
    std::vector<TDOMNode*> Nodes;
    for (int I = 0; I < 1000; ++I)
      Nodes.push_back(Doc.NewNode<TLarge>(&Doc, Name, Destroyed, &Seen));
    for (int I = 0; I < 5; ++I)
      Nodes.push_back(Doc.NewNode<THuge>(&Doc, Name, Destroyed, &Seen));
    for (size_t I = 0; I < Nodes.size(); ++I) {
      ASSERT_EQ(Nodes[I]->GetOwnerDocument(), &Doc);
      if (I % 3 == 0)
        Root->AppendChild(Nodes[I]);
    }
    auto* Huge = static_cast<THuge*>(Nodes.back());
    EXPECT_EQ(Huge->Payload[0], 'p');
    EXPECT_EQ(Huge->Payload[sizeof(Huge->Payload) - 1], 'q');
    EXPECT_EQ(Huge->GetNodeName(), u"big");
    // A huge node freed leaves its slot to the next one.
    Seen.clear();
    Nodes[Nodes.size() - 2]->Free();
    EXPECT_EQ(Destroyed, 1);
    EXPECT_EQ(Doc.NewNode<THuge>(&Doc, Name, Destroyed, &Seen), Nodes[Nodes.size() - 2]);
    Seen.clear();
  }
  EXPECT_EQ(Destroyed, 1 + 1005);
  ASSERT_EQ(Seen.size(), 1005u);
  for (TDOMDocument* Owner : Seen)
    EXPECT_EQ(Owner, Expected);
}

TEST(NodeOwner, CopiesBelongToTheDocumentTheyAreMadeFor) {
  auto Source = std::make_unique<TXMLDocument>();
  TDOMDocumentType* DocType = AddDocType(*Source, u"r", {u"e"});
  SetEntityContent(DocType, u"e", {Source->CreateTextNode(u"x")});
  TDOMElement* Root = BuildSample(*Source, 1);
  Source->AppendChild(Root);
  TXMLDocument Target;
  AddDocType(Target, u"r", {u"e"});
  TDOMNode* Imported = Root->CloneNode(true, &Target);
  TDOMNode* Cloned = Root->CloneNode(true);
  std::unique_ptr<TDOMDocument> Copy(Source->CloneNode(true));
  std::vector<TDOMNode*> Nodes;
  CollectTree(Imported, Nodes);
  const size_t ImportedCount = Nodes.size();
  for (TDOMNode* Node : Nodes)
    EXPECT_EQ(Node->GetOwnerDocument(), &Target) << Node->ClassName();
  Nodes.clear();
  CollectTree(Cloned, Nodes);
  for (TDOMNode* Node : Nodes)
    EXPECT_EQ(Node->GetOwnerDocument(), Source.get()) << Node->ClassName();
  Nodes.clear();
  CollectTree(Copy->GetDocumentElement(), Nodes);
  for (TDOMNode* Node : Nodes)
    EXPECT_EQ(Node->GetOwnerDocument(), Copy.get()) << Node->ClassName();
  EXPECT_EQ(Copy->GetOwnerDocument(), nullptr);
  // The imported copy outlives its source and goes with its own document.
  const DOMString Text = Imported->GetTextContent();
  Source.reset();
  Target.AppendChild(Imported);
  EXPECT_EQ(Imported->GetTextContent(), Text);
  Nodes.clear();
  CollectTree(Imported, Nodes);
  EXPECT_EQ(Nodes.size(), ImportedCount);
}

TEST(NodeOwner, DocumentTypeReleasedBeforeItsDocument) {
  // A document type freed in mid-life releases its entity and notation nodes into the pools,
  // whose slots later nodes of the same size take.
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e", u"f"}, {u"n"});
  SetEntityContent(DocType, u"e", {Doc.CreateTextNode(u"x")});
  TDOMNode* Entity = DocType->GetEntities()->GetNamedItem(u"e");
  Doc.RemoveChild(DocType);
  DocType->Free();
  TDOMDocumentType* Again = AddDocType(Doc, u"r", {u"g"});
  EXPECT_EQ(Again->GetEntities()->GetNamedItem(u"g"), Entity);
  EXPECT_EQ(Entity->GetOwnerDocument(), &Doc);
  EXPECT_EQ(Entity->GetFirstChild(), nullptr);
}
