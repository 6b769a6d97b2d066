// The built-in decoders on their own: strict UTF-8, both UTF-16 byte orders, ISO-8859-1, and
// how each reports malformed or incomplete input through its counts.
#include <gtest/gtest.h>

#include <string>

#include "xmlread/decoders.h"
#include "xmlread/decoders_iconv.h"

namespace skarvel {
namespace {

struct TDecodeResult {
  int32_t Result;
  int32_t InLeft;
  std::u16string Units;
};

TDecodeResult DecodeAll(TDecodeProc Decode, const std::string& Bytes, int32_t Room = 64) {
  std::u16string Out(size_t(Room), u'\0');
  int32_t InCnt = int32_t(Bytes.size());
  int32_t OutCnt = Room;
  int32_t R = Decode(nullptr, reinterpret_cast<const uint8_t*>(Bytes.data()), InCnt, Out.data(), OutCnt);
  Out.resize(size_t(Room - OutCnt));
  return {R, InCnt, Out};
}

TEST(DecodeUTF8, WellFormedSequences) {
  struct Case {
    std::string Bytes;
    std::u16string Units;
  } Cases[] = {
      {"abc", u"abc"},
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"x\xC3\xA9y", u"x\u00E9y"},
  };
  for (const auto& C : Cases) {
    TDecodeResult R = DecodeAll(Decode_UTF8, C.Bytes);
    EXPECT_EQ(R.Result, int32_t(C.Units.size())) << C.Bytes;
    EXPECT_EQ(R.Units, C.Units) << C.Bytes;
    EXPECT_EQ(R.InLeft, 0) << C.Bytes;
  }
}

// Decoding stops at the first byte of the bad sequence; what came before stays decoded.
TEST(DecodeUTF8, MalformedSequencesStopAtTheirFirstByte) {
  const std::string Bad[] = {
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x80\x80",      // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF8\x88\x80\x80",  // lead byte beyond F7
      "\x80",              // lone continuation
      "\xC3\x28",          // bad continuation
      "\xE2\x82\x28",      // bad continuation in third place
      std::string(1, '\0'),
  };
  for (const std::string& B : Bad) {
    TDecodeResult R = DecodeAll(Decode_UTF8, "ab" + B + "cd");
    EXPECT_LT(R.Result, 0) << B;
    EXPECT_EQ(R.Units, u"ab") << B;
    EXPECT_EQ(R.InLeft, int32_t(B.size() + 2)) << B;
  }
}

TEST(DecodeUTF8, IncompleteSequenceWaitsForMoreInput) {
  TDecodeResult R = DecodeAll(Decode_UTF8, "ab\xF0\x9F\x98");
  EXPECT_EQ(R.Result, 2);
  EXPECT_EQ(R.Units, u"ab");
  EXPECT_EQ(R.InLeft, 3);
  EXPECT_EQ(DecodeAll(Decode_UTF8, "\xE2\x82").Result, 0);
}

TEST(DecodeUTF8, SurrogatePairNeedsTwoUnitsOfRoom) {
  TDecodeResult R = DecodeAll(Decode_UTF8, "a\xF0\x9F\x98\x80", 2);
  EXPECT_EQ(R.Result, 1);
  EXPECT_EQ(R.Units, u"a");
  EXPECT_EQ(R.InLeft, 4);
}

// Long ASCII runs take the wide path; a non-ASCII byte or a NUL anywhere inside must still be
// seen at its exact place.
TEST(DecodeUTF8, AsciiRunsWithInterruptionsAtEveryOffset) {
  for (size_t At = 0; At < 40; ++At) {
    std::string Bytes(40, 'q');
    Bytes.replace(At, 1, "\xC3\xA9");
    std::u16string Expected(40, u'q');
    Expected[At] = u'\u00E9';
    TDecodeResult R = DecodeAll(Decode_UTF8, Bytes, 64);
    EXPECT_EQ(R.Units, Expected) << At;

    std::string WithNul(40, 'q');
    WithNul[At] = '\0';
    R = DecodeAll(Decode_UTF8, WithNul, 64);
    EXPECT_LT(R.Result, 0) << At;
    EXPECT_EQ(R.Units.size(), At);
  }
}

TEST(DecodeUTF8, StopsWhenTheOutputIsFull) {
  TDecodeResult R = DecodeAll(Decode_UTF8, std::string(100, 'z'), 37);
  EXPECT_EQ(R.Result, 37);
  EXPECT_EQ(R.InLeft, 63);
}

TEST(DecodeUCS2, BothByteOrdersBuildUnitsFromBytes) {
  TDecodeResult LE = DecodeAll(Decode_UCS2, std::string("A\0\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(LE.Result, 3);
  EXPECT_EQ(LE.Units, u"A\xD83D\xDE00");
  TDecodeResult BE = DecodeAll(Decode_UCS2_Swapped, std::string("\0A\xD8\x3D\xDE\x00", 6));
  EXPECT_EQ(BE.Units, u"A\xD83D\xDE00");
}

TEST(DecodeUCS2, OddTrailingByteStaysUnconsumed) {
  TDecodeResult R = DecodeAll(Decode_UCS2, std::string("A\0B", 3));
  EXPECT_EQ(R.Units, u"A");
  EXPECT_EQ(R.InLeft, 1);
}

TEST(DecodeUCS2, NulUnitIsMalformed) {
  TDecodeResult R = DecodeAll(Decode_UCS2_Swapped, std::string("\0A\0\0\0B", 6));
  EXPECT_LT(R.Result, 0);
  EXPECT_EQ(R.Units, u"A");
  EXPECT_EQ(R.InLeft, 4);
}

// A surrogate stops decoding unless its pair is complete; a pair that the end of the input or
// of the room splits stays unconsumed whole.
TEST(DecodeUCS2, SurrogatesOnlyInPairs) {
  const struct {
    std::u16string Units;
    int32_t Room;
    bool Malformed;
    std::u16string Decoded;
    int32_t InLeft;  // in bytes
  } Cases[] = {
      {u"a\xDC00" u"b", 64, true, u"a", 4},      // lone low
      {u"a\xD800" u"b", 64, true, u"a", 4},      // high without its low
      {u"a\xDC00\xD800", 64, true, u"a", 4},     // reversed
      {u"a\xD800\xD800\xDC00", 64, true, u"a", 6},
      {u"a\xD800", 64, false, u"a", 2},          // the low may come with the next block
      {u"a\xD83D\xDE00", 2, false, u"a", 4},     // no room for both halves
      {u"\xDBFF\xDFFF" u"b", 64, false, u"\xDBFF\xDFFF" u"b", 0},
  };
  for (const auto& C : Cases) {
    std::string Bytes;
    for (char16_t U : C.Units) {
      Bytes += char(U & 0xFF);
      Bytes += char(U >> 8);
    }
    TDecodeResult R = DecodeAll(Decode_UCS2, Bytes, C.Room);
    EXPECT_EQ(R.Result < 0, C.Malformed) << R.Result;
    EXPECT_EQ(R.Units, C.Decoded);
    EXPECT_EQ(R.InLeft, C.InLeft);
  }
}

// The shift state of a stateful encoding lasts from one call to the next, and a character
// whose bytes the input splits is left for the next call: "a\u65E5\u672Cz" in ISO-2022-JP,
// cut inside the second character.
TEST(DecodeIconv, ShiftStateAndSplitSequencesCarryOver) {
  TDecoder D;
  ASSERT_TRUE(GetIconvDecoder("iso-2022-jp", D));
  const std::string Bytes = "a\x1B$BF|K\x5C\x1B(Bz";
  char16_t Out[16];
  int32_t InCnt = 7, OutCnt = 16;
  auto* In = reinterpret_cast<const uint8_t*>(Bytes.data());
  EXPECT_EQ(D.Decode(D.Context, In, InCnt, Out, OutCnt), 2);
  EXPECT_EQ(std::u16string(Out, 2), u"a\u65E5");
  EXPECT_EQ(InCnt, 1);
  int32_t Used = 7 - InCnt;
  InCnt = int32_t(Bytes.size()) - Used;
  OutCnt = 16;
  EXPECT_EQ(D.Decode(D.Context, In + Used, InCnt, Out, OutCnt), 2);
  EXPECT_EQ(std::u16string(Out, 2), u"\u672Cz");
  EXPECT_EQ(InCnt, 0);
  D.Cleanup(D.Context);
}

TEST(Decode8859_1, BytesBecomeUnitsOfTheSameValue) {
  TDecodeResult R = DecodeAll(Decode_8859_1, "a\xE9\xFF");
  EXPECT_EQ(R.Units, u"a\u00E9\u00FF");
  EXPECT_LT(DecodeAll(Decode_8859_1, std::string("a\0", 2)).Result, 0);
}

TEST(EncodingNames, Latin1AliasesIgnoreCase) {
  for (const char* N : {"ISO-8859-1", "iso_8859-1", "LATIN1", "iso-ir-100", "L1", "ibm819", "cp819",
                        "csisolatin1", "iso8859-1"})
    EXPECT_TRUE(Is_8859_1(N)) << N;
  for (const char* N : {"UTF-8", "latin-1", "ISO-8859-15", ""})
    EXPECT_FALSE(Is_8859_1(N)) << N;
}

TEST(EncodingNames, RegisteredLookupsAreAskedInOrder) {
  TDecoder D;
  EXPECT_FALSE(FindDecoder("x-test", D));
  Decoders.push_back([](const std::string& Name, TDecoder& Out) {
    if (Name != "x-test")
      return false;
    Out.Decode = Decode_8859_1;
    return true;
  });
  EXPECT_TRUE(FindDecoder("x-test", D));
  EXPECT_EQ(D.Decode, &Decode_8859_1);
  Decoders.pop_back();
}

// The iconv lookup is there from the start, and a lookup put in front of it wins.
TEST(EncodingNames, IconvLookupIsRegisteredAndCanBeOverridden) {
  TDecoder D;
  ASSERT_TRUE(FindDecoder("iso-8859-2", D));
  int32_t InCnt = 0, OutCnt = 4;
  char16_t Units[4];
  EXPECT_EQ(D.Decode(D.Context, nullptr, InCnt, Units, OutCnt), 0) << "a call without input produces nothing";
  D.Cleanup(D.Context);
  Decoders.insert(Decoders.begin(), [](const std::string& Name, TDecoder& Out) {
    if (Name != "iso-8859-2")
      return false;
    Out = TDecoder{nullptr, Decode_8859_1, nullptr};
    return true;
  });
  ASSERT_TRUE(FindDecoder("iso-8859-2", D));
  EXPECT_EQ(D.Decode, &Decode_8859_1);
  Decoders.erase(Decoders.begin());
}

}  // namespace
}  // namespace skarvel
