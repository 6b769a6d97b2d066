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

TNodePool::TNodePool(TDOMDocument* Document, size_t SlotSize)
    : FDocument(Document),
      FSlotSize(SlotSize),
      FUnitBytes(sizeof(TPoolUnit) + SlotSize <= PoolUnitBytes
                     ? PoolUnitBytes
                     : (sizeof(TPoolUnit) + SlotSize + PoolUnitBytes - 1) / PoolUnitBytes * PoolUnitBytes),
      // A slot larger than a unit has a unit of its own: only the first PoolUnitBytes of a
      // unit may hold slot starts.
      FSlotsPerUnit(FUnitBytes == PoolUnitBytes ? (PoolUnitBytes - sizeof(TPoolUnit)) / SlotSize : 1) {
  AddExtent(1);
}

template <class F>
void TNodePool::ForEachUnit(F Visit) {
  // Older extents are always full; the newest is used unit by unit up to FNextUnit, the
  // current unit (the one before) up to FNextSlot.
  const size_t UnitSlotBytes = FSlotsPerUnit * FSlotSize;
  for (const TExtent& Extent : FExtents) {
    const bool Newest = &Extent == &FExtents.back();
    char* const End = Newest ? FNextUnit : Extent.Block + Extent.Units * FUnitBytes;
    for (char* Unit = Extent.Block; Unit != End; Unit += FUnitBytes) {
      char* First = Unit + sizeof(TPoolUnit);
      Visit(First, Newest && Unit + FUnitBytes == End ? FNextSlot : First + UnitSlotBytes);
    }
  }
}

TDOMNode* TNodePool::LiveNode(char* Slot) {
  return (reinterpret_cast<uintptr_t>(LinkOf(Slot)) & FreeMark) == 0 ? reinterpret_cast<TDOMNode*>(Slot)
                                                                      : nullptr;
}

TNodePool::~TNodePool() {
  ForEachUnit([this](char* Start, char* End) {
    for (char* Slot = Start; FLiveCount != 0 && Slot != End; Slot += FSlotSize)
      if (TDOMNode* Node = LiveNode(Slot))
        delete Node;
  });
  for (const TExtent& Extent : FExtents)
    FreeBlock(Extent.Block, Extent.Units * FUnitBytes);
}

void TNodePool::Sweep(void (*Release)(TDOMNode*)) {
  if (FLiveCount == 0)
    return;
  ForEachUnit([this, Release](char* Start, char* End) {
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

// Memory aligned to a pool unit.
void* AllocUnits(size_t Bytes) {
  void* Block = nullptr;
  if (posix_memalign(&Block, PoolUnitBytes, Bytes) != 0)
    throw std::bad_alloc();
  return Block;
}

}  // namespace

void* AllocBlock(size_t Bytes) {
  if (Bytes < TBlockCache::MinBytes) {
    void* Block = std::malloc(Bytes);
    if (Block == nullptr)
      throw std::bad_alloc();
    return Block;
  }
  if (void* Block = BlockCache().Take(Bytes))
    return Block;
  // Every large block is aligned to a pool unit, so that a kept one can serve a pool extent
  // as well as anything else. No transparent huge pages: on a loaded machine a fault on them
  // can stall for hundreds of milliseconds, which made load times of large documents swing
  // threefold from run to run.
  return AllocUnits(Bytes);
}

void FreeBlock(void* Block, size_t Bytes) noexcept {
  if (Bytes >= TBlockCache::MinBytes)
    BlockCache().Keep(Block, Bytes);
  else
    std::free(Block);
}

void TNodePool::AddExtent(size_t Units) {
  const size_t Bytes = Units * FUnitBytes;
  char* Block = static_cast<char*>(Bytes >= TBlockCache::MinBytes ? AllocBlock(Bytes) : AllocUnits(Bytes));
  try {
    FExtents.push_back({Block, Units});
  } catch (...) {
    FreeBlock(Block, Bytes);
    throw;
  }
  FNextUnit = Block;
}

void* TNodePool::AllocInNextUnit() {
  const TExtent& Newest = FExtents.back();
  if (FNextUnit == Newest.Block + Newest.Units * FUnitBytes)
    AddExtent(Newest.Units * 2);
  auto* Unit = new (FNextUnit) TPoolUnit{FDocument, this};
  FNextUnit += FUnitBytes;
  FNextSlot = reinterpret_cast<char*>(Unit + 1);
  FUnitEnd = FNextSlot + FSlotsPerUnit * FSlotSize;
  return AllocNode();
}

}  // namespace skarvel
