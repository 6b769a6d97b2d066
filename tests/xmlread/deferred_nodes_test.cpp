// Loaded documents make some nodes only when they are first needed: an element's attributes
// and its lone text child. These cases compare what such elements answer with elements whose
// nodes were made at once, and move, copy and release them before their nodes exist.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

std::string RenderOf(TDOMNode* N) {
  std::string Out;
  RenderNode(N, Out);
  return Out;
}

// Every property of an attribute node, one line.
std::string DescribeAttr(TDOMNode* Node) {
  auto* A = static_cast<TDOMAttr*>(Node);
  std::string Children;
  for (TDOMNode* C = A->GetFirstChild(); C; C = C->GetNextSibling())
    Children += std::to_string(C->GetNodeType()) + ":" + UTF16ToUTF8(C->GetNodeValue()) + ";";
  return UTF16ToUTF8(A->GetNodeName()) + " value=" + UTF16ToUTF8(A->GetNodeValue()) +
         " uri=" + UTF16ToUTF8(A->GetNamespaceURI()) + " prefix=" + UTF16ToUTF8(A->GetPrefix()) +
         " local=" + UTF16ToUTF8(A->GetLocalName()) + " level2=" + (A->HasFlag(nfLevel2) ? "1" : "0") +
         " specified=" + (A->GetSpecified() ? "1" : "0") + " type=" + std::to_string(A->GetDataType()) +
         " children=" + Children;
}

std::map<std::string, std::string> DescribeAttrs(TDOMNode* E) {
  std::map<std::string, std::string> Out;
  TDOMNamedNodeMap* Map = E->GetAttributes();
  for (uint32_t I = 0; I < Map->GetLength(); ++I)
    Out[UTF16ToUTF8(Map->GetItem(I)->GetNodeName())] = DescribeAttr(Map->GetItem(I));
  return Out;
}

// Values around the one-byte limit of packing, long enough for the wide scan, with pairs.
const char* const AwkwardValues[] = {
    "",
    "\xC3\xBF",                                    // U+00FF, still one byte a unit
    "\xC4\x80",                                    // U+0100, the first unit that needs two
    "abcdefgh\xC4\x80",                            // the wide unit after a block of eight
    "\xC4\x80" "bcdefghijklmnop",                  // the wide unit inside the first block
    "abcdefghijklmno\xC3\xBF" "qrstuvwxyz\xC3\xBF",  // one byte a unit, across blocks
    "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80z",  // surrogate pairs
    "x\xEF\xBF\xBD",                               // U+FFFD
    "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 logos",  // packed as UTF-8
    "\xE7\x9F\xA5\xE8\xAD\x98\xE3\x81\xA8\xE8\xA8\x80\xE8\x91\x89",  // kept at two bytes a unit
};

}  // namespace

// The same attributes on two elements of one name: the first keeps them packed, the second
// holds a value with an entity reference and so gets nodes at once. Their attributes must be
// alike in every property, whether namespaces are processed or not.
TEST(DeferredNodes, PackedAttributesMatchAttributesMadeAsNodes) {
  std::string Plain =
      "xmlns='urn:d' xmlns:p='urn:p' p:x='1' y='' xml:lang='en' i='id1' t=' a  b ' en='y'";
  for (size_t V = 0; V < std::size(AwkwardValues); ++V)
    Plain += " v" + std::to_string(V) + "='" + AwkwardValues[V] + "' p:w" + std::to_string(V) + "='" +
             AwkwardValues[V] + "'";
  const std::string Xml =
      "<!DOCTYPE r [<!ENTITY ent 'E'>"
      "<!ATTLIST e i ID #IMPLIED t NMTOKENS #IMPLIED en (x|y) 'x' d CDATA 'dv' p:d CDATA 'pd'"
      " xmlns:q CDATA #FIXED 'urn:q' q:f CDATA 'qv' n NMTOKEN ' tok '>]>"
      "<r><e " + Plain + "/><e " + Plain + " z='&ent;'/></r>";
  for (bool Namespaces : {false, true}) {
    TDOMParseOptions Options;
    Options.Namespaces = Namespaces;
    TLoadResult R = LoadText(Xml, Options);
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMNode* Packed = R.Doc->GetDocumentElement()->GetFirstChild();
    TDOMNode* Made = Packed->GetNextSibling();
    // Otherwise the comparison would not compare the two ways of making attributes.
    ASSERT_TRUE(Packed->HasFlag(nfPackedAttrs));
    ASSERT_FALSE(Made->HasFlag(nfPackedAttrs));
    std::map<std::string, std::string> FromPacked = DescribeAttrs(Packed);
    std::map<std::string, std::string> FromNodes = DescribeAttrs(Made);
    ASSERT_EQ(FromNodes.erase("z"), 1u);
    EXPECT_EQ(FromPacked, FromNodes) << "namespaces " << Namespaces;
    EXPECT_EQ(FromPacked.size(), 13 + 2 * std::size(AwkwardValues)) << "namespaces " << Namespaces;
    EXPECT_EQ(FromPacked["p:x"].find("uri=urn:p prefix=p local=x level2=1") != std::string::npos, Namespaces);
    EXPECT_EQ(FromPacked["xmlns:q"].find("prefix=xmlns local=q level2=1 specified=0") != std::string::npos,
              Namespaces);
  }
}

// Packed values lie one after another, each padded to an even size. Values of one element in
// every form, each form after each other (two-byte units after an odd-sized value among them),
// come back whichever is asked for first.
TEST(DeferredNodes, PackedAttributesOfMixedFormsEachFound) {
  // n: a byte a unit (odd and even sizes), u: UTF-8 (odd sizes), w: two bytes a unit; the
  // pairs nn nu uu uw ww wn nw wu un.
  const char Forms[] = "nnuuwwnwun";
  std::map<DOMString, DOMString> Values;
  std::string Xml = "<e";
  for (size_t I = 0; Forms[I] != 0; ++I) {
    const DOMString Fill(2 * I + 1, char16_t(u'a' + I));  // up to 19 units, past a block of 16
    const DOMString Value = Forms[I] == 'n'   ? (I % 2 ? Fill + u'\u00FF' : Fill)
                            : Forms[I] == 'u' ? u'\u03BB' + Fill
                                              : DOMString(I + 1, u'\u77E5');
    std::vector<uint8_t> Out(MaxPackedBytes(Value.size()));
    size_t Bytes;
    ASSERT_EQ(PackUnits(Value.data(), Value.size(), Out.data(), Bytes),
              Forms[I] == 'n' ? pfNarrow : Forms[I] == 'u' ? pfUTF8 : pfWide) << I;
    const DOMString Name = u"a" + UTF8ToUTF16(std::to_string(I));
    Values[Name] = Value;
    Xml += " " + UTF16ToUTF8(Name) + "='" + UTF16ToUTF8(Value) + "'";
  }
  Xml += "/>";
  for (const auto& [FirstName, FirstValue] : Values) {
    TLoadResult R = LoadText(Xml);
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMElement* E = R.Doc->GetDocumentElement();
    ASSERT_TRUE(E->HasFlag(nfPackedAttrs));
    TDOMNamedNodeMap* Map = E->GetAttributes();
    EXPECT_EQ(Map->GetNamedItem(FirstName)->GetNodeValue(), FirstValue) << UTF16ToUTF8(FirstName);
    ASSERT_EQ(Map->GetLength(), Values.size());
    for (uint32_t I = Map->GetLength(); I-- > 0;) {
      const DOMString Name = Map->GetItem(I)->GetNodeName();
      EXPECT_EQ(Map->GetItem(I)->GetNodeValue(), Values[Name]) << UTF16ToUTF8(Name);
    }
  }
}

// A lone text child is packed until it is asked for; its units come back exactly.
TEST(DeferredNodes, PackedTextKeepsEveryUnit) {
  for (const char* Value : AwkwardValues) {
    if (*Value == 0)
      continue;
    TLoadResult R = LoadText(std::string("<r><e>") + Value + "</e></r>");
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMNode* E = R.Doc->GetDocumentElement()->GetFirstChild();
    ASSERT_TRUE(E->HasFlag(nfPackedText)) << Value;
    EXPECT_EQ(UTF16ToUTF8(E->GetTextContent()), Value);
    EXPECT_EQ(UTF16ToUTF8(R.Doc->GetDocumentElement()->GetTextContent()), Value);
    ASSERT_NE(E->GetFirstChild(), nullptr);
    EXPECT_EQ(E->GetFirstChild()->GetNodeType(), TEXT_NODE);
    EXPECT_EQ(UTF16ToUTF8(E->GetFirstChild()->GetNodeValue()), Value);
  }
}

// Text beside other children is a text node whose data stays packed until it is read by
// reference or changed. Reading it by value, in the text of its ancestors or in a copy must
// not unpack it for good, and every read and change sees the units as they were loaded.
TEST(DeferredNodes, PackedTextNodesReadAndChanged) {
  for (const char* Value : AwkwardValues) {
    const std::string Text = std::string("text: ") + Value;
    TLoadResult R = LoadText("<r>" + Text + "<b/>" + Text + "<c/>" + Text + "</r>");
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMNode* Root = R.Doc->GetDocumentElement();
    auto* First = static_cast<TDOMText*>(Root->GetFirstChild());
    auto* Middle = static_cast<TDOMText*>(First->GetNextSibling()->GetNextSibling());
    auto* Last = static_cast<TDOMText*>(Root->GetLastChild());
    EXPECT_EQ(UTF16ToUTF8(First->GetNodeValue()), Text) << Value;
    EXPECT_EQ(UTF16ToUTF8(Root->GetTextContent()), Text + Text + Text) << Value;
    EXPECT_EQ(UTF16ToUTF8(First->GetData()), Text) << Value;
    EXPECT_EQ(UTF16ToUTF8(First->GetNodeValue()), Text) << Value;
    // A copy in the same document shares the packed data and keeps it through the changes.
    TDOMNode* Twin = Root->CloneNode(true);
    Middle->AppendData(u"!");
    Last->SetNodeValue(u"end");
    EXPECT_EQ(UTF16ToUTF8(Root->GetTextContent()), Text + Text + "!end") << Value;
    EXPECT_EQ(UTF16ToUTF8(Twin->GetTextContent()), Text + Text + Text) << Value;
    TXMLDocument Other;
    TDOMNode* Copy = Root->CloneNode(true, &Other);
    Root->RemoveChild(Root->GetFirstChild()->GetNextSibling())->Free();
    Root->Normalize();
    EXPECT_EQ(UTF16ToUTF8(static_cast<TDOMText*>(Root->GetFirstChild())->GetData()), Text + Text + "!") << Value;
    R.Doc.reset();
    EXPECT_EQ(UTF16ToUTF8(Copy->GetTextContent()), Text + Text + "!end") << Value;

    // Each reference's copy of an entity's text shares the entity's packed data.
    TLoadResult E = LoadText("<!DOCTYPE r [<!ENTITY t '" + Text + "'>]><r>&t;<b/>&t;</r>");
    ASSERT_FALSE(E.Failed) << E.What;
    TDOMNode* ERoot = E.Doc->GetDocumentElement();
    for (TDOMNode* Ref : {ERoot->GetFirstChild(), ERoot->GetLastChild()})
      EXPECT_EQ(UTF16ToUTF8(static_cast<TDOMText*>(Ref->GetFirstChild())->GetData()), Text) << Value;
    EXPECT_EQ(UTF16ToUTF8(ERoot->GetTextContent()), Text + Text) << Value;
  }
}

// Elements whose nodes are still deferred, moved, copied and released: the tree reads the
// same afterwards, and copies owe nothing to the original or its document.
TEST(DeferredNodes, DeferredElementsMovedCopiedAndReleased) {
  const char* Xml = "<r xmlns:p='urn:p'><e p:a='1' b='\xC4\x80'>t\xC4\x80</e><f>u</f></r>";
  struct Case {
    const char* Name;
    std::string (*Act)(TXMLDocument* Doc, TDOMElement* E);
    const char* Expected;
  };
  const Case Cases[] = {
      {"moved under its sibling",
       +[](TXMLDocument*, TDOMElement* E) {
         TDOMNode* F = E->GetNextSibling();
         F->AppendChild(E);
         return RenderOf(F);
       },
       "f{\"u\" e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"}}"},
      {"moved before its parent's first child",
       +[](TXMLDocument*, TDOMElement* E) {
         TDOMNode* R = E->GetParentNode();
         TDOMNode* F = E->GetNextSibling();
         R->InsertBefore(F, E);
         return Render(R);
       },
       "f{\"u\"} e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"}"},
      {"detached and left to the document",
       +[](TXMLDocument*, TDOMElement* E) {
         E->GetParentNode()->RemoveChild(E);
         return std::string(E->GetParentNode() == nullptr ? "detached" : "attached");
       },
       "detached"},
      {"copy outlives the original",
       +[](TXMLDocument*, TDOMElement* E) {
         TDOMNode* Copy = E->CloneNode(true);
         E->Free();
         return RenderOf(Copy);
       },
       "e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"}"},
      {"import outlives the original document",
       +[](TXMLDocument* Doc, TDOMElement* E) {
         TXMLDocument Other;
         TDOMNode* Copy = E->CloneNode(true, &Other);
         delete Doc;
         return RenderOf(Copy) + " " +
                UTF16ToUTF8(Copy->GetAttributes()->GetNamedItem(u"p:a")->GetNamespaceURI());
       },
       "e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"} urn:p"},
      {"parent released first",
       +[](TXMLDocument* Doc, TDOMElement* E) {
         E->GetParentNode()->RemoveChild(E);
         Doc->GetDocumentElement()->Free();
         return RenderOf(E);
       },
       "e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"}"},
      {"text appended then normalised",
       +[](TXMLDocument* Doc, TDOMElement* E) {
         E->AppendChild(Doc->CreateTextNode(u"v"));
         Doc->GetDocumentElement()->Normalize();
         return RenderOf(E) + " " + std::to_string(E->GetChildNodes()->GetCount());
       },
       "e[b=\xC4\x80 p:a=1]{\"t\xC4\x80v\"} 1"},
      {"siblings' text normalised around it",
       +[](TXMLDocument* Doc, TDOMElement* E) {
         TDOMNode* R = E->GetParentNode();
         R->InsertBefore(Doc->CreateTextNode(u"1"), E);
         R->InsertBefore(Doc->CreateTextNode(u""), E);
         R->AppendChild(Doc->CreateTextNode(u"2"));
         R->AppendChild(Doc->CreateTextNode(u"3"));
         R->Normalize();
         return Render(R);
       },
       "\"1\" e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"} f{\"u\"} \"23\""},
      {"inserted before its text",
       +[](TXMLDocument* Doc, TDOMElement* E) {
         E->InsertBefore(Doc->CreateComment(u"c"), E->GetFirstChild());
         return RenderOf(E);
       },
       "e[b=\xC4\x80 p:a=1]{!\"c\" \"t\xC4\x80\"}"},
      {"text removed",
       +[](TXMLDocument*, TDOMElement* E) {
         E->RemoveChild(E->GetLastChild());
         return RenderOf(E) + (E->HasChildNodes() ? " children" : " empty") + " '" +
                UTF16ToUTF8(E->GetTextContent()) + "'";
       },
       "e[b=\xC4\x80 p:a=1] empty ''"},
      {"text content emptied",
       +[](TXMLDocument*, TDOMElement* E) {
         E->SetTextContent(u"");
         return RenderOf(E) + " " + std::to_string(E->GetChildNodes()->GetCount());
       },
       "e[b=\xC4\x80 p:a=1] 0"},
      {"shallow import",
       +[](TXMLDocument*, TDOMElement* E) {
         TXMLDocument Other;
         TDOMNode* Copy = E->CloneNode(false, &Other);
         std::string Out = RenderOf(Copy);
         Copy->Free();
         return Out + " " + RenderOf(E);
       },
       "e[b=\xC4\x80 p:a=1] e[b=\xC4\x80 p:a=1]{\"t\xC4\x80\"}"},
      {"namespace lookups",
       +[](TXMLDocument*, TDOMElement* E) {
         TDOMNode* F = E->GetNextSibling();
         return UTF16ToUTF8(E->LookupNamespaceURI(u"p")) + " " + UTF16ToUTF8(F->LookupNamespaceURI(u"p")) +
                " " + UTF16ToUTF8(E->GetFirstChild()->LookupNamespaceURI(u"p"));
       },
       "urn:p urn:p urn:p"},
  };
  for (const Case& C : Cases) {
    TLoadResult R = LoadText(Xml, [] {
      TDOMParseOptions O;
      O.Namespaces = true;
      return O;
    }());
    ASSERT_FALSE(R.Failed) << R.What;
    auto* E = static_cast<TDOMElement*>(R.Doc->GetDocumentElement()->GetFirstChild());
    TXMLDocument* Doc = R.Doc.get();
    if (std::string(C.Name) == "import outlives the original document")
      R.Doc.release();
    EXPECT_EQ(C.Act(Doc, E), C.Expected) << C.Name;
  }
}

// A default namespace declared on an element whose attributes are still packed.
TEST(DeferredNodes, NamespaceDeclarationsFoundWhilePacked) {
  TDOMParseOptions Options;
  Options.Namespaces = true;
  TLoadResult R = LoadText("<r xmlns='urn:d' xmlns:p='urn:p'><e>t</e></r>", Options);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* E = R.Doc->GetDocumentElement()->GetFirstChild();
  EXPECT_EQ(UTF16ToUTF8(E->LookupNamespaceURI(u"")), "urn:d");
  EXPECT_EQ(UTF16ToUTF8(R.Doc->GetDocumentElement()->LookupNamespaceURI(u"p")), "urn:p");
  EXPECT_EQ(UTF16ToUTF8(E->LookupNamespaceURI(u"q")), "");
}

// Content copied under entity references comes from entity content that was itself loaded
// with deferred nodes: the copies are whole and read-only, attributes included.
TEST(DeferredNodes, EntityContentCopiesAreReadOnlyThroughout) {
  TLoadResult R = LoadText("<!DOCTYPE r [<!ENTITY x '<e a=\"1\" b=\"\xC4\x80\">t</e><f c=\"2\"/>'>]><r>&x;&x;</r>");
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(Render(R.Doc.get()), "#10 r{&x{e[a=1 b=\xC4\x80]{\"t\"} f[c=2]} &x{e[a=1 b=\xC4\x80]{\"t\"} f[c=2]}}");
  TDOMNode* Ref = R.Doc->GetDocumentElement()->GetLastChild();
  auto* E = static_cast<TDOMElement*>(Ref->GetFirstChild());
  auto* F = static_cast<TDOMElement*>(E->GetNextSibling());
  auto* A = static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(u"a"));
  auto* C = static_cast<TDOMAttr*>(F->GetAttributes()->GetNamedItem(u"c"));
  for (TDOMNode* N : {static_cast<TDOMNode*>(E), E->GetFirstChild(), static_cast<TDOMNode*>(A),
                      A->GetFirstChild(), static_cast<TDOMNode*>(C)})
    EXPECT_TRUE(N->HasFlag(nfReadOnly)) << N->GetNodeType();
  try {
    F->RemoveAttributeNode(C);
    ADD_FAILURE() << "removed an attribute of read-only content";
  } catch (const EDOMError& Ex) {
    EXPECT_EQ(Ex.Code, NO_MODIFICATION_ALLOWED_ERR);
  }
  EXPECT_EQ(RenderOf(F), "f[c=2]");
}

// Many attributes kept packed become one map: every name found once, and the map still
// replaces, adds and removes by name afterwards.
TEST(DeferredNodes, ElementWithManyPackedAttributes) {
  for (uint32_t Count : {70u, 100000u}) {
    std::string Xml = "<e";
    for (uint32_t I = 0; I < Count; ++I)
      Xml += " a" + std::to_string(I) + "='" + std::to_string(I) + (I % 7 == 0 ? "\xC4\x80'" : "'");
    Xml += "/>";
    TLoadResult R = LoadText(Xml);
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMElement* E = R.Doc->GetDocumentElement();
    EXPECT_TRUE(E->HasAttributes());
    TDOMNamedNodeMap* Map = E->GetAttributes();
    ASSERT_EQ(Map->GetLength(), Count);
    for (uint32_t I : {0u, 7u, 63u, 64u, Count - 1}) {
      TDOMNode* A = Map->GetNamedItem(u"a" + UTF8ToUTF16(std::to_string(I)));
      ASSERT_NE(A, nullptr) << I;
      EXPECT_EQ(UTF16ToUTF8(A->GetNodeValue()), std::to_string(I) + (I % 7 == 0 ? "\xC4\x80" : "")) << I;
    }
    TDOMAttr* Replacement = R.Doc->CreateAttribute(u"a5");
    Replacement->SetNodeValue(u"new");
    TDOMAttr* Old = E->SetAttributeNode(Replacement);
    ASSERT_NE(Old, nullptr);
    EXPECT_EQ(UTF16ToUTF8(Old->GetNodeValue()), "5");
    E->SetAttributeNode(R.Doc->CreateAttribute(u"added"));
    E->RemoveAttributeNode(static_cast<TDOMAttr*>(Map->GetNamedItem(u"a6")));
    EXPECT_EQ(Map->GetLength(), Count);
    EXPECT_EQ(UTF16ToUTF8(Map->GetNamedItem(u"a5")->GetNodeValue()), "new");
    EXPECT_EQ(Map->GetNamedItem(u"a6"), nullptr);
    EXPECT_NE(Map->GetNamedItem(u"added"), nullptr);
    // Sorted by name and never twice.
    for (uint32_t I = 1; I < Map->GetLength(); ++I)
      EXPECT_GT(Map->GetItem(I - 1)->CompareName(Map->GetItem(I)->GetNodeName()), 0) << I;
  }
}

}  // namespace skarvel::testing
