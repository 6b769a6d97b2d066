// Growth and normalisation of TWideCharBuf. Sizes are checked in 64 bits so that a huge value
// or text fails cleanly instead of wrapping the 32-bit counts.
#include "xmlread/charbuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace skarvel {

// Manages the storage behind TWideCharBuf: growth by doubling up to a fixed ceiling, comparison
// and in-place space normalisation. Growing through Reallocate may move the block, which
// invalidates pointers into it, while BufMoveOn leaves the old block intact and hands it to the
// caller. Running out of memory or passing the ceiling throws std::bad_alloc.
static constexpr int64_t MaxUnits = std::numeric_limits<int32_t>::max();

static void Reallocate(TWideCharBuf& ABuffer, int64_t NewMax) {
  if (NewMax > MaxUnits)
    NewMax = MaxUnits;
  void* P = std::realloc(ABuffer.Buffer, static_cast<size_t>(NewMax) * sizeof(char16_t));
  // The buffer is changed only after this test, so on failure it still owns its old block.
  if (!P)
    throw std::bad_alloc();
  ABuffer.Buffer = static_cast<char16_t*>(P);
  ABuffer.MaxLength = static_cast<int32_t>(NewMax);
}

void BufAllocate(TWideCharBuf& ABuffer, int32_t Capacity) {
  BufRelease(ABuffer);
  if (Capacity < 1)
    Capacity = 1;
  ABuffer.Buffer = static_cast<char16_t*>(std::calloc(static_cast<size_t>(Capacity), sizeof(char16_t)));
  if (!ABuffer.Buffer)
    throw std::bad_alloc();
  ABuffer.MaxLength = Capacity;
}

void BufRelease(TWideCharBuf& ABuffer) {
  std::free(ABuffer.Buffer);
  ABuffer = TWideCharBuf();
}

void BufGrow(TWideCharBuf& ABuffer) {
  int64_t Old = ABuffer.MaxLength;
  if (Old >= MaxUnits)
    throw std::bad_alloc();
  // An empty buffer starts at 16 units, then goes to 32, 64 and so on.
  Reallocate(ABuffer, Old > 0 ? 2 * Old : 16);
  std::memset(ABuffer.Buffer + Old, 0, static_cast<size_t>(ABuffer.MaxLength - Old) * sizeof(char16_t));
}

void BufGrowFor(TWideCharBuf& ABuffer, int64_t Count) {
  int64_t Needed = ABuffer.Length + Count;
  // Equality is refused too, because the spare unit behind the text must fit under the ceiling.
  // With Length 10 and Count 6, the new capacity is 32.
  if (Needed >= MaxUnits)
    throw std::bad_alloc();
  Reallocate(ABuffer, 2 * Needed);
}

char16_t* BufMoveOn(TWideCharBuf& ABuffer, int64_t Count) {
  if (Count >= MaxUnits)
    throw std::bad_alloc();
  const int64_t Units = std::min(MaxUnits, 2 * std::max<int64_t>(ABuffer.MaxLength, Count));
  auto* Block = static_cast<char16_t*>(std::malloc(static_cast<size_t>(Units) * sizeof(char16_t)));
  if (!Block)
    throw std::bad_alloc();
  char16_t* Old = ABuffer.Buffer;
  // Ownership of the old block passes to the caller here; the units in it are not copied over.
  ABuffer = {Block, 0, static_cast<int32_t>(Units)};
  return Old;
}

bool BufEquals(const TWideCharBuf& ABuffer, std::u16string_view S) {
  return static_cast<size_t>(ABuffer.Length) == S.size() &&
         (S.empty() || std::memcmp(ABuffer.Buffer, S.data(), S.size() * sizeof(char16_t)) == 0);
}

void BufNormalize(TWideCharBuf& ABuffer, bool& Modified) {
  char16_t* Src = ABuffer.Buffer;
  char16_t* End = Src + ABuffer.Length;
  while (Src < End && *Src == u' ')
    ++Src;
  char16_t* Dst = ABuffer.Buffer;
  for (; Src < End; ++Src) {
    // A space is kept only after a unit that is not a space, so at most one is left at the end for
    // the step below. The 7 units of "  a  b " become the 3 of "a b".
    if (*Src != u' ' || (Dst > ABuffer.Buffer && Dst[-1] != u' '))
      *Dst++ = *Src;
  }
  if (Dst > ABuffer.Buffer && Dst[-1] == u' ')
    --Dst;
  int32_t NewLength = static_cast<int32_t>(Dst - ABuffer.Buffer);
  // Units are only ever dropped, never replaced, so an equal length means unchanged text.
  Modified = NewLength != ABuffer.Length;
  ABuffer.Length = NewLength;
}

}  // namespace skarvel
