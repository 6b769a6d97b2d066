#include "xmlread/textbytes.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "xmlread/decoders.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skarvel {

TTextBytes::~TTextBytes() { std::free(FData); }

// Counts stay within what the reader's unit buffers and the packed records can hold.
void TTextBytes::Grow(size_t Count) {
  if (FLength + Count >= size_t(std::numeric_limits<int32_t>::max()))
    throw std::bad_alloc();
  size_t NewCapacity = FCapacity > 0 ? 2 * FCapacity : 256;
  while (NewCapacity - FLength < Count)
    NewCapacity *= 2;
  void* P = std::realloc(FData, NewCapacity);
  if (!P)
    throw std::bad_alloc();
  FData = static_cast<uint8_t*>(P);
  FCapacity = NewCapacity;
}

// A byte a unit when every unit is below #x100; UTF-8 (the bytes as they are: well-formed
// UTF-8 writes a pair as the four bytes of its character, as PackUnits does) when that takes at
// most two bytes a unit; the units otherwise.
TPackForm TTextBytes::Form() const {
  if (!FBeyondLatin1)
    return pfNarrow;
  return FLength <= MaxPackedBytes(FUnits) ? pfUTF8 : pfWide;
}

size_t TTextBytes::PackedBytes(TPackForm Form) const {
  switch (Form) {
    case pfNarrow: return FUnits;
    case pfUTF8: return FLength;
    case pfWide: break;
  }
  return FUnits * sizeof(char16_t);
}

void TTextBytes::WritePacked(TPackForm Form, uint8_t* Out) const {
  if (Form == pfUTF8 || (Form == pfNarrow && !FBeyondASCII)) {
    std::memcpy(Out, FData, FLength);
    return;
  }
  if (Form == pfNarrow) {
    // Only ASCII, in runs copied sixteen bytes at a time while the output has room for them,
    // and two-byte sequences of #x80 to #xFF (lead #xC2 or #xC3).
    const uint8_t* P = FData;
    const uint8_t* const End = FData + FLength;
    uint8_t* const OutEnd = Out + FUnits;
    while (P < End) {
#if defined(__SSE2__)
      while (End - P >= 16 && OutEnd - Out >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
        const unsigned Other = unsigned(_mm_movemask_epi8(V));
        const unsigned Run = Other != 0 ? unsigned(__builtin_ctz(Other)) : 16;
        P += Run;
        Out += Run;
        if (Run < 16)
          break;
      }
#endif
      if (P == End)
        break;
      if (*P < 0x80) {
        *Out++ = *P++;
      } else {
        *Out++ = uint8_t((P[0] & 0x03) << 6 | (P[1] & 0x3F));
        P += 2;
      }
    }
    return;
  }
  // The packed record keeps the bytes after it aligned for units.
  DecodeTo(reinterpret_cast<char16_t*>(Out));
}

void TTextBytes::DecodeTo(char16_t* Out) const {
  int32_t InCnt = int32_t(FLength);
  int32_t OutCnt = int32_t(FUnits);
  Decode_UTF8(nullptr, FData, InCnt, Out, OutCnt);
}

void TTextBytes::AppendUnitsTo(TWideCharBuf& Buf) const {
  if (FUnits == 0)
    return;
  if (int64_t(Buf.MaxLength) - Buf.Length <= int64_t(FUnits))
    BufGrowFor(Buf, int64_t(FUnits));
  DecodeTo(Buf.Buffer + Buf.Length);
  Buf.Length += int32_t(FUnits);
}

}  // namespace skarvel
