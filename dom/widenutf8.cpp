#include "dom/widenutf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if SKARVEL_WIDEN_AVX2
#include <immintrin.h>
#endif

namespace skarvel {

namespace {

// Decodes the sequence at P to D, moving D past its units; returns the byte after it.
inline const uint8_t* WidenSequence(const uint8_t* P, char16_t*& D) {
  const uint32_t B = *P;
  if (B < 0x80) {
    *D++ = char16_t(B);
    return P + 1;
  }
  if (B < 0xE0) {
    *D++ = char16_t((B & 0x1F) << 6 | (P[1] & 0x3F));
    return P + 2;
  }
  if (B < 0xF0) {
    *D++ = char16_t((B & 0x0F) << 12 | (P[1] & 0x3F) << 6 | (P[2] & 0x3F));
    return P + 3;
  }
  const uint32_t C = (B & 0x07) << 18 | (P[1] & 0x3F) << 12 | (P[2] & 0x3F) << 6 | (P[3] & 0x3F);
  *D++ = char16_t(0xD7C0 + (C >> 10));
  *D++ = char16_t(0xDC00 | (C & 0x3FF));
  return P + 4;
}

}  // namespace

const uint8_t* WidenUTF8Portable(const uint8_t* P, char16_t* D, size_t Length) {
  char16_t* const End = D + Length;
#if defined(__SSE2__)
  // Sixteen more units to make means sixteen more bytes to read at least. A block is stored
  // whole and counted up to its first byte from #x80 up, whose sequence follows on its own.
  while (End - D >= 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_unpacklo_epi8(Bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + 8), _mm_unpackhi_epi8(Bytes, _mm_setzero_si128()));
    const unsigned Other = unsigned(_mm_movemask_epi8(Bytes));
    if (Other == 0) {
      P += 16;
      D += 16;
      continue;
    }
    const unsigned Run = unsigned(__builtin_ctz(Other));
    D += Run;
    P = WidenSequence(P + Run, D);
  }
#endif
  while (D < End)
    P = WidenSequence(P, D);
  return P;
}

#if SKARVEL_WIDEN_AVX2

namespace {

// For each set of positions to leave out of eight two-byte lanes: the shuffle that brings the
// lanes at the other positions to the front in order, and how many those are.
struct TKeepTable {
  alignas(16) uint8_t Shuffle[256][16];
  uint8_t Count[256];
};

constexpr TKeepTable MakeKeepTable() {
  TKeepTable Table{};
  for (unsigned Left = 0; Left < 256; ++Left) {
    unsigned Kept = 0;
    for (unsigned At = 0; At < 8; ++At)
      if ((Left >> At & 1) == 0) {
        Table.Shuffle[Left][2 * Kept] = uint8_t(2 * At);
        Table.Shuffle[Left][2 * Kept + 1] = uint8_t(2 * At + 1);
        ++Kept;
      }
    Table.Count[Left] = uint8_t(Kept);
  }
  return Table;
}

constexpr TKeepTable KeepTable = MakeKeepTable();

// Stores the eight units in Units but those whose bit is set in Left, in order, at D and moves
// D past them. Sixteen bytes are written whatever the count.
__attribute__((target("avx2"))) inline void StoreKept(__m128i Units, unsigned Left, char16_t*& D) {
  const __m128i Shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(KeepTable.Shuffle[Left]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_shuffle_epi8(Units, Shuffle));
  D += KeepTable.Count[Left];
}

}  // namespace

// Text is mostly ASCII with a letter of two bytes every few dozen, so a block takes sequences of
// one and two bytes alike without a branch: every position gets the unit a sequence starting
// there would make, and the positions of second bytes are then left out. A longer sequence
// ends the block before it and is decoded on its own.
__attribute__((target("avx2"))) const uint8_t* WidenUTF8AVX2(const uint8_t* P, char16_t* D, size_t Length) {
  char16_t* const End = D + Length;
  // A block reads 33 bytes, its 32 and the one after (the second byte of a sequence at its last
  // position), and writes up to 32 units: 33 units still to make take 33 bytes at least.
  while (End - D >= 33) {
    const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    const __m256i Next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + 1));
    // Compared as signed bytes: #x80 to #xBF is below -64 and #xE0 up is above -33.
    const __m256i Other = _mm256_cmpgt_epi8(_mm256_setzero_si256(), Bytes);
    const unsigned Seconds = unsigned(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), Bytes)));
    const unsigned Longer = unsigned(_mm256_movemask_epi8(_mm256_cmpgt_epi8(Bytes, _mm256_set1_epi8(-33)))) &
                            unsigned(_mm256_movemask_epi8(Other));
    // 110xxxxx 10yyyyyy makes 00000xxx xxyyyyyy; a byte below #x80 makes itself.
    const __m256i TwoLow = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(Bytes, 6), _mm256_set1_epi8(char(0xC0))),
                                           _mm256_and_si256(Next, _mm256_set1_epi8(0x3F)));
    const __m256i Low = _mm256_blendv_epi8(Bytes, TwoLow, Other);
    const __m256i High = _mm256_and_si256(_mm256_and_si256(_mm256_srli_epi16(Bytes, 2), _mm256_set1_epi8(0x07)), Other);
    // Positions 0 to 7 and 16 to 23, then 8 to 15 and 24 to 31.
    const __m256i UnitsA = _mm256_unpacklo_epi8(Low, High);
    const __m256i UnitsB = _mm256_unpackhi_epi8(Low, High);
    unsigned Left = Seconds;
    size_t Used = 32 + (P[31] >= 0xC0);  // a sequence at the last position is taken whole
    if (__builtin_expect(Longer != 0, 0)) {
      Used = size_t(__builtin_ctz(Longer));
      Left |= ~0u << Used;
    }
    StoreKept(_mm256_castsi256_si128(UnitsA), Left & 0xFF, D);
    StoreKept(_mm256_castsi256_si128(UnitsB), Left >> 8 & 0xFF, D);
    StoreKept(_mm256_extracti128_si256(UnitsA, 1), Left >> 16 & 0xFF, D);
    StoreKept(_mm256_extracti128_si256(UnitsB, 1), Left >> 24, D);
    P += Used;
    if (__builtin_expect(Longer != 0, 0))
      P = WidenSequence(P, D);
  }
  return WidenUTF8Portable(P, D, size_t(End - D));
}

bool HasAVX2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

const uint8_t* WidenUTF8(const uint8_t* P, char16_t* D, size_t Length) {
#if SKARVEL_WIDEN_AVX2
  static const bool AVX2 = HasAVX2();
  if (AVX2)
    return WidenUTF8AVX2(P, D, Length);
#endif
  return WidenUTF8Portable(P, D, Length);
}

}  // namespace skarvel
