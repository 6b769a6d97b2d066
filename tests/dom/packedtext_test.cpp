// Packing text at one byte a unit: every length around the block size, with one unit that
// needs two bytes at each position in turn, so that a unit seen only by the last, overlapping
// block still makes the run wide.
#include <gtest/gtest.h>

#include <vector>

#include "dom/packedtext.h"

namespace skarvel::testing {
namespace {

TEST(PackedText, RoundTripsAtEveryLengthAndPosition) {
  for (size_t Length = 0; Length <= 40; ++Length) {
    DOMString Text;
    for (size_t I = 0; I < Length; ++I)
      Text += char16_t(u'a' + I % 26 + (I % 5 == 0 ? 0x80 : 0));  // some units from #x80 up
    std::vector<uint8_t> Out(2 * Length + 1);
    ASSERT_TRUE(PackUnits(Text.data(), Length, Out.data())) << Length;
    EXPECT_EQ(UnpackUnits(Out.data(), Length, true), Text) << Length;
    for (size_t Wide = 0; Wide < Length; ++Wide) {
      DOMString WithWide = Text;
      WithWide[Wide] = u'\u0394';
      ASSERT_FALSE(PackUnits(WithWide.data(), Length, Out.data())) << Length << " " << Wide;
      EXPECT_EQ(UnpackUnits(Out.data(), Length, false), WithWide) << Length << " " << Wide;
    }
  }
}

}  // namespace
}  // namespace skarvel::testing
