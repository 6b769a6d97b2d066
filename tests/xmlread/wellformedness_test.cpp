// Documents that break a well-formedness rule in a way easy to overlook: a "?" right after a
// processing instruction's target, attribute definitions or literals run together, undeclared
// parameter entities in a standalone document, conditional sections split across parameter
// entities, XML 1.1 line ends in a text declaration. Each must fail at the offending
// character; the near misses next to them must load.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

using TFiles = std::vector<std::pair<std::string, std::string>>;

const std::string Standalone = "<?xml version='1.0' standalone='yes'?>\n";
const std::string Xml11 = "<?xml version='1.1'?>\n";
const std::string NEL = "\xC2\x85";
const std::string LS = "\xE2\x80\xA8";

// Loads Xml as the file doc.xml of a fresh folder that also holds Files.
TLoadResult LoadInFolder(const TTempFolder& Folder, const std::string& Xml, const TFiles& Files) {
  for (const auto& [Name, Bytes] : Files)
    Folder.Write(Name, Bytes);
  return LoadText(Xml, {}, Folder.URI("doc.xml"));
}

TEST(WellFormedness, BadDocumentsFailAtTheOffendingCharacter) {
  const struct {
    std::string Xml;
    TFiles Files;
    const char* Message;
    const char* In;  // the file whose URI the message names
    int32_t Line, LinePos;
  } Cases[] = {
      // The target of a processing instruction, then "?" that does not begin "?>".
      {"<?pi?x?><r/>", {}, "Expected whitespace", "doc.xml", 1, 5},
      {"<?t?" "?><r/>", {}, "Expected whitespace", "doc.xml", 1, 4},
      {"<r><?pi?x?></r>", {}, "Expected whitespace", "doc.xml", 1, 8},
      {"<!DOCTYPE r [<?pi?x?>]><r/>", {}, "Expected whitespace", "doc.xml", 1, 18},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "\n <?pi?x?>"}}, "Expected whitespace", "r.dtd", 2, 6},

      // Attribute definitions without whitespace between them, after each kind of default.
      {"<!DOCTYPE r [<!ATTLIST r a CDATA \"x\"b CDATA \"y\">]><r/>", {}, "Expected whitespace", "doc.xml", 1, 37},
      {"<!DOCTYPE r [<!ATTLIST r a CDATA #IMPLIEDb CDATA \"y\">]><r/>", {}, "Expected whitespace", "doc.xml", 1, 42},
      {"<!DOCTYPE r [<!ATTLIST r a CDATA #REQUIREDb CDATA \"y\">]><r/>", {}, "Expected whitespace", "doc.xml", 1, 43},
      {"<!DOCTYPE r [<!ATTLIST r a CDATA #FIXED \"x\"b CDATA \"y\">]><r/>", {}, "Expected whitespace", "doc.xml", 1, 44},
      {"<!DOCTYPE r [<!ATTLIST r a (x|y) 'x'b NOTATION (n) #IMPLIED>]><r/>", {}, "Expected whitespace", "doc.xml", 1, 37},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<!ATTLIST r\n  a CDATA 'x'b CDATA 'y'>"}},
       "Expected whitespace", "r.dtd", 2, 14},

      // A notation's public literal and system literal run together.
      {"<!DOCTYPE r [<!NOTATION n PUBLIC \"a\"\"b\">]><r/>", {}, "Expected whitespace", "doc.xml", 1, 37},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<!NOTATION n PUBLIC 'a''b'>"}}, "Expected whitespace", "r.dtd", 1, 24},

      // Standalone: a parameter entity referenced in the internal subset must be declared
      // before, in the internal subset.
      {Standalone + "<!DOCTYPE r [\n%q;\n]><r/>", {}, "Undefined parameter entity 'q' referenced", "doc.xml", 3, 1},
      {Standalone + "<!DOCTYPE r [<!ELEMENT r ANY>\n  %q;<!ENTITY % q ''>]><r/>", {},
       "Undefined parameter entity 'q' referenced", "doc.xml", 3, 3},
      {Standalone + "<!DOCTYPE r SYSTEM 'r.dtd' [%q;]><r/>", {{"r.dtd", "<!ENTITY % q ''>"}},
       "Undefined parameter entity 'q' referenced", "doc.xml", 2, 29},

      // A parameter entity between declarations holds a part of a conditional section: its
      // text ends with the section open (reported after the reference), or it closes a
      // section begun outside it (reported at its "]]>").
      {"<!DOCTYPE r [\n<!ENTITY % o '<![INCLUDE['>\n%o; ]]>\n]><r/>", {},
       "Parameter entities must be properly nested", "doc.xml", 3, 4},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<!ENTITY % o '<![INCLUDE['>\n%o;<!ELEMENT r ANY>\n]]>"}},
       "Parameter entities must be properly nested", "r.dtd", 2, 4},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<!ENTITY % o '<!['>\n%o;INCLUDE[<!ELEMENT r ANY>]]>"}},
       "Parameter entities must be properly nested", "r.dtd", 2, 4},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<![INCLUDE[\n<!ENTITY % c  ']]>'>\n%c;\n<!ELEMENT r ANY>"}},
       "Parameter entities must be properly nested", "r.dtd", 2, 16},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>",
       {{"r.dtd", "<!ENTITY % c SYSTEM 'c.ent'>\n<![INCLUDE[ %c; ]]>"}, {"c.ent", "<!ELEMENT r ANY>\n ]]>"}},
       "Parameter entities must be properly nested", "c.ent", 2, 2},

      // XML 1.1: NEL and LS are not whitespace in an XML or text declaration, read before the
      // entity's encoding is known.
      {"<?xml version='1.1'" + NEL + "?><r/>", {}, "Expected whitespace", "doc.xml", 1, 20},
      {Xml11 + "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>", {{"e.ent", "<?xml" + NEL + "encoding='UTF-8'?>x"}},
       "Expected whitespace", "e.ent", 1, 6},
      {Xml11 + "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>",
       {{"e.ent", "<?xml version='1.1' encoding='UTF-8'" + NEL + "?>x"}}, "Expected \"?>\"", "e.ent", 1, 37},
      {Xml11 + "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>",
       {{"e.ent", "<?xml encoding" + LS + "='UTF-8'?>x"}}, "Expected \"=\"", "e.ent", 1, 15},
      {Xml11 + "<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<?xml version='1.1'" + LS + "encoding='UTF-8'?>"}},
       "Expected whitespace", "r.dtd", 1, 20},
      {Xml11 + "<!DOCTYPE r SYSTEM 'r.dtd'><r/>",
       {{"r.dtd", "<!ENTITY % p SYSTEM 'p.ent'>%p;"}, {"p.ent", "<?xml version='1.0'" + NEL + " encoding='UTF-8'?>"}},
       "Expected whitespace", "p.ent", 1, 20},
      // A NEL that a character reference puts into an entity's text is no line end either.
      {Xml11 + "<!DOCTYPE r [<!ENTITY % p '<!ELEMENT&#x85;r ANY>'>%p;]><r/>", {}, "Expected whitespace", "doc.xml", 2, 37},
  };
  for (const auto& C : Cases) {
    TTempFolder Folder;
    TLoadResult R = LoadInFolder(Folder, C.Xml, C.Files);
    if (!R.Failed) {
      ADD_FAILURE() << "loaded: " << C.Xml;
      continue;
    }
    EXPECT_EQ(R.Message, C.Message) << C.Xml;
    EXPECT_EQ(R.What.rfind("In '" + Folder.URI(C.In) + "'", 0), 0u) << C.Xml << "\n" << R.What;
    EXPECT_EQ(R.Line, C.Line) << C.Xml;
    EXPECT_EQ(R.LinePos, C.LinePos) << C.Xml;
  }
}

TEST(WellFormedness, NearMissesLoad) {
  const struct {
    std::string Xml;
    TFiles Files;
    std::string Tree;
  } Cases[] = {
      {"<?pi?><r/>", {}, "?pi\"\" r"},
      {"<?pi x?><r/>", {}, "?pi\"x\" r"},
      {"<?pi ?x?" "?><r/>", {}, "?pi\"?x?\" r"},
      {"<r><?pi?></r>", {}, "r{?pi\"\"}"},
      {"<!DOCTYPE r [<?pi?><?pi\t?" "?>]><r/>", {}, "?pi\"\" ?pi\"?\" #10 r"},

      {"<!DOCTYPE r [<!ATTLIST r a CDATA 'x' b CDATA #IMPLIED\nc CDATA #REQUIRED\td CDATA #FIXED 'y'>]><r c=''/>", {},
       "#10 r[a=x c= d=y]"},
      {"<!DOCTYPE r [<!ATTLIST r a CDATA 'x'><!ATTLIST r><!ATTLIST r >]><r/>", {}, "#10 r[a=x]"},
      // The end of a parameter entity's text separates like whitespace.
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<!ENTITY % b \"b CDATA 'y'\"><!ATTLIST r a CDATA 'x'%b;>"}},
       "#10 r[a=x b=y]"},

      {"<!DOCTYPE r [<!NOTATION n PUBLIC 'a'><!NOTATION m PUBLIC 'a' 'b'><!NOTATION s SYSTEM 'b'>]><r/>", {}, "#10 r"},

      {Standalone + "<!DOCTYPE r [<!ENTITY % q '<!ELEMENT r EMPTY>'>%q;]><r/>", {}, "#10 r"},
      {"<?xml version='1.0' standalone='no'?><!DOCTYPE r [%q;]><r/>", {}, "#10 r"},
      {"<!DOCTYPE r [%q;]><r/>", {}, "#10 r"},
      // In an entity's text or in the external subset, an undeclared one is a validity matter.
      {Standalone + "<!DOCTYPE r [<!ENTITY % p '&#37;q;'>%p;]><r/>", {}, "#10 r"},
      {Standalone + "<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "%q;"}}, "#10 r"},

      // Whole conditional sections in entity texts, and parameter entities in their headers.
      {"<!DOCTYPE r [<!ENTITY % s '<![INCLUDE[<!ENTITY e \"E\">]]>'>%s;]><r>&e;</r>", {}, "#10 r{&e{\"E\"}}"},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r>&e;</r>",
       {{"r.dtd", "<!ENTITY % s SYSTEM 's.ent'>\n<![INCLUDE[ %s; %s; ]]>"},
        {"s.ent", "<![INCLUDE[ <![IGNORE[ ]]> <!ENTITY e 'E'> ]]>"}},
       "#10 r{&e{\"E\"}}"},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r>&e;</r>",
       {{"r.dtd", "<!ENTITY % on 'INCLUDE'><!ENTITY % off 'IGNORE'>\n"
                  "<![%on;[<![ %off; [<!ENTITY e 'no'>]]><!ENTITY e 'E'>]]>"}},
       "#10 r{&e{\"E\"}}"},

      // NEL after a text declaration: a line end in XML 1.1, a character in XML 1.0.
      {Xml11 + "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>", {{"e.ent", "<?xml encoding='UTF-8'?>" + NEL + "x" + NEL}},
       "#10 r{&e{\"\nx\n\"}}"},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>", {{"e.ent", "<?xml encoding='UTF-8'?>" + NEL + "x"}},
       "#10 r{&e{\"" + NEL + "x\"}}"},
      {Xml11 + "<!DOCTYPE r SYSTEM 'r.dtd'><r/>", {{"r.dtd", "<?xml encoding='UTF-8'?>" + LS + "<!ELEMENT" + NEL + "r ANY>"}},
       "#10 r"},
  };
  for (const auto& C : Cases) {
    TTempFolder Folder;
    TLoadResult R = LoadInFolder(Folder, C.Xml, C.Files);
    EXPECT_FALSE(R.Failed) << C.Xml << "\n" << R.What;
    EXPECT_EQ(Render(R.Doc.get()), C.Tree) << C.Xml;
  }
}

}  // namespace
}  // namespace skarvel::testing
