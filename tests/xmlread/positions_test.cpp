// Node positions: the line, column and byte offset the reader records for the start of every
// node it makes, in every encoding it reads, across buffer refills, line ends and entities.
#include <gtest/gtest.h>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

TDOMParseOptions WithPositions(TDOMParseOptions O = {}) {
  O.RecordPositions = true;
  return O;
}

// Every node of the tree in document order, entity-reference content included.
std::vector<TDOMNode*> AllNodes(TDOMNode* Root) {
  std::vector<TDOMNode*> Out;
  std::vector<TDOMNode*> Stack;
  for (TDOMNode* C = Root->GetLastChild(); C; C = C->GetPreviousSibling())
    Stack.push_back(C);
  while (!Stack.empty()) {
    TDOMNode* N = Stack.back();
    Stack.pop_back();
    Out.push_back(N);
    for (TDOMNode* C = N->GetLastChild(); C; C = C->GetPreviousSibling())
      Stack.push_back(C);
  }
  return Out;
}

// What the source text holds at a node's start, as UTF-16.
DOMString ExpectedStart(TDOMNode* N) {
  switch (N->GetNodeType()) {
    case ELEMENT_NODE: return u"<" + N->GetNodeName();
    case TEXT_NODE: return N->GetNodeValue().substr(0, 1);
    case CDATA_SECTION_NODE: return u"<![CDATA[";
    case COMMENT_NODE: return u"<!--";
    case PROCESSING_INSTRUCTION_NODE: return u"<?" + N->GetNodeName();
    case ENTITY_REFERENCE_NODE: return u"&" + N->GetNodeName() + u";";
    case DOCUMENT_TYPE_NODE: return u"<!DOCTYPE";
    default: return DOMString();
  }
}

// The text as the reader sees it before line ends are normalised: Units[i] came from
// Bytes[Offsets[i]].
struct TDecodedText {
  DOMString Units;
  std::vector<size_t> Offsets;
};

TDecodedText DecodeUTF8(const std::string& Bytes) {
  TDecodedText T;
  for (size_t I = 0; I < Bytes.size();) {
    unsigned char C = Bytes[I];
    int Len = C < 0x80 ? 1 : C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
    char32_t V = Len == 1 ? C : C & (0x3F >> (Len - 1));
    for (int K = 1; K < Len; ++K)
      V = (V << 6) | (Bytes[I + K] & 0x3F);
    if (V > 0xFFFF) {
      T.Units += char16_t(0xD7C0 + (V >> 10));
      T.Offsets.push_back(I);
      T.Units += char16_t(0xDC00 | (V & 0x3FF));
    } else {
      T.Units += char16_t(V);
    }
    T.Offsets.push_back(I);
    I += Len;
  }
  return T;
}

TDecodedText DecodeUnitsOf(const DOMString& Text, size_t StartOffset, size_t Width) {
  TDecodedText T{Text, {}};
  for (size_t I = 0; I < Text.size(); ++I)
    T.Offsets.push_back(StartOffset + I * Width);
  return T;
}

// Checks every node with a position in the document entity against the text: the offset
// names the unit where the node starts, and line and column are those of that unit (line ends
// CR LF, CR and LF; columns in UTF-16 units). Returns how many nodes were checked.
size_t CheckAgainstText(TXMLDocument* Doc, const TDecodedText& T) {
  std::map<size_t, size_t> UnitAt;
  for (size_t I = 0; I < T.Offsets.size(); ++I)
    UnitAt.emplace(T.Offsets[I], I);
  size_t Checked = 0;
  for (TDOMNode* N : AllNodes(Doc)) {
    TNodePosition Pos;
    if (!GetNodePosition(N, Pos)) {
      ADD_FAILURE() << "no position for " << UTF16ToUTF8(N->GetNodeName());
      continue;
    }
    bool InReference = false;
    for (TDOMNode* A = N->GetParentNode(); A; A = A->GetParentNode())
      InReference |= A->GetNodeType() == ENTITY_REFERENCE_NODE;
    if (Pos.Entity != 0 || InReference)  // the content of an entity: tested on its own
      continue;
    auto It = UnitAt.find(size_t(Pos.ByteOffset));
    if (It == UnitAt.end()) {
      ADD_FAILURE() << "offset " << Pos.ByteOffset << " is not a unit's start";
      continue;
    }
    size_t U = It->second;
    DOMString Want = ExpectedStart(N);
    DOMString Have = T.Units.substr(U, Want.size());
    if (N->GetNodeType() == TEXT_NODE && Want == u"\n" && (Have == u"\r"))
      Have = u"\n";
    EXPECT_EQ(UTF16ToUTF8(Have), UTF16ToUTF8(Want)) << "at offset " << Pos.ByteOffset;
    int32_t Line = 1, Column = 1;
    for (size_t I = 0; I < U; ++I) {
      char16_t C = T.Units[I];
      if (C == u'\n' || (C == u'\r' && !(I + 1 < U + 1 && T.Units[I + 1] == u'\n'))) {
        ++Line;
        Column = 1;
      } else if (C != u'\r') {
        ++Column;
      }
    }
    EXPECT_EQ(Pos.Line, Line) << UTF16ToUTF8(Want) << " at offset " << Pos.ByteOffset;
    EXPECT_EQ(Pos.Column, Column) << UTF16ToUTF8(Want) << " at offset " << Pos.ByteOffset;
    ++Checked;
  }
  return Checked;
}

// A document with a node of every kind, multi-byte characters of one to four bytes and the
// three kinds of line end, long enough for many buffer refills.
std::string MixedDocument(int Records) {
  std::string X = "<?xml version='1.0'?>\r\n<!DOCTYPE r [\n<!ENTITY e 'ent'>\n]>\r\n<!--top-->\r<r>\r\n";
  for (int I = 0; I < Records; ++I) {
    std::string N = std::to_string(I);
    X += "  <item n='" + N + "' \xC3\xA9='\xE2\x82\xAC'>\xC3\xBC" + N + "\xF0\x9F\x98\x80</item>\r\n";
    X += "  <mix>a<b/>&e;<![CDATA[c\xE6\x97\xA5]]><?pi d?><!--\xC3\xA9-->t\rt</mix>\n";
  }
  return X + "</r>\n";
}

TEST(NodePositions, EveryKindInUTF8AcrossRefillsAndLineEnds) {
  const std::string Xml = MixedDocument(300);
  for (bool Preserve : {false, true}) {
    TLoadResult R = LoadText(Xml, WithPositions(WithOptions(Preserve)));
    ASSERT_FALSE(R.Failed) << R.What;
    // Ten nodes a record, the entity's copied text aside, and one whitespace text before each
    // element of the root when whitespace is kept.
    size_t Checked = CheckAgainstText(R.Doc.get(), DecodeUTF8(Xml));
    EXPECT_EQ(Checked, 3 + 300u * (Preserve ? 12 : 10) + (Preserve ? 1 : 0)) << Preserve;
  }
}

// XML 1.1 line ends NEL and LS are two and three bytes of UTF-8 that become one LF: the
// offsets after them, across refills, still count their bytes.
TEST(NodePositions, XML11LineEndsKeepTheirBytes) {
  std::string Xml = "<?xml version='1.1'?>\n<r>";
  std::vector<size_t> Starts;  // of each element <a>
  std::vector<int32_t> Lines;
  int32_t Line = 2;
  for (int I = 0; I < 400; ++I) {
    Starts.push_back(Xml.size());
    Lines.push_back(Line);
    Xml += "<a>\xC3\xA9" + std::to_string(I) + "</a>";
    Xml += I % 3 == 0 ? "\xC2\x85" : I % 3 == 1 ? "\xE2\x80\xA8" : "\r\xC2\x85";
    ++Line;
  }
  Xml += "</r>";
  TLoadResult R = LoadText(Xml, WithPositions());
  ASSERT_FALSE(R.Failed) << R.What;
  size_t Next = 0;
  for (TDOMNode* N : AllNodes(R.Doc.get())) {
    if (N->GetNodeName() != u"a")
      continue;
    ASSERT_LT(Next, Starts.size());
    TNodePosition Pos;
    ASSERT_TRUE(GetNodePosition(N, Pos));
    EXPECT_EQ(Pos.ByteOffset, int64_t(Starts[Next])) << Next;
    EXPECT_EQ(Pos.Line, Lines[Next]) << Next;
    EXPECT_EQ(Pos.Column, Next == 0 ? 4 : 1) << Next;
    ++Next;
  }
  EXPECT_EQ(Next, Starts.size());
}

TEST(NodePositions, UTF16AndLatin1HaveExactOffsetsToo) {
  const std::string Xml = MixedDocument(200);
  const TDecodedText Utf8 = DecodeUTF8(Xml);
  for (bool BigEndian : {false, true}) {
    std::string Bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t U : Utf8.Units) {
      char Hi = char(U >> 8), Lo = char(U & 0xFF);
      Bytes += BigEndian ? std::string{Hi, Lo} : std::string{Lo, Hi};
    }
    TLoadResult R = LoadText(Bytes, WithPositions());
    ASSERT_FALSE(R.Failed) << R.What;
    EXPECT_GT(CheckAgainstText(R.Doc.get(), DecodeUnitsOf(u"\uFEFF" + Utf8.Units, 0, 2)), 200u * 10);
  }
  // Latin-1 can hold the document's characters below #x100 only.
  std::string Latin = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>";
  for (int I = 0; I < 500; ++I)
    Latin += "<a\xE9 v='\xFC'>\xE9t\xE9</a\xE9><!--\xFF-->\r\n";
  Latin += "</r>";
  TLoadResult R = LoadText(Latin, WithPositions());
  ASSERT_FALSE(R.Failed) << R.What;
  DOMString Units;
  for (char C : Latin)
    Units += char16_t(static_cast<unsigned char>(C));
  EXPECT_EQ(CheckAgainstText(R.Doc.get(), DecodeUnitsOf(Units, 0, 1)), 1u + 500u * 3);
}

// Code pages decoded through a table take one byte a unit, so their offsets are exact; a
// multi-byte encoding through the C library gives lines and columns but no offsets.
TEST(NodePositions, CodePagesAndMultiByteEncodings) {
  std::string Cp = "<?xml version='1.0' encoding='windows-1252'?>\r\n<r>";
  for (int I = 0; I < 400; ++I)
    Cp += "<a\xE9 v='\x80'>\x9C\x93t\x94</a\xE9><!--\x80-->\r\n";
  Cp += "</r>";
  TLoadResult R = LoadText(Cp, WithPositions());
  ASSERT_FALSE(R.Failed) << R.What;
  DOMString Units;
  for (char C : Cp) {
    unsigned char B = static_cast<unsigned char>(C);
    Units += B == 0x80   ? u'\u20AC'
             : B == 0x9C ? u'\u0153'
             : B == 0x93 ? u'\u201C'
             : B == 0x94 ? u'\u201D'
                         : char16_t(B);
  }
  EXPECT_EQ(CheckAgainstText(R.Doc.get(), DecodeUnitsOf(Units, 0, 1)), 1u + 400u * 3);

  R = LoadText("<?xml version='1.0' encoding='Shift_JIS'?>\n<r>\n <a>\x93\xFA\x96\x7B</a><b/></r>", WithPositions());
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* B = R.Doc->GetDocumentElement()->GetLastChild();
  TNodePosition Pos;
  ASSERT_TRUE(GetNodePosition(B, Pos));
  EXPECT_EQ(UTF16ToUTF8(B->GetNodeName()), "b");
  EXPECT_EQ(Pos.Line, 3);
  EXPECT_EQ(Pos.Column, 11);
  EXPECT_EQ(Pos.ByteOffset, -1);
}

// An element's only text stays packed until asked for; it still has its position.
TEST(NodePositions, PackedTextAndCopiesUnderEntityReferences) {
  TLoadResult R = LoadText("<!DOCTYPE r [<!ENTITY e '<i>x</i>y'>]>\n<r><a>only</a>&e;&e;</r>", WithPositions());
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* A = R.Doc->GetDocumentElement()->GetFirstChild();
  TNodePosition Pos;
  ASSERT_TRUE(GetNodePosition(A->GetFirstChild(), Pos));
  EXPECT_EQ(Pos.Line, 2);
  EXPECT_EQ(Pos.Column, 7);
  EXPECT_EQ(Pos.ByteOffset, 45);
  // The content of both references is a copy of the entity's, read from its declaration:
  // an internal entity's text has no bytes of its own.
  for (TDOMNode* Ref = A->GetNextSibling(); Ref; Ref = Ref->GetNextSibling()) {
    ASSERT_TRUE(GetNodePosition(Ref, Pos));
    TNodePosition I, X, Y;
    ASSERT_TRUE(GetNodePosition(Ref->GetFirstChild(), I));
    ASSERT_TRUE(GetNodePosition(Ref->GetFirstChild()->GetFirstChild(), X));
    ASSERT_TRUE(GetNodePosition(Ref->GetLastChild(), Y));
    EXPECT_EQ(I.Line, 1);
    EXPECT_EQ(I.Column, 26);
    EXPECT_EQ(X.Column, 29);
    EXPECT_EQ(Y.Column, 34);
    EXPECT_EQ(I.ByteOffset, -1);
    EXPECT_EQ(I.Entity, 0);
  }
}

// Nodes read from an external entity lie in that entity: its URI, its lines, its bytes.
TEST(NodePositions, ExternalEntitiesExpandedOrCopied) {
  TTempFolder Folder;
  std::string Ext = "<?xml version='1.0' encoding='UTF-8'?>\n<x>\xC3\xA9</x>\r\n<y/>";
  Folder.Write("ext.xml", Ext);
  std::string Path = Folder.Write("doc.xml", "<!DOCTYPE d [<!ENTITY ext SYSTEM 'ext.xml'>]>\n<d>\xC3\xA9&ext;<z/></d>");
  for (bool Expand : {false, true}) {
    TDOMParser Parser;
    Parser.Options = WithPositions();
    Parser.Options.ExpandEntities = Expand;
    TXMLDocument* Raw = nullptr;
    Parser.ParseFile(Path, Raw);
    std::unique_ptr<TXMLDocument> Doc(Raw);
    std::string Positions;
    for (TDOMNode* N : AllNodes(Doc.get())) {
      TNodePosition P;
      ASSERT_TRUE(GetNodePosition(N, P));
      Positions += UTF16ToUTF8(N->GetNodeName()) + "@" + UTF16ToUTF8(GetPositionEntityURI(N, P.Entity)).substr(
                                                             UTF16ToUTF8(Doc->FURI).size() - 7) +
                   ":" + std::to_string(P.Line) + ":" + std::to_string(P.Column) + "+" + std::to_string(P.ByteOffset) + " ";
    }
    // The document node reaches its own table as any of its nodes does.
    TNodePosition First;
    ASSERT_TRUE(GetNodePosition(Doc->GetFirstChild(), First));
    EXPECT_EQ(GetPositionEntityURI(Doc.get(), First.Entity), Doc->FURI);
    if (Expand)
      EXPECT_EQ(Positions,
                "d@doc.xml:1:1+0 d@doc.xml:2:1+46 #text@doc.xml:2:4+49 x@ext.xml:2:1+39 #text@ext.xml:2:4+42 "
                "y@ext.xml:3:1+50 z@doc.xml:2:10+56 ");
    else
      EXPECT_EQ(Positions,
                "d@doc.xml:1:1+0 d@doc.xml:2:1+46 #text@doc.xml:2:4+49 ext@doc.xml:2:5+51 x@ext.xml:2:1+39 "
                "#text@ext.xml:2:4+42 y@ext.xml:3:1+50 z@doc.xml:2:10+56 ");
  }
}

TEST(NodePositions, OffByDefault) {
  TLoadResult R = LoadText("<r>t<!--c--></r>");
  ASSERT_FALSE(R.Failed);
  EXPECT_EQ(R.Doc->GetPositions(), nullptr);
  TNodePosition Pos;
  EXPECT_FALSE(GetNodePosition(R.Doc->GetDocumentElement(), Pos));
  // Nodes a program makes have none either, in a document that has positions.
  TLoadResult P = LoadText("<r/>", WithPositions());
  TDOMElement* Made = P.Doc->CreateElement(u"n");
  EXPECT_TRUE(GetNodePosition(P.Doc->GetDocumentElement(), Pos));
  EXPECT_FALSE(GetNodePosition(Made, Pos));
}

// After a fatal error the nodes read so far keep their positions.
TEST(NodePositions, PartialDocumentAfterAnError) {
  TLoadResult R = LoadText("<r>\n  <a>x</a>\n  <b>y</c>", WithPositions());
  ASSERT_TRUE(R.Failed);
  std::string Got;
  for (TDOMNode* N : AllNodes(R.Doc.get())) {
    TNodePosition P;
    ASSERT_TRUE(GetNodePosition(N, P));
    Got += std::to_string(P.Line) + ":" + std::to_string(P.Column) + " ";
  }
  EXPECT_EQ(Got, "1:1 2:3 2:6 3:3 3:6 ");
}

}  // namespace
}  // namespace skarvel::testing
