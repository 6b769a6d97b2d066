// Attribute values holding entity references: the value an attribute reads in the document is
// the one the reader computed (whitespace characters of entity texts as spaces, nested
// references expanded, spaces normalised for declared types other than CDATA), whether the
// references are expanded or kept as nodes; defaults naming entities, their restoring, copies
// of such attributes, and the expansion guard over what the copies hold.
#include <gtest/gtest.h>

#include <string>

#include "dom/dom.h"
#include "loadhelper.h"
#include "xmlread/xmlread.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

TDOMParseOptions Expanding(bool Expand) {
  TDOMParseOptions O;
  O.ExpandEntities = Expand;
  return O;
}

TDOMAttr* AttrOf(TDOMElement* E, const char16_t* Name) {
  return static_cast<TDOMAttr*>(E->GetAttributes()->GetNamedItem(Name));
}

// The attribute's children: text as "...", a reference as &name{...}.
std::string Children(TDOMNode* Attr) {
  std::string Out;
  RenderChildren(Attr, Out);
  return Out;
}

struct TValueCase {
  const char* Name;
  std::string Xml;     // the element r carries attribute a
  std::u16string Value;
  std::string Kept;    // the attribute's children while references stay nodes
};

const TValueCase ValueCases[] = {
    {"tab in the entity's text", R"(<!DOCTYPE r [<!ENTITY e "a&#9;b">]><r a="1&e;2"/>)", u"1a b2",
     R"("1" &e{"a b"} "2")"},
    {"line end in the entity's text", "<!DOCTYPE r [<!ENTITY e \"a\nb\">]><r a=\"&e;\"/>", u"a b",
     R"(&e{"a b"})"},
    {"entity of spaces only", R"(<!DOCTYPE r [<!ENTITY s "   ">]><r a="x&s;y"/>)", u"x   y",
     R"("x" &s{"   "} "y")"},
    {"spaces normalised for NMTOKENS",
     R"(<!DOCTYPE r [<!ENTITY s "  "><!ATTLIST r a NMTOKENS #IMPLIED>]><r a=" p&s;q&s;"/>)", u"p q",
     R"(" p" &s{"  "} "q" &s{"  "})"},
    {"nested references expanded in one text",
     R"(<!DOCTYPE r [<!ENTITY i "&#10;x"><!ENTITY o "[&i;&amp;]">]><r a="&o;"/>)", u"[ x&]",
     R"(&o{"[ x&]"})"},
    {"quotes from the entity's text", R"(<!DOCTYPE r [<!ENTITY q '"'>]><r a='&q;v&q;'/>)", u"\"v\"",
     R"(&q{"""} "v" &q{"""})"},
    {"character reference left in the entity's text",
     R"(<!DOCTYPE r [<!ENTITY lt2 "&#38;#60;">]><r a="&lt2;"/>)", u"<", R"(&lt2{"<"})"},
    {"empty entity", R"(<!DOCTYPE r [<!ENTITY z "">]><r a="a&z;b"/>)", u"ab", R"("a" &z "b")"},
    {"entity also used in content",
     R"(<!DOCTYPE r [<!ENTITY e " a&#9;b ">]><r a="&e;">&e;</r>)", u" a b ", R"(&e{" a b "})"},
    {"predefined entity in the entity's text", R"(<!DOCTYPE r [<!ENTITY x "]]&gt;">]><r a="&x;"/>)", u"]]>",
     R"(&x{"]]>"})"},
};

}  // namespace

TEST(AttrValueTest, ValueIsTheReadersWithReferencesKeptOrExpanded) {
  for (const TValueCase& C : ValueCases) {
    SCOPED_TRACE(C.Name);
    for (bool Expand : {false, true}) {
      TLoadResult R = LoadText(C.Xml, Expanding(Expand));
      ASSERT_FALSE(R.Failed) << R.What;
      TDOMAttr* A = AttrOf(R.Doc->GetDocumentElement(), u"a");
      ASSERT_NE(A, nullptr);
      EXPECT_EQ(A->GetNodeValue(), C.Value) << "expanding " << Expand;
      if (!Expand) {
        EXPECT_EQ(Children(A), C.Kept);
        for (TDOMNode* Child = A->GetFirstChild(); Child; Child = Child->GetNextSibling())
          EXPECT_TRUE(Child->GetNodeType() != ENTITY_REFERENCE_NODE || Child->HasFlag(nfReadOnly));
      }
    }
  }
}

// An element inside an entity's content, read by the reader that fills the entity node, gets
// its attribute values by the same rules, in the entity node and in the reference's copy
// (the tab written as a character reference in the entity's literal is a tab in its text,
// which the value reads as a space).
TEST(AttrValueTest, AttributesInsideEntityContent) {
  TLoadResult R = LoadText(
      R"(<!DOCTYPE r [<!ENTITY s "  "><!ENTITY c "<c a='&#9;x&s;y'/>">]><r>&c;</r>)", Expanding(false));
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* Ref = R.Doc->GetDocumentElement()->GetFirstChild();
  ASSERT_NE(Ref, nullptr);
  ASSERT_EQ(Ref->GetNodeType(), ENTITY_REFERENCE_NODE);
  auto* Copy = static_cast<TDOMElement*>(Ref->GetFirstChild());
  EXPECT_EQ(AttrOf(Copy, u"a")->GetNodeValue(), u" x  y");
  EXPECT_EQ(Children(AttrOf(Copy, u"a")), R"(" x" &s{"  "} "y")");
  auto* InEntity = static_cast<TDOMElement*>(R.Doc->GetDocType()->GetEntities()->GetNamedItem(u"c")->GetFirstChild());
  EXPECT_EQ(AttrOf(InEntity, u"a")->GetNodeValue(), u" x  y");
}

// Defaults are read with the DTD, before the document type node and its entity nodes exist;
// the value still shows the entity's text, also when the DOM puts a default back or makes one
// for a new element, in a document where no element took the default while it was read.
TEST(AttrValueTest, DefaultsNamingEntities) {
  const std::string DTD =
      R"(<!DOCTYPE d [<!ENTITY e "x"><!ENTITY s "&#9; "><!ATTLIST r a CDATA "1&e;2" t NMTOKEN "&s;t&s;">]>)";
  for (bool Expand : {false, true}) {
    SCOPED_TRACE(Expand ? "expanding" : "references kept");
    TLoadResult R = LoadText(DTD + R"(<d><r/><r a="given" t="g"/></d>)", Expanding(Expand));
    TLoadResult Bare = LoadText(DTD + "<d/>", Expanding(Expand));
    ASSERT_FALSE(R.Failed || Bare.Failed) << R.What << Bare.What;
    auto* First = static_cast<TDOMElement*>(R.Doc->GetDocumentElement()->GetFirstChild());
    auto* Second = static_cast<TDOMElement*>(First->GetNextSibling());
    for (TDOMElement* E : {First, Second, R.Doc->CreateElement(u"r"), Bare.Doc->CreateElement(u"r")}) {
      if (E == Second) {
        E->RemoveAttributeNode(AttrOf(E, u"a"));
        E->RemoveAttributeNode(AttrOf(E, u"t"));
      }
      TDOMAttr* A = AttrOf(E, u"a");
      TDOMAttr* T = AttrOf(E, u"t");
      ASSERT_NE(A, nullptr);
      ASSERT_NE(T, nullptr);
      EXPECT_FALSE(A->GetSpecified());
      EXPECT_EQ(A->GetNodeValue(), u"1x2");
      EXPECT_EQ(T->GetNodeValue(), u"t");
      if (!Expand) {
        EXPECT_EQ(Children(A), R"("1" &e{"x"} "2")");
        EXPECT_EQ(Children(T), R"(&s{"  "} "t" &s{"  "})");
      }
    }
  }
}

// Copies of an attribute read the same value: cloned in its document, with its element, and
// imported into a document that declares the entity alike.
TEST(AttrValueTest, CopiesKeepTheValue) {
  const std::string Xml = R"(<!DOCTYPE r [<!ENTITY e "a&#10;b">]><r a="&e;!"/>)";
  TLoadResult R = LoadText(Xml, Expanding(false));
  TLoadResult Other = LoadText(Xml, Expanding(false));
  ASSERT_FALSE(R.Failed || Other.Failed);
  TDOMElement* Root = R.Doc->GetDocumentElement();
  TDOMAttr* A = AttrOf(Root, u"a");
  ASSERT_EQ(A->GetNodeValue(), u"a b!");
  TDOMNode* Copies[] = {
      A->CloneNode(false),
      AttrOf(static_cast<TDOMElement*>(Root->CloneNode(false)), u"a"),
      A->CloneNode(true, Other.Doc.get()),
  };
  for (TDOMNode* Copy : Copies) {
    EXPECT_EQ(Copy->GetNodeValue(), u"a b!");
    EXPECT_EQ(Children(Copy), R"(&e{"a b"} "!")");
    EXPECT_TRUE(Copy->GetFirstChild()->HasFlag(nfReadOnly));
  }
}

// What every copy of a value holds counts against the expansion guard, spaces that a declared
// type collapses included: an entity of spaces, small in the file, named by a default that
// many elements take or by many written values.
TEST(AttrValueTest, CopiesOfEntityTextsStopAtTheExpansionGuard) {
  const std::string Spaces(2000, ' ');
  std::string Defaults = "<!DOCTYPE d [<!ENTITY s \"" + Spaces + "\"><!ATTLIST r a NMTOKENS \"x&s;\">]><d>";
  std::string Written = "<!DOCTYPE d [<!ENTITY s \"" + Spaces + "\"><!ATTLIST r a NMTOKENS #IMPLIED>]><d>";
  for (int I = 0; I < 1000; ++I) {
    Defaults += "<r/>";
    Written += "<r a='&s;'/>";
  }
  for (const std::string* Xml : {&Defaults, &Written}) {
    TLoadResult R = LoadText(*Xml + "</d>", Expanding(false));
    EXPECT_TRUE(R.Failed);
    EXPECT_EQ(R.Message, "Entity expansion exceeds the amplification limit");
  }
  // A handful of elements stays far below it.
  TLoadResult Few = LoadText(Defaults.substr(0, Defaults.find("<d>") + 3) + "<r/><r/></d>", Expanding(false));
  ASSERT_FALSE(Few.Failed) << Few.What;
  EXPECT_EQ(AttrOf(static_cast<TDOMElement*>(Few.Doc->GetDocumentElement()->GetFirstChild()), u"a")->GetNodeValue(),
            u"x");
}
