// The string source, the decoding source (encoding detection, refills, line-end normalisation,
// the main text scan) and the stream source.
#include "xmlread/sources.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xmlread/reader.h"

namespace skarvel {

// ---- TXMLCharSource: a string read in place ----

TXMLCharSource::TXMLCharSource(const DOMString& AData)
    : FBuf(const_cast<char16_t*>(AData.c_str())), FBufEnd(FBuf + AData.size()),
      FCharCount(static_cast<uint32_t>(AData.size())) {
  SetColumn(1);
}

bool TXMLCharSource::Reload() { return false; }

void TXMLCharSource::NewLine() {
  ++FLineNo;
  SetColumnOrigin(FBuf);
}

char16_t TXMLCharSource::SkipUntil(TWideCharBuf& ToFill, const TSetOfChar& Delim, bool* NonWhite) {
  char16_t* Start = FBuf;
  bool Flag = false;
  char16_t C;
  for (;; ++FBuf) {
    C = *FBuf;
    if (C == u'\n')
      NewLine();
    if (Delim.Contains(C))
      break;
    if (C != 9 && C != 10 && C != 13 && C != 32)
      Flag = true;
  }
  BufAppendChunk(ToFill, Start, FBuf);
  if (NonWhite && Flag)
    *NonWhite = true;
  return C;
}

void TXMLCharSource::Initialize() {}

int64_t TXMLCharSource::ByteOffset(const char16_t*) { return -1; }

bool TXMLCharSource::SetEncoding(const std::string&) { return true; }

std::string TXMLCharSource::MarkContradiction(const std::string&) const { return std::string(); }

DOMString TXMLCharSource::GetSystemID() const {
  for (const TXMLCharSource* S = this; S; S = S->FParent)
    if (!S->FSystemID.empty())
      return S->FSystemID;
  return DOMString();
}

bool TXMLCharSource::Matches(std::u16string_view S) {
  if (FBufEnd - FBuf < static_cast<ptrdiff_t>(S.size()) && !Reload())
    return false;
  // The 0 at FBufEnd differs from every unit of S, so the comparison never runs past it.
  for (size_t I = 0; I < S.size(); ++I)
    if (FBuf[I] != S[I])
      return false;
  FBuf += S.size();
  if (FBuf >= FBufEnd)
    Reload();
  return true;
}

// ---- TXMLDecodingSource ----

TXMLDecodingSource::TXMLDecodingSource() {
  FDecoding = this;
  FBufStart = static_cast<char16_t*>(std::malloc(BufUnits * sizeof(char16_t)));
  if (!FBufStart)
    throw std::bad_alloc();
  FBufStart[0] = 0;
  FBuf = FBufEnd = FBufStart;
  SetColumn(1);
  FDecoder.Decode = Decode_UTF8;
}

TXMLDecodingSource::~TXMLDecodingSource() {
  std::free(FBufStart);
  if (FDecoder.Cleanup)
    FDecoder.Cleanup(FDecoder.Context);
}

bool TXMLDecodingSource::Reload() {
  if (Kind == skInternalSubset)
    FReader->DTDReloadHook();
  ptrdiff_t Remaining = FBufEnd - FBuf;
  if (FBuf != FBufStart) {
    if (FTrackOffsets && FUnitBytes == ubUTF8) {
      // The counts of the units that stay move with them, now taken from the first of them.
      ptrdiff_t Gone = FBuf - FBufStart;
      uint16_t Base = FExtraBytes[Gone];
      FWindowOffset += Gone + Base;
      for (ptrdiff_t I = 0; I <= Remaining; ++I)
        FExtraBytes[I] = uint16_t(FExtraBytes[Gone + I] - Base);
    }
    std::memmove(FBufStart, FBuf, static_cast<size_t>(Remaining) * sizeof(char16_t));
    LFPos -= (FBuf - FBufStart) * intptr_t(sizeof(char16_t));
    FBuf = FBufStart;
    FBufEnd = FBufStart + Remaining;
  }
  // Set when the decoder produced nothing from the few bytes left: they begin a sequence that
  // only more input can complete.
  bool Stalled = false;
  const ptrdiff_t Counted = FBufEnd - FBufStart;
  for (;;) {
    ptrdiff_t Avail = FCharBufEnd - FCharBuf;
    if (Avail < 4 || Stalled) {
      FetchData();
      if (Stalled && FCharBufEnd - FCharBuf == Avail) {
        // No more input: the sequence is cut short by the end of the entity. It is reported
        // once every unit before it has been read.
        if (FBuf == FBufEnd)
          DecodingError("Invalid character in input stream");
        break;
      }
    }
    int32_t Room = FBufSize - static_cast<int32_t>(FBufEnd - FBufStart);
    if (Room <= 0)
      break;
    // With no bytes left the decoder is still called once: a call without input marks the end.
    int32_t InCnt = static_cast<int32_t>(FCharBufEnd - FCharBuf);
    int32_t OutCnt = Room;
    int32_t Given = InCnt;
    int32_t Result = FDecoder.Decode(FDecoder.Context, FCharBuf, InCnt, FBufEnd, OutCnt);
    if (InCnt < 0 || InCnt > Given)
      DecodingError("Decoder error: input byte count out of bounds");
    FCharBuf += Given - InCnt;
    FDecodedBytes += Given - InCnt;
    if (OutCnt < 0 || OutCnt > Room)
      DecodingError("Decoder error: output char count out of bounds");
    FBufEnd += Room - OutCnt;
    if (Result == 0) {
      if (Stalled || OutCnt != Room || InCnt == 0 || InCnt > MaxHeldBytes)
        break;
      Stalled = true;
      continue;
    }
    if (Result < 0)
      DecodingError("Invalid character in input stream");
    Stalled = false;
    FDecodedCount += static_cast<uint32_t>(Result);
    FReader->CheckMaxChars(static_cast<uint32_t>(Result));
  }
  *FBufEnd = 0;
  if (FTrackOffsets && FUnitBytes == ubUTF8)
    CountUnits(Counted);
  return FBuf < FBufEnd;
}

void TXMLDecodingSource::NewLine() {
  char16_t C = *FBuf;
  if (C == u'\r') {
    if (FBuf + 1 >= FBufEnd)
      Reload();  // FBuf stays on the CR, which moves to the buffer's start
    char16_t Next = FBuf[1];
    if (Next == u'\n' || (FXML11Rules && Next == 0x85))
      ++FBuf;
    *FBuf = u'\n';
  } else if (C == 0x85 || C == 0x2028) {
    if (!FXML11Rules)
      return;
    *FBuf = u'\n';
  }
  ++FLineNo;
  SetColumnOrigin(FBuf);
}

// Skips the run of units that are not delimiters and need no closer look (#x20 to #x7E, and
// #xA0 to #xFFFD but LS), eight at a time, as long as eight valid units remain; returns the
// first unit that needs a closer look (or the tail). NonSpace is set when a skipped unit is
// not #x20.
static inline char16_t* SkipPlainUnits(char16_t* P, const char16_t* End, const TSetOfChar& Delim,
                                       bool& NonSpace) {
#if defined(__SSE2__)
  if (!Delim.BlockScan)
    return P;
  const __m128i* Lanes = reinterpret_cast<const __m128i*>(Delim.Lanes);
  const __m128i Low = _mm_set1_epi16(0x20);
  const __m128i Bias = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i LowSpan = _mm_set1_epi16(static_cast<short>(0x805E));  // #x7E - #x20, biased
  while (End - P >= 8) {
    __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    __m128i Delims = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(V, Lanes[0]), _mm_cmpeq_epi16(V, Lanes[1])),
                                  _mm_or_si128(_mm_cmpeq_epi16(V, Lanes[2]), _mm_cmpeq_epi16(V, Lanes[3])));
    // Unsigned range tests through signed compares of biased values.
    __m128i OutLow = _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(V, Low), Bias), LowSpan);
    unsigned SpecialMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(OutLow, Delims)));
    if (SpecialMask != 0 && static_cast<unsigned>(_mm_movemask_epi8(OutLow)) != 0) {
      // Units outside ASCII: those from #xA0 up, but LS (a line end under XML 1.1) and
      // #xFFFE-#xFFFF, are plain as well.
      const __m128i HighSpan = _mm_set1_epi16(static_cast<short>(0x7F5D));  // #xFFFD - #xA0, biased
      __m128i High = _mm_sub_epi16(V, _mm_set1_epi16(static_cast<short>(0xA0)));
      __m128i OutHigh = _mm_cmpgt_epi16(_mm_xor_si128(High, Bias), HighSpan);
      __m128i LS = _mm_cmpeq_epi16(V, _mm_set1_epi16(static_cast<short>(0x2028)));
      SpecialMask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_and_si128(OutLow, OutHigh), LS), Delims)));
    }
    unsigned SpaceMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(V, Low)));
    if (SpecialMask == 0) {
      NonSpace |= SpaceMask != 0xFFFF;
      P += 8;
      continue;
    }
    unsigned Bytes = static_cast<unsigned>(__builtin_ctz(SpecialMask));
    unsigned Before = (1u << Bytes) - 1;
    NonSpace |= (SpaceMask & Before) != Before;
    return P + Bytes / 2;
  }
#else
  (void)End;
  (void)Delim;
  (void)NonSpace;
#endif
  return P;
}

// The main text scan. Plain units are skipped in blocks; the others are tested for line ends
// and characters XML forbids, one at a time.
char16_t TXMLDecodingSource::SkipUntil(TWideCharBuf& ToFill, const TSetOfChar& Delim, bool* NonWhite) {
  bool Flag = false;
  char16_t C;
  for (;;) {
    char16_t* Start = FBuf;
    char16_t* P = FBuf;
    for (;; ++P) {
      P = SkipPlainUnits(P, FBufEnd, Delim, Flag);
      C = *P;
      if (C - 0x20u >= 0x5Fu) {  // outside #x20-#x7E
        if (C == u'\n') {
          // Nothing to normalise: the line is counted in place.
          ++FLineNo;
          SetColumnOrigin(P);
        } else if (IsLineEnd(C)) {
          BufAppendChunk(ToFill, Start, P);
          FBuf = P;
          NewLine();
          P = Start = FBuf;
          C = u'\n';
        } else if (C < 0x20 ? C != 9 && !(C == 0 && P == FBufEnd)
                            : C >= 0xFFFE || (FXML11Rules && C <= 0x9F)) {
          FBuf = P;
          FReader->FatalError("Invalid character", 0);
        }
      }
      if (Delim.Contains(C))
        break;
      Flag |= C > 0x20;
    }
    BufAppendChunk(ToFill, Start, P);
    FBuf = P;
    if (C != 0 || !Reload())
      break;
  }
  if (NonWhite && Flag)
    *NonWhite = true;
  return C;
}

void TXMLDecodingSource::Initialize() {
  FLineNo = 1;
  FDecoder.Decode = Decode_UTF8;
  FFixedUCS2.clear();
  if (FCharBufEnd - FCharBuf >= 2) {
    if (FCharBuf[0] == 0xFE && FCharBuf[1] == 0xFF) {
      FDecoder.Decode = Decode_UCS2_Swapped;
      FFixedUCS2 = "UTF-16BE";
      FUnitBytes = ubTwo;
    } else if (FCharBuf[0] == 0xFF && FCharBuf[1] == 0xFE) {
      FDecoder.Decode = Decode_UCS2;
      FFixedUCS2 = "UTF-16LE";
      FUnitBytes = ubTwo;
    }
  }
  // The mark is no column, also for an error in the first units decoded.
  const bool Mark = !FFixedUCS2.empty() || (FCharBufEnd - FCharBuf >= 3 && FCharBuf[0] == 0xEF &&
                                            FCharBuf[1] == 0xBB && FCharBuf[2] == 0xBF);
  SetColumn(Mark ? 0 : 1);
  FBufSize = 6;
  Reload();
  FUTF8Mark = false;
  if (*FBuf == 0xFEFF) {
    FUTF8Mark = FFixedUCS2.empty();
    ++FBuf;
  }
  SetColumn(1);
  static constexpr std::u16string_view XMLSign = u"<?xml";
  if (FBufEnd - FBuf < 6)
    Reload();
  size_t I = 0;
  while (I < XMLSign.size() && FBuf[I] == XMLSign[I])
    ++I;
  if (I == XMLSign.size() && FBuf[5] != u':' && !FReader->IsNameChar(FBuf[5])) {
    FBufSize = 3;
    FBuf += XMLSign.size();
    if (FBuf >= FBufEnd)
      Reload();
    FReader->ParseXMLOrTextDecl(FParent != nullptr || FReader->FState != rsProlog);
  }
  FBufSize = BufUnits - 1;
  if (FReader->FXML11)
    FReader->XML11_BuildTables();
}

std::string TXMLDecodingSource::MarkContradiction(const std::string& AEncoding) const {
  if (FUTF8Mark)
    return SameText(AEncoding, "UTF-8") ? std::string() : "UTF-8";
  if (FFixedUCS2.empty() || SameText(AEncoding, FFixedUCS2) || SameText(AEncoding, "UTF-16") ||
      SameText(AEncoding, "unicode"))
    return std::string();
  return FFixedUCS2;
}

bool TXMLDecodingSource::SetEncoding(const std::string& AEncoding) {
  if (FFixedUCS2.empty()) {
    if (SameText(AEncoding, "UTF-8"))
      return true;
  } else {
    return SameText(AEncoding, FFixedUCS2) || SameText(AEncoding, "UTF-16") || SameText(AEncoding, "unicode");
  }
  if (Is_8859_1(AEncoding)) {
    FDecoder.Decode = Decode_8859_1;
    FUnitBytes = ubOne;
    return true;
  }
  TDecoder NewDecoder;
  if (!FindDecoder(AEncoding, NewDecoder))
    return false;
  if (FDecoder.Cleanup)
    FDecoder.Cleanup(FDecoder.Context);
  FDecoder = NewDecoder;
  FUnitBytes = NewDecoder.OneBytePerUnit ? ubOne : ubUnknown;
  return true;
}

// Up to the switch to a declared encoding only the declaration's ASCII has been decoded, which
// has the same length in every encoding the switch can reach.
int64_t TXMLDecodingSource::ByteOffset(const char16_t* P) {
  if (FUnitBytes == ubUTF8)
    return FTrackOffsets ? UTF8Offset(P) : -1;
  if (FUnitBytes == ubOne)
    return FDecodedBytes - (FBufEnd - P);
  if (FUnitBytes == ubTwo)
    return FDecodedBytes - 2 * (FBufEnd - P);
  return -1;
}

// UTF-8 lengths: each unit of a surrogate pair stands for two of the pair's four bytes.
static inline int UTF8Length(char16_t C) {
  return 1 + (C >= 0x80) + (C >= 0x800) - ((C & 0xF800) == 0xD800);
}

#if defined(__SSE2__)
// Whether none of the units of V is beyond ASCII.
static inline bool IsASCII(__m128i V) {
  const __m128i High = _mm_and_si128(V, _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(High, _mm_setzero_si128())) == 0xFFFF;
}

// The eight counts that follow the units of V, given the count before them in every lane of
// Carry: the extra bytes of a unit are 1 from #x80, 1 more from #x800 and 1 less for a
// surrogate (compared unsigned, through values biased by #x8000), summed over the lanes
// before each.
static inline __m128i CountBlock(__m128i V, __m128i Carry) {
  if (IsASCII(V))
    return Carry;
  const __m128i B = _mm_xor_si128(V, _mm_set1_epi16(static_cast<short>(0x8000)));
  __m128i Minus = _mm_add_epi16(_mm_cmpgt_epi16(B, _mm_set1_epi16(static_cast<short>(0x807F))),
                                _mm_cmpgt_epi16(B, _mm_set1_epi16(static_cast<short>(0x87FF))));
  Minus = _mm_sub_epi16(Minus, _mm_cmpeq_epi16(_mm_and_si128(V, _mm_set1_epi16(static_cast<short>(0xF800))),
                                               _mm_set1_epi16(static_cast<short>(0xD800))));
  __m128i Sums = _mm_sub_epi16(_mm_setzero_si128(), Minus);
  Sums = _mm_add_epi16(Sums, _mm_slli_si128(Sums, 2));
  Sums = _mm_add_epi16(Sums, _mm_slli_si128(Sums, 4));
  Sums = _mm_add_epi16(Sums, _mm_slli_si128(Sums, 8));
  return _mm_add_epi16(Sums, Carry);
}

static inline __m128i LastLane(__m128i V) {
  V = _mm_shufflehi_epi16(V, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_unpackhi_epi64(V, V);
}
#endif

// Extends FExtraBytes over the units from From to FBufEnd.
void TXMLDecodingSource::CountUnits(ptrdiff_t From) {
  const char16_t* const Units = FBufStart;  // held apart from the stores, which may alias
  uint16_t* const Extra = FExtraBytes;
  const ptrdiff_t End = FBufEnd - Units;
  ptrdiff_t I = From;
#if defined(__SSE2__)
  // Most text is ASCII in long stretches: 64 units at a time while it is, then eight.
  __m128i Carry = _mm_set1_epi16(static_cast<short>(Extra[I]));
  auto Load = [Units](ptrdiff_t At) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + At)); };
  auto Store = [Extra](ptrdiff_t At, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(Extra + At + 1), V); };
  constexpr int Run = 8;  // blocks of eight units
  for (; End - I >= 8 * Run; I += 8 * Run) {
    __m128i V[Run];
    __m128i Any = _mm_setzero_si128();
    for (int K = 0; K < Run; ++K) {
      V[K] = Load(I + 8 * K);
      Any = _mm_or_si128(Any, V[K]);
    }
    if (IsASCII(Any)) {
      for (int K = 0; K < Run; ++K)
        Store(I + 8 * K, Carry);
      continue;
    }
    for (int K = 0; K < Run; ++K) {
      Carry = CountBlock(V[K], Carry);
      Store(I + 8 * K, Carry);
      Carry = LastLane(Carry);
    }
  }
  for (; End - I >= 8; I += 8) {
    Carry = CountBlock(Load(I), Carry);
    Store(I, Carry);
    Carry = LastLane(Carry);
  }
#endif
  for (; I < End; ++I)
    Extra[I + 1] = uint16_t(Extra[I] + UTF8Length(Units[I]) - 1);
}

void TXMLDecodingSource::DecodingError(const std::string& Msg) {
  for (; FBuf < FBufEnd; ++FBuf) {
    char16_t C = *FBuf;
    if (C == u'\r' && FBuf + 1 < FBufEnd && (FBuf[1] == u'\n' || (FXML11Rules && FBuf[1] == 0x85)))
      ++FBuf;
    if (C == u'\n' || C == u'\r' || (FXML11Rules && (C == 0x85 || C == 0x2028))) {
      ++FLineNo;
      SetColumnOrigin(FBuf);
    }
  }
  FReader->FatalError(Msg, 0);
}

// ---- TXMLStreamInputSource ----

TXMLStreamInputSource::TXMLStreamInputSource(TStream* AStream, bool AOwnStream)
    : FStream(AStream), FOwnStream(AOwnStream) {
  FAllocated = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(FCapacity) + 16));
  if (!FAllocated) {
    if (FOwnStream)
      delete FStream;
    throw std::bad_alloc();
  }
  FCharBuf = FCharBufEnd = FAllocated + MaxHeldBytes;
  try {
    FetchData();
  } catch (...) {
    std::free(FAllocated);
    if (FOwnStream)
      delete FStream;
    throw;
  }
}

TXMLStreamInputSource::~TXMLStreamInputSource() {
  std::free(FAllocated);
  if (FOwnStream)
    delete FStream;
}

void TXMLStreamInputSource::FetchData() {
  if (FEof)
    return;
  // Reload asks when fewer than 4 bytes are left or the decoder holds at most MaxHeldBytes
  // back: an incomplete sequence, kept in front of the next block.
  ptrdiff_t Remain = FCharBufEnd - FCharBuf;
  uint8_t* Dst = FAllocated + MaxHeldBytes - Remain;
  std::memmove(Dst, FCharBuf, static_cast<size_t>(Remain));
  FCharBuf = Dst;
  int64_t N = FStream->Read(FAllocated + MaxHeldBytes, FCapacity);
  if (N < FCapacity)
    FEof = true;
  FCharBufEnd = FAllocated + MaxHeldBytes + N;
  FBytesRead += N;
  if (FReader)  // not yet while the first block is read on creation
    FReader->WatchLoad(*this);
}

}  // namespace skarvel
