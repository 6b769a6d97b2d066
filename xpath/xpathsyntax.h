// The syntax tree of an XPath expression and the parser that builds it. Prefixes of name tests
// are resolved while parsing; the tree's depth is bounded, so evaluating it cannot exhaust the
// stack whatever the expression.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "xmlutils/exception.h"

namespace skarvel {

// Prefixes the expression may use, with their namespace URIs.
using TXPathNamespaces = std::unordered_map<DOMString, DOMString>;

enum TXPathAxis : uint8_t {
  axAncestor, axAncestorOrSelf, axAttribute, axChild, axDescendant, axDescendantOrSelf,
  axFollowing, axFollowingSibling, axNamespace, axParent, axPreceding, axPrecedingSibling, axSelf,
};

// Whether proximity positions on the axis count backwards from the context node.
constexpr bool IsReverseAxis(TXPathAxis A) {
  return A == axAncestor || A == axAncestorOrSelf || A == axPreceding || A == axPrecedingSibling;
}

enum TXPathTestKind : uint8_t {
  ttName,       // QName: local name, with a namespace URI when prefixed
  ttAnyName,    // *
  ttNamespace,  // prefix:*
  ttNode,       // node()
  ttText,       // text()
  ttComment,    // comment()
  ttPI,         // processing-instruction(), with a target when Local is set
};

struct TXPathNodeTest {
  TXPathTestKind Kind = ttNode;
  DOMString Prefix;  // as written; matched as written against names read without namespaces
  DOMString Local;   // the local name, or the target of processing-instruction('target')
  DOMString URI;     // the prefix's namespace URI
  bool HasTarget = false;
};

struct TXPathExpr;
using PXPathExpr = std::unique_ptr<TXPathExpr>;

struct TXPathStep {
  TXPathAxis Axis = axChild;
  TXPathNodeTest Test;
  std::vector<PXPathExpr> Predicates;
};

enum TXPathOp : uint8_t {
  opOr, opAnd,                                // n-ary: Args
  opEq, opNe, opLt, opLe, opGt, opGe,         // binary
  opAdd, opSub, opMul, opDiv, opMod,          // binary
  opNeg,                                      // unary
  opUnion,                                    // n-ary
  opLiteral, opNumber, opVariable, opFunction,
  opPath,  // [Filter] Steps, or Absolute Steps
};

// The core functions.
enum TXPathFunction : uint8_t {
  fnLast, fnPosition, fnCount, fnId, fnLocalName, fnNamespaceURI, fnName,
  fnString, fnConcat, fnStartsWith, fnContains, fnSubstringBefore, fnSubstringAfter,
  fnSubstring, fnStringLength, fnNormalizeSpace, fnTranslate,
  fnBoolean, fnNot, fnTrue, fnFalse, fnLang,
  fnNumber, fnSum, fnFloor, fnCeiling, fnRound,
};

// What an expression gives, when the syntax alone tells.
enum TXPathStaticType : uint8_t { stAny, stNodeSet, stBoolean, stNumber, stString };

struct TXPathExpr {
  TXPathOp Op;
  uint32_t Position;          // one-based, in the expression text
  std::vector<PXPathExpr> Args;
  DOMString Text;             // literal, variable name
  double Number = 0;
  TXPathFunction Function = fnLast;
  // A path: the filter expression it starts from (Args[0] when HasFilter), whether it starts
  // at the root, and its steps.
  bool HasFilter = false;
  bool Absolute = false;
  std::vector<TXPathStep> Steps;
  // Predicates of a filter expression without steps: Args[0] is the primary expression.
  std::vector<PXPathExpr> Predicates;
  TXPathStaticType Type = stAny;
  uint32_t Depth = 1;  // levels of the tree from here down, predicates included
  // Whether a predicate of this expression can depend on the context position or size
  // (a number, or last() or position() anywhere but inside a nested path's predicates).
  bool UsesPosition = false;
};

// Parses Text; raises EXPathError with the position of the first fault.
PXPathExpr ParseXPath(const DOMString& Text, const TXPathNamespaces& Namespaces);

}  // namespace skarvel
