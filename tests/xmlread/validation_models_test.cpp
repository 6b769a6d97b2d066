// Validation of child elements against content models whose groups may match empty content,
// and of the blank text an entity writes with character references when the entity stays a
// reference node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validatehelper.h"

namespace skarvel::testing {
namespace {

using TStrings = std::vector<std::string>;

struct TModelCase {
  const char* Model;
  const char* Content;  // of the root r, on line 2 after "<r>"
  TStrings Expected;
};

// A choice matches empty content when one of its alternatives does; a sequence when all of
// its members do.
const TModelCase EmptyGroupCases[] = {
    {"(a?|b)", "", {}},
    {"(a?|b)", "<b/>", {}},
    {"(a|b)", "", {"2:6 Element 'r' is missing required sub-elements"}},
    {"(a*|b*)", "", {}},
    {"(a*|b*)", "<b/><b/>", {}},
    {"(a*|b*)", "<a/><b/>", {"2:9 Element 'b' is not allowed in this context"}},
    {"((a,b)|(c?,d?))", "", {}},
    {"((a,b)|(c,d?))", "", {"2:6 Element 'r' is missing required sub-elements"}},
    {"(a|(b|c?))", "", {}},
    {"((a|(b,c)),d)", "<d/>", {"2:5 Element 'd' is not allowed in this context"}},
    {"((a|(b|c?)),d)", "<d/>", {}},
    {"(x,(a?|b)+)", "<x/>", {}},
    {"(x,(a?|b)+,c)", "<x/><c/>", {}},
    {"(x,(a?|b)+,c)", "<x/><b/><a/><b/><c/>", {}},
    {"(x,(a?|b)+,c)", "<x/><b/>", {"2:14 Element 'r' is missing required sub-elements"}},
    {"(x?,(a|b?)*)", "", {}},
};

std::string ModelDocument(const std::string& Model, const std::string& Content) {
  return "<!DOCTYPE r [<!ELEMENT r " + Model +
         "><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ELEMENT d EMPTY>"
         "<!ELEMENT x EMPTY>]>\n<r>" +
         Content + "</r>";
}

TEST(ValidationModels, GroupsThatMayBeEmpty) {
  for (const TModelCase& C : EmptyGroupCases) {
    for (bool Expand : {false, true}) {
      TDOMParseOptions O;
      O.ExpandEntities = Expand;
      const TValidation V = Validate(ModelDocument(C.Model, C.Content), O);
      EXPECT_EQ(V.Fatal, "") << C.Model;
      EXPECT_EQ(V.Errors, C.Expected) << C.Model << " with " << C.Content;
    }
  }
}

// The shape of a locale DTD: an identity, then either an alias or any number of optional parts.
TEST(ValidationModels, LocaleWithOnlyAnIdentity) {
  const std::string Dtd =
      "<!DOCTYPE ldml [<!ELEMENT ldml (identity, (alias | (fallback*, names?, layout?, special*)))>"
      "<!ELEMENT identity EMPTY><!ELEMENT alias EMPTY><!ELEMENT fallback EMPTY>"
      "<!ELEMENT names EMPTY><!ELEMENT layout EMPTY><!ELEMENT special EMPTY>]>\n";
  EXPECT_EQ(Validate(Dtd + "<ldml><identity/></ldml>").Errors, TStrings{});
  EXPECT_EQ(Validate(Dtd + "<ldml><identity/><fallback/><layout/></ldml>").Errors, TStrings{});
  EXPECT_EQ(Validate(Dtd + "<ldml><identity/><alias/></ldml>").Errors, TStrings{});
  EXPECT_EQ(Validate(Dtd + "<ldml><identity/><alias/><layout/></ldml>").Errors,
            TStrings{"2:27 Element 'layout' is not allowed in this context"});
  EXPECT_EQ(Validate(Dtd + "<ldml></ldml>").Errors,
            TStrings{"2:9 Element 'ldml' is missing required sub-elements"});
}

// A character reference to whitespace is character data, which element content may not hold,
// whether the entity that writes it is read in place or stays a reference node.
TEST(ValidationModels, BlankTextWrittenByReferencesInAnEntity) {
  const char* Dtd =
      "<!DOCTYPE r [<!ELEMENT r (a*)><!ELEMENT a ANY><!ENTITY sp '&#38;#32;'>"
      "<!ENTITY outer '&sp;'><!ENTITY ws ' '><!ENTITY inside '<a>&#38;#32;</a>'>]>\n";
  const struct {
    const char* Content;
    TStrings Expected;
  } Cases[] = {
      {"<r><a/>&sp;<a/></r>", {"2:8 Character data is not allowed in element-only content"}},
      {"<r>&outer;</r>", {"2:4 Character data is not allowed in element-only content"}},
      {"<r><a/>&ws;<a/>&ws;</r>", {}},
      {"<r>&inside;&ws;</r>", {}},
  };
  for (const auto& C : Cases)
    for (bool Expand : {false, true})
      for (bool Preserve : {false, true}) {
        TDOMParseOptions O;
        O.ExpandEntities = Expand;
        O.PreserveWhitespace = Preserve;
        const TValidation V = Validate(std::string(Dtd) + C.Content, O);
        EXPECT_EQ(V.Fatal, "");
        EXPECT_EQ(V.Errors, C.Expected) << C.Content << " expand=" << Expand << " ws=" << Preserve;
      }
}

}  // namespace
}  // namespace skarvel::testing
