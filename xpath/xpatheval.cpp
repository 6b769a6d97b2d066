// Evaluating XPath syntax trees: paths and steps over the axes, predicates, operators and
// comparisons. The core functions are in xpathfunctions.cpp.
#include "xpath/xpatheval.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "dom/document.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

const TDOMDocument* DocumentOf(const TXPathNode& N) {
  const TDOMNode* Node = N.IsNamespace() ? N.Owner : N.Node;
  return Node->GetNodeType() == DOCUMENT_NODE ? static_cast<const TDOMDocument*>(Node)
                                               : Node->GetOwnerDocument();
}

bool IsTreeNode(const TXPathNode& N) {
  return !N.IsNamespace() && N.Node->GetNodeType() != ATTRIBUTE_NODE;
}

// The root of the tree N is in: the document, or the top of a tree outside one.
TDOMNode* RootOf(const TXPathNode& N) {
  TDOMNode* R = N.IsNamespace() ? N.Owner : N.Node;
  while (TDOMNode* P = XParent(R))
    R = P;
  return R;
}

// The last node of N's subtree in document order.
// Whether no node of the set (in document order) lies inside another, so that what the child
// and descendant axes give for each comes after what they give for the one before. A node
// inside any earlier one is inside the last that was not itself inside an earlier one. The
// ancestors climbed are bounded: for very deep documents sorting is the cheaper answer.
bool Disjoint(const TXPathNodeSet& Nodes) {
  size_t Budget = 32 * Nodes.size();
  TDOMNode* Container = nullptr;
  for (const TXPathNode& N : Nodes) {
    if (!IsTreeNode(N))
      return false;
    for (TDOMNode* P = XParent(N.Node); P; P = XParent(P))
      if (P == Container || Budget-- == 0)
        return false;
    Container = N.Node;
  }
  return true;
}

TDOMNode* LastDescendant(TDOMNode* N) {
  while (TDOMNode* C = XLastChild(N))
    N = C;
  return N;
}

}  // namespace

TXPathNode XPathNodeOf(TDOMNode* N) {
  switch (N->GetNodeType()) {
  case TEXT_NODE:
  case CDATA_SECTION_NODE:
    return TXPathNode{XTextRunStart(N), nullptr};
  case ENTITY_REFERENCE_NODE:
    if (TDOMNode* P = XParent(N))
      return TXPathNode{P, nullptr};
    break;
  case DOCUMENT_TYPE_NODE:
    if (N->GetOwnerDocument())
      return TXPathNode{N->GetOwnerDocument(), nullptr};
    break;
  case ATTRIBUTE_NODE:
    if (IsNamespaceDeclaration(N) && XParent(N))
      return TXPathNode{XParent(N), nullptr};
    break;
  default:
    break;
  }
  return TXPathNode{N, nullptr};
}

// ---- Node tests ----

void TXPathEvaluator::Resolve(const TXPathNodeTest& Test, const TDOMDocument* Doc) {
  if (FTest.Test == &Test && FTest.Doc == Doc)
    return;
  if (auto Known = FResolved.find({&Test, Doc}); Known != FResolved.end()) {
    FTest = Known->second;
    return;
  }
  FTest = TResolvedTest{&Test, Doc, nullptr, -1};
  if (Test.Kind != ttName && Test.Kind != ttNamespace)
    return;
  if (!Doc)
    return;
  if (Test.Kind == ttName) {
    DOMString Written = Test.Prefix.empty() ? Test.Local : Test.Prefix + u":" + Test.Local;
    FTest.Written = Doc->GetNames()->Find(Written.data(), Written.size());
  }
  const TNamespaces& URIs = Doc->GetNamespaces();
  auto It = std::find(URIs.begin(), URIs.end(), Test.URI);
  if (It != URIs.end())
    FTest.NSIndex = It - URIs.begin();
  FResolved.emplace(TTestInDoc{&Test, Doc}, FTest);
}

bool TXPathEvaluator::TestsElements(const TXPathStep& S) {
  TXPathTestKind K = S.Test.Kind;
  return (K == ttName || K == ttAnyName || K == ttNamespace) && S.Axis != axAttribute &&
         S.Axis != axNamespace;
}

bool TXPathEvaluator::Matches(const TXPathStep& S, const TXPathNode& N) {
  if (!N.IsNamespace())
    return MatchesTreeNode(S, N.Node, N.Node->GetNodeType());
  const TXPathNodeTest& T = S.Test;
  switch (T.Kind) {
  case ttNode:
    return true;
  case ttAnyName:
    return S.Axis == axNamespace;
  case ttName:
    return S.Axis == axNamespace && T.Prefix.empty() && XNamespacePrefix(N) == T.Local;
  default:
    return false;
  }
}

bool TXPathEvaluator::MatchesTreeNode(const TXPathStep& S, TDOMNode* N, uint16_t Kind) {
  const TXPathNodeTest& T = S.Test;
  switch (T.Kind) {
  case ttNode:
    return Kind != ATTRIBUTE_NODE || !IsNamespaceDeclaration(N);
  case ttText:
    return Kind == TEXT_NODE || Kind == CDATA_SECTION_NODE;
  case ttComment:
    return Kind == COMMENT_NODE;
  case ttPI:
    return Kind == PROCESSING_INSTRUCTION_NODE && (!T.HasTarget || N->GetNodeName() == T.Local);
  default:
    break;
  }
  if (Kind != (S.Axis == axAttribute ? ATTRIBUTE_NODE : ELEMENT_NODE) || S.Axis == axNamespace)
    return false;
  // The name first: for attributes it mostly fails, before the look at declarations.
  if (!MatchesName(T, N))
    return false;
  return Kind != ATTRIBUTE_NODE || !IsNamespaceDeclaration(N);
}

bool TXPathEvaluator::MatchesName(const TXPathNodeTest& T, TDOMNode* N) const {
  if (T.Kind == ttAnyName)
    return true;
  const TNamespaceInfo& NSI = GetNamespaceInfo(N);
  if (N->HasFlag(nfLevel2)) {
    if (int64_t(NSI.NSIndex) != FTest.NSIndex)
      return false;
    if (T.Kind == ttNamespace)
      return true;
    const DOMString& Name = NSI.QName->Key;
    return Name.size() - NSI.PrefixLen == T.Local.size() &&
           Name.compare(NSI.PrefixLen, T.Local.size(), T.Local) == 0;
  }
  // A name read without namespace processing matches as written.
  if (T.Kind == ttName)
    return NSI.QName == FTest.Written && NSI.QName;
  const DOMString& Name = NSI.QName->Key;
  return Name.size() > T.Prefix.size() + 1 && Name.compare(0, T.Prefix.size(), T.Prefix) == 0 &&
         Name[T.Prefix.size()] == u':';
}

// ---- Axes ----

void TXPathEvaluator::CollectAxis(const TXPathStep& S, const TXPathNode& N, TXPathNodeSet& Out) {
  auto Add = [&](TDOMNode* Node) {
    Tick();
    TXPathNode X{Node, nullptr};
    if (Matches(S, X))
      Out.push_back(X);
  };
  bool Tree = IsTreeNode(N);
  switch (S.Axis) {
  case axSelf:
    if (Matches(S, N))
      Out.push_back(N);
    break;
  case axChild:
    if (Tree)
      for (TDOMNode* C = XFirstChild(N.Node); C; C = XNextSibling(C))
        Add(C);
    break;
  case axDescendantOrSelf:
    if (Matches(S, N))
      Out.push_back(N);
    [[fallthrough]];
  case axDescendant:
    if (Tree)
      WalkDescendants(N.Node, TestsElements(S), [&](TDOMNode* D, uint16_t Kind) {
        Tick();
        if (MatchesTreeNode(S, D, Kind))
          Out.push_back(TXPathNode{D, nullptr});
        return true;
      });
    break;
  case axParent:
    if (TDOMNode* P = XParentOf(N))
      Add(P);
    break;
  case axAncestorOrSelf:
    if (Matches(S, N))
      Out.push_back(N);
    [[fallthrough]];
  case axAncestor:
    for (TDOMNode* P = XParentOf(N); P; P = XParent(P))
      Add(P);
    break;
  case axFollowingSibling:
    if (Tree)
      for (TDOMNode* C = XNextSibling(N.Node); C; C = XNextSibling(C))
        Add(C);
    break;
  case axPrecedingSibling:
    if (Tree)
      for (TDOMNode* C = XPreviousSibling(N.Node); C; C = XPreviousSibling(C))
        Add(C);
    break;
  case axFollowing: {
    // After an attribute or namespace node come its element's descendants, then what follows
    // the element.
    TDOMNode* D = Tree ? XNextAfterSubtree(N.Node) : XNextInSubtree(nullptr, XParentOf(N));
    for (; D; D = XNextInSubtree(nullptr, D))
      Add(D);
    break;
  }
  case axPreceding:
    // The subtrees of the preceding siblings of the node and of each ancestor, each walked
    // backwards; the ancestors themselves are not on the axis.
    for (TDOMNode* A = Tree ? N.Node : XParentOf(N); A; A = XParent(A))
      for (TDOMNode* Sib = XPreviousSibling(A); Sib; Sib = XPreviousSibling(Sib))
        for (TDOMNode* D = LastDescendant(Sib);;) {
          Add(D);
          if (D == Sib)
            break;
          TDOMNode* P = XPreviousSibling(D);
          D = P ? LastDescendant(P) : XParent(D);
        }
    break;
  case axAttribute:
    if (!N.IsNamespace() && N.Node->GetNodeType() == ELEMENT_NODE && N.Node->HasAttributes()) {
      TDOMNamedNodeMap* Attrs = N.Node->GetAttributes();
      for (uint32_t I = 0, Count = Attrs->GetLength(); I < Count; ++I)
        Add(Attrs->GetItem(I));
    }
    break;
  case axNamespace:
    if (!N.IsNamespace() && N.Node->GetNodeType() == ELEMENT_NODE) {
      TXPathNodeSet All;
      XNamespaceNodes(N.Node, All);
      for (const TXPathNode& X : All)
        if (Matches(S, X))
          Out.push_back(X);
    }
    break;
  }
}

void TXPathEvaluator::CollectDescendantsOfAll(const TXPathStep& S, const TXPathNodeSet& In,
                                              TXPathNodeSet& Out) {
  size_t J = 0;
  while (J < In.size()) {
    TDOMNode* Top = In[J++].Node;
    Resolve(S.Test, DocumentOf(TXPathNode{Top, nullptr}));
    if (S.Axis == axDescendantOrSelf && Matches(S, TXPathNode{Top, nullptr}))
      Out.push_back(TXPathNode{Top, nullptr});
    // Context nodes inside this subtree add nothing new. (Those inside packed text, which the
    // walk skips for element tests, are text nodes and have no descendants.)
    WalkDescendants(Top, TestsElements(S), [&](TDOMNode* D, uint16_t Kind) {
      Tick();
      while (J < In.size() && In[J].Node == D)
        ++J;
      if (MatchesTreeNode(S, D, Kind))
        Out.push_back(TXPathNode{D, nullptr});
      return true;
    });
  }
}

void TXPathEvaluator::EvaluateStep(const TXPathStep& S, const TXPathNodeSet& In, TXPathNodeSet& Out) {
  bool Positional = std::any_of(S.Predicates.begin(), S.Predicates.end(),
                                [](const PXPathExpr& P) { return P->UsesPosition; });
  if (In.size() > 1 && !Positional && (S.Axis == axDescendant || S.Axis == axDescendantOrSelf) &&
      std::all_of(In.begin(), In.end(), IsTreeNode)) {
    CollectDescendantsOfAll(S, In, Out);
    Filter(S.Predicates, Out);
    return;
  }
  TXPathNodeSet Chunk;
  for (const TXPathNode& N : In) {
    Chunk.clear();
    Resolve(S.Test, DocumentOf(N));
    CollectAxis(S, N, Chunk);
    Filter(S.Predicates, Chunk);
    if (IsReverseAxis(S.Axis))
      std::reverse(Chunk.begin(), Chunk.end());
    if (Out.empty())
      Out.swap(Chunk);
    else
      Out.insert(Out.end(), Chunk.begin(), Chunk.end());
  }
  // Attributes, namespace nodes and selves of nodes in document order are in document order,
  // and so are the children and descendants of nodes none of which is inside another.
  bool Ordered = In.size() < 2 || S.Axis == axSelf || S.Axis == axAttribute || S.Axis == axNamespace ||
                 ((S.Axis == axChild || S.Axis == axDescendant || S.Axis == axDescendantOrSelf) &&
                  Disjoint(In));
  if (!Ordered)
    FOrder.SortUnique(Out);
}

void TXPathEvaluator::Filter(const std::vector<PXPathExpr>& Predicates, TXPathNodeSet& Nodes) {
  for (const PXPathExpr& P : Predicates) {
    if (Nodes.empty())
      return;
    if (P->Op == opNumber) {
      // [n]: the node at that position, without evaluating anything.
      double Pos = P->Number;
      if (Pos >= 1 && Pos <= double(Nodes.size()) && Pos == std::floor(Pos)) {
        TXPathNode Keep = Nodes[size_t(Pos) - 1];
        Nodes.assign(1, Keep);
      } else {
        Nodes.clear();
      }
      continue;
    }
    size_t Kept = 0;
    TXPathFocus F;
    F.Size = Nodes.size();
    for (size_t I = 0; I < Nodes.size(); ++I) {
      F.Node = Nodes[I];
      F.Position = I + 1;
      TXPathValue V = Evaluate(*P, F);
      bool Keep = V.Kind() == xvNumber ? V.AsNumber() == double(I + 1) : V.AsBoolean();
      if (Keep)
        Nodes[Kept++] = Nodes[I];
    }
    Nodes.resize(Kept);
  }
}

// ---- Paths ----

TXPathNodeSet TXPathEvaluator::EvaluateNodeSet(const TXPathExpr& E, const TXPathFocus& F, const char* Role) {
  TXPathValue V = Evaluate(E, F);
  if (V.Kind() != xvNodeSet)
    throw EXPathError(std::string(Role) + " must be a node-set", E.Position);
  return std::move(V.Nodes());
}

TXPathNodeSet TXPathEvaluator::EvaluatePath(const TXPathExpr& E, const TXPathFocus& F) {
  TXPathNodeSet Current;
  if (!E.HasFilter && !E.Absolute && E.Steps.size() == 1) {
    // One step from the context node, the commonest path in predicates: no sets in between.
    const TXPathStep& S = E.Steps[0];
    Resolve(S.Test, DocumentOf(F.Node));
    CollectAxis(S, F.Node, Current);
    Filter(S.Predicates, Current);
    if (IsReverseAxis(S.Axis))
      std::reverse(Current.begin(), Current.end());
    return Current;
  }
  if (E.HasFilter) {
    Current = EvaluateNodeSet(*E.Args[0], F, E.Steps.empty() ? "a filtered expression"
                                                             : "the start of a path");
    Filter(E.Predicates, Current);
  } else if (E.Absolute) {
    Current.push_back(TXPathNode{RootOf(F.Node), nullptr});
  } else {
    Current.push_back(F.Node);
  }
  TXPathNodeSet Next;
  for (const TXPathStep& S : E.Steps) {
    if (Current.empty())
      break;
    Next.clear();
    EvaluateStep(S, Current, Next);
    Current.swap(Next);
  }
  return Current;
}

// ---- Operators ----

namespace {

bool CompareNumbers(TXPathOp Op, double A, double B) {
  switch (Op) {
  case opEq: return A == B;
  case opNe: return A != B;
  case opLt: return A < B;
  case opLe: return A <= B;
  case opGt: return A > B;
  default: return A >= B;
  }
}

// The operator with its operands swapped: a < b is b > a.
TXPathOp Swapped(TXPathOp Op) {
  switch (Op) {
  case opLt: return opGt;
  case opLe: return opGe;
  case opGt: return opLt;
  case opGe: return opLe;
  default: return Op;
  }
}

bool IsEquality(TXPathOp Op) { return Op == opEq || Op == opNe; }

// Two values neither of which is a node-set.
bool CompareAtoms(TXPathOp Op, const TXPathValue& A, const TXPathValue& B) {
  if (IsEquality(Op)) {
    bool Equal;
    if (A.Kind() == xvBoolean || B.Kind() == xvBoolean)
      Equal = A.AsBoolean() == B.AsBoolean();
    else if (A.Kind() == xvNumber || B.Kind() == xvNumber)
      Equal = A.AsNumber() == B.AsNumber();
    else
      Equal = A.AsString() == B.AsString();
    return Op == opEq ? Equal : !Equal;
  }
  return CompareNumbers(Op, A.AsNumber(), B.AsNumber());
}

// The comparison of nodes' string-values with a value that is no node-set: true for a node
// whose string-value compares true.
class TNodeComparison {
public:
  TNodeComparison(TXPathOp AOp, const TXPathValue& Other)
      : FOp(AOp), FNumeric(Other.Kind() == xvNumber || !IsEquality(AOp)),
        FNumber(FNumeric ? Other.AsNumber() : 0),
        FString(Other.Kind() == xvString ? Other.String() : FNumeric ? FConverted : (FConverted = Other.AsString())) {}
  // Against a literal or a number as written in the expression.
  TNodeComparison(TXPathOp AOp, const TXPathExpr& Atom)
      : FOp(AOp), FNumeric(Atom.Op == opNumber || !IsEquality(AOp)),
        FNumber(Atom.Op == opNumber ? Atom.Number : FNumeric ? XPathStringToNumber(Atom.Text) : 0),
        FString(Atom.Op == opLiteral ? Atom.Text : FConverted) {}

  bool operator()(const TXPathNode& N) {
    std::u16string_view V;
    if (!StringValueView(N, V)) {
      FBuffer.clear();
      AppendStringValue(N, FBuffer);
      V = FBuffer;
    }
    return FNumeric ? CompareNumbers(FOp, XPathStringToNumber(V), FNumber) : (FOp == opEq) == (V == FString);
  }

private:
  TXPathOp FOp;
  bool FNumeric;
  double FNumber;
  DOMString FConverted;
  const DOMString& FString;
  DOMString FBuffer;
};

// A node-set (left) against a value that is not one.
bool CompareNodeSet(TXPathOp Op, const TXPathNodeSet& Nodes, const TXPathValue& Other) {
  if (Other.Kind() == xvBoolean)
    return CompareAtoms(Op, TXPathValue(!Nodes.empty()), Other);
  TNodeComparison Compare(Op, Other);
  return std::any_of(Nodes.begin(), Nodes.end(), std::ref(Compare));
}

// A path of one step without predicates from the context node along the child or attribute
// axis, the usual side of a comparison in a predicate ([@id = 'x'], [name = 'y']).
bool IsSimpleStep(const TXPathExpr& E) {
  return E.Op == opPath && !E.HasFilter && !E.Absolute && E.Steps.size() == 1 &&
         E.Steps[0].Predicates.empty() &&
         (E.Steps[0].Axis == axAttribute || E.Steps[0].Axis == axChild);
}

bool CompareNodeSets(TXPathOp Op, const TXPathNodeSet& A, const TXPathNodeSet& B) {
  if (A.empty() || B.empty())
    return false;
  if (IsEquality(Op)) {
    std::unordered_set<DOMString> Values;
    for (const TXPathNode& N : B)
      Values.insert(StringValue(N));
    for (const TXPathNode& N : A) {
      DOMString S = StringValue(N);
      bool Found = Values.count(S) != 0;
      if (Op == opEq ? Found : (Values.size() > 1 || !Found))
        return true;
    }
    return false;
  }
  // Some pair compares true exactly when the extreme values do.
  auto Extremes = [](const TXPathNodeSet& Nodes, double& Min, double& Max) {
    Min = std::numeric_limits<double>::infinity();
    Max = -Min;
    bool Any = false;
    for (const TXPathNode& N : Nodes) {
      double D = XPathStringToNumber(StringValue(N));
      if (std::isnan(D))
        continue;
      Any = true;
      Min = std::min(Min, D);
      Max = std::max(Max, D);
    }
    return Any;
  };
  double MinA, MaxA, MinB, MaxB;
  if (!Extremes(A, MinA, MaxA) || !Extremes(B, MinB, MaxB))
    return false;
  return Op == opLt || Op == opLe ? CompareNumbers(Op, MinA, MaxB) : CompareNumbers(Op, MaxA, MinB);
}

}  // namespace

template <class Fn>
bool TXPathEvaluator::AnyOnStep(const TXPathStep& S, const TXPathNode& N, Fn& Test) {
  if (!IsTreeNode(N))
    return false;
  Resolve(S.Test, DocumentOf(N));
  if (S.Axis == axAttribute) {
    if (N.Node->GetNodeType() != ELEMENT_NODE || !N.Node->HasAttributes())
      return false;
    TDOMNamedNodeMap* Attrs = N.Node->GetAttributes();
    for (uint32_t I = 0, Count = Attrs->GetLength(); I < Count; ++I) {
      TDOMNode* A = Attrs->GetItem(I);
      if (MatchesTreeNode(S, A, ATTRIBUTE_NODE) && Test(TXPathNode{A, nullptr}))
        return true;
    }
    return false;
  }
  for (TDOMNode* C = XFirstChild(N.Node); C; C = XNextSibling(C)) {
    Tick();
    if (MatchesTreeNode(S, C, C->GetNodeType()) && Test(TXPathNode{C, nullptr}))
      return true;
  }
  return false;
}

TXPathValue TXPathEvaluator::Compare(const TXPathExpr& E, const TXPathFocus& F) {
  // A simple step against a literal or number: its nodes are compared as they are found, and
  // the first that compares true ends the walk.
  for (int Side = 0; Side < 2; ++Side) {
    const TXPathExpr& Path = *E.Args[Side];
    const TXPathExpr& Atom = *E.Args[1 - Side];
    if (IsSimpleStep(Path) && (Atom.Op == opLiteral || Atom.Op == opNumber)) {
      TNodeComparison Test(Side == 0 ? E.Op : Swapped(E.Op), Atom);
      return TXPathValue(AnyOnStep(Path.Steps[0], F.Node, Test));
    }
  }
  TXPathValue A = Evaluate(*E.Args[0], F);
  TXPathValue B = Evaluate(*E.Args[1], F);
  bool ASet = A.Kind() == xvNodeSet, BSet = B.Kind() == xvNodeSet;
  if (ASet && BSet)
    return TXPathValue(CompareNodeSets(E.Op, A.Nodes(), B.Nodes()));
  if (ASet)
    return TXPathValue(CompareNodeSet(E.Op, A.Nodes(), B));
  if (BSet)
    return TXPathValue(CompareNodeSet(Swapped(E.Op), B.Nodes(), A));
  return TXPathValue(CompareAtoms(E.Op, A, B));
}

TXPathValue TXPathEvaluator::Evaluate(const TXPathExpr& E, const TXPathFocus& F) {
  switch (E.Op) {
  case opOr:
    return TXPathValue(Evaluate(*E.Args[0], F).AsBoolean() || Evaluate(*E.Args[1], F).AsBoolean());
  case opAnd:
    return TXPathValue(Evaluate(*E.Args[0], F).AsBoolean() && Evaluate(*E.Args[1], F).AsBoolean());
  case opEq:
  case opNe:
  case opLt:
  case opLe:
  case opGt:
  case opGe:
    return Compare(E, F);
  case opAdd:
  case opSub:
  case opMul:
  case opDiv:
  case opMod: {
    double A = Evaluate(*E.Args[0], F).AsNumber();
    double B = Evaluate(*E.Args[1], F).AsNumber();
    switch (E.Op) {
    case opAdd: return TXPathValue(A + B);
    case opSub: return TXPathValue(A - B);
    case opMul: return TXPathValue(A * B);
    case opDiv: return TXPathValue(A / B);
    default: return TXPathValue(std::fmod(A, B));
    }
  }
  case opNeg:
    return TXPathValue(-Evaluate(*E.Args[0], F).AsNumber());
  case opUnion: {
    TXPathNodeSet All;
    for (const PXPathExpr& A : E.Args) {
      TXPathNodeSet Part = EvaluateNodeSet(*A, F, "an operand of '|'");
      All.insert(All.end(), Part.begin(), Part.end());
    }
    FOrder.SortUnique(All);
    return TXPathValue(std::move(All));
  }
  case opLiteral:
    return TXPathValue(E.Text);
  case opNumber:
    return TXPathValue(E.Number);
  case opVariable: {
    auto It = FVariables.find(E.Text);
    if (It == FVariables.end())
      throw EXPathError("variable '$" + UTF16ToUTF8(E.Text) + "' is not bound", E.Position);
    return It->second;
  }
  case opFunction:
    return Call(E, F);
  case opPath:
    return TXPathValue(EvaluatePath(E, F));
  }
  return TXPathValue();
}

// ---- The compiled expression ----

TXPathExpression::TXPathExpression(const DOMString& Text, const TXPathNamespaces& Namespaces)
    : FText(Text), FRoot(ParseXPath(Text, Namespaces)) {}

TXPathValue TXPathExpression::Evaluate(TDOMNode* Context, const TXPathVariables& Variables,
                                       const std::atomic<bool>* Cancel) const {
  TXPathEvaluator Evaluator(Variables, Cancel);
  TXPathFocus F;
  F.Node = XPathNodeOf(Context);
  return Evaluator.Evaluate(*FRoot, F);
}

TXPathNamespaces XPathNamespacesInScope(TDOMNode* Node) {
  TXPathNamespaces Out;
  TDOMNode* Element = Node;
  if (Element && Element->GetNodeType() != ELEMENT_NODE)
    Element = GetAncestorElement(Element);
  if (!Element)
    return Out;
  TXPathNodeSet Nodes;
  XNamespaceNodes(Element, Nodes);
  for (const TXPathNode& N : Nodes)
    if (DOMString Prefix = XNamespacePrefix(N); !Prefix.empty())
      Out.emplace(Prefix, XNamespaceURI(N));
  return Out;
}

TXPathValue EvaluateXPath(const DOMString& Text, TDOMNode* Context, const TXPathNamespaces& Namespaces,
                          const TXPathVariables& Variables) {
  return TXPathExpression(Text, Namespaces).Evaluate(Context, Variables);
}

}  // namespace skarvel
