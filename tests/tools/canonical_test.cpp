/*
 * Builds small documents through the DOM interface, without a parser, and compares the complete
 * output of WriteCanonical with a literal string. The fixture holds the document, and its helpers
 * create nodes from that document and attach them to a parent, so the order of calls in a test is
 * the document order. The expected strings fix which nodes are written, how characters are
 * escaped, how attributes and notations are sorted and where the DOCTYPE block goes. Output is
 * UTF-8, so characters outside ASCII appear there as byte escapes.
 */
#include "tools/canonical.h"

#include <gtest/gtest.h>

#include <memory>

#include "dom/dom.h"

using namespace skarvel;

namespace {

class CanonicalWriter : public testing::Test {
protected:
  std::unique_ptr<TXMLDocument> Doc = std::make_unique<TXMLDocument>();

  // The parent may be the document itself, which makes the new element the root.
  TDOMElement* Element(TDOMNode* Parent, const DOMString& Name) {
    TDOMElement* E = Doc->CreateElement(Name);
    Parent->AppendChild(E);
    return E;
  }
  // The value is set directly on the node and no markup is parsed, so characters such as & and <
  // reach the writer as they are.
  void Attribute(TDOMElement* E, const DOMString& Name, const DOMString& Value) {
    TDOMAttr* A = Doc->CreateAttribute(Name);
    A->SetNodeValue(Value);
    E->SetAttributeNode(A);
  }
  void Text(TDOMNode* Parent, const DOMString& Data) { Parent->AppendChild(Doc->CreateTextNode(Data)); }
};

}  // namespace

TEST_F(CanonicalWriter, TopLevelKeepsOnlyProcessingInstructionsAndTheRoot) {
  Doc->AppendChild(Doc->CreateComment(u" before "));
  Doc->AppendChild(Doc->CreateProcessingInstruction(u"pi", u"data "));
  TDOMElement* Root = Element(Doc.get(), u"doc");
  // Empty data still leaves the space after the target, giving "<?x ?>". In the same way the
  // trailing space of "data " is kept.
  Doc->AppendChild(Doc->CreateProcessingInstruction(u"x", u""));
  Doc->AppendChild(Doc->CreateComment(u"after"));
  Element(Root, u"empty");
  // Comments are dropped inside the root as well as outside it.
  Root->AppendChild(Doc->CreateComment(u"inside"));
  Root->AppendChild(Doc->CreateProcessingInstruction(u"in", u"a  b"));
  EXPECT_EQ(WriteCanonical(Doc.get()), "<?pi data ?><doc><empty></empty><?in a  b?></doc><?x ?>");
}

TEST_F(CanonicalWriter, EscapesTextAndAttributeValuesAlike) {
  TDOMElement* Root = Element(Doc.get(), u"a");
  // Tab, line feed and carriage return become decimal references, while the apostrophe stays.
  // U+0085 is written as plain UTF-8 here, unlike in an XML 1.1 document.
  const DOMString Special = u"&<>\"'\t\n\r\u0085\u00e9";
  Attribute(Root, u"v", Special);
  Text(Root, Special);
  // A CDATA section loses its markers and is escaped like ordinary text.
  Root->AppendChild(Doc->CreateCDATASection(u"<&]]"));
  const std::string Escaped = "&amp;&lt;&gt;&quot;'&#9;&#10;&#13;\xC2\x85\xC3\xA9";
  EXPECT_EQ(WriteCanonical(Doc.get()),
            "<a v=\"" + Escaped + "\">" + Escaped + "&lt;&amp;]]</a>");
}

TEST_F(CanonicalWriter, XML11WritesItsDeclarationAndControlCharactersAsReferences) {
  Doc->SetXMLVersion(u"1.1");
  TDOMElement* Root = Element(Doc.get(), u"a");
  Attribute(Root, u"v", u"\u0001\u0085");
  // U+001F, U+007F and U+009F become 31, 127 and 159 in decimal. U+00A0 lies just past the control
  // range and is written as it is.
  Text(Root, u"\u001f\u007f\u009f\u00a0\t");
  EXPECT_EQ(WriteCanonical(Doc.get()),
            "<?xml version=\"1.1\"?><a v=\"&#1;&#133;\">&#31;&#127;&#159;\xC2\xA0&#9;</a>");
}

TEST_F(CanonicalWriter, SortsAttributesByCodePoint) {
  TDOMElement* Root = Element(Doc.get(), u"e");
  // Added out of order on purpose. "B" (0x42) sorts before the lower-case names, and "a:b" comes
  // before "aaa" because the colon (0x3A) is below "a" (0x61).
  for (const char16_t* Name : {u"zz", u"b", u"aaa", u"B", u"\u00e9", u"a:b"}) Attribute(Root, Name, u"1");
  EXPECT_EQ(WriteCanonical(Doc.get()),
            "<e B=\"1\" a:b=\"1\" aaa=\"1\" b=\"1\" zz=\"1\" \xC3\xA9=\"1\"></e>");
}

TEST_F(CanonicalWriter, SortsNamesBeyondTheBasicPlaneAfterTheRestOfIt) {
  // In UTF-16 the surrogates of U+10000 come before U+FF21; by code point they come after.
  Doc->SetXMLVersion(u"1.1");
  TDOMElement* Root = Element(Doc.get(), u"e");
  // Its first UTF-16 unit is D800, below FF21. It is also added first, so neither comparing units
  // nor keeping the insertion order would give the expected result.
  Attribute(Root, u"\U00010000", u"2");
  Attribute(Root, u"\uFF21", u"1");
  EXPECT_EQ(WriteCanonical(Doc.get()),
            "<?xml version=\"1.1\"?><e \xEF\xBC\xA1=\"1\" \xF0\x90\x80\x80=\"2\"></e>");
}

TEST_F(CanonicalWriter, DeepDocumentsDoNotExhaustTheStack) {
  const int Depth = 100000;
  TDOMNode* Inner = Doc->CreateTextNode(u"x");
  for (int I = 0; I < Depth; ++I) {
    TDOMElement* E = Doc->CreateElement(u"d");
    E->AppendChild(Inner);  // built from the inside out: no ancestors to walk
    Inner = E;
  }
  Doc->AppendChild(Inner);
  std::string Out = WriteCanonical(Doc.get());
  // Each level writes "<d>" and "</d>", 7 bytes, and the text adds one: 700001 in all.
  EXPECT_EQ(Out.size(), size_t(Depth) * 7 + 1);
  // The innermost start tag follows 99999 others of 3 bytes, so it begins at 299997, and
  // "<d>x</d>" is 8 bytes long.
  EXPECT_EQ(Out.substr(Depth * 3 - 3, 8), "<d>x</d>");
}

TEST_F(CanonicalWriter, DeclaredNotationsGiveTheDoctypeBlockWhereTheDocumentTypeStands) {
  TDTDModel* Model = new TDTDModel(Doc->GetNames());
  Model->FName = u"root";
  struct Decl { const char16_t* Name; const char16_t* PublicID; const char16_t* SystemID; };
  // Declared as nonce, foo, bar but written sorted by name. The three cover a system identifier
  // alone, both identifiers and a public one alone. In foo's public identifier the outer blanks go
  // and the line break with its spaces becomes one space.
  for (Decl D : {Decl{u"nonce", u"", u"file:/dev/null"}, Decl{u"foo", u" -//public\n  id//foo ", u"x.txt"},
                 Decl{u"bar", u"-//p", u""}}) {
    auto* N = new TNotationDecl;
    N->FName = D.Name;
    N->FPublicID = D.PublicID;
    N->FSystemID = D.SystemID;
    DOMString Name = D.Name;
    Model->GetNotations()->FindOrAdd(Name.data(), Name.size())->Data = N;
  }
  // A processing instruction of the internal subset comes before the document type node.
  Doc->AppendChild(Doc->CreateProcessingInstruction(u"pi", u"in subset"));
  Doc->AppendChild(TDOMDocumentType::Create(Doc.get(), Model));
  // Gives up the reference from construction. The notations are still written afterwards, so the
  // document type node must hold a reference of its own.
  TDTDModel::Release(Model);
  Element(Doc.get(), u"root");
  EXPECT_EQ(WriteCanonical(Doc.get()),
            "<?pi in subset?><!DOCTYPE root [\n"
            "<!NOTATION bar PUBLIC '-//p'>\n"
            "<!NOTATION foo PUBLIC '-//public id//foo' 'x.txt'>\n"
            "<!NOTATION nonce SYSTEM 'file:/dev/null'>\n"
            "]>\n"
            "<root></root>");
}

TEST_F(CanonicalWriter, DocumentTypeWithoutNotationsIsLeftOut) {
  // GetNotations is never called, so the model has a name but no notations, and the name alone
  // does not bring out a DOCTYPE.
  TDTDModel* Model = new TDTDModel(Doc->GetNames());
  Model->FName = u"root";
  Doc->AppendChild(TDOMDocumentType::Create(Doc.get(), Model));
  TDTDModel::Release(Model);
  Element(Doc.get(), u"root");
  EXPECT_EQ(WriteCanonical(Doc.get()), "<root></root>");
}
