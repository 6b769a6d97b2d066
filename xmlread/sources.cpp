// The string source, the decoding source (encoding detection, refills, line-end normalisation,
// the main text scan) and the stream source.
#include "xmlread/sources.h"

#include <algorithm>
#include <array>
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

// The first B from P on before End, or End. Inline, since the searches are short.
static inline const uint8_t* FindByte(const uint8_t* P, const uint8_t* End, uint8_t B) {
#if defined(__SSE2__)
  const __m128i Lanes = _mm_set1_epi8(static_cast<char>(B));
  for (; End - P >= 16; P += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Lanes))))
      return P + __builtin_ctz(Mask);
  }
#endif
  while (P < End && *P != B)
    ++P;
  return P;
}

// The first ">" from P on that another byte but "<" or a line feed follows before End, or End:
// where text may begin after a tag. (A line feed after a tag mostly starts the indentation
// of the next one.)
static inline const uint8_t* FindTagEnd(const uint8_t* P, const uint8_t* End) {
#if defined(__SSE2__)
  const __m128i Close = _mm_set1_epi8('>');
  const __m128i Open = _mm_set1_epi8('<');
  const __m128i LF = _mm_set1_epi8('\n');
  for (; End - P >= 17; P += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
    const __m128i NoText = _mm_or_si128(_mm_cmpeq_epi8(Next, Open), _mm_cmpeq_epi8(Next, LF));
    const __m128i Found = _mm_andnot_si128(NoText, _mm_cmpeq_epi8(V, Close));
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(Found)))
      return P + __builtin_ctz(Mask);
  }
#endif
  for (; End - P >= 2; ++P)
    if (P[0] == '>' && P[1] != '<' && P[1] != '\n')
      return P;
  return End;
}

// The length of the well-formed UTF-8 sequence of an allowed character at P (P[0] from #x80
// up) when End leaves room for it; 0 when it is malformed or stands for #xFFFE or #xFFFF; -1
// when its bytes go on past End.
static inline ptrdiff_t AllowedSequence(const uint8_t* P, const uint8_t* End) {
  const uint32_t B = P[0];
  const ptrdiff_t Length = B - 0xC2u < 0x1Eu ? 2 : B - 0xE0u < 0x10u ? 3 : B - 0xF0u < 0x05u ? 4 : 0;
  if (Length == 0)
    return 0;
  if (End - P < Length)
    return -1;
  uint32_t Value = B & (0x7Fu >> Length);
  for (ptrdiff_t K = 1; K < Length; ++K) {
    if ((P[K] & 0xC0) != 0x80)
      return 0;
    Value = Value << 6 | (P[K] & 0x3F);
  }
  if (Length == 3 && (Value < 0x800 || (Value >= 0xD800 && Value <= 0xDFFF) || Value >= 0xFFFE))
    return 0;
  if (Length == 4 && (Value < 0x10000 || Value > 0x10FFFF))
    return 0;
  return Length;
}

// A character reference or a reference to a predefined entity at P ("&") that ends before
// End and stands for a character allowed in XML 1.0: writes the character's UTF-8 to W and
// returns the reference's length. Anything else (other entities, malformed references) gives
// 0 and is left to the reader.
static inline ptrdiff_t SimpleReference(const uint8_t* P, const uint8_t* End, uint8_t*& W, uint32_t& Value) {
  const uint8_t* Q = P + 1;
  if (End - Q >= 3 && *Q == '#') {
    const bool Hex = Q[1] == 'x';
    Q += 1 + Hex;
    const uint8_t* const Digits = Q;
    Value = 0;
    for (; Q < End && Value <= 0x10FFFF; ++Q) {
      uint32_t D = *Q - uint32_t('0');
      if (Hex && D > 9) {
        const uint32_t L = (*Q | 0x20u) - uint32_t('a');
        D = L < 6 ? L + 10 : 16;
      }
      if (D >= (Hex ? 16u : 10u))
        break;
      Value = Value * (Hex ? 16 : 10) + D;
    }
    if (Q == Digits || Q == End || *Q != ';' || Value > 0x10FFFF)
      return 0;
    if (!(Value == 0x9 || Value == 0xA || Value == 0xD || (Value >= 0x20 && Value <= 0xD7FF) ||
          (Value >= 0xE000 && Value <= 0xFFFD) || Value >= 0x10000))
      return 0;
    W = PutUTF8(W, Value);
    return Q + 1 - P;
  }
  // The predefined entities, told apart by their first letter ("amp" and "apos" by the next).
  auto Predefined = [&](std::string_view Name, uint8_t Ch) -> ptrdiff_t {  // Name with its ";"
    if (size_t(End - Q) < Name.size() || std::memcmp(Q, Name.data(), Name.size()) != 0)
      return 0;
    *W++ = Ch;
    Value = Ch;
    return ptrdiff_t(1 + Name.size());
  };
  switch (Q < End ? *Q : 0) {
    case 'l': return Predefined("lt;", '<');
    case 'g': return Predefined("gt;", '>');
    case 'a': return End - Q >= 2 && Q[1] == 'p' ? Predefined("apos;", '\'') : Predefined("amp;", '&');
    case 'q': return Predefined("quot;", '"');
    default: return 0;
  }
}

// Where a refill of UTF-8 content stops for ScanTextBytes, searching the bytes from P to End:
// after the first character or reference of text that follows a ">", past whitespace. Only
// text that runs on for a while is worth the stop: short text, whitespace between tags and
// text that begins with something the byte scan leaves to the units make none. Nothing when
// no such text begins before End; Prefix is set to the units from the ">" to the stop.
static const uint8_t* TextCut(const uint8_t* P, const uint8_t* End, int32_t& Prefix) {
  constexpr ptrdiff_t LongText = 64;
  for (;;) {
    P = FindTagEnd(P, End);
    if (P == End)
      return nullptr;
    const uint8_t* Q = ++P;
    while (Q < End && (*Q == ' ' || *Q == '\n' || *Q == '\t'))
      ++Q;
    if (End - Q < LongText)
      return nullptr;
    const uint8_t B = *Q;
    if (B > ' ' && B != '<' && B != '>' && FindByte(Q, Q + LongText, '<') == Q + LongText) {
      // The first character's bytes, or those of the reference; a reference's are its units.
      ptrdiff_t Length = 1;
      ptrdiff_t Units = 1;
      if (B == '&') {
        uint8_t Character[4];
        uint8_t* W = Character;
        uint32_t Value;
        Length = Units = SimpleReference(Q, End, W, Value);
      } else if (B >= 0x80) {
        Length = std::max<ptrdiff_t>(AllowedSequence(Q, End), 0);
        Units = Length == 4 ? 2 : 1;
      }
      if (Length != 0) {
        Prefix = int32_t(Q - P + Units);
        return Q + Length;
      }
    }
    P = Q;
  }
}

bool TXMLDecodingSource::MayStopAtText() const {
  return FStopAtText && FReader->FState == rsRoot && FDecoder.Decode == Decode_UTF8 && FUnitBytes == ubUTF8 &&
         !FXML11Rules && FBufSize == BufUnits - 1 && Kind == skNone;
}

bool TXMLDecodingSource::Reload() {
  if (Kind == skInternalSubset)
    FReader->DTDReloadHook();
  FTextStop = nullptr;
  bool StopAtText = MayStopAtText();
  if (StopAtText && FStopWait > 0) {
    --FStopWait;
    StopAtText = false;
  }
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
    // A stop for text is looked for in as many bytes as the room has units: they always fit.
    const uint8_t* Cut = nullptr;
    int32_t Prefix = 0;
    if (StopAtText && InCnt > 0 &&
        (Cut = TextCut(FCharBuf, FCharBuf + std::min(InCnt, Room), Prefix)))
      InCnt = static_cast<int32_t>(Cut - FCharBuf);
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
    if (Cut && FCharBuf == Cut) {
      FTextStop = Cut;
      FTextPrefix = FBufEnd - Prefix;
      break;
    }
  }
  *FBufEnd = 0;
  if (StopAtText) {
    if (FTextStop) {
      FStopMisses = 0;
    } else {
      FStopMisses = uint8_t(std::min(FStopMisses + 1, 5));
      FStopWait = uint8_t((1 << FStopMisses) - 1);
    }
  }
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

// The units of a text scanned from its bytes, counted on the way.
struct TTextCounts {
  // Bytes taken that add no unit to the text nor to the input: those of a sequence after its
  // first (two of a four-byte sequence's three, whose character is a pair of units).
  uint32_t Followers = 0;
  // Units of the text that references stand for, less the bytes written for them (wrapping).
  size_t RefUnits = 0;
  int32_t Col = 0;     // the column reached, in units of the input
  int32_t Lines = 0;   // line feeds passed
  uint32_t Wide = 0;   // nonzero once a unit from #x100 up was taken
  bool RefBeyondASCII = false;  // a reference stood for a character from #x80 up
};

#if defined(__SSE2__)
// The bits set in a mask of up to thirty-two lanes.
static inline unsigned CountBits(uint64_t M) {
  static constexpr auto Counts = [] {
    std::array<uint8_t, 256> T{};
    for (unsigned I = 1; I < 256; ++I)
      T[I] = uint8_t(T[I >> 1] + (I & 1));
    return T;
  }();
  return unsigned(Counts[M & 0xFF] + Counts[(M >> 8) & 0xFF]) + unsigned(Counts[(M >> 16) & 0xFF] + Counts[(M >> 24) & 0xFF]);
}

// Copies and counts the plain bytes of text (see CopyPlainBytes) in windows of Blocks blocks
// of sixteen bytes, as long as a whole window remains; returns where a stop was found, or
// nothing when fewer bytes than a window are left.
template <int Blocks>
static inline const uint8_t* CopyPlainWindows(const uint8_t*& P, const uint8_t* End, uint8_t*& W, TTextCounts& C) {
  constexpr ptrdiff_t Width = 16 * Blocks;
  auto Bytes = [](int B) { return _mm_set1_epi8(static_cast<char>(B)); };
  __m128i V[Blocks];
  // The mask of a window's lanes for which F gives all ones.
  auto Lanes = [&V](auto F) {
    uint64_t M = 0;
    for (int K = 0; K < Blocks; ++K)
      M |= uint64_t(unsigned(_mm_movemask_epi8(F(V[K])))) << (16 * K);
    return M;
  };
  auto ContLanes = [&](__m128i X) { return _mm_cmplt_epi8(X, Bytes(-0x40)); };  // #x80 to #xBF
  while (End - P >= Width) {
    // Windows of ASCII, line feeds and two-byte sequences, the bulk of prose, are taken whole
    // in a run, with few branches: each lane counts the continuation bytes it passes (at most
    // 255), the largest byte tells whether a unit from #x100 up was among them, and the column
    // is counted when the run ends or a line feed starts it over.
    const uint8_t* RunStart = P;
    const uint8_t* const RunEnd = End - P > (255 / Blocks) * Width ? P + (255 / Blocks) * Width : End;
    __m128i ContCounts = _mm_setzero_si128();
    __m128i Largest = _mm_setzero_si128();
    auto CountRun = [&] {
      const __m128i Sums = _mm_sad_epu8(ContCounts, _mm_setzero_si128());
      const uint32_t N = uint32_t(_mm_cvtsi128_si32(Sums) + _mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
      C.Followers += N;
      C.Col += int32_t(uint32_t(P - RunStart) - N);
      ContCounts = _mm_setzero_si128();
      RunStart = P;
    };
    // What the window that ends the run holds, if one does.
    uint64_t Marks = 0, High = 0, Conts = 0, Pairs = 0, LF = 0;
    bool Other = false;
    while (RunEnd - P >= Width) {
      for (int K = 0; K < Blocks; ++K) {
        V[K] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * K));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(W + 16 * K), V[K]);
      }
      High = Lanes([](__m128i X) { return X; });
      // Markup, references, ">", controls, tabs and line feeds: bytes up to #x1F compared
      // unsigned; "<" and ">" differ in one bit only.
      Marks = Lanes([&](__m128i X) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(X, Bytes(2)), Bytes('>')), _mm_cmpeq_epi8(X, Bytes('&'))),
                            _mm_cmpeq_epi8(_mm_min_epu8(X, Bytes(0x1F)), X));
      });
      // The leads #xC2 to #xDF of two-byte sequences, followed by a continuation byte: an
      // unsigned range test through a signed compare.
      Conts = Lanes(ContLanes);
      Pairs = Lanes([&](__m128i X) { return _mm_cmplt_epi8(_mm_add_epi8(X, Bytes(0x80 - 0xC2)), Bytes(-0x80 + 0x1E)); }) &
              (Conts >> 1);
      LF = Lanes([&](__m128i X) { return _mm_cmpeq_epi8(X, Bytes('\n')); });
      if (((Marks & ~LF) | (High & ~(Pairs | Pairs << 1))) != 0) {
        Other = true;
        break;
      }
      for (int K = 0; K < Blocks; ++K) {
        ContCounts = _mm_sub_epi8(ContCounts, ContLanes(V[K]));
        Largest = _mm_max_epu8(Largest, V[K]);
      }
      P += Width;
      W += Width;
      if (LF != 0) {
        CountRun();
        C.Lines += int32_t(CountBits(LF));
        // Column 1 is the unit after the last line feed.
        const uint64_t After = ~((2ull << (63 - __builtin_clzll(LF))) - 1) & ((1ull << Width) - 1);
        C.Col = 1 + int32_t(CountBits(After) - CountBits(Conts & After));
      }
    }
    CountRun();
    C.Wide |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(Largest, Bytes(0xC4)), Largest)));
    if (!Other)
      continue;
    // Any other window is taken up to its first stop: markup, a reference, a ">", a control
    // character other than a tab or line feed, or a byte that no sequence here takes.
    uint64_t Stop = Marks & ~(LF | Lanes([&](__m128i X) { return _mm_cmpeq_epi8(X, Bytes('\t')); }));
    uint64_t Followers = Pairs << 1;
    uint64_t Wide = Pairs & ~Lanes([&](__m128i X) { return _mm_cmpeq_epi8(_mm_and_si128(X, Bytes(0xFE)), Bytes(0xC2)); });
    if (uint64_t Rest = High & ~(Pairs | Followers)) {  // three-byte sequences are rarer than pairs in most text
      const uint64_t Leads3 =
          Lanes([&](__m128i X) { return _mm_cmplt_epi8(_mm_add_epi8(X, Bytes(0x80 - 0xE0)), Bytes(-0x80 + 0x10)); });
      // #xE0 needs a second byte from #xA0 (else overlong), #xED one below it (else a
      // surrogate); #xEF #xBF is left to the caller.
      const uint64_t Upper = Lanes([&](__m128i X) { return _mm_cmpeq_epi8(_mm_and_si128(X, Bytes(0x20)), Bytes(0x20)); }) >> 1;
      auto Equal = [&](int B) { return Lanes([&](__m128i X) { return _mm_cmpeq_epi8(X, Bytes(B)); }); };
      const uint64_t E0 = Equal(0xE0);
      const uint64_t ED = Equal(0xED);
      const uint64_t EF = Equal(0xEF);
      const uint64_t BF = Equal(0xBF) >> 1;
      const uint64_t Triples =
          Leads3 & (Conts >> 1) & (Conts >> 2) & ~((E0 & ~Upper) | (ED & Upper) | (EF & BF));
      const uint64_t Tails = Triples << 1 | Triples << 2;
      Followers |= Tails;
      Wide |= Triples;
      Rest &= ~(Triples | Tails);
      Stop |= Rest;
    }
    // The bit above the window's lanes makes a window without a stop taken whole.
    const unsigned Taken = unsigned(__builtin_ctzll(Stop | 1ull << Width));
    const uint64_t In = (1ull << Taken) - 1;
    const unsigned N = CountBits(Followers & In);
    C.Followers += N;
    C.Wide |= (Wide & In) != 0;
    if (const uint64_t L = LF & In) {
      C.Lines += int32_t(CountBits(L));
      const uint64_t After = ~((2ull << (63 - __builtin_clzll(L))) - 1) & In;
      C.Col = 1 + int32_t(CountBits(After) - CountBits(Followers & After));
    } else {
      C.Col += int32_t(Taken - N);
    }
    P += Taken;
    W += Taken;
    if (Taken < Width)
      return P;
  }
  return nullptr;
}
#endif

// Where the bytes that text takes as they are end: #x20 and up but "<", "&" and ">", tabs,
// line feeds, two-byte sequences (#x80 to #x7FF, all allowed characters) and the three-byte
// sequences of allowed characters that are not overlong (#x800 up) nor surrogates (#xD800 to
// #xDFFF) and do not begin #xEF #xBF (which holds #xFFFE and #xFFFF). They are copied
// to W on the way, thirty-two at a time while as many remain, then sixteen (W has room for
// sixteen more than P to End), and counted into C. A window is taken up to its first other
// byte; a sequence that the end of the window cuts is left to the caller, which reads it whole.
static inline const uint8_t* CopyPlainBytes(const uint8_t* P, const uint8_t* End, uint8_t*& W, TTextCounts& C) {
#if defined(__SSE2__)
  if (const uint8_t* Stop = CopyPlainWindows<2>(P, End, W, C))
    return Stop;
  if (const uint8_t* Stop = CopyPlainWindows<1>(P, End, W, C))
    return Stop;
#endif
  const uint8_t* const Run = P;
  while (P < End && *P - 0x20u < 0x5Fu && *P != '<' && *P != '&' && *P != '>')
    *W++ = *P++;
  C.Col += int32_t(P - Run);
  return P;
}

void TXMLDecodingSource::ScanTextBytes(TTextBytes& Out) {
  // The units left in the buffer, whitespace and the text's first character or reference,
  // were decoded from the bytes right before FCharBuf: the scan reads them again from there.
  ptrdiff_t Back = 0;
  for (const char16_t* U = FBuf; U < FBufEnd; ++U)
    Back += UTF8Length(*U);
  TTextCounts C;
  C.Col = Column();
  // Units of the input read beyond those the buffer held, which were counted when decoded.
  uint32_t Read = -uint32_t(FBufEnd - FBuf);
  FBuf = FBufEnd;
  FCharBuf -= Back;
  FDecodedBytes -= Back;
  const uint8_t* P = FCharBuf;
  for (;;) {
    const uint8_t* const End = FCharBufEnd;
    // A reference is never longer than its character.
    uint8_t* W = Out.Reserve(size_t(End - P) + 16);
    const uint8_t* const BlockStart = P;
    const uint8_t* WStart = W;
    C.Followers = 0;
    C.RefUnits = 0;
    C.Wide = 0;
    C.RefBeyondASCII = false;
    bool Stop = false;
    for (;;) {
      P = CopyPlainBytes(P, End, W, C);
      if (P == End)
        break;
      const uint8_t B = *P;
      if (B == '\t' || B == 0x7F || (B == '>' && !Out.EndsWithBrackets(W))) {
        *W++ = *P++;
        ++C.Col;
      } else if (B == '\n') {
        *W++ = *P++;
        ++C.Lines;
        C.Col = 1;
      } else if (B == '&') {
        uint32_t Value;
        const ptrdiff_t Length = SimpleReference(P, End, W, Value);
        if (Length == 0) {
          Stop = true;
          break;
        }
        // The reference's bytes are units of the input; its character is one unit of the
        // text, or a pair.
        const size_t Written = Value < 0x80 ? 1 : Value < 0x800 ? 2 : Value < 0x10000 ? 3 : 4;
        C.RefUnits += Value >= 0x10000 ? 2 : 1;
        C.RefUnits -= Written;
        C.RefBeyondASCII |= Value >= 0x80;
        C.Wide |= Value >= 0x100;
        P += Length;
        C.Col += int32_t(Length);
      } else if (B < 0x80) {
        Stop = true;  // markup, a CR, a control character, or "]]>"
        break;
      } else {
        const ptrdiff_t Length = AllowedSequence(P, End);
        if (Length < 0)
          break;  // completed by the next block, if at all
        if (Length == 0) {
          Stop = true;
          break;
        }
        const uint32_t Count = Length == 4 ? 2 : 1;
        for (ptrdiff_t K = 0; K < Length; ++K)
          *W++ = P[K];
        C.Wide |= B >= 0xC4;
        C.Followers += uint32_t(Length) - Count;
        P += Length;
        C.Col += int32_t(Count);
      }
    }
    // Every sequence has followers.
    Out.Commit(W, size_t(W - WStart) - C.Followers + C.RefUnits, C.Followers != 0 || C.RefBeyondASCII,
               C.Wide != 0);
    Read += uint32_t(P - BlockStart) - C.Followers;
    FDecodedBytes += P - FCharBuf;
    FCharBuf = P;
    if (Stop)
      break;
    // At most the three bytes of a cut sequence are left, as a refill expects.
    const ptrdiff_t Left = FCharBufEnd - FCharBuf;
    FetchData();
    if (FCharBufEnd - FCharBuf == Left)
      break;
    P = FCharBuf;
  }
  FLineNo += C.Lines;
  FDecodedCount += Read;
  FReader->CheckMaxChars(Read);
  SetColumn(C.Col);
  Reload();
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
