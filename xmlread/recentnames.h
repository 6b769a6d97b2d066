// Names the reader expects next, from what it read before. A start tag usually gives the same
// attributes in the same order as the last tag of its name, and an element usually begins with
// the same first child, and is followed by the same sibling, as last time. The reader compares
// an expected name with the input in place; a name found so needs neither a scan nor a lookup.
// Only names of ASCII units are kept: they read the same under the name rules of either XML
// version. A colon in one means what it meant when the name was read, since a reader keeps its
// namespace rules throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xmlutils/hashtable.h"

namespace skarvel {

// Whether Name may be kept as an expected name. An empty key would match before any unit that
// ends a name: it is never kept.
inline bool IsKeepableName(PHashItem Name) {
  if (Name->Key.empty())
    return false;
  for (char16_t C : Name->Key)
    if (C >= 0x80)
      return false;
  return true;
}

// The first of the pair of slots, among Count (a power of two), that a name's address falls in:
// the top bits of the multiplied address, so that names the heap placed at any stride spread
// over all the pairs. A handful of names sharing a few slots would otherwise often collide, and
// how often would depend on where the heap put them.
inline size_t PairOf(uintptr_t Address, size_t Count) {
  return size_t((uint64_t(Address) * 0x9E3779B97F4A7C15u) >> (65 - __builtin_ctzll(Count))) * 2;
}

// The attribute names of the last start tag of each element name, by position, in a few pairs
// of slots shared by hashing.
class TRecentAttrNames {
public:
  static constexpr size_t MaxNames = 8;

  struct TSlot {
    PHashItem Element = nullptr;
    PHashItem Names[MaxNames] = {};  // null where nothing is kept

    PHashItem At(size_t Index) const { return Index < MaxNames ? Names[Index] : nullptr; }
    void Keep(size_t Index, PHashItem Name) {
      if (Index < MaxNames)
        Names[Index] = IsKeepableName(Name) ? Name : nullptr;
    }
  };

  // Element's slot. Each element may sit in either slot of its pair; a new one takes the first
  // and moves the pair's other element to the second, so two names sharing a pair never evict
  // each other.
  TSlot& For(PHashItem Element) {
    const size_t I = PairOf(reinterpret_cast<uintptr_t>(Element), FSlots.size());
    if (FSlots[I].Element == Element)
      return FSlots[I];
    if (FSlots[I + 1].Element == Element)
      return FSlots[I + 1];
    FSlots[I + 1] = FSlots[I];
    FSlots[I] = TSlot();
    FSlots[I].Element = Element;
    return FSlots[I];
  }

  void Clear() { FSlots.fill(TSlot()); }

private:
  std::array<TSlot, 64> FSlots;
};

// The element name that last came after each place in the content: after the start tag of an
// element (its first child) or after its end (its next sibling).
class TRecentElementNames {
public:
  // The place after Element's start tag, or after its end.
  static uintptr_t Inside(PHashItem Element) { return reinterpret_cast<uintptr_t>(Element) | 1; }
  static uintptr_t After(PHashItem Element) { return reinterpret_cast<uintptr_t>(Element); }

  PHashItem At(uintptr_t Place) const {
    const size_t I = PairOf(Place, Slots);
    if (FSlots[I].Place == Place)
      return FSlots[I].Name;
    return FSlots[I + 1].Place == Place ? FSlots[I + 1].Name : nullptr;
  }
  // As for attribute slots: a new place takes the first slot of its pair.
  void Keep(uintptr_t Place, PHashItem Name) {
    const size_t I = PairOf(Place, Slots);
    const TSlot Kept{Place, IsKeepableName(Name) ? Name : nullptr};
    if (FSlots[I].Place == Place) {
      FSlots[I] = Kept;
    } else if (FSlots[I + 1].Place == Place) {
      FSlots[I + 1] = Kept;
    } else {
      FSlots[I + 1] = FSlots[I];
      FSlots[I] = Kept;
    }
  }

  void Clear() { FSlots.fill(TSlot()); }

private:
  struct TSlot {
    uintptr_t Place = 0;
    PHashItem Name = nullptr;
  };
  // The tag bit makes the two places of one element different addresses.
  static constexpr size_t Slots = 256;

  std::array<TSlot, Slots> FSlots;
};

}  // namespace skarvel
