// The text of a file as the source view shows it: the file's bytes, mapped rather than copied,
// an index of where each line starts, and the decoding of single lines through the reader's
// decoders. Lines end as the reader ends them: at LF, CR or CR LF, and in a document declared
// XML 1.1 also at NEL, CR NEL and LS. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xmlread/decoders.h"
#include "xmlutils/exception.h"

namespace skarvel {

class TSourceText {
public:
  TSourceText() = default;
  ~TSourceText();
  TSourceText(const TSourceText&) = delete;
  TSourceText& operator=(const TSourceText&) = delete;

  // Maps the file and indexes its lines; raises EFOpenError when it cannot be read.
  void LoadFile(const std::string& FileName);
  // The same over bytes held in memory (a copy is kept).
  void LoadBytes(std::string Bytes);

  // Lines are numbered from 1, as the reader numbers them; a file has at least one line.
  int64_t LineCount() const { return int64_t(FLineStarts.size()); }
  // The bytes of a line, without its line end.
  std::string_view LineBytes(int64_t Line) const;
  // Byte offset of the start of a line.
  int64_t LineStart(int64_t Line) const { return int64_t(FLineStarts[size_t(Line - 1)]); }
  // The line holding the byte at Offset.
  int64_t LineOfOffset(int64_t Offset) const;
  // A line decoded; bytes the decoder refuses become U+FFFD. A byte-order mark at the start of
  // the file is not part of the first line.
  DOMString LineText(int64_t Line) const;
  // The encoding the text is decoded from: "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1" or the
  // name of the XML declaration, for a decoder registered for it.
  const std::string& Encoding() const { return FEncoding; }
  int64_t Size() const { return int64_t(FSize); }
  // The bytes the index itself takes.
  size_t IndexBytes() const { return FLineStarts.capacity() * sizeof(uint64_t); }

private:
  void Release();
  void Index();
  void ChooseDecoder();
  // The length of the line end that starts at byte I, 0 for none.
  size_t LineEndAt(size_t I) const;
  // The length of the line end that ends just before byte End, none reaching before Begin.
  size_t LineEndBefore(size_t Begin, size_t End) const;
  unsigned UnitAt(size_t I) const {
    return FBigEndian ? unsigned(FData[I] << 8 | FData[I + 1]) : unsigned(FData[I + 1] << 8 | FData[I]);
  }

  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  void* FMapped = nullptr;  // the mapping, when the bytes come from a file
  std::string FOwned;       // the bytes, when they were given
  std::vector<uint64_t> FLineStarts;
  size_t FUnitBytes = 1;    // 2 for UTF-16: line ends are then units
  bool FBigEndian = false;
  // Under XML 1.1, the bytes of NEL and LS in a byte encoding (empty for one it cannot write).
  bool FXML11 = false;
  std::string FNEL, FLS;
  std::string FEncoding = "UTF-8";
  TDecoder FDecoder;
};

}  // namespace skarvel
