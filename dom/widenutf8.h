// Decoding the packed UTF-8 of dom/packedtext.h into units. Reading text by value spends most of
// its time here, so processors with AVX2 get a decoder of their own, chosen once.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define SKARVEL_WIDEN_AVX2 1
#endif

namespace skarvel {

// Writes the Length units encoded from P on to D and returns the end of their bytes. The bytes
// are as PackUnits writes them: a unit in one to three bytes, a surrogate pair in four; none
// past that end is read.
const uint8_t* WidenUTF8(const uint8_t* P, char16_t* D, size_t Length);

// The decoders WidenUTF8 chooses from, for the tests: one for every processor, and one to be
// called only where HasAVX2() says so.
const uint8_t* WidenUTF8Portable(const uint8_t* P, char16_t* D, size_t Length);
#if SKARVEL_WIDEN_AVX2
const uint8_t* WidenUTF8AVX2(const uint8_t* P, char16_t* D, size_t Length);
bool HasAVX2();
#endif

}  // namespace skarvel
