// Packing text: every form comes back as it went in. Lengths around the block sizes, with the
// unit that decides the form at each position in turn, so that units seen only by a last,
// overlapping block or by the step-by-step tail still count.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "dom/packedtext.h"

namespace skarvel::testing {
namespace {

// The units and the packed bytes each in a block of their exact size, so that the address
// sanitizer reports a block load or store that strays past either.
void ExpectRoundTrip(const DOMString& Text, TPackForm Form, size_t Bytes, const std::string& Case) {
  const std::vector<char16_t> Units(Text.begin(), Text.end());
  std::vector<uint8_t> Out(MaxPackedBytes(Units.size()));
  size_t Written = 0;
  ASSERT_EQ(PackUnits(Units.data(), Units.size(), Out.data(), Written), Form) << Case;
  ASSERT_EQ(Written, Bytes) << Case;
  const std::vector<uint8_t> Packed(Out.begin(), Out.begin() + std::ptrdiff_t(Written));
  EXPECT_EQ(UnpackUnits(Packed.data(), Units.size(), Form), Text) << Case;
  DOMString Appended = u"x";
  EXPECT_EQ(AppendUnpacked(Appended, Packed.data(), Units.size(), Form), Packed.data() + Written) << Case;
  EXPECT_EQ(Appended, u"x" + Text) << Case;
}

TEST(PackedText, EveryFormRoundTripsAtEveryLengthAndPosition) {
  for (size_t Length = 0; Length <= 40; ++Length) {
    DOMString Text;
    for (size_t I = 0; I < Length; ++I)
      Text += char16_t(u'a' + I % 26 + (I % 5 == 0 ? 0x80 : 0));  // some units from #x80 up
    const std::string Case = "length " + std::to_string(Length);
    ExpectRoundTrip(Text, pfNarrow, Length, Case);
    DOMString ASCII(Length, u'q');
    for (size_t At = 0; At < Length; ++At) {
      const std::string Where = Case + " at " + std::to_string(At);
      DOMString Greek = ASCII;
      Greek[At] = u'\u0394';  // two bytes in UTF-8
      ExpectRoundTrip(Greek, pfUTF8, Length + 1, Where);
      // Three bytes in UTF-8, where the units from #x80 up take two each: UTF-8 as long as
      // that is no longer than the units themselves.
      DOMString Mixed = Text;
      Mixed[At] = u'\u20AC';
      const size_t UTF8Bytes = Length + (Length + 4) / 5 + (At % 5 == 0 ? 1 : 2);
      if (UTF8Bytes <= 2 * Length)
        ExpectRoundTrip(Mixed, pfUTF8, UTF8Bytes, Where);
      else
        ExpectRoundTrip(Mixed, pfWide, 2 * Length, Where);
    }
  }
}

TEST(PackedText, SurrogatesAndWideRuns) {
  struct Case {
    const char16_t* Text;
    TPackForm Form;
    size_t Bytes;
  };
  const Case Cases[] = {
      {u"abc\U0001F600def", pfUTF8, 10},  // a pair: four bytes for two units
      {u"abcd\xD83D", pfUTF8, 7},           // a high surrogate at the end
      {u"ab\xDE00\x63\x64\x65", pfUTF8, 8}, // a low surrogate on its own
      {u"ab\xD83D\x63\x64\x65", pfUTF8, 8}, // a high surrogate without its low one
      {u"\xDE00\xD83D", pfWide, 4},         // reversed: two three-byte sequences would not fit
      {u"\u77E5\u8B58\u3068\u8A00\u8449", pfWide, 10},  // three bytes a unit in UTF-8
      {u"\u77E5 \u8B58 ab", pfUTF8, 10},   // at two bytes a unit UTF-8 is kept
      {u"\uFFFD\uFFFDxxx", pfUTF8, 9},
  };
  for (size_t I = 0; I < std::size(Cases); ++I)
    ExpectRoundTrip(Cases[I].Text, Cases[I].Form, Cases[I].Bytes, "case " + std::to_string(I));
}

}  // namespace
}  // namespace skarvel::testing

namespace skarvel::testing {
namespace {

// Every part of a text in each form, the bytes in a block of their exact size; a part whose
// end cuts a surrogate pair gets the whole pair.
TEST(PackedText, PartsOfEveryForm) {
  const DOMString Texts[] = {u"abcdefghijklmnopqrstuvwxyz0123456789",
                             u"\u00e9t\u00e9 \u0391\u03b2\u03b3 caf\u00e9 \u0416\u0436 \u00e0\u00e8\u00ec",
                             u"a\U0001F600b\u20ac\U0001F601\U0001F602c"};
  for (const DOMString& Text : Texts) {
    std::vector<uint8_t> Out(MaxPackedBytes(Text.size()));
    size_t Written = 0;
    const TPackForm Form = PackUnits(Text.data(), Text.size(), Out.data(), Written);
    const std::vector<uint8_t> Packed(Out.begin(), Out.begin() + std::ptrdiff_t(Written));
    for (size_t Offset = 0; Offset <= Text.size() + 1; ++Offset)
      for (size_t Count = 0; Count <= Text.size() + 1 - std::min(Offset, Text.size()); ++Count) {
        DOMString Part = u"x";
        AppendUnpackedPart(Part, Packed.data(), Text.size(), Form, Offset, Count);
        size_t From = std::min(Offset, Text.size()), To = std::min(Offset + Count, Text.size());
        if (Form == pfUTF8 && Count > 0 && From < Text.size()) {
          if (From > 0 && Text[From] >= 0xDC00 && Text[From] <= 0xDFFF) --From;
          if (To < Text.size() && Text[To] >= 0xDC00 && Text[To] <= 0xDFFF) ++To;
        }
        EXPECT_EQ(Part, u"x" + Text.substr(From, Offset >= Text.size() ? 0 : To - From))
            << "form " << int(Form) << " offset " << Offset << " count " << Count;
      }
  }
}

}  // namespace
}  // namespace skarvel::testing
