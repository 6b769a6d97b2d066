#include "dom/nodepool.h"

#include <cstdint>
#include <cstdlib>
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
    std::free(Extent);
  });
}

void TNodePool::DestroyElements() {
  // After the tree is released the pools are usually empty: then no slot needs a look.
  if (FLiveCount == 0)
    return;
  ForEachExtent([this](TExtent*, char* Start, char* End) {
    for (char* Slot = Start; Slot != End; Slot += FSlotSize)
      if (TDOMNode* Node = LiveNode(Slot); Node != nullptr && Node->GetNodeType() == ELEMENT_NODE)
        delete Node;
  });
}

void* AllocBlock(size_t Bytes) {
  // No transparent huge pages: on a loaded machine a fault on them can stall for hundreds of
  // milliseconds, which made load times of large documents swing threefold from run to run.
  void* Block = std::malloc(Bytes);
  if (Block == nullptr)
    throw std::bad_alloc();
  return Block;
}

void TNodePool::AddExtent(size_t Count) {
  void* Block = AllocBlock(sizeof(TExtent) + Count * FSlotSize);
  auto* Extent = static_cast<TExtent*>(Block);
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
