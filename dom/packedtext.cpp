#include "dom/packedtext.h"

#include <algorithm>
#include <cstring>

#include "dom/widenutf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skarvel {

// Writes a byte a unit while every unit fits one; false as soon as one does not.
static bool PackNarrow(const char16_t* Text, size_t Length, uint8_t* Out) {
  size_t I = 0;
  char16_t Bits = 0;
#if defined(__SSE2__)
  if (Length >= 8) {
    auto PackBlock = [&](size_t At) {
      __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + At));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + At), _mm_packus_epi16(Units, Units));
      return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(Units, 8), _mm_setzero_si128())) == 0xFFFF;
    };
    for (; I + 8 <= Length; I += 8)
      if (!PackBlock(I))
        return false;
    // The last few units go in one more block, overlapping the one before.
    return I == Length || PackBlock(Length - 8);
  }
  // Short runs, most attribute values among them, go in two blocks of four that overlap.
  if (Length >= 4) {
    auto PackQuad = [&](size_t At) {
      __m128i Units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Text + At));
      const int Bytes = _mm_cvtsi128_si32(_mm_packus_epi16(Units, Units));
      std::memcpy(Out + At, &Bytes, sizeof Bytes);
      return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(Units, 8), _mm_setzero_si128())) == 0xFFFF;
    };
    return PackQuad(0) && PackQuad(Length - 4);
  }
#endif
  for (; I < Length; ++I) {
    Bits |= Text[I];
    Out[I] = uint8_t(Text[I]);
  }
  return Bits < 0x100;
}

#if defined(__SSE2__)
// Stores the ASCII units from Text[I] on, a byte each, sixteen or eight at a time while the
// input and the room allow. A block is stored whole and counted up to its first other unit.
static inline void PackASCIIBlocks(const char16_t* Text, size_t& I, size_t Length, uint8_t*& O,
                                   const uint8_t* Limit) {
  const __m128i Other = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i Zero = _mm_setzero_si128();
  auto ASCIIMask = [&](__m128i Units) {
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(Units, Other), Zero)));
  };
  auto Advance = [&](unsigned Mask, size_t Units) {
    const size_t Run = Mask == 0xFFFFFFFFu ? Units : size_t(__builtin_ctz(~Mask)) / 2;
    I += Run;
    O += Run;
    return Run == Units;
  };
  bool Whole = true;
  while (Whole && Length - I >= 16 && Limit - O >= 16) {
    __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + I));
    __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + I + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O), _mm_packus_epi16(A, B));
    Whole = Advance(ASCIIMask(A) | ASCIIMask(B) << 16, 16);
  }
  if (Whole && Length - I >= 8 && Limit - O >= 8) {
    __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + I));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(O), _mm_packus_epi16(A, A));
    Advance(ASCIIMask(A) | 0xFFFF0000u, 8);
  }
}
#endif

// Writes the units as UTF-8 as long as that stays within two bytes a unit; false when it
// would not.
static bool PackUTF8(const char16_t* Text, size_t Length, uint8_t* Out, size_t& Bytes) {
  uint8_t* O = Out;
  uint8_t* const Limit = Out + MaxPackedBytes(Length);
  size_t I = 0;
  while (I < Length) {
#if defined(__SSE2__)
    PackASCIIBlocks(Text, I, Length, O, Limit);
#endif
    // One unit at a time up to the next ASCII unit that a block can take.
    while (I < Length) {
      const uint32_t U = Text[I];
#if defined(__SSE2__)
      if (U < 0x80 && Length - I >= 8 && Limit - O >= 8)
        break;
#endif
      ++I;
      if (U < 0x80) {
        if (O == Limit)
          return false;
        *O++ = uint8_t(U);
      } else if (U < 0x800) {
        if (Limit - O < 2)
          return false;
        *O++ = uint8_t(0xC0 | U >> 6);
        *O++ = uint8_t(0x80 | (U & 0x3F));
      } else if (U - 0xD800u < 0x400u && I < Length && Text[I] - 0xDC00u < 0x400u) {
        if (Limit - O < 4)
          return false;
        const uint32_t C = 0x10000 + ((U - 0xD800) << 10) + (Text[I++] - 0xDC00u);
        *O++ = uint8_t(0xF0 | C >> 18);
        *O++ = uint8_t(0x80 | ((C >> 12) & 0x3F));
        *O++ = uint8_t(0x80 | ((C >> 6) & 0x3F));
        *O++ = uint8_t(0x80 | (C & 0x3F));
      } else {
        if (Limit - O < 3)
          return false;
        *O++ = uint8_t(0xE0 | U >> 12);
        *O++ = uint8_t(0x80 | ((U >> 6) & 0x3F));
        *O++ = uint8_t(0x80 | (U & 0x3F));
      }
    }
  }
  Bytes = size_t(O - Out);
  return true;
}

TPackForm PackUnits(const char16_t* Text, size_t Length, uint8_t* Out, size_t& Bytes) {
  // Most runs fit a byte a unit; the others are written again.
  if (PackNarrow(Text, Length, Out)) {
    Bytes = Length;
    return pfNarrow;
  }
  if (PackUTF8(Text, Length, Out, Bytes))
    return pfUTF8;
  Bytes = Length * sizeof(char16_t);
  std::memcpy(Out, Text, Bytes);
  return pfWide;
}

// Widens Length units of a byte each. No length takes a loop over single units from four up:
// the last block of a size overlaps the one before it.
static void WidenNarrow(const uint8_t* P, char16_t* D, size_t Length) {
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  if (Length >= 16) {
    auto Block = [&](size_t At) {
      const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + At));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(D + At), _mm_unpacklo_epi8(Bytes, Zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(D + At + 8), _mm_unpackhi_epi8(Bytes, Zero));
    };
    size_t I = 0;
    for (; I + 16 <= Length; I += 16)
      Block(I);
    if (I < Length)
      Block(Length - 16);
    return;
  }
  if (Length >= 8) {
    auto Block = [&](size_t At) {
      const __m128i Bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P + At));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(D + At), _mm_unpacklo_epi8(Bytes, Zero));
    };
    Block(0);
    Block(Length - 8);
    return;
  }
  if (Length >= 4) {
    auto Block = [&](size_t At) {
      uint32_t Bytes;
      std::memcpy(&Bytes, P + At, sizeof Bytes);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(D + At), _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Bytes)), Zero));
    };
    Block(0);
    Block(Length - 4);
    return;
  }
#endif
  for (size_t I = 0; I < Length; ++I)
    D[I] = P[I];
}

const uint8_t* AppendUnpacked(DOMString& Out, const uint8_t* Data, size_t Length, TPackForm Form) {
  if (Form == pfWide) {
    Out.append(reinterpret_cast<const char16_t*>(Data), Length);
    return Data + Length * sizeof(char16_t);
  }
  // Widened in place: appending from a byte range would first copy it into a string of its own.
  const size_t Start = Out.size();
  Out.resize(Start + Length);
  if (Form == pfUTF8)
    return WidenUTF8(Data, Out.data() + Start, Length);
  WidenNarrow(Data, Out.data() + Start, Length);
  return Data + Length;
}

// In packed UTF-8 a unit takes one to three bytes, and a pair four.
static size_t UnitsAt(uint8_t Lead) { return Lead >= 0xF0 ? 2 : 1; }
static size_t BytesAt(uint8_t Lead) { return Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4; }

const uint8_t* PackedEnd(const uint8_t* Data, size_t Length, TPackForm Form) {
  switch (Form) {
    case pfNarrow:
      return Data + Length;
    case pfWide:
      return Data + Length * sizeof(char16_t);
    case pfUTF8:
      break;
  }
  for (size_t Unit = 0; Unit < Length; Data += BytesAt(*Data))
    Unit += UnitsAt(*Data);
  return Data;
}

void AppendUnpackedPart(DOMString& Out, const uint8_t* Data, size_t Length, TPackForm Form,
                        size_t Offset, size_t Count) {
  if (Offset >= Length)
    return;
  Count = std::min(Count, Length - Offset);
  if (Count == 0)
    return;
  if (Form != pfUTF8) {
    AppendUnpacked(Out, Data + Offset * (Form == pfWide ? 2 : 1), Count, Form);
    return;
  }
  // Find the bytes of the part, a pair that straddles one of its ends taken whole.
  const uint8_t* P = Data;
  size_t Unit = 0;
  while (Unit + UnitsAt(*P) <= Offset) {
    Unit += UnitsAt(*P);
    P += BytesAt(*P);
  }
  const uint8_t* const Start = P;
  size_t Units = 0;
  while (Unit + Units < Offset + Count) {
    Units += UnitsAt(*P);
    P += BytesAt(*P);
  }
  AppendUnpacked(Out, Start, Units, pfUTF8);
}

DOMString UnpackUnits(const uint8_t* Data, size_t Length, TPackForm Form) {
  // Made at its size in one go: growing an empty string would zero-fill it through the
  // string's general resize first.
  switch (Form) {
    case pfNarrow:
      return DOMString(Data, Data + Length);
    case pfWide:
      return DOMString(reinterpret_cast<const char16_t*>(Data), Length);
    case pfUTF8:
      break;
  }
  DOMString Result(Length, u'\0');
  WidenUTF8(Data, Result.data(), Length);
  return Result;
}

}  // namespace skarvel
