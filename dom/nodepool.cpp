#include "dom/nodepool.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "dom/node.h"

namespace skarvel {

namespace {

// Extents of this size and more are aligned to it and offered transparent huge pages: first
// touches of small pages dominate the cost of building large documents.
constexpr size_t HugePageSize = size_t(2) << 20;

}  // namespace

TNodePool::TNodePool(size_t ElementSize, size_t ElementCount)
    : FElementSize(ElementSize), FSlotSize(sizeof(void*) + ElementSize) {
  AddExtent(ElementCount);
}

TNodePool::~TNodePool() {
  // Older extents are always full; the newest is used from its last slot downwards.
  char* Start = FCurrBlock == nullptr ? FirstSlot(FCurrExtent) : FCurrBlock + FSlotSize;
  size_t Count = FCurrExtentSize;
  for (TExtent* Extent = FCurrExtent; Extent != nullptr;) {
    char* End = FirstSlot(Extent) + Count * FSlotSize;
    for (char* Slot = Start; Slot != End; Slot += FSlotSize)
      if (LinkOf(Slot) == this)
        delete reinterpret_cast<TDOMNode*>(Slot + sizeof(void*));
    TExtent* Previous = Extent->Previous;
    std::free(Extent);
    Extent = Previous;
    Count /= 2;
    if (Extent != nullptr)
      Start = FirstSlot(Extent);
  }
}

void TNodePool::AddExtent(size_t Count) {
  size_t Bytes = sizeof(TExtent) + Count * FSlotSize;
  void* Block;
  if (Bytes >= HugePageSize) {
    size_t Rounded = (Bytes + HugePageSize - 1) / HugePageSize * HugePageSize;
    Block = std::aligned_alloc(HugePageSize, Rounded);
    if (Block != nullptr)
      madvise(Block, Rounded, MADV_HUGEPAGE);
  } else {
    Block = std::malloc(Bytes);
  }
  if (Block == nullptr)
    throw std::bad_alloc();
  auto* Extent = static_cast<TExtent*>(Block);
  Extent->Previous = FCurrExtent;
  FCurrExtent = Extent;
  FCurrExtentSize = Count;
  FCurrBlock = FirstSlot(Extent) + (Count - 1) * FSlotSize;
}

void* TNodePool::AllocNode() {
  char* Slot;
  if (FFirstFree != nullptr) {
    Slot = FFirstFree;
    FFirstFree = static_cast<char*>(LinkOf(Slot));
  } else {
    if (FCurrBlock == nullptr)
      AddExtent(FCurrExtentSize * 2);
    Slot = FCurrBlock;
    FCurrBlock = Slot == FirstSlot(FCurrExtent) ? nullptr : Slot - FSlotSize;
  }
  LinkOf(Slot) = this;
  return Slot + sizeof(void*);
}

void TNodePool::FreeNode(void* Instance) {
  char* Slot = static_cast<char*>(Instance) - sizeof(void*);
  LinkOf(Slot) = FFirstFree;
  FFirstFree = Slot;
}

}  // namespace skarvel
