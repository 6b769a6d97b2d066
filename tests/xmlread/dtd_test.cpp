// The document type declaration: what the internal and external subsets accept, every fatal
// error with its message and position, what the declarations record in the DTD model (and
// what repeated declarations do not), validity errors of the DTD, conditional sections of the
// external subset, and hostile shapes (deep content models, long lists).
#include <gtest/gtest.h>

#include "dtdhelper.h"

namespace skarvel::testing {
namespace {

// Loads without asking for validation, so inputs whose external subset cannot be found, or whose
// entity value names an undefined entity, still have to succeed. Several cases sit at the edge of
// the grammar: an ATTLIST with no attributes, (#PCDATA) with and without its star, a "]>" inside a
// comment or processing instruction that must not end the subset, and a parameter entity holding a
// whole declaration.
TEST(DTDParse, AcceptedDeclarations) {
  const char* Cases[] = {
      "<!DOCTYPE r><r/>",
      "<!DOCTYPE r[<!ELEMENT r EMPTY>]><r/>",
      "<!DOCTYPE r [ ]><r/>",
      "<!DOCTYPE r PUBLIC '-//A//B' 'missing.dtd'><r/>",
      "<!DOCTYPE r SYSTEM \"missing.dtd\" [<!ELEMENT r ANY>]><r/>",
      "<!DOCTYPE r [<!ELEMENT e (#PCDATA)>]><r/>",
      "<!DOCTYPE r [<!ELEMENT e (#PCDATA)*>]><r/>",
      "<!DOCTYPE r [<!ELEMENT e ( #PCDATA | a | b )* >]><r/>",
      "<!DOCTYPE r [<!ELEMENT r ((a|b)+,c?,(d,e)*)*>]><r/>",
      "<!DOCTYPE r [<!ELEMENT r (a)>]><r/>",
      "<!DOCTYPE r [<!ATTLIST e>]><r/>",
      "<!DOCTYPE r [<!ATTLIST e a CDATA #IMPLIED b ID #REQUIRED c (x|y) 'x' d NOTATION (n) #IMPLIED>]><r/>",
      "<!DOCTYPE r [<!ATTLIST e a CDATA #FIXED 'v' b NMTOKENS '  p  q '>]><r/>",
      "<!DOCTYPE r [<!ENTITY e \"&undefined;\">]><r/>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.xml'><!ENTITY f PUBLIC 'p' 'f.xml' NDATA n>]><r/>",
      "<!DOCTYPE r [<!ENTITY % p 'x'><!ENTITY % q SYSTEM 'q.ent'>]><r/>",
      "<!DOCTYPE r [<!NOTATION n PUBLIC \"p\"><!NOTATION m SYSTEM 'm'><!NOTATION o PUBLIC 'p' 's'>]><r/>",
      "<!DOCTYPE r [<!-- comment ]> --><?pi ]> ?>]><r/>",
      "<!DOCTYPE r [<!ENTITY % p '<!ELEMENT r ANY>'> %p;]><r/>",
      "<!DOCTYPE r [\r\n<!ELEMENT r ANY>\r\n]>\r\n<r/>",
  };
  for (const char* Xml : Cases) {
    TLoadResult R = LoadText(Xml);
    EXPECT_FALSE(R.Failed) << Xml << ": " << R.Message;
    // Even a bare "<!DOCTYPE r>" with neither subset nor identifier must leave a DTD model on the
    // document, so the pointer is checked for every case, not only for those that declare
    // something.
    EXPECT_NE(ModelOf(R.Doc.get()), nullptr) << Xml;
  }
}

// Columns count from 1 and mostly name the offending character or the first character of the
// offending token. In the "(#PCDATA|a)" case the declaration starts at 14, the group's "(" is at
// 26, its ")" at 36, and the missing "*" is reported at 37, where ">" stands instead. A misplaced
// DOCTYPE is reported just after its "<!", and an unclosed or illegal literal at the first
// character after its opening quote, so the "a{b" public literal gives 35 and not the column of
// the brace.
TEST(DTDParse, FatalErrorsAndPositions) {
  // "<!DOCTYPE r [" takes columns 1 to 13; a declaration's "<" is at column 14.
  const TErrorCase Cases[] = {
      {"<!DOCTYPE r><!DOCTYPE r><r/>", "Markup declaration is not allowed here", 1, 15},
      {"<r><!DOCTYPE r></r>", "Markup declaration is not allowed here", 1, 6},
      {"<!DOCTYPE r [ <![INCLUDE[ <!ELEMENT r ANY> ]]> ]><r/>",
       "Conditional sections are not allowed in internal subset", 1, 16},
      {"<!DOCTYPE r [<!ELEMENT e (#PCDATA|a)>]><r/>", "Expected \"*\"", 1, 37},
      {"<!DOCTYPE r [<!ELEMENT e (a,b|c)>]><r/>", "Expected \",\"", 1, 30},
      {"<!DOCTYPE r [<!ELEMENT e (a|b,c)>]><r/>", "Expected \"|\"", 1, 30},
      {"<!DOCTYPE r [<!ELEMENT e (a b)>]><r/>", "Expected pipe or comma delimiter", 1, 29},
      {"<!DOCTYPE r [<!ELEMENT e ((a|b),(c d))>]><r/>", "Expected pipe or comma delimiter", 1, 36},
      {"<!DOCTYPE r [<!ELEMENT e foo>]><r/>", "Invalid content specification", 1, 26},
      {"<!DOCTYPE r [<!ELEMENT e(a)>]><r/>", "Expected whitespace", 1, 25},
      {"<!DOCTYPE r [<!ATTLIST e a CDATA>]><r/>", "Expected whitespace", 1, 33},
      {"<!DOCTYPE r [<!ATTLIST e a CDATAX #IMPLIED>]><r/>", "Illegal attribute type for 'a'", 1, 28},
      {"<!DOCTYPE r [<!ATTLIST e a FOO #IMPLIED>]><r/>", "Illegal attribute type for 'a'", 1, 28},
      {"<!DOCTYPE r [\n  <!ATTLIST r a (x|y) #BAD>\n]><r/>", "Expected single or double quote", 2, 23},
      {"<!DOCTYPE r [<!ENTITY e \"a%pe;b\">]><r/>", "PE reference not allowed here in internal subset", 1, 27},
      {"<!DOCTYPE r [<!ENTITY e PUBLIC \"p\">]><r/>", "Expected single or double quote", 1, 35},
      {"<!DOCTYPE r [<!ENTITY e PUBLIC \"p\"\"s\">]><r/>", "Expected whitespace", 1, 35},
      {"<!DOCTYPE r [<!NOTATION n PUBLIC \"a{b\">]><r/>", "Illegal Public ID literal", 1, 35},
      {"<!DOCTYPE r [<!NOTATION n PUBLIC \"a\tb\">]><r/>", "Illegal Public ID literal", 1, 35},
      {"<!DOCTYPE r [<!NOTATION n >]><r/>", "Expected external or public ID", 1, 27},
      {"<!DOCTYPE r [<!ENTITY e >]><r/>", "Expected entity value or external ID", 1, 25},
      {"<!DOCTYPE r [<!ENTITY e \"abc>]><r/>", "Literal has no closing quote", 1, 26},
      {"<!DOCTYPE r [<!ENTITY e SYSTEM 'e'NDATA n>]><r/>", "Expected whitespace", 1, 35},
      {"<!DOCTYPE r [<!FOO>]><r/>", "Illegal markup declaration", 1, 16},
      {"<!DOCTYPE r [ x ]><r/>", "Illegal character in DTD", 1, 15},
      {"<!DOCTYPE r [<!ELEMENT r ANY>]x><r/>", "Expected \">\"", 1, 31},
      {"<!DOCTYPE r [<!ELEMENT r ANY x>]><r/>", "Expected \">\"", 1, 30},
      // Inside a declaration of the internal subset itself a "%" is no reference; the
      // declaration's own syntax refuses it.
      {"<!DOCTYPE r [<!ENTITY % p 'x'><!ELEMENT %p; ANY>]><r/>", "Name starts with invalid character", 1, 41},
      {"<!DOCTYPE r [<!ATTLIST e a CDATA '<'>]><r/>", "Character '<' is not allowed in attribute value", 1, 35},
      {"<!DOCTYPEr><r/>", "Expected whitespace", 1, 10},
      {"<!DOCTYPE r PUBLIC 'a' ><r/>", "Expected single or double quote", 1, 24},
      {"<!DOCTYPE r [<!ENTITY %p 'x'>]><r/>", "Expected whitespace", 1, 24},
      // NDATA belongs to general entities only.
      {"<!DOCTYPE r [<!ENTITY % p SYSTEM 'x' NDATA n>]><r/>", "Expected \">\"", 1, 38},
      {"<!DOCTYPE r [<!ATTLIST e a (x|) #IMPLIED>]><r/>", "Name starts with invalid character", 1, 31},
      {"<!DOCTYPE r [<!ATTLIST e a NOTATION(x) #IMPLIED>]><r/>", "Expected whitespace", 1, 36},
      {"<!DOCTYPE r [<!ATTLIST e a CDATA #FIXED'x'>]><r/>", "Expected whitespace", 1, 40},
      {"<!DOCTYPE r [<!ATTLIST e a CDATA #FIXD 'x'>]><r/>", "Expected single or double quote", 1, 34},
  };
  // The table is order-free, since each entry is a whole document of its own. In the group cases
  // the first separator fixes the kind of group, so "(a,b|c)" asks for a comma at the pipe and
  // "(a|b,c)" for a pipe at the comma, both at column 30. An unknown word after "#" is taken for
  // the start of a default value, hence the complaint about a missing quote.
  ExpectFatalErrors(Cases);
}

// The error is placed at the start of the name, not at its colon: in "<!ENTITY a:b" the name
// begins at column 23, and the two characters more of "<!NOTATION" move it to 25.
TEST(DTDParse, ColonsInEntityAndNotationNamesWithNamespaces) {
  TDOMParseOptions NS;
  NS.Namespaces = true;
  const TErrorCase Cases[] = {
      {"<!DOCTYPE r [<!ENTITY a:b 'x'>]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 23},
      {"<!DOCTYPE r [<!NOTATION a:b SYSTEM 'x'>]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 25},
  };
  ExpectFatalErrors(Cases, NS);
  // The same entity declaration loaded without the option must pass, because plain XML 1.0 allows
  // a colon in a name and only the namespace rules forbid it here.
  EXPECT_FALSE(LoadText("<!DOCTYPE r [<!ENTITY a:b 'x'>]><r/>").Failed) << "only with namespaces";
}

// The refusal comes as soon as the declaration is recognised, at column 3 just after "<!", before
// the name or a subset is read.
TEST(DTDParse, DisallowDoctype) {
  TDOMParseOptions O;
  O.DisallowDoctype = true;
  const TErrorCase Cases[] = {
      {"<!DOCTYPE r><r/>", "Document type is prohibited by parser settings", 1, 3},
  };
  ExpectFatalErrors(Cases, O);
  // The option must refuse the declaration alone; a document that has none still loads under the
  // same settings.
  EXPECT_FALSE(LoadText("<r/>", O).Failed);
}

TEST(DTDModelFromParse, DocumentTypeAndInternalSubsetText) {
  // The subset spans several refills of the decoding buffer; its text is kept exactly, less
  // the carriage returns.
  std::string Subset = "\r\n<!-- a comment -->\r\n<!ENTITY % p 'x'>";
  // Adds 6190 characters: each round gives 18 plus the digits of its number, so 10 rounds of 19,
  // 90 of 20 and 200 of 21. Shortening the loop could leave the subset inside one buffer, and the
  // joins between refills would go untested.
  for (int I = 0; I < 300; ++I)
    Subset += "\r\n<!ELEMENT e" + std::to_string(I) + " ANY>";
  TLoadResult R = LoadText("<!DOCTYPE r PUBLIC 'pub  id' 'sys.dtd' [" + Subset + "]><r/>");
  ASSERT_FALSE(R.Failed) << R.Message;
  TDTDModel* M = ModelOf(R.Doc.get());
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->FName, u"r");
  EXPECT_EQ(M->FPublicID, u"pub id") << "public literals are normalised";
  EXPECT_EQ(M->FSystemID, u"sys.dtd");
  std::string Expected;
  // Every carriage return in the subset stands before a line feed, so dropping them all gives the
  // same text as XML's line end rule, which turns each such pair into one line feed. A lone
  // carriage return added to the input would break this shortcut, since it would have to become a
  // line feed.
  for (char C : Subset)
    if (C != '\r')
      Expected += C;
  EXPECT_EQ(UTF16ToUTF8(M->FInternalSubset), Expected);
}

// The rendering lists the document's children in order; "#10" is the document type, 10 being the
// DOM's number for that node type. The instruction b is written inside the subset but comes out
// between a and the document type, while d, which follows the declaration, stays after it. The
// comment in the subset does not appear in the rendering.
TEST(DTDModelFromParse, ProcessingInstructionsOfTheDTDPrecedeTheDocumentType) {
  TLoadResult R = LoadText("<?a?><!DOCTYPE r [<?b x?><!--c-->]><?d?><r/>");
  ASSERT_FALSE(R.Failed) << R.Message;
  EXPECT_EQ(Render(R.Doc.get()), "?a\"\" ?b\"x\" #10 ?d\"\" r");
}

TEST(DTDModelFromParse, ElementDeclarationsAndContentModels) {
  TLoadResult R = LoadText(
      "<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT m (#PCDATA|a|b)*><!ELEMENT p (#PCDATA)>"
      "<!ELEMENT c (a|(b,c)+)?><!ELEMENT x EMPTY><!ELEMENT y ANY><!ELEMENT x ANY>]><r/>");
  ASSERT_FALSE(R.Failed) << R.Message;
  TXMLDocument* Doc = R.Doc.get();

  // A content model refers to element declarations directly, so naming "a" inside the model of r
  // is enough to create an entry for it. The particle must point at the very object a lookup by
  // name returns, otherwise a later declaration of "a" would not be seen through the model.
  TElementDecl* RD = ElementDeclOf(Doc, u"r");
  ASSERT_NE(RD, nullptr);
  EXPECT_EQ(RD->FContentType, ecChildren);
  EXPECT_FALSE(RD->FExternallyDeclared);
  ASSERT_NE(RD->FContentModel, nullptr);
  EXPECT_EQ(RD->FContentModel->FKind, pkSequence) << "a one-member group is a sequence";
  ASSERT_EQ(RD->FContentModel->GetChildCount(), 1);
  EXPECT_EQ(RD->FContentModel->GetChild(0)->FElementDef, ElementDeclOf(Doc, u"a"));

  // #PCDATA is not stored as a particle: "(#PCDATA|a|b)*" gives a choice with two children, and
  // mixed content is told apart by the content type alone.
  TElementDecl* MD = ElementDeclOf(Doc, u"m");
  EXPECT_EQ(MD->FContentType, ecMixed);
  EXPECT_EQ(MD->FContentModel->FKind, pkChoice);
  EXPECT_EQ(MD->FContentModel->FQuant, pqZeroOrMore);
  EXPECT_EQ(MD->FContentModel->GetChildCount(), 2);

  // "(#PCDATA)" is written without a star, yet its model reads as zero-or-more with no children,
  // the same quantifier the starred mixed forms have.
  TElementDecl* PD = ElementDeclOf(Doc, u"p");
  EXPECT_EQ(PD->FContentType, ecMixed);
  EXPECT_EQ(PD->FContentModel->GetChildCount(), 0);
  EXPECT_EQ(PD->FContentModel->FQuant, pqZeroOrMore);

  // Traces "(a|(b,c)+)?": the outer choice carries the "?", its second child is the sequence that
  // carries the "+", and that sequence points back to the choice. The quantifier belongs to the
  // group it follows, not to the group's last member.
  TContentParticle* CM = ElementDeclOf(Doc, u"c")->FContentModel.get();
  EXPECT_EQ(CM->FKind, pkChoice);
  EXPECT_EQ(CM->FQuant, pqOptional);
  ASSERT_EQ(CM->GetChildCount(), 2);
  TContentParticle* Seq = CM->GetChild(1);
  EXPECT_EQ(Seq->FKind, pkSequence);
  EXPECT_EQ(Seq->FQuant, pqOneOrMore);
  EXPECT_EQ(Seq->GetChildCount(), 2);
  EXPECT_EQ(Seq->FParent, CM);

  EXPECT_EQ(ElementDeclOf(Doc, u"x")->FContentType, ecEmpty) << "the first declaration binds";
  EXPECT_EQ(ElementDeclOf(Doc, u"y")->FContentType, ecAny);
  // An element that is merely named is present but undeclared, which differs from a name the DTD
  // does not mention at all, where the lookup gives null.
  EXPECT_EQ(ElementDeclOf(Doc, u"a")->FContentType, ecUndeclared) << "named in a model only";
}

// Attribute a is defined three times, twice in the first list and once in the second, and only its
// first definition is kept. The second ATTLIST adds id2 and b to the same element instead of
// replacing it, so ten definitions remain, in the order they were first written. An enumeration
// such as (x|y) is recorded as a name token type with its list of words beside it.
TEST(DTDModelFromParse, AttributeDefinitions) {
  TLoadResult R = LoadText(
      "<!DOCTYPE r [<!ATTLIST e a CDATA \"x\" a CDATA \"y\" i IDREFS #IMPLIED t (x|y) \" x \""
      " n NMTOKENS '  p   q ' f CDATA #FIXED ' v ' id ID #REQUIRED k ENTITY #IMPLIED"
      " nt NOTATION (n1|n2) #IMPLIED>"
      "<!ATTLIST e id2 ID #IMPLIED a CDATA 'z' b ENTITIES #IMPLIED>]><r/>");
  ASSERT_FALSE(R.Failed) << R.Message;
  TXMLDocument* Doc = R.Doc.get();
  TElementDecl* E = ElementDeclOf(Doc, u"e");
  ASSERT_NE(E, nullptr);
  const struct {
    const char16_t* Name;
    TAttrDataType Type;
    TAttrDefault Default;
    const char16_t* Value;
  } Expected[] = {
      {u"a", dtCdata, adDefault, u"x"},       {u"i", dtIdRefs, adImplied, u""},
      {u"t", dtNmToken, adDefault, u"x"},     {u"n", dtNmTokens, adDefault, u"p q"},
      {u"f", dtCdata, adFixed, u" v "},       {u"id", dtId, adRequired, u""},
      {u"k", dtEntity, adImplied, u""},       {u"nt", dtNotation, adImplied, u""},
      {u"id2", dtId, adImplied, u""},         {u"b", dtEntities, adImplied, u""},
  };
  // Must stop the test on a mismatch: the loop below runs to the element's own count and uses the
  // same index in the table, so a larger count would read past the table's end.
  ASSERT_EQ(E->GetAttrDefCount(), int32_t(std::size(Expected))) << "repeated names are dropped";
  for (int32_t I = 0; I < E->GetAttrDefCount(); ++I) {
    TAttributeDef* D = E->AttrDefByIndex(I);
    EXPECT_EQ(D->FDefaultData->FQName->Key, Expected[I].Name);
    EXPECT_EQ(D->FDataType, Expected[I].Type) << UTF16ToUTF8(Expected[I].Name);
    EXPECT_EQ(D->FDefault, Expected[I].Default) << UTF16ToUTF8(Expected[I].Name);
    // Normalisation depends on the type. The token types lose outer spaces and have inner runs
    // reduced to one, so '  p   q ' becomes "p q", while the CDATA value ' v ' keeps both spaces.
    // Definitions with no default hold an empty text.
    EXPECT_EQ(D->FDefaultData->FValueText, Expected[I].Value) << UTF16ToUTF8(Expected[I].Name);
    EXPECT_FALSE(D->FExternallyDeclared);
  }
  EXPECT_EQ(E->AttrDefByIndex(2)->FEnumeration, (std::vector<DOMString>{u"x", u"y"}));
  EXPECT_EQ(E->AttrDefByIndex(7)->FEnumeration, (std::vector<DOMString>{u"n1", u"n2"}));
  // id2 is also of type ID and is kept in the list, at index 8, but the element's pointer must
  // stay on the first one, at index 5. Having two is a validity matter, and this load does not
  // validate.
  EXPECT_EQ(E->FIDAttr, E->AttrDefByIndex(5)) << "the first ID attribute";
  EXPECT_EQ(E->FNotationAttr, E->AttrDefByIndex(7));
  EXPECT_TRUE(E->FHasDefaults);
}

// A definition that fails halfway leaves the element without a pointer to it.
TEST(DTDModelFromParse, FailedAttributeDefinitionLeavesNoIDPointer) {
  // "#BAD" is met after the type ID has been read, the point at which an element could already
  // have been given its ID pointer.
  TLoadResult R = LoadText("<!DOCTYPE r [<!ATTLIST e a ID #BAD>]><r/>");
  ASSERT_TRUE(R.Failed);
  // A failed load still hands back the document with whatever the DTD had recorded so far. Here
  // the element entry exists, though its only attribute definition never completed and must not be
  // counted.
  ASSERT_NE(R.Doc, nullptr);
  TElementDecl* E = ElementDeclOf(R.Doc.get(), u"e");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->FIDAttr, nullptr);
  EXPECT_EQ(E->GetAttrDefCount(), 0);
}

TEST(DTDModelFromParse, EntityAndNotationDeclarations) {
  TLoadResult R = LoadText(
      "<!DOCTYPE r [\n<!ENTITY a \"1\"><!ENTITY a \"2\">\n  <!ENTITY v 'x&#60;&#x25;&amp;&e;\ny'>"
      "<!ENTITY ext PUBLIC '-//P' 'e.xml'><!ENTITY un SYSTEM 'u.gif' NDATA gif>"
      "<!NOTATION gif PUBLIC 'image/gif'><!NOTATION gif SYSTEM 'other'>]><r/>",
      {}, "file:///dir/t.xml");
  ASSERT_FALSE(R.Failed) << R.Message;
  TXMLDocument* Doc = R.Doc.get();
  TEntityDecl* A = EntityDeclOf(Doc, u"a");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->FReplacementText, u"1") << "the first declaration binds";
  TEntityDecl* V = EntityDeclOf(Doc, u"v");
  ASSERT_NE(V, nullptr);
  // &#60; and &#x25; are replaced when the declaration is read, giving "<" and "%", but &amp; and
  // &e; stay as written. That e is never declared does no harm, as nothing refers to v. The result
  // is 13 characters long, and the character count must match this replaced text, not the longer
  // literal.
  EXPECT_EQ(V->FReplacementText, u"x<%&amp;&e;\ny") << "character references are replaced, entity references kept";
  EXPECT_EQ(V->FCharCount, V->FReplacementText.size());
  EXPECT_EQ(V->FTextStart.Line, 3);
  EXPECT_EQ(V->FTextStart.LinePos, 15);
  EXPECT_EQ(V->FBaseURI, u"file:///dir/t.xml");
  EXPECT_FALSE(V->FIsParameter);
  EXPECT_FALSE(V->FExternallyDeclared);
  TEntityDecl* Ext = EntityDeclOf(Doc, u"ext");
  EXPECT_EQ(Ext->FPublicID, u"-//P");
  EXPECT_EQ(Ext->FSystemID, u"e.xml");
  EXPECT_EQ(EntityDeclOf(Doc, u"un")->FNotationName, u"gif");
  auto* Gif = static_cast<TNotationDecl*>(ModelOf(Doc)->GetNotations()->Get(u"gif", 3));
  ASSERT_NE(Gif, nullptr);
  EXPECT_EQ(Gif->FPublicID, u"image/gif");
  // The repeated gif declaration is dropped as a whole. Its system identifier must not fill the
  // one the first declaration left empty.
  EXPECT_EQ(Gif->FSystemID, u"");
}

// What counts is where the text is being read from, not which file it is in. All of this lies in
// the internal subset, yet what %decls; brings in is marked external, and the mark must end with
// the entity, so f, declared straight after the reference, is internal again.
TEST(DTDModelFromParse, DeclarationsFromParameterEntitiesCountAsExternal) {
  TLoadResult R = LoadText(
      "<!DOCTYPE r [<!ENTITY % decls '<!ELEMENT e ANY><!ATTLIST e a CDATA #IMPLIED>"
      "<!ENTITY g \"x\">'>%decls;<!ELEMENT f ANY>]><r/>");
  ASSERT_FALSE(R.Failed) << R.Message;
  TXMLDocument* Doc = R.Doc.get();
  EXPECT_TRUE(ElementDeclOf(Doc, u"e")->FExternallyDeclared);
  EXPECT_TRUE(ElementDeclOf(Doc, u"e")->AttrDefByIndex(0)->FExternallyDeclared);
  EXPECT_TRUE(EntityDeclOf(Doc, u"g")->FExternallyDeclared);
  EXPECT_FALSE(ElementDeclOf(Doc, u"f")->FExternallyDeclared);
  EXPECT_EQ(EntityDeclOf(Doc, u"decls"), nullptr) << "parameter entities are not in the model";
}

TEST(DTDValidity, ReportedOnlyWhenValidatingAndReadingGoesOn) {
  const struct {
    const char* Xml;
    const char* Message;
  } Cases[] = {
      {"<!DOCTYPE r SYSTEM 'missing.dtd'><r/>", "Unable to resolve external DTD subset"},
      {"<!DOCTYPE r [<!ELEMENT e ANY><!ELEMENT e EMPTY>]><r/>", "Duplicate declaration of element 'e'"},
      {"<!DOCTYPE r [<!ELEMENT e (#PCDATA|a|a)*>]><r/>", "Duplicate token in mixed section"},
      {"<!DOCTYPE r [<!ATTLIST e a (x|x) #IMPLIED>]><r/>", "Duplicate token in enumerated attibute declaration"},
      {"<!DOCTYPE r [<!ATTLIST e a NOTATION (n|n) #IMPLIED>]><r/>", "Duplicate token in NOTATION attribute declaration"},
      {"<!DOCTYPE r [<!ATTLIST e a ID #IMPLIED b ID #IMPLIED>]><r/>", "Only one attribute of type ID is allowed per element"},
      {"<!DOCTYPE r [<!ATTLIST e a NOTATION (n) #IMPLIED b NOTATION (n) #IMPLIED>]><r/>",
       "Only one attribute of type NOTATION is allowed per element"},
      {"<!DOCTYPE r [<!ELEMENT e EMPTY><!ATTLIST e a NOTATION (n) #IMPLIED>]><r/>",
       "NOTATION attributes are not allowed on EMPTY elements"},
      {"<!DOCTYPE r [<!ATTLIST e a ID 'x'>]><r/>", "An attribute of type ID cannot have a default value"},
      {"<!DOCTYPE r [<!NOTATION n SYSTEM 'a'><!NOTATION n SYSTEM 'b'>]><r/>", "Duplicate notation declaration: 'n'"},
      {"<!DOCTYPE r [%undeclared;]><r/>", "Undefined parameter entity 'undeclared' referenced"},
  };
  // Each input is loaded twice. Without validation there must be neither a failure nor any
  // validity report; with it the message must appear and the load must still succeed, which keeps
  // these apart from the fatal errors above.
  for (const auto& C : Cases) {
    TCollected Off = LoadCollecting(C.Xml);
    EXPECT_FALSE(Off.Result.Failed) << C.Xml << ": " << Off.Result.Message;
    EXPECT_TRUE(Off.Validity().empty()) << C.Xml;
    TCollected On = LoadCollecting(C.Xml, Validating());
    EXPECT_FALSE(On.Result.Failed) << C.Xml << ": " << On.Result.Message;
    EXPECT_TRUE(On.HasValidity(C.Message)) << C.Xml;
  }
}

// A repeated name or token is reported at its second occurrence: the first "<!ELEMENT e ANY>"
// fills columns 14 to 29, so the second e is at 40. A second ID or NOTATION attribute is reported
// at its type, not its name, which is why the ID case gives 42 while b itself is at 40.
TEST(DTDValidity, Positions) {
  const struct {
    const char* Xml;
    const char* Message;
    int32_t LinePos;
  } Cases[] = {
      {"<!DOCTYPE r [<!ELEMENT e ANY><!ELEMENT e EMPTY>]><r/>", "Duplicate declaration of element 'e'", 40},
      {"<!DOCTYPE r [<!ELEMENT e (#PCDATA|a|a)*>]><r/>", "Duplicate token in mixed section", 37},
      {"<!DOCTYPE r [<!ATTLIST e a ID #IMPLIED b ID #IMPLIED>]><r/>", "Only one attribute of type ID is allowed per element", 42},
      {"<!DOCTYPE r [%undeclared;]><r/>", "Undefined parameter entity 'undeclared' referenced", 14},
      {"<!DOCTYPE r [<!ATTLIST e a (x|x) #IMPLIED>]><r/>", "Duplicate token in enumerated attibute declaration", 31},
      {"<!DOCTYPE r [<!ATTLIST e a NOTATION (n|n) #IMPLIED>]><r/>", "Duplicate token in NOTATION attribute declaration",
       40},
      {"<!DOCTYPE r [<!ATTLIST e a NOTATION (n) #IMPLIED b NOTATION (n) #IMPLIED>]><r/>",
       "Only one attribute of type NOTATION is allowed per element", 52},
      {"<!DOCTYPE r [<!ELEMENT e EMPTY><!ATTLIST e a NOTATION (n) #IMPLIED>]><r/>",
       "NOTATION attributes are not allowed on EMPTY elements", 46},
      // at the default's first character, before its quote is read
      {"<!DOCTYPE r [<!ATTLIST e a ID 'x'>]><r/>", "An attribute of type ID cannot have a default value", 31},
      // the second declaration's last token is its system literal
      {"<!DOCTYPE r [<!NOTATION n SYSTEM 'a'><!NOTATION n SYSTEM 'b'>]><r/>", "Duplicate notation declaration: 'n'", 59},
      {"<!DOCTYPE r SYSTEM 'missing.dtd'><r/>", "Unable to resolve external DTD subset", 21},
      // the parameter entity's last token is its system literal, not the reference
      {"<!DOCTYPE r [<!ENTITY % p SYSTEM 'missing.ent'>%p;]><r/>", "Unable to resolve external entity 'p'", 35},
  };
  for (const auto& C : Cases) {
    TCollected On = LoadCollecting(C.Xml, Validating());
    // Without this flag a case whose message never came would pass, since the checks in the loop
    // run only on matching reports. When a message comes more than once, each report must have the
    // expected position.
    bool Seen = false;
    for (const TReport& Rep : On.Reports)
      if (Rep.Message == C.Message) {
        Seen = true;
        EXPECT_EQ(Rep.Line, 1) << C.Xml;
        EXPECT_EQ(Rep.LinePos, C.LinePos) << C.Xml;
      }
    EXPECT_TRUE(Seen) << C.Xml;
  }
}

// After an undeclared parameter entity the DTD may be incomplete: a document that is not
// standalone records no further declarations; a standalone one goes on recording. (A
// standalone document may not name an undeclared one in the internal subset's own text, so
// there the reference stands in an entity's text.)
TEST(DTDValidity, UndeclaredParameterEntityStopsRecording) {
  // In the second form &#37; becomes "%" when p's value is read, so p holds "%undeclared;" and the
  // reference is met only when %p; is expanded. A plain "%" could not be written there, because a
  // parameter entity reference inside an entity value of the internal subset is a fatal error.
  for (const char* Ref : {"%undeclared;", "<!ENTITY % p '&#37;undeclared;'>%p;"}) {
    const std::string Subset = std::string("[<!ENTITY a 'A'>") + Ref + "<!ENTITY b 'B'>]";
    TLoadResult Plain = LoadText("<!DOCTYPE r " + Subset + "><r/>");
    ASSERT_FALSE(Plain.Failed) << Plain.Message;
    // Recording stops at the reference and does not undo what came before: a stays known and only
    // b is lost. The load itself does not fail.
    EXPECT_NE(EntityDeclOf(Plain.Doc.get(), u"a"), nullptr) << Ref;
    EXPECT_EQ(EntityDeclOf(Plain.Doc.get(), u"b"), nullptr) << Ref;
  }
  TLoadResult Standalone = LoadText(
      "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY a 'A'>"
      "<!ENTITY % p '&#37;undeclared;'>%p;<!ENTITY b 'B'>]><r/>");
  ASSERT_FALSE(Standalone.Failed) << Standalone.Message;
  EXPECT_NE(EntityDeclOf(Standalone.Doc.get(), u"b"), nullptr);
}

TEST(DTDHostile, DeeplyNestedContentModelAndLongLists) {
  // Each pair of parentheses is one more level of particles, so reading, walking or releasing the
  // model with one call per level would need 100000 nested calls. The release is exercised too,
  // when the result goes out of scope.
  const int Depth = 100000;
  std::string Model = std::string(Depth, '(') + "a" + std::string(Depth, ')');
  TLoadResult R = LoadText("<!DOCTYPE r [<!ELEMENT r " + Model + ">]><r/>");
  ASSERT_FALSE(R.Failed) << R.Message;
  TContentParticle* P = ElementDeclOf(R.Doc.get(), u"r")->FContentModel.get();
  int Levels = 0;
  // Every one-member group has a single child, so the walk goes down one group at a time and ends
  // on the name particle for "a", having made exactly as many steps as there are groups. The walk
  // is a loop for the same reason of depth.
  while (P->GetChildCount() == 1 && P->FKind != pkName) {
    P = P->GetChild(0);
    ++Levels;
  }
  EXPECT_EQ(Levels, Depth);

  std::string Mixed = "(#PCDATA", Enum = "(", Attlist;
  for (int I = 0; I < 20000; ++I) {
    std::string N = "n" + std::to_string(I);
    Mixed += "|" + N;
    Enum += (I ? "|" : "") + N;
    Attlist += " " + N + " CDATA #IMPLIED";
  }
  // Validating switches on the duplicate checks, which is the point of the long lists: comparing
  // each of 20000 tokens with all those before it would take about 200 million comparisons per
  // list. The attribute list is given twice, so that every name in the second copy must be found
  // and dropped.
  TCollected C = LoadCollecting("<!DOCTYPE r [<!ELEMENT m " + Mixed + ")*><!ATTLIST e t " + Enum +
                                    ") #IMPLIED><!ATTLIST e" + Attlist + "><!ATTLIST e" + Attlist + ">]><r/>",
                                Validating());
  ASSERT_FALSE(C.Result.Failed) << C.Result.Message;
  EXPECT_FALSE(C.HasValidity("Duplicate token in mixed section"));
  EXPECT_FALSE(C.HasValidity("Duplicate token in enumerated attibute declaration"));
  EXPECT_EQ(ElementDeclOf(C.Result.Doc.get(), u"m")->FContentModel->GetChildCount(), 20000);
  // The 20000 listed names plus t from the separate enumeration; the second copy of the list adds
  // nothing.
  EXPECT_EQ(ElementDeclOf(C.Result.Doc.get(), u"e")->GetAttrDefCount(), 20001);
}

// ---- The external subset ----

class ExternalSubset : public ::testing::Test {
protected:
  TTempFolder Folder;

  // Writes the two files anew and loads the document, so tests can call it in a loop with a
  // different subset each time. The DTD lies one folder below the document that names it by a
  // relative path; its URI therefore differs from the document's in more than the file name, which
  // the base URI and error checks rely on.
  TCollected LoadWithSubset(const std::string& Subset, TDOMParseOptions Options = {}) {
    Folder.Write("sub/ext.dtd", Subset);
    Folder.Write("doc.xml", "<!DOCTYPE r SYSTEM 'sub/ext.dtd'><r/>");
    return LoadFileCollecting(Folder, "doc.xml", Options);
  }
};

TEST_F(ExternalSubset, DeclarationsAndTextDeclaration) {
  TCollected C = LoadWithSubset("<?xml version='1.0' encoding='ISO-8859-1'?>\n<!ELEMENT r ANY>\n"
                                "<!ENTITY e 'caf\xe9'><!ATTLIST r a CDATA 'd'>");
  ASSERT_FALSE(C.Result.Failed) << C.Result.What;
  TXMLDocument* Doc = C.Result.Doc.get();
  EXPECT_EQ(ElementDeclOf(Doc, u"r")->FContentType, ecAny);
  EXPECT_TRUE(ElementDeclOf(Doc, u"r")->FExternallyDeclared);
  TEntityDecl* E = EntityDeclOf(Doc, u"e");
  ASSERT_NE(E, nullptr);
  // The byte E9 is "é" in ISO-8859-1 but malformed as UTF-8 before a quote, so this passes only if
  // the encoding in the text declaration is applied to the external file.
  EXPECT_EQ(E->FReplacementText, u"caf\u00e9");
  EXPECT_TRUE(E->FExternallyDeclared);
  // An entity keeps the URI of the file that declares it, not that of doc.xml, which sent the
  // reader there.
  EXPECT_EQ(E->FBaseURI, UTF8ToUTF16(Folder.URI("sub/ext.dtd")));
}

// The external file is read after the internal subset, although its identifier is written first.
// Together with the rule that the first declaration binds, this lets a document override its DTD;
// reading them the other way round would give "external" and EMPTY.
TEST_F(ExternalSubset, InternalSubsetTakesPrecedence) {
  Folder.Write("ext.dtd", "<!ENTITY e 'external'><!ELEMENT r EMPTY>");
  Folder.Write("doc.xml", "<!DOCTYPE r SYSTEM 'ext.dtd' [<!ENTITY e 'internal'><!ELEMENT r ANY>]><r/>");
  TCollected C = LoadFileCollecting(Folder, "doc.xml");
  ASSERT_FALSE(C.Result.Failed) << C.Result.What;
  EXPECT_EQ(EntityDeclOf(C.Result.Doc.get(), u"e")->FReplacementText, u"internal");
  EXPECT_EQ(ElementDeclOf(C.Result.Doc.get(), u"r")->FContentType, ecAny);
}

// Nested sections are counted even while ignoring: the first "]]>" closes only the inner INCLUDE,
// so the declaration of x after it is still skipped. The other lines try spaces around the
// keyword, an INCLUDE within an INCLUDE, and keywords supplied by parameter entities.
TEST_F(ExternalSubset, ConditionalSections) {
  TCollected C = LoadWithSubset(
      "<![IGNORE[ <![INCLUDE[ ]]> <!ELEMENT x ANY> <!-- --> ]]>\n"
      "<![ INCLUDE [ <!ELEMENT y ANY> <![INCLUDE[<!ELEMENT z EMPTY>]]> ]]>\n"
      "<!ENTITY % on 'INCLUDE'><!ENTITY % off 'IGNORE'>\n"
      "<![%on;[<!ELEMENT p ANY>]]><![%off;[<!ELEMENT q ANY>]]>");
  ASSERT_FALSE(C.Result.Failed) << C.Result.What;
  TXMLDocument* Doc = C.Result.Doc.get();
  EXPECT_EQ(ElementDeclOf(Doc, u"x"), nullptr) << "nothing inside an IGNORE section is read";
  EXPECT_EQ(ElementDeclOf(Doc, u"y")->FContentType, ecAny);
  EXPECT_EQ(ElementDeclOf(Doc, u"z")->FContentType, ecEmpty);
  EXPECT_EQ(ElementDeclOf(Doc, u"p")->FContentType, ecAny);
  EXPECT_EQ(ElementDeclOf(Doc, u"q"), nullptr);
}

// An unclosed section is reported at the start of its content, not at the end of the file:
// "<![INCLUDE[" takes 11 columns, giving 12. In the IGNORE case the single "]]>" closes the inner
// section and the outer one is reported. The text declaration without an encoding fails at its
// "?", since in an external entity the encoding is required.
TEST_F(ExternalSubset, FatalErrorsAndPositions) {
  const struct {
    const char* Subset;
    const char* Message;
    int32_t Line;
    int32_t LinePos;
  } Cases[] = {
      {"<!ELEMENT r ANY>\n<![INCLUDE[\n<!ELEMENT a ANY>", "INCLUDE section is not closed", 2, 12},
      {"\n  <![IGNORE[ <![IGNORE[ ]]>", "IGNORE section is not closed", 2, 13},
      {"<![INCL[]]>", "Expected \"INCLUDE\" or \"IGNORE\"", 1, 4},
      {"<![INCLUDES[]]>", "Expected \"[\"", 1, 11},
      {"<!ELEMENT r ANY>]]>", "Illegal character in DTD", 1, 17},
      {"<!ELEMENT r ANY>]", "Illegal character in DTD", 1, 17},
      {"<!ENTITY e 'x'>\n<!ELEMENT", "Name starts with invalid character", 2, 10},
      {"<?xml version='1.0'?><!ELEMENT r ANY>", "Expected whitespace", 1, 20},
      {"<!ENTITY % p '<!ELEMENT r'> %p; ANY>", "Parameter entities must be properly nested", 1, 32},
      {"<!ENTITY % open '<!ELEMENT r '><!ENTITY % close 'ANY>'>%open;%close;",
       "Parameter entities must be properly nested", 1, 62},
  };
  // These loads do not validate, so the last two cases show that a declaration begun inside a
  // parameter entity and left open at its end is fatal in any mode. Both are reported right after
  // the reference: "%p;" ends at column 31, giving 32, and "%open;" ends at 61, giving 62.
  for (const auto& Case : Cases) {
    TCollected C = LoadWithSubset(Case.Subset);
    EXPECT_TRUE(C.Result.Failed) << Case.Subset;
    EXPECT_EQ(C.Result.Message, Case.Message) << Case.Subset;
    EXPECT_EQ(C.Result.Line, Case.Line) << Case.Subset;
    EXPECT_EQ(C.Result.LinePos, Case.LinePos) << Case.Subset;
    // Line and column mean nothing without the right file, so the full text of the error must name
    // the DTD and not the document that refers to it.
    EXPECT_NE(C.Result.What.find(Folder.URI("sub/ext.dtd")), std::string::npos) << C.Result.What;
  }
}

TEST_F(ExternalSubset, ImproperNestingIsAValidityError) {
  // Reported where the nesting breaks: at the ")" after the reference, and at the "[" still
  // inside the entity's text (whose columns count from where its literal began).
  const struct {
    const char* Subset;
    int32_t LinePos;
  } Cases[] = {
      {"<!ENTITY % group '(a'><!ELEMENT r %group;)>", 42},
      {"<!ENTITY % cond 'INCLUDE['><![%cond;<!ELEMENT r ANY>]]>", 25},
  };
  for (const auto& Case : Cases) {
    TCollected C = LoadWithSubset(Case.Subset, Validating());
    // Unlike the unfinished declarations among the fatal errors, here only a group or a section's
    // opening crosses the entity's edge, so what is asked for is a validity report. This check
    // also makes sure the loop below has at least one report to look at.
    EXPECT_TRUE(C.HasValidity("Parameter entities must be properly nested")) << Case.Subset;
    for (const TReport& Rep : C.Reports)
      if (Rep.Message == "Parameter entities must be properly nested") {
        EXPECT_EQ(Rep.Line, 1) << Case.Subset;
        EXPECT_EQ(Rep.LinePos, Case.LinePos) << Case.Subset;
      }
  }
}

}  // namespace
}  // namespace skarvel::testing
