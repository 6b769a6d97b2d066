// Documents in the encodings read through iconv, byte-order marks that a declaration
// contradicts, input cut short inside a sequence, unpaired UTF-16 surrogates, and external
// parameter entities read from their files. Documents in other encodings are made at test time
// from UTF-8 text.
#include <gtest/gtest.h>

#include <iconv.h>

#include "harness.h"
#include "loadhelper.h"

namespace skarvel::testing {
namespace {

// Text in the encoding To, converted from UTF-8.
std::string Encode(const std::string& Utf8, const char* To) {
  iconv_t Conv = iconv_open(To, "UTF-8");
  if (Conv == iconv_t(-1))
    throw std::runtime_error(std::string("no conversion to ") + To);
  std::string Out(Utf8.size() * 4 + 16, '\0');
  char* In = const_cast<char*>(Utf8.data());
  size_t InLeft = Utf8.size();
  char* O = Out.data();
  size_t OutLeft = Out.size();
  bool Failed = iconv(Conv, &In, &InLeft, &O, &OutLeft) == size_t(-1) ||
                iconv(Conv, nullptr, nullptr, &O, &OutLeft) == size_t(-1);
  iconv_close(Conv);
  if (Failed)
    throw std::runtime_error(std::string("cannot convert to ") + To);
  Out.resize(Out.size() - OutLeft);
  return Out;
}

std::string UTF16(const std::u16string& S, bool BigEndian) {
  std::string Out;
  for (char16_t C : S) {
    char Hi = char(C >> 8), Lo = char(C & 0xFF);
    Out += BigEndian ? Hi : Lo;
    Out += BigEndian ? Lo : Hi;
  }
  return Out;
}

std::string Declaration(const std::string& Encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + Encoding + "\"?>\n";
}

int32_t Units(const std::string& Utf8) { return int32_t(UTF8ToUTF16(Utf8).size()); }

struct TEncodedText {
  const char* Encoding;  // as the declaration names it
  const char* Text;      // in UTF-8
};

// A text in each encoding, with characters of one, two, three and four bytes where the
// encoding has them; GB18030 also holds a character outside the BMP.
const TEncodedText Texts[] = {
    {"windows-1252", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xE2\x80\x9Cqu\xC3\xB6te\xE2\x80\x9D \xE2\x82\xAC"},
    {"cp1252", "\xE2\x82\xAC 5"},
    {"iso-8859-2", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
    {"Latin2", "\xC5\xA0" "koda"},
    {"ISO-8859-15", "\xE2\x82\xAC \xC5\x93"},
    {"KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"KOI8-U", "\xD0\xA3\xD0\xBA\xD1\x80\xD0\xB0\xD1\x97\xD0\xBD\xD0\xB0 \xD2\x91"},
    {"Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87 \xEF\xBD\xB6\xEF\xBE\x80"},
    {"sjis", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"EUC-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xEF\xBD\xB6"},
    {"ISO-2022-JP", "a\xE6\x97\xA5\xE6\x9C\xAC b \xE8\xAA\x9E"},
    {"EUC-KR", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
    {"GBK", "\xE4\xB8\xAD\xE6\x96\x87\xE7\xAE\x80\xE4\xBD\x93"},
    {"GB18030", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xE2\x82\xAC"},
    {"Big5", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87"},
    // Combines a base letter with the mark after it, so it holds each letter back until then.
    {"windows-1258", "Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t"},
};

// The text arrives exactly, and the position after it counts its UTF-16 units.
TEST(IconvEncodings, TextAndPositions) {
  for (const TEncodedText& T : Texts) {
    std::string Body = std::string("<r a=\"") + T.Text + "\">" + T.Text + "</r>";
    TTestReader R;
    R.OpenBytes(Encode(Declaration(T.Encoding) + Body, T.Encoding));
    EXPECT_EQ(R.FSource->FXMLEncoding, UTF8ToUTF16(T.Encoding));
    EXPECT_EQ(R.ReadAll(), UTF8ToUTF16("\n" + Body)) << T.Encoding;
    EXPECT_EQ(R.Where().Line, 2) << T.Encoding;
    EXPECT_EQ(R.Where().LinePos, 1 + Units(Body)) << T.Encoding;
  }
}

// Many lines of text, far beyond a block of input and the window of decoded units; shifting
// the text by up to three bytes moves the places where blocks split sequences (and, in
// ISO-2022-JP, shifts). A malformed sequence at the very end is reported where it begins.
TEST(IconvEncodings, TextAcrossRefillsAndMalformedAtTheEnd) {
  const struct {
    const char* Encoding;
    const char* Text;
    const char* Bad;
  } Cases[] = {
      {"windows-1252", Texts[0].Text, "\x81"},
      {"Shift_JIS", Texts[7].Text, "\x81\x20"},
      {"EUC-JP", Texts[9].Text, "\xA4\x20"},
      {"ISO-2022-JP", Texts[10].Text, "\x1B$B\x21\x7F"},
      {"GB18030", Texts[13].Text, "\x81\x20"},
      {"Big5", Texts[14].Text, "\x81\x20"},
  };
  for (const auto& C : Cases) {
    for (size_t Shift = 0; Shift < 4; ++Shift) {
      std::string Body = "<r>" + std::string(Shift, ' ') + "\n";
      for (int I = 0; I < 700; ++I)
        Body += std::to_string(I) + " " + C.Text + "\n";
      std::string Last = "end ";
      Last += C.Text;
      std::string Bytes = Encode(Declaration(C.Encoding) + Body + Last, C.Encoding);
      TTestReader Good;
      Good.OpenBytes(Bytes);
      EXPECT_TRUE(Good.ReadAll() == UTF8ToUTF16("\n" + Body + Last)) << C.Encoding << Shift;
      TTestReader R;
      EXMLReadError E = ExpectReadError([&] {
        R.OpenBytes(Bytes + C.Bad + "</r>");
        R.ReadAll();
      });
      EXPECT_EQ(E.FErrorMessage, "Invalid character in input stream") << C.Encoding;
      EXPECT_EQ(E.FLine, 703) << C.Encoding << Shift;
      EXPECT_EQ(E.FLinePos, 1 + Units(Last)) << C.Encoding << Shift;
    }
  }
}

TEST(IconvEncodings, SequenceCutShortByTheEndIsInvalid) {
  const struct {
    const char* Encoding;
    const char* Tail;
  } Cases[] = {{"Shift_JIS", "\x82"}, {"GB18030", "\x81\x30"}, {"EUC-JP", "\xA4"}, {"Big5", "\xA4"}};
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(Declaration(C.Encoding) + "<r/>" + C.Tail);
    EXPECT_TRUE(R.Failed) << C.Encoding;
    EXPECT_EQ(R.Message, "Invalid character in input stream") << C.Encoding;
    EXPECT_EQ(R.Line, 2) << C.Encoding;
    EXPECT_EQ(R.LinePos, 5) << C.Encoding;
  }
}

// Only encodings that read XML markup as ASCII can be declared in ASCII; an unknown name keeps
// its message.
TEST(IconvEncodings, NamesThatCannotBeRight) {
  for (const char* Name : {"UTF-16", "UTF-32", "UTF-7", "UCS-2", "EBCDIC-US", "x-unknown"}) {
    TLoadResult R = LoadText(Declaration(Name) + "<r/>");
    EXPECT_EQ(R.Message, std::string("Encoding '") + Name + "' is not supported");
    EXPECT_EQ(R.LinePos, 31) << Name;
  }
}

// Whole documents through the file entry point: text and the position of an error after it.
TEST(IconvEncodings, FilesThroughReadXMLFile) {
  TTempFolder Folder;
  for (int I : {0, 7, 13}) {
    const TEncodedText& T = Texts[I];
    std::string Body = std::string("<r>") + T.Text + "\n" + T.Text + "<";
    std::string File = Folder.Write("doc.xml", Encode(Declaration(T.Encoding) + Body + "/r>", T.Encoding));
    TXMLDocument* Doc = nullptr;
    ReadXMLFile(Doc, File);
    std::unique_ptr<TXMLDocument> Owned(Doc);
    EXPECT_EQ(Doc->GetDocumentElement()->GetTextContent(), UTF8ToUTF16(T.Text + std::string("\n") + T.Text));

    Folder.Write("bad.xml", Encode(Declaration(T.Encoding) + Body, T.Encoding) + "!/r>");
    Doc = nullptr;
    try {
      ReadXMLFile(Doc, Folder.Path("bad.xml"));
      ADD_FAILURE() << T.Encoding;
    } catch (const EXMLReadError& E) {
      EXPECT_EQ(E.FLine, 3) << T.Encoding;
      EXPECT_EQ(E.FLinePos, 3 + Units(T.Text)) << T.Encoding << ": " << E.FErrorMessage;
    }
    delete Doc;
  }
}

// A byte-order mark fixes the encoding; a declaration naming another is fatal at the name.
TEST(ByteOrderMarks, ContradictingDeclarationsAreFatal) {
  const std::string BOM8 = "\xEF\xBB\xBF";
  auto LE = [](const std::string& S) { return UTF16(u"\uFEFF" + UTF8ToUTF16(S), false); };
  auto BE = [](const std::string& S) { return UTF16(u"\uFEFF" + UTF8ToUTF16(S), true); };
  const struct {
    std::string Bytes;
    const char* Message;  // null when the document loads
  } Cases[] = {
      {BOM8 + Declaration("UTF-8") + "<r/>", nullptr},
      {BOM8 + Declaration("utf-8") + "<r/>", nullptr},
      {BOM8 + Declaration("ISO-8859-1") + "<r>\xC3\xA9</r>", "Encoding 'ISO-8859-1' contradicts the UTF-8 byte-order mark"},
      {BOM8 + Declaration("Shift_JIS") + "<r/>", "Encoding 'Shift_JIS' contradicts the UTF-8 byte-order mark"},
      {BOM8 + Declaration("UTF-16") + "<r/>", "Encoding 'UTF-16' contradicts the UTF-8 byte-order mark"},
      {LE(Declaration("UTF-16") + "<r/>"), nullptr},
      {BE(Declaration("UTF-16BE") + "<r/>"), nullptr},
      {BE(Declaration("UTF-16LE") + "<r/>"), "Encoding 'UTF-16LE' contradicts the UTF-16BE byte-order mark"},
      {BE(Declaration("windows-1252") + "<r/>"), "Encoding 'windows-1252' contradicts the UTF-16BE byte-order mark"},
      {LE(Declaration("UTF-8") + "<r/>"), "Encoding 'UTF-8' contradicts the UTF-16LE byte-order mark"},
  };
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(C.Bytes);
    EXPECT_EQ(R.Failed, C.Message != nullptr) << R.Message;
    if (C.Message) {
      EXPECT_EQ(R.Message, C.Message);
      EXPECT_EQ(R.Line, 1);
      EXPECT_EQ(R.LinePos, 31);
    }
  }
}

// A UTF-8 sequence cut short by the end of the document, of an external entity and of the
// external DTD subset, each reported in its own file where the sequence begins.
TEST(TruncatedInput, SequenceCutShortAtTheEndOfEachKindOfText) {
  TTempFolder Folder;
  Folder.Write("e.ent", "ab\xC3");
  Folder.Write("d.dtd", "<!ELEMENT d ANY>\n<!--\xC3\xA9-->\xE2\x82");
  const struct {
    std::string Xml;
    std::string File;
    int32_t Line, LinePos;
  } Cases[] = {
      {"<d/>\xC3", "doc.xml", 1, 5},
      {"<!DOCTYPE d [<!ENTITY e SYSTEM 'e.ent'>]><d>&e;</d>", "e.ent", 1, 3},
      {"<!DOCTYPE d SYSTEM 'd.dtd'><d/>", "d.dtd", 2, 9},
  };
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(C.Xml, {}, Folder.URI("doc.xml"));
    EXPECT_EQ(R.Message, "Invalid character in input stream") << C.File;
    EXPECT_NE(R.What.find(Folder.URI(C.File)), std::string::npos) << R.What;
    EXPECT_EQ(R.Line, C.Line) << C.File;
    EXPECT_EQ(R.LinePos, C.LinePos) << C.File;
  }
}

// Unpaired surrogates and a trailing odd byte in UTF-16, in either byte order, are malformed
// input where they stand; a proper pair is a character of two units.
TEST(UTF16Surrogates, UnpairedAreFatalWhereTheyStand) {
  const struct {
    std::u16string Text;
    int32_t LinePos;
  } Bad[] = {
      {u"<r>a\xD800" u"b</r>", 5},     // lone high in text
      {u"<r>a\xDC00</r>", 5},          // lone low
      {u"<r>\xDC00\xD800</r>", 4},     // reversed pair
      {u"<r a='x\xD800'/>", 8},        // in an attribute value
      {u"<?pi \xDBFF?><r/>", 6},       // in a PI
      {u"<r/>\n\xD83D", 1},            // high at the very end
  };
  for (bool BigEndian : {false, true}) {
    for (const auto& C : Bad) {
      TLoadResult R = LoadText(UTF16(u"\uFEFF" + C.Text, BigEndian));
      EXPECT_EQ(R.Message, "Invalid character in input stream") << C.LinePos;
      EXPECT_EQ(R.LinePos, C.LinePos);
    }
    TLoadResult Odd = LoadText(UTF16(u"\uFEFF<r/>\n", BigEndian) + "x");
    EXPECT_EQ(Odd.Message, "Invalid character in input stream");
    EXPECT_EQ(Odd.Line, 2);
    EXPECT_EQ(Odd.LinePos, 1);

    TLoadResult Good = LoadText(UTF16(u"\uFEFF<r a='\xD83D\xDE00'>\xD83D\xDE00</r>", BigEndian));
    ASSERT_FALSE(Good.Failed) << Good.Message;
    EXPECT_EQ(Good.Doc->GetDocumentElement()->GetTextContent(), u"\xD83D\xDE00");
  }
}

// An external parameter entity bigger than the source's window is read from its file at each
// reference; its declarations, positions and relative identifiers are its own.
TEST(ExternalParameterEntities, ReadFromTheirFileAtEveryReference) {
  TTempFolder Folder;
  std::string Decls;
  for (int I = 0; I < 400; ++I)
    Decls += "<!ENTITY e" + std::to_string(I) + " \"v\xC3\xA9" + std::to_string(I) + "\">\n";
  Folder.Write("sub/p.ent", Decls + "<!ENTITY f SYSTEM 'f.txt'>\n");
  Folder.Write("sub/f.txt", "from sub");
  Folder.Write("sub/q.ent", Decls + "<!ENTITY bad 'x' junk>");
  TLoadResult R = LoadText("<!DOCTYPE d [<!ENTITY % p SYSTEM 'sub/p.ent'> %p; %p;]><d>&e399;&f;</d>",
                           Expanding(), Folder.URI("doc.xml"));
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(R.Doc->GetDocumentElement()->GetTextContent(), u"v\u00E9399from sub");

  TLoadResult Bad = LoadText("<!DOCTYPE d [<!ENTITY % q SYSTEM 'sub/q.ent'> %q;]><d/>", {}, Folder.URI("doc.xml"));
  EXPECT_TRUE(Bad.Failed);
  EXPECT_NE(Bad.What.find(Folder.URI("sub/q.ent")), std::string::npos) << Bad.What;
  EXPECT_EQ(Bad.Line, 401) << Bad.What;
  EXPECT_EQ(Bad.LinePos, 18) << Bad.What;
}

}  // namespace
}  // namespace skarvel::testing
