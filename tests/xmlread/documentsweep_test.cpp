// Releasing a loaded document in one sweep over its pools, with everything its nodes may hold
// by then (maps packed, unpacked, grown and counted, value children, child lists, strings of
// their own, detached subtrees, entity content, nodes of other classes), and the attribute
// maps the sweep must release: their identity, order and growth, and the reuse of their blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

DOMString U(const std::string& S) { return DOMString(S.begin(), S.end()); }

// The names of a map in its order.
std::vector<std::string> NamesOf(TDOMNamedNodeMap* Map) {
  std::vector<std::string> Names;
  for (uint32_t I = 0; I < Map->GetLength(); ++I)
    Names.push_back(UTF16ToUTF8(Map->GetItem(I)->GetNodeName()));
  return Names;
}

// Names in map order: shorter first, then by code units.
std::vector<std::string> Sorted(std::vector<std::string> Names) {
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
    return A.size() != B.size() ? A.size() < B.size() : A < B;
  });
  return Names;
}

// An element and a text of classes of their own, which the sweep must destroy, each once.
class TCountedElement : public TDOMElement {
public:
  TCountedElement(TDOMDocument* AOwner, PHashItem AName, int& ACount) : TDOMElement(AOwner, AName), FCount(ACount) {}
  ~TCountedElement() override { ++FCount; }

private:
  int& FCount;
};

class TCountedText : public TDOMText {
public:
  TCountedText(TDOMDocument* AOwner, int& ACount)
      : TDOMText(AOwner, u"a text long enough for a buffer of its own"), FCount(ACount) {}
  ~TCountedText() override { ++FCount; }

private:
  int& FCount;
};

// Larger than any node class of the document model.
class TLargeElement : public TCountedElement {
public:
  using TCountedElement::TCountedElement;

private:
  char FPayload[1024] = {};
};

}  // namespace

TEST(DocumentSweep, NodesOfLargeClassesAreReleasedToo) {
  int Destroyed = 0;
  {
    TXMLDocument Doc;
    TDOMElement* Root = Doc.CreateElement(u"r");
    Doc.AppendChild(Root);
    auto* InTree = Doc.NewNode<TLargeElement>(&Doc, Doc.GetNames()->FindOrAdd(u"big", 3), Destroyed);
    InTree->SetAttributeNode(Doc.CreateAttribute(u"a"));
    InTree->AppendChild(Doc.CreateTextNode(u"text"));
    Root->AppendChild(InTree);
    Doc.NewNode<TLargeElement>(&Doc, Doc.GetNames()->FindOrAdd(u"loose", 5), Destroyed);
  }
  EXPECT_EQ(Destroyed, 2);
}

TEST(DocumentSweep, ReleasesWhatEveryKindOfNodeHolds) {
  std::string Many;
  for (int I = 0; I < 100; ++I)
    Many += " m" + std::to_string(I) + "='" + std::to_string(I) + "'";
  int Destroyed = 0;
  {
    std::unique_ptr<TXMLDocument> Doc = LoadDocument(
        "<!DOCTYPE r [<!ENTITY e \"<x a='1' b='2'>entity text</x>\"><!NOTATION n SYSTEM 'n'>]>"
        "<r><many" + Many + "/><few a='1' b='two units and more'>text of its own</few>"
        "<grown c='3'/><gone d='4'><y e='5'>t</y></gone>&e;<!--a comment long enough--><?pi data?>"
        "<empty/></r>");
    TXMLDocument& D = *Doc;
    TDOMElement* Root = D.GetDocumentElement();
    auto Child = [&](const char16_t* Name) {
      for (TDOMNode* N = Root->GetFirstChild(); N; N = N->GetNextSibling())
        if (N->GetNodeName() == Name)
          return static_cast<TDOMElement*>(N);
      return static_cast<TDOMElement*>(nullptr);
    };
    // A map too large for a small block, unpacked, and one left packed.
    ASSERT_EQ(Child(u"many")->GetAttributes()->GetLength(), 100u);
    // A map whose value children and child lists exist, with a text made a string of its own.
    TDOMElement* Few = Child(u"few");
    TDOMNode* B = Few->GetAttributes()->GetNamedItem(u"b");
    ASSERT_EQ(B->GetFirstChild()->GetNodeValue(), u"two units and more");
    EXPECT_EQ(B->GetChildNodes()->GetCount(), 1u);
    EXPECT_EQ(Few->GetChildNodes()->GetCount(), 1u);
    static_cast<TDOMText*>(Few->GetFirstChild())->SetNodeValue(u"a longer text than the one it had");
    // A map grown out of its room, past the count at which it counts names.
    TDOMElement* Grown = Child(u"grown");
    TDOMNamedNodeMap* GrownMap = Grown->GetAttributes();
    for (int I = 0; I < 80; ++I)
      Grown->SetAttributeNode(D.CreateAttribute(U("g" + std::to_string(I))));
    EXPECT_EQ(Grown->GetAttributes(), GrownMap);
    EXPECT_EQ(GrownMap->GetLength(), 81u);
    // A detached subtree with its maps, and a removed attribute with its value child.
    TDOMElement* Gone = Child(u"gone");
    TDOMNode* DAttr = Gone->GetAttributes()->GetNamedItem(u"d");
    ASSERT_NE(DAttr->GetFirstChild(), nullptr);
    Gone->RemoveAttributeNode(static_cast<TDOMAttr*>(DAttr));
    static_cast<TDOMElement*>(Gone->GetFirstChild())->GetAttributes();
    Root->RemoveChild(Gone);
    // Nodes of other classes, in the tree and detached, with maps and children.
    auto* Counted = D.NewNode<TCountedElement>(&D, D.GetNames()->FindOrAdd(u"c", 1), Destroyed);
    Counted->SetAttributeNode(D.CreateAttribute(u"ca"));
    Counted->AppendChild(D.NewNode<TCountedText>(&D, Destroyed));
    Counted->AppendChild(D.CreateElement(u"inner"));
    Root->AppendChild(Counted);
    auto* Loose = D.NewNode<TCountedElement>(&D, D.GetNames()->FindOrAdd(u"l", 1), Destroyed);
    Loose->SetAttributeNode(D.CreateAttribute(u"la"));
    D.NewNode<TCountedText>(&D, Destroyed);
    // The entity's content, the empty map and a map of a created element.
    TDOMNode* Entity = D.GetDocType()->GetEntities()->GetNamedItem(u"e");
    ASSERT_NE(Entity, nullptr);
    EXPECT_EQ(Entity->GetTextContent(), u"entity text");
    EXPECT_EQ(Child(u"empty")->GetAttributes()->GetLength(), 0u);
    D.CreateElement(u"created")->GetAttributes()->SetNamedItem(D.CreateAttribute(u"v"));
  }
  // The leak checker of the sanitized build sees anything else left behind.
  EXPECT_EQ(Destroyed, 4);
}

TEST(AttributeMaps, EmptyMapKeepsItsIdentityAndGrowsInOrder) {
  std::unique_ptr<TXMLDocument> Doc = LoadDocument("<r><e/><p zz='1' a='2'/></r>");
  TDOMElement* E = static_cast<TDOMElement*>(Doc->GetDocumentElement()->GetFirstChild());
  TDOMElement* P = static_cast<TDOMElement*>(E->GetNextSibling());
  for (TDOMElement* Element : {E, P, Doc->CreateElement(u"c")}) {
    TDOMNamedNodeMap* Map = Element->GetAttributes();
    EXPECT_EQ(Element->GetAttributes(), Map);
    std::vector<std::string> Expected = NamesOf(Map);
    for (const char* Name : {"b", "aaa", "a", "ab", "zz", "c", "bb", "x", "yyyy", "aa"}) {
      TDOMAttr* Attr = Doc->CreateAttribute(U(Name));
      Attr->SetNodeValue(u"v");
      if (Map->SetNamedItem(Attr) == nullptr)
        Expected.push_back(Name);
      EXPECT_EQ(Element->GetAttributes(), Map);
    }
    EXPECT_EQ(NamesOf(Map), Sorted(Expected));
    EXPECT_TRUE(Element->HasAttributes());
  }
}

TEST(AttributeMaps, LoadedAttributesComeInNameOrderAtEveryCount) {
  // Counts on both sides of the few a map sorts in one by one, names in no order at all.
  const std::vector<std::string> Pool = {"q", "bb", "a", "zz", "abc", "b", "aa", "ab", "c", "ba",
                                         "xyz", "d", "e", "ca", "f", "g", "h", "hh", "i", "j"};
  for (size_t Count = 1; Count <= Pool.size(); ++Count) {
    std::vector<std::string> Names(Pool.begin(), Pool.begin() + std::ptrdiff_t(Count));
    std::string Xml = "<e";
    for (const std::string& Name : Names)
      Xml += " " + Name + "='" + Name + "'";
    std::unique_ptr<TXMLDocument> Doc = LoadDocument(Xml + "/>");
    TDOMNamedNodeMap* Map = Doc->GetDocumentElement()->GetAttributes();
    EXPECT_EQ(NamesOf(Map), Sorted(Names)) << Xml;
    for (uint32_t I = 0; I < Map->GetLength(); ++I)
      EXPECT_EQ(Map->GetItem(I)->GetNodeValue(), Map->GetItem(I)->GetNodeName()) << Xml;
  }
}

TEST(AttributeMaps, BlocksOfReleasedMapsServeLaterOnesWithoutMixing) {
  TXMLDocument Doc;
  TDOMElement* Root = Doc.CreateElement(u"r");
  Doc.AppendChild(Root);
  auto Make = [&](int I) {
    TDOMElement* E = Doc.CreateElement(U("e" + std::to_string(I)));
    for (int A = 0; A < I % 4; ++A) {
      TDOMAttr* Attr = Doc.CreateAttribute(U("a" + std::to_string(A)));
      Attr->SetNodeValue(U(std::to_string(I) + "." + std::to_string(A)));
      E->SetAttributeNode(Attr);
    }
    // Strings of character data take small blocks too.
    E->AppendChild(Doc.CreateTextNode(U(std::to_string(I) + " and a tail long enough")));
    return static_cast<TDOMElement*>(Root->AppendChild(E));
  };
  std::vector<TDOMElement*> Elements;
  for (int I = 0; I < 64; ++I)
    Elements.push_back(Make(I));
  for (int I = 0; I < 64; I += 3)
    Elements[size_t(I)]->Free();
  for (int I = 0; I < 64; I += 3)
    Elements[size_t(I)] = Make(I + 100);
  for (TDOMElement* E : Elements) {
    const std::string Name = UTF16ToUTF8(E->GetNodeName());
    const int I = std::stoi(Name.substr(1));
    TDOMNamedNodeMap* Map = E->GetAttributes();
    ASSERT_EQ(Map->GetLength(), uint32_t(I % 4)) << Name;
    for (uint32_t A = 0; A < Map->GetLength(); ++A)
      EXPECT_EQ(Map->GetItem(A)->GetNodeValue(), U(std::to_string(I) + "." + std::to_string(A))) << Name;
    EXPECT_EQ(E->GetTextContent(), U(std::to_string(I) + " and a tail long enough")) << Name;
  }
}

}  // namespace skarvel::testing
