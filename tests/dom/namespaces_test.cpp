// Namespace data in the tree: qualified-name checks, the namespace-aware factory, prefixes,
// namespace lookup and the namespace-aware operations of the maps.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "dtdsetup.h"
#include "raised.h"

using namespace skarvel;

namespace {

// Attributes that declare prefixes must be created under this URI. The last test finds it at index
// 2 of a document's table although nothing there added it.
const DOMString XmlnsURI = u"http://www.w3.org/2000/xmlns/";

}  // namespace

// A positive result is the offset just past the colon, where the local name starts: "a:b" gives 2
// and "xml:lang" gives 4. Zero means a valid name without a colon, and a negative result is the
// DOM error code negated.
TEST(CheckQNameTest, ColonPositionOrNegatedCode) {
  struct {
    const char16_t* Name;
    // Index is a position in the document's namespace table. With 0 a prefixed name is refused, 1
    // is paired with the prefix xml, 2 is the xmlns URI, and 3 is the first index an added URI
    // receives. With -1 the match between prefix and namespace is not checked, so "a:b" passes,
    // but malformed names such as ":a" still fail.
    int32_t Index;
    int32_t Expected;
  } Cases[] = {
      {u"a:b", 3, 2},      {u"a", 0, 0},         {u"a:b", 0, -14},     {u"a:b", -1, 2},
      {u":a", 3, -14},     {u"a:", 3, -14},      {u"a::b", 3, -14},    {u"a:b:", 3, -14},
      {u"a:b:c", 3, -14},  {u"a:1", 3, -14},     {u":a", -1, -14},     {u"1a", 3, -5},
      {u"", 0, -5},        {u"a b", -1, -5},     {u"xmlns", 2, 0},     {u"xmlns", 0, -14},
      {u"xmlns:p", 2, 6},  {u"xmlns:p", 3, -14}, {u"p", 2, -14},       {u"xml:lang", 1, 4},
      {u"xml:lang", 3, -14}, {u"xmlnsx", 0, 0},  {u"xmlnsx", 3, 0},    {u"xmlnsx", 2, -14},
      {u"xmlx:a", 3, 5},   {u"xmlx:a", 1, 5},    {u"xmlx:a", 0, -14},  {u"xmlx:a", 2, -14},
  };
  // The failure message narrows each UTF-16 unit to a char, which is enough because every name in
  // the table is ASCII.
  for (auto& C : Cases)
    EXPECT_EQ(CheckQName(C.Name, C.Index, false), C.Expected) << std::string(C.Name, C.Name + std::char_traits<char16_t>::length(C.Name)) << " " << C.Index;
  // Under XML 1.1 a local name may start with a surrogate pair.
  const DOMString Pair = u"p:\U00010000";
  EXPECT_EQ(CheckQName(Pair, 3, true), 2);
  // The code here is 5, not the 14 that "a:1" gives: a digit may stand inside a name but not start
  // its local part, whereas this character is refused as a name character altogether.
  EXPECT_EQ(CheckQName(Pair, 3, false), -5);
}

TEST(NamespacesTest, CreateElementNS) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElementNS(u"urn:x", u"p:e");
  EXPECT_EQ(E->GetNodeName(), u"p:e");
  EXPECT_EQ(E->GetLocalName(), u"e");
  EXPECT_EQ(E->GetPrefix(), u"p");
  EXPECT_EQ(E->GetNamespaceURI(), u"urn:x");
  EXPECT_TRUE(E->HasFlag(nfLevel2));
  size_t Count = Doc.GetNamespaces().size();
  TDOMElement* Unprefixed = Doc.CreateElementNS(u"urn:x", u"e");
  // The second element reuses the entry for urn:x, so the table must not grow.
  EXPECT_EQ(Doc.GetNamespaces().size(), Count);
  EXPECT_EQ(Unprefixed->GetLocalName(), u"e");
  EXPECT_EQ(Unprefixed->GetPrefix(), u"");

  TDOMAttr* A = Doc.CreateAttributeNS(u"urn:y", u"q:a");
  EXPECT_TRUE(A->GetSpecified());
  EXPECT_EQ(A->GetLocalName(), u"a");
  EXPECT_EQ(A->GetNamespaceURI(), u"urn:y");

  // The plain factory never splits the name. The colon stays part of the node name, and local
  // name, prefix and URI all read as empty.
  TDOMElement* Plain = Doc.CreateElement(u"p:e");
  EXPECT_EQ(Plain->GetNodeName(), u"p:e");
  EXPECT_EQ(Plain->GetLocalName(), u"");
  EXPECT_EQ(Plain->GetPrefix(), u"");
  EXPECT_EQ(Plain->GetNamespaceURI(), u"");
}

TEST(NamespacesTest, FactoryRefusals) {
  TXMLDocument Doc;
  EXPECT_EQ(Raised([&] { Doc.CreateElementNS(u"", u"p:e"); }), "EDOMError in Document.CreateElementNS (14)");
  EXPECT_EQ(Raised([&] { Doc.CreateElementNS(u"urn:x", u"1e"); }), "EDOMError in Document.CreateElementNS (5)");
  EXPECT_EQ(Raised([&] { Doc.CreateAttributeNS(u"urn:z", u"xmlns"); }),
            "EDOMError in Document.CreateAttributeNS (14)");
  // The URI entered the table although the name was refused.
  EXPECT_EQ(Doc.IndexOfNS(u"urn:z", false), 4);
}

TEST(NamespacesTest, SetPrefix) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElementNS(u"urn:x", u"p:e");
  E->SetPrefix(u"q");
  EXPECT_EQ(E->GetNodeName(), u"q:e");
  EXPECT_EQ(E->GetPrefix(), u"q");
  EXPECT_EQ(E->GetLocalName(), u"e");
  EXPECT_EQ(E->GetNamespaceURI(), u"urn:x");
  // The rename has to reach the document's name table as well: the node's QName must be the entry
  // for the new qualified name, not just a string that reads the same.
  EXPECT_EQ(E->GetNSI().QName, Doc.GetNames()->Find(u"q:e", 3));

  // The name looks prefixed, but without namespace data there is no prefix to replace, so
  // SetPrefix refuses this node with 14.
  TDOMElement* Plain = Doc.CreateElement(u"p:e");
  TDOMAttr* XmlnsAttr = Doc.CreateAttributeNS(XmlnsURI, u"xmlns");
  TDOMAttr* Attr = Doc.CreateAttributeNS(u"urn:x", u"a");
  TDOMElement* ReadOnly = Doc.CreateElementNS(u"urn:x", u"r");
  ReadOnly->SetReadOnly(true);
  // The lambdas capture by reference and run only in the loop below, several of them on the same
  // E. The expected text also fixes the exception class and the method that raised it; the
  // read-only case is reported from CheckReadOnly.
  struct {
    std::function<void()> Fn;
    const char* Expected;
  } Cases[] = {
      {[&] { E->SetPrefix(u"q:r"); }, "EDOMNamespace in Node.SetPrefix (14)"},
      {[&] { Plain->SetPrefix(u"q"); }, "EDOMNamespace in Node.SetPrefix (14)"},
      {[&] { E->SetPrefix(u""); }, "EDOMError in Node.SetPrefix (5)"},
      {[&] { E->SetPrefix(u"1"); }, "EDOMError in Node.SetPrefix (5)"},
      {[&] { E->SetPrefix(u"xml"); }, "EDOMNamespace in Node.SetPrefix (14)"},
      {[&] { Attr->SetPrefix(u"xmlns"); }, "EDOMNamespace in Node.SetPrefix (14)"},
      {[&] { XmlnsAttr->SetPrefix(u"p"); }, "EDOMNamespace in Node.SetPrefix (14)"},
      {[&] { ReadOnly->SetPrefix(u"p"); }, "EDOMError in Node.CheckReadOnly (7)"},
  };
  for (auto& C : Cases)
    EXPECT_EQ(Raised(C.Fn), C.Expected);
  // E still has the name set before the table ran, so a refused prefix must be rejected before
  // anything is changed.
  EXPECT_EQ(E->GetNodeName(), u"q:e");
  // An element may take the prefix xmlns; only attributes are tied to its namespace.
  E->SetPrefix(u"xmlns");
  EXPECT_EQ(E->GetNodeName(), u"xmlns:e");
}

TEST(NamespacesTest, SetPrefixKeepsTheMapSorted) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElement(u"e");
  TDOMAttr* Moving = Doc.CreateAttributeNS(u"urn:x", u"p:k");
  E->SetAttributeNode(Moving);
  for (const char16_t* Name : {u"b", u"cc", u"ddd", u"eeeee"})
    E->SetAttributeNode(Doc.CreateAttribute(Name));
  // The name grows from three characters to eight while the attribute is in the map. "longer:k"
  // sorts last of the five both by length and by letters, hence index 4 below. An entry left at
  // its old place could be missed by a search that relies on the order.
  Moving->SetPrefix(u"longer");
  TDOMNamedNodeMap* Map = E->GetAttributes();
  EXPECT_EQ(Map->GetItem(4), Moving);
  EXPECT_EQ(Map->GetNamedItem(u"longer:k"), Moving);
  EXPECT_EQ(Map->GetNamedItem(u"p:k"), nullptr);
  for (const char16_t* Name : {u"b", u"cc", u"ddd", u"eeeee"})
    EXPECT_NE(Map->GetNamedItem(Name), nullptr);
}

TEST(NamespacesTest, LookupNamespaceURI) {
  TXMLDocument Doc;
  // <a xmlns:p="u" xmlns="d"><b/></a> as namespace processing builds it.
  TDOMElement* A = Doc.CreateElementNS(u"d", u"a");
  TDOMAttr* DeclP = Doc.CreateAttributeNS(XmlnsURI, u"xmlns:p");
  DeclP->SetNodeValue(u"u");
  A->SetAttributeNode(DeclP);
  TDOMAttr* DeclDefault = Doc.CreateAttributeNS(XmlnsURI, u"xmlns");
  DeclDefault->SetNodeValue(u"d");
  A->SetAttributeNode(DeclDefault);
  // B carries no namespace data or declarations, so the lookups from B and from its text can only
  // be answered by climbing to A.
  TDOMElement* B = Doc.CreateElement(u"b");
  A->AppendChild(B);
  Doc.AppendChild(A);
  TDOMText* T = Doc.CreateTextNode(u"t");
  B->AppendChild(T);

  EXPECT_EQ(B->LookupNamespaceURI(u"p"), u"u");
  EXPECT_EQ(T->LookupNamespaceURI(u"p"), u"u");
  EXPECT_EQ(DeclP->LookupNamespaceURI(u"p"), u"u");
  EXPECT_EQ(Doc.LookupNamespaceURI(u"p"), u"u");
  EXPECT_EQ(B->LookupNamespaceURI(u""), u"d");
  EXPECT_EQ(B->LookupNamespaceURI(u"q"), u"");
  // xml is not predefined.
  EXPECT_EQ(B->LookupNamespaceURI(u"xml"), u"");

  TXMLDocument Bare;
  Bare.AppendChild(Bare.CreateElement(u"r"));
  EXPECT_EQ(Bare.GetDocumentElement()->LookupNamespaceURI(u"p"), u"");
  // This text node was never inserted, so the search has no ancestor to visit and must end with an
  // empty result instead of failing.
  EXPECT_EQ(Bare.CreateTextNode(u"x")->LookupNamespaceURI(u""), u"");
}

TEST(NamespacesTest, AttributeMapByNamespaceAndLocalName) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElement(u"e");
  TDOMAttr* Decl = Doc.CreateAttributeNS(XmlnsURI, u"xmlns:p");
  Decl->SetNodeValue(u"u");
  E->SetAttributeNode(Decl);
  TDOMAttr* PK = Doc.CreateAttributeNS(u"u", u"p:k");
  E->SetAttributeNode(PK);
  E->SetAttributeNode(Doc.CreateAttribute(u"k"));
  TDOMNamedNodeMap* Map = E->GetAttributes();

  EXPECT_EQ(Map->GetNamedItemNS(u"u", u"k"), PK);
  EXPECT_EQ(Map->GetNamedItemNS(u"v", u"k"), nullptr);
  // The second argument is compared with the local name k, so passing the qualified name finds
  // nothing.
  EXPECT_EQ(Map->GetNamedItemNS(u"u", u"p:k"), nullptr);
  // An attribute without namespace data takes part with no namespace and its whole name.
  EXPECT_EQ(Map->GetNamedItemNS(u"", u"k"), Map->GetNamedItem(u"k"));
  EXPECT_EQ(Raised([&] { Map->RemoveNamedItemNS(u"u", u"x"); }),
            "EDOMNotFound in NamedNodeMap.RemoveNamedItemNS (8)");

  TDOMAttr* QK = Doc.CreateAttributeNS(u"u", u"q:k");
  // PK and QK differ in qualified name but share namespace u and local name k, so QK takes the
  // place of PK. The displaced attribute is returned and loses its owner, and the length stays 3.
  EXPECT_EQ(Map->SetNamedItemNS(QK), PK);
  EXPECT_EQ(PK->GetOwnerElement(), nullptr);
  EXPECT_EQ(QK->GetOwnerElement(), E);
  EXPECT_EQ(Map->GetNamedItem(u"p:k"), nullptr);
  EXPECT_EQ(Map->GetNamedItemNS(u"u", u"k"), QK);
  EXPECT_EQ(Map->GetLength(), 3u);
  // Same qualified name, other namespace: displaced by name.
  TDOMAttr* Other = Doc.CreateAttributeNS(u"w", u"q:k");
  EXPECT_EQ(Map->SetNamedItemNS(Other), QK);
  EXPECT_EQ(Map->GetLength(), 3u);

  EXPECT_EQ(Map->RemoveNamedItemNS(u"w", u"k"), Other);
  EXPECT_EQ(Other->GetOwnerElement(), nullptr);
  EXPECT_EQ(Map->GetLength(), 2u);
  EXPECT_EQ(Raised([&] { Map->SetNamedItemNS(Doc.CreateTextNode(u"t")); }),
            "EDOMError in NamedNodeMap.SetNamedItemNS (3)");
  E->SetReadOnly(true);
  // The attribute k is present, so the refusal comes from the read-only state of the element,
  // which its map obeys too.
  EXPECT_EQ(Raised([&] { Map->RemoveNamedItemNS(u"", u"k"); }),
            "EDOMError in NamedNodeMap.RemoveNamedItemNS (7)");
}

TEST(NamespacesTest, SetNamedItemNSOfAnAttributeAlreadyInTheMap) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElement(u"e");
  TDOMAttr* First = Doc.CreateAttributeNS(u"urn:a", u"a:k");
  TDOMAttr* Again = Doc.CreateAttributeNS(u"urn:a", u"p:k");
  E->SetAttributeNode(First);
  // SetAttributeNode matches by qualified name, so a:k and p:k both stay in the map although they
  // share namespace and local name. That is the state the next call has to resolve.
  E->SetAttributeNode(Again);
  // The first with that namespace and local name is displaced; the other is not listed twice.
  TDOMNamedNodeMap* Map = E->GetAttributes();
  EXPECT_EQ(Map->SetNamedItemNS(Again), First);
  ASSERT_EQ(Map->GetLength(), 1u);
  EXPECT_EQ(Map->GetItem(0), Again);
  EXPECT_EQ(First->GetOwnerElement(), nullptr);
  EXPECT_EQ(Again->GetOwnerElement(), E);

  // Two attributes of one qualified name in different namespaces: Twin displaces the
  // attribute of its own namespace and local name, and Again stays. Setting either of them
  // again changes nothing.
  TDOMAttr* Other = Doc.CreateAttributeNS(u"urn:b", u"b:k");
  E->SetAttributeNode(Other);
  TDOMAttr* Twin = Doc.CreateAttributeNS(u"urn:b", u"p:k");
  // Twin matches Other by namespace and local name, and Again by the qualified name p:k. The
  // namespace match wins and only one attribute is displaced. In the previous test no namespace
  // match existed, so the attribute with the same qualified name went instead.
  EXPECT_EQ(Map->SetNamedItemNS(Twin), Other);
  ASSERT_EQ(Map->GetLength(), 2u);
  for (TDOMAttr* A : {Again, Twin}) {
    EXPECT_EQ(E->SetAttributeNode(A), A);
    EXPECT_EQ(Map->SetNamedItemNS(A), A);
    ASSERT_EQ(Map->GetLength(), 2u);
    EXPECT_NE(Map->GetItem(0), Map->GetItem(1));
  }
}

// Attributes without namespace data can be found by their whole name through the namespace-aware
// calls; entities cannot. The lookup gives null and the removal raises 8.
TEST(NamespacesTest, EntityMapsHaveNoNamespaces) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"});
  EXPECT_EQ(DocType->GetEntities()->GetNamedItemNS(u"", u"e"), nullptr);
  EXPECT_EQ(Raised([&] { DocType->GetEntities()->RemoveNamedItemNS(u"", u"e"); }),
            "EDOMNotFound in NamedNodeMap.RemoveNamedItemNS (8)");
}

TEST(NamespacesTest, ManyNamespaceURIsKeepTheirIndices) {
  // More URIs than 16 bits can number, looked up through the table's index.
  TXMLDocument Doc;
  constexpr int Count = 70000;
  for (int I = 0; I < Count; ++I) {
    std::string URI = "urn:" + std::to_string(I);
    // Indices follow the order of insertion after the three already taken: urn:0 gets 3 and
    // urn:69999 gets 70002.
    EXPECT_EQ(Doc.IndexOfNS(DOMString(URI.begin(), URI.end()), true), I + 3);
  }
  EXPECT_EQ(Doc.IndexOfNS(u"urn:17", false), 20);
  EXPECT_EQ(Doc.IndexOfNS(u"urn:none", false), -1);
  EXPECT_EQ(Doc.IndexOfNS(u"http://www.w3.org/2000/xmlns/", false), 2);
  TDOMElement* E = Doc.CreateElementNS(u"urn:69999", u"e");
  // The index 70002 cut to 16 bits would be 4466, which belongs to urn:4463, so a node storing a
  // narrower index would report the wrong URI.
  EXPECT_EQ(E->GetNamespaceURI(), u"urn:69999");
  E->SetNSI(u"urn:new", 0);
  EXPECT_EQ(E->GetNamespaceURI(), u"urn:new");
  // SetNSI added the URI at the next free index, 70003. That also shows that the failed search for
  // urn:none, made with false, added no entry.
  EXPECT_EQ(Doc.IndexOfNS(u"urn:new", false), Count + 3);
}
