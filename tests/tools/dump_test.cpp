// Runs the skarvel-dump program on small files and checks its output and exit status.
#include "dumprunner.h"

TEST_F(SkarvelDump, PrintsTheTreeByDefault) {
  // The attributes are written b before a but printed sorted by name. The line break after the
  // root gives no line in the tree.
  std::string F = File("a.xml", "<?xml version=\"1.0\"?>\n<doc b=\"2\" a=\"1\"><e>text</e><!--c--></doc>\n");
  EXPECT_EQ(Run("'" + F + "'"), 0);
  EXPECT_EQ(Out, "doc a=\"1\" b=\"2\"\n  e\n    #text \"text\"\n  #comment \"c\"\n");
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Run("--tree --ignore-comments '" + F + "'"), 0);
  EXPECT_EQ(Out, "doc a=\"1\" b=\"2\"\n  e\n    #text \"text\"\n");
}

// Documents in other encodings print as UTF-8; a malformed sequence is reported where it
// begins, its column counted in UTF-16 units (the character outside the BMP counts two).
TEST_F(SkarvelDump, ReadsDocumentsInTheirDeclaredEncoding) {
  // The text begins at column 4, after "<r>". "Grüße €" is 7 units, so the bad byte is at 11;
  // three kanji give 7; two hanzi and an emoji of two units give 8. The literal is split after
  // \xDF because the "e" would otherwise be read as another hex digit.
  const struct {
    const char* Encoding;
    std::string Text;  // in the encoding
    std::string Utf8;
    const char* Bad;
    int Column;
  } Cases[] = {
      {"windows-1252", "Gr\xFC\xDF" "e \x80", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "\x81", 11},
      {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x81\x20", 7},
      {"GB18030", "\xD6\xD0\xCE\xC4\x94\x39\xFC\x36", "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80", "\x81\x20", 8},
  };
  for (const auto& C : Cases) {
    std::string Decl = std::string("<?xml version=\"1.0\" encoding=\"") + C.Encoding + "\"?>\n";
    std::string F = File("doc.xml", Decl + "<r>" + C.Text + "</r>\n");
    EXPECT_EQ(Run("'" + F + "'"), 0) << Err;
    EXPECT_EQ(Out, "r\n  #text \"" + C.Utf8 + "\"\n");
    std::string Bad = File("bad.xml", Decl + "<r>" + C.Text + C.Bad + "</r>\n");
    EXPECT_EQ(Run("'" + Bad + "'"), 1);
    EXPECT_NE(Err.find("(line 2 pos " + std::to_string(C.Column) + "): Invalid character in input stream"),
              std::string::npos)
        << Err;
  }
}

TEST_F(SkarvelDump, CanonicalAndNoOutput) {
  std::string F = File("a.xml", "<doc b='2' a='1'>\n  <e/><![CDATA[<]]>&amp;</doc>");
  EXPECT_EQ(Run("--canonical '" + F + "'"), 0);
  // The line break becomes a reference while the spaces stay. The CDATA content and the &amp;
  // after it run together as escaped text.
  EXPECT_EQ(Out, "<doc a=\"1\" b=\"2\">&#10;  <e></e>&lt;&amp;</doc>");
  EXPECT_EQ(Run("--noout '" + F + "'"), 0);
  EXPECT_EQ(Out, "");
}

TEST_F(SkarvelDump, ExitStatusTellsWhatWentWrong) {
  std::string Bad = File("bad.xml", "<doc>");
  EXPECT_EQ(Run("'" + Bad + "'"), 1);
  // A document that fails to parse prints no partial tree.
  EXPECT_EQ(Out, "");
  EXPECT_NE(Err.find("In 'file://" + Bad + "' (line 1 pos"), std::string::npos) << Err;

  EXPECT_EQ(Run("'" + Dir + "/missing.xml'"), 3);
  EXPECT_NE(Err.find("missing.xml"), std::string::npos) << Err;

  std::string Good = File("good.xml", "<doc/>");
  EXPECT_EQ(Run("'" + Good + "' '" + Bad + "'"), 1);  // the highest status of the files
  // With more than one file each tree gets a heading. The broken file prints neither, so only the
  // good one shows up here.
  EXPECT_EQ(Out, "==> " + Good + " <==\ndoc\n");
}

TEST_F(SkarvelDump, ValidityErrorsAreReportedOneALine) {
  std::string F = File("v.xml",
                       "<!DOCTYPE doc [<!ELEMENT doc (e)><!ELEMENT e EMPTY>]><doc><x/><y/></doc>");
  // Without --validate the content model is read but not enforced, and the same file passes.
  EXPECT_EQ(Run("--noout '" + F + "'"), 0);
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Run("--noout --validate '" + F + "'"), 2);
  // Only a lower bound, because x and y are undeclared and also break the model (e), so the exact
  // number of messages is left open.
  EXPECT_GE(std::count(Err.begin(), Err.end(), '\n'), 2) << Err;
  EXPECT_EQ(Err.rfind("In 'file://" + F + "' (line 1 pos ", 0), 0u) << Err;
}

TEST_F(SkarvelDump, NamespacesOption) {
  std::string F = File("n.xml", "<p:doc xmlns:p='urn:p'/>");
  EXPECT_EQ(Run("--namespaces '" + F + "'"), 0);
  // The namespace stands in braces after each name. The xmlns:p attribute is itself in the fixed
  // namespace for declarations.
  EXPECT_EQ(Out, "p:doc{urn:p} xmlns:p{http://www.w3.org/2000/xmlns/}=\"urn:p\"\n");
  std::string Unbound = File("u.xml", "<p:doc/>");
  // An unbound prefix is an error only when namespaces are asked for.
  EXPECT_EQ(Run("'" + Unbound + "'"), 0);
  EXPECT_EQ(Run("--namespaces '" + Unbound + "'"), 1);
}

TEST_F(SkarvelDump, UsageErrorsAndHelp) {
  EXPECT_EQ(Run(""), 64);
  EXPECT_NE(Err.find("Usage: skarvel-dump"), std::string::npos);
  EXPECT_EQ(Run("--bogus x.xml"), 64);
  EXPECT_EQ(Run("--max-chars"), 64);
  // The whole argument has to be a number; leading digits are not enough.
  EXPECT_EQ(Run("--max-chars 12x x.xml"), 64);
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(Out.find("--canonical"), std::string::npos);
  EXPECT_EQ(Err, "");
}

TEST_F(SkarvelDump, PositionsStartEachLineOfTheTree) {
  std::string F = File("p.xml", "<!DOCTYPE d [<!ENTITY e 'E'>]>\r\n<d>\r\n <é>ü</é>&e;<!--c--></d>");
  EXPECT_EQ(Run("--positions '" + F + "'"), 0);
  // CR LF counts as one line break, and columns count characters, not bytes: é starts at 2, ü at 5
  // and the reference at 10. The entity's text keeps its place in the declaration, 1:26. The
  // entity line has no position and shows a dash. The blank text before é gets no line.
  EXPECT_EQ(Out,
            "1:1 d\n"
            "-   !ENTITY e \"E\"\n"
            "2:1 d\n"
            "3:2   \xC3\xA9\n"
            "3:5     #text \"\xC3\xBC\"\n"
            "3:10   e\n"
            "1:26     #text \"E\"\n"
            "3:13   #comment \"c\"\n");
  EXPECT_EQ(Run("'" + F + "'"), 0);
  EXPECT_EQ(Out.substr(0, 2), "d\n");
}
