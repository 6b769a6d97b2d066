// Text kept in compact form in the document's data arena until a node is made of it: one byte
// a unit when every unit is below #x100, two bytes a unit otherwise. The reader leaves an
// element's only text child and its attribute values this way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xmlutils/exception.h"

namespace skarvel {

// Writes the Length units at Text to Out, which has room for two bytes a unit; true when one
// byte a unit was enough.
bool PackUnits(const char16_t* Text, size_t Length, uint8_t* Out);

// The bytes Length packed units take, padded to an even size so that two-byte units stay
// aligned when packed runs follow one another.
constexpr size_t PackedUnitBytes(size_t Length, bool Narrow) {
  return ((Length << (Narrow ? 0 : 1)) + 1) & ~size_t(1);
}

// The Length units packed at Data, as a string.
DOMString UnpackUnits(const uint8_t* Data, size_t Length, bool Narrow);

// An element's only text child before it is a node; the units follow the record.
struct alignas(alignof(void*)) TPackedText {
  uint32_t Length;
  bool Narrow;
  const uint8_t* Units() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

}  // namespace skarvel
