// Memory that lives as long as its document: handed out from blocks that double in size and
// released all at once. For data that is written once and never freed on its own, such as the
// attributes an element keeps packed until they are first asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skarvel {

class TDataArena {
public:
  TDataArena() = default;
  ~TDataArena();
  TDataArena(const TDataArena&) = delete;
  TDataArena& operator=(const TDataArena&) = delete;

  // Size bytes aligned for pointers, valid until the arena is destroyed.
  void* Alloc(size_t Size) {
    Size = (Size + alignof(void*) - 1) & ~(alignof(void*) - 1);
    if (size_t(FEnd - FNext) < Size)
      return AllocInNewBlock(Size);
    void* Result = FNext;
    FNext += Size;
    return Result;
  }
  // Gives back the end of the latest Alloc (Block, of Size bytes), keeping NewSize bytes:
  // for data whose exact size is known only once it is written.
  void Trim(void* Block, size_t Size, size_t NewSize);

  // Small blocks, Bytes a multiple of the word size up to SmallLimit, given back with
  // FreeSmall and reused: one of the size asked for if any was given back, else the front of
  // the smallest larger one (its rest given back), else new space. Taking one costs no call
  // to the heap.
  static constexpr size_t SmallLimit = 64 * sizeof(void*);
  void* AllocSmall(size_t Bytes) {
    void*& Free = FFreeSmall[Bytes / sizeof(void*)];
    void* Block = Free;
    if (Block == nullptr)
      return AllocSmallElsewhere(Bytes);
    Free = *static_cast<void**>(Block);
    return Block;
  }
  void FreeSmall(void* Block, size_t Bytes) {
    const size_t Words = Bytes / sizeof(void*);
    *static_cast<void**>(Block) = FFreeSmall[Words];
    FFreeSmall[Words] = Block;
    FSmallGiven |= SmallBit(Words);
  }
  // Gives back Bytes bytes at Start (word-aligned, a multiple of the word size) that an
  // Alloc took and nothing uses any more, as small blocks: space whose data has been
  // consumed serves later small blocks.
  void FreeSpan(void* Start, size_t Bytes);

private:
  char* NewBlock(size_t Size);
  // Alloc when the block in use has no room left for Size (aligned) bytes.
  void* AllocInNewBlock(size_t Size);

  // AllocSmall when nothing of the size asked for was given back.
  void* AllocSmallElsewhere(size_t Bytes);
  static constexpr uint64_t SmallBit(size_t Words) { return uint64_t(1) << (Words - 1); }

  struct TBlock {
    void* Memory;
    size_t Bytes;
  };
  std::vector<TBlock> FBlocks;
  size_t FBlockSize = 0;  // size of the newest regular block
  char* FNext = nullptr;
  char* FEnd = nullptr;
  // The small blocks given back, by size in words, linked through their first word.
  void* FFreeSmall[SmallLimit / sizeof(void*) + 1] = {};
  // A bit per size (words - 1) of which blocks were given back; cleared only once found
  // empty, so that taking a block costs nothing more.
  uint64_t FSmallGiven = 0;
};

}  // namespace skarvel
