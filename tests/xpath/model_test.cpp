// XPath's data model over the DOM: names with and without namespace processing, namespace
// nodes, declaration attributes, entity references looked through, adjacent text nodes as one,
// comparisons between node-sets and other values, and documents far deeper than the stack.
#include "xpathhelper.h"

#include <atomic>

using namespace skarvel;
using namespace skarvel::testing;

namespace {

// The scopes change on the way down: r declares a default namespace and p, c removes the default
// again, and the innermost element binds p to another URI. Tests can thus tell inherited, removed
// and overridden declarations apart.
const char* const NSDoc =
    "<r xmlns='urn:d' xmlns:p='urn:p'><p:a p:k='1' k='2'/><b/><c xmlns=''><d/><p:e xmlns:p='urn:q'/></c></r>";

}  // namespace

TEST(XPathNamespaces, WithNamespaceProcessing) {
  auto Doc = Load(NSDoc, WithNamespaces());
  // None of these prefixes occurs in the document, so a match can only come from comparing URIs.
  TXPathNamespaces NS{{u"q", u"urn:p"}, {u"dd", u"urn:d"}, {u"qq", u"urn:q"}};
  // An unprefixed name in an expression means no namespace, not the document's default one. So //b
  // finds nothing although b is there, while //d matches below the c that removed the default.
  // Each of the six elements has its own xml namespace node, hence the count of 6.
  ExpectAll(Doc.get(), {
      {"count(//q:a)", "1"},
      {"//dd:b", "/r/b"},
      {"//b", ""},
      {"//d", "/r/c/d"},
      {"//qq:e", "/r/c/p:e"},
      {"//q:e", ""},
      {"//q:*", "/r/p:a"},
      {"count(//dd:*)", "2"},
      {"//q:a/@q:k", "/r/p:a/@p:k"},
      {"//q:a/@k", "/r/p:a/@k"},
      {"count(//q:a/@*)", "2"},
      {"count(//q:a/@q:*)", "1"},
      {"count(/*/@*)", "0"},
      {"count(//c/@*)", "0"},
      {"//q:a/namespace::*", "/r/p:a/namespace::xml /r/p:a/namespace:: /r/p:a/namespace::p"},
      {"//d/namespace::*", "/r/c/d/namespace::xml /r/c/d/namespace::p"},
      {"string(//qq:e/namespace::p)", "urn:q"},
      {"count(//namespace::xml)", "6"},
      {"name(//q:a/namespace::*[. = 'urn:d'])", ""},
      {"namespace-uri(/*)", "urn:d"},
      {"namespace-uri(//d)", ""},
      {"namespace-uri(//q:a/@k)", ""},
  }, NS);
}

// Without namespace processing names match as written, and xmlns attributes are still no
// attributes to XPath.
TEST(XPathNamespaces, WithoutNamespaceProcessing) {
  auto Doc = Load(NSDoc);
  // The prefix must be bound, or the expression is refused, but its URI plays no part in matching
  // here: p:a is found although the URI is unrelated.
  TXPathNamespaces NS{{u"p", u"urn:unrelated"}};
  ExpectAll(Doc.get(), {
      {"count(//p:a)", "1"},
      {"//b", "/r/b"},
      {"count(//a)", "0"},
      {"count(//p:*)", "2"},
      {"//*[local-name() = 'a']", "/r/p:a"},
      {"namespace-uri(//p:a)", ""},
      {"name(//p:a/@p:k)", "p:k"},
      {"local-name(//p:a/@p:k)", "k"},
      {"count(//p:a/@*)", "2"},
      {"count(/*/@*)", "0"},
      {"count(//@*)", "2"},
      {"//d/namespace::*", "/r/c/d/namespace::xml /r/c/d/namespace::p"},
      {"string(//p:e/namespace::p)", "urn:q"},
  }, NS);
}

TEST(XPathModel, EntityReferencesAreTransparent) {
  // Looked through, r has six children: the text ax, i, the text zb, j, the text tt and k. The
  // reference to the empty entity adds no node, and the two references in k form one text.
  const std::string Xml =
      "<!DOCTYPE r [<!ENTITY e 'x<i>y</i>z'><!ENTITY empty ''><!ENTITY t 'tt'>]>"
      "<r>a&e;b<j/>&empty;&t;<k>&t;&t;</k></r>";
  TDOMParseOptions Expanding;
  Expanding.ExpandEntities = true;
  // The first round keeps entity reference nodes in the tree, the second replaces them by their
  // content. The same table must hold for both.
  for (const TDOMParseOptions& O : {TDOMParseOptions(), Expanding}) {
    auto Doc = Load(Xml, O);
    ExpectAll(Doc.get(), {
        {"count(/r/node())", "6"},
        {"string(/r)", "axyzbtttttt"},
        {"/r/i/..", "/r"},
        {"/r/i/preceding-sibling::node()", "/r/text()[1]"},
        {"string(/r/text()[1])", "ax"},
        {"string(/r/text()[2])", "zb"},
        {"string(/r/text()[3])", "tt"},
        {"//i/following::node()", "/r/text()[2] /r/j /r/text()[3] /r/k /r/k/text()"},
        {"//j/preceding::node()", "/r/text()[1] /r/i /r/i/text() /r/text()[2]"},
        {"count(//text())", "5"},
        {"string(/r/k/text())", "tttt"},
        {"/r/node()[last()]", "/r/k"},
        {"//i/ancestor::node()", "/ /r"},
    });
  }
}

TEST(XPathModel, AdjacentTextNodesAreOne) {
  auto Doc = Load("<r>one<![CDATA[two]]>three<x/>four<!--c-->five</r>");
  // The CDATA section joins the texts around it into one node, while the comment separates four
  // from five. That makes three text nodes, and x is the second child.
  ExpectAll(Doc.get(), {
      {"count(/r/text())", "3"},
      {"string(/r/text()[1])", "onetwothree"},
      {"/r/text()[1]/following-sibling::node()[1]", "/r/x"},
      {"/r/x/preceding-sibling::node()", "/r/text()[1]"},
      {"string(/r/x/preceding-sibling::text())", "onetwothree"},
      {"/r/node()[2]", "/r/x"},
      {"count(//text()[contains(., 'two')])", "1"},
  });
  // A DOM text node in the middle of a run stands for the whole run.
  TDOMNode* Middle = Doc->GetDocumentElement()->GetFirstChild()->GetNextSibling();
  // Middle is the CDATA section. Its left neighbour in the DOM belongs to the same XPath text
  // node, so it is not a preceding sibling.
  EXPECT_EQ(Query(Middle, "string(.)"), "onetwothree");
  EXPECT_EQ(Query(Middle, "count(preceding-sibling::node())"), "0");
}

TEST(XPathModel, ComparisonsWithNodeSets) {
  auto Doc = Load("<r><v>1</v><v>2</v><v>3</v><w>2</w><w>9</w><s>abc</s><e/></r>");
  // A comparison with a node-set holds when at least one node satisfies it, so //v = 2 and //v !=
  // 2 are both true, and an empty set makes both false. Against a boolean the set is first
  // converted as a whole, which is why //nothing = false() is true. The operators < and > compare
  // numbers, so 'a' < 'b' compares NaN and fails. Chains group to the left: 3 > 2 > 1 becomes
  // true() > 1, that is 1 > 1, and is false.
  ExpectAll(Doc.get(), {
      {"//v = 2", "true"},
      {"//v != 2", "true"},
      {"//v = 5", "false"},
      {"//v < 2", "true"},
      {"//v > 3", "false"},
      {"//v >= 3", "true"},
      {"2 > //v", "true"},
      {"1 >= //v", "true"},
      {"0 >= //v", "false"},
      {"//v = '2'", "true"},
      {"'2' = //v", "true"},
      {"//v = '2.0'", "false"},
      {"//v < '2.5'", "true"},
      {"//v = //w", "true"},
      {"//v != //v", "true"},
      {"//e != //e", "false"},
      {"//e = //e", "true"},
      {"//v < //w", "true"},
      {"//w < //v", "true"},
      {"//w > //v", "true"},
      {"//w[2] < //v", "false"},
      {"//s = 'abc'", "true"},
      {"//s < 'abc'", "false"},
      {"//v = true()", "true"},
      {"//nothing = false()", "true"},
      {"//nothing != false()", "false"},
      {"//nothing = 0", "false"},
      {"//nothing != 0", "false"},
      {"//nothing = //v", "false"},
      {"//nothing != //v", "false"},
      {"//s = //nothing", "false"},
      {"1 = '1'", "true"},
      {"'1.0' = 1", "true"},
      {"true() = 'false'", "true"},
      {"false() = ''", "true"},
      {"'a' < 'b'", "false"},
      {"'a' = 'a'", "true"},
      {"1 < 2 < 3", "true"},
      {"3 > 2 > 1", "false"},
      {"0 div 0 = 0 div 0", "false"},
      {"0 div 0 != 0 div 0", "true"},
      {"1 = 1 = 1", "true"},
      {"count(/r[v = 2])", "1"},
      {"count(/r[2 < v])", "1"},
      {"count(/r[3 < v])", "0"},
      {"count(/r[w > 9])", "0"},
      {"count(/r[w >= 9])", "1"},
      {"count(/r[s != 'abc'])", "0"},
      {"count(/r[v != 1])", "1"},
      {"count(/r[e = ''])", "1"},
      {"count(/r[nothing = ''])", "0"},
      {"count(/r[nothing != ''])", "0"},
      {"count(//v[. = 2])", "1"},
      {"count(/r/*[@x = 1])", "0"},
  });
}

// A document much deeper than any stack: every axis walks through links.
TEST(XPathModel, DeepDocuments) {
  // One recursive call per level would need 200000 stack frames, in the parser as well as on the
  // axes.
  const int Depth = 200000;
  std::string Xml;
  for (int I = 0; I < Depth; ++I)
    Xml += "<e>";
  Xml += "x";
  for (int I = 0; I < Depth; ++I)
    Xml += "</e>";
  auto Doc = Load(Xml);
  // Each e is the first child e of its parent, so //e[1] selects all of them, whereas
  // (//e)[last()] picks the innermost one. That element has 199999 element ancestors. Ancestors
  // are not on the preceding axis, hence the 0 for the text node. On the reverse axis
  // ancestor-or-self, last() is the outermost element.
  ExpectAll(Doc.get(), {
      {"count(//e)", "200000"},
      {"count(//e[not(e)]/ancestor::*)", "199999"},
      {"count(//e[1])", "200000"},
      {"count(//e/..)", "200000"},
      {"string(/)", "x"},
      {"count(//text()/preceding::node())", "0"},
      {"count(/e/following::node())", "0"},
      {"count((//e)[last()]/ancestor-or-self::e[last()])", "1"},
  });
}

TEST(XPathModel, EvaluationCanBeCancelled) {
  std::string Xml = "<r>";
  for (int I = 0; I < 10000; ++I)
    Xml += "<e/>";
  Xml += "</r>";
  auto Doc = Load(Xml);
  TXPathExpression Expr(u"count(//e)");
  // The flag is atomic, so another thread may set it while an evaluation runs.
  std::atomic<bool> Cancel{false};
  // With the flag present but unset, the evaluation must run to its normal result.
  EXPECT_EQ(Render(Expr.Evaluate(Doc.get(), {}, &Cancel)), "10000");
  Cancel = true;
  // The same compiled expression is used again, now with the flag set before the start. It must
  // throw rather than return a partial count.
  EXPECT_THROW(Expr.Evaluate(Doc.get(), {}, &Cancel), EXPathCancelled);
}

TEST(XPathNamespaces, BindingsInScopeOfANode) {
  auto Doc = Load(NSDoc);
  TXPathNamespaces Root = XPathNamespacesInScope(Doc.get());
  // The default namespace urn:d is left out, because an unprefixed name in an expression never
  // refers to it. The xml prefix is present without being declared.
  EXPECT_EQ(Root, (TXPathNamespaces{{u"xml", u"http://www.w3.org/XML/1998/namespace"}, {u"p", u"urn:p"}}));
  TDOMNode* E = Doc->GetDocumentElement()->GetLastChild()->GetLastChild();
  // The inner declaration of p hides the one on the root element.
  EXPECT_EQ(XPathNamespacesInScope(E).at(u"p"), u"urn:q");
  // Compiled with the document's own bindings, its names are written as it writes them.
  auto NSDocument = Load(NSDoc, WithNamespaces());
  EXPECT_EQ(Query(NSDocument.get(), "count(//p:a)", XPathNamespacesInScope(NSDocument.get())), "1");
}
