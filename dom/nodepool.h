// Per-size node memory: a pool hands out fixed-size slots in constant time from extents that
// double in size, and reuses returned slots last in, first out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarvel {

class TDOMNode;

// Memory for a large block, given back with FreeBlock (or std::free). Raises std::bad_alloc
// when there is none.
void* AllocBlock(size_t Bytes);
// Gives back a block of AllocBlock; Bytes is the size it was asked for.
void FreeBlock(void* Block, size_t Bytes) noexcept;

class TNodePool {
public:
  // ElementSize: the aligned instance size the pool serves; ElementCount: slots of the first
  // extent.
  TNodePool(size_t ElementSize, size_t ElementCount);
  // Destroys the nodes still live in the pool, then releases its memory.
  ~TNodePool();
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;

  // Memory for one instance, not yet constructed. Every node of a document comes this way.
  [[gnu::always_inline]] void* AllocNode() {
    char* Slot = FFirstFree;
    if (Slot != nullptr) {
      FFirstFree = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(LinkOf(Slot)) & ~FreeMark);
    } else {
      Slot = FCurrBlock;
      if (Slot == nullptr)
        return AllocInNewExtent();
      FCurrBlock = Slot == FirstSlot(FCurrExtent) ? nullptr : Slot - FSlotSize;
    }
    ++FLiveCount;
    return Slot;
  }
  // Returns the memory of a destroyed instance to the free list.
  void FreeNode(void* Instance) {
    char* Slot = static_cast<char*>(Instance);
    LinkOf(Slot) = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(FFirstFree) | FreeMark);
    FFirstFree = Slot;
    --FLiveCount;
  }
  void AddExtent(size_t Count);
  // Hands every live node to Release, in memory order, and from then on counts none live: the
  // document's final sweep destroys its nodes this way and leaves their memory to go with
  // the pool, which then need not look at a slot again.
  void Sweep(void (*Release)(TDOMNode*));

  size_t GetElementSize() const { return FSlotSize; }
  size_t GetExtentSize() const { return FCurrExtentSize; }

private:
  struct TExtent {
    TExtent* Previous;
    size_t Bytes;  // the whole block's
  };
  // A slot is the instance itself. A free slot's first word is the link to the next free
  // slot with its lowest bit set; a live node's first word is its virtual table pointer,
  // which is aligned. So a sweep can tell the two apart without a word of its own per slot.
  static constexpr uintptr_t FreeMark = 1;
  // AllocNode once the newest extent is used up.
  void* AllocInNewExtent();
  char* FirstSlot(TExtent* Extent) const { return reinterpret_cast<char*>(Extent + 1); }
  // Calls Visit(extent, first slot, end) for each extent, newest first, over the slots that
  // were ever handed out; Visit may release the extent.
  template <class F>
  void ForEachExtent(F Visit);
  // The instance of a slot in use, or nothing for a free slot.
  TDOMNode* LiveNode(char* Slot) const;
  static void*& LinkOf(char* Slot) { return *reinterpret_cast<void**>(Slot); }

  TExtent* FCurrExtent = nullptr;
  size_t FCurrExtentSize = 0;
  size_t FSlotSize;  // aligned instance size
  char* FCurrBlock = nullptr;   // next never-used slot of the newest extent
  char* FFirstFree = nullptr;
  size_t FLiveCount = 0;  // slots in use; the final sweeps stop looking at slots when none are
};

}  // namespace skarvel
