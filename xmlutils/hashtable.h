// The interning name table: each distinct 16-bit string is stored once in an entry whose address
// never changes, so names compare by entry and objects hang on names. Also the plain string
// hash and the small generation-cleared set used to find duplicate namespace-qualified
// attributes. Document text fills the table and the set, so each guards itself against names
// made to collide (TTableHash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "xmlutils/exception.h"
#include "xmlutils/keyedhash.h"
#include "xmlutils/object.h"

namespace skarvel {

// Hash of KeyLen code units continuing from InitValue: value := (value * 1000003) xor unit.
// Unkeyed, so colliding keys are easy to make.
inline uint32_t Hash(uint32_t InitValue, const char16_t* Key, size_t KeyLen) {
  uint32_t H = InitValue;
  for (; KeyLen != 0; --KeyLen, ++Key)
    H = (H * 1000003u) ^ *Key;
  return H;
}

// The hash by which one table places its keys. A table starts on the plain Hash, one multiply
// per unit. Ordinary names spread over its chains or probe sequences; only names made to
// collide walk ProbeLimit entries while adding a key, and the first such addition switches the
// table, for good, to the keyed hash, under which nobody can make names collide. The table then
// recomputes the hash of every key it holds. So an attacker gets at most ProbeLimit steps per
// key before the switch and random placement after it.
class TTableHash {
public:
  static constexpr uint32_t ProbeLimit = 16;

  // The hash of Len units continued from Seed, a hash this object gave.
  uint32_t operator()(uint32_t Seed, const char16_t* Units, size_t Len) const {
    return FKeyed ? uint32_t(KeyedHash(Seed, Units, Len)) : Hash(Seed, Units, Len);
  }
  bool Keyed() const { return FKeyed; }
  // Called with the entries Walked while adding Keys keys (one key, or a generation's for a
  // table where long walks are normal near full load): true, once, when they walked ProbeLimit
  // or more per key, and the table must switch to the keyed hash and rehash what it holds.
  bool SwitchAfter(uint64_t Walked, uint64_t Keys) {
    if (Walked < ProbeLimit * Keys || FKeyed)
      return false;
    FKeyed = true;
    return true;
  }

private:
  bool FKeyed = false;
};

// True when Key1 holds exactly the Key2Len units at Key2 (raw 16-bit comparison).
bool KeyCompare(const DOMString& Key1, const char16_t* Key2, size_t Key2Len);

struct THashItem;
using PHashItem = THashItem*;

// One interned key. Allocated on its own so that its address stays fixed.
struct THashItem {
  DOMString Key;
  uint32_t HashValue = 0;  // the table's hash of Key; changes when the table switches hash
  PHashItem Next = nullptr;
  TObject* Data = nullptr;
};

// Callback of THashTable::ForEach; returns false to stop the walk.
using THashForEach = bool (*)(PHashItem Entry, void* Arg);

class THashTable : public TObject {
public:
  // The bucket count is the smallest power of two, at least 256, not below InitSize.
  THashTable(int32_t InitSize, bool OwnObjects);
  ~THashTable() override;
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;

  // Frees every entry (and its Data when the table owns objects).
  void Clear();
  PHashItem Find(const char16_t* Key, size_t KeyLen);
  PHashItem FindOrAdd(const char16_t* Key, size_t KeyLen, bool& Found);
  PHashItem FindOrAdd(const char16_t* Key, size_t KeyLen);
  TObject* Get(const char16_t* Key, size_t KeyLen);
  PHashItem Lookup(const char16_t* Key, size_t KeyLen, bool& Found, bool CanCreate);
  void Resize(uint32_t NewCapacity);
  // Removes the first entry (in bucket order) whose Data is AData; never frees AData itself.
  bool RemoveData(TObject* AData);
  void ForEach(THashForEach Proc, void* Arg);

  uint32_t Count() const { return FCount; }
  uint32_t BucketCount() const { return FBucketCount; }
  bool OwnsObjects() const { return FOwnsObjects; }
  // The hash that placed the entries (HashValue is its value with seed 0).
  const TTableHash& KeyHash() const { return FHash; }

private:
  // Recomputes every entry's HashValue after a switch of hash and relinks the chains.
  [[gnu::cold]] void Rehash();

  // Entries come from blocks the table owns, so that a table of many entries (the IDs of a
  // large document) costs no allocation per entry and is released in a few steps; removed
  // entries are kept for reuse.
  PHashItem NewItem();
  void ReleaseItem(PHashItem Item);

  uint32_t FCount = 0;
  uint32_t FBucketCount = 0;
  std::unique_ptr<PHashItem[]> FBucket;
  bool FOwnsObjects;
  std::vector<std::unique_ptr<THashItem[]>> FItemBlocks;
  size_t FBlockUsed = 0;  // entries handed out from the newest block
  size_t FBlockSize = 0;  // entries in the newest block
  PHashItem FFreeItems = nullptr;  // removed entries, linked through Next
  TTableHash FHash;
};

// Open-addressing set of (namespace URI, local name) pairs for one start tag. A new generation
// empties it in constant time; the slots point at the caller's strings.
class TDblHashArray : public TObject {
public:
  TDblHashArray() = default;
  ~TDblHashArray() override = default;
  TDblHashArray(const TDblHashArray&) = delete;
  TDblHashArray& operator=(const TDblHashArray&) = delete;

  // Starts a generation that will receive at most NumSlots pairs.
  void Init(int32_t NumSlots);
  // True when the pair is already in this generation; otherwise adds it and returns false.
  bool Locate(const DOMString* Uri, const char16_t* LocalPtr, int32_t LocalLength);
  // The hash that places the pairs; once switched it stays keyed for every later generation.
  const TTableHash& KeyHash() const { return FHash; }

private:
  // After the switch of hash: places the generation's pairs anew, then locates this one.
  // Off the path of every ordinary tag, so that Locate stays small.
  [[gnu::cold]] bool RelocateAll(const DOMString* Uri, const char16_t* LocalPtr, int32_t LocalLength);

  struct TExpHashEntry {
    uint32_t Revision;
    uint32_t HashValue;
    const DOMString* UriPtr;
    const char16_t* LocalPtr;
    int32_t LocalLength;
  };
  int32_t FSizeLog = 0;
  uint32_t FRevision = 0;
  std::unique_ptr<TExpHashEntry[]> FData;
  TTableHash FHash;
  uint32_t FPairs = 0;   // pairs added in this generation
  uint32_t FWalked = 0;  // occupied slots they passed on the way
};

}  // namespace skarvel
