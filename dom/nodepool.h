// Per-size node memory: a pool hands out fixed-size slots in constant time from extents that
// double in size, and reuses returned slots last in, first out. Pool memory comes in aligned
// units, each headed by the document and pool its slots belong to, so a node finds both from
// its own address instead of keeping a word for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skarvel {

class TDOMNode;
class TDOMDocument;
class TNodePool;

// Memory for a large block, given back with FreeBlock (or std::free). Raises std::bad_alloc
// when there is none.
void* AllocBlock(size_t Bytes);
// Gives back a block of AllocBlock; Bytes is the size it was asked for.
void FreeBlock(void* Block, size_t Bytes) noexcept;

// The head of every unit of pool memory. A unit starts at a multiple of PoolUnitBytes and
// every slot starts within the first PoolUnitBytes of its unit, so masking a slot's address
// finds the head. 64 KiB: the header and the end of a unit's last slot waste about 0.2 % of
// it, a small document's few pools cost one unit each of mostly untouched memory, and a unit
// is small enough that the heap serves it without a mapping of its own.
struct TPoolUnit {
  TDOMDocument* Document;
  TNodePool* Pool;
};
constexpr size_t PoolUnitBytes = size_t(1) << 16;

// The unit the slot at Slot lies in.
[[gnu::always_inline]] inline TPoolUnit* PoolUnitOf(const void* Slot) {
  return reinterpret_cast<TPoolUnit*>(reinterpret_cast<uintptr_t>(Slot) & ~uintptr_t(PoolUnitBytes - 1));
}

class TNodePool {
public:
  // SlotSize: the aligned instance size the pool serves, for nodes of Document.
  TNodePool(TDOMDocument* Document, size_t SlotSize);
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
      Slot = FNextSlot;
      if (Slot == FUnitEnd)
        return AllocInNextUnit();
      FNextSlot = Slot + FSlotSize;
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
  // Hands every live node to Release, in memory order, and from then on counts none live: the
  // document's final sweep destroys its nodes this way and leaves their memory to go with
  // the pool, which then need not look at a slot again.
  void Sweep(void (*Release)(TDOMNode*));

  size_t GetElementSize() const { return FSlotSize; }
  // The slots of the newest extent.
  size_t GetExtentSize() const { return FExtents.back().Units * FSlotsPerUnit; }

private:
  struct TExtent {
    char* Block;   // aligned to PoolUnitBytes
    size_t Units;  // of FUnitBytes each
  };
  // A slot is the instance itself. A free slot's first word is the link to the next free
  // slot with its lowest bit set; a live node's first word is its virtual table pointer,
  // which is aligned. So a sweep can tell the two apart without a word of its own per slot.
  static constexpr uintptr_t FreeMark = 1;
  // AllocNode once the current unit is used up: the next unit, of a new extent after the
  // newest one's last. A unit's head is written only then, so memory never handed out is
  // never touched.
  void* AllocInNextUnit();
  void AddExtent(size_t Units);
  // Calls Visit(first slot, end) for each unit entered, over the slots handed out there.
  template <class F>
  void ForEachUnit(F Visit);
  // The instance of a slot in use, or nothing for a free slot.
  static TDOMNode* LiveNode(char* Slot);
  static void*& LinkOf(char* Slot) { return *reinterpret_cast<void**>(Slot); }

  TDOMDocument* FDocument;
  size_t FSlotSize;      // aligned instance size
  size_t FUnitBytes;     // PoolUnitBytes, or a multiple for one slot larger than a unit
  size_t FSlotsPerUnit;
  char* FNextSlot = nullptr;  // next never-used slot of the current unit
  char* FUnitEnd = nullptr;   // end of the current unit's slots
  char* FNextUnit = nullptr;  // next unit of the newest extent, or its end
  char* FFirstFree = nullptr;
  size_t FLiveCount = 0;  // slots in use; the final sweeps stop looking at slots when none are
  std::vector<TExtent> FExtents;  // oldest first
};

}  // namespace skarvel
