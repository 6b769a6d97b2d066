// Finding in a loaded document: what each kind, option and pattern matches, the numbering of
// hits in document order, going forwards and backwards with wrapping, and that searching makes
// no attribute nodes.
#include "viewer/finder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "tests/xmlread/loadhelper.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"

namespace skarvel {
namespace {

using skarvel::testing::LoadDocument;

// Ordinals: 0 comment, 1 catalog, 2 book, 3 title, 4 text, 5 book, 6 title, 7 text,
// 8 comment, 9 PI, 10 CDATA, 11 Note, 12 text, 13 text "tail".
const char* const Catalog =
    "<!--Catalog start--><catalog><book id='b1' lang='en'><title>Word words</title></book>"
    "<book id='b2' Lang='de'><title>Sword</title><!-- a word here --><?word-pi in it?>"
    "<![CDATA[<word>]]><Note>Stra\xc3\x9f" "e \xc3\x89t\xc3\xa9</Note>tail</book></catalog>";

struct THitText {
  uint32_t Ordinal;
  std::string Attr;
  bool operator==(const THitText&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const THitText& H) {
  return Out << H.Ordinal << (H.Attr.empty() ? "" : "@" + H.Attr);
}

std::vector<THitText> Find(TDOMNode* Doc, const TFindOptions& Options) {
  TFinder Finder(Doc, Options);
  while (!Finder.Step(3)) {
  }
  std::vector<THitText> Out;
  for (const TFindHit& Hit : Finder.Hits())
    Out.push_back({Hit.Ordinal, Hit.AttrName ? UTF16ToUTF8(*Hit.AttrName) : ""});
  return Out;
}

TFindOptions Options(const DOMString& Pattern, uint32_t Kinds = fkAll, bool MatchCase = false,
                     bool WholeWord = false, bool Regex = false) {
  TFindOptions O;
  O.Pattern = Pattern;
  O.Kinds = Kinds;
  O.MatchCase = MatchCase;
  O.WholeWord = WholeWord;
  O.RegularExpression = Regex;
  return O;
}

TEST(Finder, KindsOptionsAndPatterns) {
  auto Doc = LoadDocument(Catalog);
  struct TCase {
    const char* Name;
    TFindOptions Options;
    std::vector<THitText> Hits;
  };
  const TCase Cases[] = {
      {"every kind", Options(u"word"), {{4, ""}, {7, ""}, {8, ""}, {9, ""}, {10, ""}}},
      {"element names", Options(u"book", fkElementNames), {{2, ""}, {5, ""}}},
      {"attribute names", Options(u"lang", fkAttributeNames), {{2, "lang"}, {5, "Lang"}}},
      {"attribute values", Options(u"b2", fkAttributeValues), {{5, "id"}}},
      // "lang" and "en", "Lang" and "de": one hit an attribute.
      {"names and values of one element", Options(u"e", fkAttributeNames | fkAttributeValues),
       {{2, "lang"}, {5, "Lang"}}},
      {"text only", Options(u"tail", fkText), {{13, ""}}},
      {"CDATA only", Options(u"<word>", fkCDATA), {{10, ""}}},
      {"comments only", Options(u"start", fkComments), {{0, ""}}},
      {"PI target", Options(u"word-pi", fkProcessingInstructions), {{9, ""}}},
      {"PI data", Options(u"in it", fkProcessingInstructions), {{9, ""}}},
      {"match case", Options(u"Word", fkAll, true), {{4, ""}}},
      {"match case on names", Options(u"Lang", fkAll, true), {{5, "Lang"}}},
      // A hyphen ends a word ("word-pi"), letters do not ("Sword", "words").
      {"whole word", Options(u"word", fkAll, false, true), {{4, ""}, {8, ""}, {9, ""}, {10, ""}}},
      {"whole word, match case", Options(u"word", fkAll, true, true), {{8, ""}, {9, ""}, {10, ""}}},
      {"non-ASCII, any case", Options(u"\u00e9T\u00c9", fkText), {{12, ""}}},
      {"regular expression", Options(u"^S.ord$", fkText, false, false, true), {{7, ""}}},
      {"regular expression, any case", Options(u"w[o]RDS", fkText, false, false, true), {{4, ""}}},
      {"regular expression, whole word", Options(u"wor.", fkText | fkComments, false, true, true),
       {{4, ""}, {8, ""}}},
      {"regular expression, match case", Options(u"W.rd", fkAll, true, false, true), {{4, ""}}},
      {"no match", Options(u"nowhere"), {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Find(Doc.get(), C.Options), C.Hits);
  }
}

TEST(Finder, BadPatternsAreRefused) {
  auto Doc = LoadDocument("<a/>");
  EXPECT_THROW(TFinder(Doc.get(), Options(u"")), EFindPattern);
  try {
    TFinder(Doc.get(), Options(u"a(b", fkAll, false, false, true));
    FAIL() << "no error";
  } catch (const EFindPattern& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Invalid regular expression: ", 0), 0u) << E.what();
  }
}

TEST(Finder, NextAndPreviousWrapAround) {
  auto Doc = LoadDocument("<r><a>x</a><b>x</b><c/><d>x</d></r>");
  // Ordinals: 0 r, 1 a, 2 text, 3 b, 4 text, 5 c, 6 d, 7 text.
  TFinder Finder(Doc.get(), Options(u"x", fkText));
  while (!Finder.Step(1)) {
  }
  ASSERT_EQ(Finder.Hits().size(), 3u);
  bool Wrapped;
  EXPECT_EQ(Finder.Next(0, -1, false, Wrapped), 0);  // from the start
  EXPECT_FALSE(Wrapped);
  EXPECT_EQ(Finder.Next(2, -1, false, Wrapped), 0);  // a hit on the node itself counts
  EXPECT_EQ(Finder.Next(2, 0, false, Wrapped), 1);   // but not once it was shown
  EXPECT_EQ(Finder.Next(5, 0, false, Wrapped), 2);   // the selection moved: from there
  EXPECT_FALSE(Wrapped);
  EXPECT_EQ(Finder.Next(7, 2, false, Wrapped), 0);
  EXPECT_TRUE(Wrapped);
  EXPECT_EQ(Finder.Next(5, -1, true, Wrapped), 1);
  EXPECT_FALSE(Wrapped);
  EXPECT_EQ(Finder.Next(2, 0, true, Wrapped), 2);
  EXPECT_TRUE(Wrapped);
  EXPECT_EQ(Finder.Next(0, -1, true, Wrapped), 2);
  EXPECT_TRUE(Wrapped);

  TFinder None(Doc.get(), Options(u"nothing"));
  while (!None.Step(100)) {
  }
  EXPECT_EQ(None.Next(0, -1, false, Wrapped), -1);
}

TEST(Finder, AttributesStayPackedAndEntityContentCounts) {
  auto Doc = LoadDocument("<!DOCTYPE r [<!ENTITY e '<in>deep</in>'>]><r a='one' b='two'>&e;<after/></r>");
  // Ordinals: 0 doctype, 1 r, 2 &e;, 3 in, 4 text, 5 after.
  EXPECT_EQ(Find(Doc.get(), Options(u"two")), (std::vector<THitText>{{1, "b"}}));
  EXPECT_TRUE(Doc->GetDocumentElement()->HasFlag(nfPackedAttrs));
  EXPECT_EQ(Find(Doc.get(), Options(u"deep")), (std::vector<THitText>{{4, ""}}));
  EXPECT_EQ(Find(Doc.get(), Options(u"after", fkElementNames)), (std::vector<THitText>{{5, ""}}));
  // Once the attributes are nodes, they are found the same.
  Doc->GetDocumentElement()->GetAttributes();
  EXPECT_EQ(Find(Doc.get(), Options(u"two")), (std::vector<THitText>{{1, "b"}}));
}

}  // namespace
}  // namespace skarvel
