// Parts of node values: the start of each kind's value and its whole length.
#include "viewer/valuepart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dom/dom.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"

namespace skarvel {
namespace {

TEST(ValuePart, EachKind) {
  const std::string Long(5000, 'x');
  TMemoryStream Stream("<r a='attr value'>" + Long + "<!--comment--><?pi data?><![CDATA[cd]]></r>");
  TXMLDocument* Loaded = nullptr;
  TDOMParser Parser;
  Parser.ParseStream(Stream, "file:///t.xml", Loaded);
  std::unique_ptr<TXMLDocument> Doc(Loaded);
  TDOMElement* R = Doc->GetDocumentElement();
  struct TCase {
    TDOMNode* Node;
    size_t Count;
    std::string Part;
    size_t Length;
  };
  TDOMNode* Text = R->GetFirstChild();
  // A count below the value's length cuts it, as 3 of 5000 gives xxx, and one above it, 6000,
  // gives the whole value; the length reported is the full one either way. An element has no value
  // of its own, so R gives an empty part and length 0 despite its children.
  const TCase Cases[] = {
      {R, 10, "", 0},
      {Text, 3, "xxx", 5000},
      {Text, 6000, Long, 5000},
      {Text->GetNextSibling(), 4, "comm", 7},
      {Text->GetNextSibling()->GetNextSibling(), 2, "da", 4},
      {R->GetLastChild(), 10, "cd", 2},
      {R->GetAttributes()->GetNamedItem(u"a"), 4, "attr", 10},
  };
  for (const TCase& C : Cases) {
    // Starts at 99, which no case expects, so a call that leaves it unset fails.
    size_t Length = 99;
    EXPECT_EQ(UTF16ToUTF8(NodeValuePart(C.Node, C.Count, Length)), C.Part) << C.Part;
    EXPECT_EQ(Length, C.Length) << C.Part;
  }
}

}  // namespace
}  // namespace skarvel
