#include "tools/treeprint.h"

#include <gtest/gtest.h>

#include <memory>

#include "dom/dom.h"

using namespace skarvel;

TEST(TreePrinter, OneNodeALineWithValuesAndAttributesInMapOrder) {
  auto Doc = std::make_unique<TXMLDocument>();
  Doc->AppendChild(Doc->CreateComment(u" c "));
  TDOMElement* Root = Doc->CreateElement(u"root");
  Doc->AppendChild(Root);
  for (const char16_t* Name : {u"zz", u"b", u"aaa"}) {
    TDOMAttr* A = Doc->CreateAttribute(Name);
    A->SetNodeValue(Name == DOMString(u"b") ? u"say \"hi\"" : u"v");
    Root->SetAttributeNode(A);
  }
  TDOMElement* Child = Doc->CreateElement(u"child");
  Root->AppendChild(Child);
  Child->AppendChild(Doc->CreateTextNode(u"a\nb\t\\\u00e9\u0001"));
  Root->AppendChild(Doc->CreateCDATASection(u"cd"));
  Root->AppendChild(Doc->CreateElement(u"empty"));
  Doc->AppendChild(Doc->CreateProcessingInstruction(u"pi", u"data"));
  EXPECT_EQ(PrintTree(Doc.get()),
            "#comment \" c \"\n"
            "root b=\"say \\\"hi\\\"\" zz=\"v\" aaa=\"v\"\n"
            "  child\n"
            "    #text \"a\\nb\\t\\\\\xC3\xA9\\x01\"\n"
            "  #cdata-section \"cd\"\n"
            "  empty\n"
            "pi \"data\"\n");
}

TEST(TreePrinter, EmptyDocumentPrintsNothing) {
  auto Doc = std::make_unique<TXMLDocument>();
  EXPECT_EQ(PrintTree(Doc.get()), "");
}

TEST(TreePrinter, NamespaceAwareNodesShowTheirNamespaceURI) {
  auto Doc = std::make_unique<TXMLDocument>();
  TDOMElement* Root = Doc->CreateElementNS(u"urn:x", u"p:e");
  Doc->AppendChild(Root);
  TDOMAttr* A = Doc->CreateAttributeNS(u"", u"plain");
  A->SetNodeValue(u"1");
  Root->SetAttributeNode(A);
  Root->AppendChild(Doc->CreateElement(u"q:level1"));
  EXPECT_EQ(PrintTree(Doc.get()), "p:e{urn:x} plain{}=\"1\"\n  q:level1\n");
}

TEST(TreePrinter, DocumentTypeListsItsEntitiesAndNotations) {
  auto Doc = std::make_unique<TXMLDocument>();
  auto* Model = new TDTDModel(Doc->GetNames());
  Model->FName = u"r";
  auto AddEntity = [&](const DOMString& Name, const DOMString& Text, const DOMString& PublicID,
                       const DOMString& SystemID, const DOMString& Notation) {
    auto* E = new TEntityDecl;
    E->FName = Name;
    E->FReplacementText = Text;
    E->FPublicID = PublicID;
    E->FSystemID = SystemID;
    E->FNotationName = Notation;
    Model->GetEntities()->FindOrAdd(Name.data(), Name.size())->Data = E;
  };
  AddEntity(u"e", u"a\"b", u"", u"", u"");
  AddEntity(u"ext", u"", u"-//p", u"x.xml", u"");
  AddEntity(u"pic", u"", u"", u"p.png", u"png");
  auto* N = new TNotationDecl;
  N->FName = u"png";
  N->FSystemID = u"viewer";
  Model->GetNotations()->FindOrAdd(N->FName.data(), N->FName.size())->Data = N;
  Doc->AppendChild(TDOMDocumentType::Create(Doc.get(), Model));
  TDTDModel::Release(Model);
  Doc->AppendChild(Doc->CreateElement(u"r"));
  EXPECT_EQ(PrintTree(Doc.get()),
            "r\n"
            "  !ENTITY e \"a\\\"b\"\n"
            "  !ENTITY ext PUBLIC \"-//p\" \"x.xml\"\n"
            "  !ENTITY pic SYSTEM \"p.png\" NDATA png\n"
            "  !NOTATION png SYSTEM \"viewer\"\n"
            "r\n");
}
