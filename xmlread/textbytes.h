// TTextBytes: text read straight from UTF-8 input, kept as its UTF-8 bytes with what the packed
// forms of the document's data arena need to know, so that a text node's packed data is written
// from the bytes without making UTF-16 units of them first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dom/packedtext.h"
#include "xmlread/charbuf.h"

namespace skarvel {

// Writes the UTF-8 form of the character C at W; returns the end of what it wrote.
inline uint8_t* PutUTF8(uint8_t* W, uint32_t C) {
  if (C < 0x80) {
    *W++ = uint8_t(C);
  } else if (C < 0x800) {
    *W++ = uint8_t(0xC0 | C >> 6);
    *W++ = uint8_t(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    *W++ = uint8_t(0xE0 | C >> 12);
    *W++ = uint8_t(0x80 | ((C >> 6) & 0x3F));
    *W++ = uint8_t(0x80 | (C & 0x3F));
  } else {
    *W++ = uint8_t(0xF0 | C >> 18);
    *W++ = uint8_t(0x80 | ((C >> 12) & 0x3F));
    *W++ = uint8_t(0x80 | ((C >> 6) & 0x3F));
    *W++ = uint8_t(0x80 | (C & 0x3F));
  }
  return W;
}

class TTextBytes {
public:
  TTextBytes() = default;
  ~TTextBytes();
  TTextBytes(const TTextBytes&) = delete;
  TTextBytes& operator=(const TTextBytes&) = delete;

  void Clear() {
    FLength = 0;
    FUnits = 0;
    FBeyondASCII = false;
    FBeyondLatin1 = false;
  }
  // Room for Count more bytes at the pointer returned, written there and taken by Commit.
  uint8_t* Reserve(size_t Count) {
    if (FCapacity - FLength < Count)
      Grow(Count);
    return FData + FLength;
  }
  // Takes the bytes written up to End, well-formed UTF-8 of Units units; BeyondASCII tells
  // whether they hold a unit from #x80 up, BeyondLatin1 one from #x100 up.
  void Commit(const uint8_t* End, size_t Units, bool BeyondASCII, bool BeyondLatin1) {
    FLength = size_t(End - FData);
    FUnits += Units;
    FBeyondASCII |= BeyondASCII;
    FBeyondLatin1 |= BeyondLatin1;
  }
  // The last two bytes written, as ASCII: whether they are "]]".
  bool EndsWithBrackets(const uint8_t* End) const { return End - FData >= 2 && End[-1] == ']' && End[-2] == ']'; }

  size_t Units() const { return FUnits; }
  // The form PackUnits gives the same units, and the bytes it takes.
  TPackForm Form() const;
  size_t PackedBytes(TPackForm Form) const;
  // Writes the units packed in Form (from Form()) to Out, which has PackedBytes(Form) bytes.
  void WritePacked(TPackForm Form, uint8_t* Out) const;
  // Appends the units to Buf.
  void AppendUnitsTo(TWideCharBuf& Buf) const;

private:
  void Grow(size_t Count);
  // Decodes the bytes to Out, which has room for the units.
  void DecodeTo(char16_t* Out) const;

  uint8_t* FData = nullptr;
  size_t FLength = 0;  // bytes
  size_t FCapacity = 0;
  size_t FUnits = 0;  // UTF-16 units they stand for
  bool FBeyondASCII = false;
  bool FBeyondLatin1 = false;
};

}  // namespace skarvel
