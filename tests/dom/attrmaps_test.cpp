// Attribute maps made from an element's packed records: a map built where the records were,
// the rest of that space reused by later small blocks, and maps that outgrow their room. Each
// test checks that no map, value or later block overwrites another, and that the maps stay
// the same live objects through additions, removals and restored defaults.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/dataarena.h"
#include "dom/dom.h"
#include "dtdsetup.h"
#include "xmlutils/nodedata.h"
#include "xmlutils/strutils.h"

using namespace skarvel;

namespace {

// Appends Item to a space-separated list.
void Join(std::string& Out, const std::string& Item) {
  if (!Out.empty())
    Out += ' ';
  Out += Item;
}

struct TAttrSpec {
  DOMString Name;
  DOMString Value;
  const char16_t* NsUri = nullptr;  // with a namespace-aware record
  TAttributeDef* Default = nullptr;  // a default the reader added, with its declaration
};

class AttrMapsTest : public ::testing::Test {
protected:
  std::unique_ptr<TXMLDocument> Doc = std::make_unique<TXMLDocument>();

  // An element given its attributes as the reader gives them (packed when plain text).
  TDOMElement* Loaded(const std::vector<TAttrSpec>& Specs, const DOMString& Name = u"e") {
    TDOMElement* E = Doc->CreateElementBuf(Name.data(), Name.size());
    std::vector<TNodeData> Records(Specs.size());
    std::vector<const TNodeData*> Pointers;
    THashTable* Names = Doc->GetNames();
    for (size_t I = 0; I < Specs.size(); ++I) {
      const TAttrSpec& Spec = Specs[I];
      TNodeData& R = Records[I];
      R.FNodeType = ntAttribute;
      R.FQName = Names->FindOrAdd(Spec.Name.data(), Spec.Name.size());
      R.FValueText = Spec.Value;
      size_t Colon = Spec.Name.find(u':');
      R.FColonPos = Colon == DOMString::npos ? -1 : int32_t(Colon);
      if (Spec.NsUri != nullptr)
        R.FNsUri = Names->FindOrAdd(Spec.NsUri, std::char_traits<char16_t>::length(Spec.NsUri));
      R.FAttrDef = Spec.Default;
      R.FIsDefault = Spec.Default != nullptr;
      Pointers.push_back(&R);
    }
    E->LoadAttributes(Pointers.data(), uint32_t(Pointers.size()));
    return E;
  }

  TDOMAttr* Attr(const char16_t* Name, const DOMString& Value) {
    TDOMAttr* A = Doc->CreateAttribute(Name);
    A->SetNodeValue(Value);
    return A;
  }

  // "name=value" of each attribute in map order, a "*" after a default one.
  static std::string List(TDOMNamedNodeMap* Map) {
    std::string Out;
    for (uint32_t I = 0; I < Map->GetLength(); ++I) {
      auto* A = static_cast<TDOMAttr*>(Map->GetItem(I));
      Join(Out, UTF16ToUTF8(A->GetNodeName()) + "=" + UTF16ToUTF8(A->GetNodeValue()) +
                    (A->GetSpecified() ? "" : "*"));
    }
    return Out;
  }
};

DOMString Num(size_t N) { return UTF8ToUTF16(std::to_string(N)); }

// Attributes a0.. of element Index, values of varying length, some beyond Latin-1.
std::vector<TAttrSpec> Numbered(size_t Index, size_t Count) {
  std::vector<TAttrSpec> Specs;
  for (size_t I = 0; I < Count; ++I)
    Specs.push_back({u"a" + Num(I), DOMString((Index + I) % 7, u'x') + (I % 3 == 0 ? u"\u20AC" : u"") + Num(Index)});
  return Specs;
}

// What List prints for Numbered(Index, Count) (shorter names sort first).
std::string Expected(size_t Index, size_t Count) {
  std::vector<TAttrSpec> Specs = Numbered(Index, Count);
  std::sort(Specs.begin(), Specs.end(), [](const TAttrSpec& A, const TAttrSpec& B) {
    return CompareDOMStrings(A.Name, B.Name) < 0;
  });
  std::string Out;
  for (const TAttrSpec& S : Specs)
    Join(Out, UTF16ToUTF8(S.Name) + "=" + UTF16ToUTF8(S.Value));
  return Out;
}

}  // namespace

// Many elements of every size of map, unpacked in turn so that each map lands in records
// freed just before, then small blocks of every kind taken from what the records left; every
// map and value must still read back, through the map first handed out, also after each map
// grew past its room and lost and regained an attribute.
TEST_F(AttrMapsTest, MapsInRecordSpaceKeepTheirNodesThroughGrowthAndRemoval) {
  const size_t Counts[] = {0, 1, 2, 3, 4, 5, 8, 17, 40, 61, 62, 70};
  struct TCase {
    TDOMElement* Element;
    size_t Count;
    TDOMNamedNodeMap* Map = nullptr;
  };
  std::vector<TCase> Cases;
  for (size_t Round = 0; Round < 20; ++Round)
    for (size_t Count : Counts) {
      TDOMElement* E = Loaded(Numbered(Cases.size(), Count));
      Cases.push_back({E, Count});
    }
  for (TCase& C : Cases)
    C.Map = C.Element->GetAttributes();
  // Texts, strings and child chains take small blocks, some from the freed records.
  std::vector<TDOMText*> Texts;
  for (size_t I = 0; I < Cases.size(); ++I) {
    Texts.push_back(Doc->CreateTextNode(u"text " + Num(I)));
    Texts.back()->SetNodeValue(u"changed " + Num(I));
  }
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TCase& C = Cases[I];
    ASSERT_EQ(C.Element->GetAttributes(), C.Map) << I;
    EXPECT_EQ(List(C.Map), Expected(I, C.Count)) << I;
    EXPECT_EQ(C.Element->HasAttributes(), C.Count > 0) << I;
    EXPECT_EQ(Texts[I]->GetNodeValue(), u"changed " + Num(I));
  }
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TCase& C = Cases[I];
    // Past the room: three more names, one sorting first.
    C.Element->SetAttributeNode(Attr(u"b", u"added"));
    C.Element->SetAttributeNode(Attr(u"zzzz", u"last"));
    C.Element->SetAttributeNode(Attr(u"c", Num(I)));
    if (C.Count > 0) {
      auto* First = static_cast<TDOMAttr*>(C.Map->GetNamedItem(u"a0"));
      ASSERT_NE(First, nullptr);
      EXPECT_EQ(C.Element->RemoveAttributeNode(First), First);
      EXPECT_EQ(First->GetOwnerElement(), nullptr);
      EXPECT_EQ(C.Map->GetNamedItem(u"a0"), nullptr);
      C.Element->SetAttributeNode(First);
    }
  }
  for (size_t I = 0; I < Cases.size(); ++I) {
    const TCase& C = Cases[I];
    ASSERT_EQ(C.Element->GetAttributes(), C.Map) << I;
    std::string Want = Expected(I, C.Count);
    // "b" and "c" go after the other one-letter name "a" would, before the "aN" names.
    std::string Short = "b=added c=" + UTF16ToUTF8(Num(I));
    EXPECT_EQ(List(C.Map), Want.empty() ? Short + " zzzz=last" : Short + " " + Want + " zzzz=last") << I;
    for (uint32_t J = 0; J < C.Map->GetLength(); ++J)
      EXPECT_EQ(static_cast<TDOMAttr*>(C.Map->GetItem(J))->GetOwnerElement(), C.Element);
  }
  for (size_t I = 0; I < Cases.size(); ++I)
    EXPECT_EQ(Texts[I]->GetNodeValue(), u"changed " + Num(I));
}

// An element whose map was made in its records and which is released before its document:
// the map and its nodes go, the records' space is reused, and other maps are untouched.
TEST_F(AttrMapsTest, ReleasedElementsGiveTheirMapsBack) {
  std::vector<TDOMElement*> Kept;
  for (size_t I = 0; I < 60; ++I) {
    TDOMElement* Gone = Loaded(Numbered(I, I % 6));
    TDOMNamedNodeMap* Map = Gone->GetAttributes();
    EXPECT_EQ(Map->GetLength(), I % 6);
    Gone->Free();
    Kept.push_back(Loaded(Numbered(I, 3 + I % 4)));
    Kept.back()->GetAttributes();
  }
  for (size_t I = 0; I < Kept.size(); ++I)
    EXPECT_EQ(List(Kept[I]->GetAttributes()), Expected(I, 3 + I % 4)) << I;
}

// Removing a defaulted attribute puts a new default in its place, in the same map.
TEST_F(AttrMapsTest, DefaultsComeBackIntoTheSameMap) {
  TAttributeDef* Def = DeclareAttr(*Doc, u"e", u"d", adDefault, u"dv");
  TAttributeDef* Fixed = DeclareAttr(*Doc, u"e", u"f", adFixed, u"fv");
  TDOMElement* E = Loaded({{u"a", u"1"}, {u"d", u"dv", nullptr, Def}, {u"f", u"fv", nullptr, Fixed}});
  TDOMNamedNodeMap* Map = E->GetAttributes();
  EXPECT_EQ(List(Map), "a=1 d=dv* f=fv*");
  auto* D = static_cast<TDOMAttr*>(Map->GetNamedItem(u"d"));
  E->RemoveAttributeNode(D);
  auto* Restored = static_cast<TDOMAttr*>(Map->GetNamedItem(u"d"));
  ASSERT_NE(Restored, nullptr);
  EXPECT_NE(Restored, D);
  EXPECT_EQ(List(Map), "a=1 d=dv* f=fv*");
  EXPECT_EQ(E->SetAttributeNode(Attr(u"d", u"mine")), Restored);
  EXPECT_EQ(List(Map), "a=1 d=mine f=fv*");
  E->RemoveAttributeNode(static_cast<TDOMAttr*>(Map->GetNamedItem(u"a")));
  EXPECT_EQ(List(Map), "d=mine f=fv*");
  EXPECT_EQ(E->GetAttributes(), Map);
  D->Free();
}

TEST_F(AttrMapsTest, NamespaceAwareMapsFromRecords) {
  TDOMElement* E = Loaded({{u"xmlns:p", u"urn:p", u"http://www.w3.org/2000/xmlns/"},
                           {u"p:x", u"px", u"urn:p"},
                           {u"y", u"plain", u""}});
  TDOMNamedNodeMap* Map = E->GetAttributes();
  ASSERT_EQ(Map->GetLength(), 3u);
  TDOMNode* X = Map->GetNamedItemNS(u"urn:p", u"x");
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(X->GetPrefix(), u"p");
  EXPECT_EQ(X->GetLocalName(), u"x");
  EXPECT_EQ(X->GetNodeValue(), u"px");
  EXPECT_EQ(Map->GetNamedItemNS(u"", u"y"), Map->GetNamedItem(u"y"));
  EXPECT_EQ(Map->GetNamedItemNS(u"http://www.w3.org/2000/xmlns/", u"p"), Map->GetNamedItem(u"xmlns:p"));
  // Same local name in the namespace, another prefix: it displaces p:x.
  TDOMAttr* Q = Doc->CreateAttributeNS(u"urn:p", u"q:x");
  Q->SetNodeValue(u"qx");
  EXPECT_EQ(Map->SetNamedItemNS(Q), X);
  TDOMAttr* Z = Doc->CreateAttributeNS(u"urn:p", u"p:z");
  EXPECT_EQ(Map->SetNamedItemNS(Z), nullptr);
  EXPECT_EQ(List(Map), "y=plain p:z= q:x=qx xmlns:p=urn:p");
  EXPECT_EQ(Map->RemoveNamedItemNS(u"urn:p", u"x"), Q);
  EXPECT_EQ(Map->GetNamedItemNS(u"urn:p", u"x"), nullptr);
  EXPECT_EQ(List(Map), "y=plain p:z= xmlns:p=urn:p");
  X->Free();
  Q->Free();
}

// Clones of elements with packed and unpacked attributes have maps of their own.
TEST_F(AttrMapsTest, ClonesHaveMapsOfTheirOwn) {
  for (bool Unpacked : {false, true}) {
    TDOMElement* E = Loaded(Numbered(4, 3));
    TDOMNamedNodeMap* Map = Unpacked ? E->GetAttributes() : nullptr;
    auto* Copy = static_cast<TDOMElement*>(E->CloneNode(true));
    TDOMNamedNodeMap* CopyMap = Copy->GetAttributes();
    EXPECT_NE(CopyMap, E->GetAttributes());
    if (Map != nullptr) {
      EXPECT_EQ(E->GetAttributes(), Map);
    }
    EXPECT_EQ(List(CopyMap), Expected(4, 3));
    Copy->SetAttributeNode(Attr(u"a1", u"changed"));
    Copy->SetAttributeNode(Attr(u"extra", u"e"));
    EXPECT_EQ(List(E->GetAttributes()), Expected(4, 3)) << Unpacked;
    EXPECT_EQ(CopyMap->GetLength(), 4u);
    EXPECT_EQ(CopyMap->GetNamedItem(u"a1")->GetNodeValue(), u"changed");
  }
}

// The arena serves a small block from a larger one given back, and takes back spans whole.
TEST(AttrMapsArena, SmallBlocksComeFromLargerOnesGivenBack) {
  TDataArena Arena;
  constexpr size_t W = sizeof(void*);
  auto* Five = static_cast<char*>(Arena.AllocSmall(5 * W));
  Arena.FreeSmall(Five, 5 * W);
  EXPECT_EQ(Arena.AllocSmall(3 * W), Five);
  EXPECT_EQ(Arena.AllocSmall(2 * W), Five + 3 * W);
  char* Fresh = static_cast<char*>(Arena.AllocSmall(2 * W));
  EXPECT_TRUE(Fresh < Five || Fresh >= Five + 5 * W);
  // A span longer than the largest small block comes back in pieces of every size asked.
  const size_t SpanBytes = TDataArena::SmallLimit + 11 * W;
  auto* Span = static_cast<char*>(Arena.Alloc(SpanBytes));
  Arena.FreeSpan(Span, SpanBytes);
  EXPECT_EQ(Arena.AllocSmall(TDataArena::SmallLimit), Span);
  EXPECT_EQ(Arena.AllocSmall(4 * W), Span + TDataArena::SmallLimit);
  EXPECT_EQ(Arena.AllocSmall(7 * W), Span + TDataArena::SmallLimit + 4 * W);
}

// Attributes share their namespace data with those of the same name, namespace and prefix:
// changing one's prefix, or moving a copy into another document, leaves the others as they
// were.
TEST_F(AttrMapsTest, SharedNamespaceDataStaysPerAttribute) {
  TDOMAttr* A = Doc->CreateAttributeNS(u"urn:a", u"p:x");
  TDOMAttr* B = Doc->CreateAttributeNS(u"urn:a", u"p:x");
  TDOMAttr* Other = Doc->CreateAttributeNS(u"urn:b", u"p:x");
  TDOMAttr* Xmlns = Doc->CreateAttributeNS(u"http://www.w3.org/2000/xmlns/", u"xmlns");
  TDOMAttr* Plain = Doc->CreateAttribute(u"p:x");
  B->SetPrefix(u"q");
  EXPECT_EQ(A->GetNodeName(), u"p:x");
  EXPECT_EQ(A->GetPrefix(), u"p");
  EXPECT_EQ(B->GetNodeName(), u"q:x");
  EXPECT_EQ(B->GetPrefix(), u"q");
  EXPECT_EQ(B->GetNamespaceURI(), u"urn:a");
  EXPECT_EQ(Other->GetNamespaceURI(), u"urn:b");
  EXPECT_EQ(A->GetNamespaceURI(), u"urn:a");
  EXPECT_EQ(Xmlns->GetNamespaceURI(), u"http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(Xmlns->GetPrefix(), u"");
  EXPECT_EQ(Xmlns->GetLocalName(), u"xmlns");
  // A name with a colon but no namespace data.
  EXPECT_EQ(Plain->GetPrefix(), u"");
  EXPECT_EQ(Plain->GetLocalName(), u"");
  EXPECT_EQ(Plain->GetNamespaceURI(), u"");
  TDOMElement* E = Doc->CreateElementNS(u"urn:e", u"e");
  E->GetAttributes()->SetNamedItemNS(A);
  E->GetAttributes()->SetNamedItemNS(Xmlns);
  EXPECT_EQ(E->GetAttributes()->GetLength(), 2u);
  EXPECT_EQ(E->GetAttributes()->GetNamedItemNS(u"urn:a", u"x"), A);
  EXPECT_EQ(E->GetAttributes()->GetNamedItemNS(u"http://www.w3.org/2000/xmlns/", u"xmlns"), Xmlns);
  TXMLDocument Elsewhere;
  TDOMNode* Copy = Other->CloneNode(true, &Elsewhere);
  EXPECT_EQ(Copy->GetNamespaceURI(), u"urn:b");
  EXPECT_EQ(Copy->GetPrefix(), u"p");
  EXPECT_EQ(Copy->GetLocalName(), u"x");
}
