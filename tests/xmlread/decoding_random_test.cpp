// Strict UTF-8 decoding against a plain reference decoder on generated input, directly and
// through the stream source, whose 4096-byte blocks and 2047-unit window cut sequences
// anywhere.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness.h"

namespace skarvel::testing {
namespace {

// Decodes up to the first malformed sequence (RFC 3629), one code point at a time. Returns the
// units and whether decoding stopped at a malformed sequence; an incomplete sequence at the end
// is dropped. NUL counts as malformed, as in the reader.
std::pair<std::u16string, bool> ReferenceDecode(const std::string& Bytes) {
  std::u16string Out;
  size_t I = 0;
  while (I < Bytes.size()) {
    auto B = uint8_t(Bytes[I]);
    uint32_t Min, Len;
    if (B == 0)
      return {Out, true};
    if (B < 0x80) {
      Out += char16_t(B);
      ++I;
      continue;
    }
    if (B >= 0xC2 && B <= 0xDF) { Len = 2; Min = 0x80; }
    else if (B >= 0xE0 && B <= 0xEF) { Len = 3; Min = 0x800; }
    else if (B >= 0xF0 && B <= 0xF7) { Len = 4; Min = 0x10000; }
    else return {Out, true};
    uint32_t V = B & (0x7F >> Len);
    size_t K = 1;
    for (; K < Len && I + K < Bytes.size(); ++K) {
      auto C = uint8_t(Bytes[I + K]);
      if ((C & 0xC0) != 0x80)
        return {Out, true};
      V = V << 6 | (C & 0x3F);
    }
    if (K < Len)
      return {Out, false};
    if (V < Min || (V >= 0xD800 && V <= 0xDFFF) || V > 0x10FFFF)
      return {Out, true};
    if (V > 0xFFFF) {
      Out += char16_t(0xD7C0 + (V >> 10));
      Out += char16_t(0xDC00 | (V & 0x3FF));
    } else {
      Out += char16_t(V);
    }
    I += Len;
  }
  return {Out, false};
}

// Mostly well-formed text (ASCII runs, two- to four-byte characters), with a random byte
// (#x80-#xFF) now and then when Noisy.
std::string Generate(std::mt19937& Rng, size_t Size, bool Noisy) {
  static const char* const Pieces[] = {"a", "xml text ", "\xC3\xA9", "\xD0\x96", "\xE4\xB8\x80",
                                       "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "<tag>"};
  std::string S;
  while (S.size() < Size) {
    if (Noisy && Rng() % 200 == 0)
      S += char(0x80 + Rng() % 128);  // never a line end or a control character
    else
      S += Pieces[Rng() % std::size(Pieces)];
  }
  return S;
}

TEST(DecodingRandom, DecoderMatchesReferenceForAnyRoom) {
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 300; ++Round) {
    std::string Bytes = Generate(Rng, 1 + Rng() % 300, Round % 2 == 1);
    auto [Expected, Malformed] = ReferenceDecode(Bytes);
    // Feed the decoder as the source does: windows of random room, the rest carried over.
    std::u16string Got;
    size_t Pos = 0;
    bool SawMalformed = false;
    for (;;) {
      int32_t Room = int32_t(1 + Rng() % 40);
      std::u16string Out(size_t(Room), u'\0');
      int32_t InCnt = int32_t(Bytes.size() - Pos);
      int32_t OutCnt = Room;
      int32_t R = Decode_UTF8(nullptr, reinterpret_cast<const uint8_t*>(Bytes.data() + Pos), InCnt, Out.data(),
                              OutCnt);
      Got.append(Out.data(), size_t(Room - OutCnt));
      Pos = Bytes.size() - size_t(InCnt);
      if (R < 0) {
        SawMalformed = true;
        break;
      }
      if (R == 0 && Room >= 2)
        break;  // no progress with room for a pair: the input is used up or incomplete
    }
    EXPECT_EQ(Got, Expected) << Round;
    EXPECT_EQ(SawMalformed, Malformed) << Round;
  }
}

// Documents of several blocks, read through the stream source: every sequence cut by a block
// or window boundary is joined, and a malformed one is reported where the good text ends.
TEST(DecodingRandom, StreamSourceJoinsSequencesAcrossBlocks) {
  std::mt19937 Rng(11);
  for (int Round = 0; Round < 40; ++Round) {
    bool Noisy = Round % 4 == 3;
    std::string Bytes = Generate(Rng, 4000 + Rng() % 9000, Noisy);
    auto [Expected, Malformed] = ReferenceDecode(Bytes);
    TTestReader R;
    if (!Malformed) {
      R.OpenBytes(Bytes);
      EXPECT_EQ(R.ReadUntil({0}), Expected) << Round;
      continue;
    }
    try {
      R.OpenBytes(Bytes);
      R.ReadUntil({0});
      ADD_FAILURE() << "no error " << Round;
    } catch (const EXMLReadError& E) {
      EXPECT_EQ(E.FErrorMessage, "Invalid character in input stream") << Round;
      EXPECT_EQ(E.FLine, 1);
      EXPECT_EQ(E.FLinePos, int32_t(Expected.size() + 1)) << Round;
    }
  }
}

}  // namespace
}  // namespace skarvel::testing
