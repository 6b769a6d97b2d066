// Malformed expressions and failing evaluations: each error names its position in the
// expression; hostile nesting is refused, never a stack overflow.
#include "xpathhelper.h"

using namespace skarvel;
using namespace skarvel::testing;

// Positions count from 1, and an error at the end of the input lies one past the last character:
// "//a[" has four characters and reports 5. Query returns the message of a caught EXPathError, so
// malformed expressions can be compared in the same table as ordinary results.
TEST(XPathErrors, MessagesNameThePosition) {
  auto Doc = Load("<r><a/></r>");
  // The position depends on the kind of error. A wrong argument count points at the function name,
  // so count() gives 1, while an argument of the wrong type points at the argument itself, so
  // count(1) gives 7.
  ExpectAll(Doc.get(), {
      {"//a[", "XPath error at position 5: expected an expression, found the end of the expression"},
      {"1 +", "XPath error at position 4: expected an expression, found the end of the expression"},
      {"(1", "XPath error at position 3: expected ')', found the end of the expression"},
      {"1)", "XPath error at position 2: unexpected ')'"},
      {"a b", "XPath error at position 3: operator expected, found 'b'"},
      {"1 = = 2", "XPath error at position 5: expected an expression, found '='"},
      {"child::", "XPath error at position 8: expected a node test, found the end of the expression"},
      {"foo::a", "XPath error at position 1: unknown axis 'foo'"},
      {"a!b", "XPath error at position 2: '!' without '='"},
      {"a:", "XPath error at position 2: unexpected ':'"},
      {"a:1", "XPath error at position 3: local name expected after ':'"},
      {"'abc", "XPath error at position 1: string literal not closed"},
      {"$", "XPath error at position 1: variable name expected after '$'"},
      {"#", "XPath error at position 1: unexpected character '#'"},
      {"//a[1]]", "XPath error at position 7: unexpected ']'"},
      {"", "XPath error at position 1: expected an expression, found the end of the expression"},
      {"@", "XPath error at position 2: expected a node test, found the end of the expression"},
      {"processing-instruction(1)", "XPath error at position 24: expected ')', found a number"},
      {"text(1)", "XPath error at position 6: expected ')', found a number"},
      {"1 + foo()", "XPath error at position 5: unknown function 'foo'"},
      {"count()", "XPath error at position 1: function 'count' takes 1 argument, not 0"},
      {"substring('a')", "XPath error at position 1: function 'substring' takes 2 or 3 arguments, not 1"},
      {"concat('a')", "XPath error at position 1: function 'concat' takes at least 2 arguments, not 1"},
      {"true(1)", "XPath error at position 1: function 'true' takes 0 arguments, not 1"},
      {"//p:a", "XPath error at position 3: namespace prefix 'p' is not bound"},
      {"//p:*", "XPath error at position 3: namespace prefix 'p' is not bound"},
      {"1 + $x", "XPath error at position 5: variable '$x' is not bound"},
      {"count(1)", "XPath error at position 7: the argument of count() must be a node-set"},
      {"sum('1')", "XPath error at position 5: the argument of sum() must be a node-set"},
      {"name(1)", "XPath error at position 6: the argument of name() must be a node-set"},
      {"//a | 1", "XPath error at position 7: an operand of '|' must be a node-set"},
      {"'a'[1]", "XPath error at position 1: a filtered expression must be a node-set"},
      {"string(1)/a", "XPath error at position 1: the start of a path must be a node-set"},
  });
}

TEST(XPathErrors, HostileNestingIsRefused) {
  auto Doc = Load("<r/>");
  const size_t N = 100000;
  const std::string Expected = "expression nested too deeply";
  // Each entry nests in a different way: parentheses, predicates, unary minus, a chain of
  // additions and function calls. A depth limit that covered only brackets would let some of them
  // through.
  std::vector<std::string> Hostile = {
      std::string(N, '(') + "1" + std::string(N, ')'),
      [&] {
        std::string S;
        for (size_t I = 0; I < N; ++I) S += "a[";
        return S + "1" + std::string(N, ']');
      }(),
      std::string(N, '-') + "1",
      [&] {
        std::string S = "1";
        // There is no bracket here, but addition groups to the left, so 1+1+1 means (1+1)+1 and
        // every further operator adds a level.
        for (size_t I = 0; I < N; ++I) S += "+1";
        return S;
      }(),
      [&] {
        std::string S;
        for (size_t I = 0; I < N; ++I) S += "not(";
        return S + "1" + std::string(N, ')');
      }(),
  };
  for (const std::string& E : Hostile) {
    std::string Message = Query(Doc.get(), E);
    // Only part of the message is compared, because the reported position differs between the
    // entries. The cut to 80 characters keeps a failure readable.
    EXPECT_NE(Message.find(Expected), std::string::npos) << Message.substr(0, 80);
  }
  // Long but flat expressions are fine.
  std::string Union = "/r";
  // All 100001 operands select the same element, and a node-set holds a node once, so the count is
  // 1.
  for (size_t I = 0; I < N; ++I) Union += "|/r";
  EXPECT_EQ(Query(Doc.get(), "count(" + Union + ")"), "1");
  std::string Steps = "/r";
  // The first parent step goes from r to the document node, which has no parent. The second step
  // therefore selects nothing, and the remaining ones start from an empty set.
  for (size_t I = 0; I < 1000; ++I) Steps += "/..";
  EXPECT_EQ(Query(Doc.get(), "count(" + Steps + ")"), "0");
}

TEST(XPathErrors, TheErrorCarriesThePosition) {
  try {
    // The constructor alone must throw, since nothing is evaluated here. The closing parenthesis,
    // found where an operand is due, is the tenth character.
    TXPathExpression E(u"1 + (2 * )");
    FAIL();
  } catch (const EXPathError& E) {
    EXPECT_EQ(E.Position, 10u);
  }
}
