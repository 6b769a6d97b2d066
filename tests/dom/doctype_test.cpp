// Document type, entity, notation and entity-reference nodes; cloning and importing.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "dtdsetup.h"

using namespace skarvel;

namespace {

// Joins the node names in the map's index order, so the result also pins that order: entities
// declared as b, aa, c come back as "b,c,aa". An empty map gives an empty string.
std::string Names(TDOMNamedNodeMap* Map) {
  std::string Out;
  for (uint32_t I = 0; I < Map->GetLength(); ++I) {
    const DOMString& N = Map->GetItem(I)->GetNodeName();
    if (!Out.empty())
      Out += ',';
    // Copies each UTF-16 unit into one char, which is exact for ASCII names alone; a name beyond
    // ASCII would need a real conversion here.
    Out.append(N.begin(), N.end());
  }
  return Out;
}

}  // namespace

TEST(DocTypeTest, EntityAndNotationNodes) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"root", {u"b", u"aa", u"c"}, {u"n"});
  EXPECT_EQ(Doc.GetDocType(), DocType);
  EXPECT_EQ(DocType->GetNodeName(), u"root");
  EXPECT_EQ(DocType->GetNodeType(), DOCUMENT_TYPE_NODE);
  // The entities and the notation live in the two maps, not in the child list, so a document type
  // that declares four things still has no children.
  EXPECT_FALSE(DocType->HasChildNodes());
  EXPECT_FALSE(DocType->HasAttributes());
  EXPECT_TRUE(DocType->HasFlag(nfReadOnly));
  EXPECT_EQ(Names(DocType->GetEntities()), "b,c,aa");
  EXPECT_EQ(Names(DocType->GetNotations()), "n");
  for (uint32_t I = 0; I < 3; ++I) {
    TDOMNode* Entity = DocType->GetEntities()->GetItem(I);
    EXPECT_EQ(Entity->GetNodeType(), ENTITY_NODE);
    EXPECT_TRUE(Entity->HasFlag(nfReadOnly));
    EXPECT_EQ(Entity->GetNodeValue(), u"");
  }
  EXPECT_EQ(DocType->GetNotations()->GetItem(0)->GetNodeType(), NOTATION_NODE);
  // The maps are closed once the node is read-only.
  EXPECT_THROW(DocType->GetEntities()->SetNamedItem(Doc.CreateElement(u"x")), EDOMError);
  // A second document type is refused.
  EXPECT_THROW(AddDocType(Doc, u"again", {}), EDOMHierarchyRequest);
}

// AddDocType gives a declaration to every key it is passed, so the model is built by hand here:
// "ghost" is a bare table key and "real" has a declaration behind it. The map must list just the
// latter.
TEST(DocTypeTest, TableEntriesWithoutDeclarationGetNoNode) {
  TXMLDocument Doc;
  auto* Model = new TDTDModel(Doc.GetNames());
  // Adds the key and leaves its Data unset, which is what sets it apart from "real" below. The
  // second argument is the key's length in characters.
  Model->GetEntities()->FindOrAdd(u"ghost", 5);
  auto* Decl = new TEntityDecl();
  Decl->FName = u"real";
  Model->GetEntities()->FindOrAdd(u"real", 4)->Data = Decl;
  TDOMDocumentType* DocType = TDOMDocumentType::Create(&Doc, Model);
  TDTDModel::Release(Model);
  EXPECT_EQ(Names(DocType->GetEntities()), "real");
  // Never inserted: released by the document.
}

// The document type's maps are read-only and release their nodes with it: releasing one of
// their nodes earlier is refused and leaves it listed; a copy outside the maps is released.
TEST(DocTypeTest, NodesOfTheMapsAreNotReleasedOnTheirOwn) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"}, {u"n"});
  struct {
    TDOMNamedNodeMap* Map;
    const char* Message;
  } Cases[] = {
      {DocType->GetEntities(), "EDOMError in Entity.Free"},
      {DocType->GetNotations(), "EDOMError in Notation.Free"},
  };
  for (const auto& C : Cases) {
    TDOMNode* Node = C.Map->GetItem(0);
    try {
      Node->Free();
      ADD_FAILURE() << C.Message << ": nothing raised";
    } catch (const EDOMError& E) {
      EXPECT_EQ(E.Code, NO_MODIFICATION_ALLOWED_ERR);
      EXPECT_EQ(E.Message(), C.Message);
    }
    ASSERT_EQ(C.Map->GetLength(), 1u);
    EXPECT_EQ(C.Map->GetItem(0), Node);
    EXPECT_EQ(C.Map->GetNamedItem(Node->GetNodeName()), Node);
    // The copy is in neither map, so its release goes through; an exception here would escape and
    // fail the test.
    Node->CloneNode(true)->Free();
  }
}

// The text of what() is the class name, " in " and the situation. Here the refusal's sentence
// takes the place of the situation, which is why it reads "EDOMNotSupported in Cloning/importing
// ...".
TEST(DocTypeTest, DocumentTypeCannotBeCloned) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {});
  try {
    DocType->CloneNode(true);
    ADD_FAILURE();
  } catch (const EDOMNotSupported& E) {
    EXPECT_STREQ(E.what(), "EDOMNotSupported in Cloning/importing of TDOMDocumentType is not supported");
  }
  TXMLDocument Other;
  try {
    // The second argument makes this an import into Other, which is refused for a document.
    // Without it the same call copies the document, as DocumentCopyHasNoDocumentType shows.
    Doc.CloneNode(true, &Other);
    ADD_FAILURE();
  } catch (const EDOMNotSupported& E) {
    EXPECT_STREQ(E.what(), "EDOMNotSupported in Cloning/importing of TXMLDocument is not supported");
  }
  // A removed document type node is still released with the document.
  Doc.RemoveChild(DocType);
}

TEST(DocTypeTest, EntityReferencesCarryReadOnlyCopies) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"});
  TDOMElement* Inner = Doc.CreateElement(u"i");
  Inner->AppendChild(Doc.CreateTextNode(u"deep"));
  // Must come before CreateEntityReference: the reference copies the entity's content as it stands
  // when the reference is made, so the other order would leave it empty.
  SetEntityContent(DocType, u"e", {Doc.CreateTextNode(u"x"), Inner});

  TDOMEntityReference* Ref = Doc.CreateEntityReference(u"e");
  EXPECT_EQ(Ref->GetTextContent(), u"xdeep");
  EXPECT_TRUE(Ref->HasFlag(nfReadOnly));
  TDOMNode* Copy = Ref->GetLastChild();
  EXPECT_NE(Copy, Inner);
  EXPECT_TRUE(Copy->GetFirstChild()->HasFlag(nfReadOnly));
  EXPECT_THROW(Ref->AppendChild(Doc.CreateTextNode(u"y")), EDOMError);
  EXPECT_THROW(static_cast<TDOMText*>(Ref->GetFirstChild())->SetNodeValue(u"z"), EDOMError);

  // An undeclared name is not an error: the reference is made without content and is read-only all
  // the same.
  TDOMEntityReference* Undeclared = Doc.CreateEntityReference(u"none");
  EXPECT_FALSE(Undeclared->HasChildNodes());
  EXPECT_TRUE(Undeclared->HasFlag(nfReadOnly));
  // Cloning makes the reference afresh.
  EXPECT_EQ(Ref->CloneNode(false)->GetTextContent(), u"xdeep");
}

TEST(DocTypeTest, NestedEntityReferencesNeedNoStack) {
  // e0 refers to e1, e1 to e2, ...: each entity node holds an empty reference to the next, and
  // a new reference to e0 copies the whole chain from the entity nodes.
  constexpr int Depth = 100000;
  auto Name = [](int I) {
    std::string N = "e" + std::to_string(I);
    return DOMString(N.begin(), N.end());
  };
  std::vector<DOMString> Names;
  // Runs to Depth inclusive, 100001 names from e0 to e100000, because the last entity holds the
  // closing text instead of a reference.
  for (int I = 0; I <= Depth; ++I)
    Names.push_back(Name(I));
  auto Doc = std::make_unique<TXMLDocument>();
  TDOMDocumentType* DocType = AddDocType(*Doc, u"r", Names);
  // Ascending order matters: when the reference to e(I+1) is made, that entity has no content yet,
  // so the reference stays empty. Going downwards, each reference would copy the whole chain below
  // it, about 5 * 10^9 nodes in all.
  for (int I = 0; I < Depth; ++I)
    SetEntityContent(DocType, Name(I), {Doc->CreateEntityReference(Name(I + 1))});
  SetEntityContent(DocType, Name(Depth), {Doc->CreateTextNode(u"end")});
  TDOMEntityReference* Ref = Doc->CreateEntityReference(Name(0));
  EXPECT_EQ(Ref->GetTextContent(), u"end");
  TDOMNode* Deepest = Ref;
  while (Deepest->GetFirstChild() != nullptr)
    Deepest = Deepest->GetFirstChild();
  EXPECT_TRUE(Deepest->HasFlag(nfReadOnly));
  // Releases the document inside the test body, so tearing down the deep tree is part of what is
  // tested.
  Doc.reset();
}

TEST(DocTypeTest, AnEntityInsideItsOwnContentIsNotEnteredAgain) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"});
  // Arguments are evaluated before the call, so the inner reference to e is made while e is still
  // empty. Expanding e afterwards is what meets e inside itself.
  SetEntityContent(DocType, u"e", {Doc.CreateTextNode(u"x"), Doc.CreateEntityReference(u"e")});
  TDOMEntityReference* Ref = Doc.CreateEntityReference(u"e");
  // One "x": the copy enters e once and leaves the inner reference without children, as entering
  // it each time would never end.
  EXPECT_EQ(Ref->GetTextContent(), u"x");
  EXPECT_FALSE(Ref->GetLastChild()->HasChildNodes());
}

TEST(DocTypeTest, ACycleOfEntitiesIsEnteredOnceAtAnyLength) {
  // "top" holds two references to e0; e0 to eN-1 each hold "x" and a reference to the next,
  // the last to e0 again. Short and long cycles are told apart differently, and the second
  // reference to e0 must be entered again once the first is left.
  for (int Length : {1, 8, 9, 12}) {
    SCOPED_TRACE(Length);
    auto Name = [](int I) {
      std::string N = "e" + std::to_string(I);
      return DOMString(N.begin(), N.end());
    };
    std::vector<DOMString> Names{u"top"};
    for (int I = 0; I < Length; ++I)
      Names.push_back(Name(I));
    TXMLDocument Doc;
    TDOMDocumentType* DocType = AddDocType(Doc, u"r", Names);
    SetEntityContent(DocType, u"top", {Doc.CreateEntityReference(Name(0)), Doc.CreateEntityReference(Name(0))});
    // The remainder closes the ring: with Length 8, e7 refers to e0; with Length 1, e0 refers to
    // itself.
    for (int I = 0; I < Length; ++I)
      SetEntityContent(DocType, Name(I),
                       {Doc.CreateTextNode(u"x"), Doc.CreateEntityReference(Name((I + 1) % Length))});
    TDOMEntityReference* Ref = Doc.CreateEntityReference(u"top");
    // Each reference to e0 yields Length letters before the ring meets e0 again, so Length 9 gives
    // 18. Remembering entered entities after leaving them would give 9.
    EXPECT_EQ(Ref->GetTextContent(), DOMString(2 * size_t(Length), u'x'));
  }
}

TEST(CloneTest, ElementInItsOwnDocumentKeepsDefaults) {
  TXMLDocument Doc;
  // No call sets d on the element; it comes from this declaration alone, which is in place before
  // the element is made.
  DeclareAttr(Doc, u"e", u"d", adDefault, u"dv");
  TDOMElement* E = Doc.CreateElement(u"e");
  TDOMAttr* Given = Doc.CreateAttribute(u"g");
  Given->SetNodeValue(u"gv");
  E->SetAttributeNode(Given);
  E->AppendChild(Doc.CreateTextNode(u"t"));

  auto* Copy = static_cast<TDOMElement*>(E->CloneNode(true));
  EXPECT_EQ(Copy->GetNodeName(), u"e");
  EXPECT_EQ(Copy->GetParentNode(), nullptr);
  EXPECT_EQ(Copy->GetTextContent(), u"t");
  auto* D = static_cast<TDOMAttr*>(Copy->GetAttributes()->GetNamedItem(u"d"));
  ASSERT_NE(D, nullptr);
  // The copy keeps the difference between a value from the declaration and one given by a call: d
  // is unspecified, g is specified.
  EXPECT_FALSE(D->GetSpecified());
  EXPECT_EQ(D->GetNodeValue(), u"dv");
  EXPECT_TRUE(static_cast<TDOMAttr*>(Copy->GetAttributes()->GetNamedItem(u"g"))->GetSpecified());
  EXPECT_FALSE(static_cast<TDOMElement*>(E->CloneNode(false))->HasChildNodes());

  // Importing keeps only the specified attributes.
  TXMLDocument Target;
  auto* Imported = static_cast<TDOMElement*>(E->CloneNode(true, &Target));
  EXPECT_EQ(Imported->GetOwnerDocument(), &Target);
  // One attribute, g: d was not specified, and Target declares nothing for e at this point.
  EXPECT_EQ(Imported->GetAttributes()->GetLength(), 1u);
  EXPECT_EQ(Imported->GetAttributes()->GetItem(0)->GetNodeValue(), u"gv");
  EXPECT_EQ(Imported->GetTextContent(), u"t");

  // The target's own defaults stand in; a specified value replaces them.
  DeclareAttr(Target, u"e", u"g", adDefault, u"target");
  DeclareAttr(Target, u"e", u"t", adFixed, u"tv");
  auto* WithDefaults = static_cast<TDOMElement*>(E->CloneNode(false, &Target));
  TDOMNamedNodeMap* Map = WithDefaults->GetAttributes();
  // These are g and t. The given "gv" takes the place of the declared "target", t comes from the
  // fixed declaration, and d from the source document stays behind.
  EXPECT_EQ(Map->GetLength(), 2u);
  EXPECT_EQ(Map->GetNamedItem(u"g")->GetNodeValue(), u"gv");
  EXPECT_EQ(Map->GetNamedItem(u"t")->GetNodeValue(), u"tv");
}

TEST(CloneTest, NamespaceAwareNodes) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElementNS(u"urn:x", u"p:e");
  E->SetAttributeNode(Doc.CreateAttributeNS(u"urn:y", u"q:a"));
  TXMLDocument Target;
  auto* Imported = static_cast<TDOMElement*>(E->CloneNode(true, &Target));
  EXPECT_EQ(Imported->GetNamespaceURI(), u"urn:x");
  EXPECT_EQ(Imported->GetLocalName(), u"e");
  // Looked up by URI and local name "a", while the node name still carries the prefix from the
  // source.
  EXPECT_EQ(Imported->GetAttributes()->GetNamedItemNS(u"urn:y", u"a")->GetNodeName(), u"q:a");
  auto* Clone = static_cast<TDOMElement*>(E->CloneNode(false));
  EXPECT_EQ(Clone->GetPrefix(), u"p");
  EXPECT_TRUE(Clone->HasFlag(nfLevel2));
}

TEST(CloneTest, LeafKinds) {
  TXMLDocument Doc;
  const DOMString WS = u" ";
  // The last argument marks the text as ignorable white space; the copy keeps the characters and
  // drops the mark.
  TDOMNode* Text = Doc.CreateTextNodeBuf(WS.data(), WS.size(), true)->CloneNode(false);
  EXPECT_EQ(Text->GetNodeValue(), u" ");
  EXPECT_FALSE(Text->HasFlag(nfIgnorableWS));
  EXPECT_EQ(Doc.CreateComment(u"c")->CloneNode(false)->GetNodeValue(), u"c");
  EXPECT_EQ(Doc.CreateCDATASection(u"d")->CloneNode(false)->GetNodeType(), CDATA_SECTION_NODE);
  TDOMNode* PI = Doc.CreateProcessingInstruction(u"t", u"d")->CloneNode(false);
  EXPECT_EQ(PI->GetNodeName(), u"t");
  EXPECT_EQ(PI->GetNodeValue(), u"d");

  // Attribute values are copied even when not deep.
  TDOMAttr* A = Doc.CreateAttribute(u"a");
  A->SetNodeValue(u"v");
  TDOMNode* ACopy = A->CloneNode(false);
  EXPECT_EQ(ACopy->GetNodeValue(), u"v");
  EXPECT_TRUE(static_cast<TDOMAttr*>(ACopy)->GetSpecified());

  // A plain DOM document makes no CDATA sections.
  TDOMDocument Plain;
  EXPECT_THROW(Doc.CreateCDATASection(u"x")->CloneNode(false, &Plain), EDOMNotSupported);
}

TEST(CloneTest, EntitiesAndNotations) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"}, {u"n"});
  SetEntityContent(DocType, u"e", {Doc.CreateTextNode(u"x")});
  TDOMNode* Entity = DocType->GetEntities()->GetNamedItem(u"e");
  TDOMNode* Copy = Entity->CloneNode(true);
  EXPECT_EQ(Copy->GetNodeName(), u"e");
  EXPECT_EQ(Copy->GetTextContent(), u"x");
  EXPECT_TRUE(Copy->GetFirstChild()->HasFlag(nfReadOnly));
  EXPECT_FALSE(Entity->CloneNode(false)->HasChildNodes());
  EXPECT_EQ(DocType->GetNotations()->GetItem(0)->CloneNode(false)->GetNodeName(), u"n");
}

TEST(CloneTest, DocumentCopyHasNoDocumentType) {
  TXMLDocument Doc;
  AddDocType(Doc, u"r", {u"e"});
  DeclareAttr(Doc, u"r", u"d", adDefault, u"dv");
  TDOMElement* Root = Doc.CreateElement(u"r");
  Doc.AppendChild(Root);
  TDOMDocumentType* DocType = Doc.GetDocType();
  SetEntityContent(DocType, u"e", {Doc.CreateTextNode(u"x")});
  // Made after the entity got its content, so that the reference has something the copy can lack;
  // the ASSERT below confirms it.
  Root->AppendChild(Doc.CreateEntityReference(u"e"));
  ASSERT_TRUE(Root->GetFirstChild()->HasChildNodes());
  Doc.AppendChild(Doc.CreateComment(u"after"));
  Doc.SetXMLVersion(u"1.1");
  Doc.SetXMLStandalone(true);
  Doc.FXMLEncoding = u"UTF-8";
  Doc.FInputEncoding = u"utf-8";
  Doc.FURI = u"file:///a.xml";

  // A copied document is an object of its own that the caller must delete, unlike a cloned node,
  // which its document releases.
  std::unique_ptr<TDOMDocument> Copy(Doc.CloneNode(true));
  auto* CopyDoc = dynamic_cast<TXMLDocument*>(Copy.get());
  ASSERT_NE(CopyDoc, nullptr);
  EXPECT_EQ(CopyDoc->GetDocType(), nullptr);
  EXPECT_EQ(CopyDoc->GetXMLVersion(), u"1.1");
  EXPECT_TRUE(CopyDoc->GetXMLStandalone());
  EXPECT_EQ(CopyDoc->FXMLEncoding, u"UTF-8");
  EXPECT_EQ(CopyDoc->FInputEncoding, u"utf-8");
  EXPECT_EQ(CopyDoc->FURI, u"file:///a.xml");
  TDOMElement* CopyRoot = CopyDoc->GetDocumentElement();
  ASSERT_NE(CopyRoot, nullptr);
  // Without a DTD: no default attributes, entity references without content.
  EXPECT_EQ(CopyRoot->GetAttributes()->GetNamedItem(u"d"), nullptr);
  EXPECT_EQ(CopyRoot->GetFirstChild()->GetNodeType(), ENTITY_REFERENCE_NODE);
  EXPECT_FALSE(CopyRoot->GetFirstChild()->HasChildNodes());
  EXPECT_EQ(CopyDoc->GetLastChild()->GetNodeValue(), u"after");

  TDOMDocument Plain;
  std::unique_ptr<TDOMDocument> PlainCopy(Plain.CloneNode(false));
  EXPECT_EQ(dynamic_cast<TXMLDocument*>(PlainCopy.get()), nullptr);
  EXPECT_EQ(PlainCopy->GetXMLVersion(), u"");
}
