// External DTD subsets and entities found through XML catalogs, the warnings for external
// texts that are not read, and the policy of which files may be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/xmlread/loadhelper.h"

namespace skarvel::testing {
namespace {

// A DocBook-like set: DTDs that declare an entity, named by public identifiers and by web
// addresses that are never fetched, and catalogs that map them to the local files.
class CatalogLoading : public ::testing::Test {
protected:
  // Each DTD declares one element and one entity under a name of its own, so the text an entity
  // expands to tells which DTD was read.
  void SetUp() override {
    F.Write("dtd/book.dtd", "<!ELEMENT book (#PCDATA)><!ENTITY product 'Skarvel'>");
    F.Write("dtd/chapter.dtd", "<!ELEMENT chapter (#PCDATA)><!ENTITY part 'Chapter'>");
    F.Write("dtd/article.dtd", "<!ELEMENT article (#PCDATA)><!ENTITY kind 'Article'>");
    // The relative uri and catalog values here count from the folder of this catalog, not from the
    // document, which the tests place in doc or dtd.
    F.Write("catalog.xml",
            "<?xml version='1.0'?>\n"
            "<!DOCTYPE catalog PUBLIC '-//OASIS//DTD XML Catalogs V1.1//EN'\n"
            "  'http://www.oasis-open.org/committees/entity/release/1.1/catalog.dtd'>\n"
            "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'>\n"
            "  <public publicId='-//Skarvel//DTD Book V1//EN' uri='dtd/book.dtd'/>\n"
            "  <rewriteSystem systemIdStartString='http://skarvel.invalid/dtd/' rewritePrefix='dtd/'/>\n"
            "  <delegatePublic publicIdStartString='-//Skarvel Delegated//' catalog='delegated.xml'/>\n"
            "  <nextCatalog catalog='next.xml'/>\n"
            "</catalog>\n");
    F.Write("delegated.xml",
            "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'>"
            "<public publicId='-//Skarvel Delegated//DTD Article V1//EN' uri='dtd/article.dtd'/></catalog>");
    F.Write("next.xml",
            "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'>"
            "<system systemId='http://skarvel.invalid/next/chapter.dtd' uri='dtd/chapter.dtd'/></catalog>");
    // The documents are mostly handed over as text under the URI doc/d.xml; this empty file is
    // there so that their folder exists.
    F.Write("doc/placeholder", "");
  }
  // Keeps the other options of O and replaces its catalog list with the one file, so the catalogs
  // named by the environment play no part.
  TDOMParseOptions WithCatalog(TDOMParseOptions O = {}) const {
    O.CatalogFiles = std::vector<std::string>{F.Path("catalog.xml")};
    return O;
  }

  // The framework builds a new fixture for each test, so a test may add files to the folder or
  // remove them without disturbing the next.
  TTempFolder F;
};

// Text is the whole text of the root element. It comes from an entity that the external DTD
// declares, so it matches when the right DTD was found and read.
struct TDoctypeCase {
  const char* Xml;
  const char* Text;
};

// One case for each way through the catalogs, in order: the public entry, the rewritten prefix,
// the delegated catalog and the next catalog. In the second, the matched start of the address is
// replaced by dtd/ and the rest, book.dtd, is kept, which gives dtd/book.dtd. The system
// identifiers of the other three do not begin with that prefix, so the rewrite cannot answer for
// them.
const TDoctypeCase DoctypeCases[] = {
    {"<!DOCTYPE book PUBLIC '-//Skarvel//DTD Book V1//EN' 'http://skarvel.invalid/book/v1.dtd'>"
     "<book>&product;</book>",
     "Skarvel"},
    {"<!DOCTYPE book SYSTEM 'http://skarvel.invalid/dtd/book.dtd'><book>&product;</book>", "Skarvel"},
    {"<!DOCTYPE article PUBLIC '-//Skarvel Delegated//DTD Article V1//EN' 'http://skarvel.invalid/a.dtd'>"
     "<article>&kind;</article>",
     "Article"},
    {"<!DOCTYPE chapter SYSTEM 'http://skarvel.invalid/next/chapter.dtd'><chapter>&part;</chapter>", "Chapter"},
};

TEST_F(CatalogLoading, DoctypesResolveThroughTheCatalogsAndValidate) {
  for (const TDoctypeCase& C : DoctypeCases) {
    for (bool Validate : {false, true}) {
      // Both modes must give the same text and no reports. The documents are valid against their
      // DTDs, so a report under validation would mean that the DTD was not found or that a warning
      // slipped in.
      TDOMParseOptions O = WithCatalog(Validate ? Validating() : TDOMParseOptions{});
      TCollected R = LoadCollecting(C.Xml, O, F.URI("doc/d.xml"));
      ASSERT_FALSE(R.Result.Failed) << C.Xml << ": " << R.Result.Message;
      EXPECT_TRUE(R.Reports.empty()) << C.Xml << ": " << R.Reports.front().Message;
      EXPECT_EQ(UTF16ToUTF8(R.Result.Doc->GetDocumentElement()->GetTextContent()), C.Text) << C.Xml;
    }
  }
  // Validation checks against the mapped DTD.
  TCollected Invalid = LoadCollecting("<!DOCTYPE book SYSTEM 'http://skarvel.invalid/dtd/book.dtd'><book><x/></book>",
                                      WithCatalog(Validating()), F.URI("doc/d.xml"));
  // The document has no internal subset, so x can be called undeclared only on the strength of the
  // DTD that the catalog led to.
  EXPECT_TRUE(Invalid.HasValidity("Using undeclared element 'x'"));
}

TEST_F(CatalogLoading, EntitiesResolveThroughTheCatalogs) {
  F.Write("dtd/greeting.ent", "hello");
  F.Write("dtd/decls.ent", "<!ENTITY fromPE 'declared'>");
  // Both addresses go through the rewritten prefix. The hello comes from the general entity's
  // file; the word after the dash comes from fromPE, which is declared inside the parameter
  // entity's file, so %p; must be read before the content is.
  const std::string Xml =
      "<!DOCTYPE r [<!ENTITY g SYSTEM 'http://skarvel.invalid/dtd/greeting.ent'>"
      "<!ENTITY % p SYSTEM 'http://skarvel.invalid/dtd/decls.ent'> %p;]><r>&g;-&fromPE;</r>";
  for (const TDOMParseOptions& O : {WithCatalog(), WithCatalog(Expanding())}) {
    TCollected R = LoadCollecting(Xml, O, F.URI("doc/d.xml"));
    ASSERT_FALSE(R.Result.Failed) << R.Result.Message;
    EXPECT_TRUE(R.Reports.empty());
    EXPECT_EQ(UTF16ToUTF8(R.Result.Doc->GetDocumentElement()->GetTextContent()), "hello-declared");
  }
}

TEST_F(CatalogLoading, TheEnvironmentNamesTheDefaultCatalogs) {
  const std::string Xml = DoctypeCases[0].Xml;
  // ReadXMLFile below takes a path and reads the document from disk, so here the file has to exist
  // under the same name that the other loads use as their base.
  F.Write("doc/d.xml", Xml);
  // A file name and a file URI; a missing catalog is a warning and the next one serves.
  ASSERT_EQ(::setenv("XML_CATALOG_FILES", (F.Path("absent.xml") + "  " + F.URI("catalog.xml")).c_str(), 1), 0);
  // No catalog list is set in the options here, and that is what makes the reader turn to the
  // environment variable. Setting CatalogFiles, even to an empty list, would bypass it.
  TCollected R = LoadCollecting(Xml, Validating(), F.URI("doc/d.xml"));
  // The plain call takes neither options nor an error handler, yet it must find the same catalogs.
  TXMLDocument* Plain = nullptr;
  ReadXMLFile(Plain, F.Path("doc/d.xml"));
  std::unique_ptr<TXMLDocument> PlainDoc(Plain);
  // An empty list means no catalogs.
  ::setenv("XML_CATALOG_FILES", "", 1);
  // The variable changed between two loads of one process, so this also checks that the list of
  // the earlier loads is not kept.
  TCollected Off = LoadCollecting(Xml, {}, F.URI("doc/d.xml"));
  ::unsetenv("XML_CATALOG_FILES");

  // The results are checked after the variable is unset, because a failed ASSERT leaves the test
  // at once and would otherwise leave the variable set for the tests that follow.
  ASSERT_FALSE(R.Result.Failed) << R.Result.Message;
  EXPECT_TRUE(R.Validity().empty());
  // The single report is the warning about the absent catalog. It does not count as a validity
  // error, and the DTD itself was found through the second catalog.
  ASSERT_EQ(R.Reports.size(), 1u);
  EXPECT_EQ(R.Reports[0].Severity, esWarning);
  EXPECT_EQ(R.Reports[0].Message, "Catalog '" + F.URI("absent.xml") + "' is not read: No such file or directory");
  EXPECT_EQ(UTF16ToUTF8(R.Result.Doc->GetDocumentElement()->GetTextContent()), "Skarvel");
  EXPECT_EQ(UTF16ToUTF8(PlainDoc->GetDocumentElement()->GetTextContent()), "Skarvel");
  // Without catalogs the public identifier leads nowhere and the system identifier is a web
  // address, so the DTD stays unread.
  ASSERT_EQ(Off.Reports.size(), 1u);
  EXPECT_EQ(Off.Reports[0].Message,
            "Cannot read the external DTD subset 'http://skarvel.invalid/book/v1.dtd': it is not a local file, "
            "and nothing is fetched from the network");
}

TEST_F(CatalogLoading, AnEmptyListTurnsCatalogsOffAndAMissingTargetIsOneWarning) {
  TDOMParseOptions Off;
  // An engaged but empty optional means no catalogs, which differs from an optional without a
  // value, where the environment decides.
  Off.CatalogFiles.emplace();
  TCollected R = LoadCollecting(DoctypeCases[1].Xml, Off, F.URI("doc/d.xml"));
  ASSERT_EQ(R.Reports.size(), 1u);
  // Searching backwards from position 0 can match at the start alone, so this compares the
  // beginning of the message and leaves the reason after it open.
  EXPECT_EQ(R.Reports[0].Message.rfind("Cannot read the external DTD subset 'http://skarvel.invalid/dtd/book.dtd'", 0), 0u);
  // The catalog's answer is the resource; a missing file there is not looked for elsewhere.
  std::filesystem::remove(F.Path("dtd/book.dtd"));
  // The rewrite still answers with dtd/book.dtd, now deleted. The warning therefore names the
  // local file instead of the address written in the document, and no second attempt adds another
  // report.
  TCollected Missing = LoadCollecting(DoctypeCases[1].Xml, WithCatalog(), F.URI("doc/d.xml"));
  ASSERT_EQ(Missing.Reports.size(), 1u);
  EXPECT_EQ(Missing.Reports[0].Message,
            "Cannot read the external DTD subset '" + F.URI("dtd/book.dtd") + "': No such file or directory");
}

TEST_F(CatalogLoading, ACatalogNeverMakesTheReaderFetch) {
  // The catalog sends a plain relative name to a web address and names itself as the next catalog,
  // which serves the two loads below in turn.
  F.Write("web.xml",
          "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'>"
          "<system systemId='book.dtd' uri='http://mirror.invalid/book.dtd'/>"
          "<nextCatalog catalog='web.xml'/></catalog>");
  TDOMParseOptions O;
  O.CatalogFiles = std::vector<std::string>{F.URI("web.xml")};
  // The base lies in the dtd folder, where a book.dtd does exist. The catalog's answer still wins
  // over it, and since the entry matches at once, the search does not reach nextCatalog and no
  // loop is reported.
  TCollected R = LoadCollecting("<!DOCTYPE book SYSTEM 'book.dtd'><book/>", O, F.URI("dtd/d.xml"));
  ASSERT_FALSE(R.Result.Failed) << R.Result.Message;
  ASSERT_EQ(R.Reports.size(), 1u);
  EXPECT_EQ(R.Reports[0].Message,
            "Cannot read the external DTD subset 'http://mirror.invalid/book.dtd': it is not a local file, and "
            "nothing is fetched from the network");
  // A catalog that leads back to itself is a warning, and resolution ends.
  R = LoadCollecting("<!DOCTYPE book SYSTEM 'other.dtd'><book/>", O, F.URI("dtd/d.xml"));
  // No entry matches other.dtd, so the search goes on to nextCatalog and meets the loop, which is
  // the first report. The name is then resolved against the document's base, giving dtd/other.dtd,
  // whose absence is the second.
  ASSERT_EQ(R.Reports.size(), 2u);
  EXPECT_EQ(R.Reports[0].Message,
            "Catalog '" + F.URI("web.xml") + "' leads back to catalog '" + F.URI("web.xml") + "'; the loop is not followed");
  EXPECT_EQ(R.Reports[1].Message, "Cannot read the external DTD subset '" + F.URI("dtd/other.dtd") +
                                      "': No such file or directory");
}

TEST_F(CatalogLoading, CatalogFilesMayLieOutsideTheFolderOfBelow) {
  TDOMParseOptions O = WithCatalog();
  // The document's folder is doc, while both catalog.xml and the DTD it maps to lie beside that
  // folder. An empty report list shows that neither is held to the folder rule.
  O.External = epBelow;
  TCollected R = LoadCollecting(DoctypeCases[0].Xml, O, F.URI("doc/d.xml"));
  EXPECT_TRUE(R.Reports.empty());
  EXPECT_EQ(UTF16ToUTF8(R.Result.Doc->GetDocumentElement()->GetTextContent()), "Skarvel");
  O.External = epNone;
  R = LoadCollecting(DoctypeCases[0].Xml, O, F.URI("doc/d.xml"));
  // The catalog list is still set, but the warning names the address from the document and not the
  // mapped file, so under epNone the catalogs give no answer.
  ASSERT_EQ(R.Reports.size(), 1u);
  EXPECT_EQ(R.Reports[0].Message,
            "Cannot read the external DTD subset 'http://skarvel.invalid/book/v1.dtd': it is not a local file, "
            "and nothing is fetched from the network");
}

// ---- Warnings for what is not read ----

// No catalogs of the machine, whose problems would be warnings too.
TDOMParseOptions NoCatalogs(TDOMParseOptions O = {}) {
  // Replaces whatever list O had with an empty one; leaving the option unset would let the
  // environment name catalogs.
  O.CatalogFiles.emplace();
  return O;
}

TEST(UnreadResources, AMissingDTDIsOneWarningWithItsURIAndPosition) {
  TTempFolder F;
  // The internal subset declares r, so under validation the complaints are down to the unread DTD
  // and the entity nbsp. Without validation the undefined nbsp is neither a failure nor a report,
  // as the count of one shows.
  const std::string Xml = "<?xml version='1.0'?>\n<!DOCTYPE r SYSTEM \"missing.dtd\" [<!ELEMENT r ANY>]>\n<r>&nbsp;</r>";
  for (const TDOMParseOptions& O : {NoCatalogs(), NoCatalogs(Expanding())}) {
    TCollected R = LoadCollecting(Xml, O, F.URI("d.xml"));
    ASSERT_FALSE(R.Result.Failed) << R.Result.Message;
    ASSERT_EQ(R.Reports.size(), 1u);
    EXPECT_EQ(R.Reports[0].Severity, esWarning);
    EXPECT_EQ(R.Reports[0].Message,
              "Cannot read the external DTD subset '" + F.URI("missing.dtd") + "': No such file or directory");
    EXPECT_EQ(R.Reports[0].Line, 2);
    // Positions count from 1 and point at the first character inside the quotes: the opening quote
    // is the 20th character of the second line, so the m of missing.dtd is at 21.
    EXPECT_EQ(R.Reports[0].LinePos, 21);
  }
  // Validation reports it as it always has, once, and no warning besides.
  TCollected V = LoadCollecting(Xml, NoCatalogs(Validating()), F.URI("d.xml"));
  EXPECT_EQ(V.Validity(), (std::vector<std::string>{"Unable to resolve external DTD subset",
                                                    "Undefined entity 'nbsp' referenced"}));
  EXPECT_EQ(V.Reports.size(), 2u);
}

TEST(UnreadResources, TheFullMessageNamesTheDocument) {
  TDOMParser Parser;
  Parser.Options = NoCatalogs();
  std::vector<std::string> Seen;
  // Collects what(), which puts the document's URI and the position before the text, whereas the
  // reports in the other tests compare the bare message.
  Parser.OnError = [&](EXMLReadError& E) { Seen.push_back(E.what()); };
  LoadWith(Parser, "<!DOCTYPE r SYSTEM 'http://example.invalid/r.dtd'><r/>", "file:///nowhere/d.xml");
  EXPECT_EQ(Seen, (std::vector<std::string>{
                      "In 'file:///nowhere/d.xml' (line 1 pos 21): Cannot read the external DTD subset "
                      "'http://example.invalid/r.dtd': it is not a local file, and nothing is fetched from the network"}));
}

TEST(UnreadResources, MissingEntitiesAreWarningsAtTheirReference) {
  TTempFolder F;
  const struct {
    std::string Xml;
    std::string Name;
    int32_t Line, LinePos;
  } Cases[] = {
      {"<!DOCTYPE r [<!ENTITY e SYSTEM 'gone.ent'>]>\n<r>x&e;&e;<a>&e;</a></r>", "e", 2, 5},
      {"<!DOCTYPE r [<!ENTITY % p SYSTEM 'gone.ent'>\n  %p;%p;]><r/>", "%p", 2, 3},
  };
  for (const auto& C : Cases) {
    for (const TDOMParseOptions& O : {NoCatalogs(), NoCatalogs(Expanding())}) {
      TCollected R = LoadCollecting(C.Xml, O, F.URI("d.xml"));
      ASSERT_FALSE(R.Result.Failed) << C.Xml << ": " << R.Result.Message;
      ASSERT_EQ(R.Reports.size(), 1u) << C.Xml;
      EXPECT_EQ(R.Reports[0].Severity, esWarning);
      EXPECT_EQ(R.Reports[0].Message, "Cannot read external entity '" + C.Name + "' from '" + F.URI("gone.ent") +
                                          "': No such file or directory");
      EXPECT_EQ(R.Reports[0].Line, C.Line) << C.Xml;
      EXPECT_EQ(R.Reports[0].LinePos, C.LinePos) << C.Xml;
    }
    // Validation reports it as it always has, and no warning besides.
    TCollected V = LoadCollecting(C.Xml, NoCatalogs(Validating()), F.URI("d.xml"));
    // The comparison yields 0 or 1 and serves as the start of the substring, so %p becomes p and e
    // stays e: the validation message leaves the percent sign out.
    EXPECT_TRUE(V.HasValidity("Unable to resolve external entity '" + C.Name.substr(C.Name[0] == '%') + "'"));
    for (const TReport& Rep : V.Reports)
      EXPECT_EQ(Rep.Severity, esError) << Rep.Message;
  }
}

// ---- Which files may be read ----

// The text the entity e contributes to the root, and the warnings.
struct TPolicyResult {
  // A refused entity shows as an empty Text together with a warning that gives the reason.
  std::string Text;
  std::vector<std::string> Warnings;
};

// Loads a one-element document whose whole content is the entity, with catalogs off, so the
// outcome depends on the system identifier, the policy and the base alone.
TPolicyResult LoadEntityWith(const std::string& SystemID, TExternalPolicy Policy, const std::string& BaseURI) {
  TDOMParseOptions O;
  O.External = Policy;
  O.CatalogFiles.emplace();
  TCollected R =
      LoadCollecting("<!DOCTYPE r [<!ENTITY e SYSTEM '" + SystemID + "'>]><r>&e;</r>", O, BaseURI);
  TPolicyResult Out;
  // An ASSERT cannot be used in a function that returns a value, so a failed load goes on from
  // here and the document has to be checked before its text is read.
  EXPECT_FALSE(R.Result.Failed) << SystemID << ": " << R.Result.Message;
  if (R.Result.Doc && R.Result.Doc->GetDocumentElement())
    Out.Text = UTF16ToUTF8(R.Result.Doc->GetDocumentElement()->GetTextContent());
  for (const TReport& Rep : R.Reports)
    Out.Warnings.push_back(Rep.Message);
  return Out;
}

// The length is compared first because the sizes are unsigned: for an S shorter than Tail the
// subtraction would wrap round to a huge position and compare would throw.
bool EndsWith(const std::string& S, const std::string& Tail) {
  return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

TEST(ExternalPolicy, KernelViewsAreNeverRead) {
  TTempFolder F;
  F.Write("doc/placeholder", "");
  // Going up from the root folder stays there, so more steps than the temporary folder is deep
  // still end at the root.
  const std::string Up = "../../../../../../../../../../../../..";
  // The same file in several spellings: plain path, URI without and with a host, a doubled slash,
  // an upper-case scheme, a climb from the document's folder and a way through the root link in
  // /proc. Comparing the start of the identifier as written would miss some of them.
  const std::string Names[] = {"/proc/self/maps", "file:///proc/self/maps", "file://localhost/proc/self/maps",
                               "file:////proc/self/maps", "FILE:///proc/self/maps", Up + "/proc/self/maps",
                               "/proc/self/root/proc/self/maps", "/sys/kernel/mm/transparent_hugepage/enabled",
                               "/dev/null", "/dev/zero"};
  for (const std::string& N : Names) {
    // Uses the policy that reads files anywhere else, so the refusal does not depend on the policy
    // chosen.
    TPolicyResult R = LoadEntityWith(N, epAll, F.URI("doc/d.xml"));
    EXPECT_EQ(R.Text, "") << N;
    ASSERT_EQ(R.Warnings.size(), 1u) << N;
    // The file under /sys does not exist on every machine, so for that name a missing file is
    // accepted as the reason too.
    EXPECT_TRUE(EndsWith(R.Warnings[0], "': files under /proc, /sys and /dev are not read") ||
                (N.find("/sys/") != std::string::npos && EndsWith(R.Warnings[0], "No such file or directory")))
        << N << ": " << R.Warnings[0];
  }
  // Through a link in the document's own folder as well.
  std::filesystem::create_symlink("/proc/self/maps", F.Path("doc/maps.ent"));
  // The name and its folder look ordinary here; the refusal has to come from where the link leads.
  TPolicyResult Linked = LoadEntityWith("maps.ent", epAll, F.URI("doc/d.xml"));
  EXPECT_EQ(Linked.Text, "");
  ASSERT_EQ(Linked.Warnings.size(), 1u);
  EXPECT_TRUE(EndsWith(Linked.Warnings[0], "': files under /proc, /sys and /dev are not read"));
}

TEST(ExternalPolicy, BelowKeepsToTheDocumentsFolder) {
  TTempFolder F;
  F.Write("doc/inside.ent", "in");
  F.Write("doc/sub/deeper.ent", "deep");
  F.Write("outside.ent", "out");
  // The name docs-sibling begins with doc, so a comparison of path beginnings that ignored the
  // separator would wrongly take this folder for one inside doc.
  F.Write("docs-sibling/x.ent", "sibling");
  std::filesystem::create_symlink(F.Path("outside.ent"), F.Path("doc/link-out.ent"));
  std::filesystem::create_symlink(F.Path("doc/inside.ent"), F.Path("doc/sub/link-in.ent"));
  // The link leads to the parent of doc, so up/outside.ent has no dots in it and still leaves the
  // folder. Together with link-out.ent and link-in.ent it checks that links are followed before
  // the folder is compared, in both directions.
  std::filesystem::create_symlink(F.Path("."), F.Path("doc/up"));
  const std::string Base = F.URI("doc/d.xml");
  const struct {
    std::string SystemID;
    std::string Below;  // the text read under `below`; "" for refused
    std::string All;
  } Cases[] = {
      {"inside.ent", "in", "in"},
      {"sub/deeper.ent", "deep", "deep"},
      {"sub/../inside.ent", "in", "in"},
      {"sub/link-in.ent", "in", "in"},
      {F.Path("doc/inside.ent"), "in", "in"},
      {"../outside.ent", "", "out"},
      {"sub/../../outside.ent", "", "out"},
      {F.Path("outside.ent"), "", "out"},
      {F.URI("outside.ent"), "", "out"},
      {"link-out.ent", "", "out"},
      {"up/outside.ent", "", "out"},
      {"../docs-sibling/x.ent", "", "sibling"},
  };
  for (const auto& C : Cases) {
    TPolicyResult Below = LoadEntityWith(C.SystemID, epBelow, Base);
    EXPECT_EQ(Below.Text, C.Below) << C.SystemID;
    // None of the files is empty, so an empty expected text can stand for a refusal.
    if (C.Below.empty()) {
      ASSERT_EQ(Below.Warnings.size(), 1u) << C.SystemID;
      EXPECT_TRUE(EndsWith(Below.Warnings[0], "': it is outside the document's folder")) << Below.Warnings[0];
    } else {
      EXPECT_TRUE(Below.Warnings.empty()) << C.SystemID;
    }
    // The same identifiers without the folder rule: every one reads its file without a warning,
    // which shows that the refusals above come from the policy and not from a missing file.
    TPolicyResult All = LoadEntityWith(C.SystemID, epAll, Base);
    EXPECT_EQ(All.Text, C.All) << C.SystemID;
    EXPECT_TRUE(All.Warnings.empty()) << C.SystemID;
  }
  // Without a file base there is no folder, so nothing is below it.
  TPolicyResult NoFolder = LoadEntityWith(F.Path("doc/inside.ent"), epBelow, "http://example.invalid/d.xml");
  EXPECT_EQ(NoFolder.Text, "");
}

TEST(ExternalPolicy, NoneReadsNothing) {
  TTempFolder F;
  // Both files exist inside the document's folder, so the policy is the one reason left for not
  // reading them.
  F.Write("doc/inside.ent", "in");
  F.Write("doc/r.dtd", "<!ENTITY d 'from dtd'>");
  TPolicyResult R = LoadEntityWith("inside.ent", epNone, F.URI("doc/d.xml"));
  EXPECT_EQ(R.Text, "");
  EXPECT_EQ(R.Warnings, (std::vector<std::string>{"Cannot read external entity 'e' from '" + F.URI("doc/inside.ent") +
                                                  "': external resources are not read"}));
  // The entity d is declared in the unread DTD alone. Its reference adds no text and no report of
  // its own, and the load still succeeds with the single warning about the DTD.
  TDOMParseOptions O = NoCatalogs();
  O.External = epNone;
  TCollected D = LoadCollecting("<!DOCTYPE r SYSTEM 'r.dtd'><r>&d;</r>", O, F.URI("doc/d.xml"));
  ASSERT_FALSE(D.Result.Failed) << D.Result.Message;
  EXPECT_EQ(UTF16ToUTF8(D.Result.Doc->GetDocumentElement()->GetTextContent()), "");
  ASSERT_EQ(D.Reports.size(), 1u);
  EXPECT_EQ(D.Reports[0].Message,
            "Cannot read the external DTD subset '" + F.URI("doc/r.dtd") + "': external resources are not read");
}

}  // namespace
}  // namespace skarvel::testing
