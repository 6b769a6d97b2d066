// Text kept in compact form in the document's data arena until a string is made of it. The
// reader leaves text nodes, an element's only text child and attribute values this way; most
// loaded text is never asked for, and a string takes two bytes a unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xmlutils/exception.h"

namespace skarvel {

// How a run of units is packed: one byte a unit when every unit is below #x100; otherwise
// UTF-8 when that takes at most two bytes a unit, with a surrogate that is not part of a pair
// written as a three-byte sequence of its own, so that any run comes back as it was; otherwise
// the units as they are.
enum TPackForm : uint8_t { pfNarrow, pfUTF8, pfWide };

// The most bytes PackUnits writes for Length units.
constexpr size_t MaxPackedBytes(size_t Length) { return 2 * Length; }

// The bytes to reserve for a packed run of Bytes bytes: an even number, so that runs of
// two-byte units stay aligned when packed runs follow one another.
constexpr size_t PaddedBytes(size_t Bytes) { return (Bytes + 1) & ~size_t(1); }

// Packs the Length units at Text into Out, which has room for MaxPackedBytes(Length); sets
// Bytes to the bytes written.
TPackForm PackUnits(const char16_t* Text, size_t Length, uint8_t* Out, size_t& Bytes);

// Appends the Length units packed at Data in Form to Out; returns the end of the packed bytes.
const uint8_t* AppendUnpacked(DOMString& Out, const uint8_t* Data, size_t Length, TPackForm Form);

// Appends units Offset to Offset + Count (cut to the end) of the Length units packed at Data;
// a surrogate pair cut by either end comes whole.
void AppendUnpackedPart(DOMString& Out, const uint8_t* Data, size_t Length, TPackForm Form,
                        size_t Offset, size_t Count);

// The end of the Length units packed at Data in Form.
const uint8_t* PackedEnd(const uint8_t* Data, size_t Length, TPackForm Form);

// The Length units packed at Data, as a string.
DOMString UnpackUnits(const uint8_t* Data, size_t Length, TPackForm Form);

// A packed run with its length; the bytes follow the record.
struct alignas(alignof(void*)) TPackedText {
  uint32_t Length;
  TPackForm Form;
  const uint8_t* Units() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  DOMString Unpack() const { return UnpackUnits(Units(), Length, Form); }
  void AppendTo(DOMString& Out) const { AppendUnpacked(Out, Units(), Length, Form); }
};

}  // namespace skarvel
