// Content particles and content-model matching.
//
// Matching works on a flat index of the particle tree (a Glushkov-style view of the model):
// nodes are numbered in document order, so the leaves of any subtree form one range of leaf
// numbers, and every node knows whether it is required, whether it may start or end its
// parent (every sibling before or after it in a sequence may be skipped), and how far up the
// tree those chains reach. With that, "can leaf q come first in particle X" becomes a range
// query over the leaves named like q.
//
// A step finds the leaves named by the child that can follow a leaf reached in one of two
// ways, whichever costs less for the leaves at hand:
// - from each leaf p reached, up its end chain (p and the ancestors p can end): a node there
//   that repeats may start again, and a node in a sequence may be followed by its later
//   siblings up to the first required one; each such node adds one range query;
// - from each leaf q named by the child, up its start chain (q and the ancestors q can
//   start), until a node that repeats holds a reached leaf that can end it, or a node in a
//   sequence has an earlier sibling, after the last required one, that such a leaf can end.
// Nodes that can add nothing on a chain (a group with one child, a choice inside a choice, a
// repetition inside a repetition it starts) are skipped by links to the next node that can,
// so groups nested only to hold others cost nothing.
//
// On top of that the index keeps a lazily built automaton: every set of leaves a step reaches
// becomes a numbered state, and each step taken (state, element) is kept with the state it
// led to. Documents repeat the same few child sequences, so nearly every step is a look-up.
#include "dtdmodel/contentmodel.h"

#include <algorithm>
#include <limits>
#include <span>
#include <unordered_map>

#include "xmlutils/keyedhash.h"

namespace skarvel {

namespace {

// A minimum tree over a sequence of values: finds the first position of a range whose value
// is at most a bound in logarithmic time.
class TMinTree {
public:
  static constexpr size_t None = std::numeric_limits<size_t>::max();

  template <typename TValueAt>
  void Assign(size_t Count, TValueAt ValueAt) {
    FBase = 1;
    while (FBase < Count)
      FBase *= 2;
    FMin.assign(2 * FBase, std::numeric_limits<int32_t>::max());
    for (size_t I = 0; I < Count; ++I)
      FMin[FBase + I] = ValueAt(I);
    for (size_t I = FBase; I-- > 1;)
      FMin[I] = std::min(FMin[2 * I], FMin[2 * I + 1]);
  }

  size_t FirstAtMost(size_t Lo, size_t Hi, int32_t Bound) const {
    // The tree nodes that cover the range, in order: from the left end upwards, then from the
    // right end upwards reversed; at most one node per level and side.
    size_t Left[64], Right[32];
    size_t LeftCount = 0, RightCount = 0;
    for (size_t L = FBase + Lo, R = FBase + Hi; L < R; L /= 2, R /= 2) {
      if (L & 1)
        Left[LeftCount++] = L++;
      if (R & 1)
        Right[RightCount++] = --R;
    }
    while (RightCount > 0)
      Left[LeftCount++] = Right[--RightCount];
    for (size_t I = 0; I < LeftCount; ++I) {
      size_t T = Left[I];
      if (FMin[T] > Bound)
        continue;
      while (T < FBase)
        T = FMin[2 * T] <= Bound ? 2 * T : 2 * T + 1;
      return T - FBase;
    }
    return None;
  }

private:
  size_t FBase = 1;
  std::vector<int32_t> FMin;
};

}  // namespace

class TContentModelIndex {
public:
  explicit TContentModelIndex(const TContentParticle* Root);

  struct TNode {
    TContentParticle* Particle;
    int32_t Parent;     // node id, -1 for the root
    int32_t Depth;      // 0 for the root
    int32_t Size;       // nodes in the subtree, this one included; children start at id + 1
    int32_t LeafLo;     // the subtree's leaves are the leaf numbers LeafLo .. LeafHi - 1
    int32_t LeafHi;
    int32_t NextRequired;  // child of a sequence: id of the first required sibling at or after it
    int32_t FirstTop;   // least depth of an ancestor that this node can start
    int32_t LastTop;    // least depth of an ancestor that this node can end
    // The later siblings in a sequence that may follow this node: the leaf numbers
    // AfterLo .. AfterHi - 1, up to the first required sibling. Empty elsewhere.
    int32_t AfterLo;
    int32_t AfterHi;
    // The first node at or above this one on its end chain that adds followers, or -1.
    int32_t Follows;
    int32_t EndChainCost;  // the nodes from Follows up that add followers, plus one
    // Child of a sequence: the first leaf number of the siblings that may end right before
    // this one: from the last required earlier sibling (or the first sibling) on.
    int32_t SeqFloor;
    // The first node at or above this one on its start chain that may let it follow a
    // reached leaf, or -1; and the number of such nodes from there up, plus one.
    int32_t Starts;
    int32_t StartChainCost;
    bool Required;
    bool Repeats;       // * or +
    bool RepeatFollows;  // repeats, and no repetition above on its end chain already covers it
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

  // A child may be reached at this many leaves at once at most. Beyond it, a step of an
  // ambiguous model such as (a?,a?,...) or ((a|b)*,a,(a|b),...,(a|b)) would cost time in
  // proportion to the model for every child; its matching gives up instead.
  static constexpr size_t MaxReachedLeaves = 256;

  // One matching step from the leaves From (or from the start of the model): puts into To,
  // ascending, the ids of the leaves named by ElementDef that can come next. False when they
  // are more than MaxReachedLeaves (To then holds some of them).
  // The scratch of a step is shared by every matcher of the model; a step is self-contained.
  bool Step(std::span<const int32_t> From, bool AtStart, const TElementDecl* ElementDef,
            std::vector<int32_t>& To) const;

  // The states of the automaton: numbers for the sets of leaves reached. StartState is the
  // start of the model, before any child.
  static constexpr int32_t StartState = 0;
  static constexpr int32_t Refused = -1;   // the element cannot come next
  static constexpr int32_t Uncached = -2;  // a set of leaves that has no number
  static constexpr int32_t Unknown = -3;   // a step not taken before
  static constexpr int32_t TooAmbiguous = -4;  // the element fits too many leaves at once
  // The state a step from State by the element ElementDef (not null) led to before: a state,
  // Refused or TooAmbiguous; Unknown when the step is new.
  int32_t KnownTransition(int32_t State, const TElementDecl* ElementDef) const {
    const size_t Mask = FTransitions.size() - 1;
    for (size_t I = TransitionHash(State, ElementDef) & Mask;; I = (I + 1) & Mask) {
      const TTransition& T = FTransitions[I];
      if (T.Decl == ElementDef && T.From == State)
        return T.To;
      if (!T.Decl)
        return Unknown;
    }
  }
  // Takes a new step and remembers it: Refused, TooAmbiguous, a state, or Uncached with the
  // leaves reached in Leaves. Leaves is scratch either way.
  int32_t NewTransition(int32_t State, const TElementDecl* ElementDef,
                        std::vector<int32_t>& Leaves) const;
  bool StateComplete(int32_t State) const { return FStateComplete[size_t(State)]; }
  // Whether content may end after a non-empty set of leaves reached.
  bool LeavesComplete(std::span<const int32_t> Leaves) const;

private:
  struct TLabel {
    const TElementDecl* Decl;
    int32_t Leaf;
    bool operator<(const TLabel& Other) const {
      return Decl != Other.Decl ? std::less<const TElementDecl*>()(Decl, Other.Decl)
                                : Leaf < Other.Leaf;
    }
  };

  // A step taken; Decl is null in an empty slot. A declaration outside the model is refused
  // in every state, so an entry stays right even if its declaration is freed and another one
  // (which cannot be in the model either) takes its address.
  struct TTransition {
    const TElementDecl* Decl;
    int32_t From;
    int32_t To;
  };

  std::pair<const TLabel*, const TLabel*> LeavesNamed(const TElementDecl* ElementDef) const;
  bool Collect(std::pair<const TLabel*, const TLabel*> Named, int32_t LeafLo, int32_t LeafHi,
               int32_t MaxTop, std::vector<int32_t>& To) const;
  bool StepFromNamed(std::span<const int32_t> From, std::pair<const TLabel*, const TLabel*> Named,
                     std::vector<int32_t>& To) const;
  bool Ends(int32_t LeafLo, int32_t LeafHi, int32_t Depth) const;
  bool CanFollow(int32_t Leaf) const;
  int32_t FindOrAddState(const std::vector<int32_t>& Leaves) const;
  void AddTransition(int32_t From, const TElementDecl* ElementDef, int32_t To) const;
  void PlaceTransition(const TTransition& T) const;
  static size_t TransitionHash(int32_t From, const TElementDecl* ElementDef) {
    const uint64_t H =
        (reinterpret_cast<uintptr_t>(ElementDef) ^ (uint64_t(uint32_t(From)) << 40)) *
        0x9E3779B97F4A7C15u;
    return size_t(H >> 32);
  }

  std::vector<TNode> FNodes;
  std::vector<int32_t> FLeafNodes;  // leaf number -> node id
  std::vector<TLabel> FLabels;      // sorted by declaration, then leaf number
  TMinTree FFirstTops;  // FirstTop of the leaves in FLabels order
  std::vector<int64_t> FStartCosts;  // sums of StartChainCost of the leaves before, in FLabels order

  // Scratch of one step, shared by every matcher of the model; an entry counts only when
  // its stamp is the step's.
  mutable uint32_t FStamp = 0;
  mutable std::vector<uint32_t> FReachedStamp;  // by leaf number: the leaf is in the result
  // By node: its followers are collected, and so are those of the rest of its end chain; or,
  // stepping from the named leaves, whether its start chain lets it follow (FFollowsReached).
  mutable std::vector<uint32_t> FVisitStamp;
  mutable std::vector<uint8_t> FFollowsReached;
  mutable std::vector<int32_t> FPath;
  mutable std::vector<int32_t> FReachedLeaves;  // leaf numbers of the leaves reached, ascending
  mutable TMinTree FReachedTops;  // their LastTop
  // By sequence node: the latest range of followers collected for one of its children. The
  // ranges of its children are nested or apart, so one inside it adds nothing.
  struct TCollected {
    uint32_t Stamp;
    int32_t Lo, Hi;
  };
  mutable std::vector<TCollected> FAfterCollected;

  // The automaton. An ambiguous model can reach exponentially many sets of leaves, and a
  // document can drive it to a new one at every child, so the automaton stops growing at
  // these bounds (under a megabyte); steps beyond them are computed each time.
  static constexpr size_t MaxStates = 1024;
  static constexpr size_t MaxStoredLeaves = 65536;  // over all states
  static constexpr size_t MaxTransitions = 8192;

  // Keyed: the content model, so the document, chooses the leaf sets.
  struct TLeafSetHash {
    size_t operator()(const std::vector<int32_t>& Leaves) const {
      return size_t(KeyedHash(0, reinterpret_cast<const char16_t*>(Leaves.data()), Leaves.size() * 2));
    }
  };
  // The keys of FStateIds never move: FStates points at them.
  mutable std::unordered_map<std::vector<int32_t>, int32_t, TLeafSetHash> FStateIds;
  mutable std::vector<const std::vector<int32_t>*> FStates;  // state -> node ids of its leaves
  mutable std::vector<uint8_t> FStateComplete;
  mutable size_t FStoredLeaves = 0;
  mutable std::vector<TTransition> FTransitions;  // open addressing, a power of two in size
  mutable size_t FTransitionCount = 0;
};

TContentModelIndex::TContentModelIndex(const TContentParticle* Root) {
  // Number the nodes in document order with an explicit stack.
  struct TPending {
    TContentParticle* Particle;
    int32_t Parent;
  };
  std::vector<TPending> Stack{{const_cast<TContentParticle*>(Root), -1}};
  while (!Stack.empty()) {
    const TPending P = Stack.back();
    Stack.pop_back();
    const int32_t Id = static_cast<int32_t>(FNodes.size());
    P.Particle->FNodeId = Id;
    P.Particle->FIndexOf = this;
    TNode N{};
    N.Particle = P.Particle;
    N.Parent = P.Parent;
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
        Stack.push_back({Children[I].get(), Id});
    }
    FNodes.push_back(N);
  }
  std::sort(FLabels.begin(), FLabels.end());

  // Bottom up (children have greater ids): sizes, leaf ranges, Required.
  const int32_t Count = static_cast<int32_t>(FNodes.size());
  // A sequence is required when one of its children is, a choice when all of its
  // alternatives are: one that may be empty lets the whole choice be empty.
  std::vector<uint8_t> HasChildren(Count, 0), ChildRequired(Count, 0), ChildOptional(Count, 0);
  for (int32_t Id = Count - 1; Id >= 0; --Id) {
    TNode& N = FNodes[Id];
    const bool Once = N.Particle->FQuant == pqOnce || N.Particle->FQuant == pqOneOrMore;
    const bool ChildrenRequired =
        N.Particle->FKind == pkSequence ? ChildRequired[Id] : !ChildOptional[Id];
    N.Required = Once && (N.Particle->FKind == pkName || !HasChildren[Id] || ChildrenRequired);
    if (N.Parent >= 0) {
      TNode& P = FNodes[N.Parent];
      P.Size += N.Size;
      P.LeafHi = std::max(P.LeafHi, N.LeafHi);
      HasChildren[N.Parent] = 1;
      ChildRequired[N.Parent] |= N.Required;
      ChildOptional[N.Parent] |= !N.Required;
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
      for (int32_t C : Children) {
        TNode& Child = FNodes[C];
        Child.FirstInParent = LastRequired < 0;
        Child.SeqFloor = FNodes[LastRequired < 0 ? Children[0] : LastRequired].LeafLo;
        if (Child.Required)
          LastRequired = C;
      }
      int32_t NextRequired = -1;
      for (size_t I = Children.size(); I-- > 0;) {
        TNode& C = FNodes[Children[I]];
        C.LastInParent = NextRequired < 0;
        if (I + 1 < Children.size()) {
          const TNode& Next = FNodes[Children[I + 1]];
          C.AfterLo = Next.LeafLo;
          C.AfterHi = NextRequired >= 0 ? FNodes[NextRequired].LeafHi : N.LeafHi;
        }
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

  // Top down again: which nodes add followers to the leaves that can end them. A repetition
  // adds nothing when a repetition above it on its end chain, which it can start, repeats
  // every leaf it would.
  std::vector<int32_t> RepeatAbove(Count, -1);  // depth of the nearest repetition above on the chain
  for (int32_t Id = 0; Id < Count; ++Id) {
    TNode& N = FNodes[Id];
    const bool ChainGoesUp = N.Parent >= 0 && N.LastInParent;
    if (ChainGoesUp) {
      const TNode& P = FNodes[N.Parent];
      RepeatAbove[Id] = P.Repeats ? P.Depth : RepeatAbove[N.Parent];
    }
    N.RepeatFollows = N.Repeats && RepeatAbove[Id] < N.FirstTop;
    const bool AddsFollowers = N.RepeatFollows || N.AfterLo < N.AfterHi;
    N.Follows = AddsFollowers ? Id : ChainGoesUp ? FNodes[N.Parent].Follows : -1;
    N.EndChainCost = AddsFollowers + (ChainGoesUp ? FNodes[N.Parent].EndChainCost : 1);
    const bool StartGoesUp = N.Parent >= 0 && N.FirstInParent;
    const bool MayFollow = N.Repeats || (N.ParentIsSeq && N.SeqFloor < N.LeafLo);
    N.Starts = MayFollow ? Id : StartGoesUp ? FNodes[N.Parent].Starts : -1;
    N.StartChainCost = MayFollow + (StartGoesUp ? FNodes[N.Parent].StartChainCost : 1);
  }

  FFirstTops.Assign(FLabels.size(),
                    [this](size_t I) { return FNodes[FLeafNodes[FLabels[I].Leaf]].FirstTop; });
  FStartCosts.assign(FLabels.size() + 1, 0);
  for (size_t I = 0; I < FLabels.size(); ++I)
    FStartCosts[I + 1] = FStartCosts[I] + FNodes[FLeafNodes[FLabels[I].Leaf]].StartChainCost;
  FReachedStamp.assign(FLeafNodes.size(), 0);
  FVisitStamp.assign(size_t(Count), 0);
  FFollowsReached.assign(size_t(Count), 0);
  FAfterCollected.assign(size_t(Count), TCollected{0, 0, 0});

  const auto Start = FStateIds.emplace(std::vector<int32_t>{}, StartState).first;
  FStates.push_back(&Start->first);
  FStateComplete.push_back(!FNodes[0].Required);
  FTransitions.assign(16, TTransition{nullptr, 0, 0});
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
  const size_t Found = FFirstTops.FirstAtMost(First - FLabels.data(), Last - FLabels.data(), MaxTop);
  return Found == TMinTree::None ? nullptr : FNodes[FLeafNodes[FLabels[Found].Leaf]].Particle;
}

// Adds to To the leaves among leaf numbers [LeafLo, LeafHi) of the ones Named that can start
// their ancestor at depth MaxTop and are not in To yet. False when To grows past
// MaxReachedLeaves.
bool TContentModelIndex::Collect(std::pair<const TLabel*, const TLabel*> Named, int32_t LeafLo,
                                 int32_t LeafHi, int32_t MaxTop, std::vector<int32_t>& To) const {
  const auto [Lo, Hi] = Named;
  const TLabel* First = std::lower_bound(Lo, Hi, TLabel{Lo->Decl, LeafLo});
  const TLabel* Last = std::lower_bound(First, Hi, TLabel{Lo->Decl, LeafHi});
  const size_t End = size_t(Last - FLabels.data());
  for (size_t I = size_t(First - FLabels.data());; ++I) {
    I = FFirstTops.FirstAtMost(I, End, MaxTop);
    if (I == TMinTree::None)
      return true;
    const int32_t Leaf = FLabels[I].Leaf;
    if (FReachedStamp[size_t(Leaf)] == FStamp)
      continue;
    FReachedStamp[size_t(Leaf)] = FStamp;
    if (To.size() == MaxReachedLeaves)
      return false;
    To.push_back(FLeafNodes[size_t(Leaf)]);
  }
}

bool TContentModelIndex::Step(std::span<const int32_t> From, bool AtStart,
                              const TElementDecl* ElementDef, std::vector<int32_t>& To) const {
  if (!ElementDef)
    return true;
  const auto Named = LeavesNamed(ElementDef);
  if (Named.first == Named.second)
    return true;
  if (++FStamp == 0) {
    std::fill(FReachedStamp.begin(), FReachedStamp.end(), 0);
    std::fill(FVisitStamp.begin(), FVisitStamp.end(), 0);
    std::fill(FAfterCollected.begin(), FAfterCollected.end(), TCollected{0, 0, 0});
    FStamp = 1;
  }
  if (AtStart) {
    if (!Collect(Named, 0, int32_t(FLeafNodes.size()), 0, To))
      return false;
    std::sort(To.begin(), To.end());
    return true;
  }
  int64_t EndCost = 0;
  for (int32_t Leaf : From)
    EndCost += FNodes[Leaf].EndChainCost;
  const int64_t StartCost =
      FStartCosts[size_t(Named.second - FLabels.data())] - FStartCosts[size_t(Named.first - FLabels.data())];
  if (StartCost < EndCost)
    return StepFromNamed(From, Named, To);
  for (int32_t Leaf : From)
    for (int32_t X = FNodes[Leaf].Follows; X >= 0 && FVisitStamp[size_t(X)] != FStamp;) {
      FVisitStamp[size_t(X)] = FStamp;
      const TNode& N = FNodes[X];
      if (N.RepeatFollows && !Collect(Named, N.LeafLo, N.LeafHi, N.Depth, To))
        return false;
      if (N.AfterLo < N.AfterHi) {
        TCollected& C = FAfterCollected[size_t(N.Parent)];
        if (C.Stamp != FStamp || N.AfterLo < C.Lo || N.AfterHi > C.Hi) {
          C = {FStamp, N.AfterLo, N.AfterHi};
          if (!Collect(Named, N.AfterLo, N.AfterHi, N.Depth, To))
            return false;
        }
      }
      X = N.Parent >= 0 && N.LastInParent ? FNodes[N.Parent].Follows : -1;
    }
  std::sort(To.begin(), To.end());
  return true;
}

// Whether a leaf reached, among leaf numbers [LeafLo, LeafHi), can end its ancestor at the
// given depth.
bool TContentModelIndex::Ends(int32_t LeafLo, int32_t LeafHi, int32_t Depth) const {
  const auto Lo = std::lower_bound(FReachedLeaves.begin(), FReachedLeaves.end(), LeafLo);
  const auto Hi = std::lower_bound(Lo, FReachedLeaves.end(), LeafHi);
  return Lo != Hi && FReachedTops.FirstAtMost(size_t(Lo - FReachedLeaves.begin()),
                                              size_t(Hi - FReachedLeaves.begin()), Depth) != TMinTree::None;
}

// Whether the leaf can follow one of the leaves reached; remembered for the nodes on its
// start chain, which the chains of other leaves share.
bool TContentModelIndex::CanFollow(int32_t Leaf) const {
  FPath.clear();
  bool Result = false;
  for (int32_t X = FNodes[Leaf].Starts; X >= 0;) {
    if (FVisitStamp[size_t(X)] == FStamp) {
      Result = FFollowsReached[size_t(X)];
      break;
    }
    FPath.push_back(X);
    const TNode& N = FNodes[X];
    if ((N.Repeats && Ends(N.LeafLo, N.LeafHi, N.Depth)) ||
        (N.ParentIsSeq && N.SeqFloor < N.LeafLo && Ends(N.SeqFloor, N.LeafLo, N.Depth))) {
      Result = true;
      break;
    }
    X = N.Parent >= 0 && N.FirstInParent ? FNodes[N.Parent].Starts : -1;
  }
  for (int32_t X : FPath) {
    FVisitStamp[size_t(X)] = FStamp;
    FFollowsReached[size_t(X)] = Result;
  }
  return Result;
}

bool TContentModelIndex::StepFromNamed(std::span<const int32_t> From,
                                       std::pair<const TLabel*, const TLabel*> Named,
                                       std::vector<int32_t>& To) const {
  FReachedLeaves.clear();
  for (int32_t Leaf : From)
    FReachedLeaves.push_back(FNodes[Leaf].LeafLo);
  FReachedTops.Assign(From.size(), [&](size_t I) { return FNodes[From[I]].LastTop; });
  for (const TLabel* L = Named.first; L != Named.second; ++L) {
    const int32_t Leaf = FLeafNodes[size_t(L->Leaf)];
    if (!CanFollow(Leaf))
      continue;
    if (To.size() == MaxReachedLeaves)
      return false;
    To.push_back(Leaf);
  }
  return true;
}

bool TContentModelIndex::LeavesComplete(std::span<const int32_t> Leaves) const {
  for (int32_t Leaf : Leaves)
    if (FNodes[Leaf].LastTop == 0)
      return true;
  return false;
}

int32_t TContentModelIndex::NewTransition(int32_t State, const TElementDecl* ElementDef,
                                          std::vector<int32_t>& Leaves) const {
  Leaves.clear();
  const bool Followed = Step(*FStates[size_t(State)], State == StartState, ElementDef, Leaves);
  const int32_t To = !Followed ? TooAmbiguous : Leaves.empty() ? Refused : FindOrAddState(Leaves);
  if (To != Uncached)
    AddTransition(State, ElementDef, To);
  return To;
}

int32_t TContentModelIndex::FindOrAddState(const std::vector<int32_t>& Leaves) const {
  if (const auto Found = FStateIds.find(Leaves); Found != FStateIds.end())
    return Found->second;
  if (FStates.size() >= MaxStates || FStoredLeaves + Leaves.size() > MaxStoredLeaves)
    return Uncached;
  const int32_t Id = static_cast<int32_t>(FStates.size());
  FStates.push_back(&FStateIds.emplace(Leaves, Id).first->first);
  FStateComplete.push_back(LeavesComplete(Leaves));
  FStoredLeaves += Leaves.size();
  return Id;
}

void TContentModelIndex::AddTransition(int32_t From, const TElementDecl* ElementDef,
                                       int32_t To) const {
  if (FTransitionCount >= MaxTransitions)
    return;
  // At most half full, so that a probe meets an empty slot soon.
  if (2 * (FTransitionCount + 1) > FTransitions.size()) {
    std::vector<TTransition> Old(2 * FTransitions.size(), TTransition{nullptr, 0, 0});
    Old.swap(FTransitions);
    for (const TTransition& T : Old)
      if (T.Decl)
        PlaceTransition(T);
  }
  PlaceTransition({ElementDef, From, To});
  ++FTransitionCount;
}

void TContentModelIndex::PlaceTransition(const TTransition& T) const {
  const size_t Mask = FTransitions.size() - 1;
  size_t I = TransitionHash(T.From, T.Decl) & Mask;
  while (FTransitions[I].Decl)
    I = (I + 1) & Mask;
  FTransitions[I] = T;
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
  FState = TContentModelIndex::StartState;
  FGaveUp = false;
}

bool TContentMatcher::Next(const TElementDecl* ElementDef) {
  FGaveUp = false;
  if (!FModel || !ElementDef)
    return false;
  if (FState != TContentModelIndex::Uncached) {
    int32_t To = FModel->KnownTransition(FState, ElementDef);
    if (To == TContentModelIndex::Unknown)
      To = FModel->NewTransition(FState, ElementDef, FNextLeaves);
    FGaveUp = To == TContentModelIndex::TooAmbiguous;
    if (To == TContentModelIndex::Refused || FGaveUp)
      return false;
    if (To == TContentModelIndex::Uncached)
      FLeaves.swap(FNextLeaves);
    FState = To;
    return true;
  }
  FNextLeaves.clear();
  FGaveUp = !FModel->Step(FLeaves, false, ElementDef, FNextLeaves);
  if (FGaveUp || FNextLeaves.empty())
    return false;
  FLeaves.swap(FNextLeaves);
  return true;
}

bool TContentMatcher::Complete() const {
  if (!FModel)
    return true;
  return FState == TContentModelIndex::Uncached ? FModel->LeavesComplete(FLeaves)
                                                 : FModel->StateComplete(FState);
}

}  // namespace skarvel
