// Content models built to make matching expensive: groups nested far deeper than they need,
// and ambiguous models at which a child fits more and more places at once. Each at a small
// size, where every answer must be exact, and a large one, where the load must end with the
// same result or with the message that the model is too ambiguous to follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostilemodels.h"
#include "sanitized.h"
#include "validatehelper.h"

namespace skarvel::testing {
namespace {

using TStrings = std::vector<std::string>;

constexpr const char* TooAmbiguous =
    "Element 'a' fits too many places of the content model to be checked";

// The errors without their positions.
TStrings Messages(const TValidation& V) {
  TStrings Out;
  for (const std::string& E : V.Errors)
    Out.push_back(E.substr(E.find(' ') + 1));
  return Out;
}

TEST(HostileModels, DeepGroupsAroundAChoice) {
  const struct {
    int64_t Depth, Names, Children;
  } Sizes[] = {{50, 30, 500}, {Sanitized ? 2000 : 10000, 2000, Sanitized ? 20000 : 100000}};
  for (const auto& S : Sizes) {
    std::string Xml = DeepChoiceDocument(S.Depth, S.Names, S.Children);
    TValidation V = Validate(Xml);
    EXPECT_EQ(V.Fatal, "");
    EXPECT_EQ(V.Errors, TStrings{}) << S.Depth;
    // A child the model does not name, after all the others.
    Xml.insert(Xml.rfind("</r>"), "<r/>");
    V = Validate(Xml);
    EXPECT_EQ(Messages(V), TStrings{"Element 'r' is not allowed in this context"}) << S.Depth;
  }
}

TEST(HostileModels, DeepGroupsEachWithALaterSibling) {
  const struct {
    int64_t Depth, Children;
  } Sizes[] = {{30, 300}, {Sanitized ? 1000 : 3000, Sanitized ? 5000 : 30000}};
  for (const auto& S : Sizes) {
    std::string Xml = NestedSiblingsDocument(S.Depth, S.Children);
    EXPECT_EQ(Validate(Xml).Errors, TStrings{}) << S.Depth;
    // An a after the b: nothing in the model lets it come there.
    Xml.insert(Xml.rfind("</e>"), "<a/>");
    EXPECT_EQ(Messages(Validate(Xml)), TStrings{"Element 'a' is not allowed in this context"}) << S.Depth;
  }
}

TEST(HostileModels, RunOfOptionalParts) {
  // Up to the bound the answers are exact, past it the first child gives up.
  EXPECT_EQ(Validate(OptionalRunDocument(200, 200)).Errors, TStrings{});
  EXPECT_EQ(Messages(Validate(OptionalRunDocument(200, 201))),
            TStrings{"Element 'a' is not allowed in this context"});
  const int64_t Large = Sanitized ? 5000 : 20000;
  const TValidation V = Validate(OptionalRunDocument(Large, Large));
  EXPECT_EQ(V.Fatal, "");
  EXPECT_EQ(V.Errors, TStrings{"4:5 " + std::string(TooAmbiguous)});
}

TEST(HostileModels, RepetitionBeforeManyTrailingChoices) {
  std::string Xml = TrailingChoiceDocument(100, 2000);
  EXPECT_EQ(Validate(Xml).Errors, TStrings{});
  // The child that had to be an a, made a b.
  const size_t Last = Xml.rfind("</r>");
  const size_t Child = Last - 101 * 4;
  ASSERT_EQ(Xml.substr(Child, 4), "<a/>");
  Xml[Child + 1] = 'b';
  EXPECT_EQ(Messages(Validate(Xml)), TStrings{"Element 'r' is missing required sub-elements"});
  // Past the bound: one message, and nothing more about the element's content.
  const TValidation V = Validate(TrailingChoiceDocument(5000, Sanitized ? 20000 : 100000));
  EXPECT_EQ(V.Fatal, "");
  EXPECT_EQ(Messages(V), TStrings{TooAmbiguous});
}

}  // namespace
}  // namespace skarvel::testing
