// Where the nodes a reader made start in the text they were read from: a side table the
// document owns when its reader was asked to record positions, 4 bytes a node mostly and 16
// at most, and the lookup by node.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "xmlutils/exception.h"

namespace skarvel {

class TDOMNode;

// The start of a node: its first unit ("<" of a tag, of a comment, of a CDATA section or of a
// processing instruction, "&" of a reference, the first unit of text).
struct TNodePosition {
  int32_t Line = 0;         // from 1
  int32_t Column = 0;       // UTF-16 units from 1, as error messages count them
  int64_t ByteOffset = -1;  // from the start of the entity's bytes; -1 when not known
  // The entity the node came from: an index of TNodePositions::Entities, 0 for the document
  // itself; -1 for one of the entities beyond the table's reach.
  int32_t Entity = 0;
};

class TNodePositions {
public:
  // DocumentURI becomes entity 0.
  explicit TNodePositions(const DOMString& DocumentURI) { FEntities.push_back(DocumentURI); }
  ~TNodePositions();
  TNodePositions(const TNodePositions&) = delete;
  TNodePositions& operator=(const TNodePositions&) = delete;

  // A position as the reader hands it over: the byte offset plus one in the low 48 bits of the
  // last field (0: not known), the entity in the bits above.
  struct TRecord {
    uint32_t Line;
    uint32_t Column;
    uint64_t OffsetAndEntity;
  };
  // Where an entity index (or -1, beyond the table's reach) goes in a packed position; Pack
  // takes the result.
  static uint64_t EntityBits(int32_t Entity) {
    return (Entity < 0 ? EntityOverflow : std::min<uint64_t>(uint64_t(Entity), EntityOverflow)) << OffsetBits;
  }
  static TRecord Pack(int32_t Line, int32_t Column, int64_t ByteOffset, uint64_t EntityBits) {
    uint64_t Offset = uint64_t(ByteOffset) < OffsetMask ? uint64_t(ByteOffset) + 1 : 0;
    return {uint32_t(std::max(Line, 0)), uint32_t(std::max(Column, 0)), Offset | EntityBits};
  }
  // Records a position; the result is what a node keeps to find it again (never 0). The
  // result plus one finds the position recorded next.
  [[gnu::always_inline]] uint32_t Add(const TRecord& Pos) {
    if (FNext >= FGroupEnd)
      StartGroup(Pos);
    uint64_t Offset = Pos.OffsetAndEntity - FBase.OffsetAndEntity;
    uint32_t Lines = Pos.Line - FBase.Line;
    if (Offset < ShortOffsetLimit && Lines < ShortLineLimit && Pos.Column < ShortColumnLimit) {
      *FNext++ = Lines << (ShortColumnBits + ShortOffsetBits) | Pos.Column << ShortOffsetBits | uint32_t(Offset);
      return ++FCount;
    }
    return AddLonger(Pos);
  }
  // The position recorded under Index; false for 0 and for indexes beyond those handed out.
  bool Get(uint32_t Index, TNodePosition& Pos) const;

  // The index of the entity with this system identifier, added when new. Texts of internal
  // entities have no identifier of their own: their positions lie in the entity that declares
  // them, and they go under that one's identifier.
  int32_t EntityIndex(const DOMString& SystemID);
  const std::vector<DOMString>& Entities() const { return FEntities; }

private:
  static constexpr uint64_t OffsetBits = 48;
  static constexpr uint64_t OffsetMask = (uint64_t(1) << OffsetBits) - 1;
  static constexpr uint32_t EntityOverflow = 0x3FF;

  // The table is a run of 4-byte slots. Most positions take one slot, as differences from the
  // position that opened their group of slots (the group's base); the two top bits of a slot
  // say which form it has:
  //   00  one slot: lines after the base (5 bits), column (10), bytes after the base (15)
  //   01  two slots, 59 bits and a flag: lines after the base (16), column (20) and bytes
  //       after the base (23); or, flagged, on the base's line: columns after the base (32,
  //       modulo 2^32) and bytes after the base (27)
  //   10  four slots, 120 bits: line (31), column (31), the packed offset and entity (58)
  //   11  no position of its own: a slot after the first of a longer form, or an unused slot
  //       at the end of a block; the position recorded next follows it
  // A position takes the shortest form that holds it; the longest, 16 bytes, holds any.
  static constexpr uint32_t ShortLineBits = 5, ShortColumnBits = 10, ShortOffsetBits = 15;
  static constexpr uint32_t ShortLineLimit = uint32_t(1) << ShortLineBits;
  static constexpr uint32_t ShortColumnLimit = uint32_t(1) << ShortColumnBits;
  static constexpr uint64_t ShortOffsetLimit = uint64_t(1) << ShortOffsetBits;
  static constexpr uint32_t Payload = (uint32_t(1) << 30) - 1;  // the bits below the tag
  static constexpr uint32_t TwoSlotTag = uint32_t(1) << 30;
  static constexpr uint32_t FourSlotTag = uint32_t(2) << 30;
  static constexpr uint32_t SkipTag = uint32_t(3) << 30;
  static_assert(ShortLineBits + ShortColumnBits + ShortOffsetBits == 30);
  static_assert(((uint64_t(EntityOverflow) << OffsetBits | OffsetMask) >> 58) == 0,
                "a packed offset and entity fit 58 bits");

  // Groups of 32 slots: a jump no short form can hold (past many lines or bytes) makes longer
  // at most the rest of its group. Blocks of 2 MB that never move: the table grows without
  // copying and without a doubled peak. A small document touches a few pages of its block only.
  static constexpr uint32_t GroupBits = 5;
  static constexpr uint32_t BlockBits = 19;
  static constexpr uint32_t BlockSlots = uint32_t(1) << BlockBits;

  void StartGroup(const TRecord& Base);
  uint32_t AddLonger(const TRecord& Pos);
  uint32_t Slot(uint32_t I) const { return FBlocks[I >> BlockBits][I & (BlockSlots - 1)]; }

  std::vector<uint32_t*> FBlocks;
  std::vector<TRecord> FBases;  // of each group
  TRecord FBase{};              // of the group being filled
  uint32_t* FNext = nullptr;
  uint32_t* FGroupEnd = nullptr;
  uint32_t* FBlockEnd = nullptr;
  uint32_t FCount = 0;  // slots used
  std::vector<DOMString> FEntities;
};

// The position the reader recorded for Node; false when none was (positions were off, the node
// was made by a program, or it is of a kind without one, such as an attribute).
bool GetNodePosition(const TDOMNode* Node, TNodePosition& Pos);
// The system identifier of the entity a position lies in; empty when not known.
DOMString GetPositionEntityURI(const TDOMNode* Node, int32_t Entity);

}  // namespace skarvel
