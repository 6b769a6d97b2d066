// skarvel-dump with XML catalogs, warnings for unread external texts, and the policy for
// external files.
#include <filesystem>
#include <string>

#include "dumprunner.h"

namespace {

class SkarvelDumpExternal : public SkarvelDump {
protected:
  void SetUp() override {
    // The base class has to be set up first, because Dir and File are used right after it.
    SkarvelDump::SetUp();
    std::filesystem::create_directories(Dir + "/doc");
    File("dtd/book.dtd", "<!ELEMENT book (#PCDATA)><!ENTITY product 'Skarvel'>");
    // The relative uri counts from the catalog's own folder and leads to the local dtd/book.dtd.
    // The document's system identifier names a host under .invalid, which never resolves, so the
    // text "Skarvel" in the output can come only from the catalog's mapping.
    Catalog = File("catalog.xml",
                   "<catalog xmlns='urn:oasis:names:tc:entity:xmlns:xml:catalog'>"
                   "<public publicId='-//Skarvel//DTD Book V1//EN' uri='dtd/book.dtd'/></catalog>");
    Book = File("doc/book.xml",
                "<!DOCTYPE book PUBLIC '-//Skarvel//DTD Book V1//EN' 'http://skarvel.invalid/book.dtd'>\n"
                "<book>&product;</book>");
  }

  // By default without the machine's catalogs.
  int Run(const std::string& Args, const std::string& Env = "XML_CATALOG_FILES=") {
    // The qualified name is needed: this Run hides the inherited one, and a plain call would call
    // itself without end.
    return SkarvelDump::Run(Args, Env);
  }

  std::string URI(const std::string& Name) const { return "file://" + Dir + "/" + Name; }

  std::string Catalog, Book;
};

const std::string NotFetched =
    "Cannot read the external DTD subset 'http://skarvel.invalid/book.dtd': it is not a local file, and nothing is "
    "fetched from the network";

TEST_F(SkarvelDumpExternal, CatalogOptionsAndTheEnvironment) {
  // The first "book" is the document type with its entity, the second the root element. The entity
  // reference stays a node of its own, with the replacement text beneath it.
  const std::string Tree = "book\n  !ENTITY product \"Skarvel\"\nbook\n  product\n    #text \"Skarvel\"\n";
  EXPECT_EQ(Run("--validate --catalog '" + Catalog + "' '" + Book + "'"), 0);
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Out, Tree);
  // --catalog replaces the default catalogs, and may be given more than once.
  EXPECT_EQ(Run("--catalog '" + Dir + "/none.xml' --catalog '" + Catalog + "' --noout '" + Book + "'",
                "XML_CATALOG_FILES=/nonexistent"),
            0);
  // Position 87 is just behind the ">" that ends the DOCTYPE. The missing catalog gives a warning
  // only and the next one is still used. Nothing is said about /nonexistent, since the option
  // replaces the variable.
  EXPECT_EQ(Err, "warning: In '" + URI("doc/book.xml") + "' (line 1 pos 87): Catalog '" + URI("none.xml") +
                     "' is not read: No such file or directory\n");
  EXPECT_EQ(Run("'" + Book + "'", "XML_CATALOG_FILES='" + Catalog + "'"), 0);
  EXPECT_EQ(Out, Tree);
  // The variable names a working catalog, yet --nocatalog wins. Position 54 is the first character
  // of the system identifier.
  EXPECT_EQ(Run("--nocatalog --noout '" + Book + "'", "XML_CATALOG_FILES='" + Catalog + "'"), 0);
  EXPECT_EQ(Err, "warning: In '" + URI("doc/book.xml") + "' (line 1 pos 54): " + NotFetched + "\n");
}

TEST_F(SkarvelDumpExternal, WarningsLeaveTheExitStatus) {
  EXPECT_EQ(Run("--nocatalog '" + Book + "'"), 0);
  EXPECT_EQ(Err, "warning: In '" + URI("doc/book.xml") + "' (line 1 pos 54): " + NotFetched + "\n");
  // With the DTD unread the entity has no declaration, so its reference is printed without
  // children and the document type without an entity line.
  EXPECT_EQ(Out, "book\nbook\n  product\n");
  // A fatal error after a warning still fails; validation reports instead of warning.
  const std::string Broken = File("doc/broken.xml", "<!DOCTYPE r SYSTEM 'gone.dtd'><r>");
  EXPECT_EQ(Run("--noout '" + Broken + "'"), 1);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The trailing "In '" shows that an error line follows the warning. Position 21 is where
  // gone.dtd begins, and the name is resolved against the document's folder.
  EXPECT_EQ(Err.rfind("warning: In '" + URI("doc/broken.xml") + "' (line 1 pos 21): Cannot read the external DTD "
                      "subset '" + URI("doc/gone.dtd") + "': No such file or directory\nIn '",
                      0),
            0u)
      << Err;
  // The same unread subset counts as a validity error under --validate, hence status 2 and no
  // warning.
  EXPECT_EQ(Run("--nocatalog --validate --noout '" + Book + "'"), 2);
  EXPECT_EQ(Err.find("warning:"), std::string::npos) << Err;
}

TEST_F(SkarvelDumpExternal, ExternalPolicy) {
  File("outside.ent", "out");
  File("doc/inside.ent", "in");
  const std::string Doc = File("doc/d.xml",
                               "<!DOCTYPE r [<!ENTITY i SYSTEM 'inside.ent'><!ENTITY o SYSTEM '../outside.ent'>"
                               "<!ENTITY m SYSTEM '/proc/self/maps'>]><r>&i;&o;&m;</r>");
  const std::string Warning = "warning: In '" + URI("doc/d.xml") + "' (line 1 pos ";
  // By default files outside the document's folder are read, but those under /proc are not. "in"
  // and "out" join into one text node and m adds nothing. The entities are listed by name, not in
  // the order of declaration.
  EXPECT_EQ(Run("--expand-entities '" + Doc + "'"), 0);
  EXPECT_EQ(Out, "r\n  !ENTITY i SYSTEM \"inside.ent\"\n  !ENTITY m SYSTEM \"/proc/self/maps\"\n"
                 "  !ENTITY o SYSTEM \"../outside.ent\"\nr\n  #text \"inout\"\n");
  EXPECT_EQ(Err, Warning + "127): Cannot read external entity 'm' from 'file:///proc/self/maps': files under /proc, "
                           "/sys and /dev are not read\n");
  // Now o is refused as well. The references start at columns 121, 124 and 127, and the warnings
  // follow that order.
  EXPECT_EQ(Run("--expand-entities --external below --noout '" + Doc + "'"), 0);
  EXPECT_EQ(Err, Warning + "124): Cannot read external entity 'o' from '" + URI("outside.ent") +
                     "': it is outside the document's folder\n" + Warning +
                     "127): Cannot read external entity 'm' from 'file:///proc/self/maps': files under /proc, "
                     "/sys and /dev are not read\n");
  EXPECT_EQ(Run("--expand-entities --external none --noout '" + Doc + "'"), 0);
  // One line for each of the three entities, even the one beside the document.
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 3) << Err;
  EXPECT_NE(Err.find("Cannot read external entity 'i' from '" + URI("doc/inside.ent") +
                     "': external resources are not read"),
            std::string::npos);
  // An unknown policy and an option without its value are both usage errors.
  EXPECT_EQ(Run("--external some '" + Doc + "'"), 64);
  EXPECT_EQ(Run("--external"), 64);
  EXPECT_EQ(Run("--catalog"), 64);
}

}  // namespace
