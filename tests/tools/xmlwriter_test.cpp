// Writing nodes as XML: what is written reads back to the same canonical form, and the
// details a reader would otherwise lose or change (escapes, CDATA ends, entity references,
// attribute order, defaults) come out as they should.
#include "dom/xmlwriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dom/dom.h"
#include "tests/xmlread/loadhelper.h"
#include "tools/canonical.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"

using namespace skarvel;

namespace {

using skarvel::testing::LoadDocument;

std::string Written(TDOMNode* Node) { return UTF16ToUTF8(WriteNodeXML(Node)); }

TEST(XMLWriter, RootReadsBackToTheSameCanonicalForm) {
  const char* const Docs[] = {
      "<a/>",
      "<a zz='1' b='2' aaa='3'>text</a>",
      "<catalog><book id='b1' lang='en'><title>T &amp; U &lt;x&gt;</title></book>"
      "<book id='b2'><title>V</title><!-- note --><?pi some data?><?empty?></book></catalog>",
      "<a q='say \"hi\" &amp; &lt;go&gt;' t='a&#9;b&#10;c&#13;d'>x&#13;y</a>",
      "<a><![CDATA[<raw> & ]]]]><![CDATA[>]]><![CDATA[]]></a>",
      "<a>\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac</a>",
      "<r><x>1</x>mixed<y a='v'/>tail<z><w>deep</w></z></r>",
  };
  for (const char* Xml : Docs) {
    SCOPED_TRACE(Xml);
    auto Doc = LoadDocument(Xml);
    const std::string Copy = Written(Doc->GetDocumentElement());
    auto Back = LoadDocument(Copy);
    EXPECT_EQ(WriteCanonical(Back.get()), WriteCanonical(Doc.get())) << Copy;
  }
}

TEST(XMLWriter, NodesOfEveryKind) {
  auto Doc = LoadDocument(
      "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e 'ent'><!ATTLIST r d CDATA 'dflt'>]>"
      "<?top here?><r z='1' a='2'>&e;<!--c--><?p?>t&amp;</r>");
  TDOMNode* Root = Doc->GetDocumentElement();
  Root->InsertBefore(Doc->CreateCDATASection(u"a]]>b"), Root->GetChildNodes()->GetItem(2));
  // Attributes in source order, the DTD default left out, the reference kept.
  EXPECT_EQ(Written(Root), "<r z=\"1\" a=\"2\">&e;<!--c--><![CDATA[a]]]]><![CDATA[>b]]><?p?>t&amp;</r>");
  EXPECT_EQ(Written(Doc->GetDocType()),
            "<!DOCTYPE r SYSTEM \"r.dtd\" [<!ENTITY e 'ent'><!ATTLIST r d CDATA 'dflt'>]>");
  std::string Children;
  for (TDOMNode* C = Root->GetFirstChild(); C; C = C->GetNextSibling())
    Children += Written(C) + "|";
  EXPECT_EQ(Children, "&e;|<!--c-->|<![CDATA[a]]]]><![CDATA[>b]]>|<?p?>|t&amp;|");
  EXPECT_EQ(Written(Doc.get()),
            "<!DOCTYPE r SYSTEM \"r.dtd\" [<!ENTITY e 'ent'><!ATTLIST r d CDATA 'dflt'>]>\n"
            "<?top here?>\n" + Written(Root) + "\n");
  EXPECT_EQ(Written(Root->GetAttributes()->GetNamedItem(u"a")), "a=\"2\"");
}

TEST(XMLWriter, AttributesStayPackedAndNodesKeepTheirOrder) {
  auto Doc = LoadDocument("<r zz='1' b='2' aaa='&lt;'/>");
  TDOMElement* Root = Doc->GetDocumentElement();
  EXPECT_EQ(Written(Root), "<r zz=\"1\" b=\"2\" aaa=\"&lt;\"/>");
  EXPECT_TRUE(Root->HasFlag(nfPackedAttrs));
  // Once they are nodes, the map's order is all that is left.
  Root->GetAttributes();
  EXPECT_EQ(Written(Root), "<r b=\"2\" zz=\"1\" aaa=\"&lt;\"/>");
}

TEST(XMLWriter, EntityReferenceInAnAttributeValueStaysAReference) {
  auto Doc = LoadDocument("<!DOCTYPE r [<!ENTITY e 'x&#38;#60;'>]><r a='1&e;2'/>");
  EXPECT_EQ(Written(Doc->GetDocumentElement()), "<r a=\"1&e;2\"/>");
}

TEST(XMLWriter, DeepTreesNeedNoStack) {
  constexpr int Depth = 200000;
  std::string Xml;
  for (int I = 0; I < Depth; ++I)
    Xml += "<d>";
  for (int I = 0; I < Depth; ++I)
    Xml += "</d>";
  auto Doc = LoadDocument(Xml);
  const DOMString Out = WriteNodeXML(Doc->GetDocumentElement());
  EXPECT_EQ(Out.size(), size_t(Depth - 1) * 7 + 4);
}

}  // namespace
