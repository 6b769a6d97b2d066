// Attribute nodes keep their namespace data, their type and their packed value in the places
// other nodes use for sibling links and positions, and their children out of line; child lists
// live in the document's table. These cases check that none of that shows: attributes have no
// siblings and no position, names, types and values read the same whatever state the value is
// in, and child lists stay the same list until their node goes.
#include <gtest/gtest.h>

#include <string>

#include "dom/positions.h"
#include "loadhelper.h"

namespace skarvel::testing {
namespace {

// Typed and namespaced attributes whose values take each packed form (unprefixed ones are not
// namespace-aware as the reader makes them).
const char* const Xml =
    "<!DOCTYPE r [<!ATTLIST e p:t NMTOKENS #IMPLIED u NMTOKEN #IMPLIED>]>"
    "<r xmlns:p='urn:p'><e p:t='  \xCE\xBB  x ' u=' \xE7\x9F\xA5 ' a='plain' p:b='second'/></r>";

TDOMParseOptions NamespacesOn() {
  TDOMParseOptions O;
  O.Namespaces = true;
  return O;
}

TDOMElement* ElementE(TXMLDocument* Doc) {
  return static_cast<TDOMElement*>(Doc->GetDocumentElement()->GetFirstChild());
}

TDOMAttr* AttrOf(TXMLDocument* Doc, const char16_t* Name) {
  return static_cast<TDOMAttr*>(ElementE(Doc)->GetAttributes()->GetNamedItem(Name));
}

// Name, local name, prefix, URI, type, value and sibling and parent links of an attribute.
std::string Describe(TDOMAttr* A) {
  return UTF16ToUTF8(A->GetNodeName()) + " local=" + UTF16ToUTF8(A->GetLocalName()) +
         " prefix=" + UTF16ToUTF8(A->GetPrefix()) + " uri=" + UTF16ToUTF8(A->GetNamespaceURI()) +
         " type=" + std::to_string(A->GetDataType()) + " value=" + UTF16ToUTF8(A->GetNodeValue()) +
         (A->GetPreviousSibling() || A->GetNextSibling() || A->GetParentNode() ? " linked" : "");
}

}  // namespace

TEST(AttributeNodes, NamesTypesAndValuesReadAlikeInEveryState) {
  struct Case {
    const char16_t* Name;
    const char* Expected;
  };
  const Case Cases[] = {
      {u"p:t", "p:t local=t prefix=p uri=urn:p type=7 value=\xCE\xBB x"},
      {u"u", "u local= prefix= uri= type=6 value=\xE7\x9F\xA5"},
      {u"a", "a local= prefix= uri= type=0 value=plain"},
      {u"p:b", "p:b local=b prefix=p uri=urn:p type=0 value=second"},
  };
  // Each state a value can be in: packed, with its child made, copied in its document (which
  // shares the packed units), imported, and set anew.
  const char* const States[] = {"packed", "child made", "cloned", "imported", "set"};
  for (const char* State : States)
    for (const Case& C : Cases) {
      TLoadResult R = LoadText(Xml, NamespacesOn());
      ASSERT_FALSE(R.Failed) << R.What;
      TXMLDocument Other;
      TDOMAttr* A = AttrOf(R.Doc.get(), C.Name);
      ASSERT_NE(A, nullptr);
      ASSERT_TRUE(A->HasFlag(nfPackedText));
      std::string S = State;
      std::string Expected = C.Expected;
      if (S == "child made") {
        ASSERT_NE(A->GetFirstChild(), nullptr);
        EXPECT_EQ(A->GetFirstChild(), A->GetLastChild());
      } else if (S == "cloned") {
        A = static_cast<TDOMAttr*>(A->CloneNode(true));
      } else if (S == "imported") {
        A = static_cast<TDOMAttr*>(A->CloneNode(true, &Other));
      } else if (S == "set") {
        // The type still normalises the new value.
        A->SetNodeValue(u"  n  m ");
        Expected = Expected.substr(0, Expected.find(" value=")) +
                   (A->GetDataType() == dtCdata ? " value=  n  m " : " value=n m");
      }
      EXPECT_EQ(Describe(A), Expected) << State;
      EXPECT_EQ(A->GetOwnerElement() != nullptr, S == "packed" || S == "child made" || S == "set")
          << State;
    }
}

TEST(AttributeNodes, PrefixChangeRenamesAndKeepsTheRest) {
  TLoadResult R = LoadText(Xml, NamespacesOn());
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMAttr* A = AttrOf(R.Doc.get(), u"p:t");
  A->SetPrefix(u"q");
  EXPECT_EQ(Describe(A), "q:t local=t prefix=q uri=urn:p type=7 value=\xCE\xBB x");
  EXPECT_EQ(ElementE(R.Doc.get())->GetAttributes()->GetNamedItem(u"q:t"), A);
  EXPECT_EQ(ElementE(R.Doc.get())->GetAttributes()->GetNamedItemNS(u"urn:p", u"t"), A);
  EXPECT_TRUE(A->HasFlag(nfPackedText)) << "renaming made the child";
}

TEST(AttributeNodes, AttributesHaveNoPositionWhileOthersKeepTheirs) {
  TDOMParseOptions O = NamespacesOn();
  O.RecordPositions = true;
  TLoadResult R = LoadText(Xml, O);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* E = ElementE(R.Doc.get());
  TNodePosition Pos;
  ASSERT_TRUE(GetNodePosition(E, Pos));
  EXPECT_EQ(Pos.Column, 88);
  TDOMNamedNodeMap* Map = E->GetAttributes();
  for (uint32_t I = 0; I < Map->GetLength(); ++I) {
    TDOMNode* A = Map->GetItem(I);
    EXPECT_EQ(A->GetPositionIndex(), 0u);
    EXPECT_FALSE(GetNodePosition(A, Pos));
    A->GetFirstChild();
    EXPECT_FALSE(GetNodePosition(A, Pos));
    EXPECT_FALSE(GetNodePosition(A->GetFirstChild(), Pos));
  }
  // Setting one on an attribute changes none of what it holds.
  auto* A = static_cast<TDOMAttr*>(Map->GetNamedItem(u"u"));
  A->SetPositionIndex(E->GetPositionIndex());
  EXPECT_EQ(A->GetPositionIndex(), 0u);
  EXPECT_EQ(Describe(A), "u local= prefix= uri= type=6 value=\xE7\x9F\xA5");
}

TEST(AttributeNodes, ChildrenChangedOneByOne) {
  TLoadResult R = LoadText(Xml, NamespacesOn());
  ASSERT_FALSE(R.Failed) << R.What;
  TXMLDocument* Doc = R.Doc.get();
  TDOMAttr* A = AttrOf(Doc, u"a");
  // Inserting before a child of a packed value: the child is made first, and is the same node.
  TDOMNode* Made = A->GetFirstChild();
  TDOMText* Front = Doc->CreateTextNode(u"<");
  A->InsertBefore(Front, Made);
  A->AppendChild(Doc->CreateTextNode(u">"));
  EXPECT_EQ(A->GetNodeValue(), u"<plain>");
  EXPECT_EQ(A->GetFirstChild(), Front);
  EXPECT_EQ(Front->GetNextSibling(), Made);
  EXPECT_EQ(Made->GetPreviousSibling(), Front);
  EXPECT_EQ(A->FindNode(u"#text"), Front);
  TDOMText* Middle = Doc->CreateTextNode(u"-");
  EXPECT_EQ(A->ReplaceChild(Middle, Made), Made);
  EXPECT_EQ(Made->GetParentNode(), nullptr);
  EXPECT_EQ(A->GetNodeValue(), u"<->");
  A->RemoveChild(Front);
  A->RemoveChild(A->GetLastChild());
  EXPECT_EQ(A->GetFirstChild(), Middle);
  EXPECT_EQ(A->GetLastChild(), Middle);
  A->RemoveChild(Middle);
  EXPECT_FALSE(A->HasChildNodes());
  EXPECT_EQ(A->GetNodeValue(), u"");
  // A node of the wrong kind, and the attribute's own element, are refused.
  EXPECT_THROW(A->AppendChild(Doc->CreateElement(u"x")), EDOMHierarchyRequest);
  EXPECT_THROW(A->RemoveChild(Made), EDOMNotFound);
  // Freeing a child leaves the attribute by its own unlinking.
  A->AppendChild(Made);
  Made->Free();
  EXPECT_FALSE(A->HasChildNodes());
}

TEST(AttributeNodes, ChildListsAreKeptUntilTheirNodeGoes) {
  TLoadResult R = LoadText(Xml, NamespacesOn());
  ASSERT_FALSE(R.Failed) << R.What;
  TXMLDocument* Doc = R.Doc.get();
  TDOMElement* E = ElementE(Doc);
  TDOMAttr* A = AttrOf(Doc, u"u");
  TDOMNodeList* AttrList = A->GetChildNodes();
  EXPECT_FALSE(A->HasFlag(nfPackedText)) << "the list sees the value's child";
  EXPECT_EQ(AttrList->GetCount(), 1u);
  EXPECT_EQ(A->GetChildNodes(), AttrList);
  A->SetNodeValue(u"n");
  EXPECT_EQ(AttrList->GetCount(), 1u);
  EXPECT_EQ(AttrList->GetItem(0)->GetNodeValue(), u"n");
  TDOMNodeList* DocList = Doc->GetChildNodes();
  EXPECT_EQ(DocList->GetCount(), 2u);
  EXPECT_EQ(Doc->GetChildNodes(), DocList);
  // A list deleted by its user is made anew on the next request.
  TDOMNodeList* ElementList = E->GetChildNodes();
  delete ElementList;
  ElementList = E->GetChildNodes();
  EXPECT_EQ(ElementList->GetCount(), 0u);
  EXPECT_EQ(E->GetChildNodes(), ElementList);
  // An attribute without children has a list of its own all the same.
  TDOMAttr* Fresh = Doc->CreateAttribute(u"f");
  EXPECT_EQ(Fresh->GetChildNodes()->GetCount(), 0u);
  EXPECT_NE(Fresh->GetChildNodes(), AttrList);
  Fresh->SetNodeValue(u"v");
  EXPECT_EQ(Fresh->GetChildNodes()->GetCount(), 1u);
  // Released nodes take their lists with them; the rest go with the document.
  Fresh->Free();
  E->RemoveAttributeNode(A);
  A->Free();
  TDOMNode* Detached = E->CloneNode(true);
  Detached->GetChildNodes();
  static_cast<TDOMNode*>(Detached->GetAttributes()->GetItem(0))->GetChildNodes();
  Detached->Free();
}

}  // namespace skarvel::testing
