// Names the reader expects next, from what it read before. A start tag usually gives the same
// attributes in the same order as the last tag of its name, and an element usually begins with
// the same first child, and is followed by the same sibling, as last time. The reader compares
// an expected name with the input in place; a name found so needs neither a scan nor a lookup.
// Only names of ASCII units without a colon are kept: they read the same under the name rules
// of either XML version, with or without namespaces.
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
    if (C >= 0x80 || C == u':')
      return false;
  return true;
}

// The attribute names of the last start tag of each element name, by position, in a few slots
// shared by hashing.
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

  // Element's slot; one that last served another element is emptied first.
  TSlot& For(PHashItem Element) {
    // Entries are 8-aligned: the address over 8 tells neighbours apart.
    TSlot& Slot = FSlots[(reinterpret_cast<uintptr_t>(Element) >> 3) % FSlots.size()];
    if (Slot.Element != Element) {
      Slot = TSlot();
      Slot.Element = Element;
    }
    return Slot;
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
    const TSlot& Slot = FSlots[SlotIndex(Place)];
    return Slot.Place == Place ? Slot.Name : nullptr;
  }
  void Keep(uintptr_t Place, PHashItem Name) {
    FSlots[SlotIndex(Place)] = {Place, IsKeepableName(Name) ? Name : nullptr};
  }

  void Clear() { FSlots.fill(TSlot()); }

private:
  struct TSlot {
    uintptr_t Place = 0;
    PHashItem Name = nullptr;
  };
  // As for attribute slots, with the tag bit telling the two places of one element apart.
  static constexpr size_t Slots = 256;
  static size_t SlotIndex(uintptr_t Place) { return ((Place >> 3) * 2 + (Place & 1)) % Slots; }

  std::array<TSlot, Slots> FSlots;
};

}  // namespace skarvel
