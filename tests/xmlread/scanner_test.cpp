// The reader's scanning layer: error reports and positions, character and predefined
// references, names with and without namespace rules, whitespace, fixed text, terminators,
// the character limit and the error handler.
#include <gtest/gtest.h>

#include "harness.h"

namespace skarvel::testing {
namespace {

// On the third line `<b>x` fills columns 1 to 4, `&` is column 5 and `amp` 6 to 8, so the error
// points at column 9, the blank where the ";" should stand.
TEST(Errors, MessageCarriesSystemIdAndPosition) {
  TTestReader R;
  R.OpenBytes("<a>\n<c/>\n<b>x&amp y</b>", u"file:///d:/a.xml");
  // The scan stops on the "&" without consuming it, because ParseRef starts from the "&" itself.
  // The 0 in the set ends the scan at the end of input.
  R.ReadUntil({0, '&'});
  EXMLReadError E = ExpectReadError([&] { R.ParseRef(R.FValueBuf); });
  EXPECT_STREQ(E.what(), "In 'file:///d:/a.xml' (line 3 pos 9): Expected \";\"");
  EXPECT_EQ(E.FErrorMessage, "Expected \";\"");
  EXPECT_EQ(E.FSeverity, esFatal);
  EXPECT_EQ(E.FLine, 3);
  EXPECT_EQ(E.FLinePos, 9);
}

TEST(Errors, FirstCharacterIsLineOnePosOne) {
  for (const std::string& Prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
    TTestReader R;
    R.OpenBytes(Prefix + " x");
    EXMLReadError E = ExpectReadError([&] { R.CheckName(); });
    EXPECT_EQ(E.FErrorMessage, "Whitespace is not allowed here");
    EXPECT_EQ(E.FLine, 1);
    EXPECT_EQ(E.FLinePos, 1);
  }
}

// The last argument of FatalError chooses the column. The name `cdef` fills columns 5 to 8 and the
// reader then stands at 9, so 0 reports 9 and 4 counts back to 5. The value -1 means the start of
// the current token, here also 5.
TEST(Errors, PosBackAndTokenStart) {
  TTestReader R;
  R.OpenBytes("ab 'cdef");
  R.FSource->NextChar();
  R.FSource->NextChar();
  R.SkipS(true);
  char16_t Quote;
  R.SkipQuote(Quote, true);
  EXPECT_EQ(Quote, u'\'');
  R.CheckName();
  EXPECT_EQ(ExpectReadError([&] { R.FatalError("x", 4); }).FLinePos, 5);
  EXPECT_EQ(ExpectReadError([&] { R.FatalError("x", -1); }).FLinePos, 5);
  EXPECT_EQ(ExpectReadError([&] { R.FatalError("x", 0); }).FLinePos, 9);
  EXPECT_EQ(ExpectReadError([&] { R.FatalError("%s=%d", {"n", 7}, 0); }).FErrorMessage, "n=7");
}

// Step runs on a fresh reader opened on Input and must raise a fatal or other read error with this
// Message. LinePos is the column reported, which need not be where the mismatch lies.
struct ExpectCase {
  std::string Input;
  std::function<void(TTestReader&)> Step;
  std::string Message;
  int32_t LinePos;
};

TEST(Errors, ExpectationsOfFixedText) {
  // `verXion` is reported at column 1, where the word starts, and not at the X. For `a  b` the
  // blanks are skipped before "=" is looked for, so the column is that of the b, 4.
  const ExpectCase Cases[] = {
      {"verXion", [](TTestReader& R) { R.ExpectString("version"); }, "Expected \"version\"", 1},
      {"x", [](TTestReader& R) { R.ExpectChar(u'>'); }, "Expected \">\"", 1},
      {"a  b", [](TTestReader& R) { R.FSource->NextChar(); R.ExpectEq(); }, "Expected \"=\"", 4},
      {"x", [](TTestReader& R) { char16_t Q; R.SkipQuote(Q, true); }, "Expected single or double quote", 1},
      {"x", [](TTestReader& R) { R.SkipS(true); }, "Expected whitespace", 1},
      {"< a", [](TTestReader& R) { R.FSource->NextChar(); R.CheckName(); }, "Whitespace is not allowed here", 2},
      {"<1", [](TTestReader& R) { R.FSource->NextChar(); R.CheckName(); }, "Name starts with invalid character", 2},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes(C.Input);
    EXMLReadError E = ExpectReadError([&] { C.Step(R); });
    EXPECT_EQ(E.FErrorMessage, C.Message) << C.Input;
    EXPECT_EQ(E.FLinePos, C.LinePos) << C.Input;
  }
}

TEST(Scanner, ExpectEqAllowsWhitespaceAround) {
  TTestReader R;
  R.OpenBytes(" \n = \t'");
  R.ExpectEq();
  EXPECT_EQ(R.Current(), u'\'');
  EXPECT_EQ(R.Where().Line, 2);
}

// A failed check must leave the input where it is, or the `a` could not be matched after the
// attempt at `b`. Current() is 0 once the input is used up.
TEST(Scanner, CheckForCharConsumesOnlyAMatch) {
  TTestReader R;
  R.OpenBytes("ab");
  EXPECT_FALSE(R.CheckForChar(u'b'));
  EXPECT_TRUE(R.CheckForChar(u'a'));
  EXPECT_TRUE(R.CheckForChar(u'b'));
  EXPECT_EQ(R.Current(), 0);
}

// Error decides which branch a case takes, while Appended is compared in both. A case may
// therefore have both: `#65x;` has already appended "A" when the missing ";" is noticed.
struct RefCase {
  std::string Text;  // after the '&'
  bool Xml11;
  std::u16string Appended;  // empty: an error
  std::string Error;
};

TEST(References, CharacterReferences) {
  // Values above U+FFFF arrive as a surrogate pair: for 1F600, taking off 10000 leaves F600, whose
  // upper ten bits 3D give D83D and lower ten bits 200 give DE00. The long decimal number exceeds
  // 32 bits and must not wrap round into a valid character. Only a lower-case x introduces
  // hexadecimal digits, and control characters such as 1 pass only under XML 1.1.
  const RefCase Cases[] = {
      {"#x41;", false, u"A", ""},
      {"#65;", false, u"A", ""},
      {"#x10FFFF;", false, u"\xDBFF\xDFFF", ""},
      {"#x1F600;", false, u"\xD83D\xDE00", ""},
      {"#9;", false, u"\t", ""},
      {"#xD;", false, u"\r", ""},
      {"#x110000;", false, u"", "Invalid character reference"},
      {"#99999999999999;", false, u"", "Invalid character reference"},
      {"#X41;", false, u"", "Invalid character reference"},
      {"#0;", false, u"", "Invalid character reference"},
      {"#;", false, u"", "Invalid character reference"},
      {"#1;", false, u"", "Invalid character reference"},
      {"#1;", true, u"\x01", ""},
      {"#x1F;", true, u"\x1F", ""},
      {"#xFFFE;", false, u"", "Invalid character reference"},
      {"#xFFFE;", true, u"", "Invalid character reference"},
      {"#xD800;", false, u"", "Invalid character reference"},
      {"#xD800;", true, u"", "Invalid character reference"},
      {"#65x;", false, u"A", "Expected \";\""},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes("&" + C.Text);
    // The input has no XML declaration to set the version, so the flag is set by hand.
    R.FXML11 = C.Xml11;
    // Emptying the buffer first makes Value() show just what this reference appended.
    R.FValueBuf.Length = 0;
    if (C.Error.empty()) {
      EXPECT_TRUE(R.ParseRef(R.FValueBuf)) << C.Text;
      EXPECT_EQ(R.Current(), 0) << C.Text;
    } else {
      EXMLReadError E = ExpectReadError([&] { R.ParseRef(R.FValueBuf); });
      EXPECT_EQ(E.FErrorMessage, C.Error) << C.Text;
    }
    EXPECT_EQ(R.Value(), C.Appended) << C.Text;
  }
}

// In `&#x110000;` the digits end at column 9 and the error names column 10. In `&#65x;` the number
// is fine, so the error is the missing ";" at column 5.
TEST(References, InvalidReferenceIsReportedAfterTheDigits) {
  TTestReader R;
  R.OpenBytes("&#x110000;");
  EXPECT_EQ(ExpectReadError([&] { R.ParseRef(R.FValueBuf); }).FLinePos, 10);
  TTestReader R2;
  R2.OpenBytes("&#65x;");
  EXPECT_EQ(ExpectReadError([&] { R2.ParseRef(R2.FValueBuf); }).FLinePos, 5);
}

// ParseRef returns true for a character reference it has resolved and false for a named one, which
// is left for ResolvePredefined. That call appends the character for the five predefined names,
// and for other names returns false and appends nothing.
TEST(References, PredefinedEntitiesAreCaseSensitive) {
  struct {
    const char* Text;
    bool Predefined;
    std::u16string Value;
  } Cases[] = {{"lt;", true, u"<"},  {"gt;", true, u">"},    {"amp;", true, u"&"}, {"apos;", true, u"'"},
               {"quot;", true, u"\""}, {"LT;", false, u""}, {"ltx;", false, u""}, {"l;", false, u""}};
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes(std::string("&") + C.Text);
    R.FValueBuf.Length = 0;
    EXPECT_FALSE(R.ParseRef(R.FValueBuf)) << C.Text;
    EXPECT_EQ(R.ResolvePredefined(), C.Predefined) << C.Text;
    EXPECT_EQ(R.Value(), C.Value) << C.Text;
  }
}

// ColonPos is the index of the colon within Name, or -1 where colons have no special meaning. For
// an error case only the message is compared.
struct NameCase {
  const char* Input;
  bool Namespaces;
  std::u16string Name;  // empty: an error
  int32_t ColonPos;
  char16_t Next;  // the unit left after the name
  const char* Error;
};

// With namespaces the second colon of `a:b:c` ends the name without an error and stays in the
// input, so rejecting it falls to whatever is expected next. Without them a colon is an ordinary
// name character, even first or last.
TEST(Names, ColonsWithAndWithoutNamespaceRules) {
  const NameCase Cases[] = {
      {"a:b ", true, u"a:b", 1, u' ', nullptr},
      {"a:b:c ", true, u"a:b", 1, u':', nullptr},
      {"a: ", true, u"", 0, 0, "Bad QName syntax, local part is missing"},
      {"a::b ", true, u"", 0, 0, "Bad QName syntax, local part is missing"},
      {":a ", true, u"", 0, 0, "Name starts with invalid character"},
      {"a:b:c ", false, u"a:b:c", -1, u' ', nullptr},
      {":a ", false, u":a", -1, u' ', nullptr},
      {"a: ", false, u"a:", -1, u' ', nullptr},
      {"x.y-z_1\u00B7 ", false, u"x.y-z_1\u00B7", -1, u' ', nullptr},
  };
  for (const auto& C : Cases) {
    TDOMParser P;
    P.Options.Namespaces = C.Namespaces;
    TTestReader R(&P);
    R.OpenBytes(C.Input);
    if (C.Error) {
      EXMLReadError E = ExpectReadError([&] { R.CheckName(); });
      EXPECT_EQ(E.FErrorMessage, C.Error) << C.Input;
    } else {
      EXPECT_TRUE(R.CheckName()) << C.Input;
      EXPECT_EQ(R.Name(), C.Name) << C.Input;
      EXPECT_EQ(R.FColonPos, C.ColonPos) << C.Input;
      EXPECT_EQ(R.Current(), C.Next) << C.Input;
    }
  }
}

// A digit cannot start a name: with cnOptional that gives false and consumes nothing, so the same
// text can then be read with cnToken, which accepts it.
TEST(Names, TokensAndOptionalNames) {
  TTestReader R;
  R.OpenBytes("12ab-");
  EXPECT_FALSE(R.CheckName(cnOptional));
  EXPECT_EQ(R.Current(), u'1');
  EXPECT_TRUE(R.CheckName(cnToken));
  EXPECT_EQ(R.Name(), u"12ab-");
}

// The buffer of a stream source is refilled after its first six units and then every 2047;
// a name across either boundary, at any offset, is read whole.
TEST(Names, NameAcrossARefillIsReadWhole) {
  // The name has 12 units, so pads 0 to 5 carry it over the boundary after unit 6. The next one
  // follows unit 6 + 2047 = 2053: pad 2049 leaves `abcd` before it and the colon after, and pad
  // 2052 leaves only the `a` before it.
  for (size_t Pad : {0u, 1u, 2u, 3u, 4u, 5u, 2040u, 2045u, 2049u, 2050u, 2051u, 2052u}) {
    for (bool Namespaces : {false, true}) {
      TDOMParser P;
      P.Options.Namespaces = Namespaces;
      TTestReader R(&P);
      R.OpenBytes(std::string(Pad, ' ') + "abcd:efghijk=");
      R.SkipS(false);
      EXPECT_EQ(R.ExpectName(), u"abcd:efghijk") << Pad;
      EXPECT_EQ(R.FColonPos, Namespaces ? 4 : -1) << Pad;
      EXPECT_EQ(R.Current(), u'=') << Pad;
      EXPECT_EQ(R.Where().LinePos, int32_t(Pad + 13)) << Pad;
    }
  }
}

// Under XML 1.1 a name may hold supplementary characters; in UTF-16 input the two units of a
// pair can land on both sides of a refill.
TEST(Names, SurrogatePairAcrossARefill) {
  // Each pad moves the pair on by one unit, so the sweep does not depend on the exact place of the
  // boundary.
  for (size_t Pad = 2030; Pad < 2056; ++Pad) {
    std::u16string Text = u"\uFEFF<?xml version='1.1'?>" + std::u16string(Pad, u' ') + u"a\xD800\xDC00" u"b=";
    std::string Bytes;
    for (char16_t C : Text) {
      // Low byte first: the leading U+FEFF becomes FF FE, which marks the input as little-endian
      // UTF-16.
      Bytes += char(C & 0xFF);
      Bytes += char(C >> 8);
    }
    TTestReader R;
    R.OpenBytes(Bytes);
    ASSERT_TRUE(R.FXML11);
    R.SkipS(false);
    EXPECT_EQ(R.ExpectName(), u"a\xD800\xDC00" u"b") << Pad;
    EXPECT_EQ(R.Current(), u'=') << Pad;
  }
}

TEST(Names, SurrogatePairsAreNamesOnlyUnderXml11) {
  TTestReader R;
  R.OpenBytes("\xF0\x90\x80\x80x");
  EXPECT_FALSE(R.CheckName(cnOptional));
  TTestReader R11;
  R11.OpenBytes("<?xml version=\"1.1\"?>\xF0\x90\x80\x80x=");
  EXPECT_TRUE(R11.CheckName());
  EXPECT_EQ(R11.Name(), u"\xD800\xDC00x");
}

// True here does not mean that anything was skipped; the end of input gives it too.
TEST(Whitespace, SkipWhitespaceAtEndOfInputCountsAsWhitespace) {
  TTestReader R;
  R.OpenBytes("");
  EXPECT_TRUE(R.SkipWhitespace(false));
  TTestReader R2;
  R2.OpenBytes("x");
  EXPECT_FALSE(R2.SkipWhitespace(false));
}

TEST(Whitespace, SkipSCountsLinesAndNormalises) {
  TTestReader R;
  R.OpenBytes(" \r\n\t\r \nx");
  EXPECT_TRUE(R.SkipS(true));
  EXPECT_EQ(R.Current(), u'x');
  EXPECT_EQ(R.Where().Line, 4);
  EXPECT_EQ(R.Where().LinePos, 1);
}

// Delims holds the units that stop the scan, with 0 for the end of input, and First is the unit
// that must stand just before the delimiter. A delimiter without it is data, like the first ">" in
// `a>b?>`. On success the terminator is cut from the value; on failure all the text stays in it.
TEST(Terminators, CommentAndPIBodies) {
  struct {
    std::string Text;
    TSetOfChar Delims;
    char16_t First;
    bool Found;
    std::u16string Value;
  } Cases[] = {
      {" a - b -->", {0, '-'}, u'-', true, u" a - b "},
      {"-->", {0, '-'}, u'-', true, u""},
      {" a ->", {0, '-'}, u'-', false, u" a ->"},
      {"data  ?>rest", {0, '>'}, u'?', true, u"data  "},
      {"a>b?>", {0, '>'}, u'?', true, u"a>b"},
      {"?", {0, '>'}, u'?', false, u"?"},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    R.OpenBytes(C.Text);
    R.FValueBuf.Length = 0;
    EXPECT_EQ(R.SkipUntilSeq(C.Delims, C.First), C.Found) << C.Text;
    EXPECT_EQ(R.Value(), C.Value) << C.Text;
  }
}

// Only units of the scan itself may complete the terminator: collected text ending in '-'
// does not close "<!--->".
TEST(Terminators, PendingTextIsNotPartOfTheTerminator) {
  TTestReader R;
  R.OpenBytes("->");
  R.FValueBuf.Length = 0;
  // With "x-" already collected, the "-" of the input would seem to complete "--" if the scan
  // looked back beyond its own start.
  BufAppend(R.FValueBuf, u'x');
  BufAppend(R.FValueBuf, u'-');
  EXPECT_FALSE(R.SkipUntilSeq({0, '-'}, u'-'));
}

// Both brackets must precede the ">", so the single one after `a` stays in the value, and the
// input is left just behind the terminator.
TEST(Terminators, TwoUnitTerminator) {
  TTestReader R;
  R.OpenBytes("a]b]]>c");
  R.FValueBuf.Length = 0;
  EXPECT_TRUE(R.SkipUntilSeq({0, '>'}, u']', u']'));
  EXPECT_EQ(R.Value(), u"a]b");
  EXPECT_EQ(R.Current(), u'c');
}

TEST(Limits, CharacterCountLimitIsInclusive) {
  for (size_t Len : {100u, 101u, 5000u}) {
    TDOMParser P;
    P.Options.MaxChars = 100;
    TTestReader R(&P);
    // The two tags take 7 units, so the document is exactly Len long.
    std::string Doc = "<r>" + std::string(Len - 7, 'x') + "</r>";
    if (Len <= 100) {
      R.OpenBytes(Doc);
      EXPECT_EQ(R.ReadAll().size(), Len);
    } else {
      // The limit may already be exceeded while the source is opened, so opening and reading are
      // both inside the check.
      EXMLReadError E = ExpectReadError([&] {
        R.OpenBytes(Doc);
        R.ReadAll();
      });
      EXPECT_EQ(E.FErrorMessage, "Exceeded character count limit");
    }
  }
}

// The six units of the first source and the four of the one put on top make 10, exactly the limit.
// The argument is added to that sum, so 0 passes and 1 fails.
TEST(Limits, CountsOfTheWholeSourceStackAddUp) {
  TDOMParser P;
  P.Options.MaxChars = 10;
  TTestReader R(&P);
  R.OpenBytes("abcdef");
  DOMString Text = u"ghij";
  R.Initialize(new TXMLCharSource(Text));
  EXPECT_NO_THROW(R.CheckMaxChars(0));
  EXPECT_EQ(ExpectReadError([&] { R.CheckMaxChars(1); }).FErrorMessage, "Exceeded character count limit");
}

// A validity error does not stop the reader: the handler is called once and the input stays at
// `x`. Without a handler the error is dropped, even when validating.
TEST(Handler, ValidityErrorsAreDroppedUnlessValidating) {
  int Calls = 0;
  TDOMParser P;
  P.OnError = [&](EXMLReadError&) { ++Calls; };
  {
    TTestReader R(&P);
    R.OpenBytes("x");
    R.ValidationError("bad %s", {"x"}, 0);
    EXPECT_EQ(Calls, 0);
  }
  P.Options.Validate = true;
  {
    TTestReader R(&P);
    R.OpenBytes("x");
    R.ValidationError("bad %s", {"x"}, 0);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(R.Current(), u'x');
  }
  TDOMParser Silent;
  Silent.Options.Validate = true;
  TTestReader R(&Silent);
  R.OpenBytes("x");
  EXPECT_NO_THROW(R.ValidationError("bad", {}, 0));
}

// An exception of the handler's own type must pass through the reader unchanged, which is how a
// caller stops at a mere validity error. A handler that returns cannot suppress a fatal error: it
// is called once, and the EXMLReadError is still raised.
TEST(Handler, SeesEveryErrorAndMayAbort) {
  struct Abort {
    std::string Message;
    TErrorSeverity Severity;
  };
  TDOMParser P;
  P.Options.Validate = true;
  P.OnError = [](EXMLReadError& E) { throw Abort{E.FErrorMessage, E.FSeverity}; };
  TTestReader R(&P);
  R.OpenBytes("x");
  try {
    R.ValidationError("Undefined %s", {"x"}, 0);
    FAIL();
  } catch (const Abort& A) {
    EXPECT_EQ(A.Message, "Undefined x");
    EXPECT_EQ(A.Severity, esError);
  }
  TDOMParser Counting;
  int Calls = 0;
  Counting.OnError = [&](EXMLReadError& E) {
    ++Calls;
    EXPECT_EQ(E.FSeverity, esFatal);
  };
  TTestReader R2(&Counting);
  R2.OpenBytes("x");
  ExpectReadError([&] { R2.FatalError("boom", 0); });
  EXPECT_EQ(Calls, 1);
}

}  // namespace
}  // namespace skarvel::testing
