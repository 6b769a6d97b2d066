// XML name classes of both editions and the name tests.
#include "xmlutils/xmlutils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace skarvel;

namespace {

// Both ends belong to the range, so a single character is stored with Lo equal to Hi.
struct TCharRange {
  uint32_t Lo, Hi;
};

bool InRanges(const std::vector<TCharRange>& Ranges, uint32_t C) {
  for (const TCharRange& R : Ranges)
    if (C >= R.Lo && C <= R.Hi)
      return true;
  return false;
}

// The Appendix B classes, read from the published range list: class name to ranges.
std::map<std::string, std::vector<TCharRange>> ReadAppendixB() {
  // If the file cannot be opened the loop reads nothing and an empty map comes back; the range
  // counts asserted in SetUpTestSuite then fail.
  std::ifstream In(SKARVEL_SHARED_DIR "/xml10-appendix-b.txt");
  std::map<std::string, std::vector<TCharRange>> Classes;
  // Stays null until the first class header, so range lines before it are skipped.
  std::vector<TCharRange>* Current = nullptr;
  const std::regex Header(R"(^(\w+) \(\d+ ranges\)$)");
  // The second group is optional: "#x0041-#x005A" gives 0x41 to 0x5A, while "#x0386" gives a range
  // of one.
  const std::regex Range(R"(^#x([0-9A-Fa-f]+)(?:-#x([0-9A-Fa-f]+))?$)");
  std::string Line;
  std::smatch M;
  while (std::getline(In, Line)) {
    if (std::regex_match(Line, M, Header)) {
      Current = &Classes[M[1]];
    } else if (Current && std::regex_match(Line, M, Range)) {
      const uint32_t Lo = std::stoul(M[1], nullptr, 16);
      // An unmatched group must not reach std::stoul, which throws on empty text.
      Current->push_back({Lo, M[2].matched ? uint32_t(std::stoul(M[2], nullptr, 16)) : Lo});
    }
  }
  return Classes;
}

// Expected membership of one code unit in one edition.
struct TExpected {
  // Name includes Start in both editions, since a character that may begin a name may also
  // continue it. The colon is false in both fields.
  bool Start, Name;
};

// The XML 1.0 ranges are read once for the suite and kept in static members. Each test then
// compares the lookup tables and the string functions with a plain range search over all 65536
// code units.
class NameClasses : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto B = ReadAppendixB();
    // The reader silently drops lines it cannot match, so the counts are what prove that the list
    // was read whole. A failed assertion returns before the shared lists are filled.
    ASSERT_EQ(B["BaseChar"].size(), 202u);
    ASSERT_EQ(B["Ideographic"].size(), 3u);
    ASSERT_EQ(B["CombiningChar"].size(), 95u);
    ASSERT_EQ(B["Digit"].size(), 15u);
    ASSERT_EQ(B["Extender"].size(), 11u);
    Letter10 = B["BaseChar"];
    Letter10.insert(Letter10.end(), B["Ideographic"].begin(), B["Ideographic"].end());
    for (const char* Cls : {"CombiningChar", "Digit", "Extender"})
      Other10.insert(Other10.end(), B[Cls].begin(), B[Cls].end());
  }

  // A digit such as '5' is in Other10 only, giving Start false and Name true; '_' is added by hand
  // because it is not a letter.
  static TExpected Xml10(uint32_t C) {
    const bool Start = InRanges(Letter10, C) || C == '_';
    return {Start, Start || InRanges(Other10, C) || C == '.' || C == '-'};
  }

  // XML 1.1 NameStartChar / NameChar restricted to the BMP, colon left out.
  static TExpected Xml11(uint32_t C) {
    // Gaps matter as much as ranges: 0xD7, 0x37E and the surrogates from 0xD800 to 0xDFFF fall
    // between entries and so are not start characters. The list is static because it is consulted
    // for every code unit.
    static const std::vector<TCharRange> Start = {
        {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0xC0, 0xD6}, {0xD8, 0xF6},
        {0xF8, 0x2FF}, {0x370, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F},
        {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}};
    static const std::vector<TCharRange> More = {
        {'-', '-'}, {'.', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};
    const bool S = InRanges(Start, C);
    return {S, S || InRanges(More, C)};
  }

  static void CheckWholeBMP(bool Xml11Flag) {
    const uint8_t* Pages = Xml11Flag ? Xml11NamePages() : NamePages.data();
    int Faults = 0;
    // The counter is wider than char16_t so that it can pass 0xFFFF and end the loop. Ten faults
    // are enough to show a pattern without flooding the log.
    for (uint32_t C = 0; C <= 0xFFFF && Faults < 10; ++C) {
      const char16_t U = static_cast<char16_t>(C);
      const TExpected E = Xml11Flag ? Xml11(C) : Xml10(C);
      // The page tables leave the colon out, yet the string functions accept it as a start and as
      // a later character, so it is added to their expected results only.
      const bool Colon = C == ':';
      // Half of a pair has no meaning as a string of its own here, so only the table lookups are
      // checked for surrogates.
      const bool Surrogate = C >= 0xD800 && C <= 0xDFFF;
      // The leading 'a' is a valid start, so the result for After depends only on whether U may
      // continue a name.
      const DOMString Alone(1, U), After = DOMString(u"a") + U;
      const bool Ok = IsNameStartUnit(Pages, U) == E.Start && IsNameCharUnit(Pages, U) == E.Name &&
                      (Surrogate || (IsXmlName(Alone, Xml11Flag) == (E.Start || Colon) &&
                                     IsXmlName(After, Xml11Flag) == (E.Name || Colon) &&
                                     IsXmlNmToken(Alone, Xml11Flag) == (E.Name || Colon)));
      if (!Ok) {
        ++Faults;
        ADD_FAILURE() << std::hex << "U+" << C << (Xml11Flag ? " (XML 1.1)" : " (XML 1.0)")
                      << " expected start " << E.Start << " name " << E.Name;
      }
    }
  }

  static std::vector<TCharRange> Letter10, Other10;
};

std::vector<TCharRange> NameClasses::Letter10, NameClasses::Other10;

TEST_F(NameClasses, Xml10TablesFollowAppendixBOverTheBMP) { CheckWholeBMP(false); }
TEST_F(NameClasses, Xml11TablesFollowTheProductionsOverTheBMP) { CheckWholeBMP(true); }

// Page 0 is all clear and page 1 all set, and both editions index the same pool of bitmaps. An
// index has 512 entries, twice the 256 blocks of the BMP.
TEST(NameTables, PoolAndIndexLayout) {
  for (uint32_t W : NamingBitmap[0])
    EXPECT_EQ(W, 0u);
  for (uint32_t W : NamingBitmap[1])
    EXPECT_EQ(W, 0xFFFFFFFFu);
  const uint8_t* P11 = Xml11NamePages();
  // A second call must return the same index, not another copy.
  EXPECT_EQ(Xml11NamePages(), P11);
  EXPECT_NE(P11, NamePages.data());
  for (int I = 0; I < 512; ++I) {
    EXPECT_LT(NamePages[I], 40) << I;  // the XML 1.0 pages come first in the pool
    EXPECT_LT(P11[I], NamingBitmapPages) << I;
  }
  // Full blocks use the all-set page, so both lookups agree with the index directly.
  EXPECT_EQ(NamePages[0x4E], 1);
  // U+4000 to U+40FF lie wholly inside the start range 0x3001 to 0xD7FF, so the block shares the
  // full page. The next check is the opposite case: block 0xD8 holds only surrogates and shares
  // the empty page.
  EXPECT_EQ(P11[0x40], 1);
  EXPECT_EQ(P11[0xD8], 0);
}

// Surrogate pairs count only in XML 1.1, and only up to U+EFFFF: D800 DC00 is U+10000 and DB7F
// DFFF is U+EFFFF, both accepted, while DB80 DC00 is U+F0000 and refused.
TEST(IsXmlName, BothEditions) {
  struct Case {
    DOMString Value;
    bool Xml10, Xml11;
  } Cases[] = {
      {u"", false, false},
      {u"1a", false, false},
      {u"-a", false, false},
      {u".a", false, false},
      {u":", true, true},
      {u":a", true, true},
      {u"a:", true, true},
      {u"a::b", true, true},
      {u"a1", true, true},
      {u"a-", true, true},
      {u"_x.y", true, true},
      {u"a b", false, false},
      {u"\u00B7", false, false},
      {u"a\u00B7", true, true},
      {u"\u0387", false, true},
      {u"a\u0387", true, true},
      {u"\u0300", false, false},
      {u"a\u0300", true, true},
      {u"\u037E", false, false},
      {u"a\u037E", false, false},
      {u"\u2070", false, true},
      {u"\u4E00", true, true},
      {u"\u9FA6", false, true},
      {u"\uAC00", true, true},
      {u"\uFFFD", false, true},
      {u"\uFFFE", false, false},
      {u"\uFFFF", false, false},
      {u"\xD800\xDC00", false, true},
      {u"a\xD800\xDC00", false, true},
      {u"\xDB7F\xDFFF", false, true},
      {u"\xDB80\xDC00", false, false},
      {u"\xD800", false, false},
      {u"a\xD800", false, false},
      {u"\xD800" u"a", false, false},
      {u"\xDC00", false, false},
  };
  for (const Case& C : Cases) {
    // Without the second argument the XML 1.0 rules apply.
    EXPECT_EQ(IsXmlName(C.Value), C.Xml10) << UTF16ToUTF8(C.Value);
    EXPECT_EQ(IsXmlName(C.Value, true), C.Xml11) << UTF16ToUTF8(C.Value) << " (1.1)";
  }
}

TEST(IsXmlName, CountedRunStopsAtItsEnd) {
  // A run cut between the two halves of a pair is not a name, whatever follows in memory.
  const char16_t Buf[] = {u'a', 0xD800, 0xDC00, u'!', 0};
  EXPECT_FALSE(IsXmlName(Buf, 2, true));
  // Three units take in the whole pair, 'a' followed by U+10000; a fourth brings in '!', which no
  // name may hold.
  EXPECT_TRUE(IsXmlName(Buf, 3, true));
  EXPECT_FALSE(IsXmlName(Buf, 4, true));
  EXPECT_TRUE(IsXmlName(Buf, 1));
  EXPECT_FALSE(IsXmlName(Buf, 0));
}

// Only U+0020 separates items. Leading and repeated spaces pass, a trailing one does not, and a
// tab or line feed fails the whole list.
TEST(IsXmlName, TokenLists) {
  struct Case {
    DOMString Value;
    bool Names, NmTokens;
  } Cases[] = {
      {u"a b", true, true},
      {u" a", true, true},
      {u"a  b", true, true},
      {u"a b ", false, false},
      {u"a\tb", false, false},
      {u"a\nb", false, false},
      {u"a 1", false, true},
      {u"1 2", false, true},
      {u"1", false, true},
      {u"", false, false},
      {u" ", false, false},
      {u":a b:", true, true},
      {u"a b,c", false, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(IsXmlNames(C.Value), C.Names) << UTF16ToUTF8(C.Value);
    EXPECT_EQ(IsXmlNmTokens(C.Value), C.NmTokens) << UTF16ToUTF8(C.Value);
  }
  EXPECT_TRUE(IsXmlNames(u"a \xD800\xDC00", true));
  EXPECT_FALSE(IsXmlNames(u"a \xD800\xDC00"));
  EXPECT_FALSE(IsXmlNmTokens(u"a \xD800", true));
}

// A token has no special first character, so "1", "-" and U+00B7 pass here although they fail as
// names.
TEST(IsXmlName, NmToken) {
  struct Case {
    DOMString Value;
    bool Xml10, Xml11;
  } Cases[] = {
      {u"", false, false},     {u"1", true, true},         {u"-", true, true},
      {u":", true, true},      {u"\u00B7", true, true},    {u"a b", false, false},
      {u"\u2070", false, true}, {u"\xD800\xDC00", false, true}, {u"\xD800", false, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(IsXmlNmToken(C.Value), C.Xml10) << UTF16ToUTF8(C.Value);
    EXPECT_EQ(IsXmlNmToken(C.Value, true), C.Xml11) << UTF16ToUTF8(C.Value);
  }
}

// On success the index ends on the low half, so a caller's own increment moves past the pair. A
// valid high half followed by a wrong unit also advances the index although the result is false; a
// first unit outside D800 to DB7F leaves it alone.
TEST(IsXml11Char, PointerAndStringForms) {
  struct Case {
    DOMString Units;
    bool Pair;
    size_t IndexAfter;  // 0-based
  } Cases[] = {
      {u"\xD800\xDC00", true, 1},  {u"\xDB7F\xDFFF", true, 1}, {u"\xD800" u"a", false, 1},
      {u"\xDB80\xDC00", false, 0}, {u"\xDC00\xDC00", false, 0}, {u"ab", false, 0},
  };
  for (const Case& C : Cases) {
    size_t I = 0;
    EXPECT_EQ(IsXml11Char(C.Units.c_str(), I), C.Pair) << UTF16ToUTF8(C.Units);
    EXPECT_EQ(I, C.IndexAfter);
    // The string form counts from 1, hence the start at 1 and the expected index one higher.
    size_t J = 1;
    EXPECT_EQ(IsXml11Char(C.Units, J), C.Pair) << UTF16ToUTF8(C.Units);
    EXPECT_EQ(J, C.IndexAfter + 1);
  }
  // string form: out-of-range positions and a high surrogate in the last position
  const DOMString S = u"a\xD800";
  // Position 0 lies before the first unit, 3 past the end, and 2 is the high half with nothing
  // after it. None of them may move the index.
  for (size_t Start : {size_t{0}, size_t{2}, size_t{3}}) {
    size_t I = Start;
    EXPECT_FALSE(IsXml11Char(S, I));
    EXPECT_EQ(I, Start);
  }
}

// Only U+0020 is collapsed; tabs inside the text survive and split runs of spaces, so "a \t  b"
// becomes "a \t b".
TEST(NormalizeSpaces, TrimsAndCollapses) {
  struct Case {
    DOMString In, Out;
  } Cases[] = {
      {u"  a   b  ", u"a b"},
      {u"a\tb", u"a\tb"},
      {u"\ta ", u"a"},
      {u" \t a \n", u"a"},
      {u"\ta\t", u"\ta\t"},  // ends are trimmed only when one of them is a space
      {u"a  b", u"a b"},
      {u"a \t  b", u"a \t b"},
      {u"   ", u""},
      {u"", u""},
      {u"ab", u"ab"},
  };
  for (const Case& C : Cases) {
    // The function changes its argument in place, so a copy keeps the input for the failure
    // message.
    DOMString V = C.In;
    NormalizeSpaces(V);
    EXPECT_EQ(V, C.Out) << "[" << UTF16ToUTF8(C.In) << "]";
  }
}

TEST(XMLVersionStr, Texts) {
  EXPECT_EQ(XMLVersionStr[xmlVersionUnknown], u"");
  EXPECT_EQ(XMLVersionStr[xmlVersion10], u"1.0");
  EXPECT_EQ(XMLVersionStr[xmlVersion11], u"1.1");
}

}  // namespace
