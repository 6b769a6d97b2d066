// The source view's Qt-free parts: the line index and line decoding of a file's text, the
// colouring of lines with state carried between them, and the map between places in the text
// and the nodes of a document read with positions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dom/dom.h"
#include "viewer/nodelocator.h"
#include "viewer/sourcetext.h"
#include "viewer/syntax.h"
#include "xmlread/xmlread.h"

namespace skarvel {
namespace {

std::vector<std::string> Lines(const TSourceText& T) {
  std::vector<std::string> Out;
  for (int64_t L = 1; L <= T.LineCount(); ++L)
    Out.push_back(UTF16ToUTF8(T.LineText(L)));
  return Out;
}

TEST(SourceText, LinesEndAtLFCRAndCRLF) {
  struct TCase {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const TCase Cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b", ""}},
      {"a\r\nb\r\n\r\nc", {"a", "b", "", "c"}},
      {"a\n\rb\r\r\nc", {"a", "", "b", "", "c"}},
      {"\xEF\xBB\xBF<r>\n\xC3\xA9</r>", {"<r>", "\xC3\xA9</r>"}},
  };
  for (const TCase& C : Cases) {
    TSourceText T;
    T.LoadBytes(C.Bytes);
    EXPECT_EQ(Lines(T), C.Lines) << C.Bytes;
  }
}

TEST(SourceText, UTF16BothOrdersAndDeclaredEncodings) {
  const std::u16string Text = u"<r>\r\n\u00e9\U0001F600\r<x/>\n";
  for (bool Big : {false, true}) {
    std::string Bytes = Big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t U : Text) {
      char Hi = char(U >> 8), Lo = char(U & 0xFF);
      Bytes += Big ? std::string{Hi, Lo} : std::string{Lo, Hi};
    }
    TSourceText T;
    T.LoadBytes(Bytes);
    EXPECT_EQ(T.Encoding(), Big ? "UTF-16BE" : "UTF-16LE");
    EXPECT_EQ(Lines(T), (std::vector<std::string>{"<r>", "\xC3\xA9\xF0\x9F\x98\x80", "<x/>", ""}));
    EXPECT_EQ(T.LineStart(2), 2 + 5 * 2);
    EXPECT_EQ(T.LineOfOffset(T.LineStart(3) + 1), 3);
  }
  TSourceText Latin;
  Latin.LoadBytes("<?xml version='1.0' encoding='latin1'?>\n<r>\xE9</r>");
  EXPECT_EQ(Latin.Encoding(), "ISO-8859-1");
  EXPECT_EQ(UTF16ToUTF8(Latin.LineText(2)), "<r>\xC3\xA9</r>");
  // Bytes the decoder refuses are shown, not dropped.
  TSourceText Bad;
  Bad.LoadBytes("<r>\xFF\xC3</r>\n");
  EXPECT_EQ(UTF16ToUTF8(Bad.LineText(1)), "<r>\xEF\xBF\xBD\xEF\xBF\xBD</r>");
}

TEST(SourceText, MapsAFile) {
  std::string Path = testing::TempDir() + "skarvel_sourcetext.xml";
  std::string Bytes;
  for (int I = 0; I < 5000; ++I)
    Bytes += "<line n='" + std::to_string(I) + "'/>" + (I % 3 == 0 ? "\r\n" : I % 3 == 1 ? "\r" : "\n");
  std::ofstream(Path, std::ios::binary) << Bytes;
  TSourceText T;
  T.LoadFile(Path);
  EXPECT_EQ(T.LineCount(), 5001);
  EXPECT_EQ(UTF16ToUTF8(T.LineText(4000)), "<line n='3999'/>");
  EXPECT_EQ(T.Size(), int64_t(Bytes.size()));
  EXPECT_EQ(T.LineOfOffset(T.LineStart(4000) + 3), 4000);
  std::remove(Path.c_str());
  TSourceText Missing;
  EXPECT_THROW(Missing.LoadFile(Path), EFOpenError);
}

// Under XML 1.1 NEL, CR NEL and LS end lines too, as the reader counts them; under 1.0 they
// are characters of the line. Every element's recorded position lands on its "<".
TEST(SourceText, XML11LineEndsAgreeWithTheReader) {
  struct TEncoding {
    const char* Name;
    bool HasLS;
  };
  for (const TEncoding& E : {TEncoding{"UTF-8", true}, TEncoding{"UTF-16", true}, TEncoding{"ISO-8859-1", false},
                             TEncoding{"ISO-8859-2", false}}) {
    for (const char* Version : {"1.0", "1.1"}) {
      std::u16string Units = u"<?xml version='" + UTF8ToUTF16(Version) + u"' encoding='" + UTF8ToUTF16(E.Name) +
                             u"'?>\n<r>\u0085<a/>\r\u0085<b/>" + (E.HasLS ? u"\u2028" : u"") +
                             u"<c/>\r<d/>\u0085\r\n<e/></r>";
      std::string Bytes;
      if (std::string(E.Name) == "UTF-16") {
        Bytes = "\xFF\xFE";
        for (char16_t U : u"\uFEFF" + Units)
          if (U != 0xFEFF)
            Bytes += std::string{char(U & 0xFF), char(U >> 8)};
      } else if (std::string(E.Name) == "UTF-8") {
        Bytes = UTF16ToUTF8(Units);
      } else {
        for (char16_t U : Units)
          Bytes += char(U);  // NEL is byte #x85 in both code pages here
      }
      TSourceText Text;
      Text.LoadBytes(Bytes);
      bool XML11 = std::string(Version) == "1.1";
      EXPECT_EQ(Text.LineCount(), XML11 ? (E.HasLS ? 8 : 7) : 5) << E.Name << " " << Version;
      TDOMParser Parser;
      Parser.Options.RecordPositions = true;
      TMemoryStream Stream(Bytes);
      TXMLDocument* Raw = nullptr;
      Parser.ParseStream(Stream, "file:///t.xml", Raw);
      std::unique_ptr<TXMLDocument> Doc(Raw);
      int Checked = 0;
      for (TDOMNode* N = Doc->GetDocumentElement()->GetFirstChild(); N; N = N->GetNextSibling()) {
        TNodePosition P;
        if (N->GetNodeType() != ELEMENT_NODE || !GetNodePosition(N, P))
          continue;
        ASSERT_LE(P.Line, Text.LineCount()) << E.Name << " " << Version;
        EXPECT_EQ(UTF16ToUTF8(Text.LineText(P.Line).substr(size_t(P.Column - 1), 3)),
                  "<" + UTF16ToUTF8(N->GetNodeName()) + "/")
            << E.Name << " " << Version << " line " << P.Line;
        ++Checked;
      }
      EXPECT_EQ(Checked, 5) << E.Name << " " << Version;
    }
  }
}

// Each line's runs as kind letters over the units: t text, g tag, n attribute name, v value,
// c comment, p PI, d CDATA, r reference, D doctype.
std::vector<std::string> Colour(const std::vector<std::u16string>& Lines) {
  const char Letters[] = "tgnvcpdrD";
  std::vector<std::string> Out;
  TSyntaxState S;
  std::vector<TSyntaxRun> Runs;
  for (const std::u16string& L : Lines) {
    S = ColourLine(L, S, Runs);
    std::string Map;
    int32_t At = 0;
    for (const TSyntaxRun& R : Runs) {
      EXPECT_EQ(R.Start, At) << UTF16ToUTF8(L);
      Map.append(size_t(R.Length), Letters[R.Kind]);
      At += R.Length;
    }
    EXPECT_EQ(At, int32_t(L.size())) << UTF16ToUTF8(L);
    Out.push_back(Map);
  }
  return Out;
}

TEST(SyntaxColouring, EveryKindAndStateAcrossLines) {
  const std::vector<std::u16string> Lines = {
      u"<?xml version='1.0'?>",
      u"<!DOCTYPE r [",
      u"  <!ENTITY e 'x>y'>",
      u"]>",
      u"<r a=\"1&amp;\" b='two",
      u"lines'>t&e;&#65;<!-- c",
      u"c --><![CDATA[<x>",
      u"]]><?pi d?></r>",
  };
  EXPECT_EQ(Colour(Lines), (std::vector<std::string>{
                               "ppppppppppppppppppppp",
                               "DDDDDDDDDDDDD",
                               "DDDDDDDDDDDDDDDDDDD",
                               "DD",
                               "ggtntvvrrrrrvtntvvvv",
                               "vvvvvvgtrrrrrrrrcccccc",
                               "cccccdddddddddddd",
                               "dddppppppppgggg",
                           }));
}

class NodeLocator : public testing::Test {
protected:
  void Load(const std::string& Xml, bool ExpandEntities = false) {
    Text.LoadBytes(Xml);
    TDOMParser Parser;
    Parser.Options.RecordPositions = true;
    Parser.Options.ExpandEntities = ExpandEntities;
    TMemoryStream Stream(Xml);
    TXMLDocument* Raw = nullptr;
    Parser.ParseStream(Stream, "file:///t.xml", Raw);
    Doc.reset(Raw);
    Locator = std::make_unique<TNodeLocator>(Doc.get(), Text);
  }
  std::string NameAt(int64_t Line, int32_t Column) {
    TDOMNode* N = Locator->NodeAt({Line, Column});
    if (!N)
      return "-";
    std::string Name = UTF16ToUTF8(N->GetNodeName());
    return N->GetNodeType() == TEXT_NODE ? "'" + UTF16ToUTF8(N->GetNodeValue()) + "'" : Name;
  }
  TSourceText Text;
  std::unique_ptr<TXMLDocument> Doc;
  std::unique_ptr<TNodeLocator> Locator;
};

TEST_F(NodeLocator, InnermostNodeAtEachPlace) {
  Load("<!DOCTYPE r [<!ENTITY e '<i/>'>]>\n"
       "<r>\r\n"
       "  <a k='v'>t\xC3\xA9xt</a><b/>\n"
       "  <!--c-->&e;<c><d>x</d>\n"
       "  </c>\n"
       "</r>\n");
  struct TCase {
    int64_t Line;
    int32_t Column;
    const char* Name;
  };
  const TCase Cases[] = {
      {1, 1, "r"},       {1, 20, "r"},        // the document type, also in its subset
      {2, 1, "r"},       {2, 4, "r"},         // the root's start tag and the line end after it
      {3, 1, "r"},       {3, 3, "a"},         // whitespace that made no node, and the start tag
      {3, 9, "a"},       {3, 12, "'t\xC3\xA9xt'"},  // an attribute value, the text
      {3, 15, "'t\xC3\xA9xt'"}, {3, 17, "a"},  // after a two-byte character, the end tag
      {3, 20, "b"},      {3, 24, "r"},        // an empty element, the line end after it
      {4, 4, "#comment"}, {4, 11, "e"},       // a comment, an entity reference
      {4, 15, "c"},      {4, 18, "d"},        // nested starts
      {4, 20, "'x'"},    {4, 22, "d"},        // text, the end tag of d
      {4, 25, "c"},      {5, 3, "c"},         // after d: in c until its end tag
      {6, 1, "r"},       {7, 1, "-"},         // the root's end tag, after the root
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(NameAt(C.Line, C.Column), C.Name) << C.Line << ":" << C.Column;
  // Every node found at its own start.
  size_t Found = 0;
  for (TDOMNode* N = Doc->GetDocumentElement(); N; N = N->GetFirstChild() ? N->GetFirstChild() : N->GetNextSibling()) {
    TNodePosition P;
    ASSERT_TRUE(GetNodePosition(N, P));
    EXPECT_EQ(Locator->NodeAt({P.Line, P.Column}), N);
    ++Found;
  }
  EXPECT_EQ(Found, 3u);  // r, a and its text
}

// Multi-byte encodings through the C library give no byte offsets, only lines and columns;
// the text of an internal entity expanded in place lies in its declaration and is left out.
TEST_F(NodeLocator, WithoutByteOffsetsAndWithEntitiesExpanded) {
  Load("<?xml version='1.0' encoding='Shift_JIS'?>\n<r>\n <a>\x93\xFA\x96\x7B</a><b/>\n</r>");
  EXPECT_EQ(NameAt(3, 2), "a");
  EXPECT_EQ(NameAt(3, 6), "'\xE6\x97\xA5\xE6\x9C\xAC'");
  EXPECT_EQ(NameAt(3, 11), "b");
  TSourcePlace Start, End;
  TDOMNode* B = Doc->GetDocumentElement()->GetFirstChild();
  while (B && B->GetNodeName() != u"b")
    B = B->GetNextSibling();
  ASSERT_TRUE(B && Locator->Extent(B, Start, End));
  EXPECT_EQ(Start, (TSourcePlace{3, 11}));
  EXPECT_EQ(End, (TSourcePlace{3, 15}));

  Load("<!DOCTYPE r [<!ENTITY e '<i/>'>]>\n<r><a/>&e;<b/></r>", true);
  EXPECT_EQ(NameAt(2, 5), "a");
  EXPECT_EQ(NameAt(2, 9), "r");  // the reference made no node of its own
  EXPECT_EQ(NameAt(2, 12), "b");
  TDOMNode* I = Doc->GetDocumentElement()->GetFirstChild()->GetNextSibling();
  ASSERT_EQ(UTF16ToUTF8(I->GetNodeName()), "i");
  EXPECT_FALSE(Locator->Extent(I, Start, End));
  EXPECT_TRUE(Locator->Extent(I->GetNextSibling(), Start, End));
}

TEST_F(NodeLocator, ExtentOfANodesOwnMarkup) {
  Load("<r>\n  <a k='>'\n     m='2'>text</a><!--c--></r>");
  TDOMNode* A = Doc->GetDocumentElement()->GetFirstChild();
  TSourcePlace Start, End;
  ASSERT_TRUE(Locator->Extent(A, Start, End));
  EXPECT_EQ(Start, (TSourcePlace{2, 3}));
  EXPECT_EQ(End, (TSourcePlace{3, 12}));
  ASSERT_TRUE(Locator->Extent(A->GetFirstChild(), Start, End));
  EXPECT_EQ(Start, (TSourcePlace{3, 12}));
  EXPECT_EQ(End, (TSourcePlace{3, 16}));
  ASSERT_TRUE(Locator->Extent(A->GetNextSibling(), Start, End));
  EXPECT_EQ(End, (TSourcePlace{3, 28}));
  EXPECT_FALSE(Locator->Extent(Doc->CreateElement(u"new"), Start, End));
}

}  // namespace
}  // namespace skarvel
