// Memory that lives as long as its document: handed out from blocks that double in size and
// released all at once. For data that is written once and never freed on its own, such as the
// attributes an element keeps packed until they are first asked for.
#pragma once

#include <cstddef>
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

private:
  char* NewBlock(size_t Size);
  // Alloc when the block in use has no room left for Size (aligned) bytes.
  void* AllocInNewBlock(size_t Size);

  struct TBlock {
    void* Memory;
    size_t Bytes;
  };
  std::vector<TBlock> FBlocks;
  size_t FBlockSize = 0;  // size of the newest regular block
  char* FNext = nullptr;
  char* FEnd = nullptr;
};

}  // namespace skarvel
