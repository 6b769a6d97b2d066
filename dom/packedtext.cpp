#include "dom/packedtext.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skarvel {

bool PackUnits(const char16_t* Text, size_t Length, uint8_t* Out) {
  // Copied a byte a unit while finding out whether every unit fits one; if not, again at two
  // bytes a unit. Most runs fit.
  size_t I = 0;
  char16_t Bits = 0;
#if defined(__SSE2__)
  if (Length >= 8) {
    __m128i Wide = _mm_setzero_si128();
    auto PackBlock = [&](size_t At) {
      __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + At));
      Wide = _mm_or_si128(Wide, _mm_srli_epi16(Units, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + At), _mm_packus_epi16(Units, Units));
    };
    for (; I + 8 <= Length; I += 8)
      PackBlock(I);
    // The last few units go in one more block, overlapping the one before.
    if (I < Length)
      PackBlock(Length - 8);
    I = Length;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(Wide, _mm_setzero_si128())) != 0xFFFF)
      Bits = 0x100;
  }
#endif
  for (; I < Length; ++I) {
    Bits |= Text[I];
    Out[I] = uint8_t(Text[I]);
  }
  if (Bits < 0x100)
    return true;
  std::memcpy(Out, Text, Length * sizeof(char16_t));
  return false;
}

DOMString UnpackUnits(const uint8_t* Data, size_t Length, bool Narrow) {
  if (Narrow)
    return DOMString(Data, Data + Length);
  return DOMString(reinterpret_cast<const char16_t*>(Data), Length);
}

}  // namespace skarvel
