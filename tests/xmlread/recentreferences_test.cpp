// References in content to entities referenced shortly before, which the reader recognises in
// place: names that only begin like a recent one, share its first letter, differ from it
// in case, or are not plain ASCII still name their own entity; the predefined names keep
// their meaning even when declared; a reference cut off or misspelt after a recent one is
// reported as any other; and references falling at every place of a buffer refill are read
// whole.
#include <gtest/gtest.h>

#include <string>

#include "dtdhelper.h"

namespace skarvel::testing {
namespace {

TEST(RecentReferences, NamesResemblingARecentOneNameTheirOwnEntity) {
  const struct {
    const char* Body;
    const char* Expected;
  } Cases[] = {
      // Each name is a prefix of the next, all on the same first letter, in both orders.
      {"&a;&ab;&abc;&ab;&a;&abc;&a;", "&a{\"1\"} &ab{\"2\"} &abc{\"3\"} &ab{\"2\"} &a{\"1\"} &abc{\"3\"} &a{\"1\"}"},
      // The same letters in another case, and names with digits, dots, hyphens and "_".
      {"&A;&a;&A;&a.b;&a-b;&a.b;&_a;&a1;&_a;&a1;",
       "&A{\"4\"} &a{\"1\"} &A{\"4\"} &a.b{\"5\"} &a-b{\"6\"} &a.b{\"5\"} &_a{\"7\"} &a1{\"8\"} &_a{\"7\"} &a1{\"8\"}"},
      // A name that is not ASCII, before and after its ASCII prefix.
      {"&ab\xC3\xA9;&ab;&ab\xC3\xA9;&ab;", "&ab\xC3\xA9{\"9\"} &ab{\"2\"} &ab\xC3\xA9{\"9\"} &ab{\"2\"}"},
      // A declared predefined name stays predefined, next to a recent name of its letters.
      {"&lt;&lta;&lt;&lta;&lt;", "\"<\" &lta{\"L\"} \"<\" &lta{\"L\"} \"<\""},
      // Text between references, and a recent name right before an element.
      {"x&a;y&a;<i/>&a;z", "\"x\" &a{\"1\"} \"y\" &a{\"1\"} i &a{\"1\"} \"z\""},
  };
  const std::string DTD =
      "<!DOCTYPE d [<!ENTITY a '1'><!ENTITY ab '2'><!ENTITY abc '3'><!ENTITY A '4'>"
      "<!ENTITY a.b '5'><!ENTITY a-b '6'><!ENTITY _a '7'><!ENTITY a1 '8'><!ENTITY ab\xC3\xA9 '9'>"
      "<!ENTITY lt '&#38;#60;'><!ENTITY lta 'L'>]>";
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(DTD + "<d>" + C.Body + "</d>");
    ASSERT_FALSE(R.Failed) << C.Body << ": " << R.Message;
    EXPECT_EQ(RenderDeep(R.Doc.get()).substr(4), std::string("d{") + C.Expected + "}") << C.Body;
  }
}

TEST(RecentReferences, ColonsInNamesFollowTheNamespaceOption) {
  // With namespaces a second colon ends the name, so the reference lacks its ";".
  const std::string Xml = "<!DOCTYPE d [<!ENTITY a:b:c 'X'><!ENTITY a 'Y'>]><d>&a;&a:b:c;</d>";
  TLoadResult Plain = LoadText(Xml);
  ASSERT_FALSE(Plain.Failed) << Plain.Message;
  EXPECT_EQ(RenderDeep(Plain.Doc.get()).substr(4), "d{&a{\"Y\"} &a:b:c{\"X\"}}");
  TDOMParseOptions Options;
  Options.Namespaces = true;
  TLoadResult NS = LoadText("<!DOCTYPE d [<!ENTITY a 'Y'>]><d>&a;&a:b:c;</d>", Options);
  EXPECT_TRUE(NS.Failed);
  EXPECT_EQ(NS.Message, "Expected \";\"");
}

TEST(RecentReferences, BrokenReferencesAfterARecentOneAreReportedAsBefore) {
  const std::string DTD = "<!DOCTYPE d [<!ENTITY acme 'A'>]>";
  const TErrorCase Cases[] = {
      {DTD + "<d>&acme;&acme x</d>", "Expected \";\"", 1, 48},
      {DTD + "<d>&acme;&acmex;</d>", "Reference to undefined entity 'acmex'", 1, 43},
      {DTD + "<d>&acme;&acm;</d>", "Reference to undefined entity 'acm'", 1, 43},
      {DTD + "<d>&acme;&acme", "Expected \";\"", 1, 48},
      {DTD + "<d>&acme;&acme;</d", "Expected \">\"", 1, 52},
  };
  ExpectFatalErrors(Cases);
}

TEST(RecentReferences, ReferencesAcrossEveryRefillAreReadWhole) {
  // Runs of text of every length up to past a buffer's size put the references, and the
  // ";" after their names, at every place of a refill.
  std::string Xml = "<!DOCTYPE d [<!ENTITY acme 'ACME'><!ENTITY ab 'B'>]><d>";
  std::string Expected = "d{";
  for (size_t Length = 1; Length < 5000; Length += 7) {
    const std::string Text(Length, 'x');
    const char* Name = Length % 2 ? "acme" : "ab";
    Xml += Text + "&" + Name + ";";
    Expected += "\"" + Text + "\" &" + Name + (Length % 2 ? "{\"ACME\"} " : "{\"B\"} ");
  }
  Xml += "</d>";
  Expected.back() = '}';
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.Message;
  EXPECT_EQ(RenderDeep(R.Doc.get()).substr(4), Expected);
}

}  // namespace
}  // namespace skarvel::testing
