// Text read straight from UTF-8 bytes: it must give what the unit scan gives. Recording
// positions keeps the reader on the units, so each document is loaded both ways and the
// trees, texts and errors compared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dom/packedtext.h"
#include "loadhelper.h"
#include "textbyteshelper.h"
#include "xmlread/textbytes.h"

namespace skarvel::testing {
namespace {

TEST(TextBytes, CharactersAndReferences) {
  const std::string Texts[] = {
      Long70,
      Long70 + " caf\xC3\xA9 na\xC3\xAFve \xC3\xBF",                               // Latin-1 only
      Long70 + " \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 \xD0\x9C\xD0\xBE",       // two-byte beyond Latin-1
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" + Long70 + "\xE6\x96\x87\xE5\xAD\x97",  // three-byte
      std::string(30, '\xE6') + Long70,                                             // malformed lead bytes
      Long70 + " \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",                               // pairs
      "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80" + std::string(30, 'a') +
          std::string(40, '\xE4') ,                                              // CJK, then bad bytes
      Long70 + " &amp;&lt;&gt;&quot;&apos; &#233;&#x3bb;&#x1F600;&#10;&#13;&#9;&#x20;",
      Long70 + " &#x0000000000000000000000000000000000041; &#0065;",
      Long70 + " a > b ]> ]]&gt; ]&#93;",
      Long70 + "\n" + Long70 + "\n\n\t" + Long70,
      Long70 + " \x7F \xC2\x85 \xE2\x80\xA8",  // #x7F, NEL and LS are characters in XML 1.0
  };
  for (const std::string& T : Texts) {
    ExpectSameAsUnits("", "<p>" + T + "</p></r>");
    ExpectSameAsUnits("", "\n  <p>\n   " + T + "<em>e</em> " + T + "<b/>" + T + "</p>\n</r>");
  }
  // Text of many units, three-byte characters making it wider than UTF-8 allows, and text
  // that runs over the input's blocks, with sequences cut by their ends.
  std::string Wide;
  for (int I = 0; I < 200; ++I)
    Wide += "\xE6\x97\xA5";
  std::string LongMixed;
  for (int I = 0; I < 3000; ++I)
    LongMixed += I % 7 == 0 ? "\xC3\xA9" : I % 11 == 0 ? "\xE2\x82\xAC" : I % 13 == 0 ? "\xF0\x9F\x98\x80" : I % 17 == 0 ? "\n" : "ab";
  for (const std::string& T : {"z" + Wide + Long70, Long70 + LongMixed, Long70 + LongMixed + "&amp;" + LongMixed})
    ExpectSameAsUnits("", "<p>" + T + "</p></r>");
}

TEST(TextBytes, WhatTheBytesLeaveToTheUnits) {
  const std::string Endings[] = {
      "]]>",
      "]&#93;>",
      "\r\n" + Long70 + "\r" + Long70,
      "\x01",
      "\xEF\xBF\xBE",
      "\xEF\xBF\xBF",
      "\xC0\x80",
      "\xED\xA0\x80",
      "\xF5\x80\x80\x80",
      "\x80",
      "&#X41;",
      "&#0;",
      "&#xD800;",
      "&#x110000;",
      "&#65",
      "&ampx;",
      "&undeclared;",
      "&e;",
      "<!-- c -->" + Long70,
      "<![CDATA[c]]>" + Long70,
      "<?pi x?>" + Long70,
      "<1",
      "",
  };
  const std::string Prolog = "<!DOCTYPE r [<!ENTITY e '" + Long70 + "'>]>\n";
  TDOMParseOptions Options[6];
  Options[1].PreserveWhitespace = true;
  Options[2].IgnoreComments = true;
  Options[3].CDataAsText = true;
  Options[4].ExpandEntities = true;
  Options[5].Namespaces = true;
  for (const std::string& E : Endings)
    for (const TDOMParseOptions& O : Options) {
      ExpectSameAsUnits(Prolog, "\n <p>" + Long70 + "\n" + Long70 + E + Long70 + "</p></r>", O);
      ExpectSameAsUnits(Prolog, "\n <p>" + Long70 + E, O);  // the input ends in the text
    }
}

// The document's text packed from the bytes is what the units would pack to.
TEST(TextBytes, PacksAsTheUnitsPack) {
  const std::u16string Cases[] = {
      u"plain ascii",
      u"latin \u00e9\u00ff",
      u"a longer run of Latin-1 text: caf\u00e9 na\u00efve, and more ASCII after it \u00ff\u00e0",
      u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 ends in ASCII",
      u"greek \u03bb\u03cc",
      u"\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e a",  // three bytes a unit: wider than UTF-8 may be
      u"\u65e5 and some ASCII to make UTF-8 fit",
      u"pair \U0001F600 \u00e9",
      u"\U0001F600\U0001F600",
  };
  for (const std::u16string& Units : Cases) {
    TTextBytes Bytes;
    const std::string UTF8 = UTF16ToUTF8(Units);
    uint8_t* W = Bytes.Reserve(UTF8.size());
    std::memcpy(W, UTF8.data(), UTF8.size());
    bool BeyondASCII = false;
    bool BeyondLatin1 = false;
    for (char16_t C : Units) {
      BeyondASCII |= C >= 0x80;
      BeyondLatin1 |= C >= 0x100;
    }
    Bytes.Commit(W + UTF8.size(), Units.size(), BeyondASCII, BeyondLatin1);

    std::vector<uint8_t> Expected(MaxPackedBytes(Units.size()));
    size_t ExpectedBytes;
    const TPackForm Form = PackUnits(Units.data(), Units.size(), Expected.data(), ExpectedBytes);
    ASSERT_EQ(Bytes.Form(), Form) << UTF8;
    ASSERT_EQ(Bytes.PackedBytes(Form), ExpectedBytes) << UTF8;
    alignas(char16_t) uint8_t Packed[256];
    Bytes.WritePacked(Form, Packed);
    EXPECT_EQ(std::vector<uint8_t>(Packed, Packed + ExpectedBytes),
              std::vector<uint8_t>(Expected.begin(), Expected.begin() + ptrdiff_t(ExpectedBytes)))
        << UTF8;
    TWideCharBuf Back;
    Bytes.AppendUnitsTo(Back);
    EXPECT_EQ(std::u16string(Back.Buffer, size_t(Back.Length)), Units) << UTF8;
    BufRelease(Back);
  }
}

}  // namespace
}  // namespace skarvel::testing
