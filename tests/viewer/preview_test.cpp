// Tree previews: what each kind shows, whitespace collapsed, long data cut short.
#include "viewer/preview.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dom/dom.h"
#include "tests/xmlread/loadhelper.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"

namespace skarvel {
namespace {

using skarvel::testing::LoadDocument;

// Checks the one-line previews that NodePreview makes for tree nodes, converted here to UTF-8 so
// they compare with plain literals. The first test walks one small document by sibling links,
// covering each kind of content in turn; the second builds very long text and attribute values and
// checks where the preview stops.
std::string Preview(TDOMNode* Node) { return UTF16ToUTF8(NodePreview(Node)); }

TEST(Preview, EachKind) {
  auto Doc = LoadDocument(
      "<!DOCTYPE r [<!ENTITY e 'x'>]><r><book id='b1' lang='en'><t>  Two\n\n  lines\t </t></book>"
      "<c><![CDATA[ raw <x> ]]></c><!--  a   comment --><?pi  some   data?>mixed<m>a<b/></m>&e;</r>");
  TDOMNode* R = Doc->GetDocumentElement();
  TDOMNode* Book = R->GetFirstChild();
  EXPECT_EQ(Preview(Doc->GetDocType()), "");
  EXPECT_EQ(Preview(Book), "id=\"b1\" lang=\"en\"");
  // Previewing the attributes must not turn them into nodes. The check comes before the
  // GetAttributes call at the end of the test, which asks for them as nodes.
  EXPECT_TRUE(Book->HasFlag(nfPackedAttrs));
  EXPECT_EQ(Preview(Book->GetFirstChild()), "Two lines");
  EXPECT_EQ(Preview(Book->GetFirstChild()->GetFirstChild()), "Two lines");
  TDOMNode* C = Book->GetNextSibling();
  EXPECT_EQ(Preview(C), "raw <x>");
  EXPECT_EQ(Preview(C->GetNextSibling()), "a comment");
  EXPECT_EQ(Preview(C->GetNextSibling()->GetNextSibling()), "some data");
  TDOMNode* Mixed = C->GetNextSibling()->GetNextSibling()->GetNextSibling();
  EXPECT_EQ(Preview(Mixed), "mixed");
  EXPECT_EQ(Preview(Mixed->GetNextSibling()), "");  // mixed content, no attributes
  EXPECT_EQ(Preview(R->GetLastChild()), "");        // entity reference
  EXPECT_EQ(Preview(R), "");
  EXPECT_EQ(Preview(Book->GetAttributes()->GetNamedItem(u"lang")), "en");
}

TEST(Preview, LongDataIsCutShort) {
  const std::string Word = "w\xc3\xa9rd ";  // some non-ASCII, so the text is not one byte a unit
  std::string Long;
  // Each word is 6 bytes but 5 UTF-16 units, so the text has 1,000,000 units in 1,200,000 bytes.
  for (int I = 0; I < 200000; ++I)
    Long += Word;
  std::string Spaces(10000, ' ');
  auto Doc = LoadDocument("<r><a>" + Long + "</a><b>y" + Spaces + "x" + Spaces + "</b><c v='" + Long + "' w='1'/></r>");
  TDOMNode* A = Doc->GetDocumentElement()->GetFirstChild();
  const DOMString Cut = NodePreview(A);
  // The extra unit is the ellipsis that marks the cut.
  ASSERT_EQ(Cut.size(), PreviewLength + 1);
  EXPECT_EQ(Cut.back(), u'\u2026');
  EXPECT_EQ(UTF16ToUTF8(Cut.substr(0, 10)), "w\xc3\xa9rd w\xc3\xa9rd ");
  // Mostly whitespace: what the first part holds, and a mark that more follows.
  EXPECT_EQ(Preview(A->GetNextSibling()), "y\xe2\x80\xa6");
  const DOMString Attrs = NodePreview(A->GetNextSibling()->GetNextSibling());
  EXPECT_EQ(Attrs.size(), PreviewLength + 1);
  EXPECT_EQ(UTF16ToUTF8(Attrs.substr(0, 8)), "v=\"w\xc3\xa9rd ");
}

}  // namespace
}  // namespace skarvel
