#include "dom/dataarena.h"

#include <algorithm>
#include <cstdlib>

#include "dom/nodepool.h"

namespace skarvel {

namespace {

constexpr size_t Alignment = alignof(void*);
constexpr size_t Aligned(size_t Size) { return (Size + Alignment - 1) / Alignment * Alignment; }
constexpr size_t FirstBlockSize = size_t(16) << 10;
// Past this the blocks stop doubling, which bounds the unused tail of the last one.
constexpr size_t MaxBlockSize = size_t(4) << 20;

}  // namespace

TDataArena::~TDataArena() {
  for (const TBlock& Block : FBlocks)
    FreeBlock(Block.Memory, Block.Bytes);
}

char* TDataArena::NewBlock(size_t Size) {
  FBlocks.reserve(FBlocks.size() + 1);
  char* Block = static_cast<char*>(AllocBlock(Size));
  FBlocks.push_back({Block, Size});
  return Block;
}

void* TDataArena::AllocInNewBlock(size_t Size) {
  size_t BlockSize = FBlockSize == 0 ? FirstBlockSize : std::min(FBlockSize * 2, MaxBlockSize);
  // An oversized request gets a block of its own; the block in use keeps its free space.
  if (Size > BlockSize)
    return NewBlock(Size);
  FNext = NewBlock(BlockSize);
  FEnd = FNext + BlockSize;
  FBlockSize = BlockSize;
  void* Result = FNext;
  FNext += Size;
  return Result;
}

void TDataArena::Trim(void* Block, size_t Size, size_t NewSize) {
  // A block of its own (an oversized request) keeps its size.
  char* Start = static_cast<char*>(Block);
  if (Start + Aligned(Size) == FNext)
    FNext = Start + Aligned(NewSize);
}

}  // namespace skarvel
