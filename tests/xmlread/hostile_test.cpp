// Hostile and huge documents: extreme depth, width and size, entity bombs and recursion,
// truncation at every byte and inside every construct, and damaged conformance documents.
// Each must end in a document or the reader's fatal error, and the document must survive the
// tree operations that walk it and its release. The sizes shrink under the sanitizers, which
// multiply memory and time; the shapes stay the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dtdhelper.h"
#include "sanitized.h"

namespace skarvel::testing {
namespace {

constexpr size_t HugeSize = Sanitized ? 8000000 : 50000000;
constexpr int HugeDepth = Sanitized ? 100000 : 1000000;

// The sixteen combinations of validation, namespaces, expansion and whitespace.
std::vector<TDOMParseOptions> MainOptionSets() {
  std::vector<TDOMParseOptions> Sets;
  for (int Bits = 0; Bits < 16; ++Bits) {
    TDOMParseOptions O;
    O.Validate = Bits & 1;
    O.Namespaces = Bits & 2;
    O.ExpandEntities = Bits & 4;
    O.PreserveWhitespace = Bits & 8;
    Sets.push_back(O);
  }
  return Sets;
}

std::string Describe(const TDOMParseOptions& O) {
  return std::string("validate=") + (O.Validate ? "1" : "0") + " ns=" + (O.Namespaces ? "1" : "0") +
         " expand=" + (O.ExpandEntities ? "1" : "0") + " ws=" + (O.PreserveWhitespace ? "1" : "0");
}

// Loads through the stream entry point; anything but a document or EXMLReadError is a failure
// of the test, reported with the document's description.
TLoadResult LoadOrFail(const std::string& Xml, const TDOMParseOptions& O, const std::string& What,
                       const std::string& BaseURI = "file:///t.xml") {
  try {
    return LoadText(Xml, O, BaseURI);
  } catch (const std::exception& E) {
    ADD_FAILURE() << What << " " << Describe(O) << ": unexpected " << E.what();
  }
  return {};
}

std::string Repeat(const std::string& S, size_t Times) {
  std::string Out;
  Out.reserve(S.size() * Times);
  for (size_t I = 0; I < Times; ++I)
    Out += S;
  return Out;
}

// ---- depth -----------------------------------------------------------------------------------

// The walks of the tree that could recurse per level: cloning, importing, text content,
// normalising, read-only marking, namespace lookup from the bottom, and release.
void ExerciseDeepTree(TXMLDocument* Doc, int Depth) {
  TDOMNode* Root = Doc->GetDocumentElement();
  ASSERT_NE(Root, nullptr);
  TDOMNode* Bottom = Root;
  int Levels = 1;
  while (Bottom->GetFirstChild() && Bottom->GetFirstChild()->GetNodeType() == ELEMENT_NODE) {
    Bottom = Bottom->GetFirstChild();
    ++Levels;
  }
  EXPECT_EQ(Levels, Depth);
  EXPECT_EQ(Bottom->LookupNamespaceURI(u"p"), Doc->GetDocumentElement()->LookupNamespaceURI(u"p"));
  EXPECT_EQ(Root->GetTextContent(), u"bottom");

  TDOMNode* Clone = Root->CloneNode(true);
  Clone->Normalize();
  Clone->SetReadOnly(true);
  Clone->SetReadOnly(false);
  EXPECT_EQ(Clone->GetTextContent(), u"bottom");
  Clone->Free();

  // Imported, an entity reference at the bottom takes the (missing) entity of the other
  // document, so only the depth is compared.
  TXMLDocument Other;
  Other.AppendChild(Root->CloneNode(true, &Other));
  int Copied = 0;
  for (TDOMNode* N = Other.GetDocumentElement(); N && N->GetNodeType() == ELEMENT_NODE; N = N->GetFirstChild())
    ++Copied;
  EXPECT_EQ(Copied, Depth);
}

TEST(HostileDepth, MillionLevelsLoadWalkAndRelease) {
  const int Depth = HugeDepth;
  const std::string Dtd = "<!DOCTYPE d [<!ELEMENT d (#PCDATA|d)*><!ATTLIST d xmlns:p CDATA 'urn:p'>"
                          "<!ENTITY b 'bottom'>]>";
  const std::string Xml = Dtd + Repeat("<d>", Depth) + "&b;" + Repeat("</d>", Depth);
  TDOMParseOptions Plain, All;
  All.Validate = All.Namespaces = All.PreserveWhitespace = true;
  TDOMParseOptions Expand = All;
  Expand.ExpandEntities = true;
  for (const TDOMParseOptions& O : {Plain, All, Expand}) {
    TLoadResult R = LoadOrFail(Xml, O, "deep");
    ASSERT_FALSE(R.Failed) << Describe(O) << ": " << R.What;
    ExerciseDeepTree(R.Doc.get(), Depth);
  }
}

TEST(HostileDepth, MillionOpenLevelsFailAndRelease) {
  TLoadResult R = LoadOrFail(Repeat("<d a='1'>", HugeDepth) + "text", {}, "open");
  EXPECT_TRUE(R.Failed);
  EXPECT_EQ(R.Message, "End-tag is missing for 'd'");
  ASSERT_NE(R.Doc, nullptr);
  EXPECT_EQ(R.Doc->GetDocumentElement()->GetTextContent(), u"text");
}

// ---- width and size --------------------------------------------------------------------------

TEST(HostileWidth, HundredThousandAttributesOnOneElement) {
  const int Count = 100000;
  std::string Attrs;
  for (int I = 0; I < Count; ++I)
    Attrs += " a" + std::to_string(I) + "='" + std::to_string(I) + "'";
  TDOMParseOptions Plain, Checked;
  Checked.Validate = Checked.Namespaces = true;
  for (const TDOMParseOptions& O : {Plain, Checked}) {
    TLoadResult R = LoadOrFail("<d" + Attrs + "/>", O, "wide");
    ASSERT_FALSE(R.Failed) << Describe(O) << ": " << R.What;
    TDOMNamedNodeMap* Map = R.Doc->GetDocumentElement()->GetAttributes();
    ASSERT_EQ(Map->GetLength(), uint32_t(Count));
    EXPECT_EQ(Map->GetNamedItem(u"a99999")->GetNodeValue(), u"99999");
    // The same name again at the very end is still found.
    TLoadResult Dup = LoadOrFail("<d" + Attrs + " a17='x'/>", O, "duplicate");
    EXPECT_EQ(Dup.Message, "Duplicate attribute") << Describe(O);
  }
}

// More namespace URIs than a 16-bit index can tell apart, each with an attribute of its own.
TEST(HostileWidth, SeventyThousandNamespaces) {
  const int Count = 70000;
  std::string Attrs;
  for (int I = 0; I < Count; ++I) {
    std::string N = std::to_string(I);
    Attrs += " xmlns:p" + N + "='urn:" + N + "' p" + N + ":a='" + N + "'";
  }
  TDOMParseOptions O;
  O.Namespaces = true;
  TLoadResult R = LoadOrFail("<d" + Attrs + "><p69999:e/></d>", O, "namespaces");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* Root = R.Doc->GetDocumentElement();
  EXPECT_EQ(Root->GetFirstChild()->GetNamespaceURI(), u"urn:69999");
  TDOMNamedNodeMap* Map = Root->GetAttributes();
  for (int I : {0, 65535, 65536, 69999}) {
    std::string N = std::to_string(I);
    TDOMNode* A = Map->GetNamedItemNS(UTF8ToUTF16("urn:" + N), u"a");
    ASSERT_NE(A, nullptr) << N;
    EXPECT_EQ(A->GetNodeValue(), UTF8ToUTF16(N));
  }
}

TEST(HostileSize, HugeTextNodeAndAttributeValue) {
  std::string Big(HugeSize, 'x');
  for (size_t I = 1000; I < Big.size(); I += 4096)
    Big[I] = '\n';
  TDOMParseOptions Plain, Expand;
  Expand.ExpandEntities = Expand.Namespaces = Expand.PreserveWhitespace = true;
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    {
      TLoadResult Text = LoadOrFail("<d>" + Big + "</d>", O, "text");
      ASSERT_FALSE(Text.Failed) << Text.What;
      TDOMNode* Child = Text.Doc->GetDocumentElement()->GetFirstChild();
      ASSERT_NE(Child, nullptr);
      EXPECT_EQ(Child->GetNextSibling(), nullptr);
      EXPECT_EQ(Child->GetNodeValue().size(), HugeSize);
    }
    {
      TLoadResult Attr = LoadOrFail("<d a='" + Big + "'/>", O, "attribute");
      ASSERT_FALSE(Attr.Failed) << Attr.What;
      // Line ends in attribute values are normalised to spaces; the length stays.
      EXPECT_EQ(Attr.Doc->GetDocumentElement()->GetAttributes()->GetItem(0)->GetNodeValue().size(), HugeSize);
    }
  }
  // The same in a CDATA section, and cut off inside it.
  TLoadResult Cdata = LoadOrFail("<d><![CDATA[" + Big + "]]></d>", Plain, "cdata");
  EXPECT_FALSE(Cdata.Failed) << Cdata.What;
  TLoadResult Cut = LoadOrFail("<d><![CDATA[" + Big, Plain, "cut cdata");
  EXPECT_TRUE(Cut.Failed);
}

// ---- entities --------------------------------------------------------------------------------

// Bombs the reader must stop with its amplification or nesting bounds, whatever the options:
// through parameter entities inside entity values (expanded while the DTD is read), wide
// entities referenced from attribute defaults and from many attributes, and a large entity
// referenced from every element of a long list.
TEST(HostileEntities, BombsStopWithAClearError) {
  std::string PeBomb = "<!DOCTYPE d [<!ENTITY % p0 '" + std::string(100, 'x') + "'>";
  for (int L = 1; L < 10; ++L)
    PeBomb += "<!ENTITY % p" + std::to_string(L) + " '" + Repeat("%p" + std::to_string(L - 1) + ";", 10) + "'>";
  PeBomb += "<!ENTITY big '%p9;'>]><d>&big;</d>";

  std::string Wide = "<!DOCTYPE d [<!ENTITY w '" + std::string(10000, 'w') + "'>"
                     "<!ENTITY v '" + Repeat("&w;", 1000) + "'>]><d>";
  std::string WideAttrs = Wide;
  for (int I = 0; I < 2000; ++I) {
    Wide += "<e>&v;</e>";
    WideAttrs += "<e a='&v;'/>";
  }
  Wide += "</d>";
  WideAttrs += "</d>";

  std::string Defaults = "<!DOCTYPE d [<!ENTITY w '" + std::string(10000, 'w') + "'>"
                         "<!ENTITY v '" + Repeat("&w;", 100) + "'><!ATTLIST e a CDATA '&v;'>]><d>" +
                         Repeat("<e/>", 20000) + "</d>";

  struct {
    const char* Name;
    const std::string& Xml;
  } Cases[] = {{"parameter entities", PeBomb},
               {"wide in content", Wide},
               {"wide in attributes", WideAttrs},
               {"wide in defaults", Defaults}};
  for (const auto& C : Cases)
    for (const TDOMParseOptions& O : MainOptionSets()) {
      TLoadResult R = LoadOrFail(C.Xml, O, C.Name);
      EXPECT_TRUE(R.Failed) << C.Name << " " << Describe(O);
      EXPECT_FALSE(R.Message.empty()) << C.Name << " " << Describe(O);
    }
}

TEST(HostileEntities, RecursionIsFatalInEveryMode) {
  TTempFolder Folder;
  Folder.Write("self.ent", "<x>&self;</x>");
  Folder.Write("loop.dtd", "<!ENTITY % p SYSTEM 'loop.dtd'>%p;");
  const std::string Cases[] = {
      "<!DOCTYPE d [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><d>&a;</d>",
      "<!DOCTYPE d [<!ENTITY a '<e>&a;</e>'>]><d>&a;</d>",
      "<!DOCTYPE d [<!ENTITY a 'x&b;'><!ENTITY b 'y&a;'>]><d v='&a;'/>",
      "<!DOCTYPE d [<!ENTITY a '&b;'><!ENTITY b '&a;'><!ATTLIST d v CDATA '&a;'>]><d/>",
      "<!DOCTYPE d [<!ENTITY % p '&#37;q;'><!ENTITY % q '&#37;p;'>%p;]><d/>",
      "<!DOCTYPE d [<!ENTITY self SYSTEM 'self.ent'>]><d>&self;</d>",
      "<!DOCTYPE d SYSTEM 'loop.dtd'><d/>",
  };
  for (const std::string& Xml : Cases)
    for (const TDOMParseOptions& O : MainOptionSets()) {
      TLoadResult R = LoadOrFail(Xml, O, Xml, Folder.URI("doc.xml"));
      EXPECT_TRUE(R.Failed) << Xml << " " << Describe(O);
    }
}

// ---- truncation ------------------------------------------------------------------------------

// A small document with a DTD that uses every kind of construct once.
const char FullDocument[] =
    "<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n"
    "<!DOCTYPE d [\n"
    "  <!ELEMENT d (#PCDATA|e|p:f)*>\n"
    "  <!ELEMENT e EMPTY>\n"
    "  <!ELEMENT p:f (e?)>\n"
    "  <!ATTLIST d xmlns:p CDATA #FIXED 'urn:p' a CDATA 'x&amp;y' t (u|v) 'u'>\n"
    "  <!ATTLIST e id ID #IMPLIED>\n"
    "  <!ENTITY ent 'E<e/>&#38;#65;'>\n"
    "  <!ENTITY % pe '<!ENTITY q \"Q\">'> %pe;\n"
    "  <!NOTATION n PUBLIC 'pub' 'sys'>\n"
    "  <!ENTITY i 'I'>\n"
    "  <?dtdpi data?><!-- dtd comment -->\n"
    "]>\n"
    "<!-- before -->\n"
    "<d a='1&#x32;&i;' t='v'>text&amp;&#233;&ent;&q;&i;<e id='e1'/><p:f><e/></p:f>"
    "<![CDATA[<raw>&]]><?pi x?><!--c-->\xC3\xA9\r\n</d>\n"
    "<?after?>\n";

TEST(HostileTruncation, EveryPrefixOfADocumentWithADTD) {
  const std::string Full = FullDocument;
  const size_t RootEnd = Full.find("</d>") + 4;
  const size_t PIStart = Full.find("<?after");
  const size_t PIEnd = Full.find("?>", PIStart) + 2;
  for (const TDOMParseOptions& O : MainOptionSets()) {
    TLoadResult Whole = LoadOrFail(Full, O, "whole");
    ASSERT_FALSE(Whole.Failed) << Describe(O) << ": " << Whole.What;
    for (size_t Len = 0; Len < Full.size(); ++Len) {
      TLoadResult R = LoadOrFail(Full.substr(0, Len), O, "prefix " + std::to_string(Len));
      // Cut before the end of the root element or inside the processing instruction after
      // it: a fatal error. Cut between whole constructs after the root: the document.
      bool Complete = Len >= RootEnd && (Len <= PIStart || Len >= PIEnd);
      EXPECT_EQ(R.Failed, !Complete) << "prefix " << Len << " " << Describe(O) << ": " << R.What;
      if (R.Failed) {
        EXPECT_GE(R.Line, 1) << "prefix " << Len;
      }
    }
  }
}

// Files that end inside each construct, as the document, as an external parsed entity and as
// the external DTD subset.
TEST(HostileTruncation, FilesEndingInsideEveryConstruct) {
  const char* const Content[] = {
      "<",        "<e",      "<e a",        "<e a=",      "<e a='",     "<e a='v",    "<e a='v'",
      "<e/",      "&",       "&am",         "&amp",       "&#",         "&#x",        "&#x4",
      "<!",       "<!-",     "<!--",        "<!-- c -",   "<!-- c --",  "<![",        "<![CDATA",
      "<![CDATA[", "<![CDATA[x]", "<![CDATA[x]]", "<?",  "<?pi",       "<?pi x",     "<?pi x?",
      "</",       "<e></",   "<e></e",      "<e a='&#",   "<e a='&amp", "<e>text",
  };
  const char* const Declarations[] = {
      "<!",         "<!ELEMENT",        "<!ELEMENT d",          "<!ELEMENT d (",
      "<!ELEMENT d (e|", "<!ELEMENT d (e)", "<!ATTLIST",         "<!ATTLIST d a",
      "<!ATTLIST d a CDATA", "<!ATTLIST d a CDATA '", "<!ATTLIST d a (x|", "<!ENTITY",
      "<!ENTITY e", "<!ENTITY e '",     "<!ENTITY e 'v'",       "<!ENTITY % p",
      "<!ENTITY e SYSTEM", "<!ENTITY e SYSTEM 's", "<!NOTATION n PUBLIC", "<!NOTATION n PUBLIC 'p' '",
      "<![",        "<![INCLUDE[",      "<![IGNORE[ <![",       "<![INCLUDE[ <!ELEMENT e ANY> ]",
      "<?pi",       "<!--",             "%",                    "%pe",
  };
  TTempFolder Folder;
  for (const TDOMParseOptions& O : MainOptionSets()) {
    for (const char* Cut : Content) {
      const std::string Text = Cut;
      TLoadResult AsDocument = LoadOrFail("<d>" + Text, O, "content " + Text);
      EXPECT_TRUE(AsDocument.Failed) << Text << " " << Describe(O);
      Folder.Write("ent.xml", Text);
      TLoadResult AsEntity = LoadOrFail(
          "<!DOCTYPE d [<!ENTITY x SYSTEM 'ent.xml'>]><d>&x;</d>", O, "entity " + Text, Folder.URI("doc.xml"));
      EXPECT_TRUE(AsEntity.Failed) << "entity " << Text << " " << Describe(O);
    }
    for (const char* Cut : Declarations) {
      const std::string Text = Cut;
      TLoadResult Internal = LoadOrFail("<!DOCTYPE d [" + Text, O, "internal " + Text);
      EXPECT_TRUE(Internal.Failed) << Text << " " << Describe(O);
      Folder.Write("ext.dtd", "<!ENTITY % pe ''>" + Text);
      TLoadResult External = LoadOrFail("<!DOCTYPE d SYSTEM 'ext.dtd'><d/>", O, "external " + Text,
                                        Folder.URI("doc.xml"));
      EXPECT_TRUE(External.Failed) << "external " << Text << " " << Describe(O);
    }
  }
}

// ---- damaged conformance documents -----------------------------------------------------------

// A small deterministic generator (xorshift), so that every run flips the same bits.
uint64_t NextRandom(uint64_t& State) {
  State ^= State << 13;
  State ^= State >> 7;
  State ^= State << 17;
  return State;
}

TEST(HostileDamage, ConformanceDocumentsWithFlippedBits) {
  const std::filesystem::path Suite = SKARVEL_SHARED_DIR "/xmlconf";
  if (!std::filesystem::exists(Suite))
    GTEST_SKIP() << "no conformance suite at " << Suite;
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Suite))
    if (Entry.is_regular_file() && Entry.path().extension() == ".xml" && Entry.file_size() <= 65536)
      Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  ASSERT_FALSE(Files.empty());
  const std::vector<TDOMParseOptions> Sets = MainOptionSets();
  uint64_t State = 0x5eed2026;
  size_t Index = 0;
  for (const auto& File : Files) {
    std::ifstream In(File, std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (Bytes.empty())
      continue;
    int Flips = 1 + int(NextRandom(State) % 4);
    for (int I = 0; I < Flips; ++I) {
      uint64_t R = NextRandom(State);
      Bytes[R % Bytes.size()] ^= char(1 << ((R >> 32) % 8));
    }
    // Each document under one option set, the sets taken in turn; its own base URI, so that
    // its external entities and DTD are found.
    LoadOrFail(Bytes, Sets[Index++ % Sets.size()], File.string(), FilenameToURI(File.string()));
  }
}

}  // namespace
}  // namespace skarvel::testing
