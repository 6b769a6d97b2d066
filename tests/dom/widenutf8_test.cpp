// Decoding packed UTF-8, by each decoder the processor can run: sequences of every length at
// every position around the block sizes, runs of them across block edges, lone surrogates, and
// mixed text. The bytes and the units are each in a block of their exact size, so that the
// address sanitizer reports a block load or store that strays past either end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dom/packedtext.h"
#include "dom/widenutf8.h"

namespace skarvel::testing {
namespace {

using TWiden = const uint8_t* (*)(const uint8_t*, char16_t*, size_t);

struct TDecoder {
  const char* Name;
  TWiden Widen;
};

std::vector<TDecoder> Decoders() {
  std::vector<TDecoder> List = {{"WidenUTF8", WidenUTF8}, {"portable", WidenUTF8Portable}};
#if SKARVEL_WIDEN_AVX2
  if (HasAVX2())
    List.push_back({"AVX2", WidenUTF8AVX2});
#endif
  return List;
}

// The bytes PackUnits writes for units in UTF-8: a pair in four bytes, any other unit, a lone
// surrogate too, in one to three.
std::vector<uint8_t> Encode(const DOMString& Units) {
  std::vector<uint8_t> Bytes;
  for (size_t I = 0; I < Units.size(); ++I) {
    uint32_t U = Units[I];
    if (U - 0xD800u < 0x400u && I + 1 < Units.size() && Units[I + 1] - 0xDC00u < 0x400u) {
      const uint32_t C = 0x10000 + ((U - 0xD800) << 10) + (Units[++I] - 0xDC00u);
      Bytes.insert(Bytes.end(), {uint8_t(0xF0 | C >> 18), uint8_t(0x80 | (C >> 12 & 0x3F)),
                                 uint8_t(0x80 | (C >> 6 & 0x3F)), uint8_t(0x80 | (C & 0x3F))});
    } else if (U < 0x80) {
      Bytes.push_back(uint8_t(U));
    } else if (U < 0x800) {
      Bytes.insert(Bytes.end(), {uint8_t(0xC0 | U >> 6), uint8_t(0x80 | (U & 0x3F))});
    } else {
      Bytes.insert(Bytes.end(), {uint8_t(0xE0 | U >> 12), uint8_t(0x80 | (U >> 6 & 0x3F)), uint8_t(0x80 | (U & 0x3F))});
    }
  }
  return Bytes;
}

void ExpectWidened(const DOMString& Units, const std::string& Case) {
  const std::vector<uint8_t> Bytes = Encode(Units);
  for (const TDecoder& Decoder : Decoders()) {
    std::vector<char16_t> Out(Units.size());
    const uint8_t* End = Decoder.Widen(Bytes.data(), Out.data(), Out.size());
    EXPECT_EQ(End, Bytes.data() + Bytes.size()) << Decoder.Name << ", " << Case;
    EXPECT_EQ(DOMString(Out.begin(), Out.end()), Units) << Decoder.Name << ", " << Case;
  }
}

// One unit of each length in UTF-8, the extremes of each, a pair, and lone surrogates.
const DOMString Sequences[] = {u"\x7F", u"\x80", u"\u00E9", u"\u07FF", u"\u0800", u"\u20AC", u"\uFFFF",
                               u"\U00010000", u"\U0001F600", u"\U0010FFFF", u"\xD800", u"\xDBFF",
                               u"\xDC00", u"\xDFFF"};

TEST(WidenUTF8, EverySequenceAtEveryPosition) {
  for (const DOMString& Sequence : Sequences)
    for (size_t Length = 0; Length <= 72; ++Length)
      for (size_t At = 0; At <= Length; ++At) {
        DOMString Units(Length, u'a');
        Units.insert(At, Sequence);
        ExpectWidened(Units, "unit " + std::to_string(Sequence[0]) + " at " + std::to_string(At) + " of " +
                                 std::to_string(Units.size()));
      }
}

TEST(WidenUTF8, RunsOfOneSequenceFromEveryPosition) {
  for (const DOMString& Sequence : Sequences)
    for (size_t Before = 0; Before <= 40; ++Before)
      for (size_t Count : {1, 2, 3, 15, 16, 17, 31, 32, 33, 40}) {
        DOMString Units(Before, u'b');
        for (size_t I = 0; I < Count; ++I)
          Units += Sequence;
        Units += u"zz";
        ExpectWidened(Units, "unit " + std::to_string(Sequence[0]) + " x" + std::to_string(Count) +
                                 " after " + std::to_string(Before));
      }
}

// Text as it comes: mostly ASCII, now and then a longer sequence, at random lengths.
TEST(WidenUTF8, MixedText) {
  std::mt19937 Random(24);
  const DOMString Others = u"\u00E9\u03BB\u0153\u00DF\u77E5\u8B58\u20AC\xD83D\xDE00\xDC01\xD801\U0001F600";
  for (int Text = 0; Text < 3000; ++Text) {
    DOMString Units;
    const size_t Length = Random() % 300;
    const unsigned Rate = 1 + Random() % 40;  // about one other unit in Rate
    while (Units.size() < Length)
      Units += Random() % Rate == 0 ? Others[Random() % Others.size()] : char16_t(0x20 + Random() % 0x5F);
    ExpectWidened(Units, "text " + std::to_string(Text));
  }
}

// What the reader's packing makes comes back through the text's own entry points.
TEST(WidenUTF8, PackedRunsUnpack) {
  DOMString Units;
  for (int I = 0; I < 200; ++I)
    Units += I % 7 == 0 ? u"\u00E9" : I % 45 == 0 ? u"\u77E5" : u"x";
  std::vector<uint8_t> Out(MaxPackedBytes(Units.size()));
  size_t Bytes = 0;
  ASSERT_EQ(PackUnits(Units.data(), Units.size(), Out.data(), Bytes), pfUTF8);
  const std::vector<uint8_t> Packed(Out.begin(), Out.begin() + std::ptrdiff_t(Bytes));
  EXPECT_EQ(UnpackUnits(Packed.data(), Units.size(), pfUTF8), Units);
  DOMString Appended = u"x";
  EXPECT_EQ(AppendUnpacked(Appended, Packed.data(), Units.size(), pfUTF8), Packed.data() + Bytes);
  EXPECT_EQ(Appended, u"x" + Units);
}

}  // namespace
}  // namespace skarvel::testing
