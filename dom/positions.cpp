// The node-position side table.
#include "dom/positions.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "dom/document.h"

namespace skarvel {

TNodePositions::~TNodePositions() {
  for (uint32_t* B : FBlocks)
    std::free(B);
}

// Called once the group being filled is full, so also when its block is.
void TNodePositions::StartGroup(const TRecord& Base) {
  // FNext and FBlockEnd both start null, so the first position of a table also gets its block
  // here.
  if (FNext == FBlockEnd) {
    constexpr size_t Bytes = size_t(BlockSlots) * sizeof(uint32_t);
    auto* Block = static_cast<uint32_t*>(std::aligned_alloc(Bytes, Bytes));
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

uint32_t TNodePositions::AddLonger(const TRecord& Pos) {
  // Unsigned differences wrap, so a line or offset before the base comes out huge and fails the
  // limits below instead of being stored as a negative step.
  const uint64_t Offset = Pos.OffsetAndEntity - FBase.OffsetAndEntity;
  const uint32_t Lines = Pos.Line - FBase.Line;
  uint64_t Bits[2];
  size_t Slots;
  if (Lines == 0 && Offset < uint64_t(1) << 27) {
    // Bit 59 flags this layout. With the base at column 1, a position 3000 columns and 3000 bytes
    // later stores 3000 in both fields; Get casts Bits >> 27 to 32 bits, which drops the flag, and
    // comes back to column 3001.
    Bits[0] = uint64_t(1) << 59 | uint64_t(Pos.Column - FBase.Column) << 27 | Offset;
    Slots = 2;
  } else if (Offset < uint64_t(1) << 23 && Lines < uint32_t(1) << 16 && Pos.Column < uint32_t(1) << 20) {
    // Lines below 2^16 end at bit 58, which leaves the flag bit clear. The column is stored as it
    // is, not as a difference.
    Bits[0] = uint64_t(Lines) << 43 | uint64_t(Pos.Column) << 23 | Offset;
    Slots = 2;
  } else {
    constexpr uint64_t Mask31 = (uint64_t(1) << 31) - 1;
    const uint64_t Column = Pos.Column & Mask31;
    // Nothing here depends on the base. The column's 31 bits do not all fit beside the line, so
    // its low two go above the 58 bits of offset and entity.
    Bits[0] = (Pos.Line & Mask31) << 29 | Column >> 2;
    Bits[1] = (Column & 3) << 58 | Pos.OffsetAndEntity;
    Slots = 4;
  }
  if (size_t(FBlockEnd - FNext) < Slots) {
    // A position stays in one block: the rest of this one is left unused.
    while (FNext < FBlockEnd) {
      *FNext++ = SkipTag;
      // Unused slots are counted too, since Slot finds the block from the slot number alone.
      ++FCount;
    }
    StartGroup(Pos);
    // Pos is now its own base, so its differences are zero and the empty block has room for
    // whichever form its column needs.
    return Add(Pos);
  }
  const uint32_t Index = FCount + 1;
  FNext[0] = (Slots == 2 ? TwoSlotTag : FourSlotTag) | uint32_t(Bits[0] >> 30);
  FNext[1] = SkipTag | (uint32_t(Bits[0]) & Payload);
  if (Slots == 4) {
    FNext[2] = SkipTag | uint32_t(Bits[1] >> 30);
    FNext[3] = SkipTag | (uint32_t(Bits[1]) & Payload);
  }
  FNext += Slots;
  FCount += uint32_t(Slots);
  return Index;
}

bool TNodePositions::Get(uint32_t Index, TNodePosition& Pos) const {
  if (Index == 0 || Index > FCount)
    return false;
  uint32_t I = Index - 1;
  uint32_t V = Slot(I);
  // An index may name a later slot of a longer form: after a two-slot position at index 7, Get(8)
  // passes over that slot and returns the position at index 9.
  while ((V & SkipTag) == SkipTag) {
    if (++I == FCount)
      return false;
    V = Slot(I);
  }
  // The payload of the I + K'th slot and the one after it.
  auto Pair = [this, I](uint32_t K) { return uint64_t(Slot(I + K) & Payload) << 30 | (Slot(I + K + 1) & Payload); };
  const TRecord& Base = FBases[I >> GroupBits];
  TRecord R;
  switch (V >> 30) {
    case 0:
      R.Line = Base.Line + (V >> (ShortColumnBits + ShortOffsetBits));
      R.Column = (V >> ShortOffsetBits) & (ShortColumnLimit - 1);
      R.OffsetAndEntity = Base.OffsetAndEntity + (V & (ShortOffsetLimit - 1));
      break;
    case 1: {
      const uint64_t Bits = Pair(0);
      if (Bits >> 59) {
        R.Line = Base.Line;
        R.Column = Base.Column + uint32_t(Bits >> 27);
        R.OffsetAndEntity = Base.OffsetAndEntity + (Bits & ((uint64_t(1) << 27) - 1));
      } else {
        R.Line = Base.Line + uint32_t(Bits >> 43);
        R.Column = uint32_t(Bits >> 23) & ((uint32_t(1) << 20) - 1);
        R.OffsetAndEntity = Base.OffsetAndEntity + (Bits & ((uint64_t(1) << 23) - 1));
      }
      break;
    }
    default: {
      const uint64_t High = Pair(0), Low = Pair(2);
      R.Line = uint32_t(High >> 29);
      R.Column = uint32_t((High & ((uint64_t(1) << 29) - 1)) << 2 | Low >> 58);
      R.OffsetAndEntity = Low & ((uint64_t(1) << 58) - 1);
      break;
    }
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
  // Indexes stop at 1022, because EntityOverflow in the packed bits is what Get turns back into
  // -1.
  if (FEntities.size() >= EntityOverflow)
    return -1;
  FEntities.push_back(SystemID);
  return int32_t(FEntities.size() - 1);
}

// The position table of Node's document; a document is its own.
static const TNodePositions* PositionsOf(const TDOMNode* Node) {
  if (Node == nullptr)
    return nullptr;
  const TDOMDocument* Doc = Node->GetNodeType() == DOCUMENT_NODE ? static_cast<const TDOMDocument*>(Node)
                                                                  : Node->GetOwnerDocument();
  return Doc ? Doc->GetPositions() : nullptr;
}

bool GetNodePosition(const TDOMNode* Node, TNodePosition& Pos) {
  const TNodePositions* Table = PositionsOf(Node);
  return Table != nullptr && Table->Get(Node->GetPositionIndex(), Pos);
}

DOMString GetPositionEntityURI(const TDOMNode* Node, int32_t Entity) {
  const TNodePositions* Table = PositionsOf(Node);
  if (Table == nullptr || Entity < 0 || size_t(Entity) >= Table->Entities().size())
    return DOMString();
  return Table->Entities()[size_t(Entity)];
}

}  // namespace skarvel
