// Content particles and content-model matching.
//
// Matching works on a flat index of the particle tree (a Glushkov-style view of the model):
// nodes are numbered in document order, so the leaves of any subtree form one range of leaf
// numbers, and every node knows whether it is required, whether it may start or end its
// parent (every sibling before or after it in a sequence may be skipped), and how far up the
// tree those chains reach. With that, "can leaf q come first in particle X" and "can leaf q
// follow leaf p" become walks up a few ancestors instead of searches of subtrees.
#include "dtdmodel/contentmodel.h"

#include <algorithm>
#include <limits>

namespace skarvel {

class TContentModelIndex {
public:
  explicit TContentModelIndex(const TContentParticle* Root);

  struct TNode {
    TContentParticle* Particle;
    int32_t Parent;     // node id, -1 for the root
    int32_t ChildPos;   // position among the parent's children
    int32_t Depth;      // 0 for the root
    int32_t Size;       // nodes in the subtree, this one included; children start at id + 1
    int32_t LeafLo;     // the subtree's leaves are the leaf numbers LeafLo .. LeafHi - 1
    int32_t LeafHi;
    int32_t NextRequired;  // child of a sequence: id of the first required sibling at or after it
    int32_t SeqFloor;   // child of a sequence: position of the last required sibling before it
    int32_t FirstTop;   // least depth of an ancestor that this node can start
    int32_t LastTop;    // least depth of an ancestor that this node can end
    bool Required;
    bool Repeats;       // * or +
    bool ParentIsSeq;
    bool FirstInParent;  // every earlier sibling in a sequence parent may be skipped
    bool LastInParent;   // every later sibling in a sequence parent may be skipped
  };

  const TNode& Node(int32_t Id) const { return FNodes[Id]; }

  // The first leaf, in document order, among leaf numbers [Lo, Hi) that is named by
  // ElementDef and whose FirstTop is at most MaxTop: it can come first in its ancestor at
  // depth MaxTop.
  TContentParticle* FindLeaf(const TElementDecl* ElementDef, int32_t Lo, int32_t Hi,
                             int32_t MaxTop) const;

  // One matching step from the leaves From (or from the start of the model): appends to To
  // the ids of the leaves named by ElementDef that can come next.
  // The scratch of a step is shared by every matcher of the model; a step is self-contained.
  void Step(const std::vector<int32_t>& From, bool AtStart, const TElementDecl* ElementDef,
            std::vector<int32_t>& To) const;

private:
  struct TLabel {
    const TElementDecl* Decl;
    int32_t Leaf;
    bool operator<(const TLabel& Other) const {
      return Decl != Other.Decl ? std::less<const TElementDecl*>()(Decl, Other.Decl)
                                : Leaf < Other.Leaf;
    }
  };

  std::pair<const TLabel*, const TLabel*> LeavesNamed(const TElementDecl* ElementDef) const;
  void BeginStep() const;
  void MarkEnds(int32_t Leaf) const;
  bool EndsBefore(const TNode& N) const;
  bool CanStart(int32_t Leaf, bool AtStart) const;

  std::vector<TNode> FNodes;
  std::vector<int32_t> FLeafNodes;  // leaf number -> node id
  std::vector<TLabel> FLabels;      // sorted by declaration, then leaf number
  // Minimum tree over the FirstTop of the leaves in FLabels order: finds the first leaf of a
  // run that can start a given ancestor in logarithmic time.
  size_t FTreeBase = 1;
  std::vector<int32_t> FTopTree;

  // Scratch of one step; an entry counts only when its stamp is the current one.
  mutable uint32_t FStamp = 0;
  mutable std::vector<uint32_t> FEndStamp;  // a leaf reached so far ends this node
  mutable std::vector<uint32_t> FHitStamp;  // FHits of this sequence is current
  mutable std::vector<std::vector<int32_t>> FHits;  // sequence: positions of children so ended
  mutable std::vector<uint32_t> FMemoStamp;
  mutable std::vector<uint8_t> FMemoValue;  // CanStart result for this node
  mutable std::vector<int32_t> FPath;
};

TContentModelIndex::TContentModelIndex(const TContentParticle* Root) {
  // Number the nodes in document order with an explicit stack.
  struct TPending {
    TContentParticle* Particle;
    int32_t Parent;
    int32_t ChildPos;
  };
  std::vector<TPending> Stack{{const_cast<TContentParticle*>(Root), -1, 0}};
  while (!Stack.empty()) {
    const TPending P = Stack.back();
    Stack.pop_back();
    const int32_t Id = static_cast<int32_t>(FNodes.size());
    P.Particle->FNodeId = Id;
    P.Particle->FIndexOf = this;
    TNode N{};
    N.Particle = P.Particle;
    N.Parent = P.Parent;
    N.ChildPos = P.ChildPos;
    N.Depth = P.Parent < 0 ? 0 : FNodes[P.Parent].Depth + 1;
    N.Size = 1;
    N.LeafLo = N.LeafHi = static_cast<int32_t>(FLeafNodes.size());
    N.NextRequired = -1;
    N.Repeats = P.Particle->FQuant == pqZeroOrMore || P.Particle->FQuant == pqOneOrMore;
    N.ParentIsSeq = P.Parent >= 0 && FNodes[P.Parent].Particle->FKind == pkSequence;
    N.FirstInParent = N.LastInParent = true;
    if (P.Particle->FKind == pkName) {
      N.LeafHi = N.LeafLo + 1;
      if (P.Particle->FElementDef)
        FLabels.push_back({P.Particle->FElementDef, N.LeafLo});
      FLeafNodes.push_back(Id);
    } else {
      const auto& Children = P.Particle->FChildren;
      for (size_t I = Children.size(); I-- > 0;)
        Stack.push_back({Children[I].get(), Id, static_cast<int32_t>(I)});
    }
    FNodes.push_back(N);
  }
  std::sort(FLabels.begin(), FLabels.end());

  // Bottom up (children have greater ids): sizes, leaf ranges, Required.
  const int32_t Count = static_cast<int32_t>(FNodes.size());
  std::vector<uint8_t> HasChildren(Count, 0), ChildRequired(Count, 0);
  for (int32_t Id = Count - 1; Id >= 0; --Id) {
    TNode& N = FNodes[Id];
    const bool Once = N.Particle->FQuant == pqOnce || N.Particle->FQuant == pqOneOrMore;
    N.Required = Once && (N.Particle->FKind == pkName || !HasChildren[Id] || ChildRequired[Id]);
    if (N.Parent >= 0) {
      TNode& P = FNodes[N.Parent];
      P.Size += N.Size;
      P.LeafHi = std::max(P.LeafHi, N.LeafHi);
      HasChildren[N.Parent] = 1;
      ChildRequired[N.Parent] |= N.Required;
    }
  }

  // Top down: how each child sits among its siblings, and how far its start and end chains
  // reach.
  std::vector<int32_t> Children;
  for (int32_t Id = 0; Id < Count; ++Id) {
    const TNode& N = FNodes[Id];
    if (Id == 0)
      FNodes[0].FirstTop = FNodes[0].LastTop = 0;
    if (N.Particle->FKind == pkName)
      continue;
    Children.clear();
    for (int32_t C = Id + 1; C < Id + N.Size; C += FNodes[C].Size)
      Children.push_back(C);
    if (N.Particle->FKind == pkSequence) {
      int32_t LastRequired = -1;
      for (size_t I = 0; I < Children.size(); ++I) {
        TNode& C = FNodes[Children[I]];
        C.FirstInParent = LastRequired < 0;
        C.SeqFloor = LastRequired < 0 ? 0 : LastRequired;
        if (C.Required)
          LastRequired = static_cast<int32_t>(I);
      }
      int32_t NextRequired = -1;
      for (size_t I = Children.size(); I-- > 0;) {
        TNode& C = FNodes[Children[I]];
        C.LastInParent = NextRequired < 0;
        if (C.Required)
          NextRequired = Children[I];
        C.NextRequired = NextRequired;
      }
    }
    for (int32_t C : Children) {
      TNode& Child = FNodes[C];
      Child.FirstTop = Child.FirstInParent ? N.FirstTop : Child.Depth;
      Child.LastTop = Child.LastInParent ? N.LastTop : Child.Depth;
    }
  }

  while (FTreeBase < FLabels.size())
    FTreeBase *= 2;
  FTopTree.assign(2 * FTreeBase, std::numeric_limits<int32_t>::max());
  for (size_t I = 0; I < FLabels.size(); ++I)
    FTopTree[FTreeBase + I] = FNodes[FLeafNodes[FLabels[I].Leaf]].FirstTop;
  for (size_t I = FTreeBase; I-- > 1;)
    FTopTree[I] = std::min(FTopTree[2 * I], FTopTree[2 * I + 1]);

  FEndStamp.assign(Count, 0);
  FHitStamp.assign(Count, 0);
  FHits.resize(Count);
  FMemoStamp.assign(Count, 0);
  FMemoValue.assign(Count, 0);
}

std::pair<const TContentModelIndex::TLabel*, const TContentModelIndex::TLabel*>
TContentModelIndex::LeavesNamed(const TElementDecl* ElementDef) const {
  const TLabel* First = FLabels.data();
  const TLabel* Last = First + FLabels.size();
  const TLabel* Lo = std::lower_bound(First, Last, TLabel{ElementDef, 0});
  const TLabel* Hi = std::lower_bound(
      Lo, Last, TLabel{ElementDef, std::numeric_limits<int32_t>::max()});
  return {Lo, Hi};
}

TContentParticle* TContentModelIndex::FindLeaf(const TElementDecl* ElementDef, int32_t Lo,
                                               int32_t Hi, int32_t MaxTop) const {
  if (!ElementDef)
    return nullptr;
  const auto [Named, NamedEnd] = LeavesNamed(ElementDef);
  const TLabel* First = std::lower_bound(Named, NamedEnd, TLabel{ElementDef, Lo});
  const TLabel* Last = std::lower_bound(First, NamedEnd, TLabel{ElementDef, Hi});
  // The tree nodes that cover the run, in order: from the left end upwards, then from the
  // right end upwards reversed.
  size_t Left[64], Right[32];  // at most one node per tree level and side
  size_t LeftCount = 0, RightCount = 0;
  for (size_t L = FTreeBase + (First - FLabels.data()), R = FTreeBase + (Last - FLabels.data());
       L < R; L /= 2, R /= 2) {
    if (L & 1)
      Left[LeftCount++] = L++;
    if (R & 1)
      Right[RightCount++] = --R;
  }
  while (RightCount > 0)
    Left[LeftCount++] = Right[--RightCount];
  for (size_t I = 0; I < LeftCount; ++I) {
    size_t T = Left[I];
    if (FTopTree[T] > MaxTop)
      continue;
    while (T < FTreeBase)
      T = FTopTree[2 * T] <= MaxTop ? 2 * T : 2 * T + 1;
    return FNodes[FLeafNodes[FLabels[T - FTreeBase].Leaf]].Particle;
  }
  return nullptr;
}

void TContentModelIndex::BeginStep() const {
  if (FStamp == std::numeric_limits<uint32_t>::max()) {
    std::fill(FEndStamp.begin(), FEndStamp.end(), 0);
    std::fill(FHitStamp.begin(), FHitStamp.end(), 0);
    std::fill(FMemoStamp.begin(), FMemoStamp.end(), 0);
    FStamp = 0;
  }
  ++FStamp;
}

// Marks every node that the leaf can end; a sequence records the positions of its children
// so marked. Called for leaves in ascending order, which keeps those positions ascending.
void TContentModelIndex::MarkEnds(int32_t Leaf) const {
  for (int32_t X = Leaf; X >= 0 && FEndStamp[X] != FStamp;) {
    FEndStamp[X] = FStamp;
    const TNode& N = FNodes[X];
    if (N.ParentIsSeq) {
      if (FHitStamp[N.Parent] != FStamp) {
        FHitStamp[N.Parent] = FStamp;
        FHits[N.Parent].clear();
      }
      FHits[N.Parent].push_back(N.ChildPos);
    }
    if (!N.LastInParent)
      break;
    X = N.Parent;
  }
}

// Whether, in N's sequence parent, a reached leaf ends an earlier sibling from which every
// sibling up to N may be skipped.
bool TContentModelIndex::EndsBefore(const TNode& N) const {
  if (FHitStamp[N.Parent] != FStamp)
    return false;
  const std::vector<int32_t>& Hits = FHits[N.Parent];
  auto It = std::lower_bound(Hits.begin(), Hits.end(), N.ChildPos);
  return It != Hits.begin() && *(It - 1) >= N.SeqFloor;
}

// Whether Leaf can come next: climbing while the leaf can start the node reached, some node
// on the way repeats after a reached leaf ended it, follows a sibling that such a leaf ended,
// or is the root at the start of the content. Results are kept per node for the step.
bool TContentModelIndex::CanStart(int32_t Leaf, bool AtStart) const {
  FPath.clear();
  bool Result = false;
  for (int32_t X = Leaf;;) {
    if (FMemoStamp[X] == FStamp) {
      Result = FMemoValue[X];
      break;
    }
    FPath.push_back(X);
    const TNode& N = FNodes[X];
    if ((N.Repeats && FEndStamp[X] == FStamp) || (N.Parent < 0 && AtStart) ||
        (N.ParentIsSeq && EndsBefore(N))) {
      Result = true;
      break;
    }
    if (N.Parent < 0 || !N.FirstInParent)
      break;
    X = N.Parent;
  }
  for (int32_t X : FPath) {
    FMemoStamp[X] = FStamp;
    FMemoValue[X] = Result;
  }
  return Result;
}

void TContentModelIndex::Step(const std::vector<int32_t>& From, bool AtStart,
                              const TElementDecl* ElementDef, std::vector<int32_t>& To) const {
  if (!ElementDef)
    return;
  const auto [First, Last] = LeavesNamed(ElementDef);
  if (First == Last)
    return;
  BeginStep();
  for (int32_t Leaf : From)
    MarkEnds(Leaf);
  for (const TLabel* L = First; L != Last; ++L) {
    const int32_t Leaf = FLeafNodes[L->Leaf];
    if (CanStart(Leaf, AtStart))
      To.push_back(Leaf);
  }
}

// --- TContentParticle ---

TContentParticle::TContentParticle() = default;

TContentParticle::~TContentParticle() {
  // Detach the descendants onto a worklist so that no destructor recurses.
  std::vector<std::unique_ptr<TContentParticle>> Pending = std::move(FChildren);
  while (!Pending.empty()) {
    std::unique_ptr<TContentParticle> P = std::move(Pending.back());
    Pending.pop_back();
    for (auto& C : P->FChildren)
      Pending.push_back(std::move(C));
    P->FChildren.clear();
  }
}

TContentParticle* TContentParticle::Add() {
  auto Child = std::make_unique<TContentParticle>();
  Child->FParent = this;
  Child->FIndex = GetChildCount();
  FChildren.push_back(std::move(Child));
  return FChildren.back().get();
}

const TContentModelIndex& TContentParticle::ModelIndex() const {
  if (FIndexOf)
    return *FIndexOf;
  const TContentParticle* Root = this;
  while (Root->FParent)
    Root = Root->FParent;
  if (!Root->FModelIndex)
    Root->FModelIndex = std::make_unique<TContentModelIndex>(Root);
  return *Root->FModelIndex;
}

bool TContentParticle::IsRequired() const { return ModelIndex().Node(FNodeId).Required; }

bool TContentParticle::MoreRequired(int32_t Index) const {
  const TContentModelIndex& I = ModelIndex();
  for (const TContentParticle* P = this; P; Index = P->FIndex, P = P->FParent) {
    const int32_t After = std::max(Index + 1, 0);
    if (P->FKind == pkSequence && After < P->GetChildCount() &&
        I.Node(P->GetChild(After)->FNodeId).NextRequired >= 0)
      return true;
  }
  return false;
}

TContentParticle* TContentParticle::FindFirst(const TElementDecl* ElementDef) const {
  const TContentModelIndex& I = ModelIndex();
  const auto& N = I.Node(FNodeId);
  return I.FindLeaf(ElementDef, N.LeafLo, N.LeafHi, N.Depth);
}

TContentParticle* TContentParticle::FindNext(const TElementDecl* ElementDef,
                                             int32_t Index) const {
  const TContentModelIndex& I = ModelIndex();
  for (const TContentParticle* P = this; P; Index = P->FIndex, P = P->FParent) {
    const auto& N = I.Node(P->FNodeId);
    const int32_t After = std::max(Index + 1, 0);
    if (P->FKind == pkSequence && After < P->GetChildCount()) {
      // The children after the position up to the first required one may supply the leaf.
      const auto& C = I.Node(P->GetChild(After)->FNodeId);
      const int32_t Hi = C.NextRequired >= 0 ? I.Node(C.NextRequired).LeafHi : N.LeafHi;
      if (TContentParticle* Leaf = I.FindLeaf(ElementDef, C.LeafLo, Hi, N.Depth + 1))
        return Leaf;
      if (C.NextRequired >= 0)
        return nullptr;
    }
    if (P->FQuant == pqZeroOrMore || P->FQuant == pqOneOrMore)
      if (TContentParticle* Leaf = I.FindLeaf(ElementDef, N.LeafLo, N.LeafHi, N.Depth))
        return Leaf;
  }
  return nullptr;
}

// --- TContentMatcher ---

void TContentMatcher::Start(const TContentParticle* Model) {
  FModel = Model ? &Model->ModelIndex() : nullptr;
  FAtStart = true;
  FLeaves.clear();
}

bool TContentMatcher::Next(const TElementDecl* ElementDef) {
  if (!FModel)
    return false;
  FNextLeaves.clear();
  FModel->Step(FLeaves, FAtStart, ElementDef, FNextLeaves);
  if (FNextLeaves.empty())
    return false;
  FLeaves.swap(FNextLeaves);
  FAtStart = false;
  return true;
}

bool TContentMatcher::Complete() const {
  if (!FModel)
    return true;
  if (FAtStart)
    return !FModel->Node(0).Required;
  for (int32_t Leaf : FLeaves)
    if (FModel->Node(Leaf).LastTop == 0)
      return true;
  return false;
}

}  // namespace skarvel
