// Input sources through the reader: encoding detection and declarations, decoding errors and
// their positions, line ends under XML 1.0 and 1.1, characters XML forbids, and text runs and
// positions across buffer refills.
#include <gtest/gtest.h>

#include "harness.h"

namespace skarvel::testing {
namespace {

std::string UTF16LE(const std::u16string& S) {
  std::string Out;
  for (char16_t C : S) {
    Out += char(C & 0xFF);
    Out += char(C >> 8);
  }
  return Out;
}

std::string UTF16BE(const std::u16string& S) {
  std::string Out;
  for (char16_t C : S) {
    Out += char(C >> 8);
    Out += char(C & 0xFF);
  }
  return Out;
}

const std::string BOM8 = "\xEF\xBB\xBF";

TEST(Sources, UTF8WithAndWithoutMarkReadTheSame) {
  for (const std::string& Prefix : {std::string(), BOM8}) {
    TTestReader R;
    R.OpenBytes(Prefix + "<r>caf\xC3\xA9</r>");
    EXPECT_EQ(R.Where().LinePos, 1) << "mark must not count as a column";
    EXPECT_EQ(R.ReadAll(), u"<r>caf\u00E9</r>");
  }
}

// The UTF-8 mark fixes the encoding: a declaration after it naming another one contradicts it.
TEST(Sources, DeclarationContradictingTheUTF8MarkIsFatal) {
  TTestReader R;
  EXMLReadError E = ExpectReadError(
      [&] { R.OpenBytes(BOM8 + "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>"); });
  EXPECT_EQ(E.FErrorMessage, "Encoding 'ISO-8859-1' contradicts the UTF-8 byte-order mark");
  EXPECT_EQ(E.FLine, 1);
  EXPECT_EQ(E.FLinePos, 31) << "at the start of the name";
}

TEST(Sources, UTF16MarksSelectByteOrder) {
  std::u16string Text = u"<r>\u00E9\u4E00\xD83D\xDE00</r>";
  {
    TTestReader R;
    R.OpenBytes(UTF16LE(u"\uFEFF" + Text));
    EXPECT_EQ(R.Where().LinePos, 1);
    EXPECT_EQ(R.ReadAll(), Text);
  }
  {
    TTestReader R;
    R.OpenBytes(UTF16BE(u"\uFEFF" + Text));
    EXPECT_EQ(R.ReadAll(), Text);
  }
}

struct EncodingCase {
  bool Utf16LEMark;
  const char* Name;
  const char* Refusal;  // the message, or null when the name is accepted
};

TEST(Sources, DeclaredEncodingsAcceptedOrRefused) {
  const EncodingCase Cases[] = {
      {true, "UTF-16", nullptr},
      {true, "unicode", nullptr},
      {true, "UTF-16LE", nullptr},
      {true, "utf-16le", nullptr},
      {true, "UTF-8", "Encoding 'UTF-8' contradicts the UTF-16LE byte-order mark"},
      {true, "UTF-16BE", "Encoding 'UTF-16BE' contradicts the UTF-16LE byte-order mark"},
      {true, "ISO-8859-1", "Encoding 'ISO-8859-1' contradicts the UTF-16LE byte-order mark"},
      {false, "utf-8", nullptr},
      {false, "Latin1", nullptr},
      {false, "US-ASCII", nullptr},
      {false, "UTF-16", "Encoding 'UTF-16' is not supported"},
      {false, "x-no-such-encoding", "Encoding 'x-no-such-encoding' is not supported"},
  };
  for (const auto& C : Cases) {
    std::string Decl = std::string("<?xml version=\"1.0\" encoding=\"") + C.Name + "\"?><r/>";
    std::string Bytes = C.Utf16LEMark ? UTF16LE(u"\uFEFF" + UTF8ToUTF16(Decl)) : Decl;
    TTestReader R;
    if (!C.Refusal) {
      EXPECT_NO_THROW(R.OpenBytes(Bytes)) << C.Name;
      EXPECT_EQ(R.ReadAll(), u"<r/>") << C.Name;
    } else {
      EXMLReadError E = ExpectReadError([&] { R.OpenBytes(Bytes); });
      EXPECT_EQ(E.FErrorMessage, C.Refusal);
      EXPECT_EQ(E.FLine, 1);
      EXPECT_EQ(E.FLinePos, 31) << "at the start of the name";
    }
  }
}

// The text right after "?>" must come through the declared encoding even when stepping past
// the closing quote of the name refills the buffer. The space before "=" puts that quote at
// the end of a three-unit window.
TEST(Sources, EncodingSwitchesBeforeTheClosingQuoteIsPassed) {
  TTestReader R;
  R.OpenBytes("<?xml version=\"1.0\" encoding =\"ISO-8859-1\"?>\xE9t");
  EXPECT_EQ(R.ReadAll(), u"\u00E9t");
}

TEST(Sources, XmlStylesheetPIIsNotADeclaration) {
  TTestReader R;
  R.OpenBytes("<?xml-stylesheet href=\"s.css\"?><r/>");
  EXPECT_EQ(R.FSource->FXMLVersion, xmlVersionUnknown);
  EXPECT_EQ(R.ReadAll(), u"<?xml-stylesheet href=\"s.css\"?><r/>");

  TTestReader R2;
  R2.OpenBytes("<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.css\"?><r/>");
  EXPECT_EQ(R2.FSource->FXMLVersion, xmlVersion10);
  EXPECT_EQ(R2.ReadAll(), u"<?xml-stylesheet href=\"s.css\"?><r/>");
}

TEST(Sources, MalformedUTF8IsReportedWhereDecodingStopped) {
  const char* Bad[] = {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"};
  for (const char* B : Bad) {
    TTestReader R;
    EXMLReadError E = ExpectReadError([&] {
      R.OpenBytes(std::string("<r>\n\nab") + B + "</r>");
      R.ReadAll();
    });
    EXPECT_EQ(E.FErrorMessage, "Invalid character in input stream");
    EXPECT_EQ(E.FLine, 3);
    EXPECT_EQ(E.FLinePos, 3);
  }
}

// A NUL byte would look like the end of the buffer; it is refused as it is decoded.
TEST(Sources, NulByteIsInvalidInput) {
  TTestReader R;
  EXMLReadError E = ExpectReadError([&] {
    R.OpenBytes(std::string("<a\0b/>", 6));
    R.ReadAll();
  });
  EXPECT_EQ(E.FErrorMessage, "Invalid character in input stream");
  EXPECT_EQ(E.FLinePos, 3);
}

TEST(Sources, SupplementaryCharacterBecomesAPair) {
  TTestReader R;
  R.OpenBytes("<r>\xF0\x9F\x98\x80</r>");
  EXPECT_EQ(R.ReadAll(), u"<r>\xD83D\xDE00</r>");
}

// A sequence cut short by the end of the input is malformed, where it begins.
TEST(Sources, InputEndingInsideASequenceIsInvalid) {
  for (const char* Tail : {"\xE2\x82", "\xC3", "\xF0\x9F\x98"}) {
    TTestReader R;
    EXMLReadError E = ExpectReadError([&] {
      R.OpenBytes(std::string("<r/>\n\xC3\xA9") + Tail);
      R.ReadAll();
    });
    EXPECT_EQ(E.FErrorMessage, "Invalid character in input stream");
    EXPECT_EQ(E.FLine, 2);
    EXPECT_EQ(E.FLinePos, 2);
  }
}

struct LineEndCase {
  const char* Name;
  std::string Bytes;
  std::u16string Text;
  int32_t Lines;
  int32_t EndPos;  // column at the end of the text
};

TEST(Sources, LineEndsUnderXml10) {
  const LineEndCase Cases[] = {
      {"CR LF", "a\r\nb", u"a\nb", 2, 2},
      {"CR", "a\rb", u"a\nb", 2, 2},
      {"LF", "a\nb", u"a\nb", 2, 2},
      {"CR CR LF", "a\r\r\nb", u"a\n\nb", 3, 2},
      {"NEL", "a\xC2\x85" "b", u"a\u0085b", 1, 4},
      {"LS", "a\xE2\x80\xA8" "b", u"a\u2028b", 1, 4},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes(C.Bytes);
    EXPECT_EQ(R.ReadAll(), C.Text) << C.Name;
    EXPECT_EQ(R.Where().Line, C.Lines) << C.Name;
    EXPECT_EQ(R.Where().LinePos, C.EndPos) << C.Name;
  }
}

TEST(Sources, LineEndsUnderXml11) {
  const std::string Decl = "<?xml version=\"1.1\"?>";
  const LineEndCase Cases[] = {
      {"NEL", "a\xC2\x85" "b", u"a\nb", 2, 2},
      {"LS", "a\xE2\x80\xA8" "b", u"a\nb", 2, 2},
      {"CR NEL", "a\r\xC2\x85" "b", u"a\nb", 2, 2},
      {"CR LF", "a\r\nb", u"a\nb", 2, 2},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes(Decl + C.Bytes);
    EXPECT_TRUE(R.FXML11);
    EXPECT_EQ(R.ReadAll(), C.Text) << C.Name;
    EXPECT_EQ(R.Where().Line, C.Lines) << C.Name;
    EXPECT_EQ(R.Where().LinePos, C.EndPos) << C.Name;
  }
}

struct InvalidCase {
  std::string Decl;
  std::string Bytes;
  int32_t LinePos;  // 0: no error
};

TEST(Sources, ForbiddenCharactersInText) {
  const std::string V11 = "<?xml version=\"1.1\"?>";
  const InvalidCase Cases[] = {
      {"", "ab\x01", 3},
      {"", "a\x1F", 2},
      {"", "a\tb", 0},
      {"", "a\xEF\xBF\xBE", 2},  // U+FFFE
      {"", "a\xEF\xBF\xBF", 2},  // U+FFFF
      {"", "a\xC2\x86", 0},      // C1 controls are allowed in XML 1.0
      {V11, "a\xC2\x86", 23},
      {V11, "a\x7F", 23},
      {V11, "a\xC2\x85", 0},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes(C.Decl + C.Bytes);
    if (C.LinePos == 0) {
      EXPECT_NO_THROW(R.ReadAll()) << C.Bytes;
    } else {
      EXMLReadError E = ExpectReadError([&] { R.ReadAll(); });
      EXPECT_EQ(E.FErrorMessage, "Invalid character") << C.Bytes;
      EXPECT_EQ(E.FLinePos, C.LinePos) << C.Bytes;
    }
  }
}

// A run much longer than the decoding window, with line ends in it, arrives whole, and the
// positions after it are right, including a column whose line began in discarded text.
TEST(Sources, LongRunsAcrossRefills) {
  std::string Text;
  std::u16string Expected;
  for (int Line = 0; Line < 50; ++Line) {
    Text += std::string(size_t(97 + Line), char('a' + Line % 26)) + (Line % 2 ? "\r\n" : "\n");
    Expected += std::u16string(size_t(97 + Line), char16_t('a' + Line % 26)) + u"\n";
  }
  Text += std::string(3000, 'z') + "<";
  Expected += std::u16string(3000, u'z');
  TTestReader R;
  R.OpenBytes(Text);
  bool NonWhite = false;
  EXPECT_EQ(R.ReadUntil({0, '<'}, &NonWhite), Expected);
  EXPECT_TRUE(NonWhite);
  EXPECT_EQ(R.Current(), u'<');
  EXPECT_EQ(R.Where().Line, 51);
  EXPECT_EQ(R.Where().LinePos, 3001);
}

// A CR at the very end of a buffer is joined with the LF that the refill brings.
TEST(Sources, CRLFSplitByARefill) {
  for (size_t Pad = 2040; Pad < 2060; ++Pad) {
    TTestReader R;
    R.OpenBytes(std::string(Pad, 'x') + "\r\nyz\r\n<");
    std::u16string Expected(Pad, u'x');
    Expected += u"\nyz\n";
    EXPECT_EQ(R.ReadUntil({0, '<'}), Expected) << Pad;
    EXPECT_EQ(R.Where().Line, 3) << Pad;
    EXPECT_EQ(R.Where().LinePos, 1) << Pad;
  }
}

TEST(Sources, WhitespaceFlagOfTheScan) {
  TTestReader R;
  R.OpenBytes(" \t\r\n <x");
  bool NonWhite = false;
  EXPECT_EQ(R.ReadUntil({0, '<'}, &NonWhite), u" \t\n ");
  EXPECT_FALSE(NonWhite);
}

TEST(Sources, StringSourceScansInPlace) {
  DOMString Text = u"ab\ncd&e";
  TTestReader R;
  R.OpenBytes("<r/>", u"file:///doc.xml");
  auto* S = new TXMLCharSource(Text);
  R.Initialize(S);
  EXPECT_EQ(S->FCharCount, 7u);
  bool NonWhite = false;
  EXPECT_EQ(R.ReadUntil({0, '&'}, &NonWhite), u"ab\ncd");
  EXPECT_TRUE(NonWhite);
  EXPECT_EQ(R.Where().Line, 2);
  EXPECT_EQ(R.Where().LinePos, 3);
  EXPECT_EQ(S->GetSystemID(), u"file:///doc.xml");
  S->FSystemID = u"file:///ent.xml";
  EXPECT_EQ(S->GetSystemID(), u"file:///ent.xml");
}

TEST(Sources, MatchesConsumesOnlyOnEquality) {
  TTestReader R;
  R.OpenBytes("DOCTYPE r");
  EXPECT_FALSE(R.FSource->Matches(u"DOCTYPF"));
  EXPECT_FALSE(R.FSource->Matches(u"DOCTYPE rr"));
  EXPECT_TRUE(R.FSource->Matches(u"DOCTYPE"));
  EXPECT_EQ(R.Current(), u' ');
  EXPECT_TRUE(R.FSource->Matches(u" r"));
  EXPECT_EQ(R.Current(), 0);
}

}  // namespace
}  // namespace skarvel::testing

namespace skarvel::testing {
namespace {

// The scan takes plain units in blocks; a delimiter, a forbidden unit or the one non-space
// unit must be seen at every offset within a block.
TEST(Sources, ScanFindsEveryUnitAtEveryOffset) {
  for (size_t At = 0; At < 40; ++At) {
    std::string Spaces(40, ' ');
    {
      std::string Doc = Spaces;
      Doc[At] = '<';
      TTestReader R;
      R.OpenBytes(Doc);
      bool NonWhite = false;
      EXPECT_EQ(R.ReadUntil({0, '<'}, &NonWhite).size(), At);
      EXPECT_FALSE(NonWhite) << At;
      EXPECT_EQ(R.Where().LinePos, int32_t(At + 1));
    }
    {
      std::string Doc = Spaces;
      Doc[At] = 'x';
      TTestReader R;
      R.OpenBytes(Doc + "<");
      bool NonWhite = false;
      EXPECT_EQ(R.ReadUntil({0, '<'}, &NonWhite).size(), 40u);
      EXPECT_TRUE(NonWhite) << At;
    }
    {
      TTestReader R;
      R.OpenBytes(std::string(At, ' ') + "x<" + Spaces);
      bool NonWhite = false;
      EXPECT_EQ(R.ReadUntil({0, '<'}, &NonWhite).size(), At + 1);
      EXPECT_TRUE(NonWhite) << At;
    }
    {
      std::string Doc = Spaces;
      Doc[At] = '\x02';
      TTestReader R;
      R.OpenBytes(Doc);
      EXPECT_EQ(ExpectReadError([&] { R.ReadAll(); }).FLinePos, int32_t(At + 1)) << At;
    }
    {
      std::string Doc = Spaces;
      Doc[At] = '\n';
      TTestReader R;
      R.OpenBytes(Doc + "<");
      R.ReadUntil({0, '<'});
      EXPECT_EQ(R.Where().Line, 2) << At;
      EXPECT_EQ(R.Where().LinePos, int32_t(40 - At)) << At;
    }
  }
}

}  // namespace
}  // namespace skarvel::testing
