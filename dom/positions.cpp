// The node-position side table.
#include "dom/positions.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "dom/document.h"

namespace skarvel {

TNodePositions::~TNodePositions() {
  for (TRecord* B : FBlocks)
    std::free(B);
}

void TNodePositions::NewBlock() {
  constexpr size_t Bytes = size_t(BlockRecords) * sizeof(TRecord);
  auto* Block = static_cast<TRecord*>(std::aligned_alloc(Bytes, Bytes));
  if (!Block)
    throw std::bad_alloc();
  FBlocks.push_back(Block);
  FNext = Block;
  FBlockEnd = Block + BlockRecords;
}

bool TNodePositions::Get(uint32_t Index, TNodePosition& Pos) const {
  if (Index == 0 || Index > FCount)
    return false;
  const TRecord& R = FBlocks[(Index - 1) >> BlockBits][(Index - 1) & (BlockRecords - 1)];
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
