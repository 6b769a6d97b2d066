// The document model's refusals: for each failing operation the exception class, its code and
// its message, and which refusal wins when one call breaks several rules at once. Also the
// complete table of which node kinds accept which children.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "dtdsetup.h"
#include "xmlutils/strutils.h"

using namespace skarvel;

namespace {

// The most derived class of the family that E is.
std::string ClassOf(const EDOMError& E) {
  if (dynamic_cast<const EDOMHierarchyRequest*>(&E) != nullptr)
    return "EDOMHierarchyRequest";
  if (dynamic_cast<const EDOMWrongDocument*>(&E) != nullptr)
    return "EDOMWrongDocument";
  if (dynamic_cast<const EDOMNotFound*>(&E) != nullptr)
    return "EDOMNotFound";
  if (dynamic_cast<const EDOMNotSupported*>(&E) != nullptr)
    return "EDOMNotSupported";
  if (dynamic_cast<const EDOMNamespace*>(&E) != nullptr)
    return "EDOMNamespace";
  // Reached when none of the classes above fits. A further class of the family would also be
  // reported as "EDOMError" until it gets a test of its own here.
  return "EDOMError";
}

// One row of a refusal table: the call to make and the three things expected of its exception. The
// call is stored, not run, so that it raises inside the try block of ExpectRefusals.
struct TRefusal {
  // Labels the row in failure messages. Kept as a pointer, so the text must live until
  // ExpectRefusals returns.
  const char* What;
  std::function<void()> Fn;
  std::string Class;
  int32_t Code;
  // What follows " in " in the message: often the method that refused, which need not be the
  // method the row calls.
  std::string Situation;
};

// Each case must raise an exception of exactly that class, with that code and the message
// "<class> in <situation>".
void ExpectRefusals(std::initializer_list<TRefusal> Cases) {
  // A failing row does not stop the rest. The rows share the nodes set up by the caller, so a call
  // that went through by mistake could change the result of later rows.
  for (const TRefusal& C : Cases) {
    try {
      C.Fn();
      ADD_FAILURE() << C.What << ": nothing raised";
    } catch (const EDOMError& E) {
      EXPECT_EQ(ClassOf(E), C.Class) << C.What;
      EXPECT_EQ(E.Code, C.Code) << C.What;
      EXPECT_EQ(E.Message(), C.Class + " in " + C.Situation) << C.What;
    }
  }
}

// Short names for the class column of the tables; ClassOf returns these same texts.
const char* const Hierarchy = "EDOMHierarchyRequest";
const char* const WrongDocument = "EDOMWrongDocument";
const char* const NotFound = "EDOMNotFound";
const char* const NotSupported = "EDOMNotSupported";
const char* const Namespace = "EDOMNamespace";
const char* const Base = "EDOMError";

}  // namespace

// When a call breaks several rules of InsertBefore, the earliest check in its order wins:
// read-only, other document, reference not a child, cycle, kind; then the old parent's detach.
TEST(DOMRefusals, InsertBeforeChecksInOrder) {
  TXMLDocument Doc;
  TXMLDocument Other;
  TDOMElement* R = Doc.CreateElement(u"r");
  TDOMElement* Child = Doc.CreateElement(u"c");
  R->AppendChild(Child);
  TDOMElement* Locked = Doc.CreateElement(u"l");
  TDOMElement* LockedChild = Doc.CreateElement(u"lc");
  Locked->AppendChild(LockedChild);
  // Set after the child is in place, because a read-only element accepts no children.
  Locked->SetReadOnly(true);
  TDOMElement* Stray = Doc.CreateElement(u"s");
  TDOMAttr* Attr = Doc.CreateAttribute(u"a");
  TDOMElement* Foreign = Other.CreateElement(u"f");
  TDOMText* ReadOnlyText = Doc.CreateTextNode(u"t");
  ReadOnlyText->SetReadOnly(true);
  // An entity reference in an attribute value holds content: the attribute's element and its
  // ancestors may not go below it.
  TDOMAttr* ChildAttr = Doc.CreateAttribute(u"ca");
  // No entity v is declared, so the reference starts empty and read-only; the next line lifts the
  // flag so that it can be offered children.
  TDOMEntityReference* InValue = Doc.CreateEntityReference(u"v");
  InValue->SetReadOnly(false);
  ChildAttr->AppendChild(InValue);
  // Completes the chain InValue, ChildAttr, Child, R. Both Child and R would form a cycle below
  // InValue, although the attribute is not among Child's children.
  Child->SetAttributeNode(ChildAttr);

  // Many rows break two or three rules at once, and the expected code shows which check came
  // first. The first row has a read-only parent, a node of another document and a reference that
  // is no child: code 7 beats 4 and 8.
  ExpectRefusals({
      {"read-only parent, other document", [&] { Locked->InsertBefore(Foreign, Stray); }, Base, 7,
       "Node.CheckReadOnly"},
      {"owner element into its attribute's value", [&] { InValue->AppendChild(Child); }, Hierarchy, 3,
       "NodeWC.InsertBefore (cycle in tree)"},
      {"ancestor of the owner into the attribute's value", [&] { InValue->AppendChild(R); }, Hierarchy,
       3, "NodeWC.InsertBefore (cycle in tree)"},
      {"other document, reference not a child", [&] { R->InsertBefore(Foreign, Stray); },
       WrongDocument, 4, "NodeWC.InsertBefore"},
      {"reference not a child, cycle", [&] { Child->InsertBefore(R, Stray); }, NotFound, 8,
       "NodeWC.InsertBefore"},
      {"cycle, kind not accepted", [&] { Attr->AppendChild(Attr); }, Hierarchy, 3,
       "NodeWC.InsertBefore (cycle in tree)"},
      {"document into itself", [&] { Doc.AppendChild(&Doc); }, Hierarchy, 3,
       "NodeWC.InsertBefore (cycle in tree)"},
      {"kind not accepted, read-only old parent", [&] { Attr->AppendChild(LockedChild); },
       Hierarchy, 3, "NodeWC.InsertBefore"},
      {"read-only old parent", [&] { R->AppendChild(LockedChild); }, Base, 7, "Node.CheckReadOnly"},
      {"reference not a child, moving a node", [&] { R->InsertBefore(LockedChild, Stray); },
       NotFound, 8, "NodeWC.InsertBefore"},
      {"text, reference given", [&] { Doc.CreateTextNode(u"x")->InsertBefore(Stray, Child); },
       Hierarchy, 3, "Node.InsertBefore"},
      {"read-only text, other document", [&] { ReadOnlyText->AppendChild(Foreign); }, Base, 7,
       "Node.CheckReadOnly"},
  });
  // Refused moves leave the tree as it was: the child keeps its old parent, R has its single child
  // and the attribute is still empty.
  EXPECT_EQ(LockedChild->GetParentNode(), Locked);
  EXPECT_EQ(R->GetFirstChild(), Child);
  EXPECT_EQ(R->GetLastChild(), Child);
  EXPECT_EQ(Attr->GetFirstChild(), nullptr);
}

// A refused detach from the old parent comes after the revision increment, like the kind check.
TEST(DOMRefusals, RefusedDetachOfTheOldParentCountsARevision) {
  TXMLDocument Doc;
  TDOMElement* Locked = Doc.CreateElement(u"l");
  TDOMElement* LockedChild = Doc.CreateElement(u"lc");
  Locked->AppendChild(LockedChild);
  Locked->SetReadOnly(true);
  TDOMElement* R = Doc.CreateElement(u"r");
  uint32_t Before = Doc.GetRevision();
  EXPECT_THROW(R->AppendChild(LockedChild), EDOMError);
  // The tree is unchanged, yet the revision has moved on. Live lists compare revisions, so such a
  // refusal costs them at most a rebuild.
  EXPECT_EQ(Doc.GetRevision(), Before + 1);
  EXPECT_EQ(LockedChild->GetParentNode(), Locked);
}

TEST(DOMRefusals, ReplaceAndDetachChecksInOrder) {
  TXMLDocument Doc;
  TXMLDocument Other;
  TDOMElement* R = Doc.CreateElement(u"r");
  TDOMElement* Child = Doc.CreateElement(u"c");
  R->AppendChild(Child);
  TDOMElement* Stray = Doc.CreateElement(u"s");
  TDOMElement* Locked = Doc.CreateElement(u"l");
  Locked->SetReadOnly(true);
  TDOMText* ReadOnlyText = Doc.CreateTextNode(u"t");
  ReadOnlyText->SetReadOnly(true);
  TDOMElement* Foreign = Other.CreateElement(u"f");
  TDOMAttr* OwnAttr = Doc.CreateAttribute(u"a");
  R->SetAttributeNode(OwnAttr);

  // Childless kinds differ by operation: a read-only text refuses ReplaceChild with code 7, but
  // RemoveChild with 8, as no read-only check is made there. Where the old child is null, the
  // replacement is still checked and the cycle is what gets reported.
  ExpectRefusals({
      // ReplaceChild refuses through its insertion step, with its situation.
      {"replace a non-child", [&] { R->ReplaceChild(Doc.CreateElement(u"n"), Stray); }, NotFound,
       8, "NodeWC.InsertBefore"},
      {"replace with a node of another document", [&] { R->ReplaceChild(Foreign, Child); },
       WrongDocument, 4, "NodeWC.InsertBefore"},
      {"replace with an ancestor", [&] { Child->ReplaceChild(R, nullptr); }, Hierarchy, 3,
       "NodeWC.InsertBefore (cycle in tree)"},
      {"replace with a kind not accepted", [&] { R->ReplaceChild(Doc.CreateAttribute(u"a"), Child); },
       Hierarchy, 3, "NodeWC.InsertBefore"},
      {"replace in a read-only text", [&] { ReadOnlyText->ReplaceChild(Stray, nullptr); }, Base, 7,
       "Node.CheckReadOnly"},
      {"replace in a comment", [&] { Doc.CreateComment(u"c")->ReplaceChild(Stray, Child); },
       Hierarchy, 3, "Node.ReplaceChild"},
      // Detaching from a read-only parent is refused before the child is looked for.
      {"detach a non-child from a read-only parent", [&] { Locked->RemoveChild(Stray); }, Base, 7,
       "Node.CheckReadOnly"},
      {"detach nothing", [&] { R->DetachChild(nullptr); }, NotFound, 8, "NodeWC.RemoveChild"},
      // An attribute refers to its element but is not one of its children.
      {"detach an attribute from its element", [&] { R->RemoveChild(OwnAttr); }, NotFound, 8,
       "NodeWC.RemoveChild"},
      // Kinds without children refuse without a read-only check.
      {"detach from a read-only text", [&] { ReadOnlyText->RemoveChild(Child); }, NotFound, 8,
       "Node.RemoveChild"},
      {"detach from a processing instruction",
       [&] { Doc.CreateProcessingInstruction(u"p", u"")->DetachChild(Child); }, NotFound, 8,
       "Node.RemoveChild"},
  });
  EXPECT_EQ(R->GetFirstChild(), Child);
  EXPECT_EQ(Child->GetNextSibling(), nullptr);
  EXPECT_EQ(OwnAttr->GetOwnerElement(), R);
}

// The document's one-element and one-document-type rule comes before every container check.
TEST(DOMRefusals, DocumentInsertionRules) {
  TXMLDocument Doc;
  TXMLDocument Other;
  TDOMElement* Root = Doc.CreateElement(u"root");
  Doc.AppendChild(Root);
  TDOMComment* Comment = Doc.CreateComment(u"c");
  Doc.AppendChild(Comment);
  // Appended after the element and the comment, so the children are Root, Comment, DocType; the
  // last assertions rely on Comment following Root.
  TDOMDocumentType* DocType = AddDocType(Doc, u"root", {});
  TDOMElement* Stray = Doc.CreateElement(u"s");
  // The document type is made in Other and then taken out, so it has no parent but still belongs
  // to that document. The same node is refused with code 3 when appended, by the rule on a second
  // document type, and with code 4 when it is to replace DocType.
  TDOMDocumentType* SecondType = AddDocType(Other, u"other", {});
  Other.RemoveChild(SecondType);

  // The first rows break the one-element rule, some along with others, such as a foreign node or a
  // reference that is no child, and code 3 comes first. Replacing Root by an element skips that
  // rule, since the count stays at one; there the foreign node is reported with code 4.
  ExpectRefusals({
      {"second element", [&] { Doc.AppendChild(Doc.CreateElement(u"e")); }, Hierarchy, 3,
       "Document.InsertBefore"},
      {"moving the document element", [&] { Doc.InsertBefore(Root, Comment); }, Hierarchy, 3,
       "Document.InsertBefore"},
      {"the document element before itself", [&] { Doc.InsertBefore(Root, Root); }, Hierarchy, 3,
       "Document.InsertBefore"},
      {"second element of another document", [&] { Doc.AppendChild(Other.CreateElement(u"e")); },
       Hierarchy, 3, "Document.InsertBefore"},
      {"second element before a non-child", [&] { Doc.InsertBefore(Doc.CreateElement(u"e"), Stray); },
       Hierarchy, 3, "Document.InsertBefore"},
      {"second document type", [&] { Doc.AppendChild(SecondType); }, Hierarchy, 3,
       "Document.InsertBefore"},
      // Replacing anything but the document element goes through the document's insertion rule.
      {"element replacing a comment", [&] { Doc.ReplaceChild(Doc.CreateElement(u"e"), Comment); },
       Hierarchy, 3, "Document.InsertBefore"},
      // Replacing the document element applies only the container's checks.
      {"replace the document element with a foreign one", [&] { Doc.ReplaceChild(Other.CreateElement(u"e"), Root); },
       WrongDocument, 4, "NodeWC.InsertBefore"},
      {"replace the document type with a foreign one", [&] { Doc.ReplaceChild(SecondType, DocType); },
       WrongDocument, 4, "NodeWC.InsertBefore"},
      {"text into the document", [&] { Doc.ReplaceChild(Doc.CreateTextNode(u"t"), Comment); },
       Hierarchy, 3, "NodeWC.InsertBefore"},
  });
  // On a read-only document the document's rule still comes before the read-only check.
  Doc.SetReadOnly(true);
  // The element falls to the document's own rule (3). A comment is not covered by that rule and so
  // reaches the read-only check (7), as does the replacement of the root, which skips the rule.
  ExpectRefusals({
      {"second element, read-only", [&] { Doc.AppendChild(Stray); }, Hierarchy, 3,
       "Document.InsertBefore"},
      {"comment, read-only", [&] { Doc.AppendChild(Doc.CreateComment(u"c")); }, Base, 7,
       "Node.CheckReadOnly"},
      {"replace the document element, read-only", [&] { Doc.ReplaceChild(Stray, Root); }, Base, 7,
       "Node.CheckReadOnly"},
  });
  Doc.SetReadOnly(false);
  EXPECT_EQ(Doc.GetDocumentElement(), Root);
  EXPECT_EQ(Doc.GetDocType(), DocType);
  EXPECT_EQ(Root->GetNextSibling(), Comment);
}

// The map checks in their order: read-only owner, other document, not an attribute, in use.
TEST(DOMRefusals, AttributeMapChecksInOrder) {
  TXMLDocument Doc;
  TXMLDocument Other;
  TDOMElement* E = Doc.CreateElement(u"e");
  TDOMElement* F = Doc.CreateElement(u"f");
  // Named by URI urn:u and local name k with prefix p, so the removal rows can show that a lookup
  // by "p:k" fails while the attribute is there.
  TDOMAttr* OwnedByF = Doc.CreateAttributeNS(u"urn:u", u"p:k");
  F->SetAttributeNode(OwnedByF);
  TDOMElement* Locked = Doc.CreateElement(u"l");
  Locked->SetReadOnly(true);
  TDOMElement* ForeignOwner = Other.CreateElement(u"o");
  TDOMAttr* ForeignOwned = Other.CreateAttribute(u"x");
  // Foreign and in use at once: the row that offers it expects code 4, not 10, which fixes the
  // order of these two checks.
  ForeignOwner->SetAttributeNode(ForeignOwned);
  TDOMText* ForeignText = Other.CreateTextNode(u"t");

  // The same rows run against both setters; the string is both the switch between them and the
  // situation expected in the message.
  for (const char* Situation : {"NamedNodeMap.SetNamedItem", "NamedNodeMap.SetNamedItemNS"}) {
    bool NS = std::string(Situation).back() == 'S';
    auto Set = [NS](TDOMElement* Owner, TDOMNode* Node) {
      TDOMNamedNodeMap* Map = Owner->GetAttributes();
      NS ? Map->SetNamedItemNS(Node) : Map->SetNamedItem(Node);
    };
    // The maps raise the plain EDOMError and tell the cause by code alone: 4 for a foreign node,
    // where inserting a child raises EDOMWrongDocument with the same code. Code 3 marks a node
    // that is no attribute and 10 an attribute owned by another element.
    ExpectRefusals({
        {"read-only owner, foreign text", [&] { Set(Locked, ForeignText); }, Base, 7, Situation},
        {"foreign text", [&] { Set(E, ForeignText); }, Base, 4, Situation},
        {"foreign attribute in use", [&] { Set(E, ForeignOwned); }, Base, 4, Situation},
        {"text", [&] { Set(E, Doc.CreateTextNode(u"t")); }, Base, 3, Situation},
        {"element", [&] { Set(E, Doc.CreateElement(u"x")); }, Base, 3, Situation},
        {"attribute of another element", [&] { Set(E, OwnedByF); }, Base, 10, Situation},
    });
  }
  // Removal from a read-only owner is refused before the lookup, so code 7 comes even for a
  // missing attribute. With a writable owner a failed lookup gives EDOMNotFound, a derived class,
  // unlike the setters above.
  ExpectRefusals({
      {"remove from a read-only owner, nothing there",
       [&] { Locked->GetAttributes()->RemoveNamedItemNS(u"urn:u", u"k"); }, Base, 7,
       "NamedNodeMap.RemoveNamedItemNS"},
      {"remove by an unknown namespace", [&] { E->GetAttributes()->RemoveNamedItemNS(u"urn:none", u"k"); },
       NotFound, 8, "NamedNodeMap.RemoveNamedItemNS"},
      {"remove by the qualified name", [&] { F->GetAttributes()->RemoveNamedItemNS(u"urn:u", u"p:k"); },
       NotFound, 8, "NamedNodeMap.RemoveNamedItemNS"},
      {"remove an attribute of another element", [&] { E->RemoveAttributeNode(OwnedByF); }, NotFound,
       8, "Element.RemoveAttributeNode"},
      {"remove from a read-only element", [&] { Locked->RemoveAttributeNode(OwnedByF); }, Base, 7,
       "Node.CheckReadOnly"},
  });
  EXPECT_EQ(OwnedByF->GetOwnerElement(), F);
  EXPECT_EQ(F->GetAttributes()->GetLength(), 1u);
  EXPECT_FALSE(E->HasAttributes());
}

// The document type's maps: read-only through their owner, and without namespaces.
TEST(DOMRefusals, DocumentTypeMaps) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"}, {u"n"});
  // A copy is in neither map, so the refusals below come from the maps being read-only, not from
  // the node being in use.
  TDOMNode* EntityCopy = DocType->GetEntities()->GetItem(0)->CloneNode(false);
  TDOMElement* Content = Doc.CreateElement(u"c");
  // Adds the element through the fixture, which makes the entity's content read-only again. Ref is
  // made afterwards and so holds a read-only copy of it; the rows that take its first child need
  // one.
  SetEntityContent(DocType, u"e", {Content});
  TDOMEntityReference* Ref = Doc.CreateEntityReference(u"e");
  // Two rows go against the names: SetNamedItemNS on the notation map reports SetNamedItem, and
  // RemoveNamedItemNS on the entity map gives "not found" (8) for an existing entity, not
  // "read-only" (7), because these maps have no namespaces.
  ExpectRefusals({
      {"content of an entity", [&] { Content->SetTextContent(u"x"); }, Base, 7, "Node.CheckReadOnly"},
      {"attribute on the content of an entity", [&] { Content->SetAttributeNode(Doc.CreateAttribute(u"a")); },
       Base, 7, "NamedNodeMap.SetNamedItem"},
      {"text of an entity reference", [&] { Ref->SetTextContent(u"x"); }, Base, 7, "Node.CheckReadOnly"},
      {"content of an entity reference", [&] { Ref->GetFirstChild()->AppendChild(Doc.CreateComment(u"c")); },
       Base, 7, "Node.CheckReadOnly"},
      {"release the content of an entity reference", [&] { Ref->GetFirstChild()->Free(); }, Base, 7,
       "Node.CheckReadOnly"},
      {"entity into the entity map", [&] { DocType->GetEntities()->SetNamedItem(EntityCopy); }, Base,
       7, "NamedNodeMap.SetNamedItem"},
      {"entity into the notation map by namespace",
       [&] { DocType->GetNotations()->SetNamedItemNS(EntityCopy); }, Base, 7,
       "NamedNodeMap.SetNamedItem"},
      {"remove by namespace from the entity map",
       [&] { DocType->GetEntities()->RemoveNamedItemNS(u"", u"e"); }, NotFound, 8,
       "NamedNodeMap.RemoveNamedItemNS"},
      {"child of the document type", [&] { DocType->AppendChild(Doc.CreateComment(u"c")); }, Base, 7,
       "Node.CheckReadOnly"},
      {"child of an entity", [&] { DocType->GetEntities()->GetItem(0)->AppendChild(Doc.CreateComment(u"c")); },
       Base, 7, "Node.CheckReadOnly"},
      {"child of a notation", [&] { DocType->GetNotations()->GetItem(0)->AppendChild(Doc.CreateComment(u"c")); },
       Base, 7, "Node.CheckReadOnly"},
      {"child of an entity reference", [&] { Doc.CreateEntityReference(u"e")->AppendChild(Doc.CreateComment(u"c")); },
       Base, 7, "Node.CheckReadOnly"},
      {"clone the document type", [&] { DocType->CloneNode(false); }, NotSupported, 9,
       "Cloning/importing of TDOMDocumentType is not supported"},
  });
  EXPECT_EQ(DocType->GetEntities()->GetLength(), 1u);
}

TEST(DOMRefusals, NamespaceChecksInOrder) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElementNS(u"urn:x", u"p:e");
  // Has a colon in its name but no namespace: CreateElement takes "p:e" as one plain name.
  // SetPrefix therefore refuses it with code 14, once the prefix offered is a valid name.
  TDOMElement* Plain = Doc.CreateElement(u"p:e");
  TDOMAttr* Attr = Doc.CreateAttributeNS(u"urn:x", u"p:a");
  TDOMElement* Locked = Doc.CreateElementNS(u"urn:x", u"p:l");
  Locked->SetReadOnly(true);
  // U+2070 may start a name under the XML 1.1 rules only; U+0660, a digit, may follow a name
  // start under both, but start one (or a local name) only under XML 1.1.
  const DOMString Name11 = u"\u2070e";
  // As a whole this is a valid name in either version, because the digit follows "p:". The local
  // part alone starts with the digit, so under XML 1.0 the refusal is the namespace code 14, not
  // 5.
  const DOMString Local11 = u"p:\u0660";

  // Code 5 stands for a name that breaks the naming rules, 14 for a namespace rule. "1:e" without
  // a URI breaks both and gives 5; "p:e" without a URI is a proper name and gives 14. The
  // factories raise plain EDOMError for both, while SetPrefix raises EDOMNamespace for 14.
  ExpectRefusals({
      // A name check fails before the namespace checks, whatever the URI.
      {"element: not a name, no namespace", [&] { Doc.CreateElementNS(u"", u"1:e"); }, Base, 5,
       "Document.CreateElementNS"},
      {"element: prefix without namespace", [&] { Doc.CreateElementNS(u"", u"p:e"); }, Base, 14,
       "Document.CreateElementNS"},
      {"element: empty prefix", [&] { Doc.CreateElementNS(u"urn:x", u":e"); }, Base, 14,
       "Document.CreateElementNS"},
      {"element: xml prefix elsewhere", [&] { Doc.CreateElementNS(u"urn:x", u"xml:e"); }, Base, 14,
       "Document.CreateElementNS"},
      {"element: xmlns in the XML namespace",
       [&] { Doc.CreateElementNS(u"http://www.w3.org/XML/1998/namespace", u"xmlns"); }, Base, 14,
       "Document.CreateElementNS"},
      {"attribute: not a name", [&] { Doc.CreateAttributeNS(u"urn:x", u"a b"); }, Base, 5,
       "Document.CreateAttributeNS"},
      {"attribute: empty name", [&] { Doc.CreateAttributeNS(u"", u""); }, Base, 5,
       "Document.CreateAttributeNS"},
      {"attribute: two colons", [&] { Doc.CreateAttributeNS(u"urn:x", u"p:a:b"); }, Base, 14,
       "Document.CreateAttributeNS"},
      {"attribute: xmlns prefix elsewhere", [&] { Doc.CreateAttributeNS(u"urn:x", u"xmlns:p"); }, Base,
       14, "Document.CreateAttributeNS"},
      // SetPrefix: read-only, then the name, then the namespace rules.
      {"read-only node, empty prefix", [&] { Locked->SetPrefix(u""); }, Base, 7, "Node.CheckReadOnly"},
      {"empty prefix on a node without namespace", [&] { Plain->SetPrefix(u""); }, Base, 5,
       "Node.SetPrefix"},
      {"not a name with a colon", [&] { E->SetPrefix(u"1:q"); }, Base, 5, "Node.SetPrefix"},
      {"prefix named by XML 1.1 rules", [&] { E->SetPrefix(Name11); }, Base, 5, "Node.SetPrefix"},
      {"element named by XML 1.1 rules", [&] { Doc.CreateElementNS(u"urn:x", u"p:" + Name11); }, Base,
       5, "Document.CreateElementNS"},
      {"local name started by XML 1.1 rules", [&] { Doc.CreateElementNS(u"urn:x", Local11); }, Base,
       14, "Document.CreateElementNS"},
      {"prefix with a colon", [&] { E->SetPrefix(u"q:r"); }, Namespace, 14, "Node.SetPrefix"},
      {"node without namespace", [&] { Plain->SetPrefix(u"q"); }, Namespace, 14, "Node.SetPrefix"},
      {"xml outside the XML namespace", [&] { Attr->SetPrefix(u"xml"); }, Namespace, 14,
       "Node.SetPrefix"},
      {"xmlns on an attribute elsewhere", [&] { Attr->SetPrefix(u"xmlns"); }, Namespace, 14,
       "Node.SetPrefix"},
  });
  EXPECT_EQ(E->GetNodeName(), u"p:e");
  EXPECT_EQ(Attr->GetNodeName(), u"p:a");
  // An element may take the prefix xmlns: the rule names attributes only.
  E->SetPrefix(u"xmlns");
  EXPECT_EQ(E->GetNodeName(), u"xmlns:e");
  // The same names pass in an XML 1.1 document.
  TXMLDocument Doc11;
  Doc11.SetXMLVersion(u"1.1");
  TDOMElement* E11 = Doc11.CreateElementNS(u"urn:x", u"p:" + Name11);
  E11->SetPrefix(Name11);
  EXPECT_EQ(E11->GetNodeName(), Name11 + u":" + Name11);
  EXPECT_EQ(Doc11.CreateElementNS(u"urn:x", Local11)->GetLocalName(), u"\u0660");
}

// Every factory that checks a name checks it by the rules of the document's XML version.
TEST(DOMRefusals, FactoryNamesFollowTheDocumentVersion) {
  // U+2070 may start a name under the XML 1.1 rules only.
  const DOMString Name = u"\u2070e";
  struct {
    std::function<void(TXMLDocument&)> Create;
    const char* Situation;
  } Factories[] = {
      {[&](TXMLDocument& D) { D.CreateElement(Name); }, "DOMDocument.CreateElement"},
      {[&](TXMLDocument& D) { D.CreateAttribute(Name); }, "DOMDocument.CreateAttribute"},
      {[&](TXMLDocument& D) { D.CreateProcessingInstruction(Name, u""); },
       "XMLDocument.CreateProcessingInstruction"},
      {[&](TXMLDocument& D) { D.CreateEntityReference(Name); }, "XMLDocument.CreateEntityReference"},
      {[&](TXMLDocument& D) { D.CreateElementNS(u"urn:x", Name); }, "Document.CreateElementNS"},
      {[&](TXMLDocument& D) { D.CreateAttributeNS(u"urn:x", Name); }, "Document.CreateAttributeNS"},
  };
  for (const auto& F : Factories) {
    TXMLDocument Doc10;
    ExpectRefusals({{F.Situation, [&] { F.Create(Doc10); }, Base, 5, F.Situation}});
    TXMLDocument Doc11;
    Doc11.SetXMLVersion(u"1.1");
    // Same call, same name: the version is the one difference from the refusal above.
    EXPECT_NO_THROW(F.Create(Doc11)) << F.Situation;
  }
  // A plain DOM document refuses these kinds before looking at the name.
  TDOMDocument Plain;
  // Both names are malformed, so a name check made first would give code 5. Code 9 shows that the
  // kind is refused before.
  ExpectRefusals({
      {"processing instruction", [&] { Plain.CreateProcessingInstruction(u"-x", u""); }, NotSupported,
       9, "DOMDocument.CreateProcessingInstruction"},
      {"entity reference", [&] { Plain.CreateEntityReference(u"&"); }, NotSupported, 9,
       "DOMDocument.CreateEntityReference"},
  });
}

// Cloning refuses through the clone owner's factory.
TEST(DOMRefusals, CloningIntoADocumentThatCannotHoldTheCopy) {
  TXMLDocument Doc;
  TDOMDocument Plain;
  TXMLDocument Doc11;
  Doc11.SetXMLVersion(u"1.1");
  // U+2070 may start a name under the XML 1.1 rules only.
  const DOMString Name11 = u"\u2070e";
  // The situations name factory methods, not CloneNode, because the copy is made by the target's
  // own factory. That is why a name accepted in Doc11 is checked again, and refused, in a 1.0
  // document. The last row differs: a document refuses a clone owner outright, whatever its own
  // content.
  ExpectRefusals({
      {"CDATA section", [&] { Doc.CreateCDATASection(u"d")->CloneNode(false, &Plain); }, NotSupported,
       9, "DOMDocument.CreateCDATASection"},
      {"processing instruction", [&] { Doc.CreateProcessingInstruction(u"t", u"d")->CloneNode(false, &Plain); },
       NotSupported, 9, "DOMDocument.CreateProcessingInstruction"},
      {"entity reference", [&] { Doc.CreateEntityReference(u"r")->CloneNode(false, &Plain); },
       NotSupported, 9, "DOMDocument.CreateEntityReference"},
      {"element named by XML 1.1 rules", [&] { Doc11.CreateElement(Name11)->CloneNode(false, &Doc); },
       Base, 5, "DOMDocument.CreateElement"},
      {"attribute named by XML 1.1 rules", [&] { Doc11.CreateAttribute(Name11)->CloneNode(false, &Doc); },
       Base, 5, "DOMDocument.CreateAttribute"},
      {"document with a clone owner", [&] { Plain.CloneNode(true, &Doc); }, NotSupported, 9,
       "Cloning/importing of TDOMDocument is not supported"},
  });
}

// Which kinds accept which children, for every pair of kinds: each accepted pair links the
// child in, every other pair is refused as a hierarchy request by the container rule or, for
// the kinds that never have children, by the node rule.
TEST(DOMRefusals, ValidChildrenTable) {
  const uint16_t Kinds[] = {ELEMENT_NODE,        ATTRIBUTE_NODE,   TEXT_NODE,
                            CDATA_SECTION_NODE,  ENTITY_REFERENCE_NODE, ENTITY_NODE,
                            PROCESSING_INSTRUCTION_NODE, COMMENT_NODE, DOCUMENT_NODE,
                            DOCUMENT_TYPE_NODE,  NOTATION_NODE};
  // Kind K becomes bit K. With the DOM's numbers, text is 3 and entity reference 5, so the set for
  // an attribute is 8 + 32 = 40. All kinds stay below 32 and so fit the mask.
  auto Bits = [](std::initializer_list<uint16_t> L) {
    uint32_t B = 0;
    for (uint16_t K : L)
      B |= uint32_t(1) << K;
    return B;
  };
  const uint32_t Content = Bits({ELEMENT_NODE, TEXT_NODE, CDATA_SECTION_NODE, ENTITY_REFERENCE_NODE,
                                 PROCESSING_INSTRUCTION_NODE, COMMENT_NODE});
  // The expected table, written out apart from the code under test. A kind that falls to the
  // default accepts nothing, so every child offered to it must be refused.
  auto Accepted = [&](uint16_t Parent) -> uint32_t {
    switch (Parent) {
      case ELEMENT_NODE:
      case ENTITY_REFERENCE_NODE:
      case ENTITY_NODE:
        return Content;
      case ATTRIBUTE_NODE:
        return Bits({TEXT_NODE, ENTITY_REFERENCE_NODE});
      case DOCUMENT_NODE:
        return Bits({ELEMENT_NODE, PROCESSING_INSTRUCTION_NODE, COMMENT_NODE, DOCUMENT_TYPE_NODE});
      default:
        return 0;
    }
  };
  // Picks the situation expected in a refusal. These are the same five kinds for which Accepted
  // gives a non-empty set, so the two must change together.
  auto IsContainer = [](uint16_t Kind) {
    return Kind == ELEMENT_NODE || Kind == ATTRIBUTE_NODE || Kind == ENTITY_REFERENCE_NODE ||
           Kind == ENTITY_NODE || Kind == DOCUMENT_NODE;
  };
  // A fresh, writable node of that kind in Doc.
  auto Make = [](TXMLDocument& Doc, uint16_t Kind) -> TDOMNode* {
    // Every kind in Kinds needs a case below; one without would leave this null and fail at
    // SetReadOnly.
    TDOMNode* Node = nullptr;
    switch (Kind) {
      case ELEMENT_NODE: Node = Doc.CreateElement(u"e"); break;
      case ATTRIBUTE_NODE: Node = Doc.CreateAttribute(u"a"); break;
      case TEXT_NODE: Node = Doc.CreateTextNode(u"t"); break;
      case CDATA_SECTION_NODE: Node = Doc.CreateCDATASection(u"c"); break;
      case ENTITY_REFERENCE_NODE: Node = Doc.CreateEntityReference(u"r"); break;
      case PROCESSING_INSTRUCTION_NODE: Node = Doc.CreateProcessingInstruction(u"p", u""); break;
      case COMMENT_NODE: Node = Doc.CreateComment(u"c"); break;
      case DOCUMENT_NODE: return &Doc;
      case ENTITY_NODE:
      case NOTATION_NODE:
      case DOCUMENT_TYPE_NODE: {
        TDOMDocumentType* DocType = AddDocType(Doc, u"d", {u"ent"}, {u"nota"});
        // Takes the document type out again, so that Doc is empty: a second call for the same
        // pair, or the document itself as parent, would otherwise run into the rule of one
        // document type.
        Doc.RemoveChild(DocType);
        // The nodes in the maps belong to the document type, so a clone is used, which can be put
        // under a parent.
        if (Kind == ENTITY_NODE)
          Node = DocType->GetEntities()->GetItem(0)->CloneNode(false);
        else if (Kind == NOTATION_NODE)
          Node = DocType->GetNotations()->GetItem(0)->CloneNode(false);
        else
          Node = DocType;
        break;
      }
    }
    // Entity references and document types start out read-only; left so, they would refuse every
    // child with code 7 and hide the rule being tested.
    Node->SetReadOnly(false);
    return Node;
  };

  for (uint16_t P : Kinds)
    for (uint16_t C : Kinds) {
      // A document can be only its own parent, which the cycle check refuses first.
      if (C == DOCUMENT_NODE && P == DOCUMENT_NODE)
        continue;
      // A fresh document for each pair, so that an element or document type linked in by an
      // earlier pair cannot trip the document's rules.
      TXMLDocument Doc;
      TDOMNode* Parent = Make(Doc, P);
      TDOMNode* Child = Make(Doc, C);
      std::string What = "child kind " + std::to_string(C) + " into kind " + std::to_string(P);
      // For an attribute as parent and a text as child, 40 & 8 is not 0: the pair is accepted. A
      // comment, kind 8, gives 40 & 256 = 0 and is refused.
      if (Accepted(P) & (uint32_t(1) << C)) {
        EXPECT_NO_THROW(Parent->AppendChild(Child)) << What;
        EXPECT_EQ(Child->GetParentNode(), Parent) << What;
        EXPECT_EQ(Parent->GetLastChild(), Child) << What;
        continue;
      }
      // The label is a pointer into What, which outlives this call. For the document as parent,
      // the refused kinds are neither element nor document type, so they pass its own rule and
      // reach the container's check.
      ExpectRefusals({{What.c_str(), [&] { Parent->AppendChild(Child); }, Hierarchy, 3,
                       IsContainer(P) ? "NodeWC.InsertBefore" : "Node.InsertBefore"}});
      EXPECT_EQ(Parent->GetFirstChild(), nullptr) << What;
    }
}

// Setting the value of a kind whose value is always empty, or the prefix of a kind without
// one, is ignored, with no read-only check; so is the text content of a document.
TEST(DOMRefusals, IgnoredSettersMakeNoReadOnlyCheck) {
  TXMLDocument Doc;
  TDOMDocumentType* DocType = AddDocType(Doc, u"r", {u"e"}, {u"n"});
  TDOMElement* Root = Doc.CreateElement(u"r");
  Root->AppendChild(Doc.CreateTextNode(u"t"));
  Doc.AppendChild(Root);
  TDOMEntityReference* Ref = Doc.CreateEntityReference(u"e");
  TDOMText* Text = Doc.CreateTextNode(u"t");
  Text->SetReadOnly(true);
  // Reaches the tree below the document, so it has to come after the last AppendChild; Ref is not
  // in the tree but is read-only from its creation.
  Doc.SetReadOnly(true);
  // Six kinds whose value is always empty; each node is read-only here, so a setter that checked
  // the flag would raise.
  TDOMNode* Ignoring[] = {&Doc, Root, Ref, DocType, DocType->GetEntities()->GetItem(0),
                          DocType->GetNotations()->GetItem(0)};
  for (TDOMNode* Node : Ignoring) {
    EXPECT_NO_THROW(Node->SetNodeValue(u"v")) << UTF16ToUTF8(Node->GetNodeName());
    EXPECT_EQ(Node->GetNodeValue(), u"") << UTF16ToUTF8(Node->GetNodeName());
  }
  EXPECT_NO_THROW(Doc.SetTextContent(u"v"));
  EXPECT_NO_THROW(DocType->SetTextContent(u"v"));
  EXPECT_NO_THROW(Text->SetPrefix(u"p"));
  EXPECT_EQ(Root->GetTextContent(), u"t");
  // A container's text content is a change.
  ExpectRefusals({{"text content of an element", [&] { Root->SetTextContent(u"v"); }, Base, 7,
                   "Node.CheckReadOnly"}});
}
