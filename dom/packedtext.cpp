#include "dom/packedtext.h"

#include <cstring>

namespace skarvel {

bool PackUnits(const char16_t* Text, size_t Length, uint8_t* Out) {
  // Copied a byte a unit while finding out whether every unit fits one; if not, again at two
  // bytes a unit. Most runs are short and fit.
  char16_t Bits = 0;
  for (size_t I = 0; I < Length; ++I) {
    Bits |= Text[I];
    Out[I] = uint8_t(Text[I]);
  }
  if (Bits < 0x100)
    return true;
  std::memcpy(Out, Text, Length * sizeof(char16_t));
  return false;
}

DOMString UnpackUnits(const uint8_t* Data, size_t Length, bool Narrow) {
  if (Narrow)
    return DOMString(Data, Data + Length);
  return DOMString(reinterpret_cast<const char16_t*>(Data), Length);
}

}  // namespace skarvel
