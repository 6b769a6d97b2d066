// Elements and attributes: the sorted attribute map and its insertion rules, attribute values,
// DTD default attributes and their restoring, releasing attributes and elements.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "dtdsetup.h"
#include "raised.h"
#include "xmlutils/strutils.h"

using namespace skarvel;

namespace {

// Each test gets a new fixture and so a document of its own, which makes the nodes it works on.
// Replaced and removed attributes are still read through their raw pointers afterwards, so these
// pointers count on the document outliving them.
class AttributesTest : public ::testing::Test {
protected:
  std::unique_ptr<TXMLDocument> Doc = std::make_unique<TXMLDocument>();

  // Returns an attribute with no owner element yet. Setting the value also marks it as specified,
  // so List prints it without a star, unlike a default made from a declaration.
  TDOMAttr* Attr(const char16_t* Name, const char16_t* Value) {
    TDOMAttr* A = Doc->CreateAttribute(Name);
    A->SetNodeValue(Value);
    return A;
  }

  // "name=value" of each attribute in map order, with a "*" after a default one.
  static std::string List(TDOMElement* E) {
    std::string Out;
    // Asking for the map is harmless on an element without attributes: the map is then empty and
    // the result is an empty string.
    TDOMNamedNodeMap* Map = E->GetAttributes();
    for (uint32_t I = 0; I < Map->GetLength(); ++I) {
      auto* A = static_cast<TDOMAttr*>(Map->GetItem(I));
      if (!Out.empty())
        Out += " ";
      Out += UTF16ToUTF8(A->GetNodeName()) + "=" + UTF16ToUTF8(A->GetNodeValue());
      if (!A->GetSpecified())
        Out += "*";
    }
    return Out;
  }
};

// Next is linked, not copied, so the chunks of a chain must stay alive for as long as the record
// is being read. A null Next ends the chain.
void SetChunk(TNodeData& Chunk, TXMLNodeType Type, const DOMString& Text, TNodeData* Next) {
  Chunk.FNodeType = Type;
  Chunk.FValueText = Text;
  Chunk.FNext = Next;
}

}  // namespace

TEST_F(AttributesTest, MapSortsShorterNamesFirst) {
  TDOMElement* E = Doc->CreateElement(u"e");
  EXPECT_FALSE(E->HasAttributes());
  // The map exists even while it is empty, and later calls return the same object. Asking for it
  // must not make HasAttributes true.
  TDOMNamedNodeMap* Map = E->GetAttributes();
  ASSERT_NE(Map, nullptr);
  EXPECT_EQ(Map, E->GetAttributes());
  EXPECT_FALSE(E->HasAttributes());
  for (const char16_t* Name : {u"zz", u"b", u"aaa", u"ab", u"a"})
    E->SetAttributeNode(Attr(Name, u"v"));
  // Length decides first and the characters only among names of equal length, which is why "zz"
  // comes before "aaa".
  EXPECT_EQ(List(E), "a=v b=v ab=v zz=v aaa=v");
  EXPECT_TRUE(E->HasAttributes());
  // An index one past the end gives null rather than an error.
  EXPECT_EQ(Map->GetItem(Map->GetLength()), nullptr);
  uint32_t Index;
  // Find reports the position of a hit, or on a miss the position where the name would be
  // inserted. "ac" belongs between "ab" at 2 and "zz" at 3, so it gives 3; the empty name is
  // shortest and gives 0; "zzzz" is longest and gives 5, the length of the map.
  EXPECT_TRUE(Map->Find(u"zz", Index));
  EXPECT_EQ(Index, 3u);
  EXPECT_FALSE(Map->Find(u"ac", Index));
  EXPECT_EQ(Index, 3u);
  EXPECT_FALSE(Map->Find(u"", Index));
  EXPECT_EQ(Index, 0u);
  EXPECT_FALSE(Map->Find(u"zzzz", Index));
  EXPECT_EQ(Index, 5u);
  EXPECT_EQ(Map->GetNamedItem(u"ab")->GetNodeName(), u"ab");
  // An attribute is not a child of its element: the parent stays null, and the link back is
  // GetOwnerElement.
  EXPECT_EQ(Map->GetNamedItem(u"b")->GetParentNode(), nullptr);
}

TEST_F(AttributesTest, SettingAnExistingNameReplaces) {
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMAttr* First = Attr(u"a", u"1");
  EXPECT_EQ(E->SetAttributeNode(First), nullptr);
  EXPECT_EQ(First->GetOwnerElement(), E);
  TDOMAttr* Second = Attr(u"a", u"2");
  // The displaced attribute is handed back to the caller and loses its owner, while the new one
  // takes over its place in the map.
  EXPECT_EQ(E->SetAttributeNode(Second), First);
  EXPECT_EQ(First->GetOwnerElement(), nullptr);
  EXPECT_EQ(Second->GetOwnerElement(), E);
  EXPECT_EQ(List(E), "a=2");
  // Setting the attribute that is already there returns it and keeps its owner.
  EXPECT_EQ(E->SetAttributeNode(Second), Second);
  // Here the old and the new attribute are the same object, so clearing the owner of the displaced
  // one after setting the new one would leave it in the map with no owner.
  EXPECT_EQ(Second->GetOwnerElement(), E);
  EXPECT_EQ(List(E), "a=2");
}

TEST_F(AttributesTest, InsertionRefusals) {
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMElement* Other = Doc->CreateElement(u"o");
  TDOMAttr* Owned = Attr(u"a", u"v");
  // Being owned by Other is what makes this attribute unusable for E, both for insertion and for
  // removal.
  Other->SetAttributeNode(Owned);
  TXMLDocument OtherDoc;
  TDOMElement* ReadOnly = Doc->CreateElement(u"r");
  ReadOnly->SetReadOnly(true);
  // The number in parentheses in each expected text is the DOM exception code. The lambdas run
  // later, in the loop, so they rely on the locals above still being alive.
  struct {
    std::function<void()> Fn;
    const char* Expected;
  } Cases[] = {
      {[&] { E->SetAttributeNode(Owned); }, "EDOMError in NamedNodeMap.SetNamedItem (10)"},
      {[&] { E->GetAttributes()->SetNamedItem(Doc->CreateTextNode(u"t")); },
       "EDOMError in NamedNodeMap.SetNamedItem (3)"},
      {[&] { E->SetAttributeNode(OtherDoc.CreateAttribute(u"x")); },
       "EDOMError in NamedNodeMap.SetNamedItem (4)"},
      {[&] { ReadOnly->SetAttributeNode(Attr(u"x", u"")); }, "EDOMError in NamedNodeMap.SetNamedItem (7)"},
      {[&] { E->RemoveAttributeNode(Owned); }, "EDOMNotFound in Element.RemoveAttributeNode (8)"},
      {[&] { ReadOnly->RemoveAttributeNode(Owned); }, "EDOMError in Node.CheckReadOnly (7)"},
  };
  for (auto& C : Cases)
    EXPECT_EQ(Raised(C.Fn), C.Expected);
  // A refused insertion must leave nothing behind in the map.
  EXPECT_FALSE(E->HasAttributes());
}

TEST_F(AttributesTest, ValueComesFromTheChildren) {
  TDOMDocumentType* DocType = AddDocType(*Doc, u"r", {u"e"});
  // The two spaces inside the entity text show whether normalisation also reaches text that comes
  // in through a reference.
  SetEntityContent(DocType, u"e", {Doc->CreateTextNode(u"b  b")});

  // A reader record with a chain of value chunks.
  PHashItem Name = Doc->GetNames()->FindOrAdd(u"x", 1);
  TNodeData Record, Chunk1, Chunk2, Chunk3;
  Record.FQName = Name;
  Record.FNodeType = ntAttribute;
  Record.FNext = &Chunk1;
  SetChunk(Chunk1, ntText, u" a ", &Chunk2);
  SetChunk(Chunk2, ntEntityReference, u"e", &Chunk3);
  SetChunk(Chunk3, ntText, u"c ", nullptr);
  // The record has no declaration, so the type falls back to CDATA and the value is the plain
  // concatenation: " a " + "b  b" + "c " gives " a b  bc ".
  TDOMAttr* Cdata = LoadAttribute(Doc.get(), &Record);
  EXPECT_TRUE(Cdata->GetSpecified());
  EXPECT_EQ(Cdata->GetDataType(), dtCdata);
  EXPECT_EQ(Cdata->GetNodeValue(), u" a b  bc ");
  ASSERT_NE(Cdata->GetFirstChild()->GetNextSibling(), nullptr);
  EXPECT_EQ(Cdata->GetFirstChild()->GetNextSibling()->GetNodeType(), ENTITY_REFERENCE_NODE);

  // A declared type other than CDATA normalises the spaces.
  TAttributeDef* Def = DeclareAttr(*Doc, u"el", u"x", adImplied, u"", dtNmTokens);
  // The same record and chain are loaded a second time, so loading must not consume the chunks.
  // Outer spaces now go and inner runs shrink to one, giving "a b bc".
  Record.FAttrDef = Def;
  TDOMAttr* Tokens = LoadAttribute(Doc.get(), &Record);
  EXPECT_EQ(Tokens->GetDataType(), dtNmTokens);
  EXPECT_EQ(Tokens->GetNodeValue(), u"a b bc");

  // Without chunks the value text gives one text child, or none when empty.
  TNodeData Plain;
  Plain.FQName = Name;
  Plain.FNodeType = ntAttribute;
  Plain.FValueText = u"plain";
  // This flag alone makes the attribute a default one; no declaration is attached to the record.
  Plain.FIsDefault = true;
  TDOMAttr* FromText = LoadAttribute(Doc.get(), &Plain);
  EXPECT_FALSE(FromText->GetSpecified());
  EXPECT_EQ(FromText->GetNodeValue(), u"plain");
  Plain.FValueText.clear();
  EXPECT_FALSE(LoadAttribute(Doc.get(), &Plain)->HasChildNodes());
}

TEST_F(AttributesTest, SetNodeValueMakesSpecified) {
  TDOMElement* E = Doc->CreateElement(u"e");
  // The declaration has to come before CreateElement, because defaults are attached when the
  // element is created.
  DeclareAttr(*Doc, u"d", u"a", adDefault, u"dflt");
  TDOMElement* D = Doc->CreateElement(u"d");
  auto* A = static_cast<TDOMAttr*>(D->GetAttributes()->GetNamedItem(u"a"));
  ASSERT_NE(A, nullptr);
  EXPECT_FALSE(A->GetSpecified());
  TDOMNode* OldText = A->GetFirstChild();
  A->SetNodeValue(u"v");
  EXPECT_TRUE(A->GetSpecified());
  EXPECT_EQ(A->GetNodeValue(), u"v");
  // The old text child is detached but can still be read through its pointer.
  EXPECT_EQ(OldText->GetParentNode(), nullptr);
  // An empty value leaves no child at all, not an empty text node.
  A->SetNodeValue(u"");
  EXPECT_FALSE(A->HasChildNodes());
  EXPECT_FALSE(E->HasAttributes());
}

TEST_F(AttributesTest, CreateElementAttachesDefaultAndFixedAttributes) {
  DeclareAttr(*Doc, u"e", u"impl", adImplied, u"");
  DeclareAttr(*Doc, u"e", u"req", adRequired, u"");
  DeclareAttr(*Doc, u"e", u"dflt", adDefault, u"d");
  DeclareAttr(*Doc, u"e", u"fix", adFixed, u"f");
  // Implied and required declarations carry no default value, so they add nothing. The order is
  // that of the map, shorter name first, not that of the declarations.
  EXPECT_EQ(List(Doc->CreateElement(u"e")), "fix=f* dflt=d*");
  // The reader's factory attaches none.
  const DOMString Name = u"e";
  EXPECT_FALSE(Doc->CreateElementBuf(Name.data(), Name.size())->HasAttributes());
  EXPECT_FALSE(Doc->CreateElement(u"other")->HasAttributes());
}

TEST_F(AttributesTest, RemovingAnAttributeRestoresItsDefault) {
  DeclareAttr(*Doc, u"e", u"a", adDefault, u"d");
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMAttr* Given = Attr(u"a", u"given");
  // The element already carries the default from its creation, so the given attribute displaces
  // that one and the result is not null.
  TDOMAttr* Replaced = E->SetAttributeNode(Given);
  ASSERT_NE(Replaced, nullptr);
  Replaced->Free();
  EXPECT_EQ(List(E), "a=given");
  // Removal returns the given attribute and then builds a new one from the declaration, so the
  // name does not vanish from the element.
  EXPECT_EQ(E->RemoveAttributeNode(Given), Given);
  EXPECT_EQ(Given->GetOwnerElement(), nullptr);
  EXPECT_EQ(List(E), "a=d*");

  // Releasing the default attribute puts another default in its place.
  static_cast<TDOMAttr*>(E->GetAttributes()->GetItem(0))->Free();
  EXPECT_EQ(List(E), "a=d*");

  // Without a DTD default nothing is left behind.
  E->SetAttributeNode(Attr(u"plain", u"p"));
  auto* Plain = static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(u"plain"));
  Plain->Free();
  EXPECT_EQ(List(E), "a=d*");
}

TEST_F(AttributesTest, DefaultAttributesGetNamespaceInformation) {
  DeclareAttr(*Doc, u"e", u"xmlns:p", adFixed, u"urn:p");
  DeclareAttr(*Doc, u"e", u"xmlns", adFixed, u"urn:d");
  DeclareAttr(*Doc, u"e", u"xml:lang", adDefault, u"en");
  DeclareAttr(*Doc, u"e", u"p:x", adDefault, u"1");
  DeclareAttr(*Doc, u"e", u"xmlnsx", adDefault, u"2");
  TDOMElement* Root = Doc->CreateElementNS(u"urn:p", u"p:root");
  TDOMAttr* Decl = Doc->CreateAttributeNS(u"http://www.w3.org/2000/xmlns/", u"xmlns:p");
  Decl->SetNodeValue(u"urn:p");
  Root->SetAttributeNode(Decl);
  TDOMElement* E = Doc->CreateElement(u"e");
  Root->AppendChild(E);
  // Restored once the element is in place, so that p is in scope.
  auto* PX = static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(u"p:x"));
  // Removal makes a new p:x from its declaration, and its prefix is resolved at that moment, with
  // the element already under Root.
  E->RemoveAttributeNode(PX);
  TDOMNamedNodeMap* Map = E->GetAttributes();
  // The lookup result is used without a null check, so the name passed in must be in the map.
  auto URI = [&](const char16_t* Name) { return Map->GetNamedItem(Name)->GetNamespaceURI(); };
  EXPECT_EQ(URI(u"xmlns:p"), u"http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(URI(u"xmlns"), u"http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(URI(u"xml:lang"), u"http://www.w3.org/XML/1998/namespace");
  EXPECT_EQ(URI(u"p:x"), u"urn:p");
  EXPECT_EQ(Map->GetNamedItem(u"p:x")->GetLocalName(), u"x");
  // The name merely begins with the letters "xmlns". With no colon and no exact match it is not a
  // namespace declaration, so it gets neither a URI nor the flag.
  EXPECT_EQ(URI(u"xmlnsx"), u"");
  EXPECT_FALSE(Map->GetNamedItem(u"xmlnsx")->HasFlag(nfLevel2));
}

TEST_F(AttributesTest, FreeingAnAttributeOfAReadOnlyElementIsRefused) {
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMAttr* A = Attr(u"a", u"v");
  E->SetAttributeNode(A);
  E->SetReadOnly(true);
  // The refusal has to come before anything is detached, or the attribute would be left half
  // released.
  EXPECT_EQ(Raised([&] { A->Free(); }), "EDOMError in Node.CheckReadOnly (7)");
  EXPECT_EQ(A->GetOwnerElement(), E);
  EXPECT_EQ(List(E), "a=v");
}

TEST_F(AttributesTest, FreeingAnElementOfAReadOnlyParentLeavesItIntact) {
  TDOMElement* Parent = Doc->CreateElement(u"p");
  TDOMElement* E = Doc->CreateElement(u"e");
  Parent->AppendChild(E);
  E->SetAttributeNode(Attr(u"a", u"v"));
  E->AppendChild(Doc->CreateTextNode(u"t"));
  Parent->SetReadOnly(true);
  // The parent's read-only state must be checked before the element gives up its attributes and
  // children, since a later refusal would leave an emptied element in the tree.
  EXPECT_EQ(Raised([&] { E->Free(); }), "EDOMError in Node.CheckReadOnly (7)");
  EXPECT_EQ(E->GetParentNode(), Parent);
  EXPECT_EQ(List(E), "a=v");
  EXPECT_EQ(E->GetTextContent(), u"t");
}

TEST_F(AttributesTest, ReleasingAnElementDropsAllItsIDs) {
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMElement* Other = Doc->CreateElement(u"o");
  Doc->FIDList = new THashTable(256, false);
  // Two IDs lead to the same element, so release has to drop every entry whose data is that
  // element and not stop at the first. The entry of Other must survive.
  Doc->FIDList->FindOrAdd(u"id1", 3)->Data = E;
  Doc->FIDList->FindOrAdd(u"id2", 3)->Data = E;
  Doc->FIDList->FindOrAdd(u"id3", 3)->Data = Other;
  E->Free();
  EXPECT_EQ(Doc->FIDList->Count(), 1u);
  EXPECT_EQ(Doc->FIDList->Get(u"id3", 3), Other);
}

TEST_F(AttributesTest, ElementNormalizeMergesAttributeValues) {
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMAttr* A = Doc->CreateAttribute(u"a");
  A->AppendChild(Doc->CreateTextNode(u"x"));
  A->AppendChild(Doc->CreateTextNode(u""));
  // The empty text between "x" and "y" must disappear too, so that one child with "xy" remains.
  A->AppendChild(Doc->CreateTextNode(u"y"));
  E->SetAttributeNode(A);
  E->AppendChild(Doc->CreateTextNode(u"1"));
  E->AppendChild(Doc->CreateTextNode(u"2"));
  E->Normalize();
  // First and last child being the same node shows that a single text is left.
  EXPECT_EQ(A->GetFirstChild(), A->GetLastChild());
  EXPECT_EQ(A->GetNodeValue(), u"xy");
  EXPECT_EQ(E->GetFirstChild(), E->GetLastChild());
}

TEST_F(AttributesTest, ManyAttributesStaySortedAndUnique) {
  // Past a few dozen attributes, new names are appended and sorted in on the next read.
  TDOMElement* E = Doc->CreateElement(u"e");
  std::vector<DOMString> Names;
  for (int I = 0; I < 500; ++I) {
    // 7919 shares no factor with 500, so the remainders run through 0 to 499 without repeating: I
    // = 0 gives n0, I = 1 gives n419.
    std::string N = "n" + std::to_string((I * 7919) % 500);  // every name once, shuffled
    Names.emplace_back(N.begin(), N.end());
  }
  for (const DOMString& Name : Names)
    EXPECT_EQ(E->SetAttributeNode(Attr(Name.c_str(), u"1")), nullptr);
  // Replacing while new names wait to be sorted in.
  E->SetAttributeNode(Attr(u"zz0", u"new"));
  TDOMAttr* Second = Attr(u"n250", u"2");
  // Nothing has read the map since zz0 was added, so the existing n250 must be found without
  // relying on a fully sorted map.
  TDOMAttr* Replaced = E->SetAttributeNode(Second);
  ASSERT_NE(Replaced, nullptr);
  EXPECT_EQ(Replaced->GetNodeName(), u"n250");
  EXPECT_EQ(Replaced->GetOwnerElement(), nullptr);

  TDOMNamedNodeMap* Map = E->GetAttributes();
  // 500 names and zz0; the replacement of n250 adds none.
  ASSERT_EQ(Map->GetLength(), 501u);
  // A strict comparison of neighbours proves both the order and that no name occurs twice.
  for (uint32_t I = 1; I < Map->GetLength(); ++I)
    ASSERT_LT(CompareDOMStrings(Map->GetItem(I - 1)->GetNodeName(), Map->GetItem(I)->GetNodeName()), 0);
  EXPECT_EQ(Map->GetNamedItem(u"n250"), Second);
  EXPECT_EQ(Map->GetNamedItem(u"n0")->GetNodeName(), u"n0");

  // Removing a name lets it be added again as a new one; removing by namespace works too.
  E->RemoveAttributeNode(Second);
  EXPECT_EQ(Map->GetNamedItem(u"n250"), nullptr);
  // Null shows that the removed name was really forgotten; the next call then finds the attribute
  // just added, with value "3".
  EXPECT_EQ(E->SetAttributeNode(Attr(u"n250", u"3")), nullptr);
  EXPECT_EQ(E->SetAttributeNode(Attr(u"n250", u"4"))->GetNodeValue(), u"3");
  // An empty URI matches attributes made without a namespace. This way of removing must forget the
  // name as well, or adding n7 again would not count as new.
  EXPECT_NE(Map->RemoveNamedItemNS(u"", u"n7"), nullptr);
  EXPECT_EQ(E->SetAttributeNode(Attr(u"n7", u"5")), nullptr);
  EXPECT_EQ(Map->GetLength(), 501u);

  // A prefix change moves the attribute and its name.
  TDOMAttr* NS = Doc->CreateAttributeNS(u"urn:x", u"p:k");
  E->SetAttributeNode(NS);
  // The attribute is now q:k, so p:k is free and goes in as a new entry even with the same URI.
  // The later q:k displaces NS despite another URI, since SetAttributeNode matches by full name.
  // The length is thus 501 + 2 = 503.
  NS->SetPrefix(u"q");
  EXPECT_EQ(E->SetAttributeNode(Doc->CreateAttributeNS(u"urn:x", u"p:k")), nullptr);
  EXPECT_EQ(E->SetAttributeNode(Doc->CreateAttributeNS(u"urn:y", u"q:k")), NS);
  EXPECT_EQ(Map->GetLength(), 503u);
  for (uint32_t I = 1; I < Map->GetLength(); ++I)
    ASSERT_LT(CompareDOMStrings(Map->GetItem(I - 1)->GetNodeName(), Map->GetItem(I)->GetNodeName()), 0);
  // Never inserted: its attributes go with the document.
}
