// The core functions with their edge cases, number formatting and the conversions.
#include "xpathhelper.h"

using namespace skarvel;
using namespace skarvel::testing;

// Numbers are written without an exponent, with just enough digits to identify the double, and
// negative zero prints as 0. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes
// out as 9007199254740992. The result of mod takes the sign of the left operand: -5 mod 3 is -2,
// while 5 mod -3 is 2.
TEST(XPathNumbers, FormattedAsStrings) {
  auto Doc = Load("<r/>");
  ExpectAll(Doc.get(), {
      {"1", "1"},
      {"-1", "-1"},
      {"3.0", "3"},
      {"1.5", "1.5"},
      {".5", "0.5"},
      {"-0.5", "-0.5"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"1 div 3", "0.3333333333333333"},
      {"2 div 3", "0.6666666666666666"},
      {"1 div 0", "Infinity"},
      {"-1 div 0", "-Infinity"},
      {"0 div 0", "NaN"},
      {"-0", "0"},
      {"0 * -1", "0"},
      {"1000000000000000000000", "1000000000000000000000"},
      {"123456789012345678901234567890", "123456789012345680000000000000"},
      {"0.000001", "0.000001"},
      {"0.00000012", "0.00000012"},
      {"1 div 1024", "0.0009765625"},
      {"12345.678", "12345.678"},
      {"9007199254740993", "9007199254740992"},
      {"5 mod 3", "2"},
      {"-5 mod 3", "-2"},
      {"5 mod -3", "2"},
      {"5.5 mod 2", "1.5"},
      {"1 mod 0", "NaN"},
      {"2*3-4 div 2", "4"},
      {"-(2 - 5)", "3"},
      {"--2", "2"},
      {"10 - -2", "12"},
      {"3 -2", "1"},
  });
}

// A numeric string may have white space around it, a leading minus, digits and one decimal point.
// A plus sign, an exponent, a hexadecimal prefix or a missing digit gives NaN rather than an
// error. A node-set is converted through its string value, so " 12 " in v becomes 12, and an empty
// set becomes NaN just as the empty string does.
TEST(XPathNumbers, FromStrings) {
  auto Doc = Load("<r><v> 12 </v><w>1e3</w></r>");
  ExpectAll(Doc.get(), {
      {"number('  12  ')", "12"},
      {"number('-.5')", "-0.5"},
      {"number('5.')", "5"},
      {"number(' \t\n\r7')", "7"},
      {"number('1e3')", "NaN"},
      {"number('+1')", "NaN"},
      {"number('')", "NaN"},
      {"number('.')", "NaN"},
      {"number('-')", "NaN"},
      {"number('1 2')", "NaN"},
      {"number('0x10')", "NaN"},
      {"number(true())", "1"},
      {"number(false())", "0"},
      {"number(//v)", "12"},
      {"number(//w)", "NaN"},
      {"number(//nothing)", "NaN"},
      {"number('00012.50')", "12.5"},
      {"/r/v * 2", "24"},
  });
  // These literals leave the range of a double, which ends near 1.8e308. A 1 followed by 400 zeros
  // must become Infinity, not an error.
  EXPECT_EQ(Query(Doc.get(), "number('1" + std::string(400, '0') + "')"), "Infinity");
  EXPECT_EQ(Query(Doc.get(), "number('-1" + std::string(400, '0') + ".5')"), "-Infinity");
  // The value is 1e-401, smaller than the smallest positive double, so it underflows to 0.
  EXPECT_EQ(Query(Doc.get(), "number('0." + std::string(400, '0') + "1')"), "0");
}

// Halves round towards positive infinity, so 2.5 gives 3 but -2.5 gives -2. Since string() hides
// the sign of zero, the rows that divide 1 by the result reveal it: round(-0.5) is negative zero
// and yields -Infinity. For 0.49999999999999994, adding 0.5 and taking the floor would give 1,
// because that sum already rounds up to 1 in a double.
TEST(XPathFunctions, Rounding) {
  auto Doc = Load("<r/>");
  ExpectAll(Doc.get(), {
      {"round(2.5)", "3"},
      {"round(-2.5)", "-2"},
      {"round(-0.5)", "0"},
      {"1 div round(-0.5)", "-Infinity"},
      {"1 div round(-0.2)", "-Infinity"},
      {"1 div round(0.2)", "Infinity"},
      {"round(0.49999999999999994)", "0"},
      {"round(-0.6)", "-1"},
      {"round(1 div 0)", "Infinity"},
      {"round(0 div 0)", "NaN"},
      {"floor(-1.5)", "-2"},
      {"floor(1.5)", "1"},
      {"ceiling(-1.5)", "-1"},
      {"1 div ceiling(-0.5)", "-Infinity"},
      {"ceiling(1.1)", "2"},
      {"floor('x')", "NaN"},
  });
}

TEST(XPathFunctions, Strings) {
  auto Doc = Load("<r><s>a  b\n c </s></r>");
  // substring keeps the positions from the rounded start up to, but not including, start plus
  // rounded length. With 1.5 and 2.6 that is 2 up to 5, hence "234"; with 0 and 3 only positions 1
  // and 2 remain. -Infinity plus Infinity is NaN, and no position compares below NaN, so the
  // result is empty. The four-byte character counts as one although it takes two UTF-16 units. Its
  // literal is split before the b because b is a hexadecimal digit and would otherwise extend the
  // escape.
  ExpectAll(Doc.get(), {
      {"substring('12345', 2, 3)", "234"},
      {"substring('12345', 2)", "2345"},
      {"substring('12345', 1.5, 2.6)", "234"},
      {"substring('12345', 0, 3)", "12"},
      {"substring('12345', 0 div 0, 3)", ""},
      {"substring('12345', 1, 0 div 0)", ""},
      {"substring('12345', -42, 1 div 0)", "12345"},
      {"substring('12345', -1 div 0, 1 div 0)", ""},
      {"substring('12345', 1 div 0)", ""},
      {"substring('12345', -1 div 0)", "12345"},
      {"substring('12345', 2, -1)", ""},
      {"substring('12345', 5, 10)", "5"},
      {"substring('12345', 6)", ""},
      {"substring('a\xF0\x9F\x98\x80" "b', 2, 1)", "\xF0\x9F\x98\x80"},
      {"substring('a\xF0\x9F\x98\x80" "b', 3)", "b"},
      {"string-length('a\xF0\x9F\x98\x80" "b')", "3"},
      {"string-length('')", "0"},
      {"string-length(/r/s)", "8"},
      {"translate('bar', 'abc', 'ABC')", "BAr"},
      {"translate('--aaa--', 'abc-', 'ABC')", "AAA"},
      {"translate('abc', 'aa', 'xy')", "xbc"},
      {"translate('abc', '', 'xyz')", "abc"},
      {"translate('a\xF0\x9F\x98\x80" "b', '\xF0\x9F\x98\x80', 'x')", "axb"},
      {"normalize-space(/r/s)", "a b c"},
      {"normalize-space('  ')", ""},
      {"normalize-space('\tx\r\ny ')", "x y"},
      {"concat('a', 'b', 1, true())", "ab1true"},
      {"starts-with('abc', 'ab')", "true"},
      {"starts-with('abc', '')", "true"},
      {"starts-with('ab', 'abc')", "false"},
      {"contains('abc', 'bc')", "true"},
      {"contains('abc', '')", "true"},
      {"contains('', 'a')", "false"},
      {"substring-before('1999/04/01', '/')", "1999"},
      {"substring-after('1999/04/01', '/')", "04/01"},
      {"substring-before('abc', '')", ""},
      {"substring-after('abc', '')", "abc"},
      {"substring-before('abc', 'x')", ""},
      {"substring-after('abc', 'x')", ""},
      {"string(1 = 1)", "true"},
      {"string(//nothing)", ""},
      {"string()", "a  b\n c "},
      {"\"say 'x'\"", "say 'x'"},
  });
  // The table ran with the document as context node. Here the context is the s element, so that
  // the functions called without an argument have to fall back on it.
  TDOMNode* S = Doc->GetDocumentElement()->GetFirstChild();
  EXPECT_EQ(Query(S, "string-length()"), "8");
  EXPECT_EQ(Query(S, "normalize-space()"), "a b c");
  EXPECT_EQ(Query(S, "number()"), "NaN");
}

TEST(XPathFunctions, BooleansAndCounts) {
  auto Doc = Load("<r><n>1</n><n>2.5</n><n>x</n><m a='4' b='-1'/></r>");
  // A string is true when it is not empty, so '0' is true while the number 0 is false. One value
  // that is not a number turns a whole sum into NaN, as the x does in sum(//n), while the sum of
  // an empty set is 0. The context given to Query is a single node, hence position() and last()
  // are both 1 at the top level.
  ExpectAll(Doc.get(), {
      {"boolean('')", "false"},
      {"boolean('0')", "true"},
      {"boolean(0)", "false"},
      {"boolean(-0)", "false"},
      {"boolean(0 div 0)", "false"},
      {"boolean(0.1)", "true"},
      {"boolean(//n)", "true"},
      {"boolean(//nothing)", "false"},
      {"not(//nothing)", "true"},
      {"true() and false()", "false"},
      {"true() or false()", "true"},
      {"false() or false() or 1", "true"},
      {"count(//n)", "3"},
      {"count(//nothing)", "0"},
      {"sum(//m/@*)", "3"},
      {"sum(//n[position() < 3])", "3.5"},
      {"sum(//n)", "NaN"},
      {"sum(//nothing)", "0"},
      {"last()", "1"},
      {"position()", "1"},
      {"//n[last()]", "/r/n[3]"},
  });
}

TEST(XPathFunctions, Names) {
  auto Doc = Load("<!DOCTYPE r [<!ENTITY e 'v'>]><r xmlns:p='urn:p'><p:a p:k='1'/><?pi d?><!--c-->t</r>",
                  WithNamespaces());
  // The expressions use the prefix q where the document writes p. Matching goes by the URI, yet
  // name() must return the name as the document writes it, p:a.
  TXPathNamespaces NS{{u"q", u"urn:p"}};
  // A namespace node has its prefix as its name and no namespace URI of its own. In (//q:a |
  // /r)[2] the union is numbered in document order, not operand order, so r comes first and p:a
  // second.
  ExpectAll(Doc.get(), {
      {"name(/*)", "r"},
      {"local-name(/*)", "r"},
      {"namespace-uri(/*)", ""},
      {"name(//q:a)", "p:a"},
      {"local-name(//q:a)", "a"},
      {"namespace-uri(//q:a)", "urn:p"},
      {"name(//q:a/@*)", "p:k"},
      {"local-name(//q:a/@*)", "k"},
      {"namespace-uri(//q:a/@*)", "urn:p"},
      {"name(//processing-instruction())", "pi"},
      {"local-name(//processing-instruction())", "pi"},
      {"name(//comment())", ""},
      {"name(//text())", ""},
      {"name(/)", ""},
      {"name(//nothing)", ""},
      {"name(/r/namespace::*[. = 'urn:p'])", "p"},
      {"local-name(/r/namespace::*[. = 'urn:p'])", "p"},
      {"namespace-uri(/r/namespace::*[. = 'urn:p'])", ""},
      {"name((//q:a | /r)[2])", "p:a"},
      {"string(//processing-instruction())", "d"},
      {"string(//comment())", "c"},
      {"string(//q:a/@q:k)", "1"},
  }, NS);
  TDOMNode* A = Doc->GetDocumentElement()->GetFirstChild();
  EXPECT_EQ(Query(A, "name()"), "p:a");
  EXPECT_EQ(Query(A, "local-name()"), "a");
}

TEST(XPathFunctions, Lang) {
  auto Doc = Load("<r xml:lang='en-GB'><a/><b xml:lang='de'><c x='1'/></b><d xml:lang=''/></r>");
  // The nearest xml:lang on the node or an ancestor decides, compared without regard to case. The
  // argument must equal the value or be followed by a hyphen in it: en matches en-GB, e does not.
  // Only r and a count for en, since b and c are under de and the empty value on d cancels the
  // inherited one.
  ExpectAll(Doc.get(), {
      {"count(//*[lang('en')])", "2"},
      {"boolean(//a[lang('en')])", "true"},
      {"boolean(//a[lang('EN-gb')])", "true"},
      {"boolean(//a[lang('en-US')])", "false"},
      {"boolean(//a[lang('e')])", "false"},
      {"boolean(//c[lang('de')])", "true"},
      {"boolean(//c[lang('en')])", "false"},
      {"boolean(//c/@x[lang('de')])", "true"},
      {"boolean(//d[lang('en')])", "false"},
      {"lang('en')", "false"},
  });
}

// id() through the reader's ID map when validating, and through the attributes declared of
// type ID otherwise.
TEST(XPathFunctions, Id) {
  const std::string Xml =
      "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT e ANY><!ELEMENT ref ANY><!ATTLIST e id ID #IMPLIED>]>"
      "<r><e id='x'/><e id='y'><e id='z'/></e><ref>z  x</ref><ref>y</ref><e/></r>";
  TDOMParseOptions Validating;
  Validating.Validate = true;
  // Both rounds must give the same results, although only the validating one has an ID list to
  // look in.
  for (const TDOMParseOptions& O : {TDOMParseOptions(), Validating}) {
    auto Doc = Load(Xml, O);
    EXPECT_EQ(Doc->FIDList != nullptr, O.Validate);
    // The argument is split at white space, and a node-set contributes the tokens of each of its
    // nodes: the two ref elements supply z, x and y. Results come in document order without
    // duplicates, whatever the order of the tokens. Unknown names are skipped silently.
    ExpectAll(Doc.get(), {
        {"id('y x')", "/r/e[1] /r/e[2]"},
        {"id('  z\n')", "/r/e[2]/e"},
        {"id('x x x')", "/r/e[1]"},
        {"id(//ref)", "/r/e[1] /r/e[2] /r/e[2]/e"},
        {"id(//ref[2])/e", "/r/e[2]/e"},
        {"id('nope')", ""},
        {"id('')", ""},
        {"id(1)", ""},
        {"count(id('x y z nope'))", "3"},
    });
  }
}

TEST(XPathFunctions, Variables) {
  auto Doc = Load("<r><a/><a/></r>");
  // The node-set in $set is evaluated on the same document the queries run on, so its nodes can be
  // filtered and used as the start of further steps.
  TXPathVariables Vars{{u"n", TXPathValue(21.0)},
                       {u"s", TXPathValue(DOMString(u"abc"))},
                       {u"b", TXPathValue(true)},
                       {u"set", TXPathExpression(u"//a").Evaluate(Doc.get())}};
  EXPECT_EQ(Query(Doc.get(), "$n * 2", {}, Vars), "42");
  EXPECT_EQ(Query(Doc.get(), "concat($s, $b)", {}, Vars), "abctrue");
  EXPECT_EQ(Query(Doc.get(), "count($set)", {}, Vars), "2");
  EXPECT_EQ(Query(Doc.get(), "$set[2]", {}, Vars), "/r/a[2]");
  // Both a elements have the same parent, which must appear once in the result.
  EXPECT_EQ(Query(Doc.get(), "$set/..", {}, Vars), "/r");
  // The constructor is not given the variables, so the type of $s is known only at evaluation. The
  // error still has to carry the position of the variable.
  EXPECT_EQ(Query(Doc.get(), "$s/x", {}, Vars),
            "XPath error at position 1: the start of a path must be a node-set");
}

// Long texts are searched by skips; units that share their low byte (a and \u0161) must not
// skip a match.
TEST(XPathFunctions, SearchesInLongTexts) {
  const std::string Long = std::string(300, 'a') + "\xC5\xA1" "abab" + std::string(100, 'b');
  auto Doc = Load("<r><t>" + Long + "</t><u>" + Long + "<i/>tail</u></r>");
  // The first abab starts after 301 units, which leaves 100 behind it. The string value of u runs
  // across the empty i element, so btail is found there although no single text node contains it.
  ExpectAll(Doc.get(), {
      {"contains(/r/t, 'aaa\xC5\xA1" "aba')", "true"},
      {"contains(/r/t, '\xC5\xA1" "abab')", "true"},
      {"contains(/r/t, 'aaaa\xC5\xA1" "aa')", "false"},
      {"contains(/r/t, 'abbbb')", "true"},
      {"contains(/r/t, 'bbbba')", "false"},
      {"contains(/r/u, 'btail')", "true"},
      {"string-length(substring-before(/r/t, 'abab'))", "301"},
      {"string-length(substring-after(/r/t, 'abab'))", "100"},
      {"starts-with(/r/t, 'aaa')", "true"},
      {"count(//text()[contains(., 'bbb')])", "2"},
  });
}
