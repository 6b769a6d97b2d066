// The built-in decoders. UTF-8 and UTF-16 are the hot ones: runs of ASCII are widened sixteen
// bytes at a time and UTF-16 units copied eight at a time; only other bytes, and U+0000 and
// surrogates, take the unit-by-unit path.
#include "xmlread/decoders.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xmlread/decoders_iconv.h"
#include "xmlutils/strutils.h"

namespace skarvel {

std::vector<TGetDecoderProc> Decoders = {GetIconvDecoder};

bool FindDecoder(const std::string& AEncoding, TDecoder& Decoder) {
  for (TGetDecoderProc Proc : Decoders)
    if (Proc(AEncoding, Decoder))
      return true;
  return false;
}

bool Is_8859_1(const std::string& AEncoding) {
  static const char* const Aliases[] = {"ISO-8859-1", "ISO_8859-1", "latin1",
                                        "iso-ir-100", "l1",         "IBM819",
                                        "CP819",      "csISOLatin1", "ISO8859-1"};
  for (const char* A : Aliases)
    if (SameText(AEncoding, A))
      return true;
  return false;
}

// Copies units from In[I] on to Out[I] on, eight at a time, as long as N - I allows a block
// and the block holds neither U+0000 nor a surrogate; returns the index of the first unit not
// known to be plain. HighByte 1 is little-endian input, which an x86 load reads as it is.
template <int HighByte>
static inline int32_t CopyPlainUTF16(const uint8_t* In, int32_t I, int32_t N, char16_t* Out) {
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  const __m128i SurrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i Surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  while (N - I >= 8) {
    __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 2 * I));
    if (HighByte == 0)
      V = _mm_or_si128(_mm_slli_epi16(V, 8), _mm_srli_epi16(V, 8));
    __m128i Special = _mm_or_si128(_mm_cmpeq_epi16(V, Zero),
                                   _mm_cmpeq_epi16(_mm_and_si128(V, SurrogateMask), Surrogate));
    // The whole block is stored even when it stops early: there is room for eight units, and
    // those from the stop on are written again.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), V);
    if (unsigned Stop = static_cast<unsigned>(_mm_movemask_epi8(Special)))
      return I + static_cast<int32_t>(__builtin_ctz(Stop)) / 2;
    I += 8;
  }
#else
  (void)In;
  (void)N;
  (void)Out;
#endif
  return I;
}

// UTF-16 in either byte order; units are built from bytes, whatever the host's order.
template <int HighByte>
static int32_t DecodeUTF16(const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf, int32_t& OutCnt) {
  auto UnitAt = [InBuf](int32_t I) {
    return static_cast<char16_t>(InBuf[2 * I + HighByte] << 8 | InBuf[2 * I + 1 - HighByte]);
  };
  int32_t N = std::min(OutCnt, InCnt / 2);
  int32_t I = 0;
  int32_t Result = 0;
  for (; I < N; ++I) {
    I = CopyPlainUTF16<HighByte>(InBuf, I, N, OutBuf);
    if (I == N)
      break;
    char16_t U = UnitAt(I);
    // U+0000 and surrogates share one test: (U - 1) wraps 0 round to #xFFFF.
    if (static_cast<char16_t>(U - 1) >= 0xD7FF && U < 0xE000) {
      if (U == 0 || U >= 0xDC00 || (I + 1 < N && (UnitAt(I + 1) & 0xFC00) != 0xDC00)) {
        Result = -1;
        break;
      }
      if (I + 1 == N)  // the second half is in the next block, or there is no room for it
        break;
      OutBuf[I++] = U;
      U = UnitAt(I);
    }
    OutBuf[I] = U;
  }
  InCnt -= 2 * I;
  OutCnt -= I;
  return Result < 0 ? Result : I;
}

int32_t Decode_UCS2(void*, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf, int32_t& OutCnt) {
  return DecodeUTF16<1>(InBuf, InCnt, OutBuf, OutCnt);
}

int32_t Decode_UCS2_Swapped(void*, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf,
                            int32_t& OutCnt) {
  return DecodeUTF16<0>(InBuf, InCnt, OutBuf, OutCnt);
}

int32_t Decode_8859_1(void*, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf, int32_t& OutCnt) {
  int32_t N = std::min(OutCnt, InCnt);
  int32_t I = 0;
  int32_t Result = 0;
  for (; I < N; ++I) {
    if (InBuf[I] == 0) {
      Result = -1;
      break;
    }
    OutBuf[I] = InBuf[I];
  }
  InCnt -= I;
  OutCnt -= I;
  return Result < 0 ? Result : I;
}

// Widens a run of non-zero ASCII bytes; returns how many bytes it took.
static inline int32_t WidenASCII(const uint8_t* In, int32_t Avail, char16_t* Out) {
  int32_t I = 0;
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  while (Avail - I >= 16) {
    __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + I));
    unsigned Stop = static_cast<unsigned>(_mm_movemask_epi8(V) | _mm_movemask_epi8(_mm_cmpeq_epi8(V, Zero)));
    // The whole block is widened even when it stops early: there is room for 16 units, and
    // those past the stop are not counted as produced.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_unpacklo_epi8(V, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I + 8), _mm_unpackhi_epi8(V, Zero));
    if (Stop != 0)
      return I + static_cast<int32_t>(__builtin_ctz(Stop));
    I += 16;
  }
#endif
  while (I < Avail && In[I] - 1u < 0x7Fu) {
    Out[I] = In[I];
    ++I;
  }
  return I;
}

int32_t Decode_UTF8(void*, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf, int32_t& OutCnt) {
  static constexpr uint32_t MaxCode[5] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF};
  const uint8_t* In = InBuf;
  const uint8_t* InEnd = InBuf + InCnt;
  char16_t* Out = OutBuf;
  char16_t* OutEnd = OutBuf + OutCnt;
  int32_t Result = 0;
  while (In < InEnd && Out < OutEnd) {
    int32_t Run = WidenASCII(In, static_cast<int32_t>(std::min(InEnd - In, OutEnd - Out)), Out);
    In += Run;
    Out += Run;
    if (In >= InEnd || Out >= OutEnd)
      break;
    uint32_t Lead = *In;
    // Two-byte sequences (Latin, Greek, Cyrillic, ...) are the common case after ASCII; with a
    // lead byte from #xC2 they cannot be overlong.
    if (Lead - 0xC2u < 0x1Eu && InEnd - In >= 2 && (In[1] & 0xC0) == 0x80) {
      *Out++ = static_cast<char16_t>((Lead & 0x1F) << 6 | (In[1] & 0x3F));
      In += 2;
      continue;
    }
    int32_t Len;
    if (Lead == 0 || (Lead >= 0x80 && Lead < 0xC2) || Lead > 0xF7) {
      Result = -1;
      break;
    }
    Len = Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
    int32_t Avail = static_cast<int32_t>(std::min<ptrdiff_t>(InEnd - In, Len));
    uint32_t Value = Lead;
    bool Bad = false;
    for (int32_t K = 1; K < Avail; ++K) {
      if ((In[K] & 0xC0) != 0x80) {
        Bad = true;
        break;
      }
      Value = (Value << 6) | (In[K] & 0x3F);
    }
    if (Bad) {
      Result = -1;
      break;
    }
    if (Avail < Len)  // the rest of the sequence is in the next block, or never comes
      break;
    Value &= MaxCode[Len];
    if (Value <= MaxCode[Len - 1] || (Value >= 0xD800 && Value <= 0xDFFF) || Value > 0x10FFFF) {
      Result = -1;
      break;
    }
    if (Value > 0xFFFF) {
      if (OutEnd - Out < 2)
        break;
      *Out++ = static_cast<char16_t>((Value >> 10) + 0xD7C0);
      *Out++ = static_cast<char16_t>((Value & 0x3FF) | 0xDC00);
    } else {
      *Out++ = static_cast<char16_t>(Value);
    }
    In += Len;
  }
  InCnt = static_cast<int32_t>(InEnd - In);
  OutCnt = static_cast<int32_t>(OutEnd - Out);
  return Result < 0 ? Result : static_cast<int32_t>(Out - OutBuf);
}

}  // namespace skarvel
