// The interning name table and the duplicate-attribute set.
#include "xmlutils/hashtable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace skarvel {

bool KeyCompare(const DOMString& Key1, const char16_t* Key2, size_t Key2Len) {
  // Testing the length first keeps both comparisons below from reading past the shorter key.
  if (Key1.size() != Key2Len)
    return false;
  // Names are mostly short: a loop costs less than the call into memcmp.
  const char16_t* Key1Units = Key1.data();
  if (Key2Len <= 16) {
    for (size_t I = 0; I < Key2Len; ++I)
      if (Key1Units[I] != Key2[I])
        return false;
    return true;
  }
  return std::memcmp(Key1Units, Key2, Key2Len * sizeof(char16_t)) == 0;
}

THashTable::THashTable(int32_t InitSize, bool OwnObjects) : FOwnsObjects(OwnObjects) {
  // A power of two lets Lookup pick a bucket by masking the hash. An InitSize of 300 gives 512;
  // zero or less gives 256.
  uint32_t Size = 256;
  while (static_cast<int64_t>(Size) < InitSize)
    Size *= 2;
  FBucketCount = Size;
  FBucket = std::make_unique<PHashItem[]>(Size);  // value-initialised: every chain empty
}

THashTable::~THashTable() { Clear(); }

void THashTable::Clear() {
  for (uint32_t I = 0; I < FBucketCount; ++I) {
    // An owning table needs each object to hang on one entry only, or it would be deleted twice
    // here.
    if (FOwnsObjects)
      for (PHashItem Item = FBucket[I]; Item; Item = Item->Next)
        delete Item->Data;
    FBucket[I] = nullptr;
  }
  FItemBlocks.clear();
  FBlockUsed = FBlockSize = 0;
  // The removed entries lived in the blocks just released, so this list must go with them.
  FFreeItems = nullptr;
  FCount = 0;
}

PHashItem THashTable::NewItem() {
  if (PHashItem Item = FFreeItems) {
    FFreeItems = Item->Next;
    Item->Next = nullptr;
    return Item;
  }
  if (FBlockUsed == FBlockSize) {
    // Blocks double up to a bound, so that small tables stay small.
    size_t Size = FBlockSize == 0 ? 16 : std::min<size_t>(FBlockSize * 2, 1024);
    FItemBlocks.reserve(FItemBlocks.size() + 1);
    FItemBlocks.push_back(std::make_unique<THashItem[]>(Size));
    // Set only after the block is stored: if allocation throws, the counters still describe the
    // previous block.
    FBlockSize = Size;
    FBlockUsed = 0;
  }
  return &FItemBlocks.back()[FBlockUsed++];
}

void THashTable::ReleaseItem(PHashItem Item) {
  *Item = THashItem();
  Item->Next = FFreeItems;
  FFreeItems = Item;
}

// Walks one chain with Link trailing at the pointer to fill, so a missing key is appended without
// a second walk. A new entry has null Data, and Found tells it from an old one. With CanCreate
// false the table is left unchanged.
PHashItem THashTable::Lookup(const char16_t* Key, size_t KeyLen, bool& Found, bool CanCreate) {
  uint32_t H = FHash(0, Key, KeyLen);
  for (;;) {
    PHashItem* Link = &FBucket[H & (FBucketCount - 1)];
    uint32_t Walked = 0;
    for (PHashItem Item = *Link; Item; Item = Item->Next) {
      if (Item->HashValue == H && KeyCompare(Item->Key, Key, KeyLen)) {
        Found = true;
        return Item;
      }
      Link = &Item->Next;
      ++Walked;
    }
    Found = false;
    if (!CanCreate)
      return nullptr;
    // Either change of the chains starts the lookup over on the new ones; a change of hash
    // also computes the key's hash anew.
    if (FCount > FBucketCount) {
      Resize(FBucketCount * 2);
      continue;
    }
    // Link points into the old chains and H comes from the old hash, so both are worked out again.
    // The switch happens once, so the loop ends.
    if (FHash.SwitchAfter(Walked, 1)) {
      Rehash();
      H = FHash(0, Key, KeyLen);
      continue;
    }
    PHashItem Item = NewItem();
    Item->Key.assign(Key, KeyLen);
    Item->HashValue = H;
    *Link = Item;  // the tail of the chain
    ++FCount;
    return Item;
  }
}

PHashItem THashTable::Find(const char16_t* Key, size_t KeyLen) {
  bool Found;
  return Lookup(Key, KeyLen, Found, false);
}

PHashItem THashTable::FindOrAdd(const char16_t* Key, size_t KeyLen, bool& Found) {
  return Lookup(Key, KeyLen, Found, true);
}

PHashItem THashTable::FindOrAdd(const char16_t* Key, size_t KeyLen) {
  bool Found;
  return Lookup(Key, KeyLen, Found, true);
}

TObject* THashTable::Get(const char16_t* Key, size_t KeyLen) {
  PHashItem Item = Find(Key, KeyLen);
  return Item ? Item->Data : nullptr;
}

// Relinks the entries by their stored hash without moving them, so entry pointers held elsewhere
// stay valid. NewCapacity must be a power of two. Pushing at the head can reverse the order within
// a chain.
void THashTable::Resize(uint32_t NewCapacity) {
  auto NewBucket = std::make_unique<PHashItem[]>(NewCapacity);
  for (uint32_t I = 0; I < FBucketCount; ++I) {
    PHashItem Item = FBucket[I];
    while (Item) {
      PHashItem Next = Item->Next;
      PHashItem& Head = NewBucket[Item->HashValue & (NewCapacity - 1)];
      Item->Next = Head;
      Head = Item;
      Item = Next;
    }
  }
  FBucket = std::move(NewBucket);
  FBucketCount = NewCapacity;
}

// FHash must have switched already. The hashes are renewed while the old chains are intact; Resize
// at the same size then sorts the entries into their new buckets.
void THashTable::Rehash() {
  for (uint32_t I = 0; I < FBucketCount; ++I)
    for (PHashItem Item = FBucket[I]; Item; Item = Item->Next)
      Item->HashValue = FHash(0, Item->Key.data(), Item->Key.size());
  Resize(FBucketCount);
}

// The entry is wiped and may be handed out again for another key, so no pointer to it may be kept.
// A null AData matches the first entry without data.
bool THashTable::RemoveData(TObject* AData) {
  for (uint32_t I = 0; I < FBucketCount; ++I) {
    for (PHashItem* Link = &FBucket[I]; *Link; Link = &(*Link)->Next) {
      PHashItem Item = *Link;
      if (Item->Data == AData) {
        *Link = Item->Next;
        ReleaseItem(Item);
        --FCount;
        return true;
      }
    }
  }
  return false;
}

// Proc must not add or remove entries: Next is read after it returns, and an addition may replace
// the buckets.
void THashTable::ForEach(THashForEach Proc, void* Arg) {
  for (uint32_t I = 0; I < FBucketCount; ++I)
    for (PHashItem Item = FBucket[I]; Item; Item = Item->Next)
      if (!Proc(Item, Arg))
        return;
}

void TDblHashArray::Init(int32_t NumSlots) {
  const int64_t N = std::max<int32_t>(NumSlots, 1);
  // Keeps the array while the pairs fill less than half of it. Otherwise the size becomes the
  // smallest power of two above N, at least 8: 5 pairs get 8 slots, 8 pairs get 16. One slot thus
  // stays free, which ends the probing in Locate.
  if (2 * N >= (int64_t{1} << FSizeLog)) {
    int32_t SizeLog = 3;
    while ((int64_t{1} << SizeLog) <= N)
      ++SizeLog;
    if (SizeLog != FSizeLog || !FData) {
      FData = std::make_unique_for_overwrite<TExpHashEntry[]>(size_t{1} << SizeLog);
      FSizeLog = SizeLog;
    }
    FRevision = 0;
  }
  if (FRevision == 0) {
    // Generations count down from here, so no slot matches a later one until the counter reaches 0
    // and the slots are wiped again. New arrays come uninitialised and need this wipe too.
    FRevision = 0xFFFFFFFFu;
    const size_t Size = size_t{1} << FSizeLog;
    for (size_t I = 0; I < Size; ++I)
      FData[I].Revision = 0xFFFFFFFFu;
  }
  --FRevision;
  FWalked = FPairs = 0;
}

bool TDblHashArray::Locate(const DOMString* Uri, const char16_t* LocalPtr, int32_t LocalLength) {
  const size_t LocalLen = LocalLength > 0 ? static_cast<size_t>(LocalLength) : 0;
  // The local name's hash continues the URI's.
  const uint32_t H = FHash(FHash(0, Uri->data(), Uri->size()), LocalPtr, LocalLen);
  const uint32_t Size = uint32_t{1} << FSizeLog;
  const uint32_t Mask = Size - 1;
  // An odd step reaches every slot of a power-of-two table. With 16 slots, H = 0x35 gives index 5
  // and step 3, probing 5, 2, 15.
  const uint32_t Step = ((((H & ~Mask) >> (FSizeLog - 1)) & (Mask >> 2)) | 1) & 0xFF;
  uint32_t Index = H & Mask;
  uint32_t Walked = 0;
  while (FData[Index].Revision == FRevision) {
    const TExpHashEntry& Slot = FData[Index];
    if (Slot.HashValue == H && *Slot.UriPtr == *Uri && Slot.LocalLength == LocalLength &&
        (LocalLen == 0 || std::memcmp(Slot.LocalPtr, LocalPtr, LocalLen * sizeof(char16_t)) == 0))
      return true;
    Index = Step > Index ? Index + Size - Step : Index - Step;
    ++Walked;
  }
  // Near a full table a few long probe sequences are normal: the generation's total decides.
  FWalked += Walked;
  if (FHash.SwitchAfter(FWalked, FPairs + 1))
    return RelocateAll(Uri, LocalPtr, LocalLength);
  // Only pointers are stored, so the caller's strings must stay in place for the whole generation.
  FData[Index] = {FRevision, H, Uri, LocalPtr, LocalLength};
  ++FPairs;
  return false;
}

// The pairs are copied out and their slots freed before any is placed, since Locate would
// otherwise probe past stale positions. The hash is keyed by now, so these calls cannot lead back
// here.
bool TDblHashArray::RelocateAll(const DOMString* Uri, const char16_t* LocalPtr, int32_t LocalLength) {
  std::vector<TExpHashEntry> Held;
  const uint32_t Size = uint32_t{1} << FSizeLog;
  for (uint32_t I = 0; I < Size; ++I)
    if (FData[I].Revision == FRevision) {
      Held.push_back(FData[I]);
      FData[I].Revision = FRevision + 1;  // free: any value but the current generation's
    }
  FWalked = FPairs = 0;
  for (const TExpHashEntry& Pair : Held)
    Locate(Pair.UriPtr, Pair.LocalPtr, Pair.LocalLength);
  return Locate(Uri, LocalPtr, LocalLength);
}

}  // namespace skarvel
