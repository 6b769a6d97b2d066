// A reload keeps the expanded nodes and the selection where they still exist, by path.
#include <gtest/gtest.h>

#include <memory>

#include "viewer/treestate.h"
#include "xmlread/xmlread.h"

namespace skarvel {
namespace {

std::unique_ptr<TXMLDocument> Load(const std::string& Xml) {
  TMemoryStream Stream(Xml);
  TXMLDocument* Doc = nullptr;
  ReadXMLFile(Doc, Stream, "file:///t.xml");
  return std::unique_ptr<TXMLDocument>(Doc);
}

std::string Paths(const std::vector<TDOMNode*>& Nodes) {
  std::string Out;
  for (TDOMNode* N : Nodes)
    Out += UTF16ToUTF8(GetNodePath(N)) + " ";
  return Out;
}

TEST(TreeState, KeptAcrossAReloadWhereTheNodesStillExist) {
  auto Old = Load("<lib><shelf><book>a</book><book>b</book></shelf><shelf><book>c</book></shelf></lib>");
  TDOMNode* Lib = Old->GetDocumentElement();
  TDOMNode* Shelf1 = Lib->GetFirstChild();
  TDOMNode* Shelf2 = Shelf1->GetNextSibling();
  TDOMNode* Book2 = Shelf1->GetLastChild();
  TTreeState State = CaptureTreeState({Lib, Shelf1, Shelf2, Book2}, Book2->GetFirstChild());
  Old.reset();  // the old document is gone before the new one is read

  // The second shelf lost its place, the first one kept both books.
  auto New = Load("<lib><shelf><book>a</book><book>b2</book></shelf></lib>");
  TRestoredTree R = RestoreTreeState(New.get(), State);
  EXPECT_EQ(Paths(R.Expanded), "/lib /lib/shelf /lib/shelf/book[2] ");
  ASSERT_NE(R.Selected, nullptr);
  EXPECT_EQ(UTF16ToUTF8(R.Selected->GetNodeValue()), "b2");

  // A selection that no longer exists is none.
  auto Smaller = Load("<lib><shelf><book>a</book></shelf></lib>");
  R = RestoreTreeState(Smaller.get(), State);
  EXPECT_EQ(Paths(R.Expanded), "/lib /lib/shelf ");
  EXPECT_EQ(R.Selected, nullptr);
}

}  // namespace
}  // namespace skarvel
