// Input sources: what the reader scans. A source exposes UTF-16 units through FBuf..FBufEnd
// (the unit at FBufEnd is always 0, so scan loops need no bounds test) and refills on Reload.
// The string source reads an entity's text in place; the decoding sources turn bytes into units
// through a TDecoder, normalise line ends and count lines and columns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "xmlread/charbuf.h"
#include "xmlread/decoders.h"
#include "xmlread/streams.h"
#include "xmlread/textbytes.h"
#include "xmlutils/exception.h"
#include "xmlutils/names.h"
#include "xmlutils/object.h"

namespace skarvel {

class TXMLTextReader;
class TEntityDecl;
class TXMLDecodingSource;

// A set of 8-bit codes; only units below #xFF can be members.
struct TSetOfChar {
  uint32_t Bits[8] = {};
  // The members from #x20 to #x7E, each repeated over eight lanes for the text scan's block
  // compares; unused rows hold 0, a unit the scan stops at anyway.
  alignas(16) char16_t Lanes[4][8] = {};
  // False when the set has more such members, or members from #x7F up: the text scan then
  // looks at every unit on its own.
  bool BlockScan = true;
  constexpr TSetOfChar(std::initializer_list<char16_t> Units) {
    int Count = 0;
    for (char16_t U : Units) {
      Bits[U >> 5] |= 1u << (U & 31);
      if (U >= 0x7F || (U >= 0x20 && Count == 4)) {
        BlockScan = false;
      } else if (U >= 0x20) {
        for (char16_t& Lane : Lanes[Count])
          Lane = U;
        ++Count;
      }
    }
  }
  bool Contains(char16_t U) const { return U < 0xFF && ((Bits[U >> 5] >> (U & 31)) & 1); }
};

enum TXMLSourceKind : uint8_t {
  skNone,            // an ordinary source
  skInternalSubset,  // holds the document's internal DTD subset while it is read
  skManualPop,       // left only when the reader pops it explicitly
};

// The string source: reads a string in place. The caller keeps the string alive and unchanged
// while the source exists; the source never writes through FBuf.
class TXMLCharSource : public TObject {
public:
  explicit TXMLCharSource(const DOMString& AData);
  explicit TXMLCharSource(DOMString&&) = delete;  // the text must outlive the source
  ~TXMLCharSource() override = default;
  TXMLCharSource(const TXMLCharSource&) = delete;
  TXMLCharSource& operator=(const TXMLCharSource&) = delete;

  // True when unread units are available afterwards.
  virtual bool Reload();
  // Called with FBuf on a line-end unit: counts the line (and normalises it in decoding sources).
  virtual void NewLine();
  // Appends the units up to the first unit of Delim to ToFill and returns that unit, leaving
  // FBuf on it; sets *NonWhite when a non-whitespace unit was passed. Delim must contain 0.
  virtual char16_t SkipUntil(TWideCharBuf& ToFill, const TSetOfChar& Delim, bool* NonWhite = nullptr);
  // Start-of-input processing once the source is pushed.
  virtual void Initialize();
  virtual bool SetEncoding(const std::string& AEncoding);
  // The encoding a byte-order mark fixed ("UTF-8", "UTF-16LE" or "UTF-16BE") when AEncoding
  // names another one; empty otherwise.
  virtual std::string MarkContradiction(const std::string& AEncoding) const;
  // The byte offset in the source's input of the unit at P, a position at or after FBuf in the
  // buffer; -1 when the source cannot tell (a string source has no bytes). Decoding sources
  // answer only once TrackOffsets was called, before Initialize.
  virtual int64_t ByteOffset(const char16_t* P);
  virtual void TrackOffsets() {}

  // FSystemID, or the nearest one down the source stack.
  DOMString GetSystemID() const;
  // Consumes the next units if they equal S.
  bool Matches(std::u16string_view S);
  void NextChar() {
    if (++FBuf >= FBufEnd)
      Reload();
  }

  // The column of the current position: units from the last line end to FBuf.
  int32_t Column() const {
    // The distance is a whole number of units: halving it is a shift.
    return static_cast<int32_t>((reinterpret_cast<intptr_t>(FBuf) - LFPos) >> 1);
  }
  // Makes P (usually the line-end unit just passed) the column origin.
  void SetColumnOrigin(const char16_t* P) { LFPos = reinterpret_cast<intptr_t>(P); }
  // Makes the current position count as column Col of the current line.
  void SetColumn(int32_t Col) {
    LFPos = reinterpret_cast<intptr_t>(FBuf) - intptr_t(Col) * intptr_t(sizeof(char16_t));
  }

  char16_t* FBuf = nullptr;     // current read position
  char16_t* FBufEnd = nullptr;  // end of the valid units; *FBufEnd == 0
  TXMLTextReader* FReader = nullptr;
  TXMLCharSource* FParent = nullptr;
  TEntityDecl* FEntity = nullptr;
  // This source as the decoding source over a file's or stream's bytes, or nothing for text
  // in memory: the counting of expansion asks at every reference, so it is no cast.
  TXMLDecodingSource* FDecoding = nullptr;
  int32_t FLineNo = 1;
  // The column origin, held as an address: after a reload it may lie before the buffer, and
  // only its distance to FBuf is ever used.
  intptr_t LFPos = 0;
  bool FXML11Rules = false;
  DOMString FSystemID;
  uint32_t FCharCount = 0;
  int32_t FStartNesting = 0;
  TXMLVersion FXMLVersion = xmlVersionUnknown;
  DOMString FXMLEncoding;
  TXMLSourceKind Kind = skNone;
  // The source's entity in the document's position table, once looked up, as the bits of a
  // packed position (TNodePositions::EntityBits), which never have the lowest bit set.
  uint64_t FPositionEntity = NoPositionEntity;
  static constexpr uint64_t NoPositionEntity = 1;

protected:
  TXMLCharSource() = default;
};

// A source that decodes bytes into its own buffer of 2048 units.
class TXMLDecodingSource : public TXMLCharSource {
public:
  static constexpr int32_t BufUnits = 2048;
  // The most bytes a decoder may leave unconsumed as the start of a sequence that more input
  // would complete; FetchData keeps that many in front of the next block.
  static constexpr int32_t MaxHeldBytes = 12;

  TXMLDecodingSource();
  ~TXMLDecodingSource() override;

  bool Reload() override;
  void NewLine() override;
  char16_t SkipUntil(TWideCharBuf& ToFill, const TSetOfChar& Delim, bool* NonWhite = nullptr) override;
  void Initialize() override;
  bool SetEncoding(const std::string& AEncoding) override;
  std::string MarkContradiction(const std::string& AEncoding) const override;
  int64_t ByteOffset(const char16_t* P) override;
  void TrackOffsets() override { FTrackOffsets = true; }

  // Reports a fatal error where decoding stopped: at the end of the units decoded so far.
  [[noreturn]] void DecodingError(const std::string& Msg);

  // Text in UTF-8 content read from the bytes. With FStopAtText set (by the reader, when
  // nothing it records needs such text's units), a refill inside the root element ends after
  // the first character (or character or predefined reference) of text that follows a ">":
  // the units from FTextPrefix to the end of the buffer are then whitespace and that
  // character or reference, and the bytes from FTextStop on the rest of the text.
  bool FStopAtText = false;
  bool TextBytesFollow() const { return FTextStop != nullptr && FTextStop == FCharBuf && FBuf >= FTextPrefix; }
  // With TextBytesFollow: appends the units up to the end of the buffer and the characters that
  // follow in the bytes to Out, counting lines and columns, as far as they are plain text (up
  // to markup, a reference, a ">", a CR, or anything that is no allowed character), and
  // refills the buffer from there.
  void ScanTextBytes(TTextBytes& Out);

  const uint8_t* FCharBuf = nullptr;  // the input bytes not yet decoded
  const uint8_t* FCharBufEnd = nullptr;
  char16_t* FBufStart = nullptr;
  TDecoder FDecoder;
  std::string FFixedUCS2;  // "UTF-16BE" or "UTF-16LE" when a byte-order mark fixed it
  bool FUTF8Mark = false;  // the input began with the UTF-8 byte-order mark
  uint32_t FDecodedCount = 0;  // units decoded from the bytes so far: the text's own length
  // How far Reload may fill the buffer: 6 units while the start of input is examined, 3 while
  // the XML or text declaration is read (so that at most three units are decoded with the
  // provisional decoder when the declared encoding takes over), 2047 afterwards.
  int32_t FBufSize = BufUnits - 1;
  int64_t FDecodedBytes = 0;  // input bytes consumed by the decoder so far

  // How many input bytes a unit stood for. UTF-8 takes a count over the units; decoders
  // registered for other encodings set ubUnknown, unless they decode one byte a unit.
  enum TUnitBytes : uint8_t { ubUTF8, ubOne, ubTwo, ubUnknown };
  TUnitBytes FUnitBytes = ubUTF8;

protected:
  // Makes more input bytes available; nothing here.
  virtual void FetchData() {}

private:
  // UTF-8 offsets, counted once over the units each refill brings: the unit at FBufStart lies
  // at byte FWindowOffset, and FExtraBytes[I] holds the bytes beyond one a unit of the buffer's
  // units before unit I (line ends later normalised in place keep their count).
  int64_t UTF8Offset(const char16_t* P) const {
    ptrdiff_t I = P - FBufStart;
    return FWindowOffset + I + FExtraBytes[I];
  }
  void CountUnits(ptrdiff_t From);
  // Whether a refill now may stop where text begins.
  bool MayStopAtText() const;
  const uint8_t* FTextStop = nullptr;
  const char16_t* FTextPrefix = nullptr;
  // Documents of short text give no stop: after refills that found none, the next ones, up to
  // 31 after five in a row, do not look.
  uint8_t FStopMisses = 0;
  uint8_t FStopWait = 0;
  bool FTrackOffsets = false;
  int64_t FWindowOffset = 0;
  uint16_t FExtraBytes[BufUnits + 1] = {};

  bool IsLineEnd(char16_t C) const { return C == u'\n' || C == u'\r' || (FXML11Rules && (C == 0x85 || C == 0x2028)); }
};

// A decoding source over a byte stream, read 4096 bytes at a time.
class TXMLStreamInputSource : public TXMLDecodingSource {
public:
  static constexpr int32_t Capacity = 4096;

  // Reads the first block at once; frees the stream when destroyed if AOwnStream.
  TXMLStreamInputSource(TStream* AStream, bool AOwnStream);
  ~TXMLStreamInputSource() override;

  uint8_t* FAllocated = nullptr;  // Capacity + 16 bytes; blocks land at offset MaxHeldBytes
  TStream* FStream;
  int32_t FCapacity = Capacity;
  bool FOwnStream;
  bool FEof = false;
  int64_t FBytesRead = 0;  // from the stream so far

protected:
  void FetchData() override;
};

}  // namespace skarvel
