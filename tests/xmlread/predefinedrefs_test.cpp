// References whose names come close to the five predefined entities: only the exact names
// stand for their characters, in content and in attribute values, in UTF-8 and UTF-16 input;
// every other name is an entity of the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

struct TNameCase {
  const char* Name;
  const char* Stands;  // the character of a predefined name, or null
};

// Each predefined name, with names one letter shorter or longer, or differing in one letter
// at the start, the middle or the end.
const TNameCase Names[] = {
    {"lt", "<"},    {"l", nullptr},    {"ltx", nullptr},  {"lu", nullptr},   {"kt", nullptr},
    {"gt", ">"},    {"g", nullptr},    {"gtt", nullptr},  {"gu", nullptr},   {"ht", nullptr},
    {"amp", "&"},   {"a", nullptr},    {"am", nullptr},   {"ampx", nullptr}, {"amq", nullptr},
    {"amps", nullptr}, {"bmp", nullptr},
    {"apos", "'"},  {"ap", nullptr},   {"apo", nullptr},  {"aposx", nullptr}, {"apas", nullptr},
    {"apot", nullptr}, {"quot", "\""}, {"q", nullptr},    {"quo", nullptr},  {"quotx", nullptr},
    {"qu0t", nullptr}, {"quou", nullptr}, {"rquot", nullptr}, {"xlt", nullptr},
};

// The document declaring every name that is not predefined as "[name]", and referring to
// every name in the text of one element and in the value of its attribute.
std::string Document() {
  std::string Decls, Refs;
  for (const TNameCase& C : Names) {
    if (!C.Stands)
      Decls += std::string("<!ENTITY ") + C.Name + " '[" + C.Name + "]'>";
    Refs += std::string("&") + C.Name + ";";
  }
  return "<!DOCTYPE d [" + Decls + "]><d a=\"" + Refs + "\">" + Refs + "</d>";
}

std::string Expanded() {
  std::string Out;
  for (const TNameCase& C : Names)
    Out += C.Stands ? std::string(C.Stands) : std::string("[") + C.Name + "]";
  return Out;
}

// The document's text as UTF-16LE with a byte order mark, so that it is read in units.
// The value of the element's only attribute.
std::string AttributeValue(TDOMElement* El) {
  TDOMNamedNodeMap* Map = El->GetAttributes();
  EXPECT_EQ(Map->GetLength(), 1u);
  return UTF16ToUTF8(Map->GetItem(0)->GetNodeValue());
}

std::string AsUTF16(const std::string& Xml) {
  std::string Out = "\xFF\xFE";
  for (char C : Xml) {
    Out += C;
    Out += '\0';
  }
  return Out;
}

TEST(PredefinedReferences, OnlyTheExactNamesStandForTheirCharacters) {
  for (bool UTF16 : {false, true}) {
    SCOPED_TRACE(UTF16 ? "UTF-16" : "UTF-8");
    const std::string Xml = UTF16 ? AsUTF16(Document()) : Document();

    TLoadResult Expanding_ = LoadText(Xml, Expanding());
    ASSERT_FALSE(Expanding_.Failed) << Expanding_.What;
    TDOMElement* El = Expanding_.Doc->GetDocumentElement();
    EXPECT_EQ(AttributeValue(El), Expanded());
    EXPECT_EQ(UTF16ToUTF8(El->GetTextContent()), Expanded());

    // Kept as nodes, each name that is not predefined is a reference of its own, in order,
    // and the predefined ones are text between them.
    TLoadResult Kept = LoadText(Xml);
    ASSERT_FALSE(Kept.Failed) << Kept.What;
    std::string Want;
    for (const TNameCase& C : Names) {
      if (C.Stands) {
        Want += std::string(Want.empty() ? "" : " ") + "\"" + C.Stands + "\"";
      } else {
        Want += std::string(Want.empty() ? "" : " ") + "&" + C.Name + "{\"[" + C.Name + "]\"}";
      }
    }
    std::string Got;
    RenderChildren(Kept.Doc->GetDocumentElement(), Got, false);
    EXPECT_EQ(Got, Want);
    EXPECT_EQ(AttributeValue(Kept.Doc->GetDocumentElement()), Expanded());
  }
}

TEST(PredefinedReferences, NamesNearThePredefinedOnesMustBeDeclared) {
  // Undeclared, a near name is an entity like any other: it is not taken for a predefined one.
  for (const TNameCase& C : Names) {
    if (C.Stands)
      continue;
    SCOPED_TRACE(C.Name);
    TLoadResult R = LoadText(std::string("<d a='&") + C.Name + ";'/>");
    EXPECT_TRUE(R.Failed);
    EXPECT_NE(R.Message.find(C.Name), std::string::npos) << R.Message;
  }
}

}  // namespace
}  // namespace skarvel::testing
