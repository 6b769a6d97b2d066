// Validation while reading: the validity messages with their positions, content models
// (ambiguous ones included), attribute types, IDs and IDREFs with the ID map handed to the
// document, the standalone rules, ignorable whitespace, and the default attributes of the
// DTD, which are added with validation off as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validatehelper.h"

namespace skarvel::testing {
namespace {

using TStrings = std::vector<std::string>;

// One document with the complete list of validity errors it must give; an empty list says the
// document is valid. ValidityMessages and StandaloneRules both take their cases in this form, so a
// change to a field reaches both tables.
struct TValidityCase {
  // Becomes the last part of a gtest test name, so it may hold only ASCII letters, digits and
  // underscores and must be unique within its table; gtest aborts when it registers tests that
  // break this.
  const char* Name;
  const char* Xml;
  // Each entry has the form Validate builds, line:column, a space and the message. Whole strings
  // are compared, so a reworded message fails a case just as a moved column does.
  TStrings Expected;
};

// Each document has its declarations on line 1 and its content on line 2.
const TValidityCase ValidityCases[] = {
    {"ChoiceWithAnAlternativeThatMayBeEmpty", "<!DOCTYPE r [<!ELEMENT r (a?|b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]>\n<r/>",
     {}},
    {"ChoiceWithRequiredAlternatives", "<!DOCTYPE r [<!ELEMENT r (a|b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]>\n<r/>",
     {"2:2 Element 'r' is missing required sub-elements"}},
    {"SequenceCutShort", "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]>\n<r><a/></r>",
     {"2:10 Element 'r' is missing required sub-elements"}},
    // Text reported just before the end tag does not move the report off the tag's name.
    {"SequenceCutShortBeforeWhitespace",
     "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]>\n<r><a/>\n  </r>",
     {"3:5 Element 'r' is missing required sub-elements"}},
    {"RefusedChildEndsTheChecks", "<!DOCTYPE r [<!ELEMENT r (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]>\n<r><b/></r>",
     {"2:5 Element 'b' is not allowed in this context"}},
    {"TextInElementContent", "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>]>\n<r>x</r>",
     {"2:4 Character data is not allowed in element-only content"}},
    {"WhitespaceInElementContent", "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>]>\n<r> <a/> </r>", {}},
    {"CharacterReferenceIsNotWhitespace", "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>]>\n<r>&#32;</r>",
     {"2:4 Character data is not allowed in element-only content"}},
    {"CDATAInElementContent", "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a (b)?><!ELEMENT b EMPTY>]>\n<r><a><![CDATA[x]]></a></r>",
     {"2:16 CDATA sections are not allowed in element-only content"}},
    {"ChildrenOfEmpty", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ELEMENT a EMPTY>]>\n<r><a/><a/></r>",
     {"2:5 Element 'a' is not allowed in this context", "2:9 Element 'a' is not allowed in this context"}},
    {"MarkupInEmpty", "<!DOCTYPE r [<!ELEMENT r EMPTY>]>\n<r><!--c--><?p d?></r>",
     {"2:8 Comments are not allowed within EMPTY elements",
      "2:16 Processing instructions are not allowed within EMPTY elements"}},
    {"WhitespaceInEmpty", "<!DOCTYPE r [<!ELEMENT r EMPTY>]>\n<r> </r>",
     {"2:2 Character data is not allowed in EMPTY elements"}},
    {"WhitespaceBetweenChildrenOfEmpty", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ELEMENT a EMPTY>]>\n<r><a/> <a/></r>",
     {"2:5 Element 'a' is not allowed in this context", "2:8 Character data is not allowed in EMPTY elements",
      "2:10 Element 'a' is not allowed in this context"}},
    {"EmptyWithEndTag", "<!DOCTYPE r [<!ELEMENT r EMPTY>]>\n<r></r>", {}},
    {"ReferenceInEmpty", "<!DOCTYPE r [<!ELEMENT r EMPTY>]>\n<r>&#65;</r>",
     {"2:4 References are illegal in EMPTY elements", "2:4 Character data is not allowed in EMPTY elements"}},
    {"MixedContent", "<!DOCTYPE r [<!ELEMENT r (#PCDATA|a)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]>\n<r>x<a/>y<b/><a/></r>",
     {"2:11 Element 'b' is not allowed in this context"}},
    {"RootNameDiffers", "<!DOCTYPE d [<!ELEMENT r EMPTY>]>\n<r/>", {"2:2 Root element name does not match DTD"}},
    {"NoDTD", "<r>\n <a/></r>",
     {"1:2 Missing DTD", "1:2 Using undeclared element 'r'", "2:3 Using undeclared element 'a'"}},
    {"UndeclaredElementAndAttribute", "<!DOCTYPE r [<!ELEMENT r ANY>]>\n<r><a b='1'/></r>",
     {"2:5 Using undeclared element 'a'", "2:7 Using undeclared attribute 'b' on element 'a'"}},
    {"FixedValueDiffers", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r a CDATA #FIXED '1'>]>\n<r a='2'/>",
     {"2:7 Value of attribute 'a' does not match its #FIXED default"}},
    {"RequiredMissing", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r a CDATA #REQUIRED>]>\n<r/>",
     {"2:5 Required attribute 'a' of element 'r' is missing"}},
    {"DuplicateID",
     "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a EMPTY><!ATTLIST a id ID #IMPLIED>]>\n<r><a id='x'/><a id='x'/></r>",
     {"2:22 The ID 'x' is not unique"}},
    {"DanglingIDREF",
     "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a EMPTY><!ATTLIST a id ID #IMPLIED p IDREFS #IMPLIED>]>\n"
     "<r><a p='x y'/><a id='y'/></r>",
     {"2:10 The ID 'x' does not match any element"}},
    // At the value that holds the reference, not at the last value read in the tag.
    {"DanglingIDREFBeforeAnotherAttribute",
     "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r p IDREF #IMPLIED q CDATA #IMPLIED>]>\n<r p='x' q='v'/>",
     {"2:7 The ID 'x' does not match any element"}},
    {"ForwardIDREF",
     "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a EMPTY><!ATTLIST a id ID #IMPLIED p IDREF #IMPLIED>]>\n"
     "<r><a p='y'/><a id='y'/></r>",
     {}},
    {"TypeMismatches",
     "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r i ID #IMPLIED t NMTOKEN #IMPLIED e (x|y) #IMPLIED"
     ">]>\n<r i='1x' t='a b' e='z'/>",
     {"2:7 Attribute 'i' type mismatch", "2:14 Attribute 't' type mismatch", "2:22 Attribute 'e' type mismatch"}},
    {"EntityAttributes",
     "<!DOCTYPE r [<!ELEMENT r EMPTY><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u' NDATA n><!ENTITY p 'p'>"
     "<!ATTLIST r a ENTITY #IMPLIED b ENTITIES #IMPLIED>]>\n<r a='p' b='u q'/>",
     {"2:7 Attribute 'a' type mismatch", "2:13 Attribute 'b' type mismatch"}},
    {"UndeclaredNotation", "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r n NOTATION (x|y) #IMPLIED><!NOTATION y SYSTEM 'y'>]>\n<r/>",
     {"1:54 Notation 'x' is not declared"}},
    {"NotationValue",
     "<!DOCTYPE r [<!ELEMENT r ANY><!NOTATION y SYSTEM 'y'><!ATTLIST r n NOTATION (y) #IMPLIED>]>\n<r n='z'/>",
     {"2:7 Attribute 'n' type mismatch"}},
    {"DefaultValueSyntax", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r a NMTOKEN 'x y'>]>\n<r a='x'/>",
     {"1:55 Default value for attribute 'a' has wrong syntax"}},
    // A child can match more than one leaf of these models: the check must not settle on the
    // first one.
    {"AmbiguousRepetition", "<!DOCTYPE r [<!ELEMENT r (a*,a)><!ELEMENT a EMPTY>]>\n<r><a/><a/></r>", {}},
    {"AmbiguousAlternatives",
     "<!DOCTYPE r [<!ELEMENT r ((a,b)|(a,c))><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>\n"
     "<r><a/><c/></r>",
     {}},
    {"NestedRepetition",
     "<!DOCTYPE r [<!ELEMENT r ((a|b)+,c)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>\n"
     "<r><a/><b/><a/><c/></r>",
     {}},
    {"ElementsOfAnEntityKeptAsAReference",
     "<!DOCTYPE r [<!ELEMENT r (a,a)><!ELEMENT a EMPTY><!ENTITY e '<a/>'>]>\n<r>&e;&e;</r>", {}},
    {"TextOfAnEntityKeptAsAReference",
     "<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY><!ENTITY e 'x<a/>'>]>\n<r>&e;</r>",
     {"2:4 Character data is not allowed in element-only content"}},
    {"TooManyElementsFromEntities",
     "<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY><!ENTITY e '<a/>'>]>\n<r>&e;&e;</r>",
     {"2:7 Element 'a' is not allowed in this context"}},
};

// Empty because the cases need no shared set-up. The class is there to give the table a suite of
// its own: StandaloneRules has the same parameter type, and one fixture for both would run each
// test body on both tables.
class ValidityMessages : public ::testing::TestWithParam<TValidityCase> {};

TEST_P(ValidityMessages, ReportedInOrderAtTheirPositions) {
  const TValidityCase& C = GetParam();
  TValidation V = Validate(C.Xml);
  // Checked apart from the list: a fatal error ends the load, and the list would then hold only
  // what was reported before it. A case that breaks well-formedness by mistake shows its message
  // here.
  EXPECT_EQ(V.Fatal, "");
  // Vector equality covers number, order and text. Columns count from 1: in <r><b/></r> the
  // refused b is reported at its name, column 5, and in <r a='2'/> the wrong value is reported at
  // its first character, column 7, after the six characters that end with the quote.
  EXPECT_EQ(V.Errors, C.Expected);
}

// The lambda names each test after its case; without it gtest would number them, and adding a case
// in the middle of the table would rename those after it.
INSTANTIATE_TEST_SUITE_P(Validation, ValidityMessages, ::testing::ValuesIn(ValidityCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// With expansion the entity's text is checked against the content model as if it stood in r
// itself. The first document therefore gives r exactly the one a that its model asks for, and the
// second gives it text before that a.
TEST(Validation, EntitiesExpandedInPlaceAreCheckedAsContent) {
  TDOMParseOptions O;
  O.ExpandEntities = true;
  TValidation V = Validate("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY><!ENTITY e '<a/>'>]>\n<r>&e;</r>", O);
  EXPECT_EQ(V.Errors, TStrings{});
  V = Validate("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY><!ENTITY e 'x'>]>\n<r>&e;<a/></r>", O);
  // An assertion that ends the test, since the next line reads the first element. Only the message
  // of that first error is checked, so its position and any later errors are left open.
  ASSERT_FALSE(V.Errors.empty());
  EXPECT_NE(V.Errors[0].find("Character data is not allowed in element-only content"), std::string::npos);
}

// Errors in an entity's text are reported once for each place it is read: in place when
// expanded, once for the entity node otherwise.
TEST(Validation, EntityTextReportedOncePerReading) {
  // The expected position lies in the declaration, not at a reference: the DOCTYPE opening takes
  // 13 characters, the element declaration 16 and the entity declaration up to its quote 12, so
  // the entity's text starts at column 42 and the name b is at 43.
  const char* Xml = "<!DOCTYPE r [<!ELEMENT r ANY><!ENTITY e '<b/>'>]>\n<r>&e;&e;</r>";
  TDOMParseOptions O;
  O.ExpandEntities = true;
  // The count constructor of the vector gives two equal entries, one for each reference.
  EXPECT_EQ(Validate(Xml, O).Errors, TStrings(2, "1:43 Using undeclared element 'b'"));
  // Two references still give one error here, because the text is read once, for the entity node,
  // and using that node again does not report it a second time.
  EXPECT_EQ(Validate(Xml).Errors, TStrings(1, "1:43 Using undeclared element 'b'"));
}

// The document breaks its model in several ways at once: text and an undeclared element with an
// undeclared attribute, where r allows a single a. Loading it with and without validation must
// still render the same tree.
TEST(Validation, ErrorsLeaveTheTreeAsItIs) {
  const char* Xml = "<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r>x<b c='1'/></r>";
  TValidation V = Validate(Xml);
  EXPECT_FALSE(V.Errors.empty());
  EXPECT_EQ(Render(V.Doc.get()), Render(LoadText(Xml).Doc.get()));
  // Without a handler the errors vanish and the load succeeds.
  TDOMParseOptions O;
  O.Validate = true;
  // Failed stands for a fatal error only, so it must stay false although the document is invalid.
  TLoadResult R = LoadText(Xml, O);
  EXPECT_FALSE(R.Failed);
  // Comparing two loads would not notice content missing from both, so the tree is spelled out
  // once: the text, the element b and its attribute are all still there.
  EXPECT_EQ(Render(R.Doc.get()), "#10 r{\"x\" b[c=1]}");
}

// A handler may throw a type of its own. The exception must pass through ParseStream unchanged,
// neither swallowed nor turned into an EXMLReadError.
TEST(Validation, AHandlerThatRaisesEndsTheParse) {
  TDOMParser Parser;
  Parser.Options.Validate = true;
  Parser.OnError = [](EXMLReadError& E) {
    // Only validity errors raise, so a report of another severity cannot end the parse before the
    // one this test waits for.
    if (E.FSeverity == esError)
      throw std::runtime_error(E.FErrorMessage);
  };
  TMemoryStream Stream(std::string("<r/>"));
  // Starts as null so that the delete at the end is valid even if the parser raised before storing
  // a document.
  TXMLDocument* Doc = nullptr;
  // EXPECT_THROW checks the type but gives no access to the exception, so the inner handler checks
  // the text and throws again. Without that second throw the macro would see no exception and
  // fail.
  EXPECT_THROW(
      {
        try {
          Parser.ParseStream(Stream, "file:///t.xml", Doc);
        } catch (const std::runtime_error& E) {
          // The missing DTD is reported before the undeclared root, as the NoDTD case shows, so
          // this text proves that the very first error ended the parse.
          EXPECT_STREQ(E.what(), "Missing DTD");
          throw;
        }
      },
      std::runtime_error);
  // ParseStream leaves the document to its caller, here as in Validate, which puts it into a
  // unique_ptr.
  delete Doc;
}

TEST(Validation, IgnorableWhitespaceIsFlaggedWhenKept) {
  TDOMParseOptions O;
  O.PreserveWhitespace = true;
  TValidation V = Validate("<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a (#PCDATA)>]><r> <a> </a> </r>", O);
  EXPECT_EQ(V.Errors, TStrings{});
  // Whether a blank is ignorable depends on the parent's model. The two blanks directly in r,
  // which has element content, carry the tilde; the blank in a, which allows character data, is
  // ordinary text and has none.
  EXPECT_EQ(Render(V.Doc.get()), "#10 r{~\" \" a{\" \"} ~\" \"}");
}

// ---- IDs ----

TEST(Validation, TheIDMapGoesToTheDocument) {
  TValidation V = Validate(
      "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a EMPTY><!ATTLIST a id ID #IMPLIED>]>"
      "<r><a id='x'/><a id=' y '/></r>");
  EXPECT_EQ(V.Errors, TStrings{});
  THashTable* IDs = V.Doc->FIDList;
  ASSERT_NE(IDs, nullptr);
  EXPECT_EQ(IDs->Count(), 2u);
  // The elements are written without whitespace between them, so the first child and its next
  // sibling are the two a elements.
  TDOMNode* First = V.Doc->GetDocumentElement()->GetFirstChild();
  EXPECT_EQ(IDs->Get(u"x", 1), First);
  EXPECT_EQ(IDs->Get(u"y", 1), First->GetNextSibling());  // the normalised value
}

// The attribute is declared as an ID and has a value, so the null map comes from validation being
// off and not from a lack of IDs.
TEST(Validation, WithoutValidationNoIDMapIsBuilt) {
  TLoadResult R = LoadText("<!DOCTYPE r [<!ATTLIST r id ID #IMPLIED>]><r id='x'/>");
  ASSERT_FALSE(R.Failed);
  EXPECT_EQ(R.Doc->FIDList, nullptr);
}

TEST(Validation, ManyIDsAndReferences) {
  std::string Xml = "<!DOCTYPE r [<!ELEMENT r (a*)><!ELEMENT a EMPTY><!ATTLIST a id ID #REQUIRED p IDREF #IMPLIED>]><r>";
  const int N = 2000;
  // 7919 shares no factor with 2000, so the references run through all the IDs, each used once, in
  // scattered order. Element 1 refers forward to i1919 and element 1999 back to i81, so both
  // directions are met many times.
  for (int I = 0; I < N; ++I)
    Xml += "<a id='i" + std::to_string(I) + "' p='i" + std::to_string((I * 7919) % N) + "'/>";
  Xml += "<a id='last' p='none'/></r>";
  TValidation V = Validate(Xml);
  // The document is one line of ASCII, so a column is an index plus one. The value none is
  // followed by 7 characters, the quote, the tag's end and the root's end tag; it starts at index
  // size - 11, which is column size - 10.
  EXPECT_EQ(V.Errors, TStrings{"1:" + std::to_string(Xml.size() - 10) + " The ID 'none' does not match any element"});
  EXPECT_EQ(V.Doc->FIDList->Count(), uint32_t(N + 1));
}

// With entities kept as references, the IDs of an entity's content are those of its copies
// in the document.
TEST(Validation, IDsInsideEntityReferences) {
  const std::string Dtd =
      "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT a EMPTY><!ATTLIST a id ID #IMPLIED p IDREFS #IMPLIED>"
      "<!ENTITY e \"<a id='x'/>\"><!ENTITY twice \"<a id='y'/><a id='y' p='z'/>\">]>\n";
  // The reference to x comes before the entity that supplies the ID, so it can be resolved only
  // after the content of the reference node is in place.
  TValidation V = Validate(Dtd + "<r><a p='x'/>&e;</r>");
  EXPECT_EQ(V.Errors, TStrings{});
  TDOMNode* Ref = V.Doc->GetDocumentElement()->GetLastChild();
  ASSERT_NE(V.Doc->FIDList, nullptr);
  // The map must lead to the copy below the reference node, which is part of the document's tree,
  // and not to the element in the entity's own content.
  EXPECT_EQ(V.Doc->FIDList->Get(u"x", 1), Ref->GetFirstChild());

  // Each reference makes its own copy of the element, so the second one repeats the ID. The error
  // stands at the second reference: the start tag takes columns 1 to 3 and the first reference 4
  // to 6.
  EXPECT_EQ(Validate(Dtd + "<r>&e;&e;</r>").Errors, TStrings{"2:7 The ID 'x' is not unique"});
  // Both errors take the position of the reference, not of the entity's text. The extra
  // parentheses around the expected list are needed because the preprocessor would take the comma
  // between its braces for one between macro arguments.
  EXPECT_EQ(Validate(Dtd + "<r>&twice;</r>").Errors,
            (TStrings{"2:4 The ID 'y' is not unique", "2:4 The ID 'z' does not match any element"}));
}

// ---- Standalone documents ----

// Declarations read from a parameter entity count as external.
const TValidityCase StandaloneCases[] = {
    {"NormalisedExternalAttribute",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % d '<!ATTLIST r a NMTOKEN #IMPLIED>'>%d;"
     "<!ELEMENT r EMPTY>]>\n<r a=' x '/>",
     {"2:7 Standalone constraint violation"}},
    {"DefaultOfExternalAttribute",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % d '<!ATTLIST r a NMTOKEN \"x\">'>%d;"
     "<!ELEMENT r EMPTY>]>\n<r/>",
     {"2:5 Standalone constraint violation"}},
    {"DefaultOfExternalCDATAAttribute",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % d '<!ATTLIST r a CDATA \"x\">'>%d;"
     "<!ELEMENT r EMPTY>]>\n<r/>",
     {"2:5 Standalone constraint violation"}},
    {"ExternalAttributeWrittenOut",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % d '<!ATTLIST r a NMTOKEN \"x\">'>%d;"
     "<!ELEMENT r EMPTY>]>\n<r a='x'/>",
     {}},
    {"WhitespaceInExternalElementContent",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % d '<!ELEMENT r (a)*>'>%d;"
     "<!ELEMENT a EMPTY>]>\n<r><a/> <a/></r>",
     {"2:8 Standalone constriant violation"}},
    {"WhitespaceAfterTheStartTag",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % d '<!ELEMENT r (a)*>'>%d;"
     "<!ELEMENT a EMPTY>]>\n<r> <a/></r>",
     {"2:2 Standalone constriant violation"}},
    {"InternalDeclarationsAreFine",
     "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>"
     "<!ATTLIST a b NMTOKEN 'x'>]>\n<r><a/> <a b=' y'/></r>",
     {}},
    {"NotStandalone",
     "<!DOCTYPE r [<!ENTITY % d '<!ELEMENT r (a)*><!ATTLIST a b NMTOKEN \"x\">'>%d;"
     "<!ELEMENT a EMPTY>]>\n<r><a/> <a b=' y'/></r>",
     {}},
};

// Takes the same case type as ValidityMessages but its own table, so case names need to be unique
// only within each of the two.
class StandaloneRules : public ::testing::TestWithParam<TValidityCase> {};

TEST_P(StandaloneRules, Reported) {
  const TValidityCase& C = GetParam();
  TValidation V = Validate(C.Xml);
  EXPECT_EQ(V.Fatal, "");
  // An error about a written value stands at the value, column 7 in <r a=' x '/>. A default has no
  // place in the content, so its error stands just after the tag that lacks the attribute: <r/>
  // ends at column 4, which gives 2:5.
  EXPECT_EQ(V.Errors, C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Validation, StandaloneRules, ::testing::ValuesIn(StandaloneCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Default attributes, with validation off ----

struct TDefaultsCase {
  const char* Name;
  const char* Xml;
  // The tree as Render writes it: attributes in square brackets, children in braces, an ampersand
  // before the name of an entity reference.
  const char* Tree;
};

// Implied and required attributes that are not written add nothing, and a missing required one is
// no error here. A default is normalised by its type, so ' t ' of type NMTOKEN becomes t. In the
// case with the entity, the inner a has its own n, which must not keep the outer a from getting
// its default.
const TDefaultsCase DefaultsCases[] = {
    {"DefaultAndFixedAdded", "<!DOCTYPE r [<!ATTLIST r a CDATA 'x' b CDATA #FIXED 'y' c CDATA #IMPLIED d CDATA #REQUIRED>]><r/>",
     "#10 r[a=x b=y]"},
    {"WrittenValueWins", "<!DOCTYPE r [<!ATTLIST r a CDATA 'x'>]><r a='w'/>", "#10 r[a=w]"},
    {"EveryElement", "<!DOCTYPE r [<!ATTLIST a n NMTOKEN ' t '>]><r><a/><a n='u'/><a/></r>",
     "#10 r{a[n=t] a[n=u] a[n=t]}"},
    {"AfterAnEntityWithTheSameElement",
     "<!DOCTYPE r [<!ATTLIST a n CDATA 'd'><!ENTITY e '<a n=\"1\"/>'>]><r><a>&e;</a><a n='2'/></r>",
     "#10 r{a[n=d]{&e{a[n=1]}} a[n=2]}"},
    {"EntityInTheDefault", "<!DOCTYPE r [<!ENTITY e 'E'><!ATTLIST r a CDATA 'x&e;y'>]><r/>", "#10 r[a=xEy]"},
};

class DefaultAttributes : public ::testing::TestWithParam<TDefaultsCase> {};

TEST_P(DefaultAttributes, AddedWithoutValidation) {
  // No options are passed, so validation is off and what is added comes from reading the DTD
  // alone.
  TLoadResult R = LoadText(GetParam().Xml);
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(Render(R.Doc.get()), GetParam().Tree);
}

INSTANTIATE_TEST_SUITE_P(Validation, DefaultAttributes, ::testing::ValuesIn(DefaultsCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Plain TEST uses the suite name only as a name, not as the fixture class above. These tests run
// as DefaultAttributes, the table as Validation/DefaultAttributes, so a filter on
// DefaultAttributes.* leaves the table out.
TEST(DefaultAttributes, AreNotSpecified) {
  TLoadResult R = LoadText("<!DOCTYPE r [<!ATTLIST r a CDATA #FIXED '1' b CDATA '2'>]><r b='3'/>");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* Root = R.Doc->GetDocumentElement();
  // The cast keeps a null pointer null, so the assertions after it still catch an attribute that
  // was not found.
  auto* A = static_cast<TDOMAttr*>(Root->GetAttributes()->GetNamedItem(u"a"));
  auto* B = static_cast<TDOMAttr*>(Root->GetAttributes()->GetNamedItem(u"b"));
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  // A #FIXED value counts as unspecified when it comes from the DTD, while b is specified because
  // the tag writes it, although b has a default as well.
  EXPECT_FALSE(A->GetSpecified());
  EXPECT_TRUE(B->GetSpecified());
  EXPECT_EQ(A->GetNodeValue(), u"1");
}

// The entity named in a default value is declared before any document type node exists; its
// content must still reach the attribute's entity-reference child.
TEST(DefaultAttributes, EntityReferenceChildHasTheEntitysContent) {
  TLoadResult R = LoadText("<!DOCTYPE r [<!ENTITY e 'E'><!ATTLIST r a CDATA 'x&e;'>]><r/>");
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* A = R.Doc->GetDocumentElement()->GetAttributes()->GetNamedItem(u"a");
  ASSERT_NE(A, nullptr);
  // The default begins with x, so the attribute's first child is that text and the reference is
  // the second.
  TDOMNode* Ref = A->GetFirstChild()->GetNextSibling();
  ASSERT_NE(Ref, nullptr);
  EXPECT_EQ(Ref->GetNodeType(), ENTITY_REFERENCE_NODE);
  ASSERT_NE(Ref->GetFirstChild(), nullptr);
  EXPECT_EQ(Ref->GetFirstChild()->GetNodeValue(), u"E");
}

// The document itself writes no namespace declaration. The binding of p comes only from a default
// attribute, and it must be in force both for the child p:c and for p:a, another default on the
// very element that declares the prefix.
TEST(DefaultAttributes, NamespaceDeclarationsAndPrefixes) {
  TDOMParseOptions O;
  O.Namespaces = true;
  TLoadResult R = LoadText(
      "<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA 'urn:p' p:a CDATA 'v'>]><r><p:c/></r>", O);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* Root = R.Doc->GetDocumentElement();
  EXPECT_EQ(static_cast<TDOMElement*>(Root->GetFirstChild())->GetNamespaceURI(), u"urn:p");
  TDOMNode* A = Root->GetAttributes()->GetNamedItem(u"p:a");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->GetNamespaceURI(), u"urn:p");
}

}  // namespace
}  // namespace skarvel::testing
