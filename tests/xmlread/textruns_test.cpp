// Runs of text read from the bytes in windows of thirty-two or sixteen: ASCII, line feeds,
// two-byte sequences and most three-byte ones pass in windows, anything else one character at a
// time. Windows fall anywhere in a text, so the cases put sequences at every offset, across the
// input's blocks, next to markup and references and at the ends of texts, and check what the
// unit scan gives, errors and their positions included.
#include <gtest/gtest.h>

#include <string>

#include "loadhelper.h"
#include "textbyteshelper.h"

namespace skarvel::testing {
namespace {

const std::string E = "\xC3\xA9";        // é, Latin-1
const std::string L = "\xCE\xBB";        // λ, two bytes beyond Latin-1
const std::string J = "\xE6\x97\xA5";    // 日, three bytes
const std::string S = "\xF0\x9F\x98\x80";  // a pair

TEST(TextRuns, SequencesAtEveryOffsetOfAWindow) {
  const std::string Runs[] = {
      E + E + E + E + E + E + E + E + E + E,
      L + "o" + L + L + E + L + " " + L + L + L + L + L + L + L + L + L + L + L + L,
      E + "\n" + L + "\n\n" + E + E + "\t" + L,
      J + E + J + L + S + E + L,
      L + "&amp;" + L + "&#x3bb;" + E + "&#233;" + L,
      J + J + J + J + J + J + J + J + J + J + J,
      J + "a" + J + E + J + J + "\n" + J + L + J + "\t" + J + J,
      // The edges of what blocks take: #x800, #xD7FF, #xE000, #xFFFD, #xFEFF, then #xEF #xBF
      // sequences, which blocks leave to the character at a time scan.
      "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBB\xBF\xEF\xBF\xBD" + J + "\xEF\xBF\x80" + J,
  };
  for (const std::string& Run : Runs)
    for (size_t Offset = 0; Offset < 34; ++Offset) {
      const std::string Text = Long70 + std::string(Offset, 'a') + Run + Run + "z";
      ExpectSameAsUnits("", "<p>" + Text + "</p></r>");
      // A character that is not allowed after the run: its position counts every unit of it.
      ExpectSameAsUnits("", "<p>" + Text + "\x01</p></r>");
    }
}

// Text of many blocks of input with a period that meets neither the sixteen-byte blocks nor
// the input's blocks evenly, so that sequences are cut by both at every offset.
TEST(TextRuns, SequencesAcrossTheInputsBlocks) {
  const std::string Period = "ab " + E + L + "c\n" + J + E + E + "de" + L + "&lt;" + S + "f";  // 31 bytes
  std::string Text = Long70;
  for (int I = 0; I < 700; ++I)
    Text += Period;
  ExpectSameAsUnits("", "<p>" + Text + "</p></r>");
  ExpectSameAsUnits("", "<p>" + Text + "<em>" + Text + "</em>" + Text + "\x02</p></r>");
  for (const std::string& Bad : {std::string("\xFF"), std::string("\xC3"), std::string("\xCE\xC0"), "\xE6\x97" + E})
    ExpectSameAsUnits("", "<p>" + Text + Bad + Text + "</p></r>");
}

// Runs without a stop that fill whole blocks of input: the counts of continuation bytes,
// kept per lane, are summed before a lane could overflow.
TEST(TextRuns, LongRunsWithoutAStop) {
  const std::string Units[] = {E, L, E + L + "a", "a" + L + "\n" + E + L, " " + L + E + L};
  for (const std::string& U : Units)
    for (int Count : {1500, 5000}) {
      std::string Run;
      for (int I = 0; I < Count; ++I)
        Run += U;
      ExpectSameAsUnits("", "<p>" + Long70 + Run + "</p></r>");
      ExpectSameAsUnits("", "<p>" + Long70 + Run + J + Run + "\x01</p></r>");
    }
}

TEST(TextRuns, SequencesNextToMarkupAndReferences) {
  const std::string Around[] = {
      E, L, J, S, E + L, L + E,
  };
  const std::string Next[] = {
      "</p>", "<em>x</em>", "<b/>", "<!--c-->", "<?pi?>", "<![CDATA[" + L + "]]>", "&amp;", "&#x2014;",
      "&#955;", "&e;", "]]>", "]]&gt;", ">", "\r\n", "\x7F",
  };
  const std::string Prolog = "<!DOCTYPE r [<!ENTITY e '" + L + Long70 + "'>]>\n";
  TDOMParseOptions Expanding;
  Expanding.ExpandEntities = true;
  for (const std::string& A : Around)
    for (const std::string& N : Next) {
      const std::string Content = "<p>" + Long70 + A + N + A + Long70 + A + N + "</p></r>";
      ExpectSameAsUnits(Prolog, Content);
      ExpectSameAsUnits(Prolog, Content, Expanding);
    }
  // The input ends right after the sequence, or inside it.
  for (const std::string& A : Around) {
    ExpectSameAsUnits("", "<p>" + Long70 + A);
    ExpectSameAsUnits("", "<p>" + Long70 + A.substr(0, A.size() - 1));
  }
}

TEST(TextRuns, TextThatBeginsWithAReference) {
  const std::string Starts[] = {
      "&amp;", "&#x2014;", "&#X2014;", "&#233;", "&#x1F600;", "&lt;&gt;", " \n\t&quot;", "&apos;" + L,
      "&e;", "&undeclared;", "&#0;", "&#xD800;", "&#x2014", "&#xzz;", "&amp", "&#x41g;",
  };
  const std::string Prolog = "<!DOCTYPE r [<!ENTITY e '" + E + "'>]>\n";
  TDOMParseOptions Options[3];
  Options[1].ExpandEntities = true;
  Options[2].PreserveWhitespace = true;
  for (const std::string& Start : Starts)
    for (const TDOMParseOptions& O : Options) {
      ExpectSameAsUnits(Prolog, "<p>" + Start + Long70 + "\n" + L + "</p></r>", O);
      ExpectSameAsUnits(Prolog, "<p><em>e</em>" + Start + Long70 + "\n" + E + L + "\x03</p></r>", O);
    }
}

// Three-byte sequences that are not characters allowed in XML, at every offset of a window,
// after runs that windows take whole: the error and its position are those of the unit scan.
TEST(TextRuns, BadThreeByteSequences) {
  const std::string Bad[] = {
      "\xE0\x80\x80", "\xE0\x9F\xBF",  // overlong
      "\xED\xA0\x80", "\xED\xBF\xBF",  // surrogates
      "\xEF\xBF\xBE", "\xEF\xBF\xBF",  // #xFFFE and #xFFFF
      "\xE2\x80", "\xE2\x80" "a", "\xE2" + J, "\xE2\x80\x94\x80", "\xE2\xC0\x80",
  };
  for (const std::string& B : Bad)
    for (size_t Offset = 0; Offset < 34; ++Offset) {
      const std::string Text = Long70 + std::string(Offset, 'a') + J + L + J + J;
      ExpectSameAsUnits("", "<p>" + Text + B + J + Long70 + "</p></r>");
      ExpectSameAsUnits("", "<p>" + Text + J + B + "</p></r>");
    }
}

// Texts of one to eight units between markup, in content that the bytes read.
TEST(TextRuns, ShortTexts) {
  const std::string Units[] = {"a", E, L, J, "&amp;", "&#x3bb;", " ", "\n"};
  for (size_t Length = 1; Length <= 8; ++Length) {
    std::string Short;
    for (size_t I = 0; I < Length; ++I)
      Short += Units[(I + Length) % 8];
    ExpectSameAsUnits("", "<p>" + Long70 + "<em>" + Short + "</em>" + Short + "<b/>" + Short + "</p>" + Short +
                              "<p>" + Short + Long70 + "</p></r>");
  }
}

// The text and the error from the bytes, as the reader gives them.
TEST(TextRuns, WhatTheBytesGive) {
  std::string Before = "<r>";
  for (int I = 0; I < 60; ++I)
    Before += "<f>" + Long70 + "</f>\n";
  // Line 61.
  TLoadResult R = LoadText(Before + "<p>&#x2014;" + Long70 + E + L + "&#x1F600;\n" + L + "</p></r>");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* P = R.Doc->GetDocumentElement()->GetLastChild();
  EXPECT_EQ(P->GetTextContent(), u"\u2014" + std::u16string(70, u'x') + u"\u00e9\u03bb\U0001F600\n\u03bb");

  // The bad byte follows "<p>", seventy units and three of "ab" with two sequences: column 86.
  R = LoadText(Before + "<p>" + Long70 + "ab" + E + L + "ab" + E + L + "ab" + E + L + "\xFF" + Long70 + "</p></r>");
  ASSERT_TRUE(R.Failed);
  EXPECT_EQ(R.Message, "Invalid character in input stream");
  EXPECT_EQ(R.Line, 61);
  EXPECT_EQ(R.LinePos, 86);

  // Three-byte sequences are one unit each: the surrogate follows "<p>", seventy units and
  // "a" with eleven such sequences, at column 86.
  R = LoadText(Before + "<p>" + Long70 + "a" + J + J + J + J + J + J + J + J + J + J + J + "\xED\xA0\x80" + "</p></r>");
  ASSERT_TRUE(R.Failed);
  EXPECT_EQ(R.Message, "Invalid character in input stream");
  EXPECT_EQ(R.Line, 61);
  EXPECT_EQ(R.LinePos, 86);

  // A line feed inside the run: the column counts from it.
  R = LoadText(Before + "<p>" + Long70 + E + L + "\n" + J + L + E + "\x01" + "</p></r>");
  ASSERT_TRUE(R.Failed);
  EXPECT_EQ(R.Line, 62);
  EXPECT_EQ(R.LinePos, 4);
  R = LoadText(Before + "<p>" + Long70 + J + "\n" + J + J + "a" + J + "\x01" + "</p></r>");
  ASSERT_TRUE(R.Failed);
  EXPECT_EQ(R.Line, 62);
  EXPECT_EQ(R.LinePos, 5);

  // Runs longer than a block of input: 5000 two-byte units after "<p>" and seventy, then a line
  // feed and 6000 more.
  std::string Run;
  for (int I = 0; I < 1000; ++I)
    Run += E + L + E + L + L;
  R = LoadText(Before + "<p>" + Long70 + Run + "\x01</p></r>");
  ASSERT_TRUE(R.Failed);
  EXPECT_EQ(R.Line, 61);
  EXPECT_EQ(R.LinePos, 5074);
  R = LoadText(Before + "<p>" + Long70 + Run + "\n" + Run + L + E + L + E + L + E + "\x01</p></r>");
  ASSERT_TRUE(R.Failed);
  EXPECT_EQ(R.Line, 62);
  EXPECT_EQ(R.LinePos, 5007);
  R = LoadText(Before + "<p>" + Long70 + Run + "\n" + Run + "</p></r>");
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(R.Doc->GetDocumentElement()->GetLastChild()->GetTextContent().size(), 70u + 5000 + 1 + 5000);
}

}  // namespace
}  // namespace skarvel::testing
