// The values of a start tag's attributes are kept one after another while the tag is read: a
// tag whose values outgrow that room many times over, plain values and values that take the
// general scan (references, whitespace replaced) mixed, the namespace declarations last, must
// give every value as written, defaults from the DTD beside them, whatever the options.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

using TAttrValues = std::map<std::string, std::string>;

// Attribute I's value as written in the tag and as the document gives it.
struct TValue {
  std::string Written;
  std::string Read;
};

TValue ValueOf(int I) {
  const std::string Run(size_t(37 * I % 700 + I % 3), char('a' + I % 26));
  switch (I % 4) {
    case 0: return {Run, Run};
    case 1: return {Run + "&amp;" + Run, Run + "&" + Run};
    case 2: return {Run + "\t" + Run, Run + " " + Run};
    default: return {"&#x20AC;" + Run + "\xC3\xA9", "\xE2\x82\xAC" + Run + "\xC3\xA9"};
  }
}

TAttrValues AttributesOf(TDOMNode* Element) {
  TAttrValues Values;
  TDOMNamedNodeMap* Map = Element->GetAttributes();
  for (uint32_t I = 0; I < Map->GetLength(); ++I)
    Values[UTF16ToUTF8(Map->GetItem(I)->GetNodeName())] = UTF16ToUTF8(Map->GetItem(I)->GetNodeValue());
  return Values;
}

TEST(AttributeStore, ManyLongValuesInOneTagComeBackAsWritten) {
  constexpr int Count = 60;
  const std::string Uri = "urn:" + std::string(3000, 'n');
  std::string Tag = "<e";
  TAttrValues Expected;
  for (int I = 0; I < Count; ++I) {
    const std::string Name = "a" + std::to_string(100 + I);
    const TValue V = ValueOf(I);
    Tag += "\n " + Name + "=\"" + V.Written + "\"";
    Expected[Name] = V.Read;
  }
  Tag += " xmlns=\"" + Uri + "\" xmlns:p=\"urn:p\" p:q=\"" + std::string(900, 'q') + "\"";
  Expected["xmlns"] = Uri;
  Expected["xmlns:p"] = "urn:p";
  Expected["p:q"] = std::string(900, 'q');
  Expected["d"] = "default";
  // Two such tags: the second one's growth lets go of the room the first one outgrew.
  const std::string Xml = "<!DOCTYPE r [<!ATTLIST e d CDATA 'default'>]>\n<r>" + Tag + "/>" + Tag + "/><e b='x'/></r>";

  for (int Option = 0; Option < 3; ++Option) {
    TDOMParseOptions Options;
    Options.Namespaces = Option == 1;
    Options.Validate = Option == 2;
    const std::string Case = "option " + std::to_string(Option);
    TLoadResult R = LoadText(Xml, Options);
    ASSERT_FALSE(R.Failed) << Case << ": " << R.What;
    TDOMNode* First = R.Doc->GetDocumentElement()->GetFirstChild();
    ASSERT_NE(First, nullptr) << Case;
    EXPECT_EQ(AttributesOf(First), Expected) << Case;
    EXPECT_EQ(AttributesOf(First->GetNextSibling()), Expected) << Case;
    // The next tag's values stand where the first tags' did.
    EXPECT_EQ(AttributesOf(First->GetNextSibling()->GetNextSibling()), (TAttrValues{{"b", "x"}, {"d", "default"}}))
        << Case;
    if (Options.Namespaces) {
      EXPECT_EQ(UTF16ToUTF8(First->GetNamespaceURI()), Uri) << Case;
    }
  }
}

}  // namespace
}  // namespace skarvel::testing
