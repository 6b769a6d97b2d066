#include "dom/nodepool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

#include "dom/node.h"

namespace skarvel {

// A live slot is told from a free one by its first word, the virtual table pointer.
static_assert(std::is_polymorphic_v<TDOMNode>, "pool slots hold nodes with a virtual table");

TNodePool::TNodePool(size_t ElementSize, size_t ElementCount)
    : FSlotSize(ElementSize) {
  AddExtent(ElementCount);
}

template <class F>
void TNodePool::ForEachExtent(F Visit) {
  // Older extents are always full; the newest is used from its last slot downwards.
  char* Start = FCurrBlock == nullptr ? FirstSlot(FCurrExtent) : FCurrBlock + FSlotSize;
  size_t Count = FCurrExtentSize;
  for (TExtent* Extent = FCurrExtent; Extent != nullptr; Count /= 2) {
    TExtent* Previous = Extent->Previous;
    Visit(Extent, Start, FirstSlot(Extent) + Count * FSlotSize);
    Extent = Previous;
    if (Extent != nullptr)
      Start = FirstSlot(Extent);
  }
}

TDOMNode* TNodePool::LiveNode(char* Slot) const {
  return (reinterpret_cast<uintptr_t>(LinkOf(Slot)) & FreeMark) == 0 ? reinterpret_cast<TDOMNode*>(Slot)
                                                                      : nullptr;
}

TNodePool::~TNodePool() {
  ForEachExtent([this](TExtent* Extent, char* Start, char* End) {
    for (char* Slot = Start; FLiveCount != 0 && Slot != End; Slot += FSlotSize)
      if (TDOMNode* Node = LiveNode(Slot))
        delete Node;
    FreeBlock(Extent, Extent->Bytes);
  });
}

void TNodePool::Sweep(void (*Release)(TDOMNode*)) {
  if (FLiveCount == 0)
    return;
  ForEachExtent([Release, this](TExtent*, char* Start, char* End) {
    for (char* Slot = Start; Slot != End; Slot += FSlotSize)
      if (TDOMNode* Node = LiveNode(Slot))
        Release(Node);
  });
  FLiveCount = 0;
}

namespace {

// Large blocks given back by released documents, kept for the next ones. Released together,
// a document's blocks leave the heap a free top, which the heap returns to the system: the
// next load would then fault every page in again. Extents and arena blocks double from fixed
// sizes, so a kept block usually fits a later request exactly.
class TBlockCache {
public:
  static constexpr size_t MinBytes = size_t(1) << 20;    // smaller ones the heap reuses well
  static constexpr size_t MaxBytes = size_t(256) << 20;  // kept at most

  // A kept block of exactly Bytes, the latest kept first; nothing when there is none.
  void* Take(size_t Bytes) {
    std::lock_guard<std::mutex> Lock(FLock);
    for (size_t I = FCount; I-- > 0;)
      if (FBlocks[I].Bytes == Bytes) {
        void* Block = FBlocks[I].Block;
        std::copy(FBlocks + I + 1, FBlocks + FCount, FBlocks + I);
        --FCount;
        FKept -= Bytes;
        return Block;
      }
    return nullptr;
  }

  // Keeps the block, releasing the earliest kept ones beyond the limits.
  void Keep(void* Block, size_t Bytes) {
    if (Bytes > MaxBytes) {
      std::free(Block);
      return;
    }
    std::lock_guard<std::mutex> Lock(FLock);
    size_t Drop = 0;
    while (Drop < FCount && (FKept + Bytes > MaxBytes || FCount - Drop == MaxCount)) {
      std::free(FBlocks[Drop].Block);
      FKept -= FBlocks[Drop].Bytes;
      ++Drop;
    }
    std::copy(FBlocks + Drop, FBlocks + FCount, FBlocks);
    FCount -= Drop;
    FBlocks[FCount++] = {Block, Bytes};
    FKept += Bytes;
  }

private:
  struct TKept {
    void* Block;
    size_t Bytes;
  };
  static constexpr size_t MaxCount = 64;

  std::mutex FLock;
  TKept FBlocks[MaxCount];
  size_t FCount = 0;
  size_t FKept = 0;  // bytes
};

// Never destroyed: documents may be released during static destruction.
TBlockCache& BlockCache() {
  static TBlockCache* Cache = new TBlockCache;
  return *Cache;
}

}  // namespace

void* AllocBlock(size_t Bytes) {
  if (Bytes >= TBlockCache::MinBytes)
    if (void* Block = BlockCache().Take(Bytes))
      return Block;
  // No transparent huge pages: on a loaded machine a fault on them can stall for hundreds of
  // milliseconds, which made load times of large documents swing threefold from run to run.
  void* Block = std::malloc(Bytes);
  if (Block == nullptr)
    throw std::bad_alloc();
  return Block;
}

void FreeBlock(void* Block, size_t Bytes) noexcept {
  if (Bytes >= TBlockCache::MinBytes)
    BlockCache().Keep(Block, Bytes);
  else
    std::free(Block);
}

void TNodePool::AddExtent(size_t Count) {
  const size_t Bytes = sizeof(TExtent) + Count * FSlotSize;
  auto* Extent = static_cast<TExtent*>(AllocBlock(Bytes));
  Extent->Bytes = Bytes;
  Extent->Previous = FCurrExtent;
  FCurrExtent = Extent;
  FCurrExtentSize = Count;
  FCurrBlock = FirstSlot(Extent) + (Count - 1) * FSlotSize;
}

void* TNodePool::AllocInNewExtent() {
  AddExtent(FCurrExtentSize * 2);
  return AllocNode();
}

}  // namespace skarvel
