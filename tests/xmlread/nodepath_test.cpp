// Node paths on loaded documents: the steps and their positions for every node kind, entity
// references seen through, text runs as one step, and paths followed back to their nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loadhelper.h"
#include "xmlutils/strutils.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

// Each position in the tests is counted from this text. The second book puts a comment and an
// instruction between "mid" and the CDATA, but nothing between the CDATA and "tail"; entity e
// brings an x that stands beside a literal one.
const char* const Catalog =
    "<!DOCTYPE catalog [<!ENTITY e '<x/>t'>]>"
    "<catalog><book id='a'><title>T</title></book>"
    "<book><title>U</title>mid<!--c--><?pi d?><![CDATA[cd]]>tail<?pi e?><?other?></book>"
    "&e;<x/></catalog>";

// Every node of the tree below Root (attributes included) in document order.
void Collect(TDOMNode* Root, std::vector<TDOMNode*>& Out) {
  // Node first, then its attributes, then its children: Expected in the first test relies on this
  // order.
  Out.push_back(Root);
  if (TDOMNamedNodeMap* Attrs = Root->GetNodeType() == ELEMENT_NODE ? Root->GetAttributes() : nullptr)
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I)
      Out.push_back(Attrs->GetItem(I));
  for (TDOMNode* C = Root->GetFirstChild(); C; C = C->GetNextSibling())
    Collect(C, Out);
}

std::string PathOf(TDOMNode* N) { return UTF16ToUTF8(GetNodePath(N)); }

}  // namespace

TEST(NodePath, StepsForEveryKind) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  std::vector<TDOMNode*> All;
  Collect(R.Doc.get(), All);
  std::vector<std::string> Paths;
  for (TDOMNode* N : All)
    Paths.push_back(PathOf(N));
  // A position is written only where the parent has several steps of that kind, so title has none
  // but book does. Instructions count per target: two of pi are numbered, the single other is not.
  // The x inside the reference and the literal x share one count, giving x[1] and x[2].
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

TEST(NodePath, PathsLeadBackToTheirNodes) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  std::vector<TDOMNode*> All;
  Collect(R.Doc.get(), All);
  // One builder serves all the nodes in turn, so a path that depended on an earlier call would
  // differ from the one GetNodePath gives.
  TNodePathBuilder Builder;
  for (TDOMNode* N : All) {
    DOMString Path = Builder.GetPath(N);
    EXPECT_EQ(Path, GetNodePath(N));
    TDOMNode* Found = FindNodeByPath(R.Doc.get(), Path);
    ASSERT_NE(Found, nullptr) << UTF16ToUTF8(Path);
    // A text run leads to its first node, a node without a step to its parent.
    EXPECT_EQ(GetNodePath(Found), Path);
    // These kinds can share a path with another node: "tail" yields text()[2], which finds the
    // CDATA, and the document type yields "/", which finds the document.
    if (N->GetNodeType() != TEXT_NODE && N->GetNodeType() != CDATA_SECTION_NODE &&
        N->GetNodeType() != DOCUMENT_TYPE_NODE && N->GetNodeType() != ENTITY_REFERENCE_NODE) {
      EXPECT_EQ(Found, N) << UTF16ToUTF8(Path);
    }
  }
  EXPECT_EQ(FindNodeByPath(R.Doc.get(), u"/catalog/book[2]/text()[2]")->GetNodeValue(), u"cd");
  // A step without a position takes the first match, so this reaches T and not U.
  EXPECT_EQ(FindNodeByPath(R.Doc.get(), u"/catalog/book/title/text()")->GetNodeValue(), u"T");
  // Double quotes work too, though GetNodePath writes single ones.
  EXPECT_EQ(FindNodeByPath(R.Doc.get(), u"/catalog/book[2]/processing-instruction(\"pi\")[2]")
                ->GetNodeValue(),
            u"e");
}

TEST(NodePath, UnknownOrMalformedPathsNameNothing) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  // Positions start at 1 and there are two books, so 0 and 3 both miss. The path to comment() is
  // well formed, but the comment lies in book[2]. The last number exceeds 32 bits and must not
  // wrap to a valid position.
  for (const char16_t* Path :
       {u"", u"catalog", u"/catalog/", u"//catalog", u"/catalog/book[0]", u"/catalog/book[x]",
        u"/catalog/book[", u"/catalog/book[3]", u"/catalog/book[1]/@nope", u"/catalog/book[1]/@id/x",
        u"/catalog/@id", u"/catalog/book[1]/@id[1]", u"/catalog/comment()",
        u"/catalog/processing-instruction(pi)", u"/catalog/book[99999999999]", u"/x"})
    EXPECT_EQ(FindNodeByPath(R.Doc.get(), Path), nullptr) << UTF16ToUTF8(Path);
}

TEST(NodePath, NodesOutsideTheTreeHaveNoPath) {
  TLoadResult R = LoadText(Catalog);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* Loose = R.Doc->CreateElement(u"loose");
  TDOMElement* Inner = R.Doc->CreateElement(u"inner");
  Loose->AppendChild(Inner);
  // Inner has a parent, but the chain ends at Loose and not at the document, so the path is empty,
  // not a partial one.
  EXPECT_EQ(GetNodePath(Inner), u"");
  TDOMNode* Entity = R.Doc->GetDocType()->GetEntities()->GetNamedItem(u"e");
  ASSERT_NE(Entity, nullptr);
  // This x belongs to the entity's declaration; the one under the reference does have a path.
  EXPECT_EQ(GetNodePath(Entity->GetFirstChild()), u"");
  Loose->Free();
}
