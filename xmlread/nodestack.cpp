/*
 * Storage and construction are separate steps: resize adds raw blocks and leaves existing ones in
 * place, then MakeRecords constructs records there in index order, keeping FMade <= FSize <=
 * FCapacity.
 */
#include "xmlread/nodestack.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "dom/nodepool.h"

namespace skarvel {

template <class F>
void TNodeStack::ForEachRecord(size_t From, size_t To, F Visit) {
  // A block at a time: block K starts at index FirstBlock * (2^K - 1).
  size_t BlockStart = 0;
  for (size_t K = 0; From < To; ++K) {
    const size_t BlockEnd = BlockStart + (FirstBlock << K);
    // Blocks wholly before From are skipped: for 64 to 128, block 1 gives 64-95 and block 2 gives
    // 96-127.
    if (From < BlockEnd) {
      TNodeData* Record = FBlocks[K] + (From - BlockStart);
      for (const size_t End = std::min(To, BlockEnd); From < End; ++From, ++Record)
        Visit(Record);
    }
    BlockStart = BlockEnd;
  }
}

TNodeStack::~TNodeStack() {
  // Memory past FMade holds no objects, so it is freed without destructor calls.
  ForEachRecord(0, FMade, [](TNodeData* Record) { Record->~TNodeData(); });
  for (TNodeData* Block : FBlocks)
    std::free(Block);
}

void TNodeStack::resize(size_t Size) {
  while (FCapacity < Size) {
    const size_t Count = FirstBlock << FBlocks.size();
    // Reserving first keeps push_back from throwing and leaking the new block.
    FBlocks.reserve(FBlocks.size() + 1);
    FBlocks.push_back(static_cast<TNodeData*>(AllocBlock(Count * sizeof(TNodeData))));
    FCapacity += Count;
  }
  FSize = std::max(FSize, Size);
}

void TNodeStack::MakeRecords(size_t Index) {
  // Rounds up past Index to a multiple of MakeStep (63 gives 64, 64 gives 128), capped at FSize.
  const size_t Through = std::min(FSize, (Index + MakeStep) / MakeStep * MakeStep);
  ForEachRecord(FMade, Through, [](TNodeData* Record) { new (Record) TNodeData(); });
  FMade = Through;
}

}  // namespace skarvel
