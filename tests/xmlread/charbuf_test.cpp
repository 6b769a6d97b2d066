// TWideCharBuf growth and space normalisation.
#include <gtest/gtest.h>

#include "xmlread/charbuf.h"

namespace skarvel {
namespace {

// Copies exactly Length units, so the comparison doesn't depend on a terminator after the content.
std::u16string Content(const TWideCharBuf& B) { return std::u16string(B.Buffer, size_t(B.Length)); }

TEST(WideCharBuf, AppendGrowsAndKeepsContent) {
  TWideCharBuf B;
  // Room for 2 units against 26 appended letters forces the buffer to grow within the loop.
  BufAllocate(B, 2);
  for (char16_t C = u'a'; C <= u'z'; ++C)
    BufAppend(B, C);
  EXPECT_EQ(Content(B), u"abcdefghijklmnopqrstuvwxyz");
  EXPECT_GE(B.MaxLength, 26);
  BufRelease(B);
}

TEST(WideCharBuf, AppendToAnUnallocatedBuffer) {
  TWideCharBuf B;
  // No BufAllocate comes first, so the append itself has to obtain storage.
  BufAppend(B, u'x');
  std::u16string Run = u"yz";
  BufAppendChunk(B, Run.data(), Run.data() + Run.size());
  EXPECT_EQ(Content(B), u"xyz");
  BufRelease(B);
}

TEST(WideCharBuf, AppendChunkLeavesAFreeUnit) {
  TWideCharBuf B;
  BufAllocate(B, 4);
  std::u16string Run = u"abcd";
  BufAppendChunk(B, Run.data(), Run.data() + 4);
  EXPECT_EQ(Content(B), u"abcd");
  // The run fills the requested 4 units exactly, yet capacity must still exceed the length.
  EXPECT_GT(B.MaxLength, B.Length);
  // The end lies one unit before the start; a length of -1 must not shrink the content.
  BufAppendChunk(B, Run.data() + 2, Run.data() + 1);  // an empty run
  EXPECT_EQ(B.Length, 4);
  EXPECT_TRUE(BufEquals(B, u"abcd"));
  // A mere prefix must not match, nor a same-length string differing in its last unit.
  EXPECT_FALSE(BufEquals(B, u"abc"));
  EXPECT_FALSE(BufEquals(B, u"abce"));
  BufRelease(B);
}

TEST(WideCharBuf, NormalizeTrimsAndCollapsesSpacesOnly) {
  struct Case {
    std::u16string In, Out;
    bool Modified;
  } Cases[] = {
      {u"  a   b ", u"a b", true},
      {u"a b", u"a b", false},
      {u"", u"", false},
      {u"   ", u"", true},
      {u"a\t\tb", u"a\t\tb", false},
      {u" \ta ", u"\ta", true},
  };
  for (const auto& C : Cases) {
    TWideCharBuf B;
    BufAllocate(B, 4);
    BufAppendChunk(B, C.In.data(), C.In.data() + C.In.size());
    // Starts as the opposite of the expected flag, so a BufNormalize that leaves it unwritten
    // fails either way.
    bool Modified = !C.Modified;
    BufNormalize(B, Modified);
    EXPECT_EQ(Content(B), C.Out);
    EXPECT_EQ(Modified, C.Modified);
    BufRelease(B);
  }
}

}  // namespace
}  // namespace skarvel
