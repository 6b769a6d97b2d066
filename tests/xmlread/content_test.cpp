// Content and tree building: the trees made from content under each option that shapes them,
// every well-formedness error of content with its message and position, the partial tree a
// fatal error leaves, the element stack under deep nesting, and fragment content.
#include <gtest/gtest.h>

#include "harness.h"
#include "loadhelper.h"

namespace skarvel::testing {
namespace {

struct TreeCase {
  const char* Xml;
  TDOMParseOptions Options;
  const char* Tree;
};

const TDOMParseOptions Defaults;
const TDOMParseOptions Preserve = WithOptions(true);
const TDOMParseOptions NoComments = WithOptions(false, true);
const TDOMParseOptions CDataText = WithOptions(false, false, true);
const TDOMParseOptions Expand = Expanding();

// Loads every case with its options and expects it to load into its tree.
void ExpectTrees(std::span<const TreeCase> Cases) {
  for (const TreeCase& C : Cases) {
    TLoadResult R = LoadText(C.Xml, C.Options);
    EXPECT_FALSE(R.Failed) << C.Xml << ": " << R.What;
    EXPECT_EQ(Render(R.Doc.get()), C.Tree) << C.Xml;
  }
}

TEST(ContentTree, TextWhitespaceAndMarkup) {
  const TreeCase Cases[] = {
      // Whitespace after a start tag is skipped, trailing whitespace kept, whitespace-only
      // text dropped unless preserved.
      {"<a>  x </a>", Defaults, "a{\"x \"}"},
      {"<a> <b/> </a>", Defaults, "a{b}"},
      {"<a><b/>\n \t<c/>\n  x</a>", Defaults, "a{b c \"\n  x\"}"},
      {"<a> <b/> </a>", Preserve, "a{\" \" b \" \"}"},
      {"<a>\n  x\n</a>", Defaults, "a{\"x\n\"}"},
      {"<a>\r\n x\ry\r\n</a>", Defaults, "a{\"x\ny\n\"}"},
      {"<a>&#32;</a>", Defaults, "a{\" \"}"},
      {"<a> &#32; </a>", Defaults, "a{\"  \"}"},
      {"<a>&lt;&#65;&gt;&amp;&apos;&quot;&#x42;</a>", Defaults, "a{\"<A>&'\"B\"}"},
      {"<a>x<!--c-->y</a>", Defaults, "a{\"x\" !\"c\" \"y\"}"},
      {"<a>x<!--c-->y</a>", NoComments, "a{\"xy\"}"},
      {"<a><!--c-->y</a>", NoComments, "a{\"y\"}"},
      {"<a>x<!-- a - b -->y<!---->z</a>", Defaults, "a{\"x\" !\" a - b \" \"y\" !\"\" \"z\"}"},
      {"<a>x<?pi  data ?>y<?q?></a>", Defaults, "a{\"x\" ?pi\"data \" \"y\" ?q\"\"}"},
      {"<a>]]</a>", Defaults, "a{\"]]\"}"},
      {"<a>]></a>", Defaults, "a{\"]>\"}"},
      {"<a>a>b</a>", Defaults, "a{\"a>b\"}"},
      // A ">" is text like any other character, even standing alone.
      {"<a>></a>", Defaults, "a{\">\"}"},
      {"<a> > </a>", Defaults, "a{\"> \"}"},
      // CDATA sections: nodes of their own, or part of the text around them.
      {"<a>x<![CDATA[<&>]]>y</a>", Defaults, "a{\"x\" C\"<&>\" \"y\"}"},
      {"<a>x<![CDATA[<&>]]>y</a>", CDataText, "a{\"x<&>y\"}"},
      {"<a><![CDATA[]]></a>", Defaults, "a{C\"\"}"},
      {"<a><![CDATA[ ]]></a>", Defaults, "a{C\" \"}"},
      {"<a><![CDATA[x]]><![CDATA[y]]></a>", Defaults, "a{C\"x\" C\"y\"}"},
      {"<a><![CDATA[]]]]>></a>", Defaults, "a{C\"]]\" \">\"}"},
      {"<a><![CDATA[a]b]]c]]></a>", Defaults, "a{C\"a]b]]c\"}"},
      // Merged into the text, a section ends only at a terminator of its own units, and the
      // text after it is tested on its own units too.
      {"<a>x]<![CDATA[]>]]></a>", CDataText, "a{\"x]]>\"}"},
      {"<a>x]]<![CDATA[>]]></a>", CDataText, "a{\"x]]>\"}"},
      {"<a><![CDATA[]]]]>></a>", CDataText, "a{\"]]>\"}"},
      // A section's content is kept when merged, as it is as a node of its own.
      {"<a><![CDATA[ ]]></a>", CDataText, "a{\" \"}"},
      // Elements, empty elements and the cursor.
      {"<r><a/><b></b><c>t</c></r>", Defaults, "r{a b c{\"t\"}}"},
      {"<r><a/>x</r>", Defaults, "r{a \"x\"}"},
      {"<a >x</a >", Defaults, "a{\"x\"}"},
      {"<a\n/>", Defaults, "a"},
      {"<!--c--><?p d?><a/><!--e--> <?q?>\n", Defaults, "!\"c\" ?p\"d\" a !\"e\" ?q\"\""},
      {"<!--c--><a/>", NoComments, "a"},
  };
  ExpectTrees(Cases);
}

TEST(ContentTree, Attributes) {
  const TreeCase Cases[] = {
      {"<a b='1' c=\"2\"/>", Defaults, "a[b=1 c=2]"},
      {"<a zz='1' b='2' aaa='3'/>", Defaults, "a[b=2 zz=1 aaa=3]"},
      {"<a b = '1'\n c\t=\"x'y\" d='x\"y'/>", Defaults, "a[b=1 c=x'y d=x\"y]"},
      {"<a b='x\ty\nz'/>", Defaults, "a[b=x y z]"},
      {"<a b='x\r\ny'/>", Defaults, "a[b=x y]"},
      {"<a b='x&#9;y&#10;z'/>", Defaults, "a[b=x\ty\nz]"},
      {"<a b='  p   q  '/>", Defaults, "a[b=  p   q  ]"},
      {"<a b='&lt;&amp;&#x26;&gt;'/>", Defaults, "a[b=<&&>]"},
      {"<a b='a>b'/>", Defaults, "a[b=a>b]"},
      {"<a b=''/>", Defaults, "a[b=]"},
      {"<r><a b='1'/><a c='2'>t</a></r>", Defaults, "r{a[b=1] a[c=2]{\"t\"}}"},
  };
  ExpectTrees(Cases);
}

TEST(ContentTree, AttributeNodesAreSpecifiedWithOneTextChild) {
  TLoadResult R = LoadText("<a b='xy' c=''/>");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNamedNodeMap* Map = R.Doc->GetDocumentElement()->GetAttributes();
  auto* B = static_cast<TDOMAttr*>(Map->GetNamedItem(u"b"));
  auto* C = static_cast<TDOMAttr*>(Map->GetNamedItem(u"c"));
  ASSERT_TRUE(B && C);
  EXPECT_TRUE(B->GetSpecified());
  ASSERT_NE(B->GetFirstChild(), nullptr);
  EXPECT_EQ(B->GetFirstChild(), B->GetLastChild());
  EXPECT_FALSE(C->HasChildNodes());
  EXPECT_EQ(B->GetOwnerElement(), R.Doc->GetDocumentElement());
}

// Loaded attributes are kept packed until something asks for them: whatever is asked first,
// the element answers as if they had been nodes from the start.
TEST(ContentTree, LoadedAttributesAnswerAlikeWhateverIsAskedFirst) {
  const char* Xml =
      "<!DOCTYPE r [<!ATTLIST e d CDATA 'dv' t NMTOKENS #IMPLIED>]>"
      "<r xmlns:p='urn:p'><e p:z='1' t=' a  b ' b='x&lt;y' l='caf\xC3\xA9' w='\xCE\xA9\xC3\xA9'/></r>";
  // As rendered, the attributes in map order, the default included.
  const char* Loaded = "e[b=x<y d=dv l=caf\xC3\xA9 t=a b w=\xCE\xA9\xC3\xA9 p:z=1]";
  TDOMParseOptions Options;
  Options.Namespaces = true;
  struct Case {
    const char* Name;
    std::string (*FirstUse)(TDOMElement* E);
    const char* Expected;
  };
  static auto RenderOf = +[](TDOMNode* N) {
    std::string Out;
    RenderNode(N, Out);
    return Out;
  };
  const Case Cases[] = {
      {"render", +[](TDOMElement* E) { return RenderOf(E); }, Loaded},
      {"has attributes", +[](TDOMElement* E) { return std::string(E->HasAttributes() ? "yes" : "no"); },
       "yes"},
      {"clone", +[](TDOMElement* E) { return RenderOf(E->CloneNode(true)); }, Loaded},
      {"import without defaults",
       +[](TDOMElement* E) {
         TXMLDocument Other;
         TDOMNode* Copy = E->CloneNode(true, &Other);
         std::string Out = RenderOf(Copy);
         Copy->Free();
         return Out;
       },
       "e[b=x<y l=caf\xC3\xA9 t=a b w=\xCE\xA9\xC3\xA9 p:z=1]"},
      {"namespace of an attribute",
       +[](TDOMElement* E) {
         return UTF16ToUTF8(E->GetAttributes()->GetNamedItem(u"p:z")->GetNamespaceURI());
       },
       "urn:p"},
      {"specified and types",
       +[](TDOMElement* E) {
         auto* D = static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(u"d"));
         auto* T = static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(u"t"));
         return std::string(D->GetSpecified() ? "d specified" : "d default") +
                (T->GetDataType() == dtNmTokens ? " t nmtokens" : " t other") +
                (T->GetOwnerElement() == E ? " owned" : " unowned");
       },
       "d default t nmtokens owned"},
      {"remove restores the default",
       +[](TDOMElement* E) {
         E->RemoveAttributeNode(static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(u"d")))->Free();
         return RenderOf(E);
       },
       Loaded},
      {"normalize", +[](TDOMElement* E) { E->Normalize(); return RenderOf(E); }, Loaded},
      {"free", +[](TDOMElement* E) { E->Free(); return std::string("freed"); }, "freed"},
  };
  for (const Case& C : Cases) {
    TLoadResult R = LoadText(Xml, Options);
    ASSERT_FALSE(R.Failed) << R.What;
    auto* E = static_cast<TDOMElement*>(R.Doc->GetDocumentElement()->GetFirstChild());
    EXPECT_EQ(C.FirstUse(E), C.Expected) << C.Name;
    if (std::string(C.Name) != "free") {
      EXPECT_EQ(RenderOf(E), Loaded) << C.Name;
    }
  }
}

// An element whose only child is text keeps it packed until its children are asked for:
// whatever is done first, the element behaves as if the text node had been there all along.
TEST(ContentTree, PackedTextAnswersAlikeWhateverIsDoneFirst) {
  struct Case {
    const char* Name;
    std::string (*FirstUse)(TDOMElement* E);
    const char* Expected;  // what FirstUse returns
    const char* Tree;      // the element's rendering afterwards
  };
  static auto RenderOf = +[](TDOMNode* N) {
    std::string Out;
    RenderNode(N, Out);
    return Out;
  };
  const Case Cases[] = {
      {"text content", +[](TDOMElement* E) { return UTF16ToUTF8(E->GetTextContent()); }, "caf\xC3\xA9 \xCE\xA9",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"has children", +[](TDOMElement* E) { return std::string(E->HasChildNodes() ? "yes" : "no"); }, "yes",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"same node twice",
       +[](TDOMElement* E) {
         TDOMNode* First = E->GetLastChild();
         return std::string(First == E->GetFirstChild() && First->GetParentNode() == E ? "same" : "other");
       },
       "same", "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"child list", +[](TDOMElement* E) { return std::to_string(E->GetChildNodes()->GetCount()); }, "1",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"append after it",
       +[](TDOMElement* E) {
         E->AppendChild(E->GetOwnerDocument()->CreateElement(u"n"));
         return std::string("appended");
       },
       "appended", "e{\"caf\xC3\xA9 \xCE\xA9\" n}"},
      {"set text content",
       +[](TDOMElement* E) {
         E->SetTextContent(u"new");
         return std::string("set");
       },
       "set", "e{\"new\"}"},
      {"deep clone", +[](TDOMElement* E) { return RenderOf(E->CloneNode(true)); }, "e{\"caf\xC3\xA9 \xCE\xA9\"}",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"shallow clone", +[](TDOMElement* E) { return RenderOf(E->CloneNode(false)); }, "e",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"parent text content",
       +[](TDOMElement* E) { return UTF16ToUTF8(E->GetParentNode()->GetTextContent()); }, "caf\xC3\xA9 \xCE\xA9x",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
      {"normalize", +[](TDOMElement* E) { E->Normalize(); return std::string("done"); }, "done",
       "e{\"caf\xC3\xA9 \xCE\xA9\"}"},
  };
  for (const Case& C : Cases) {
    TLoadResult R = LoadText("<r><e>caf\xC3\xA9 \xCE\xA9</e><f>x</f></r>");
    ASSERT_FALSE(R.Failed) << R.What;
    auto* E = static_cast<TDOMElement*>(R.Doc->GetDocumentElement()->GetFirstChild());
    EXPECT_EQ(C.FirstUse(E), C.Expected) << C.Name;
    EXPECT_EQ(RenderOf(E), C.Tree) << C.Name;
  }
  // Released before its children were ever asked for, alone and with its parent.
  TLoadResult R = LoadText("<r><e>t</e><f>u</f></r>");
  R.Doc->GetDocumentElement()->GetFirstChild()->Free();
  R.Doc->GetDocumentElement()->Free();
}

TEST(ContentTree, PackedTextInsideReadOnlyContentIsReadOnly) {
  TLoadResult R = LoadText("<!DOCTYPE r [<!ENTITY x '<e>t</e>'>]><r>&x;</r>");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* E = R.Doc->GetDocumentElement()->GetFirstChild()->GetFirstChild();
  ASSERT_EQ(Render(E->GetParentNode()), "e{\"t\"}");
  EXPECT_TRUE(E->GetFirstChild()->HasFlag(nfReadOnly));
}

TEST(ContentErrors, MessagesAndPositions) {
  const TErrorCase Cases[] = {
      {"<a>]]></a>", "Literal ']]>' is not allowed in text", 1, 4},
      {"<a>xy]]>z</a>", "Literal ']]>' is not allowed in text", 1, 6},
      {"<a>\n  x]]></a>", "Literal ']]>' is not allowed in text", 2, 4},
      {"<a><![CDATA[x</a>", "Unterminated CDATA section", 1, 13},
      {"<a>t<![CDATA[x</a>", "Unterminated CDATA section", 1, 14},
      {"<a><![CDATA[\nx]]</a>", "Unterminated CDATA section", 1, 13},
      {"<a><![CDAT[x]]></a>", "Expected \"[CDATA[\"", 1, 6},
      {"<a>", "End-tag is missing for 'a'", 1, 4},
      {"<a>\n<b>x\n", "End-tag is missing for 'b'", 3, 1},
      {"<a><b/>", "End-tag is missing for 'a'", 1, 8},
      {"<a></b>", "Unmatching element end tag (expected \"</a>\")", 1, 6},
      {"<a><b></bb></a>", "Unmatching element end tag (expected \"</b>\")", 1, 9},
      // Lines and columns after whitespace between tags, which is passed without a report.
      {"<a>\n  <b/>\n\t<c></d></a>", "Unmatching element end tag (expected \"</c>\")", 3, 7},
      {"<a><b/>\r\n <c></d></a>", "Unmatching element end tag (expected \"</c>\")", 2, 7},
      {"<a><b/>\n  x]]></a>", "Literal ']]>' is not allowed in text", 2, 4},
      {"<a></a x>", "Expected \">\"", 1, 8},
      {"<a b='1' b='2'/>", "Duplicate attribute", 1, 10},
      {"<a b='1' c='2' b='3'/>", "Duplicate attribute", 1, 16},
      {"<a b='1'c='2'/>", "Expected whitespace", 1, 9},
      {"<a b='x<y'/>", "Character '<' is not allowed in attribute value", 1, 8},
      {"<a b='xy", "Literal has no closing quote", 1, 7},
      {"<a b=\"x'/>", "Literal has no closing quote", 1, 7},
      {"<a>< b/></a>", "Whitespace is not allowed here", 1, 5},
      {"<a><1/></a>", "Name starts with invalid character", 1, 5},
      {"<a><&/></a>", "Name starts with invalid character", 1, 5},
      {"<a b>", "Expected \"=\"", 1, 5},
      {"<a b=1>", "Expected single or double quote", 1, 6},
      {"<a/ >", "Expected \">\"", 1, 4},
      {"<a", "Expected whitespace", 1, 3},
      {"<a b='1'", "Expected whitespace", 1, 9},
      {"<a><!DOCTYPE a></a>", "Markup declaration is not allowed here", 1, 6},
      {"<a><!-x--></a>", "Expected \"--\"", 1, 6},
      // References in content and in attribute values.
      {"<a>&e;</a>", "Reference to undefined entity 'e'", 1, 4},
      {"<a>x &LT; y</a>", "Reference to undefined entity 'LT'", 1, 6},
      {"<a b='x&e;'/>", "Reference to undefined entity 'e'", 1, 8},
      {"<a>&#0;</a>", "Invalid character reference", 1, 7},
      {"<a>&#X41;</a>", "Invalid character reference", 1, 6},
      {"<a>&#xD800;</a>", "Invalid character reference", 1, 11},
      {"<a>&#1;</a>", "Invalid character reference", 1, 7},
      // Digits stop being read after the one that takes the value past #x10FFFF.
      {"<a>&#x1100000;</a>", "Invalid character reference", 1, 13},
      {"<a>&#11141120;</a>", "Invalid character reference", 1, 13},
      {"<a>&#;</a>", "Invalid character reference", 1, 6},
      {"<a>&#x;</a>", "Invalid character reference", 1, 7},
      {"<a>&#65x;</a>", "Expected \";\"", 1, 8},
      {"<a>&amp y</a>", "Expected \";\"", 1, 8},
      {"<a>& y</a>", "Whitespace is not allowed here", 1, 5},
      {"<a b='&#0;'/>", "Invalid character reference", 1, 10},
      {"<a>\x01</a>", "Invalid character", 1, 4},
  };
  ExpectFatalErrors(Cases);
}

// Long attribute lists are checked through an index: duplicates are found wherever they stand.
TEST(ContentErrors, DuplicateAttributesInLongLists) {
  auto Tag = [](int Count, int Repeat) {
    std::string Xml = "<a";
    for (int I = 0; I < Count; ++I)
      Xml += " n" + std::to_string(I) + "=''";
    if (Repeat >= 0)
      Xml += " n" + std::to_string(Repeat) + "=''";
    return Xml + "/>";
  };
  for (int Count : {15, 16, 17, 40, 2000}) {
    TLoadResult Fine = LoadText(Tag(Count, -1));
    EXPECT_FALSE(Fine.Failed) << Count << ": " << Fine.What;
    EXPECT_EQ(Fine.Doc->GetDocumentElement()->GetAttributes()->GetLength(), uint32_t(Count));
    for (int Repeat : {0, Count / 2, Count - 1}) {
      std::string Xml = Tag(Count, Repeat);
      TLoadResult R = LoadText(Xml);
      EXPECT_EQ(R.Message, "Duplicate attribute") << Count << " " << Repeat;
      EXPECT_EQ(size_t(R.LinePos), Xml.size() - 5 - std::to_string(Repeat).size()) << Count << " " << Repeat;
    }
  }
}

TEST(ContentErrors, CommentsAndPIsInContent) {
  const TErrorCase Cases[] = {
      {"<a><!-- x", "Unterminated comment", 1, 8},
      {"<a><!-- a -- b --></a>", "Expected \">\"", 1, 13},
      {"<a><?pi x", "Unterminated processing instruction", 1, 9},
      {"<a><?pi", "Expected whitespace", 1, 8},
      {"<a><?xml version='1.0'?></a>", "XML declaration is not allowed here", 1, 6},
      {"<a><?XmL x?></a>", "'xml' is a reserved word; it must be lowercase", 1, 6},
      {"<a><?\?></a>", "Name starts with invalid character", 1, 6},
  };
  ExpectFatalErrors(Cases);
  // With comments ignored, a comment after text is read and dropped by the text scan.
  const TErrorCase Ignored[] = {
      {"<a>x<!-- y", "Unterminated comment", 1, 9},
      {"<a>x<!-- a -- b --></a>", "Expected \">\"", 1, 14},
  };
  ExpectFatalErrors(Ignored, NoComments);
}

// A PI whose target starts with xml is not the reserved target; its data follows whitespace.
TEST(ContentTree, PITargetsBeginningWithXml) {
  TLoadResult R = LoadText("<?xml-stylesheet href='s.css'?><a><?xmlfoo?></a>");
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(Render(R.Doc.get()), "?xml-stylesheet\"href='s.css'\" a{?xmlfoo\"\"}");
}

TEST(ContentPartialTree, NodesReadBeforeTheErrorStay) {
  const struct {
    const char* Xml;
    const char* Tree;
  } Cases[] = {
      // The text collected in the failing scan is never reported.
      {"<r><a>x</a><b>y<c/>z&#0;</b></r>", "r{a{\"x\"} b{\"y\" c}}"},
      {"<r><a b='1'>t<!--c--><d/></a><e></f></r>", "r{a[b=1]{\"t\" !\"c\" d} e}"},
      {"<r><a b='1' b='2'/></r>", "r"},
      {"<!--c--><r>t<x/>", "!\"c\" r{\"t\" x}"},
      // Text cut off by the end of input is complete and stays.
      {"<r><a>x</a>tail", "r{a{\"x\"} \"tail\"}"},
      {"<r><a>x&lt;", "r{a{\"x<\"}}"},
      // An element's first text, held back to see whether it is the only child, stays too.
      {"<r><e>text</r>", "r{e{\"text\"}}"},
      {"<r><e>text<!-x--></e></r>", "r{e{\"text\"}}"},
      {"<r><e>text", "r{e{\"text\"}}"},
  };
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(C.Xml);
    EXPECT_TRUE(R.Failed) << C.Xml;
    EXPECT_EQ(Render(R.Doc.get()), C.Tree) << C.Xml;
  }
}

// Records of open elements survive the stack's growth: end tags deep down still compare with
// the right names, and attributes of deep tags land on the right elements.
TEST(ContentNesting, StackGrowthKeepsOpenElements) {
  std::string Xml, Close, Tree, TreeEnd;
  for (int D = 0; D < 70; ++D) {
    std::string N = "e" + std::to_string(D);
    Xml += "<" + N + " a='" + std::to_string(D) + "' b='x'>";
    Close = "</" + N + ">" + Close;
    Tree += N + "[a=" + std::to_string(D) + " b=x]{";
    TreeEnd += "}";
  }
  TLoadResult R = LoadText(Xml + "t" + Close);
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(Render(R.Doc.get()), Tree + "\"t\"" + TreeEnd);

  TLoadResult Bad = LoadText(Xml + "</e68>");
  EXPECT_EQ(Bad.Message, "Unmatching element end tag (expected \"</e69>\")");
  TLoadResult Open = LoadText(Xml + "</e69>");
  EXPECT_EQ(Open.Message, "End-tag is missing for 'e68'");
}

// No recursion per element, in the reader or in the tree: a million levels load.
TEST(ContentNesting, MillionDeepDocumentLoads) {
  const int Depth = 1000000;
  std::string Xml;
  Xml.reserve(size_t(Depth) * 7 + 16);
  for (int I = 0; I < Depth; ++I)
    Xml += "<d>";
  Xml += "bottom";
  for (int I = 0; I < Depth; ++I)
    Xml += "</d>";
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.What;
  int Levels = 0;
  TDOMNode* N = R.Doc->GetDocumentElement();
  for (; N && N->GetNodeType() == ELEMENT_NODE; N = N->GetFirstChild())
    ++Levels;
  EXPECT_EQ(Levels, Depth);
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(N->GetNodeValue(), u"bottom");
}

// Attribute values keep entity references as chunks unless entities are expanded: the value is
// the expanded text either way, the attribute's children differ.
TEST(ContentEntities, ReferencesInAttributeValues) {
  const char* Xml = "<!DOCTYPE d [<!ENTITY e 'E'>]><d b='x&e;y' c='&e;' f='&#38;e;'/>";
  const struct {
    TDOMParseOptions Options;
    const char* B;
    const char* C;
  } Cases[] = {
      {Defaults, "\"x\" &e{\"E\"} \"y\"", "&e{\"E\"}"},
      {Expand, "\"xEy\"", "\"E\""},
  };
  for (const auto& K : Cases) {
    TLoadResult R = LoadText(Xml, K.Options);
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMNamedNodeMap* Map = R.Doc->GetDocumentElement()->GetAttributes();
    TDOMNode* B = Map->GetNamedItem(u"b");
    TDOMNode* C = Map->GetNamedItem(u"c");
    TDOMNode* F = Map->GetNamedItem(u"f");
    ASSERT_TRUE(B && C && F);
    EXPECT_EQ(B->GetNodeValue(), u"xEy");
    EXPECT_EQ(C->GetNodeValue(), u"E");
    // A character reference producing "&" is text, not the start of a reference.
    EXPECT_EQ(F->GetNodeValue(), u"&e;");
    EXPECT_EQ(Render(B), K.B);
    EXPECT_EQ(Render(C), K.C);
  }
}

TEST(ContentEntities, ReferencesInContent) {
  const TreeCase Cases[] = {
      {"<!DOCTYPE d [<!ENTITY e 'E'>]><d>x&e;y</d>", Defaults, "#10 d{\"x\" &e{\"E\"} \"y\"}"},
      {"<!DOCTYPE d [<!ENTITY e 'E'>]><d>x&e;y</d>", Expand, "#10 d{\"xEy\"}"},
      {"<!DOCTYPE d [<!ENTITY e '<a>t</a>'>]><d>&e;</d>", Expand, "#10 d{a{\"t\"}}"},
  };
  ExpectTrees(Cases);
  // An element opened in an entity's text must be closed there.
  TLoadResult R = LoadText("<!DOCTYPE d [<!ENTITY e '<a>'>]><d>&e;</a></d>", Expand);
  EXPECT_EQ(R.Message, "End-tag is missing for 'a'");
  R = LoadText("<!DOCTYPE d [<!ENTITY e '</d>'>]><d>&e;", Expand);
  EXPECT_EQ(R.Message, "End-tag is not allowed here");
}

// Where declarations may be missing (an external subset that could not be read), a reference
// to an undeclared entity is kept by its name, also under expansion, with nothing inside.
TEST(ContentEntities, UndeclaredEntitiesWhereDeclarationsMayBeMissing) {
  const char* Xml = "<!DOCTYPE d SYSTEM 'skarvel-no-such-subset.dtd'><d b='x&u;y'>t&u;</d>";
  for (const TDOMParseOptions& O : {Defaults, Expand}) {
    TLoadResult R = LoadText(Xml, O);
    ASSERT_FALSE(R.Failed) << R.What;
    EXPECT_EQ(Render(R.Doc.get()), "#10 d[b=xy]{\"t\" &u}");
    EXPECT_EQ(Render(R.Doc->GetDocumentElement()->GetAttributes()->GetNamedItem(u"b")), "\"x\" &u \"y\"");
  }
}

// Values of attributes declared with a type other than CDATA are normalised by the reader; the
// attribute's text child holds the normalised value.
TEST(ContentTree, DeclaredTypesNormaliseAttributeValues) {
  TLoadResult R = LoadText(
      "<!DOCTYPE a [<!ATTLIST a b NMTOKENS #IMPLIED c CDATA #IMPLIED e NMTOKEN #IMPLIED f NMTOKENS #IMPLIED>]>"
      "<a b='  p   q  ' c='  p   q  ' d='  p  ' e='pq' f='p '/>");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNamedNodeMap* Map = R.Doc->GetDocumentElement()->GetAttributes();
  const struct {
    const char16_t* Name;
    const char16_t* Text;
  } Cases[] = {{u"b", u"p q"}, {u"c", u"  p   q  "}, {u"d", u"  p  "}, {u"e", u"pq"}, {u"f", u"p"}};
  for (const auto& C : Cases) {
    TDOMNode* A = Map->GetNamedItem(C.Name);
    ASSERT_TRUE(A && A->GetFirstChild());
    EXPECT_EQ(A->GetFirstChild()->GetNodeValue(), C.Text);
  }
}

// Line 1 of the documents below: an element a that must hold a b, so that its end and any
// text in it are reported when validating.
const char* const ValidityDTD = "<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]>\n";

// Validity reports about an element's end point at the name in its end tag, also when text
// was reported just before the tag.
TEST(ContentEndTag, ValidityReportsPointAtTheEndTagName) {
  const struct {
    const char* Body;
    int32_t LinePos;
  } Cases[] = {{"<a></a>", 6}, {"<a><!--c--></a>", 14}, {"<a> </a>", 7}, {"<a>\n </a>", 4}};
  TDOMParseOptions Options = WithOptions(true);
  Options.Validate = true;
  for (const auto& C : Cases) {
    TCollected R = LoadCollecting(std::string(ValidityDTD) + C.Body, Options, "file:///v.xml");
    ASSERT_FALSE(R.Result.Failed) << C.Body << ": " << R.Result.What;
    ASSERT_EQ(R.Reports.size(), 1u) << C.Body;
    EXPECT_EQ(R.Reports[0].Message, "Element 'a' is missing required sub-elements") << C.Body;
    EXPECT_EQ(R.Reports[0].LinePos, C.LinePos) << C.Body;
  }
}

// Reports about a text point at its start, also when a comment inside it was dropped or a
// CDATA section merged into it.
TEST(ContentTree, TextReportsPointAtTheTextStart) {
  const struct {
    const char* Body;
    TDOMParseOptions Options;
    int32_t LinePos;
  } Cases[] = {
      {"<a>x<!--c-->y<b/></a>", WithOptions(false), 4},
      {"<a>x<!--c-->y<b/></a>", WithOptions(false, true), 4},
      {"<a>x<![CDATA[y]]>z<b/></a>", WithOptions(false, false, true), 4},
      {"<a><![CDATA[y]]>z<b/></a>", WithOptions(false, false, true), 4},
  };
  for (const auto& C : Cases) {
    TDOMParseOptions Options = C.Options;
    Options.Validate = true;
    TCollected R = LoadCollecting(std::string(ValidityDTD) + C.Body, Options, "file:///v.xml");
    ASSERT_FALSE(R.Result.Failed) << C.Body << ": " << R.Result.What;
    ASSERT_FALSE(R.Reports.empty()) << C.Body;
    EXPECT_EQ(R.Reports[0].Message, "Character data is not allowed in element-only content") << C.Body;
    EXPECT_EQ(R.Reports[0].LinePos, C.LinePos) << C.Body;
  }
}

// A reader that parses text held in memory as the content of a node.
class TFragmentReader : public TTestReader {
public:
  using TXMLTextReader::FNodeStack;
  using TXMLTextReader::ProcessFragment;
};

// The report records serve one tag at a time: their number follows the attributes of the
// largest tag (doubling when the record after the last attribute would be needed), never the
// nesting depth.
TEST(ContentNesting, RecordsFollowAttributesNotDepth) {
  const struct {
    int Depth;
    int Attributes;  // on the innermost element
    size_t Records;
  } Cases[] = {{1, 0, 16}, {40, 0, 16}, {3000, 2, 16}, {2, 14, 16}, {2, 15, 32}, {50, 31, 64}};
  for (const auto& C : Cases) {
    TXMLDocument Doc;
    std::u16string Text;
    for (int I = 1; I < C.Depth; ++I)
      Text += u"<e>";
    Text += u"<i";
    for (int I = 0; I < C.Attributes; ++I)
      Text += u" a" + UTF8ToUTF16(std::to_string(I)) + u"='v'";
    Text += u"/>";
    for (int I = 1; I < C.Depth; ++I)
      Text += u"</e>";
    TFragmentReader R;
    TDOMElement* Owner = Doc.CreateElement(u"o");
    R.ProcessFragment(new TXMLCharSource(Text), Owner);
    EXPECT_EQ(R.FNodeStack.size(), C.Records) << C.Depth << " " << C.Attributes;
    // The innermost element came out whole, at its depth.
    TDOMNode* Node = Owner;
    for (int I = 0; I < C.Depth; ++I)
      Node = Node->GetFirstChild();
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Node->GetNodeName(), u"i");
    EXPECT_EQ(Node->GetAttributes()->GetLength(), uint32_t(C.Attributes));
  }
}

// A name that came at the same place last time is compared with the input in place. Where the
// input only begins like it, the name is read as usual.
TEST(ContentNames, ExpectedNamesThatDoNotFollow) {
  TDOMParseOptions Namespaces;
  Namespaces.Namespaces = true;
  const TreeCase Cases[] = {
      {"<r><a x='1'/><a xy='2'/><a x='3'/></r>", Defaults, "r{a[x=1] a[xy=2] a[x=3]}"},
      {"<r><a x='1' y='2'/><a y='1' x='2'/></r>", Defaults, "r{a[x=1 y=2] a[x=2 y=1]}"},
      {"<r><a x='1'/><a x:y='2'/><a x\u00e9='3'/></r>", Defaults, "r{a[x=1] a[x:y=2] a[x\u00e9=3]}"},
      {"<r xmlns:x='u'><a x='1'/><a x:y='2'/></r>", Namespaces, "r[xmlns:x=u]{a[x=1] a[x:y=2]}"},
      {"<r><ab/><a/><ab/><abc/><a:b/><a\u00e9/></r>", Defaults, "r{ab a ab abc a:b a\u00e9}"},
      {"<r><a><b/></a><a><bc/><b/></a></r>", Defaults, "r{a{b} a{bc b}}"},
  };
  ExpectTrees(Cases);

  // Reports after an expected name point where they point after a name read as usual.
  const TErrorCase Errors[] = {
      {"<r><a b='1' c='2'/><a b='1' b='2'/></r>", "Duplicate attribute", 1, 29},
      {"<r><a b='1'/><a b '1'/></r>", "Expected \"=\"", 1, 19},
      {"<r><a/><a></b></r>", "Unmatching element end tag (expected \"</a>\")", 1, 13},
  };
  ExpectFatalErrors(Errors);
}

// An expected name may stand across the end of the reader's buffer: shifted by one unit at a
// time, every split of the repeated tags falls on a buffer end somewhere.
TEST(ContentNames, ExpectedNamesAcrossBufferEnds) {
  for (int Shift = 0; Shift < 21; ++Shift) {
    std::string Xml = "<r>" + std::string(size_t(Shift), 'x');
    std::string Tree = "r{" + (Shift > 0 ? "\"" + std::string(size_t(Shift), 'x') + "\" " : std::string());
    for (int I = 0; I < 400; ++I) {
      Xml += "<abc def='1' gh='2'/>";
      Tree += "abc[gh=2 def=1] ";  // the map's order
    }
    Tree.back() = '}';
    TLoadResult R = LoadText(Xml + "</r>");
    ASSERT_FALSE(R.Failed) << Shift << ": " << R.What;
    EXPECT_TRUE(Render(R.Doc.get()) == Tree) << Shift;
  }
}

TEST(ContentFragment, ContentOfAnOwnerNode) {
  TXMLDocument Doc;
  TDOMElement* Owner = Doc.CreateElement(u"owner");
  DOMString Text = u"a<b x='1'/>c<!--k-->";
  {
    TFragmentReader R;
    R.ProcessFragment(new TXMLCharSource(Text), Owner);
  }
  EXPECT_EQ(Render(Owner), "\"a\" b[x=1] \"c\" !\"k\"");

  DOMString Stray = u"a</b>";
  TFragmentReader R;
  EXMLReadError E = ExpectReadError([&] { R.ProcessFragment(new TXMLCharSource(Stray), Doc.CreateElement(u"o")); });
  EXPECT_EQ(E.FErrorMessage, "End-tag is not allowed here");
  EXPECT_EQ(E.FLinePos, 3);

  DOMString Open = u"<b>x";
  TFragmentReader R2;
  E = ExpectReadError([&] { R2.ProcessFragment(new TXMLCharSource(Open), Doc.CreateElement(u"o")); });
  EXPECT_EQ(E.FErrorMessage, "End-tag is missing for 'b'");
}

}  // namespace
}  // namespace skarvel::testing
