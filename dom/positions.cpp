// The node-position side table.
#include "dom/positions.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "dom/document.h"

namespace skarvel {

TNodePositions::~TNodePositions() {
  for (uint64_t* B : FBlocks)
    std::free(B);
}

// Called once the group being filled is full, so also when its block is.
void TNodePositions::StartGroup(const TRecord& Base) {
  if (FNext == FBlockEnd) {
    constexpr size_t Bytes = size_t(BlockSlots) * sizeof(uint64_t);
    auto* Block = static_cast<uint64_t*>(std::aligned_alloc(Bytes, Bytes));
    if (!Block)
      throw std::bad_alloc();
    FBlocks.push_back(Block);
    FNext = Block;
    FBlockEnd = Block + BlockSlots;
  }
  constexpr uint32_t GroupSlots = uint32_t(1) << GroupBits;
  FGroupEnd = FNext + (GroupSlots - (FCount & (GroupSlots - 1)));
  FBase = Base;
  FBases.push_back(Base);
}

uint32_t TNodePositions::AddWide(const TRecord& Pos) {
  if (FBlockEnd - FNext < 2) {
    // The two slots stay in one block.
    Put(SkipTag);
    StartGroup(Pos);
  }
  constexpr uint64_t Mask31 = (uint64_t(1) << 31) - 1;
  uint32_t Index = Put(WideTag | (uint64_t(Pos.Column) & Mask31) << 31 | (uint64_t(Pos.Line) & Mask31));
  Put(SkipTag | Pos.OffsetAndEntity);
  return Index;
}

bool TNodePositions::Get(uint32_t Index, TNodePosition& Pos) const {
  if (Index == 0 || Index > FCount)
    return false;
  uint32_t I = Index - 1;
  uint64_t V = Slot(I);
  while ((V & SkipTag) == SkipTag) {
    if (++I == FCount)
      return false;
    V = Slot(I);
  }
  TRecord R;
  if (V & WideTag) {
    constexpr uint64_t Mask31 = (uint64_t(1) << 31) - 1;
    R.Line = uint32_t(V & Mask31);
    R.Column = uint32_t((V >> 31) & Mask31);
    R.OffsetAndEntity = Slot(I + 1) & ~SkipTag;
  } else {
    const TRecord& Base = FBases[I >> GroupBits];
    if (V & SameLineTag) {
      R.Line = Base.Line;
      R.Column = Base.Column + uint32_t(V >> DeltaOffsetBits);
    } else {
      R.Line = Base.Line + uint32_t(V >> (ColumnBits + DeltaOffsetBits));
      R.Column = uint32_t(V >> DeltaOffsetBits) & (ColumnLimit - 1);
    }
    R.OffsetAndEntity = Base.OffsetAndEntity + (V & (OffsetLimit - 1));
  }
  Pos.Line = int32_t(R.Line);
  Pos.Column = int32_t(R.Column);
  uint64_t Offset = R.OffsetAndEntity & OffsetMask;
  Pos.ByteOffset = Offset == 0 ? -1 : int64_t(Offset - 1);
  uint32_t Entity = uint32_t(R.OffsetAndEntity >> OffsetBits);
  Pos.Entity = Entity == EntityOverflow ? -1 : int32_t(Entity);
  return true;
}

int32_t TNodePositions::EntityIndex(const DOMString& SystemID) {
  // Documents refer to a handful of entities; the table is searched from the newest, which is
  // where the reader mostly is.
  for (size_t I = FEntities.size(); I-- > 0;)
    if (FEntities[I] == SystemID)
      return int32_t(I);
  if (FEntities.size() >= EntityOverflow)
    return -1;
  FEntities.push_back(SystemID);
  return int32_t(FEntities.size() - 1);
}

bool GetNodePosition(const TDOMNode* Node, TNodePosition& Pos) {
  if (Node == nullptr)
    return false;
  const TDOMDocument* Doc = Node->GetNodeType() == DOCUMENT_NODE ? static_cast<const TDOMDocument*>(Node)
                                                                  : Node->GetOwnerDocument();
  const TNodePositions* Table = Doc ? Doc->GetPositions() : nullptr;
  return Table != nullptr && Table->Get(Node->GetPositionIndex(), Pos);
}

DOMString GetPositionEntityURI(const TDOMNode* Node, int32_t Entity) {
  const TDOMDocument* Doc = Node ? Node->GetOwnerDocument() : nullptr;
  const TNodePositions* Table = Doc ? Doc->GetPositions() : nullptr;
  if (Table == nullptr || Entity < 0 || size_t(Entity) >= Table->Entities().size())
    return DOMString();
  return Table->Entities()[size_t(Entity)];
}

}  // namespace skarvel
