// The XPath parser: a tokenizer that applies the grammar's rules for telling operator names and
// `*` from name tests, and a recursive-descent parser over the tokens whose nesting is counted.
#include "xpath/xpathsyntax.h"

#include <algorithm>

#include "xmlutils/names.h"
#include "xmlutils/strutils.h"
#include "xpath/xpathvalue.h"

namespace skarvel {

namespace {

// Deeper expressions are refused: the parser and the evaluator recurse once a level.
constexpr uint32_t MaxNesting = 200;
// Bounds the height of the tree, which MaxNesting does not: a chain such as a + b + c is parsed in
// a loop without nesting, yet each operator puts the tree so far one level lower. Finish checks
// it.
constexpr uint32_t MaxDepth = 500;

// The order matters. IsOperator tests the range from tkSlash to tkDiv, and Describe uses the value
// as an index into its table of texts, so a new kind must be placed with both in mind.
enum TTokenKind : uint8_t {
  tkEnd, tkLParen, tkRParen, tkLBracket, tkRBracket, tkDot, tkDotDot, tkAt, tkComma, tkColons,
  tkSlash, tkSlashSlash, tkBar, tkPlus, tkMinus, tkEq, tkNe, tkLt, tkLe, tkGt, tkGe,
  tkMultiply, tkAnd, tkOr, tkMod, tkDiv,  // operators
  tkStar,       // * as a name test
  tkName,       // QName or prefix:* (Text holds it), not followed by ( or ::
  tkNodeType,   // comment, text, processing-instruction, node, followed by (
  tkFunction,   // a function name followed by (
  tkAxis,       // an axis name followed by ::
  tkLiteral, tkNumber, tkVariable,
};

// Position counts from 1, for error messages. Text is set for names, operator names, variables
// (without the $) and literals (without the quotes); Number only for tkNumber.
struct TToken {
  TTokenKind Kind;
  uint32_t Position;
  DOMString Text;
  double Number = 0;
};

bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

bool IsOperator(TTokenKind K) { return K >= tkSlash && K <= tkDiv; }

// Splits the whole text in one pass. It keeps a reference to the text, which must outlive it, and
// an object is good for one Run, as FI is not reset.
class TTokenizer {
public:
  explicit TTokenizer(const DOMString& S) : FS(S) {}

  // The list always ends with one tkEnd token, on which the parser's Peek and Take rely. Each turn
  // of the loop either moves FI forward or throws.
  std::vector<TToken> Run() {
    std::vector<TToken> Out;
    for (;;) {
      while (FI < FS.size() && IsXmlSpace(FS[FI]))
        ++FI;
      TToken T{tkEnd, uint32_t(FI + 1), {}};
      if (FI >= FS.size()) {
        Out.push_back(T);
        return Out;
      }
      // After these a `*` multiplies and a name is an operator name.
      bool OperatorExpected = !Out.empty() && Out.back().Kind != tkAt && Out.back().Kind != tkColons &&
                              Out.back().Kind != tkLParen && Out.back().Kind != tkLBracket &&
                              Out.back().Kind != tkComma && !IsOperator(Out.back().Kind);
      char16_t C = FS[FI];
      // Zero at the end of the text, so the tests for two-character tokens simply fail there.
      char16_t Next = FI + 1 < FS.size() ? FS[FI + 1] : 0;
      auto Single = [&](TTokenKind K, size_t Len) {
        T.Kind = K;
        FI += Len;
      };
      switch (C) {
      case u'(': Single(tkLParen, 1); break;
      case u')': Single(tkRParen, 1); break;
      case u'[': Single(tkLBracket, 1); break;
      case u']': Single(tkRBracket, 1); break;
      case u'@': Single(tkAt, 1); break;
      case u',': Single(tkComma, 1); break;
      case u'|': Single(tkBar, 1); break;
      case u'+': Single(tkPlus, 1); break;
      case u'-': Single(tkMinus, 1); break;
      case u'=': Single(tkEq, 1); break;
      case u'/': Next == u'/' ? Single(tkSlashSlash, 2) : Single(tkSlash, 1); break;
      case u'<': Next == u'=' ? Single(tkLe, 2) : Single(tkLt, 1); break;
      case u'>': Next == u'=' ? Single(tkGe, 2) : Single(tkGt, 1); break;
      case u'!':
        if (Next != u'=')
          throw EXPathError("'!' without '='", T.Position);
        Single(tkNe, 2);
        break;
      case u':':
        // A colon inside a QName is consumed by ReadQName, so one that arrives here must begin the
        // '::' after an axis name.
        if (Next != u':')
          throw EXPathError("unexpected ':'", T.Position);
        Single(tkColons, 2);
        break;
      // In "* * *" the first star has no token before it and is a name test, the second follows a
      // name test and multiplies, and the third follows an operator and is a name test again.
      case u'*': Single(OperatorExpected ? tkMultiply : tkStar, 1); break;
      case u'$':
        ++FI;
        T.Kind = tkVariable;
        if (!ReadQName(T.Text, false))
          throw EXPathError("variable name expected after '$'", T.Position);
        break;
      case u'"':
      case u'\'': {
        // Only the same kind of quote closes a literal. There is no escape, so a literal may
        // contain the other quote but never its own.
        size_t Close = FS.find(C, FI + 1);
        if (Close == DOMString::npos)
          throw EXPathError("string literal not closed", T.Position);
        T.Kind = tkLiteral;
        T.Text = FS.substr(FI + 1, Close - FI - 1);
        FI = Close + 1;
        break;
      }
      default:
        // The digit test comes before the one for dots, so ".5" is a number while "." and ".."
        // stay steps. A minus sign is never part of a number; ParseUnary deals with it.
        if (IsDigit(C) || (C == u'.' && IsDigit(Next))) {
          ReadNumber(T);
        } else if (C == u'.') {
          Next == u'.' ? Single(tkDotDot, 2) : Single(tkDot, 1);
        } else if (ReadQName(T.Text, !OperatorExpected)) {
          Classify(T, OperatorExpected);
        } else {
          throw EXPathError("unexpected character '" + UTF16ToUTF8(FS.substr(FI, 1)) + "'", T.Position);
        }
      }
      Out.push_back(std::move(T));
    }
  }

private:
  size_t NameEnd(size_t I) const {
    if (I >= FS.size() || !IsNameStart(FS[I]))
      return I;
    ++I;
    while (I < FS.size() && IsNameChar(FS[I]))
      ++I;
    return I;
  }
  // Names follow the broader XML 1.1 classes, so that names of either version can be written.
  static bool IsNameStart(char16_t C) { return IsNameStartUnit(Xml11NamePages(), C); }
  static bool IsNameChar(char16_t C) { return IsNameCharUnit(Xml11NamePages(), C); }

  // NCName, prefix:NCName, or prefix:* when AllowStar; false when no name starts here.
  bool ReadQName(DOMString& Name, bool AllowStar) {
    size_t End = NameEnd(FI);
    if (End == FI)
      return false;
    // A double colon is left alone, so "child::a" yields the name "child" and the axis separator
    // stays for the next token.
    if (End + 1 < FS.size() && FS[End] == u':' && FS[End + 1] != u':') {
      if (AllowStar && FS[End + 1] == u'*') {
        End += 2;
      } else {
        size_t LocalEnd = NameEnd(End + 1);
        // End is the colon's offset from 0, so End + 2 is the position, counted from 1, of the
        // character after it: 3 for "p:1".
        if (LocalEnd == End + 1)
          throw EXPathError("local name expected after ':'", uint32_t(End + 2));
        End = LocalEnd;
      }
    }
    Name = FS.substr(FI, End - FI);
    FI = End;
    return true;
  }

  // Reads digits with an optional point and fraction, so "1.", "1.5" and ".5" are all accepted.
  // There is no exponent: "1e3" is the number 1 followed by a name, which Classify refuses as an
  // operator.
  void ReadNumber(TToken& T) {
    size_t Start = FI;
    while (FI < FS.size() && IsDigit(FS[FI]))
      ++FI;
    if (FI < FS.size() && FS[FI] == u'.') {
      ++FI;
      while (FI < FS.size() && IsDigit(FS[FI]))
        ++FI;
    }
    T.Kind = tkNumber;
    T.Number = XPathStringToNumber(FS.substr(Start, FI - Start));
  }

  // A name is an operator name where an operator is expected, a function name or node type
  // before '(', an axis name before '::', and a name test otherwise.
  void Classify(TToken& T, bool OperatorExpected) {
    // The place decides, not the word: in "div div div" only the middle one is the operator, and
    // the outer two are element names.
    if (OperatorExpected) {
      if (T.Text == u"and") T.Kind = tkAnd;
      else if (T.Text == u"or") T.Kind = tkOr;
      else if (T.Text == u"mod") T.Kind = tkMod;
      else if (T.Text == u"div") T.Kind = tkDiv;
      else throw EXPathError("operator expected, found '" + UTF16ToUTF8(T.Text) + "'", T.Position);
      return;
    }
    // Looks past white space without moving FI, so "count (a)" is still a call and the parenthesis
    // remains the next token.
    size_t J = FI;
    while (J < FS.size() && IsXmlSpace(FS[J]))
      ++J;
    bool Star = T.Text.back() == u'*';
    if (!Star && J < FS.size() && FS[J] == u'(') {
      bool NodeType = T.Text == u"comment" || T.Text == u"text" ||
                      T.Text == u"processing-instruction" || T.Text == u"node";
      T.Kind = NodeType ? tkNodeType : tkFunction;
    } else if (!Star && J + 1 < FS.size() && FS[J] == u':' && FS[J + 1] == u':') {
      T.Kind = tkAxis;
    } else {
      T.Kind = tkName;
    }
  }

  const DOMString& FS;
  // Offset of the next unit not yet read.
  size_t FI = 0;
};

// One row of the function table. ParseFunctionCall checks the argument count against it and gives
// the call node the static type found here.
struct TFunctionInfo {
  const char16_t* Name;
  TXPathFunction Function;
  uint8_t MinArgs, MaxArgs;  // 255: any number
  TXPathStaticType Type;
};

// The result types have an effect beyond description: a predicate of type stNumber is treated as a
// position by ParsePredicate, so a wrong type here would let steps be joined that must stay apart.
const TFunctionInfo Functions[] = {
    {u"last", fnLast, 0, 0, stNumber},
    {u"position", fnPosition, 0, 0, stNumber},
    {u"count", fnCount, 1, 1, stNumber},
    {u"id", fnId, 1, 1, stNodeSet},
    {u"local-name", fnLocalName, 0, 1, stString},
    {u"namespace-uri", fnNamespaceURI, 0, 1, stString},
    {u"name", fnName, 0, 1, stString},
    {u"string", fnString, 0, 1, stString},
    {u"concat", fnConcat, 2, 255, stString},
    {u"starts-with", fnStartsWith, 2, 2, stBoolean},
    {u"contains", fnContains, 2, 2, stBoolean},
    {u"substring-before", fnSubstringBefore, 2, 2, stString},
    {u"substring-after", fnSubstringAfter, 2, 2, stString},
    {u"substring", fnSubstring, 2, 3, stString},
    {u"string-length", fnStringLength, 0, 1, stNumber},
    {u"normalize-space", fnNormalizeSpace, 0, 1, stString},
    {u"translate", fnTranslate, 3, 3, stString},
    {u"boolean", fnBoolean, 1, 1, stBoolean},
    {u"not", fnNot, 1, 1, stBoolean},
    {u"true", fnTrue, 0, 0, stBoolean},
    {u"false", fnFalse, 0, 0, stBoolean},
    {u"lang", fnLang, 1, 1, stBoolean},
    {u"number", fnNumber, 0, 1, stNumber},
    {u"sum", fnSum, 1, 1, stNumber},
    {u"floor", fnFloor, 1, 1, stNumber},
    {u"ceiling", fnCeiling, 1, 1, stNumber},
    {u"round", fnRound, 1, 1, stNumber},
};

const struct {
  const char16_t* Name;
  TXPathAxis Axis;
} Axes[] = {
    {u"ancestor", axAncestor}, {u"ancestor-or-self", axAncestorOrSelf}, {u"attribute", axAttribute},
    {u"child", axChild}, {u"descendant", axDescendant}, {u"descendant-or-self", axDescendantOrSelf},
    {u"following", axFollowing}, {u"following-sibling", axFollowingSibling},
    {u"namespace", axNamespace}, {u"parent", axParent}, {u"preceding", axPreceding},
    {u"preceding-sibling", axPrecedingSibling}, {u"self", axSelf},
};

// Whether a predicate's value can depend on the context position or size.
bool CallsPositionOrLast(const TXPathExpr& E) {
  if (E.Op == opFunction && (E.Function == fnLast || E.Function == fnPosition))
    return true;
  // Only Args are searched, since they share the context of E. Predicates of steps and filters
  // have a focus of their own: in a[b[position() = 1]] the inner call says nothing about the
  // position of a.
  for (const PXPathExpr& A : E.Args)
    if (CallsPositionOrLast(*A))
      return true;
  return false;
}

// Each precedence level has a method that reads its operands through the next tighter one, from
// ParseOr down to ParsePrimary, and builds nodes on the way back. An object parses one token list,
// and the namespace map must outlive it.
class TParser {
public:
  TParser(std::vector<TToken> Tokens, const TXPathNamespaces& NS) : FT(std::move(Tokens)), FNS(NS) {}

  PXPathExpr ParseAll() {
    PXPathExpr E = ParseExpr();
    // The grammar may stop early at a token it cannot use, as at the parenthesis in "a)". Anything
    // left over is an error.
    if (Peek().Kind != tkEnd)
      Fail("unexpected " + Describe(Peek()));
    return E;
  }

private:
  // Reading past the end yields the closing tkEnd token again, so callers need no bounds test.
  const TToken& Peek(size_t Ahead = 0) const { return FT[std::min(FI + Ahead, FT.size() - 1)]; }
  // Does not step past tkEnd. The reference stays valid while later tokens are parsed, because FT
  // is not changed after construction.
  const TToken& Take() { return FT[FI < FT.size() - 1 ? FI++ : FI]; }
  // Moves on without a bounds test, so K must not be tkEnd; no caller passes it.
  bool Accept(TTokenKind K) {
    if (Peek().Kind != K)
      return false;
    ++FI;
    return true;
  }
  [[noreturn]] void Fail(const std::string& Problem) const { throw EXPathError(Problem, Peek().Position); }
  void Expect(TTokenKind K, const char* What) {
    if (!Accept(K))
      Fail(std::string("expected ") + What + ", found " + Describe(Peek()));
  }
  // For error messages. The table is indexed by the kind's value, with empty entries for the kinds
  // that the cases above it handle.
  static std::string Describe(const TToken& T) {
    switch (T.Kind) {
    case tkEnd: return "the end of the expression";
    case tkLiteral: return "a string literal";
    case tkNumber: return "a number";
    case tkVariable: return "'$" + UTF16ToUTF8(T.Text) + "'";
    case tkName: case tkNodeType: case tkFunction: case tkAxis: case tkAnd: case tkOr:
    case tkMod: case tkDiv:
      return "'" + UTF16ToUTF8(T.Text) + "'";
    default: {
      static const char* const Texts[] = {"", "'('", "')'", "'['", "']'", "'.'", "'..'", "'@'",
                                          "','", "'::'", "'/'", "'//'", "'|'", "'+'", "'-'", "'='",
                                          "'!='", "'<'", "'<='", "'>'", "'>='", "'*'", "", "", "",
                                          "", "'*'"};
      return Texts[T.Kind];
    }
    }
  }

  PXPathExpr Make(TXPathOp Op, uint32_t Position, TXPathStaticType Type) {
    auto E = std::make_unique<TXPathExpr>();
    E->Op = Op;
    E->Position = Position;
    E->Type = Type;
    return E;
  }

  PXPathExpr Combine(TXPathOp Op, uint32_t Position, TXPathStaticType Type, PXPathExpr L, PXPathExpr R) {
    PXPathExpr E = Make(Op, Position, Type);
    E->Args.push_back(std::move(L));
    E->Args.push_back(std::move(R));
    return Finish(std::move(E));
  }

  // Records the depth of a finished node; long chains of operators are refused as well as
  // deep nesting, since evaluating recurses once a level.
  static PXPathExpr Finish(PXPathExpr E) {
    // A node is one level deeper than its deepest child, wherever that child hangs: operands,
    // filter predicates or the predicates of steps. The children must therefore be in place before
    // Finish is called. A plain path has depth 1, and a + b has 2.
    uint32_t D = 0;
    for (const PXPathExpr& A : E->Args)
      D = std::max(D, A->Depth);
    for (const PXPathExpr& P : E->Predicates)
      D = std::max(D, P->Depth);
    for (const TXPathStep& S : E->Steps)
      for (const PXPathExpr& P : S.Predicates)
        D = std::max(D, P->Depth);
    E->Depth = D + 1;
    if (E->Depth > MaxDepth)
      throw EXPathError("expression nested too deeply", E->Position);
    return E;
  }

  // Counts the levels open at the moment and gives them back when the scope is left. It guards the
  // two places where the grammar re-enters itself: ParseExpr, for parentheses, predicates and
  // arguments, and ParseUnary, for repeated minus signs.
  struct TNest {
    TParser& P;
    explicit TNest(TParser& AP) : P(AP) {
      if (++P.FNesting > MaxNesting)
        P.Fail("expression nested too deeply");
    }
    ~TNest() { --P.FNesting; }
  };

  PXPathExpr ParseExpr() {
    TNest N(*this);
    return ParseOr();
  }

  PXPathExpr ParseOr() {
    PXPathExpr L = ParseAnd();
    // The loop makes the operators left-associative: "a or b or c" becomes (a or b) or c. The
    // other binary levels work in the same way.
    while (Peek().Kind == tkOr) {
      uint32_t P = Take().Position;
      L = Combine(opOr, P, stBoolean, std::move(L), ParseAnd());
    }
    return L;
  }

  PXPathExpr ParseAnd() {
    PXPathExpr L = ParseEquality();
    while (Peek().Kind == tkAnd) {
      uint32_t P = Take().Position;
      L = Combine(opAnd, P, stBoolean, std::move(L), ParseEquality());
    }
    return L;
  }

  PXPathExpr ParseEquality() {
    PXPathExpr L = ParseRelational();
    while (Peek().Kind == tkEq || Peek().Kind == tkNe) {
      const TToken& T = Take();
      TXPathOp Op = T.Kind == tkEq ? opEq : opNe;
      L = Combine(Op, T.Position, stBoolean, std::move(L), ParseRelational());
    }
    return L;
  }

  PXPathExpr ParseRelational() {
    PXPathExpr L = ParseAdditive();
    for (;;) {
      TTokenKind K = Peek().Kind;
      // opOr stands for "no operator of this level", since a relational operator never maps to it.
      // ParseMultiplicative uses the same marker.
      TXPathOp Op = K == tkLt ? opLt : K == tkLe ? opLe : K == tkGt ? opGt : K == tkGe ? opGe : opOr;
      if (Op == opOr)
        return L;
      uint32_t P = Take().Position;
      L = Combine(Op, P, stBoolean, std::move(L), ParseAdditive());
    }
  }

  PXPathExpr ParseAdditive() {
    PXPathExpr L = ParseMultiplicative();
    while (Peek().Kind == tkPlus || Peek().Kind == tkMinus) {
      const TToken& T = Take();
      TXPathOp Op = T.Kind == tkPlus ? opAdd : opSub;
      // Taking the tree so far as the left operand matters here: 3 - 2 - 1 must be (3 - 2) - 1 =
      // 0, not 3 - (2 - 1) = 2.
      L = Combine(Op, T.Position, stNumber, std::move(L), ParseMultiplicative());
    }
    return L;
  }

  PXPathExpr ParseMultiplicative() {
    PXPathExpr L = ParseUnary();
    for (;;) {
      TTokenKind K = Peek().Kind;
      TXPathOp Op = K == tkMultiply ? opMul : K == tkDiv ? opDiv : K == tkMod ? opMod : opOr;
      if (Op == opOr)
        return L;
      uint32_t P = Take().Position;
      // The right operand is a unary expression, so "2 * -3" needs no parentheses.
      L = Combine(Op, P, stNumber, std::move(L), ParseUnary());
    }
  }

  PXPathExpr ParseUnary() {
    // A minus binds tighter than the multiplying operators but looser than a union: -a|b negates
    // the union, while -2 * 3 multiplies -2 by 3. Each further minus recurses and counts as a
    // level of nesting.
    if (Peek().Kind != tkMinus)
      return ParseUnion();
    uint32_t P = Take().Position;
    TNest N(*this);
    PXPathExpr E = Make(opNeg, P, stNumber);
    E->Args.push_back(ParseUnary());
    return Finish(std::move(E));
  }

  PXPathExpr ParseUnion() {
    PXPathExpr First = ParsePath();
    if (Peek().Kind != tkBar)
      return First;
    // All branches become operands of one node, so a long union adds a single level of depth,
    // whereas a chain of binary operators adds one for each.
    PXPathExpr U = Make(opUnion, Peek().Position, stNodeSet);
    U->Args.push_back(std::move(First));
    while (Peek().Kind == tkBar) {
      Take();
      U->Args.push_back(ParsePath());
    }
    return Finish(std::move(U));
  }

  static bool StartsStep(TTokenKind K) {
    return K == tkName || K == tkStar || K == tkNodeType || K == tkAxis || K == tkAt || K == tkDot ||
           K == tkDotDot;
  }

  PXPathExpr ParsePath() {
    const TToken& T = Peek();
    // These tokens start a primary expression, which may carry predicates and steps of its own. A
    // name directly before a parenthesis is already marked as tkFunction or tkNodeType, so text()
    // does not come this way.
    if (T.Kind == tkVariable || T.Kind == tkLParen || T.Kind == tkLiteral || T.Kind == tkNumber ||
        T.Kind == tkFunction)
      return ParseFilterPath();
    PXPathExpr Path = Make(opPath, T.Position, stNodeSet);
    if (T.Kind == tkSlash) {
      Take();
      Path->Absolute = true;
      // A lone "/" is complete and selects the root, so steps are read only if one begins here.
      // After "//" a step is required, and ParseSteps fails without one.
      if (StartsStep(Peek().Kind))
        ParseSteps(*Path);
    } else if (T.Kind == tkSlashSlash) {
      Take();
      Path->Absolute = true;
      AddDescendantOrSelf(*Path);
      ParseSteps(*Path);
    } else if (StartsStep(T.Kind)) {
      ParseSteps(*Path);
    } else {
      Fail("expected an expression, found " + Describe(T));
    }
    return Finish(std::move(Path));
  }

  PXPathExpr ParseFilterPath() {
    uint32_t P = Peek().Position;
    PXPathExpr Primary = ParsePrimary();
    std::vector<PXPathExpr> Predicates;
    while (Peek().Kind == tkLBracket)
      Predicates.push_back(ParsePredicate());
    bool HasSteps = Peek().Kind == tkSlash || Peek().Kind == tkSlashSlash;
    // A bare primary is returned as it is and keeps its own static type, so that count(a) remains
    // a number and is not wrapped in a path.
    if (Predicates.empty() && !HasSteps)
      return Primary;
    // The primary becomes Args[0] and its predicates go to the path, not to a step. Thus (//a)[1]
    // counts over the whole set, while //a[1] counts among the children of each parent.
    PXPathExpr Path = Make(opPath, P, stNodeSet);
    Path->HasFilter = true;
    Path->Args.push_back(std::move(Primary));
    Path->Predicates = std::move(Predicates);
    if (HasSteps) {
      if (Take().Kind == tkSlashSlash)
        AddDescendantOrSelf(*Path);
      ParseSteps(*Path);
    }
    return Finish(std::move(Path));
  }

  static void AddDescendantOrSelf(TXPathExpr& Path) {
    TXPathStep S;
    S.Axis = axDescendantOrSelf;
    S.Test.Kind = ttNode;
    Path.Steps.push_back(std::move(S));
  }

  void ParseSteps(TXPathExpr& Path) {
    for (;;) {
      Path.Steps.push_back(ParseStep());
      if (Accept(tkSlash))
        continue;
      if (Accept(tkSlashSlash)) {
        AddDescendantOrSelf(Path);
        continue;
      }
      break;
    }
    // Done once all steps are present, including a leading one that the caller added for "//",
    // because joining needs to see both neighbours.
    JoinDescendantSteps(Path.Steps);
  }

  // descendant-or-self::node()/child::x is descendant::x unless a predicate of the child step
  // counts positions, which are positions among the children of each parent.
  static void JoinDescendantSteps(std::vector<TXPathStep>& Steps) {
    // For a//b the steps are child a, descendant-or-self node() and child b; the last two become
    // descendant b. In //a[1] they stay apart, since the joined form would pick one node in the
    // whole document instead of one for each parent.
    for (size_t I = 0; I + 1 < Steps.size(); ++I) {
      const TXPathStep& S = Steps[I];
      TXPathStep& Next = Steps[I + 1];
      if (S.Axis != axDescendantOrSelf || S.Test.Kind != ttNode || !S.Predicates.empty() ||
          Next.Axis != axChild ||
          std::any_of(Next.Predicates.begin(), Next.Predicates.end(),
                      [](const PXPathExpr& P) { return P->UsesPosition; }))
        continue;
      // Must come before the erase, which shifts the later steps down and leaves Next referring to
      // another one.
      Next.Axis = axDescendant;
      Steps.erase(Steps.begin() + I);
    }
  }

  TXPathStep ParseStep() {
    TXPathStep S;
    // The short forms take no predicates: after "." a bracket is left unread, and ParseAll reports
    // it as unexpected. The node test keeps its initial value.
    if (Accept(tkDot)) {
      S.Axis = axSelf;
      return S;
    }
    if (Accept(tkDotDot)) {
      S.Axis = axParent;
      return S;
    }
    if (Peek().Kind == tkAxis) {
      const TToken& A = Take();
      bool Known = false;
      for (const auto& Ax : Axes)
        if (A.Text == Ax.Name) {
          S.Axis = Ax.Axis;
          Known = true;
        }
      if (!Known)
        throw EXPathError("unknown axis '" + UTF16ToUTF8(A.Text) + "'", A.Position);
      Expect(tkColons, "'::'");
    } else if (Accept(tkAt)) {
      S.Axis = axAttribute;
    }
    ParseNodeTest(S.Test);
    while (Peek().Kind == tkLBracket)
      S.Predicates.push_back(ParsePredicate());
    return S;
  }

  void ParseNodeTest(TXPathNodeTest& Test) {
    const TToken& T = Peek();
    if (T.Kind == tkStar) {
      Take();
      Test.Kind = ttAnyName;
    } else if (T.Kind == tkName) {
      Take();
      // An unprefixed name gets no URI, and the namespace map is not consulted for it.
      size_t Colon = T.Text.find(u':');
      if (Colon == DOMString::npos) {
        Test.Kind = ttName;
        Test.Local = T.Text;
        return;
      }
      Test.Prefix = T.Text.substr(0, Colon);
      // Prefixes are resolved while parsing, so the tree carries the URI and needs no map later.
      // With p bound to urn:x, p:item has the URI urn:x and the local name item, while p:* tests
      // the namespace alone.
      auto It = FNS.find(Test.Prefix);
      if (It == FNS.end())
        throw EXPathError("namespace prefix '" + UTF16ToUTF8(Test.Prefix) + "' is not bound", T.Position);
      Test.URI = It->second;
      Test.Local = T.Text.substr(Colon + 1);
      Test.Kind = Test.Local == u"*" ? ttNamespace : ttName;
    } else if (T.Kind == tkNodeType) {
      Take();
      Expect(tkLParen, "'('");
      if (T.Text == u"processing-instruction") {
        Test.Kind = ttPI;
        if (Peek().Kind == tkLiteral) {
          Test.Local = Take().Text;
          // Tells a test with an empty target from one written without a target, as Local is empty
          // in both.
          Test.HasTarget = true;
        }
      } else {
        Test.Kind = T.Text == u"node" ? ttNode : T.Text == u"text" ? ttText : ttComment;
      }
      Expect(tkRParen, "')'");
    } else {
      Fail("expected a node test, found " + Describe(T));
    }
  }

  PXPathExpr ParsePredicate() {
    Expect(tkLBracket, "'['");
    PXPathExpr E = ParseExpr();
    Expect(tkRBracket, "']'");
    // A numeric predicate is compared with the position, so a[3] counts positions, and a variable
    // may turn out to be a number. a[position() < 3] is boolean but calls the function, while
    // a[@id] does neither and allows joining.
    E->UsesPosition = E->Type == stNumber || E->Type == stAny || CallsPositionOrLast(*E);
    return E;
  }

  // ParsePath sends only five kinds of token here, so the default case can only be a function
  // name. Parentheses leave no node of their own; they matter only through the order in which the
  // tree is built.
  PXPathExpr ParsePrimary() {
    const TToken& T = Take();
    switch (T.Kind) {
    case tkVariable: {
      PXPathExpr E = Make(opVariable, T.Position, stAny);
      E->Text = T.Text;
      return E;
    }
    case tkLiteral: {
      PXPathExpr E = Make(opLiteral, T.Position, stString);
      E->Text = T.Text;
      return E;
    }
    case tkNumber: {
      PXPathExpr E = Make(opNumber, T.Position, stNumber);
      E->Number = T.Number;
      return E;
    }
    case tkLParen: {
      PXPathExpr E = ParseExpr();
      Expect(tkRParen, "')'");
      return E;
    }
    default:
      return ParseFunctionCall(T);
    }
  }

  PXPathExpr ParseFunctionCall(const TToken& T) {
    const TFunctionInfo* Info = nullptr;
    for (const TFunctionInfo& F : Functions)
      if (T.Text == F.Name)
        Info = &F;
    if (!Info)
      throw EXPathError("unknown function '" + UTF16ToUTF8(T.Text) + "'", T.Position);
    PXPathExpr E = Make(opFunction, T.Position, Info->Type);
    E->Function = Info->Function;
    E->Text = T.Text;
    Expect(tkLParen, "'('");
    if (Peek().Kind != tkRParen) {
      do
        E->Args.push_back(ParseExpr());
      while (Accept(tkComma));
    }
    Expect(tkRParen, "')'");
    size_t N = E->Args.size();
    // 255 in the table means no upper limit. Where the two limits differ otherwise, they are one
    // apart, so the message can say "2 or 3" for substring; for concat it says "at least 2".
    if (N < Info->MinArgs || (Info->MaxArgs != 255 && N > Info->MaxArgs)) {
      std::string Wanted = Info->MinArgs == Info->MaxArgs ? std::to_string(Info->MinArgs)
                           : Info->MaxArgs == 255 ? "at least " + std::to_string(Info->MinArgs)
                           : std::to_string(Info->MinArgs) + " or " + std::to_string(Info->MaxArgs);
      throw EXPathError("function '" + UTF16ToUTF8(T.Text) + "' takes " + Wanted + " argument" +
                            (Wanted == "1" ? "" : "s") + ", not " + std::to_string(N),
                        T.Position);
    }
    return Finish(std::move(E));
  }

  std::vector<TToken> FT;
  // Index of the next token; it never passes the closing tkEnd.
  size_t FI = 0;
  const TXPathNamespaces& FNS;
  uint32_t FNesting = 0;
};

}  // namespace

// The text is split completely before parsing starts, so an unclosed literal at the end is
// reported ahead of a grammar error near the beginning. Both arguments are needed only during the
// call.
PXPathExpr ParseXPath(const DOMString& Text, const TXPathNamespaces& Namespaces) {
  return TParser(TTokenizer(Text).Run(), Namespaces).ParseAll();
}

}  // namespace skarvel
