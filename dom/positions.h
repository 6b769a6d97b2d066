// Where the nodes a reader made start in the text they were read from: a side table the
// document owns when its reader was asked to record positions, 16 bytes a node, and the
// lookup by node.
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

  // A position as the table keeps it: the byte offset plus one in the low 48 bits of the last
  // field (0: not known), the entity in the high 16.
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
  // Records a position; the result is what a node keeps to find it again (never 0).
  uint32_t Add(const TRecord& Pos) {
    if (FNext == FBlockEnd)
      NewBlock();
    *FNext++ = Pos;
    return ++FCount;
  }
  // The position recorded under Index; false for 0 and for indexes never handed out.
  bool Get(uint32_t Index, TNodePosition& Pos) const;
  uint32_t Count() const { return FCount; }

  // The index of the entity with this system identifier, added when new. Texts of internal
  // entities have no identifier of their own: their positions lie in the entity that declares
  // them, and they go under that one's identifier.
  int32_t EntityIndex(const DOMString& SystemID);
  const std::vector<DOMString>& Entities() const { return FEntities; }

private:
  static constexpr uint64_t OffsetBits = 48;
  static constexpr uint64_t OffsetMask = (uint64_t(1) << OffsetBits) - 1;
  static constexpr uint32_t EntityOverflow = 0xFFFF;
  static_assert(sizeof(TRecord) == 16);
  // Blocks of 2 MB that never move: the table grows without copying and without a doubled
  // peak. A small document touches a few pages of its block only.
  static constexpr uint32_t BlockBits = 17;
  static constexpr uint32_t BlockRecords = uint32_t(1) << BlockBits;
  void NewBlock();
  std::vector<TRecord*> FBlocks;
  TRecord* FNext = nullptr;
  TRecord* FBlockEnd = nullptr;
  uint32_t FCount = 0;
  std::vector<DOMString> FEntities;
};

// The position the reader recorded for Node; false when none was (positions were off, the node
// was made by a program, or it is of a kind without one, such as an attribute).
bool GetNodePosition(const TDOMNode* Node, TNodePosition& Pos);
// The system identifier of the entity a position lies in; empty when not known.
DOMString GetPositionEntityURI(const TDOMNode* Node, int32_t Entity);

}  // namespace skarvel
