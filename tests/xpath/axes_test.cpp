// Location paths: every axis in both directions, proximity positions on reverse axes, the
// abbreviations, paths from filter expressions and the order of unions.
#include "xpathhelper.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

// Below the root are ten nodes: seven elements, a comment, a processing instruction and a text.
// The six id attributes are not children and are left out of node() counts. Changing this text
// shifts the expected results of several tests.
const char* const Tree =
    "<r><a id='a1'><b id='b1'/><b id='b2'><c id='c1'/></b></a><a id='a2'><b id='b3'/>"
    "<!--k--><?t x?>text</a></r>";

}  // namespace

TEST(XPathAxes, ForwardAndReverse) {
  auto Doc = Load(Tree);
  // Each pair is an expression and its expected result, with nodes written as paths in document
  // order. The following axis leaves out descendants and the preceding axis leaves out ancestors,
  // so from b3 neither /r nor /r/a[2] is listed. Three nodes are counted for //b/ancestor::*
  // because ancestors shared by several b elements count once.
  ExpectAll(Doc.get(), {
      {"/r/a/b", "/r/a[1]/b[1] /r/a[1]/b[2] /r/a[2]/b"},
      {"//c/parent::*", "/r/a[1]/b[2]"},
      {"//c/..", "/r/a[1]/b[2]"},
      {"//c/ancestor::*", "/r /r/a[1] /r/a[1]/b[2]"},
      {"//c/ancestor-or-self::*", "/r /r/a[1] /r/a[1]/b[2] /r/a[1]/b[2]/c"},
      {"/r/a[1]/descendant::*", "/r/a[1]/b[1] /r/a[1]/b[2] /r/a[1]/b[2]/c"},
      {"/r/a[1]/descendant-or-self::*", "/r/a[1] /r/a[1]/b[1] /r/a[1]/b[2] /r/a[1]/b[2]/c"},
      {"//b[@id='b1']/following-sibling::*", "/r/a[1]/b[2]"},
      {"//b[@id='b2']/preceding-sibling::*", "/r/a[1]/b[1]"},
      {"//b[@id='b1']/following::*", "/r/a[1]/b[2] /r/a[1]/b[2]/c /r/a[2] /r/a[2]/b"},
      {"//b[@id='b3']/preceding::*", "/r/a[1] /r/a[1]/b[1] /r/a[1]/b[2] /r/a[1]/b[2]/c"},
      {"//b[@id='b3']/following::node()", "/r/a[2]/comment() /r/a[2]/processing-instruction('t') /r/a[2]/text()"},
      {"/r/a[2]/child::node()", "/r/a[2]/b /r/a[2]/comment() /r/a[2]/processing-instruction('t') /r/a[2]/text()"},
      {"//c/self::c", "/r/a[1]/b[2]/c"},
      {"//c/self::b", ""},
      {"/r/a[1]/attribute::id", "/r/a[1]/@id"},
      {"/r/a[1]/@*", "/r/a[1]/@id"},
      {"/", "/"},
      {"/..", ""},
      {"/r/a[1]/.", "/r/a[1]"},
      {"//@id/..", "/r/a[1] /r/a[1]/b[1] /r/a[1]/b[2] /r/a[1]/b[2]/c /r/a[2] /r/a[2]/b"},
      {"count(//b/ancestor::*)", "3"},
      {"count(/descendant::node())", "10"},
      {"count(//node())", "10"},
      {"//processing-instruction('t')", "/r/a[2]/processing-instruction('t')"},
      {"//processing-instruction('u')", ""},
      {"//comment()", "/r/a[2]/comment()"},
      {"//text()", "/r/a[2]/text()"},
  });
}

// An attribute's following nodes begin with its element's children; its preceding nodes are
// those of its element.
TEST(XPathAxes, FromAttributes) {
  auto Doc = Load(Tree);
  // An attribute has a parent but is neither its child nor a sibling of anything, so those axes
  // are empty. The descendant-or-self axis still yields the attribute itself, which gives 6 for
  // the six ids.
  ExpectAll(Doc.get(), {
      {"//b[@id='b2']/@id/following::*", "/r/a[1]/b[2]/c /r/a[2] /r/a[2]/b"},
      {"//b[@id='b2']/@id/preceding::*", "/r/a[1]/b[1]"},
      {"//b[@id='b2']/@id/ancestor::*", "/r /r/a[1] /r/a[1]/b[2]"},
      {"//b[@id='b2']/@id/parent::b", "/r/a[1]/b[2]"},
      {"count(//@id/following-sibling::node())", "0"},
      {"count(//@id/preceding-sibling::node())", "0"},
      {"count(//@id/child::node())", "0"},
      {"count(//@id/descendant::node())", "0"},
      {"count(//@id/descendant-or-self::node())", "6"},
  });
}

// Positions on reverse axes count from the context node outwards; the result is still in
// document order.
TEST(XPathAxes, ProximityPositions) {
  auto Doc = Load(Tree);
  // A predicate on a step counts within each context node, while one after parentheses counts over
  // the whole set in document order. So //c/ancestor::*[1] is the nearest ancestor, b2, but
  // (//c/ancestor::*)[1] is /r. Predicates in a row renumber what the earlier ones kept: of the
  // comment, instruction and text left by [position() > 1], [2] picks the instruction. A number
  // that equals no position, such as 1.5 or 0, selects nothing.
  ExpectAll(Doc.get(), {
      {"//c/ancestor::*[1]", "/r/a[1]/b[2]"},
      {"//c/ancestor::*[last()]", "/r"},
      {"//c/ancestor-or-self::*[2]", "/r/a[1]/b[2]"},
      {"//c/ancestor::*[position() < 3]", "/r/a[1] /r/a[1]/b[2]"},
      {"//b[@id='b3']/preceding::*[1]", "/r/a[1]/b[2]/c"},
      {"//b[@id='b3']/preceding::*[last()]", "/r/a[1]"},
      {"//b[@id='b2']/preceding-sibling::*[1]", "/r/a[1]/b[1]"},
      {"//b[@id='b1']/following::*[2]", "/r/a[1]/b[2]/c"},
      {"//b[@id='b1']/following::*[last()]", "/r/a[2]/b"},
      {"/r/a/b[1]", "/r/a[1]/b[1] /r/a[2]/b"},
      {"(/r/a/b)[1]", "/r/a[1]/b[1]"},
      {"(/r/a/b)[last()]", "/r/a[2]/b"},
      {"(//c/ancestor::*)[1]", "/r"},
      {"//b[2]", "/r/a[1]/b[2]"},
      {"//b[last()]", "/r/a[1]/b[2] /r/a[2]/b"},
      {"/descendant::b[2]", "/r/a[1]/b[2]"},
      {"//b[position() = last()]/@id", "/r/a[1]/b[2]/@id /r/a[2]/b/@id"},
      {"//b[last() - 1]", "/r/a[1]/b[1]"},
      {"//b[1.5]", ""},
      {"//b[0]", ""},
      {"//a[b[2]]/@id", "/r/a[1]/@id"},
      {"//b[@id][2]", "/r/a[1]/b[2]"},
      {"//a/b[@id='b2'][1]", "/r/a[1]/b[2]"},
      {"//*[3]", ""},
      {"//node()[3]", "/r/a[2]/processing-instruction('t')"},
      {"/r/a[2]/node()[position() > 1][2]", "/r/a[2]/processing-instruction('t')"},
  });
}

TEST(XPathAxes, UnionsAreInDocumentOrderWithoutDuplicates) {
  auto Doc = Load(Tree);
  // //b[3] is empty because no parent has three b children, whereas (//b)[3] is the third b of the
  // document. The count of 11 is the ten nodes below the root plus the root itself, each taken
  // once though the operands overlap.
  ExpectAll(Doc.get(), {
      {"//c | //a", "/r/a[1] /r/a[1]/b[2]/c /r/a[2]"},
      {"//b[3] | //b[1] | //b[1]", "/r/a[1]/b[1] /r/a[2]/b"},
      {"(//b)[3] | (//b)[1] | //c/@id", "/r/a[1]/b[1] /r/a[1]/b[2]/c/@id /r/a[2]/b"},
      {"//@id | /r", "/r /r/a[1]/@id /r/a[1]/b[1]/@id /r/a[1]/b[2]/@id /r/a[1]/b[2]/c/@id /r/a[2]/@id /r/a[2]/b/@id"},
      {"count(//* | //node() | /)", "11"},
      {"(//c | //a)[2]", "/r/a[1]/b[2]/c"},
      {"(//c | //a)/@id", "/r/a[1]/@id /r/a[1]/b[2]/c/@id /r/a[2]/@id"},
  });
}

// Steps from many context nodes, nested in each other, give each node once in document order.
TEST(XPathAxes, StepsFromNestedContextNodes) {
  // The elements e are nested three deep, so the node sets reached from different context nodes
  // overlap, and joining them one after another could repeat nodes or break document order.
  auto Doc = Load("<r><e n='1'><e n='2'><e n='3'/></e><f/></e><e n='4'><f/></e></r>");
  // For //e/descendant::*[1] each e gives its own first descendant: n=1 gives n=2, n=2 gives n=3,
  // n=3 gives nothing and n=4 gives its f.
  ExpectAll(Doc.get(), {
      {"//e/e", "/r/e[1]/e /r/e[1]/e/e"},
      {"//e/*", "/r/e[1]/e /r/e[1]/e/e /r/e[1]/f /r/e[2]/f"},
      {"//e//e", "/r/e[1]/e /r/e[1]/e/e"},
      {"//e/descendant-or-self::e/@n", "/r/e[1]/@n /r/e[1]/e/@n /r/e[1]/e/e/@n /r/e[2]/@n"},
      {"//e/descendant::*[1]", "/r/e[1]/e /r/e[1]/e/e /r/e[2]/f"},
      {"//e/following-sibling::*", "/r/e[1]/f /r/e[2]"},
      {"//f/preceding::e", "/r/e[1] /r/e[1]/e /r/e[1]/e/e"},
      {"//e/ancestor::e", "/r/e[1] /r/e[1]/e"},
      {"//e/..", "/r /r/e[1] /r/e[1]/e"},
      {"//*[@n='3']/ancestor-or-self::e/@n", "/r/e[1]/@n /r/e[1]/e/@n /r/e[1]/e/e/@n"},
  });
}

TEST(XPathAxes, RelativeToAContextNode) {
  auto Doc = Load(Tree);
  // The last child of the document element is the second a, which all the queries below start
  // from.
  TDOMNode* A2 = Doc->GetDocumentElement()->GetLastChild();
  EXPECT_EQ(Query(A2, "b/@id"), "/r/a[2]/b/@id");
  EXPECT_EQ(Query(A2, "../a[1]/@id"), "/r/a[1]/@id");
  EXPECT_EQ(Query(A2, "/r/a[1]/@id"), "/r/a[1]/@id");
  // A query run on a single node has position 1 and size 1, so the sum is 2.
  EXPECT_EQ(Query(A2, "position() + last()"), "2");
  EXPECT_EQ(Query(A2, "string(@id)"), "a2");
  // The four are the first a and the three elements inside it; the parent /r is an ancestor and
  // does not count.
  EXPECT_EQ(Query(A2, "count(preceding::*)"), "4");
}

// Sorting many attributes or namespace nodes of one element finds their places once.
TEST(XPathAxes, UnionsOfManyAttributesAndNamespaceNodes) {
  std::string Xml = "<r";
  // Each round adds one plain attribute and one namespace declaration. Declarations are not
  // attribute nodes in XPath, so /r/@* counts 5000 and not 10000.
  for (int I = 0; I < 5000; ++I)
    Xml += " a" + std::to_string(I) + "='" + std::to_string(I) + "' xmlns:p" + std::to_string(I) + "='u" +
           std::to_string(I) + "'";
  // The empty child declares nothing itself but has every namespace of its parent in scope.
  Xml += "><e/></r>";
  auto Doc = Load(Xml);
  // Both elements have 5000 declared namespaces plus the built-in xml one, which makes 2 * 5001 =
  // 10002. The order among attributes or namespace nodes is left to the implementation, so the
  // name and string checks compare two queries with each other instead of expecting a fixed name.
  ExpectAll(Doc.get(), {
      {"count(/r/@* | /r/@*)", "5000"},
      {"name((/r/@* | /r)[last()]) = name(/r/@*[last()])", "true"},
      {"name((/r/@*[3] | /r/@*[2])[1]) = name(/r/@*[2])", "true"},
      {"count(//namespace::* | /r/namespace::*)", "10002"},
      {"string((/r/e/namespace::* | /r)[last()]) = string(/r/e/namespace::*[last()])", "true"},
  });
}
