// Locale-independent string helpers.
#include "xmlutils/strutils.h"

namespace skarvel {

// Converts between UTF-8 and UTF-16, fills message templates, and compares and parses ASCII text.
// AppendUTF16AsUTF8 joins surrogate pairs into code points and passes each to AppendUTF8, which
// checks nothing and relies on lone surrogates having been replaced. Malformed text is replaced
// and conversion goes on, whereas StrToInt throws. The functions share no state.
static void AppendUTF8(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

std::string UTF16ToUTF8(const char16_t* P, size_t Len) {
  std::string Out;
  Out.reserve(Len);
  AppendUTF16AsUTF8(Out, P, Len);
  return Out;
}

void AppendUTF16AsUTF8(std::string& Out, const char16_t* P, size_t Len) {
  for (size_t I = 0; I < Len; ++I) {
    uint32_t C = P[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Len && P[I + 1] >= 0xDC00 && P[I + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      C = 0x10000 + ((C - 0xD800) << 10) + (P[I + 1] - 0xDC00);
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    AppendUTF8(Out, C);
  }
}

DOMString UTF8ToUTF16(std::string_view S) {
  DOMString Out;
  // Enough for the whole result, since no sequence yields more units than it has bytes: four bytes
  // make at most two.
  Out.reserve(S.size());
  size_t I = 0;
  while (I < S.size()) {
    auto B = static_cast<unsigned char>(S[I]);
    uint32_t C;
    int Extra;
    uint32_t Min;
    if (B < 0x80) { C = B; Extra = 0; Min = 0; }
    else if ((B & 0xE0) == 0xC0) { C = B & 0x1F; Extra = 1; Min = 0x80; }
    else if ((B & 0xF0) == 0xE0) { C = B & 0x0F; Extra = 2; Min = 0x800; }
    else if ((B & 0xF8) == 0xF0) { C = B & 0x07; Extra = 3; Min = 0x10000; }
    else { Out += u'\uFFFD'; ++I; continue; }
    size_t J = I + 1;
    for (int K = 0; K < Extra; ++K, ++J) {
      if (J >= S.size() || (static_cast<unsigned char>(S[J]) & 0xC0) != 0x80) break;
      C = (C << 6) | (static_cast<unsigned char>(S[J]) & 0x3F);
    }
    // Min rejects overlong forms: C0 80 decodes to 0, below 0x80. The other tests catch a
    // truncated sequence, a value past Unicode's end and an encoded surrogate.
    if (J - I != static_cast<size_t>(Extra) + 1 || C < Min || C > 0x10FFFF ||
        (C >= 0xD800 && C <= 0xDFFF)) {
      Out += u'\uFFFD';
      // Resumes at the byte that broke the sequence, so E2 82 41 gives one U+FFFD and then 'A'.
      I = J > I + 1 ? J : I + 1;
      continue;
    }
    if (C >= 0x10000) {
      C -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (C >> 10));
      Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    } else {
      Out += static_cast<char16_t>(C);
    }
    I = J;
  }
  return Out;
}

std::string AsciiOf(std::u16string_view S) {
  std::string Out(S.size(), '?');
  for (size_t I = 0; I < S.size(); ++I)
    if (S[I] < 0x80) Out[I] = static_cast<char>(S[I]);
  return Out;
}

std::string Format(std::string_view Fmt, std::initializer_list<FormatArg> Args) {
  std::string Out;
  auto Next = Args.begin();
  for (size_t I = 0; I < Fmt.size(); ++I) {
    if (Fmt[I] == '%' && I + 1 < Fmt.size()) {
      char K = Fmt[I + 1];
      if (K == '%') { Out += '%'; ++I; continue; }
      // Once the arguments run out, a placeholder is copied to the output as written; surplus
      // arguments are ignored.
      if ((K == 's' || K == 'd') && Next != Args.end()) {
        Out += Next->Text;
        ++Next;
        ++I;
        continue;
      }
    }
    Out += Fmt[I];
  }
  return Out;
}

static char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
  return true;
}

int32_t StrToInt(std::string_view S) {
  size_t I = 0;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  if (I == S.size()) throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
  int64_t V = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9')
      throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
    V = V * 10 + (S[I] - '0');
    // Checked at each digit so that V cannot overflow 64 bits. The limit admits 2147483648, one
    // past INT32_MAX, because "-2147483648" is valid; without the minus sign the test after the
    // loop rejects it.
    if (V > int64_t(INT32_MAX) + 1)
      throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
  }
  if (Negative) V = -V;
  if (V > INT32_MAX) throw EConvertError("'" + std::string(S) + "' is not a valid integer value");
  return static_cast<int32_t>(V);
}

}  // namespace skarvel
