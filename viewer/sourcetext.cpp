// The source view's text: mapping, line index, encoding choice and line decoding.
#include "viewer/sourcetext.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "xmlread/streams.h"
#include "xmlutils/strutils.h"

namespace skarvel {

TSourceText::~TSourceText() { Release(); }

void TSourceText::Release() {
  if (FMapped)
    munmap(FMapped, FSize);
  FMapped = nullptr;
  FOwned.clear();
  FData = nullptr;
  FSize = 0;
  FLineStarts.clear();
  if (FDecoder.Cleanup)
    FDecoder.Cleanup(FDecoder.Context);
  FDecoder = TDecoder();
}

void TSourceText::LoadFile(const std::string& FileName) {
  Release();
  int Fd = FileOpenRead(FileName);
  struct stat St;
  if (fstat(Fd, &St) != 0) {
    int Err = errno;
    close(Fd);
    throw EFOpenError("Cannot open file \"" + FileName + "\": " + std::strerror(Err));
  }
  FSize = size_t(St.st_size);
  if (FSize > 0) {
    void* P = mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (P == MAP_FAILED) {
      int Err = errno;
      close(Fd);
      FSize = 0;
      throw EFOpenError("Cannot open file \"" + FileName + "\": " + std::strerror(Err));
    }
    // The index reads the file once from start to end.
    madvise(P, FSize, MADV_SEQUENTIAL);
    FMapped = P;
    FData = static_cast<const uint8_t*>(P);
  }
  close(Fd);
  ChooseDecoder();
  Index();
}

void TSourceText::LoadBytes(std::string Bytes) {
  Release();
  FOwned = std::move(Bytes);
  FData = reinterpret_cast<const uint8_t*>(FOwned.data());
  FSize = FOwned.size();
  ChooseDecoder();
  Index();
}

// The value of a pseudo-attribute of an XML declaration, given up to its "?>"; empty when
// it has none.
static std::string_view DeclValue(std::string_view Decl, std::string_view Name) {
  size_t At = Decl.find(Name);
  size_t Quote = At == std::string_view::npos ? At : Decl.find_first_of("'\"", At);
  size_t End = Quote == std::string_view::npos ? Quote : Decl.find(Decl[Quote], Quote + 1);
  return End == std::string_view::npos ? std::string_view() : Decl.substr(Quote + 1, End - Quote - 1);
}

// The encoding as the reader chooses it: a UTF-16 byte-order mark, else the XML declaration's
// encoding name, else UTF-8; and the version the declaration gives.
void TSourceText::ChooseDecoder() {
  FUnitBytes = 1;
  FBigEndian = false;
  FEncoding = "UTF-8";
  FDecoder.Decode = Decode_UTF8;
  FXML11 = false;
  std::string Head;
  if (FSize >= 2 && ((FData[0] == 0xFF && FData[1] == 0xFE) || (FData[0] == 0xFE && FData[1] == 0xFF))) {
    FUnitBytes = 2;
    FBigEndian = FData[0] == 0xFE;
    FEncoding = FBigEndian ? "UTF-16BE" : "UTF-16LE";
    FDecoder.Decode = FBigEndian ? Decode_UCS2_Swapped : Decode_UCS2;
    for (size_t I = 2; I + 1 < std::min<size_t>(FSize, 400); I += 2)
      Head += char(std::min(UnitAt(I), 0x7Fu));
  } else {
    Head.assign(reinterpret_cast<const char*>(FData), std::min<size_t>(FSize, 200));
    if (Head.compare(0, 3, "\xEF\xBB\xBF") == 0)
      Head.erase(0, 3);
  }
  if (Head.compare(0, 5, "<?xml") != 0)
    return;
  std::string_view Decl = std::string_view(Head).substr(0, Head.find("?>"));
  FXML11 = DeclValue(Decl, "version") == "1.1";
  std::string Name(DeclValue(Decl, "encoding"));
  TDecoder Found;
  if (FUnitBytes == 2 || Name.empty() || SameText(Name, "UTF-8")) {
    FNEL = "\xC2\x85";
    FLS = "\xE2\x80\xA8";
  } else if (Is_8859_1(Name)) {
    FEncoding = "ISO-8859-1";
    FDecoder.Decode = Decode_8859_1;
    FNEL = "\x85";
    FLS.clear();
  } else if (FindDecoder(Name, Found)) {
    FEncoding = Name;
    FDecoder = Found;
    FNEL.clear();
    FLS.clear();
    // A code page writes each of them as one byte, if at all.
    for (int B = 0x80; Found.OneBytePerUnit && B < 0x100; ++B) {
      uint8_t Byte = uint8_t(B);
      char16_t Unit = 0;
      int32_t InCnt = 1, OutCnt = 1;
      if (Found.Decode(Found.Context, &Byte, InCnt, &Unit, OutCnt) == 1 && (Unit == 0x85 || Unit == 0x2028))
        (Unit == 0x85 ? FNEL : FLS) = std::string(1, char(Byte));
    }
  }
}

size_t TSourceText::LineEndAt(size_t I) const {
  auto Starts = [&](size_t At, const std::string& Bytes) {
    return !Bytes.empty() && FSize - At >= Bytes.size() && std::memcmp(FData + At, Bytes.data(), Bytes.size()) == 0;
  };
  if (FUnitBytes == 2) {
    unsigned U = UnitAt(I);
    if (U == '\r' && I + 3 < FSize) {
      unsigned Next = UnitAt(I + 2);
      return Next == '\n' || (FXML11 && Next == 0x85) ? 4 : 2;
    }
    return U == '\n' || U == '\r' || (FXML11 && (U == 0x85 || U == 0x2028)) ? 2 : 0;
  }
  uint8_t B = FData[I];
  if (B == '\r')
    return 1 + (I + 1 < FSize && FData[I + 1] == '\n' ? 1 : FXML11 && Starts(I + 1, FNEL) ? FNEL.size() : 0);
  if (B == '\n')
    return 1;
  if (FXML11 && B >= 0x80)
    return Starts(I, FNEL) ? FNEL.size() : Starts(I, FLS) ? FLS.size() : 0;
  return 0;
}

size_t TSourceText::LineEndBefore(size_t Begin, size_t End) const {
  // A line end is at most a CR and one more line end: the longest that fits is the one.
  const size_t Longest = FUnitBytes == 2 ? 4 : std::max(1 + std::max<size_t>(FNEL.size(), 1), FLS.size());
  for (size_t Len = Longest; Len >= FUnitBytes; Len -= FUnitBytes)
    if (Len <= End - Begin && LineEndAt(End - Len) == Len)
      return Len;
  return 0;
}

void TSourceText::Index() {
  size_t Start = 0;
  if (FUnitBytes == 2 && FSize >= 2)
    Start = 2;
  else if (FSize >= 3 && std::memcmp(FData, "\xEF\xBB\xBF", 3) == 0)
    Start = 3;
  FLineStarts.push_back(Start);
  if (FUnitBytes == 2 || FXML11) {
    // Unit by unit: rare enough (UTF-16, XML 1.1) to need no faster path.
    for (size_t I = Start; I + FUnitBytes <= FSize;) {
      size_t Len = LineEndAt(I);
      I += Len ? Len : FUnitBytes;
      if (Len)
        FLineStarts.push_back(I);
    }
  } else {
    const uint8_t* P = FData + Start;
    const uint8_t* End = FData + FSize;
    while (P < End) {
      // Most lines end in LF alone; a CR is looked for only in the stretch before it.
      const uint8_t* LF = static_cast<const uint8_t*>(std::memchr(P, '\n', size_t(End - P)));
      const uint8_t* Stop = LF ? LF : End;
      const uint8_t* CR;
      while ((CR = static_cast<const uint8_t*>(std::memchr(P, '\r', size_t(Stop - P)))) != nullptr) {
        if (CR + 1 == LF)
          break;
        FLineStarts.push_back(uint64_t(CR + 1 - FData));
        P = CR + 1;
      }
      if (!LF)
        break;
      FLineStarts.push_back(uint64_t(LF + 1 - FData));
      P = LF + 1;
    }
  }
  FLineStarts.shrink_to_fit();
}

std::string_view TSourceText::LineBytes(int64_t Line) const {
  size_t Begin = size_t(FLineStarts[size_t(Line - 1)]);
  size_t End = size_t(Line) < FLineStarts.size() ? size_t(FLineStarts[size_t(Line)]) : FSize;
  End -= LineEndBefore(Begin, End);
  return std::string_view(reinterpret_cast<const char*>(FData) + Begin, End - Begin);
}

int64_t TSourceText::LineOfOffset(int64_t Offset) const {
  auto It = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), uint64_t(std::max<int64_t>(Offset, 0)));
  return std::max<int64_t>(1, It - FLineStarts.begin());
}

DOMString TSourceText::LineText(int64_t Line) const {
  std::string_view Bytes = LineBytes(Line);
  DOMString Out;
  char16_t Buf[1024];
  const uint8_t* In = reinterpret_cast<const uint8_t*>(Bytes.data());
  int32_t Left = int32_t(Bytes.size());
  while (Left > 0) {
    int32_t InCnt = Left;
    int32_t Room = int32_t(std::size(Buf));
    int32_t Result = FDecoder.Decode(FDecoder.Context, In, InCnt, Buf, Room);
    Out.append(Buf, size_t(int32_t(std::size(Buf)) - Room));
    In += Left - InCnt;
    Left = InCnt;
    if (Result <= 0) {
      // A byte the decoder refuses, or an incomplete sequence at the end of the line.
      Out += u'\uFFFD';
      ++In;
      --Left;
    }
  }
  return Out;
}

}  // namespace skarvel
