// Entity handling: references expanded in place or kept as entity-reference nodes with copies
// of the entity's content, the checks on every reference with their messages and positions,
// recursion, parameter entities, external entities and where their system identifiers lead,
// the character limit, and the bounds that stop documents expanding without end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dtdhelper.h"

namespace skarvel::testing {
namespace {

// Feeds small XML documents to the reader and compares the tree, message or position that comes
// back with an expectation worked out by hand. Text goes in through LoadText, or is written to a
// temporary folder and read by LoadFileCollecting when files have to find each other; the result
// holds the document or the failure, so tests check Failed before they render Doc. RenderDeep
// turns a tree into one line, in which &e{...} is a reference node with its children, quoted parts
// are text and bare names are elements. Plain keeps references as nodes, Expand puts the content
// in their place, and Canonical joins in where the outcome must not depend on entity nodes. These
// option sets are const and are all the tests share, so they can run in any order.
const TDOMParseOptions Plain;
const TDOMParseOptions Expand = Expanding();

// Canonical form makes no document type node, so entity nodes are never filled: entities are
// only ever read in place.
TDOMParseOptions CanonicalOptions() {
  // ExpandEntities is among the flags set, so messages that print "expand=1" can come from
  // Canonical as well as from Expand.
  TDOMParseOptions O;
  O.CanonicalForm = O.ExpandEntities = O.CDataAsText = O.Namespaces = O.PreserveWhitespace = true;
  return O;
}
const TDOMParseOptions Canonical = CanonicalOptions();

// Asserts that message and position do not depend on how references are kept: a case passes only
// if the three modes agree. Put a case that differs by mode in a test of its own.
void ExpectErrorsInEveryMode(std::span<const TErrorCase> Cases) {
  for (const TDOMParseOptions& O : {Plain, Expand, Canonical}) {
    SCOPED_TRACE(O.ExpandEntities ? "expand=1" : "expand=0");
    ExpectFatalErrors(Cases, O);
  }
}

// The rows pin rules that are easy to break. With expansion on, text from different depths joins
// into one node: "a", "E", "F" and "b" give "aEFb". The first of two declarations of a name wins.
// The predefined lt keeps its meaning even when redeclared as 'X'. The character reference in
// '&#60;b/>' is resolved when the literal is read, so the entity's text is markup and yields an
// element b, not text.
TEST(EntityTree, ReferencesInContent) {
  const struct {
    const char* Xml;
    const char* Kept;      // expansion off: entity-reference nodes with copies
    const char* Expanded;  // expansion on
  } Cases[] = {
      {"<!DOCTYPE d [<!ENTITY e 'x<b>y</b>'>]><d>&e;&e;</d>",
       "d{&e{\"x\" b{\"y\"}} &e{\"x\" b{\"y\"}}}", "d{\"x\" b{\"y\"} \"x\" b{\"y\"}}"},
      {"<!DOCTYPE d [<!ENTITY e 'E&f;'><!ENTITY f 'F'>]><d>a&e;b</d>",
       "d{\"a\" &e{\"E\" &f{\"F\"}} \"b\"}", "d{\"aEFb\"}"},
      {"<!DOCTYPE d [<!ENTITY a '1'><!ENTITY a '2'>]><d>&a;</d>", "d{&a{\"1\"}}", "d{\"1\"}"},
      {"<!DOCTYPE d [<!ENTITY lt 'X'>]><d>&lt;</d>", "d{\"<\"}", "d{\"<\"}"},
      {"<!DOCTYPE d [<!ENTITY e '&#60;b/>'>]><d>&e;</d>", "d{&e{b}}", "d{b}"},
      {"<!DOCTYPE d [<!ENTITY % p '<!ENTITY e \"P\">'>%p;]><d>&e;</d>", "d{&e{\"P\"}}", "d{\"P\"}"},
      // An undeclared entity is only a validity error when the DTD may be incomplete.
      {"<!DOCTYPE d SYSTEM 'missing.dtd'><d>&x;</d>", "d{&x}", "d{&x}"},
      {"<!DOCTYPE d [%undeclared;]><d>&x;</d>", "d{&x}", "d{&x}"},
  };
  for (const auto& C : Cases) {
    TLoadResult Kept = LoadText(C.Xml, Plain);
    ASSERT_FALSE(Kept.Failed) << C.Xml << ": " << Kept.Message;
    // The rendering of the whole document has four characters ahead of the root element; substr(4)
    // drops them so that the table can start at "d{". A change in how RenderDeep shows a doctype
    // named d shifts every such comparison.
    EXPECT_EQ(RenderDeep(Kept.Doc.get()).substr(4), C.Kept) << C.Xml;
    TLoadResult Expanded = LoadText(C.Xml, Expand);
    ASSERT_FALSE(Expanded.Failed) << C.Xml << ": " << Expanded.Message;
    EXPECT_EQ(RenderDeep(Expanded.Doc.get()).substr(4), C.Expanded) << C.Xml;
  }
}

TEST(EntityTree, EntityNodesHoldTheContentReadOnly) {
  TLoadResult R = LoadText("<!DOCTYPE d [<!ENTITY e 'x<b/>'><!ENTITY u 'never'>]><d>&e;</d>");
  ASSERT_FALSE(R.Failed) << R.Message;
  TDOMDocumentType* DT = R.Doc->GetDocType();
  TDOMNode* E = DT->GetEntities()->GetNamedItem(u"e");
  ASSERT_NE(E, nullptr);
  // Rendering the entity node itself gives its children without a name or braces around them,
  // unlike a reference node inside a tree.
  EXPECT_EQ(RenderDeep(E), "\"x\" b");
  EXPECT_TRUE(E->HasFlag(nfReadOnly));
  EXPECT_TRUE(E->GetLastChild()->HasFlag(nfReadOnly));
  // An entity node is filled by the first reference to its entity, not by the declaration, so u
  // stays empty and its FNodeLoaded stays false below.
  EXPECT_FALSE(DT->GetEntities()->GetNamedItem(u"u")->HasChildNodes()) << "never referenced";
  TDOMNode* Ref = R.Doc->GetDocumentElement()->GetFirstChild();
  EXPECT_TRUE(Ref->HasFlag(nfReadOnly));
  EXPECT_TRUE(EntityDeclOf(R.Doc.get(), u"e")->FNodeLoaded);
  // The flag has to be down again once the entity's text has been read, although e was referenced.
  EXPECT_FALSE(EntityDeclOf(R.Doc.get(), u"e")->FInUse);
  EXPECT_FALSE(EntityDeclOf(R.Doc.get(), u"u")->FNodeLoaded);
}

TEST(EntityTree, ReferencesInAttributeValues) {
  // Two attributes, two concerns: a is undeclared and shows how the reference is stored, t is
  // declared NMTOKENS and shows when normalisation happens.
  const char* Xml = "<!DOCTYPE d [<!ENTITY e 'E'><!ENTITY s ' p  q '><!ATTLIST d t NMTOKENS #IMPLIED>]>"
                    "<d a='x&e;y' t='&s;'/>";
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    TLoadResult R = LoadText(Xml, O);
    ASSERT_FALSE(R.Failed) << R.Message;
    TDOMNamedNodeMap* Attrs = R.Doc->GetDocumentElement()->GetAttributes();
    TDOMNode* A = Attrs->GetNamedItem(u"a");
    ASSERT_NE(A, nullptr);
    // The value reads through the reference node, so it is the same in both modes; only the
    // children, checked next, differ.
    EXPECT_EQ(A->GetNodeValue(), u"xEy");
    EXPECT_EQ(RenderDeep(A), O.ExpandEntities ? "\"xEy\"" : "\"x\" &e{\"E\"} \"y\"");
    // The spaces come from the entity: ' p  q ' loses its outer spaces and the inner pair becomes
    // one. Normalising before the reference was expanded would leave them in.
    EXPECT_EQ(Attrs->GetNamedItem(u"t")->GetNodeValue(), u"p q") << "normalised after expansion";
  }
}

// Positions count from 1. Undefined, unparsed and forbidden external references are reported at
// the "&"; recursion is reported just past the ";" of the inner reference. Inside an entity,
// columns count its replacement text, not the source: in the %p case the literal "&#37;p;" starts
// at column 28 and becomes the three characters %p; at 28 to 30, hence 31, though the source
// literal runs on to column 34. A missing end-tag is reported at the end of the entity's text:
// '<a>' fills 26 to 28, hence 29.
TEST(EntityErrors, MessagesAndPositions) {
  // "<!DOCTYPE d [" is 13 columns; "<!ENTITY e '" puts the first unit of e's text at 26.
  const TErrorCase Cases[] = {
      {"<d>&x;</d>", "Reference to undefined entity 'x'", 1, 4},
      {"<!DOCTYPE d []><d>&x;</d>", "Reference to undefined entity 'x'", 1, 19},
      {"<?xml version='1.0' standalone='yes'?><!DOCTYPE d SYSTEM 'missing.dtd'><d>&x;</d>",
       "Reference to undefined entity 'x'", 1, 75},
      {"<!DOCTYPE d [<!ENTITY e \"&e;\">]><d>&e;</d>", "Entity 'e' recursively references itself", 1, 29},
      {"<!DOCTYPE d [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><d>&a;</d>",
       "Entity 'a' recursively references itself", 1, 46},
      {"<!DOCTYPE d [<!ENTITY e \"&e;\">]><d a='&e;'/>", "Entity 'e' recursively references itself", 1, 29},
      {"<!DOCTYPE d [<!ENTITY % p \"&#37;p;\"> %p;]><d/>", "Entity '%p' recursively references itself", 1, 31},
      {"<!DOCTYPE d [<!ENTITY e SYSTEM 'e.xml'>]><d a='&e;'/>",
       "External entity reference is not allowed in attribute value", 1, 48},
      {"<!DOCTYPE d [<!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u' NDATA n>]><d>&u;</d>",
       "Reference to unparsed entity 'u'", 1, 73},
      {"<!DOCTYPE d [<!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u' NDATA n>]><d a='&u;'/>",
       "Reference to unparsed entity 'u'", 1, 76},
      {"<!DOCTYPE d [<!ENTITY e '<a>'>]><d>&e;</a></d>", "End-tag is missing for 'a'", 1, 29},
      {"<!DOCTYPE d [<!ENTITY e '</d>'>]><d>&e;</d>", "End-tag is not allowed here", 1, 27},
      // An attribute value left open after a reference is reported where the value began.
      {"<!DOCTYPE d [<!ENTITY e 'x'>]><d a='&e;", "Literal has no closing quote", 1, 37},
      {"<!DOCTYPE d [<!ATTLIST d a CDATA 'x&u;'>]><d/>", "Reference to undefined entity 'u'", 1, 36},
      // Positions inside an entity's text continue from where its literal began.
      {"<!DOCTYPE d [\n<!ENTITY e \"ab\n  <x y>\">]><d>&e;</d>", "Expected \"=\"", 3, 7},
  };
  ExpectErrorsInEveryMode(Cases);
}

TEST(EntityErrors, ErrorInsideAnEntityNamesWhereItWasDeclared) {
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    // An internal entity has no file of its own, so the error names the document that declares it.
    // Its text starts at column 26, which puts the ">" where "=" was expected at 30.
    TLoadResult R = LoadText("<!DOCTYPE d [<!ENTITY e '<x y>'>]><d>&e;</d>", O, "file:///dir/t.xml");
    EXPECT_EQ(R.What, "In 'file:///dir/t.xml' (line 1 pos 30): Expected \"=\"");
  }
}

// Kept as nodes, an entity's text is parsed once, however often it is referenced.
TEST(EntityErrors, EntityTextIsParsedOnce) {
  TDOMParseOptions O = Validating();
  // The external subset that cannot be found is needed here: it turns the undeclared u from a
  // fatal error into a validity report, which can then be counted.
  TCollected C = LoadCollecting("<!DOCTYPE d SYSTEM 'missing.dtd' [<!ENTITY e 'a&u;b'>]><d>&e;&e;&e;</d>", O);
  ASSERT_FALSE(C.Result.Failed) << C.Result.Message;
  int Count = 0;
  for (const std::string& M : C.Validity())
    Count += M == "Undefined entity 'u' referenced";
  // The report for u arises while the text of e is parsed. Three references to e with one report
  // show that the later two were copied from what the first one built.
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(RenderDeep(C.Result.Doc.get()).substr(4), "d{&e{\"a\" &u \"b\"} &e{\"a\" &u \"b\"} &e{\"a\" &u \"b\"}}");
}

// Reported at the "&" of the reference.
TEST(EntityErrors, UndeclaredEntityIsAValidityErrorWhenTheDTDMayBeIncomplete) {
  const struct {
    const char* Xml;
    int32_t LinePos;
  } Cases[] = {
      {"<!DOCTYPE d SYSTEM 'missing.dtd'><d>&x;</d>", 37},
      {"<!DOCTYPE d [%u;]><d>&x;</d>", 22},
      {"<!DOCTYPE d [%u;]><d a='b&x;'/>", 26},
  };
  for (const auto& Case : Cases) {
    // Validating options are needed to see the report; without validation the same documents load
    // with an empty reference node.
    TCollected C = LoadCollecting(Case.Xml, Validating());
    EXPECT_FALSE(C.Result.Failed) << Case.Xml << ": " << C.Result.Message;
    // The loop below checks only the reports that match, so without this line it would pass when
    // there were none.
    EXPECT_TRUE(C.HasValidity("Undefined entity 'x' referenced")) << Case.Xml;
    for (const TReport& Rep : C.Reports)
      if (Rep.Message == "Undefined entity 'x' referenced") {
        EXPECT_EQ(Rep.Line, 1) << Case.Xml;
        EXPECT_EQ(Rep.LinePos, Case.LinePos) << Case.Xml;
      }
  }
}

// ---- External entities ----

class ExternalEntities : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen through another's Folder.
  TTempFolder Folder;
};

TEST_F(ExternalEntities, ContentAndRelativeIdentifiers) {
  // The external subset in sub/ declares g relative to itself; the parameter entity in sub/pe/
  // declares h relative to its own file.
  Folder.Write("sub/ext.dtd", "<!ENTITY g SYSTEM 'g.xml'><!ENTITY % pe SYSTEM 'pe/decl.ent'>%pe;");
  // The text declaration at the start is not content: the expected trees below begin with the text
  // "g".
  Folder.Write("sub/g.xml", "<?xml encoding='UTF-8'?>g<i/>");
  Folder.Write("sub/pe/decl.ent", "<?xml version='1.0' encoding='UTF-8'?><!ENTITY h SYSTEM 'h.xml'>");
  Folder.Write("sub/pe/h.xml", "h");
  Folder.Write("doc.xml", "<!DOCTYPE d SYSTEM 'sub/ext.dtd'><d>&g;&h;&g;</d>");
  TCollected Kept = LoadFileCollecting(Folder, "doc.xml");
  ASSERT_FALSE(Kept.Result.Failed) << Kept.Result.What;
  EXPECT_EQ(RenderDeep(Kept.Result.Doc.get()).substr(4), "d{&g{\"g\" i} &h{\"h\"} &g{\"g\" i}}");
  TCollected Expanded = LoadFileCollecting(Folder, "doc.xml", Expand);
  ASSERT_FALSE(Expanded.Result.Failed) << Expanded.Result.What;
  // The text "h" and the "g" that opens the second copy of g.xml are neighbours once expanded, so
  // they form the single node "hg".
  EXPECT_EQ(RenderDeep(Expanded.Result.Doc.get()).substr(4), "d{\"g\" i \"hg\" i}");
  // The base is the file holding the declaration, not the document or the external subset. That is
  // what makes 'h.xml' lead to sub/pe/h.xml.
  EXPECT_EQ(EntityDeclOf(Kept.Result.Doc.get(), u"h")->FBaseURI, UTF8ToUTF16(Folder.URI("sub/pe/decl.ent")));
}

TEST_F(ExternalEntities, ErrorsNameTheEntityFile) {
  Folder.Write("bad.xml", "\n <a>&amp x</a>");
  // The expected position 16 is the first character of the version number, after the 15 characters
  // that end with its opening quote.
  Folder.Write("v11.xml", "<?xml version='1.1' encoding='UTF-8'?>x");
  // Declares v without referencing it, so the error has to come from bad.xml; doc11.xml is the one
  // that reaches v11.xml.
  Folder.Write("doc.xml", "<!DOCTYPE d [<!ENTITY b SYSTEM 'bad.xml'><!ENTITY v SYSTEM 'v11.xml'>]><d>&b;</d>");
  Folder.Write("doc11.xml", "<!DOCTYPE d [<!ENTITY v SYSTEM 'v11.xml'>]><d>&v;</d>");
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    TCollected C = LoadFileCollecting(Folder, "doc.xml", O);
    EXPECT_EQ(C.Result.What, "In '" + Folder.URI("bad.xml") + "' (line 2 pos 9): Expected \";\"");
    TCollected V = LoadFileCollecting(Folder, "doc11.xml", O);
    EXPECT_EQ(V.Result.What,
              "In '" + Folder.URI("v11.xml") + "' (line 1 pos 16): XML 1.0 document cannot invoke XML 1.1 entities");
  }
}

TEST_F(ExternalEntities, StandaloneDocumentMayNotUseExternalDeclarations) {
  Folder.Write("ext.dtd", "<!ENTITY e 'x'>");
  Folder.Write("doc.xml", "<?xml version='1.0' standalone='yes'?>\n<!DOCTYPE d SYSTEM 'ext.dtd'><d>&e;</d>");
  TCollected C = LoadFileCollecting(Folder, "doc.xml");
  EXPECT_EQ(C.Result.Message, "Standalone constraint violation");
  EXPECT_EQ(C.Result.Line, 2);
  EXPECT_EQ(C.Result.LinePos, 33);
}

// What cannot be read as a local regular file takes the "cannot resolve" path: reported when
// validating, an empty entity otherwise; nothing blocks.
TEST_F(ExternalEntities, UnresolvableIdentifiers) {
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader that
  // opened it would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(Folder.Path("fifo").c_str(), 0600), 0);
  // Written so that the folder "dir" exists and can be named as an entity; x.xml itself is not
  // read.
  Folder.Write("dir/x.xml", "x");
  // A missing file, a FIFO, a folder, a device that never ends, network schemes, a port that is
  // not a number and an absolute file URI: each has to come out the same way.
  const char* Ids[] = {"missing.xml", "fifo", "dir", "/dev/zero", "http://localhost/e.xml",
                       "ftp://h/e.xml", "http://h:port/e.xml", "file:///nonexistent/e.xml"};
  for (const char* Id : Ids) {
    const std::string Xml = std::string("<!DOCTYPE d [<!ENTITY e SYSTEM '") + Id + "'>]><d>&e;&e;</d>";
    Folder.Write("doc.xml", Xml);
    TCollected C = LoadFileCollecting(Folder, "doc.xml", Validating());
    ASSERT_FALSE(C.Result.Failed) << Id << ": " << C.Result.What;
    int Count = 0;
    for (const TReport& Rep : C.Reports)
      if (Rep.Message == "Unable to resolve external entity 'e'") {
        ++Count;
        // find gives an offset from 0 and LinePos counts from 1. The document is a single line, so
        // the offset of the first "&e;" plus 1 is its column.
        EXPECT_EQ(Rep.LinePos, static_cast<int32_t>(Xml.find("&e;") + 1)) << Id;
      }
    EXPECT_EQ(Count, 1) << Id << ": reported at the first reference only";
    // The second reference is silent but still gets its node, empty like the first.
    EXPECT_EQ(RenderDeep(C.Result.Doc.get()).substr(4), "d{&e &e}") << Id;

    // The same identifier again, now as the external subset, which has a message of its own and
    // likewise leaves the document loadable.
    Folder.Write("doc.xml", std::string("<!DOCTYPE d SYSTEM '") + Id + "'><d/>");
    TCollected S = LoadFileCollecting(Folder, "doc.xml", Validating());
    ASSERT_FALSE(S.Result.Failed) << Id << ": " << S.Result.What;
    EXPECT_TRUE(S.HasValidity("Unable to resolve external DTD subset")) << Id;
  }
}

// The first declaration of a name is the one that counts, and the entity that could not be read
// might have declared b. Declarations after it are therefore not recorded, while a, declared
// before it, stays.
TEST_F(ExternalEntities, UnreadableParameterEntityStopsRecording) {
  Folder.Write("doc.xml", "<!DOCTYPE d [<!ENTITY % p SYSTEM 'missing.ent'><!ENTITY a 'A'>%p;<!ENTITY b 'B'>]><d/>");
  TCollected C = LoadFileCollecting(Folder, "doc.xml", Validating());
  ASSERT_FALSE(C.Result.Failed) << C.Result.What;
  EXPECT_TRUE(C.HasValidity("Unable to resolve external entity 'p'"));
  EXPECT_NE(EntityDeclOf(C.Result.Doc.get(), u"a"), nullptr);
  EXPECT_EQ(EntityDeclOf(C.Result.Doc.get(), u"b"), nullptr);
}

// ---- Character limit ----

// A document of D characters referencing an entity of 60 characters twice as "&e;" adds 57 at
// each reference.
TEST(EntityCharLimit, ReferencesCountTheirExpansion) {
  // D is 102 here: 25 characters before the entity's text, 60 of text and 17 after it. With both
  // references expanded the count is 102 + 2 * 57 = 216, so 216 must pass and 215 must fail.
  const std::string Xml = "<!DOCTYPE d [<!ENTITY e '" + std::string(60, 'x') + "'>]><d>&e;&e;</d>";
  const uint32_t D = static_cast<uint32_t>(Xml.size());
  // The offset of the last "&e;", plus 3 to step over it, plus 1 because columns count from 1: 95
  // + 3 + 1 = 99.
  const int32_t SecondRefEnd = static_cast<int32_t>(Xml.rfind("&e;") + 3 + 1);
  // Taken by value, unlike in the other loops, because MaxChars is changed for each attempt.
  for (TDOMParseOptions O : {Plain, Expand}) {
    O.MaxChars = D + 114;
    EXPECT_FALSE(LoadText(Xml, O).Failed) << "expand=" << O.ExpandEntities;
    O.MaxChars = D + 113;
    TLoadResult R = LoadText(Xml, O);
    EXPECT_EQ(R.Message, "Exceeded character count limit") << "expand=" << O.ExpandEntities;
    // This column needs the count to include all of D, decoded ahead of the parser: 102 + 114
    // exceeds 215 at the second reference, whereas the 98 characters passed by then plus 114 would
    // not.
    EXPECT_EQ(R.LinePos, SecondRefEnd) << "expand=" << O.ExpandEntities;
    // Leaves room for exactly one expansion, so the first reference must still go through and the
    // second must be the one that fails.
    O.MaxChars = D + 57;
    EXPECT_EQ(LoadText(Xml, O).LinePos, SecondRefEnd) << "expand=" << O.ExpandEntities;
  }
}

// ---- Hostile documents ----

std::string Laughs(int Levels, int Width) {
  // Each entity consists of Width references to the one before it, so the last stands for Width to
  // the power Levels - 1 copies of 'lol'. Laughs(10, 10) is a document of about 540 characters
  // whose single reference to l9 would give 10^9 copies, three billion characters. Levels must be
  // at least 1.
  std::string Xml = "<!DOCTYPE d [<!ENTITY l0 'lol'>";
  for (int L = 1; L < Levels; ++L) {
    Xml += "<!ENTITY l" + std::to_string(L) + " '";
    for (int W = 0; W < Width; ++W)
      Xml += "&l" + std::to_string(L - 1) + ";";
    Xml += "'>";
  }
  return Xml + "]><d>&l" + std::to_string(Levels - 1) + ";</d>";
}

TEST(EntityHostile, ExponentialExpansionStopsEarly) {
  for (const TDOMParseOptions& O : {Plain, Expand, Canonical}) {
    TLoadResult R = LoadText(Laughs(10, 10), O);
    EXPECT_TRUE(R.Failed) << "expand=" << O.ExpandEntities;
    EXPECT_EQ(R.Message, "Entity expansion exceeds the amplification limit") << "expand=" << O.ExpandEntities;
  }
  // Inside attribute values, and as attribute defaults, too.
  std::string InAttr = Laughs(10, 10);
  // Everything from the root's start-tag on is replaced, so the declarations stay and the same
  // expansion is now asked for by an attribute value.
  InAttr.replace(InAttr.find("<d>"), std::string::npos, "<d a='&l9;'/>");
  EXPECT_EQ(LoadText(InAttr, Plain).Message, "Entity expansion exceeds the amplification limit");
}

// No nesting here, so a bound on depth would not help: about 300,000 characters of input ask for
// 50,000 copies of 50,000 characters, 2.5 billion in all. The guard has to add up the copies of
// separate references.
TEST(EntityHostile, QuadraticExpansionStopsEarly) {
  std::string Xml = "<!DOCTYPE d [<!ENTITY big '" + std::string(50000, 'x') + "'>]><d>";
  for (int I = 0; I < 50000; ++I)
    Xml += "&big;";
  Xml += "</d>";
  for (const TDOMParseOptions& O : {Plain, Expand, Canonical})
    EXPECT_EQ(LoadText(Xml, O).Message, "Entity expansion exceeds the amplification limit")
        << "expand=" << O.ExpandEntities;
}

// Each element that takes a default attribute gets its own copy of the value.
TEST(EntityHostile, LongDefaultsOnManyElementsStopEarly) {
  const std::string Elements = "]><r>" + [] {
    std::string S;
    for (int I = 0; I < 20000; ++I)
      S += "<d/>";
    return S;
  }() + "</r>";
  // 20,000 elements with a default of 10,000 characters would hold 200 million characters, from a
  // document of about 90,000. There is no entity in this one, so defaults have to be counted in
  // their own right.
  const std::string Literal = "<!DOCTYPE r [<!ATTLIST d a CDATA '" + std::string(10000, 'x') + "'>" + Elements;
  const std::string ViaEntity =
      "<!DOCTYPE r [<!ENTITY e '" + std::string(10000, 'x') + "'><!ATTLIST d a CDATA '&e;'>" + Elements;
  // The counterpart that must load: the same 20,000 elements take 8 characters of defaults each,
  // 160,000 in all.
  const std::string Short = "<!DOCTYPE r [<!ATTLIST d a CDATA 'default' b (x|y) 'x'>" + Elements;
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    EXPECT_EQ(LoadText(Literal, O).Message, "Entity expansion exceeds the amplification limit");
    EXPECT_EQ(LoadText(ViaEntity, O).Message, "Entity expansion exceeds the amplification limit");
    TLoadResult R = LoadText(Short, O);
    EXPECT_FALSE(R.Failed) << R.Message;
  }
}

TEST(EntityHostile, ModerateReuseStillLoads) {
  // Many references to small entities, and a few large ones, as real documents have them.
  std::string Xml = "<!DOCTYPE d [<!ENTITY co 'Company Name Ltd.'><!ENTITY para '" +
                    std::string(2000, 'p') + "'>]><d>";
  // These references copy 20,000 * 17 characters and those of the next loop 300 * 2,000, together
  // 940,000. The document itself is about 484,000 long, so the growth is roughly twofold and the
  // guard must let it pass.
  for (int I = 0; I < 20000; ++I)
    Xml += "<p>&co; &#169; &amp;</p>";
  for (int I = 0; I < 300; ++I)
    Xml += "&para;";
  Xml += "</d>";
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    TLoadResult R = LoadText(Xml, O);
    EXPECT_FALSE(R.Failed) << "expand=" << O.ExpandEntities << ": " << R.Message;
  }
}

// The guard's arithmetic, as every kind of copy reaches it: free up to the floor, then up to
// the ratio times what was read from files.
TEST(EntityHostile, GuardAllowsTheFloorThenARatioOfTheInput) {
  // Reaches the guard without parsing anything: the using declarations make inherited members
  // public, Open supplies the input count and the test adds the copies by hand.
  class TProbe : public TXMLTextReader {
  public:
    using TXMLTextReader::CountTreeCopy;
    using TXMLTextReader::ExpansionFloor;
    using TXMLTextReader::ExpansionRatio;
    void Open(const std::string& Bytes) {
      Initialize(new TXMLStreamInputSource(new TMemoryStream(Bytes), true));
      // Moving FBuf to FBufEnd marks the buffered text as used up, so that Reload brings in the
      // next block. The loop ends when Reload has nothing more, and FCharCount then covers the
      // whole input.
      do
        FSource->FBuf = FSource->FBufEnd;  // decode it all, as reading would
      while (FSource->Reload());
    }
    uint32_t Read() const { return FSource->FCharCount; }
  };
  TProbe Small;
  Small.Open("<d/>");
  // Exactly the floor is still allowed. The total carries over between calls, so the single
  // character added next is the one that goes beyond it.
  Small.CountTreeCopy(TProbe::ExpansionFloor);
  try {
    Small.CountTreeCopy(1);
    ADD_FAILURE() << "beyond the floor with a tiny input";
  } catch (const EXMLReadError& E) {
    EXPECT_EQ(E.FErrorMessage, "Entity expansion exceeds the amplification limit");
  }
  TProbe Large;
  // Spaces are enough, since the input is decoded but not parsed.
  Large.Open(std::string(300000, ' '));
  const uint64_t Allowed = TProbe::ExpansionRatio * Large.Read();
  // Makes sure that the ratio and not the floor decides below. If the constants change so that
  // this fails, the input has to be made longer.
  ASSERT_GT(Allowed, TProbe::ExpansionFloor);
  Large.CountTreeCopy(Allowed);
  EXPECT_THROW(Large.CountTreeCopy(1), EXMLReadError);
}

// A DTD module read as an external parameter entity, large and expanding its own entities as
// DocBook's do: what it has read so far is input while it is still open.
TEST(EntityHostile, LargeExternalModuleExpandingItsOwnEntitiesLoads) {
  TTempFolder Folder;
  // The module is about 207,000 characters long, most of them in the leading comment, and its
  // 1,500 uses of t expand to about 1.5 million, some seven times as much. The document that pulls
  // it in has fewer than 60 characters.
  std::string Module = "<!--" + std::string(200000, 'p') + "--><!ENTITY % t '<!--" +
                       std::string(1000, 'x') + "-->'>";
  for (int I = 0; I < 1500; ++I)
    Module += "%t;\n";
  Folder.Write("module.ent", Module);
  const std::string Xml = "<!DOCTYPE d [<!ENTITY % m SYSTEM 'module.ent'> %m;]><d/>";
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    // No d.xml is written; the URI serves as the base from which 'module.ent' is found.
    TLoadResult R = LoadText(Xml, O, Folder.URI("d.xml"));
    EXPECT_FALSE(R.Failed) << "expand=" << O.ExpandEntities << ": " << R.Message;
  }
}

TEST(EntityHostile, DeepChainsOfEntities) {
  // Each entity holds one reference to the next, so the whole chain expands to a single 'x' or to
  // nothing. Size limits do not catch that; only a bound on nesting does.
  std::string General = "<!DOCTYPE d [";
  std::string Param = "<!DOCTYPE d [";
  for (int I = 0; I < 300; ++I) {
    std::string N = std::to_string(I), Next = std::to_string(I + 1);
    General += "<!ENTITY e" + N + " '&e" + Next + ";'>";
    // A parameter-entity reference may not stand inside a declaration in the internal subset.
    // Written as &#37; the "%" appears only in the replacement text, so the reference takes effect
    // when %p0; is expanded.
    Param += "<!ENTITY % p" + N + " '&#37;p" + Next + ";'>";
  }
  General += "<!ENTITY e300 'x'>]><d>&e0;</d>";
  Param += "<!ENTITY % p300 ''>%p0;]><d/>";
  for (const TDOMParseOptions& O : {Plain, Expand}) {
    EXPECT_EQ(LoadText(General, O).Message, "Entity references are nested too deeply") << O.ExpandEntities;
    EXPECT_EQ(LoadText(Param, O).Message, "Entity references are nested too deeply") << O.ExpandEntities;
  }
  // A chain well within the bound loads.
  std::string Short = "<!DOCTYPE d [";
  // With the 300 levels above, this fixes the bound from both sides: 50 references in a row must
  // load in both modes and 300 must not.
  for (int I = 0; I < 50; ++I)
    Short += "<!ENTITY e" + std::to_string(I) + " '&e" + std::to_string(I + 1) + ";'>";
  Short += "<!ENTITY e50 'x'>]><d>&e0;</d>";
  for (const TDOMParseOptions& O : {Plain, Expand})
    EXPECT_FALSE(LoadText(Short, O).Failed) << O.ExpandEntities;
}

}  // namespace
}  // namespace skarvel::testing
