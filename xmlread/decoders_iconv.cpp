// iconv behind the TDecoder interface. iconv keeps the shift state of stateful encodings
// (ISO-2022-JP) between calls and leaves an incomplete sequence at the end of its input
// unconsumed, so a sequence split across two blocks is decoded once the next block is there.
// Single-byte encodings decode through a table that iconv fills.
#include "xmlread/decoders_iconv.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "xmlutils/strutils.h"

namespace skarvel {

// UTF-16 in the host's byte order: the code units land in the output buffer as they are.
static const char* const HostUTF16 = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? "UTF-16BE" : "UTF-16LE";

// Names in common use that the C library knows under another one.
static const char* LibraryName(const std::string& AEncoding) {
  static const struct {
    const char* Name;
    const char* Known;
  } Aliases[] = {{"x-sjis", "SHIFT_JIS"},  {"x-euc-jp", "EUC-JP"}, {"ks_c_5601-1987", "CP949"},
                 {"x-mac-roman", "MACINTOSH"}, {"x-gbk", "GBK"}};
  for (const auto& A : Aliases)
    if (SameText(AEncoding, A.Name))
      return A.Known;
  return AEncoding.c_str();
}

static int32_t DecodeIconv(void* Context, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf,
                           int32_t& OutCnt) {
  auto Conv = static_cast<iconv_t>(Context);
  char* Out = reinterpret_cast<char*>(OutBuf);
  size_t OutLeft = size_t(OutCnt) * sizeof(char16_t);
  bool Bad = false;
  if (InCnt == 0) {
    // The end of the input: a conversion that holds a character back (one that a following
    // character could combine with) lets it out now.
    iconv(Conv, nullptr, nullptr, &Out, &OutLeft);
  } else {
    // A NUL byte is never XML, and 0 is the reader's end sentinel: decoding stops before it.
    auto* Nul = static_cast<const uint8_t*>(std::memchr(InBuf, 0, size_t(InCnt)));
    size_t Len = Nul ? size_t(Nul - InBuf) : size_t(InCnt);
    char* In = reinterpret_cast<char*>(const_cast<uint8_t*>(InBuf));
    size_t InLeft = Len;
    bool Stopped = iconv(Conv, &In, &InLeft, &Out, &OutLeft) == size_t(-1);
    int Error = errno;
    InCnt -= int32_t(Len - InLeft);
    // Stopped at the NUL, or at a sequence the NUL cuts short, or at a malformed sequence.
    Bad = (Stopped && Error == EILSEQ) || (Nul && !(Stopped && Error == E2BIG));
  }
  auto Produced = int32_t(size_t(OutCnt) - OutLeft / sizeof(char16_t));
  OutCnt -= Produced;
  return Bad ? -1 : Produced;
}

static void CloseIconv(void* Context) { iconv_close(static_cast<iconv_t>(Context)); }

// A single-byte encoding decodes through the table of its 256 characters: iconv's work per
// character is many times that of a lookup. 0 marks a byte the encoding leaves undefined (and
// NUL, which is never XML).
struct TByteTable {
  char16_t Units[256];
};

static int32_t DecodeByteTable(void* Context, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf,
                               int32_t& OutCnt) {
  const char16_t* Units = static_cast<const TByteTable*>(Context)->Units;
  int32_t N = std::min(InCnt, OutCnt);
  int32_t I = 0;
  for (; I < N; ++I) {
    char16_t U = Units[InBuf[I]];
    if (U == 0)
      break;
    OutBuf[I] = U;
  }
  InCnt -= I;
  OutCnt -= I;
  return I < N ? -1 : I;
}

static void FreeByteTable(void* Context) { delete static_cast<TByteTable*>(Context); }

// The table of a conversion that turns every byte on its own into one BMP character or refuses
// it; none when some byte begins a longer sequence, shifts state or gives more than one unit.
// Leaves the conversion in its initial state.
static std::unique_ptr<TByteTable> ByteTableOf(iconv_t Conv) {
  auto Table = std::make_unique<TByteTable>();
  Table->Units[0] = 0;
  for (int B = 1; B < 256; ++B) {
    char Byte = static_cast<char>(B);
    char* In = &Byte;
    size_t InLeft = 1;
    char16_t Units[2];
    char* Out = reinterpret_cast<char*>(Units);
    size_t OutLeft = sizeof(Units);
    bool Stopped = iconv(Conv, &In, &InLeft, &Out, &OutLeft) == size_t(-1);
    int Error = errno;
    iconv(Conv, nullptr, nullptr, nullptr, nullptr);
    if (Stopped && Error == EILSEQ) {
      Table->Units[B] = 0;
    } else if (!Stopped && OutLeft == sizeof(char16_t) && (Units[0] & 0xF800) != 0xD800) {
      Table->Units[B] = Units[0];
    } else {
      return nullptr;
    }
  }
  return Table;
}

// True when the conversion reads the whitespace, letters, digits and punctuation of XML markup
// as themselves. Leaves the conversion in its initial state.
static bool ReadsMarkupAsASCII(iconv_t Conv) {
  static const char Markup[] =
      "\t\n\r !\"#%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz|";
  constexpr size_t Len = sizeof(Markup) - 1;
  char16_t Units[Len];
  char* In = const_cast<char*>(Markup);
  size_t InLeft = Len;
  char* Out = reinterpret_cast<char*>(Units);
  size_t OutLeft = sizeof(Units);
  // The flush lets out a character held back for a combining mark that might follow
  // (windows-1258, TCVN).
  bool Same = iconv(Conv, &In, &InLeft, &Out, &OutLeft) != size_t(-1) && InLeft == 0 &&
              iconv(Conv, nullptr, nullptr, &Out, &OutLeft) != size_t(-1) && OutLeft == 0;
  for (size_t I = 0; Same && I < Len; ++I)
    Same = Units[I] == char16_t(static_cast<unsigned char>(Markup[I]));
  iconv(Conv, nullptr, nullptr, nullptr, nullptr);
  return Same;
}

bool GetIconvDecoder(const std::string& AEncoding, TDecoder& Decoder) {
  if (AEncoding.empty())  // iconv's name for the locale's encoding, which no document means
    return false;
  iconv_t Conv = iconv_open(HostUTF16, LibraryName(AEncoding));
  if (Conv == iconv_t(-1))
    return false;
  if (!ReadsMarkupAsASCII(Conv)) {
    iconv_close(Conv);
    return false;
  }
  if (std::unique_ptr<TByteTable> Table = ByteTableOf(Conv)) {
    iconv_close(Conv);
    Decoder = TDecoder{Table.release(), DecodeByteTable, FreeByteTable, true};
  } else {
    Decoder = TDecoder{Conv, DecodeIconv, CloseIconv};
  }
  return true;
}

}  // namespace skarvel
