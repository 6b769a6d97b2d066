// TWideCharBuf: the growable buffer of UTF-16 code units the reader scans names, text and
// values into. Not zero-terminated; its owner releases it with BufRelease.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace skarvel {

struct TWideCharBuf {
  char16_t* Buffer = nullptr;
  int32_t Length = 0;     // units in use
  int32_t MaxLength = 0;  // units allocated
};

// Zero-filled storage of Capacity units, Length 0 (any previous storage is released).
void BufAllocate(TWideCharBuf& ABuffer, int32_t Capacity);
void BufRelease(TWideCharBuf& ABuffer);
// Makes room for one more unit; BufAppend's slow path.
void BufGrow(TWideCharBuf& ABuffer);

inline void BufAppend(TWideCharBuf& ABuffer, char16_t Ch) {
  if (ABuffer.Length >= ABuffer.MaxLength)
    BufGrow(ABuffer);
  ABuffer.Buffer[ABuffer.Length++] = Ch;
}

// Makes room for Count more units and one spare; BufAppendChunk's slow path.
void BufGrowFor(TWideCharBuf& ABuffer, int64_t Count);
// Starts the buffer over, Length 0, in a new block with room for Count units and one spare,
// for units that pointers still refer to; returns the old block, for the caller to free.
char16_t* BufMoveOn(TWideCharBuf& ABuffer, int64_t Count);

// Appends the units from PStart up to PEnd; leaves at least one free unit behind them.
inline void BufAppendChunk(TWideCharBuf& ABuffer, const char16_t* PStart, const char16_t* PEnd) {
  ptrdiff_t Len = PEnd - PStart;
  if (Len <= 0)
    return;
  if (ABuffer.MaxLength - ABuffer.Length <= Len)
    BufGrowFor(ABuffer, Len);
  std::memcpy(ABuffer.Buffer + ABuffer.Length, PStart, static_cast<size_t>(Len) * sizeof(char16_t));
  ABuffer.Length += static_cast<int32_t>(Len);
}

// Whether the Length units at A and at B are the same. It serves the short names the reader
// compares in place, where a loop costs less than a call; it reads no further than the first
// difference, so the 0 after a buffer's last unit stops it there.
inline bool SameUnits(const char16_t* A, const char16_t* B, size_t Length) {
  for (size_t I = 0; I < Length; ++I)
    if (A[I] != B[I])
      return false;
  return true;
}

// SameUnits for A in a buffer that holds at least Length units from A on: four units at a
// time, the last four overlapping those before unless Length is a multiple of four.
inline bool SameUnitsWithin(const char16_t* A, const char16_t* B, size_t Length) {
  if (Length < 4)
    return SameUnits(A, B, Length);
  uint64_t X;
  uint64_t Y;
  for (size_t I = 0; I + 4 < Length; I += 4) {
    std::memcpy(&X, A + I, sizeof X);
    std::memcpy(&Y, B + I, sizeof Y);
    if (X != Y)
      return false;
  }
  std::memcpy(&X, A + Length - 4, sizeof X);
  std::memcpy(&Y, B + Length - 4, sizeof Y);
  return X == Y;
}

// Sets S to the Length units at P. The reader's strings keep their capacity from one use to
// the next, and appending to a cleared one is a plain copy, where assign takes the general
// replace path.
inline void SetUnits(std::u16string& S, const char16_t* P, size_t Length) {
  S.clear();
  S.append(P, Length);
}

bool BufEquals(const TWideCharBuf& ABuffer, std::u16string_view S);
// Trims #x20 at both ends and collapses runs of #x20 in place; Modified tells whether the
// length changed.
void BufNormalize(TWideCharBuf& ABuffer, bool& Modified);

}  // namespace skarvel
