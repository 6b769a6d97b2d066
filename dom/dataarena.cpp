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

void* TDataArena::AllocSmallElsewhere(size_t Bytes) {
  // Most documents never give a small block back.
  if (FSmallGiven == 0)
    return Alloc(Bytes);
  const size_t Words = Bytes / sizeof(void*);
  static_assert(SmallLimit / sizeof(void*) == 64, "a bit per size of small block");
  uint64_t Larger = Words < 64 ? FSmallGiven & ~(SmallBit(Words + 1) - 1) : 0;
  while (Larger != 0) {
    const size_t From = size_t(__builtin_ctzll(Larger)) + 1;
    void*& Free = FFreeSmall[From];
    if (void* Block = Free) {
      Free = *static_cast<void**>(Block);
      FreeSmall(static_cast<char*>(Block) + Bytes, (From - Words) * sizeof(void*));
      return Block;
    }
    FSmallGiven &= ~SmallBit(From);
    Larger &= ~SmallBit(From);
  }
  return Alloc(Bytes);
}

void TDataArena::FreeSpan(void* Start, size_t Bytes) {
  char* Next = static_cast<char*>(Start);
  for (; Bytes >= sizeof(void*); Bytes -= std::min(Bytes, SmallLimit)) {
    FreeSmall(Next, std::min(Bytes, SmallLimit));
    Next += SmallLimit;
  }
}

void TDataArena::Trim(void* Block, size_t Size, size_t NewSize) {
  // A block of its own (an oversized request) keeps its size.
  char* Start = static_cast<char*>(Block);
  if (Start + Aligned(Size) == FNext)
    FNext = Start + Aligned(NewSize);
}

}  // namespace skarvel
