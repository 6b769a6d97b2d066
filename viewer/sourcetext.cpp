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

// The encoding as the reader chooses it: a UTF-16 byte-order mark, else the XML declaration's
// encoding name, else UTF-8.
void TSourceText::ChooseDecoder() {
  FUnitBytes = 1;
  FBigEndian = false;
  FEncoding = "UTF-8";
  FDecoder.Decode = Decode_UTF8;
  if (FSize >= 2 && ((FData[0] == 0xFF && FData[1] == 0xFE) || (FData[0] == 0xFE && FData[1] == 0xFF))) {
    FUnitBytes = 2;
    FBigEndian = FData[0] == 0xFE;
    FEncoding = FBigEndian ? "UTF-16BE" : "UTF-16LE";
    FDecoder.Decode = FBigEndian ? Decode_UCS2_Swapped : Decode_UCS2;
    return;
  }
  std::string_view Head(reinterpret_cast<const char*>(FData), std::min<size_t>(FSize, 200));
  if (Head.substr(0, 3) == "\xEF\xBB\xBF")
    Head.remove_prefix(3);
  if (Head.substr(0, 5) != "<?xml")
    return;
  Head = Head.substr(0, Head.find("?>"));
  size_t At = Head.find("encoding");
  if (At == std::string_view::npos)
    return;
  size_t Quote = Head.find_first_of("'\"", At);
  if (Quote == std::string_view::npos)
    return;
  size_t End = Head.find(Head[Quote], Quote + 1);
  if (End == std::string_view::npos)
    return;
  std::string Name(Head.substr(Quote + 1, End - Quote - 1));
  TDecoder Found;
  if (Is_8859_1(Name)) {
    FEncoding = "ISO-8859-1";
    FDecoder.Decode = Decode_8859_1;
  } else if (FindDecoder(Name, Found)) {
    FEncoding = Name;
    FDecoder = Found;
  }
}

void TSourceText::Index() {
  size_t Start = 0;
  if (FUnitBytes == 2 && FSize >= 2)
    Start = 2;
  else if (FSize >= 3 && std::memcmp(FData, "\xEF\xBB\xBF", 3) == 0)
    Start = 3;
  FLineStarts.push_back(Start);
  if (FUnitBytes == 1) {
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
  } else {
    auto Unit = [&](size_t I) -> unsigned {
      return FBigEndian ? unsigned(FData[I] << 8 | FData[I + 1]) : unsigned(FData[I + 1] << 8 | FData[I]);
    };
    for (size_t I = Start; I + 1 < FSize; I += 2) {
      unsigned U = Unit(I);
      if (U == '\n' || (U == '\r' && !(I + 3 < FSize && Unit(I + 2) == '\n')))
        FLineStarts.push_back(I + 2);
    }
  }
  FLineStarts.shrink_to_fit();
}

std::string_view TSourceText::LineBytes(int64_t Line) const {
  size_t Begin = size_t(FLineStarts[size_t(Line - 1)]);
  size_t End = size_t(Line) < FLineStarts.size() ? size_t(FLineStarts[size_t(Line)]) : FSize;
  // Drop the line end: LF, CR or CR LF, one or two units wide.
  auto IsUnit = [&](size_t At, char C) {
    if (FUnitBytes == 1)
      return FData[At] == uint8_t(C);
    return FBigEndian ? FData[At] == 0 && FData[At + 1] == uint8_t(C) : FData[At] == uint8_t(C) && FData[At + 1] == 0;
  };
  if (End >= Begin + FUnitBytes && IsUnit(End - FUnitBytes, '\n'))
    End -= FUnitBytes;
  if (End >= Begin + FUnitBytes && IsUnit(End - FUnitBytes, '\r'))
    End -= FUnitBytes;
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
