// Node paths on loaded documents: the steps and their positions for every node kind, entity
// references seen through, text runs as one step, and each path evaluated as XPath selecting
// its node again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/xmlread/loadhelper.h"
#include "xpath/xpath.h"
#include "xmlutils/strutils.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

const char* const Catalog =
    "<!DOCTYPE catalog [<!ENTITY e '<x/>t'>]>"
    "<catalog><book id='a'><title>T</title></book>"
    "<book><title>U</title>mid<!--c--><?pi d?><![CDATA[cd]]>tail<?pi e?><?other?></book>"
    "&e;<x/></catalog>";

// Every node of the tree below Root (attributes included) in document order.
void Collect(TDOMNode* Root, std::vector<TDOMNode*>& Out) {
  Out.push_back(Root);
  if (TDOMNamedNodeMap* Attrs = Root->GetNodeType() == ELEMENT_NODE ? Root->GetAttributes() : nullptr)
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I)
      Out.push_back(Attrs->GetItem(I));
  for (TDOMNode* C = Root->GetFirstChild(); C; C = C->GetNextSibling())
    Collect(C, Out);
}

std::string PathOf(TDOMNode* N) { return UTF16ToUTF8(GetNodePath(N)); }

// XPath's view of a DOM node: a text node stands for its run, an entity reference or document
// type for its parent.
TDOMNode* XPathCounterpart(TDOMNode* N) {
  return TXPathExpression(u".").Evaluate(N).Nodes().front().Node;
}

}  // namespace

TEST(NodePath, StepsForEveryKind) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  std::vector<TDOMNode*> All;
  Collect(R.Doc.get(), All);
  std::vector<std::string> Paths;
  for (TDOMNode* N : All)
    Paths.push_back(PathOf(N));
  const std::vector<std::string> Expected = {
      "/",                                                 // document
      "/",                                                 // document type
      "/catalog",
      "/catalog/book[1]",
      "/catalog/book[1]/@id",
      "/catalog/book[1]/title",
      "/catalog/book[1]/title/text()",
      "/catalog/book[2]",
      "/catalog/book[2]/title",
      "/catalog/book[2]/title/text()",
      "/catalog/book[2]/text()[1]",                        // mid
      "/catalog/book[2]/comment()",
      "/catalog/book[2]/processing-instruction('pi')[1]",
      "/catalog/book[2]/text()[2]",                        // CDATA and the text after it
      "/catalog/book[2]/text()[2]",
      "/catalog/book[2]/processing-instruction('pi')[2]",
      "/catalog/book[2]/processing-instruction('other')",
      "/catalog",                                          // the entity reference itself
      "/catalog/x[1]",                                     // from the entity
      "/catalog/text()",
      "/catalog/x[2]",
  };
  EXPECT_EQ(Paths, Expected);
}

TEST(NodePath, PathsSelectTheirNodesAgain) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  std::vector<TDOMNode*> All;
  Collect(R.Doc.get(), All);
  TNodePathBuilder Builder;
  for (TDOMNode* N : All) {
    DOMString Path = Builder.GetPath(N);
    EXPECT_EQ(Path, GetNodePath(N));
    TXPathValue Found = TXPathExpression(Path).Evaluate(R.Doc.get());
    ASSERT_EQ(Found.Nodes().size(), 1u) << UTF16ToUTF8(Path);
    EXPECT_EQ(Found.Nodes()[0].Node, XPathCounterpart(N)) << UTF16ToUTF8(Path);
  }
}

TEST(NodePath, NodesOutsideTheTreeHaveNoPath) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* Loose = R.Doc->CreateElement(u"loose");
  TDOMElement* Inner = R.Doc->CreateElement(u"inner");
  Loose->AppendChild(Inner);
  EXPECT_EQ(GetNodePath(Inner), u"");
  TDOMNode* Entity = R.Doc->GetDocType()->GetEntities()->GetNamedItem(u"e");
  ASSERT_NE(Entity, nullptr);
  EXPECT_EQ(GetNodePath(Entity->GetFirstChild()), u"");
  Loose->Free();
}
