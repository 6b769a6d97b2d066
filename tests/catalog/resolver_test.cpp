// Resolution through catalog files written to a temporary folder and read with the reader:
// the order of entry kinds, longest matches, prefer, xml:base and groups, delegation,
// nextCatalog, loops and broken catalogs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../xmlread/loadhelper.h"
#include "catalog/catalog.h"
#include "xmlread/resources.h"

namespace skarvel {
namespace {

using testing::TTempFolder;

// GoogleTest builds a new fixture for each test, so every test has its own folder and an empty
// warning list. Tests write their files before they build the resolver, which keeps them
// independent of when the resolver calls its loader.
class CatalogResolver : public ::testing::Test {
protected:
  // Writes a catalog file whose body is Entries.
  std::string Catalog(const std::string& Name, const std::string& Entries, const std::string& RootAttrs = "") {
    // Entries and RootAttrs are pasted in as raw XML, hence the single quotes in the tests. The
    // default namespace set here covers every unprefixed entry that does not declare another.
    F.Write(Name, "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog' " + RootAttrs + ">" + Entries +
                      "</catalog>");
    return F.URI(Name);
  }
  // The loader calls ReadCatalogFile directly instead of going through TCatalogCache, so no file
  // read here is kept there for a later test.
  TCatalogResolver Resolver(std::vector<std::string> Names) {
    std::vector<std::string> URIs;
    for (const std::string& N : Names)
      URIs.push_back(F.URI(N));
    return TCatalogResolver(URIs, [](const std::string& URI) {
      return std::make_shared<const TCatalogFile>(ReadCatalogFile(URI));
    });
  }
  // The answer for an external identifier, "-" for none.
  std::string External(const TCatalogResolver& R, const std::string& Public, const std::string& System) {
    // Cleared before each lookup, so Warned and the checks on Warnings speak of the latest
    // External call only. A test has to check its warnings before it asks again.
    Warnings.clear();
    return R.ResolveExternalID(Public, System, Warnings).value_or("-");
  }
  // Looks for Part anywhere inside a single warning, so tests can quote just the telling piece of
  // a message.
  bool Warned(const std::string& Part) const {
    for (const std::string& W : Warnings)
      if (W.find(Part) != std::string::npos)
        return true;
    return false;
  }

  TTempFolder F;
  std::vector<std::string> Warnings;
};

// The entries stand in the file in the reverse of their precedence, public first and system last.
// Right answers therefore come from the kind and length of an entry, not from its place in the
// file. Place decides only between equals.
TEST_F(CatalogResolver, SystemEntriesComeBeforePublicOnesAndEachKindInItsOrder) {
  Catalog("c.xml",
          "<public publicId='-//P//EN' uri='file:///public'/>"
          "<systemSuffix systemIdSuffix='c.dtd' uri='file:///suffix-short'/>"
          "<systemSuffix systemIdSuffix='/b/c.dtd' uri='file:///suffix-long'/>"
          "<rewriteSystem systemIdStartString='http://a/' rewritePrefix='file:///one/'/>"
          "<rewriteSystem systemIdStartString='http://a/b/' rewritePrefix='file:///two/'/>"
          "<rewriteSystem systemIdStartString='http://a/b/' rewritePrefix='file:///later/'/>"
          "<system systemId='http://a/b/exact.dtd' uri='file:///exact'/>"
          "<system systemId='http://a/b/exact.dtd' uri='file:///second'/>"
          "<system systemId='http://s/with%20space.dtd' uri='file:///escaped'/>");
  TCatalogResolver R = Resolver({"c.xml"});
  // The rewrite, suffix and public entries match this lookup as well, but the exact system entry
  // wins. Of the two with the same systemId the first in the file counts.
  EXPECT_EQ(External(R, "-//P//EN", "http://a/b/exact.dtd"), "file:///exact");
  EXPECT_EQ(External(R, "-//P//EN", "http://a/b/x/c.dtd"), "file:///two/x/c.dtd");
  // The suffix 'c.dtd' matches here too, but rewriteSystem entries are asked before systemSuffix
  // entries.
  EXPECT_EQ(External(R, "", "http://a/c.dtd"), "file:///one/c.dtd");
  // No rewrite start matches this host, so suffixes decide: 'c.dtd' and '/b/c.dtd' both fit and
  // the longer one wins.
  EXPECT_EQ(External(R, "", "http://z/b/c.dtd"), "file:///suffix-long");
  EXPECT_EQ(External(R, "", "http://z/c.dtd"), "file:///suffix-short");
  // No system entry of any kind matches, so the public identifier is tried although a system
  // identifier was given.
  EXPECT_EQ(External(R, "-//P//EN", "http://z/none.dtd"), "file:///public");
  EXPECT_EQ(External(R, "  -//P//EN\n", ""), "file:///public");
  // The identifier asked for is escaped before it is compared: its space becomes '%20' and then
  // equals the systemId written in the catalog.
  EXPECT_EQ(External(R, "", "http://s/with space.dtd"), "file:///escaped");
  EXPECT_EQ(External(R, "-//Q//EN", "http://z/none.dtd"), "-");
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(CatalogResolver, URIEntriesMapURIReferencesOnly) {
  Catalog("c.xml",
          "<uri name='http://u/exact.xsl' uri='file:///exact'/>"
          "<rewriteURI uriStartString='http://u/' rewritePrefix='file:///u/'/>"
          "<uriSuffix uriSuffix='.css' uri='file:///style'/>"
          "<delegateURI uriStartString='http://d/' catalog='d.xml'/>"
          "<public publicId='-//P//EN' uri='file:///public'/>");
  Catalog("d.xml", "<uri name='http://d/x' uri='file:///delegated'/>");
  TCatalogResolver R = Resolver({"c.xml"});
  // ResolveURI gets a list of its own, so Warnings keeps holding only what External reported.
  std::vector<std::string> W;
  EXPECT_EQ(R.ResolveURI("http://u/exact.xsl", W).value_or("-"), "file:///exact");
  EXPECT_EQ(R.ResolveURI("http://u/a/b.xsl", W).value_or("-"), "file:///u/a/b.xsl");
  EXPECT_EQ(R.ResolveURI("http://z/s.css", W).value_or("-"), "file:///style");
  EXPECT_EQ(R.ResolveURI("http://d/x", W).value_or("-"), "file:///delegated");
  // The URN unwraps to '-//P//EN', each ':' standing for '//', and is then looked up among the
  // public entries.
  EXPECT_EQ(R.ResolveURI("urn:publicid:-:P:EN", W).value_or("-"), "file:///public");
  // A system identifier is not a URI reference, nor the other way round.
  EXPECT_EQ(External(R, "", "http://u/exact.xsl"), "-");
  Catalog("s.xml", "<system systemId='http://s/x' uri='file:///system'/>");
  EXPECT_FALSE(Resolver({"s.xml"}).ResolveURI("http://s/x", W).has_value());
}

// With prefer='system' a public or delegatePublic entry answers only when no system identifier is
// given. Each entry is therefore asked twice, once without and once with a system identifier that
// no entry matches.
TEST_F(CatalogResolver, PublicEntriesWithASystemIdentifierNeedPreferPublic) {
  Catalog("c.xml",
          "<group prefer='system'><public publicId='-//S//EN' uri='file:///s'/>"
          "<delegatePublic publicIdStartString='-//DS//' catalog='d.xml'/></group>"
          "<public publicId='-//P//EN' uri='file:///p'/>");
  Catalog("d.xml", "<public publicId='-//DS//EN' uri='file:///ds'/>");
  Catalog("sys.xml", "<public publicId='-//P//EN' uri='file:///p'/>", "prefer='system'");
  TCatalogResolver R = Resolver({"c.xml"});
  EXPECT_EQ(External(R, "-//S//EN", ""), "file:///s");
  EXPECT_EQ(External(R, "-//S//EN", "http://x/s.dtd"), "-");
  EXPECT_EQ(External(R, "-//DS//EN", ""), "file:///ds");
  EXPECT_EQ(External(R, "-//DS//EN", "http://x/s.dtd"), "-");
  // The group's prefer ends with the group. This entry follows it and falls back to the default,
  // which lets public entries match beside a system identifier.
  EXPECT_EQ(External(R, "-//P//EN", "http://x/p.dtd"), "file:///p");
  TCatalogResolver Sys = Resolver({"sys.xml"});
  EXPECT_EQ(External(Sys, "-//P//EN", "http://x/p.dtd"), "-");
  EXPECT_EQ(External(Sys, "-//P//EN", ""), "file:///p");
}

TEST_F(CatalogResolver, PublicIdentifierURNs) {
  Catalog("c.xml", "<public publicId='-//OASIS//DTD DocBook XML V4.5//EN' uri='file:///docbook'/>");
  TCatalogResolver R = Resolver({"c.xml"});
  // Unwraps to '-//OASIS//DTD DocBook XML V4.5//EN', with ':' read as '//' and '+' as a space,
  // which is the publicId of the entry above.
  const std::string URN = "urn:publicid:-:OASIS:DTD+DocBook+XML+V4.5:EN";
  EXPECT_EQ(External(R, URN, ""), "file:///docbook");
  // A URN in the place of the system identifier is treated as a public identifier, so a public
  // entry answers it.
  EXPECT_EQ(External(R, "", URN), "file:///docbook");
  EXPECT_EQ(External(R, "-//OASIS//DTD DocBook XML V4.5//EN", URN), "file:///docbook");
  EXPECT_TRUE(Warnings.empty());
  // A system URN that names another public identifier is dropped for the one given.
  EXPECT_EQ(External(R, "-//OASIS//DTD DocBook XML V4.5//EN", "urn:publicid:-:Other:EN"), "file:///docbook");
  EXPECT_TRUE(Warned("urn:publicid:-:Other:EN"));
}

// Each relative target takes the nearest xml:base: its own, then the group's, then the root's, and
// last the URI of the catalog file. A base that is itself relative is first resolved against the
// one outside it.
TEST_F(CatalogResolver, TargetsResolveAgainstXmlBaseAndTheCatalogFile) {
  Catalog("sub/c.xml",
          "<system systemId='s0' uri='local.dtd'/>"
          "<group xml:base='http://base.example/root/'>"
          "<system systemId='s1' uri='x.dtd'/>"
          "<system systemId='s2' uri='y.dtd' xml:base='/abs/'/>"
          "<rewriteSystem systemIdStartString='http://r/' rewritePrefix='rw/'/>"
          "</group>"
          "<system systemId='s3' uri='z.dtd'/>",
          "xml:base='http://cat.example/top/'");
  Catalog("plain.xml", "<system systemId='s0' uri='local.dtd'/>");
  TCatalogResolver R = Resolver({"sub/c.xml"});
  EXPECT_EQ(External(R, "", "s0"), "http://cat.example/top/local.dtd");
  EXPECT_EQ(External(R, "", "s1"), "http://base.example/root/x.dtd");
  EXPECT_EQ(External(R, "", "s2"), "http://base.example/abs/y.dtd");
  // The prefix 'rw/' is made absolute with the group's base first, and only then is the unmatched
  // rest 'a/b.dtd' appended.
  EXPECT_EQ(External(R, "", "http://r/a/b.dtd"), "http://base.example/root/rw/a/b.dtd");
  // The group's base no longer applies after its end tag.
  EXPECT_EQ(External(R, "", "s3"), "http://cat.example/top/z.dtd");
  EXPECT_EQ(External(Resolver({"plain.xml"}), "", "s0"), F.URI("local.dtd"));
}

TEST_F(CatalogResolver, GroupsHoldEntriesAndOtherElementsArePassedOver) {
  Catalog("c.xml",
          "<group><system systemId='in-group' uri='file:///g'/>"
          "<group><system systemId='nested' uri='file:///n'/></group></group>"
          "<x:system xmlns:x='urn:other' systemId='foreign' uri='file:///f'/>"
          "<system xmlns='urn:other' systemId='foreign2' uri='file:///f'/>"
          "<unknownEntry systemId='u' uri='file:///u'/>"
          "<system systemId='after' uri='file:///a'/>");
  TCatalogResolver R = Resolver({"c.xml"});
  EXPECT_EQ(External(R, "", "in-group"), "file:///g");
  // Groups are read one level deep: a group inside a group is passed over together with its
  // entries.
  EXPECT_EQ(External(R, "", "nested"), "-");
  EXPECT_EQ(External(R, "", "foreign"), "-");
  EXPECT_EQ(External(R, "", "foreign2"), "-");
  // Found behind the foreign and unknown elements, which shows that they do not stop the reading
  // of the catalog.
  EXPECT_EQ(External(R, "", "after"), "file:///a");
}

// The same public identifiers appear in several catalogs with different targets, so each answer
// tells which catalog was searched and in what order.
TEST_F(CatalogResolver, DelegationTriesLongestPrefixesFirstAndNothingElse) {
  Catalog("c.xml",
          "<delegatePublic publicIdStartString='-//A//' catalog='short.xml'/>"
          "<delegatePublic publicIdStartString='-//A//B//' catalog='long.xml'/>"
          "<delegateSystem systemIdStartString='http://d/' catalog='sys.xml'/>"
          "<nextCatalog catalog='next.xml'/>");
  Catalog("short.xml",
          "<public publicId='-//A//B//C//EN' uri='file:///short'/>"
          "<public publicId='-//A//X//EN' uri='file:///short-x'/>");
  Catalog("long.xml",
          "<public publicId='-//A//B//C//EN' uri='file:///long'/>"
          "<public publicId='-//A//B//D//EN' uri='file:///long-d'/>");
  // Holds a public entry only. A lookup delegated here by system identifier could succeed only if
  // the public identifier came along with it.
  Catalog("sys.xml", "<public publicId='-//N//EN' uri='file:///public-in-sys'/>");
  Catalog("next.xml",
          "<public publicId='-//A//B//Z//EN' uri='file:///next'/>"
          "<public publicId='-//N//EN' uri='file:///next-n'/>");
  TCatalogResolver R = Resolver({"c.xml"});
  // Both delegatePublic prefixes match. '-//A//B//' is longer than '-//A//', so long.xml is asked
  // before short.xml.
  EXPECT_EQ(External(R, "-//A//B//C//EN", ""), "file:///long");
  EXPECT_EQ(External(R, "-//A//X//EN", ""), "file:///short-x");
  // Once delegated, the catalogs after the delegating one are not searched.
  EXPECT_EQ(External(R, "-//A//B//Z//EN", ""), "-");
  // A delegated system identifier goes on without the public identifier.
  EXPECT_EQ(External(R, "-//N//EN", "http://d/n.dtd"), "-");
  EXPECT_EQ(External(R, "-//N//EN", "http://e/n.dtd"), "file:///next-n");
  EXPECT_TRUE(Warnings.empty());
}

// The search goes depth first: a.xml, a1.xml, a11.xml, a2.xml and then b.xml. 's' is in three of
// these files and 't' in two, so the targets show which came first.
TEST_F(CatalogResolver, NextCatalogsFollowTheirCatalogInOrder) {
  Catalog("a.xml", "<nextCatalog catalog='a1.xml'/><nextCatalog catalog='a2.xml'/>");
  Catalog("a1.xml", "<nextCatalog catalog='a11.xml'/>");
  Catalog("a11.xml", "<system systemId='s' uri='file:///a11'/>");
  Catalog("a2.xml", "<system systemId='s' uri='file:///a2'/><system systemId='t' uri='file:///a2-t'/>");
  Catalog("b.xml", "<system systemId='s' uri='file:///b'/><system systemId='t' uri='file:///b-t'/>"
                   "<system systemId='u' uri='file:///b-u'/>");
  TCatalogResolver R = Resolver({"a.xml", "b.xml"});
  EXPECT_EQ(External(R, "", "s"), "file:///a11");
  // Everything reached from a.xml comes before the second catalog of the list, so a2.xml beats
  // b.xml.
  EXPECT_EQ(External(R, "", "t"), "file:///a2-t");
  EXPECT_EQ(External(R, "", "u"), "file:///b-u");
  EXPECT_TRUE(Warnings.empty());
}

TEST_F(CatalogResolver, LoopsAreReportedAndEnd) {
  Catalog("a.xml", "<nextCatalog catalog='b.xml'/>");
  // Closes two loops at once, one through a.xml and one straight back to itself. Each gets its own
  // warning.
  Catalog("b.xml", "<nextCatalog catalog='a.xml'/><nextCatalog catalog='b.xml'/>");
  Catalog("d1.xml", "<delegatePublic publicIdStartString='-//L//' catalog='d2.xml'/>");
  Catalog("d2.xml", "<delegatePublic publicIdStartString='-//L//' catalog='d1.xml'/>");
  // Two ways to one catalog are no loop.
  Catalog("top.xml", "<nextCatalog catalog='left.xml'/><nextCatalog catalog='right.xml'/>");
  Catalog("left.xml", "<nextCatalog catalog='shared.xml'/>");
  Catalog("right.xml", "<nextCatalog catalog='shared.xml'/>");
  Catalog("shared.xml", "<system systemId='s' uri='file:///shared'/>");
  EXPECT_EQ(External(Resolver({"a.xml"}), "", "none"), "-");
  EXPECT_TRUE(Warned("Catalog '" + F.URI("b.xml") + "' leads back to catalog '" + F.URI("a.xml") + "'"));
  EXPECT_TRUE(Warned("Catalog '" + F.URI("b.xml") + "' leads back to catalog '" + F.URI("b.xml") + "'"));
  EXPECT_EQ(External(Resolver({"d1.xml"}), "-//L//EN", ""), "-");
  EXPECT_TRUE(Warned("leads back to catalog '" + F.URI("d1.xml") + "'"));
  // Asks for an identifier that no entry has, because a hit in shared.xml by way of left.xml would
  // end the search before right.xml leads there a second time.
  EXPECT_EQ(External(Resolver({"top.xml"}), "", "none"), "-");
  EXPECT_TRUE(Warnings.empty());
  EXPECT_EQ(External(Resolver({"top.xml"}), "", "s"), "file:///shared");
}

TEST_F(CatalogResolver, BrokenCatalogsAreWarningsAndTheNextOneIsUsed) {
  F.Write("malformed.xml", "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'><system");
  F.Write("foreign.xml", "<catalog><system systemId='s' uri='file:///foreign'/></catalog>");
  // Each of the three entries lacks one required attribute, and each is reported on its own.
  Catalog("incomplete.xml", "<system uri='file:///x'/><public publicId='p'/><nextCatalog/>");
  Catalog("good.xml", "<system systemId='s' uri='file:///good'/>");
  // missing.xml is never written, so its reading has to fail. good.xml comes last and is reached
  // only if none of the four before it ends the search.
  TCatalogResolver R = Resolver({"malformed.xml", "missing.xml", "foreign.xml", "incomplete.xml", "good.xml"});
  EXPECT_EQ(External(R, "", "s"), "file:///good");
  EXPECT_TRUE(Warned("Catalog '" + F.URI("malformed.xml") + "' is not read: In '" + F.URI("malformed.xml")));
  EXPECT_TRUE(Warned("Catalog '" + F.URI("missing.xml") + "' is not read: No such file or directory"));
  EXPECT_TRUE(Warned("Catalog '" + F.URI("foreign.xml") + "' is not an XML catalog"));
  EXPECT_TRUE(Warned("entry 'system' lacks its attribute 'systemId'"));
  EXPECT_TRUE(Warned("entry 'public' lacks its attribute 'uri'"));
  EXPECT_TRUE(Warned("entry 'nextCatalog' lacks its attribute 'catalog'"));
  // One warning each for the malformed, the missing and the foreign file, and three for the
  // entries of incomplete.xml. An extra or repeated warning would break the count.
  EXPECT_EQ(Warnings.size(), 6u);
}

// Counts the readings of catalog files through the cache.
std::atomic<int> Readings{0};
// Takes the place of ReadCatalogFile as the cache's reader. Readings is never set back, so a
// further test that used this function would upset the count expected below.
TCatalogFile CountingReader(const std::string& URI) {
  ++Readings;
  return ReadCatalogFile(URI);
}

TEST_F(CatalogResolver, TheCacheReadsEachFileOnceForAllThreads) {
  const std::string URI = Catalog("cached.xml", "<system systemId='s' uri='file:///cached'/>");
  // Sized before the threads start and not changed in size afterwards. Each thread writes only its
  // own element, so no lock is needed.
  std::vector<std::shared_ptr<const TCatalogFile>> Got(8);
  std::vector<std::thread> Threads;
  for (size_t I = 0; I < Got.size(); ++I)
    Threads.emplace_back([&, I] { Got[I] = TCatalogCache::Instance().Get(URI, &CountingReader); });
  // All threads must have ended before Got and Readings are checked.
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Readings.load(), 1);
  // Compares pointers, not contents: every thread must have been given the same object.
  for (const auto& G : Got)
    EXPECT_EQ(G, Got[0]);
  ASSERT_EQ(Got[0]->Entries.size(), 1u);
  EXPECT_EQ(Got[0]->Entries[0].Target, "file:///cached");
}

}  // namespace
}  // namespace skarvel
