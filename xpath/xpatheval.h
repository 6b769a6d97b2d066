// The evaluator of XPath syntax trees: location steps over the axes, predicates, operators and
// the core functions. One evaluator serves one evaluation; it keeps the document order and the
// ID lookup it builds on the way.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "dom/document.h"
#include "xpath/xpathexpression.h"
#include "xpath/xpathsyntax.h"
#include "xpath/xpathtree.h"

namespace skarvel {

// The context of an expression: node, proximity position and size.
struct TXPathFocus {
  TXPathNode Node;
  size_t Position = 1;
  size_t Size = 1;
};

class TXPathEvaluator {
public:
  TXPathEvaluator(const TXPathVariables& Variables, const std::atomic<bool>* Cancel)
      : FVariables(Variables), FCancel(Cancel) {}

  TXPathValue Evaluate(const TXPathExpr& E, const TXPathFocus& F);

private:
  // A node test with its names looked up in one document: elements and attributes compare by
  // name-table entry or namespace index instead of by string.
  struct TResolvedTest {
    const TXPathNodeTest* Test = nullptr;
    const TDOMDocument* Doc = nullptr;
    PHashItem Written = nullptr;  // the name as written, for names read without namespaces
    int64_t NSIndex = -1;         // the test's namespace URI in the document's table
  };

  TXPathNodeSet EvaluateNodeSet(const TXPathExpr& E, const TXPathFocus& F, const char* Role);
  TXPathNodeSet EvaluatePath(const TXPathExpr& E, const TXPathFocus& F);
  void EvaluateStep(const TXPathStep& S, const TXPathNodeSet& In, TXPathNodeSet& Out);
  // The descendants (or descendants and selves) of every node of In, in one walk, for steps
  // whose predicates do not depend on positions.
  void CollectDescendantsOfAll(const TXPathStep& S, const TXPathNodeSet& In, TXPathNodeSet& Out);
  // The nodes of the axis from N that pass the test, in the axis's direction.
  void CollectAxis(const TXPathStep& S, const TXPathNode& N, TXPathNodeSet& Out);
  bool Matches(const TXPathStep& S, const TXPathNode& N);
  // The test on a node of the tree (no namespace node) whose DOM kind is known.
  bool MatchesTreeNode(const TXPathStep& S, TDOMNode* N, uint16_t Kind);
  // The test's principal node kind is the element: nothing inside packed text can match.
  static bool TestsElements(const TXPathStep& S);
  bool MatchesName(const TXPathNodeTest& T, TDOMNode* N) const;
  void Resolve(const TXPathNodeTest& Test, const TDOMDocument* Doc);
  // Keeps the nodes for which each predicate holds, positions counted in the order given.
  void Filter(const std::vector<PXPathExpr>& Predicates, TXPathNodeSet& Nodes);

  TXPathValue Compare(const TXPathExpr& E, const TXPathFocus& F);
  // Whether Test holds for a node of the step (child or attribute axis, no predicates) from N.
  template <class Fn>
  bool AnyOnStep(const TXPathStep& S, const TXPathNode& N, Fn& Test);
  TXPathValue Call(const TXPathExpr& E, const TXPathFocus& F);
  TXPathNodeSet Ids(const TXPathValue& Arg, const TXPathFocus& F);
  TDOMNode* FindId(TDOMDocument* Doc, const DOMString& Id);

  // Raises EXPathCancelled once the caller's flag is set; looked at every few thousand nodes.
  void Tick() {
    if (FCancel && ++FTicks % 4096 == 0 && FCancel->load(std::memory_order_relaxed))
      throw EXPathCancelled();
  }

  const TXPathVariables& FVariables;
  const std::atomic<bool>* FCancel;
  uint32_t FTicks = 0;
  TDocumentOrder FOrder;
  // The test in use, and every test resolved so far by test and document: a predicate's
  // tests alternate with its step's for each node, and a long union has a test per step.
  struct TTestInDoc {
    const TXPathNodeTest* Test;
    const TDOMDocument* Doc;
    bool operator==(const TTestInDoc& Other) const { return Test == Other.Test && Doc == Other.Doc; }
  };
  struct TTestInDocHash {
    size_t operator()(const TTestInDoc& K) const {
      return std::hash<const void*>()(K.Test) ^ (std::hash<const void*>()(K.Doc) << 1);
    }
  };
  TResolvedTest FTest;
  std::unordered_map<TTestInDoc, TResolvedTest, TTestInDocHash> FResolved;
  // The elements by ID of a document without the reader's ID map, found in one walk.
  const TDOMDocument* FIdDoc = nullptr;
  std::unordered_map<DOMString, TDOMNode*> FIds;
};

// The node XPath's tree puts in the place of a DOM node (see TXPathExpression::Evaluate).
TXPathNode XPathNodeOf(TDOMNode* N);

}  // namespace skarvel
