// The start-tag scan's short cuts: "=" and quotes taken in line, and blank text before markup
// passed in one pass. Each tag is placed so that every one of its units in turn falls where the
// reader's buffer is refilled, and must give the same values, and the same errors at the same
// positions, wherever the refill falls.
#include <gtest/gtest.h>

#include <string>

#include "loadhelper.h"
#include "xmlread/charbuf.h"

namespace skarvel::testing {
namespace {

// A document whose third line is Tag, after a comment of Padding units that moves it against
// the buffer's refills; the root is closed after a well-formed tag, and the document ends right
// after one that is not.
std::string TagAfter(size_t Padding, const std::string& Tag, bool Close, const std::string& Prolog = "") {
  return Prolog + "<r>\n<!--" + std::string(Padding, 'c') + "-->\n" + Tag + (Close ? "</r>" : "");
}

// The paddings swept: the first refill falls from a few units before the tag's line to 260
// units into it.
constexpr size_t FirstPadding = 1780;
constexpr size_t LastPadding = 2110;

struct TTagCase {
  std::string Tag;
  std::string Tree;     // the root's children rendered, when the tag is well-formed
  std::string Message;  // otherwise the fatal error
  int32_t Line;
  int32_t LinePos;
};

void ExpectAtEveryRefill(const TTagCase& C, const TDOMParseOptions& Options, const std::string& Prolog = "") {
  // A prolog moves the tag as much as the padding does.
  for (size_t Padding = FirstPadding - Prolog.size(); Padding <= LastPadding - Prolog.size(); ++Padding) {
    TLoadResult R = LoadText(TagAfter(Padding, C.Tag, C.Message.empty(), Prolog), Options);
    const std::string Where = C.Tag + " after " + std::to_string(Padding);
    if (C.Message.empty()) {
      ASSERT_FALSE(R.Failed) << Where << ": " << R.What;
      std::string Tree;
      RenderChildren(R.Doc->GetDocumentElement(), Tree);
      // What follows the padding comment.
      const std::string Comment = std::string(Padding, 'c') + "\" ";
      const size_t After = Tree.find(Comment);
      ASSERT_NE(After, std::string::npos) << Where;
      EXPECT_EQ(Tree.substr(After + Comment.size()), C.Tree) << Where;
    } else {
      ASSERT_TRUE(R.Failed) << Where;
      EXPECT_EQ(R.Message, C.Message) << Where;
      EXPECT_EQ(R.Line, C.Line) << Where;
      EXPECT_EQ(R.LinePos, C.LinePos) << Where;
    }
  }
}

const TTagCase TagCases[] = {
    {"<e a=\"v\" b='w'/>", "e[a=v b=w]", "", 0, 0},
    {"<e a = \"v\"\n b\t=\t'w' c=\n\"x\"\r\n d\r=\r'y'/>", "e[a=v b=w c=x d=y]", "", 0, 0},
    {"<e a=\"'\" b='\"' c=\"\"/>", "e[a=' b=\" c=]", "", 0, 0},
    {"<e a=\"caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80\"/>", "e[a=caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80]", "", 0, 0},
    {"<e a=\"x&amp;y\t&#x20;z\"/>", "e[a=x&y  z]", "", 0, 0},
    {"<e a=v/>", "", "Expected single or double quote", 3, 6},
    {"<e a=\n v/>", "", "Expected single or double quote", 4, 2},
    {"<e a=/>", "", "Expected single or double quote", 3, 6},
    {"<e a \"v\"/>", "", "Expected \"=\"", 3, 6},
    {"<e a\n\n  >", "", "Expected \"=\"", 5, 3},
    {"<e a=\"v\"b=\"w\"/>", "", "Expected whitespace", 3, 9},
    {"<e a=\"v\" a='w'/>", "", "Duplicate attribute", 3, 10},
    {"<e a=\"v<\"/>", "", "Character '<' is not allowed in attribute value", 3, 8},
    {"<e a=\"v", "", "Literal has no closing quote", 3, 7},
    {"<e a=\"v\"", "", "Expected whitespace", 3, 9},
    {"<e a=", "", "Expected single or double quote", 3, 6},
    // Names of several units, taken in place once they came before at the same place, and
    // end tags compared with their start tags'.
    {"<record currency='a' quantity='1'/><record currency='b' quantity='2'/>"
     "<record currency='c' quantitx='3'/><record currenc='d' quantity='4'/>"
     "<recordx currency='e'/><records/><record/>",
     "record[currency=a quantity=1] record[currency=b quantity=2] record[currency=c quantitx=3] "
     "record[currenc=d quantity=4] recordx[currency=e] records record",
     "", 0, 0},
    {"<quantity>1</quantity><quantity>2</quantity><quantity>3</quantitx>", "",
     "Unmatching element end tag (expected \"</quantity>\")", 3, 58},
    {"<abcdefgh>1</abcdefgh><abcdefgh>2</bbcdefgh>", "", "Unmatching element end tag (expected \"</abcdefgh>\")", 3, 36},
    {"<abcdefgh>1</abcdefgh><abcdefgh>2</abcdefghi>", "", "Unmatching element end tag (expected \"</abcdefgh>\")", 3, 36},
    {"<abcdefgh a='1' a='2'/>", "", "Duplicate attribute", 3, 17},
};

TEST(TagScan, AttributesWhereverTheBufferIsRefilled) {
  for (const TTagCase& C : TagCases)
    ExpectAtEveryRefill(C, {});
}

TEST(TagScan, AttributesUnderOtherOptions) {
  TDOMParseOptions Positions;
  Positions.RecordPositions = true;
  TDOMParseOptions Namespaces;
  Namespaces.Namespaces = true;
  for (const TTagCase& C : TagCases) {
    ExpectAtEveryRefill(C, Positions);
    ExpectAtEveryRefill(C, Namespaces);
  }
}

// Values of declared types other than CDATA are normalised, whether they are plain or not, with
// validation or without; CDATA values keep their spaces.
TEST(TagScan, DeclaredTypesWhereverTheBufferIsRefilled) {
  const std::string Prolog = "<!DOCTYPE r [<!ATTLIST e t NMTOKENS #IMPLIED c CDATA #IMPLIED i ID #IMPLIED>]>\n";
  const TTagCase Case{"<e t='  a   b  ' c='  a   b  '/><e t='a&#32;&#32;b' c='a&#32;&#32;b'/><e t='abc' i='i1' c='x'/>"
                      "<e t='\tq\n r' c='\tq\n r'/>",
                      "e[c=  a   b   t=a b] e[c=a  b t=a b] e[c=x i=i1 t=abc] e[c= q  r t=q r]", "", 0, 0};
  TDOMParseOptions Validate;
  Validate.Validate = true;
  ExpectAtEveryRefill(Case, {}, Prolog);
  ExpectAtEveryRefill(Case, Validate, Prolog);
}

// Prefixed names, taken in place once they came before, under namespace rules: their prefixes
// bound or not wherever they stand, and a second colon ending a name.
TEST(TagScan, PrefixedNamesWhereverTheBufferIsRefilled) {
  const TTagCase Cases[] = {
      {"<p:e xmlns:p='urn:p'><p:e/><p:e p:a='1'/><p:e p:a='2'/></p:e>", "p:e[xmlns:p=urn:p]{p:e p:e[p:a=1] p:e[p:a=2]}",
       "", 0, 0},
      {"<x:longname xmlns:x='urn:x' x:attribute='1' x:attributf='2'/><x:longname x:attribute='3' x:attributf='4' "
       "xmlns:x='urn:y'/>",
       "x:longname[xmlns:x=urn:x x:attribute=1 x:attributf=2] x:longname[xmlns:x=urn:y x:attribute=3 x:attributf=4]", "",
       0, 0},
      {"<p:e xmlns:p='urn:p'/><p:e/>", "", "Unbound element name prefix \"p\"", 3, 24},
      {"<e p:a='1' xmlns:p='urn:p'/><e p:a='2'/>", "", "Unbound attribute name prefix \"p\"", 3, 32},
      {"<e xmlns:a='urn:a' a:b='1'/><e xmlns:a='urn:a' a:b:c='2'/>", "", "Expected \"=\"", 3, 51},
      {"<e xmlns:p='urn:u' xmlns:q='urn:u' p:a='1'/><e xmlns:p='urn:u' xmlns:q='urn:u' p:a='1' q:a='2'/>", "",
       "Duplicate prefixed attribute", 3, 88},
      {"<a:b xmlns:a='urn:a'/><a:b:c xmlns:a='urn:a'/>", "", "Expected whitespace", 3, 27},
  };
  TDOMParseOptions Namespaces;
  Namespaces.Namespaces = true;
  for (const TTagCase& C : Cases)
    ExpectAtEveryRefill(C, Namespaces);
  // The names and namespaces of the elements and attributes taken in place.
  TLoadResult R = LoadText(TagAfter(2000, Cases[0].Tag, true), Namespaces);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* Outer = R.Doc->GetDocumentElement()->GetLastChild();
  for (TDOMNode* E = Outer; E; E = E == Outer ? Outer->GetFirstChild() : E->GetNextSibling()) {
    EXPECT_EQ(E->GetNamespaceURI(), u"urn:p");
    EXPECT_EQ(E->GetLocalName(), u"e");
    EXPECT_EQ(E->GetPrefix(), u"p");
    TDOMNamedNodeMap* Attrs = E->GetAttributes();
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
      TDOMNode* A = Attrs->GetItem(I);
      EXPECT_EQ(A->GetNamespaceURI(), A->GetNodeName() == u"xmlns:p" ? u"http://www.w3.org/2000/xmlns/" : u"urn:p");
    }
  }
  // Without namespaces a colon is a name unit like any other.
  ExpectAtEveryRefill({Cases[4].Tag, "e[a:b=1 xmlns:a=urn:a] e[a:b:c=2 xmlns:a=urn:a]", "", 0, 0}, {});
  ExpectAtEveryRefill({Cases[6].Tag, "a:b[xmlns:a=urn:a] a:b:c[xmlns:a=urn:a]", "", 0, 0}, {});
}

TEST(TagScan, NamesComparedInPlace) {
  const std::u16string Name = u"abcdefghijklm";
  for (size_t Length = 0; Length <= Name.size(); ++Length)
    for (size_t Changed = 0; Changed <= Length; ++Changed) {
      std::u16string Other = Name.substr(0, Length);
      if (Changed < Length)
        Other[Changed] = u'#';
      EXPECT_EQ(SameUnitsWithin(Other.data(), Name.data(), Length), Changed == Length) << Length << " " << Changed;
      EXPECT_EQ(SameUnits(Other.data(), Name.data(), Length), Changed == Length) << Length << " " << Changed;
    }
}

// Blank text between tags is dropped unless whitespace is preserved; the lines it holds count
// all the same, wherever the refill falls in it.
TEST(TagScan, BlankTextBeforeMarkupCountsItsLines) {
  const std::string Blank = "\n\n \t\n   <e/>\n\t \n";
  for (bool Preserve : {false, true}) {
    TDOMParseOptions Options;
    Options.PreserveWhitespace = Preserve;
    ExpectAtEveryRefill({Blank + "<x a=b/>", "", "Expected single or double quote", 8, 6}, Options);
    ExpectAtEveryRefill({Blank + "<x/> \n <y/>", Preserve ? "\"\n\n\n \t\n   \" e \"\n\t \n\" x \" \n \" y"
                                                         : "e x y",
                         "", 0, 0},
                        Options);
  }
}

}  // namespace
}  // namespace skarvel::testing
