// Content models of element declarations: the particle tree the DTD parser builds, and the
// matching of an element's child elements against it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace skarvel {

class TElementDecl;
class TContentModelIndex;

// A content particle is an element name, a choice group or a sequence group.
enum TParticleKind : uint8_t { pkName, pkChoice, pkSequence };

// The suffix of a particle: none, ?, *, +.
enum TCPQuant : uint8_t { pqOnce, pqOptional, pqZeroOrMore, pqOneOrMore };

// One node of a content model. A group owns its children.
//
// "Required" below means "must occur at least once": a group that occurs once or one-or-more
// is required when it is a sequence with a required child or a choice whose alternatives are
// all required, so (a|b) is required while (a?|b) and (a?,b?) are not.
//
// The queries work on an index of the whole tree that is built on the first query and kept
// with the root particle: a tree must be complete before it is first queried and must not
// change afterwards. No operation recurses over the depth of the tree, so hostile models of
// any nesting are safe.
class TContentParticle {
public:
  TContentParticle();
  ~TContentParticle();
  TContentParticle(const TContentParticle&) = delete;
  TContentParticle& operator=(const TContentParticle&) = delete;

  TContentParticle* FParent = nullptr;  // the enclosing group; none for the root
  std::vector<std::unique_ptr<TContentParticle>> FChildren;
  int32_t FIndex = 0;  // position in the parent's children
  TElementDecl* FElementDef = nullptr;  // for pkName: the declaration of the named element
  TParticleKind FKind = pkName;
  TCPQuant FQuant = pqOnce;

  // Appends a new child (pkName, pqOnce) and returns it.
  TContentParticle* Add();
  int32_t GetChildCount() const { return static_cast<int32_t>(FChildren.size()); }
  TContentParticle* GetChild(int32_t Index) const { return FChildren[Index].get(); }

  // Whether this particle must occur at least once.
  bool IsRequired() const;
  // Whether something must still follow child position Index of this particle (for a leaf:
  // the leaf itself) before the content of the whole model may end.
  bool MoreRequired(int32_t Index) const;
  // The first leaf that can match ElementDef at the start of this particle; the earliest
  // alternative wins. Null when none can.
  TContentParticle* FindFirst(const TElementDecl* ElementDef) const;
  // Having matched up to child position Index of this particle (for a leaf: the leaf itself,
  // Index ignored), the leaf that matches the next element ElementDef, or null.
  //
  // These four walk one leaf at a time and take the first leaf that fits, without going back:
  // that is exact for deterministic models (the ones XML asks for). TContentMatcher is exact
  // for every model. FindFirst and FindNext take logarithmic time per ancestor climbed.
  TContentParticle* FindNext(const TElementDecl* ElementDef, int32_t Index) const;

private:
  friend class TContentModelIndex;
  friend class TContentMatcher;
  const TContentModelIndex& ModelIndex() const;

  int32_t FNodeId = 0;  // this particle's number in its root's index
  const TContentModelIndex* FIndexOf = nullptr;  // the index this particle is numbered in
  mutable std::unique_ptr<TContentModelIndex> FModelIndex;  // the root's index, once built
};

// Follows the child elements of one element through its content model, keeping every leaf
// that the children read so far may have reached. Exact also for models in which a child can
// match more than one leaf, such as (a*,a) or ((a,b)|(a,c)), as long as a child is not
// reached at more than a few hundred leaves at once; past that the matcher gives up on the
// content rather than spend time in proportion to the model on every child. A step walks up
// from the leaves reached or from the leaves named by the child, whichever is shorter, past
// the groups that cannot matter there (groups nested only to hold others cost nothing); the
// sets of leaves reached and the steps between them are
// remembered with the model, so that a step taken before, by any matcher of the model, is one
// table look-up. The storage is reused by Start, so one matcher can serve element after
// element.
class TContentMatcher {
public:
  // Starts matching against Model, the root particle of a content model (null: no child is
  // allowed and empty content is complete).
  void Start(const TContentParticle* Model);
  // Takes the next child element; false (and the state unchanged) when the model does not
  // allow it here, or when it fits too many leaves at once to be followed (GaveUp).
  bool Next(const TElementDecl* ElementDef);
  // Whether the last Next was refused because the model is too ambiguous to follow there.
  bool GaveUp() const { return FGaveUp; }
  // Whether the children taken so far form complete content.
  bool Complete() const;

private:
  const TContentModelIndex* FModel = nullptr;
  int32_t FState = 0;  // the model's number for the leaves reached; none: they are in FLeaves
  std::vector<int32_t> FLeaves;  // node ids of the leaves reached, ascending
  std::vector<int32_t> FNextLeaves;
  bool FGaveUp = false;
};

}  // namespace skarvel
