// Locale-independent string helpers: UTF-16/UTF-8 conversion, message formatting with %s and
// %d, ASCII case-insensitive comparison and strict integer parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <initializer_list>

#include "xmlutils/exception.h"

namespace skarvel {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string UTF16ToUTF8(const char16_t* P, size_t Len);
// Appends the UTF-8 form of the Len units at P to Out, as UTF16ToUTF8 makes it.
void AppendUTF16AsUTF8(std::string& Out, const char16_t* P, size_t Len);
inline std::string UTF16ToUTF8(std::u16string_view S) { return UTF16ToUTF8(S.data(), S.size()); }

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
DOMString UTF8ToUTF16(std::string_view S);

// ASCII-only conversion for texts known to be ASCII (names of encodings, keywords); other
// units become '?'.
std::string AsciiOf(std::u16string_view S);

// One argument of Format: a text for %s or an integer for %d.
struct FormatArg {
  FormatArg(std::string_view S) : Text(S) {}
  FormatArg(const char* S) : Text(S) {}
  FormatArg(const std::string& S) : Text(S) {}
  template <typename N, typename = std::enable_if_t<std::is_integral_v<N>>>
  FormatArg(N Value) : Text(std::to_string(Value)) {}
  std::string Text;
};

// Replaces each %s and %d of Fmt by the next argument, in order; "%%" gives "%".
// Example: Format("line %d: %s", {3, "bad"}).
std::string Format(std::string_view Fmt, std::initializer_list<FormatArg> Args);

// ASCII case-insensitive equality.
bool SameText(std::string_view A, std::string_view B);

// Strict decimal integer: optional sign and digits only; raises EConvertError otherwise or
// on overflow of 32 bits.
int32_t StrToInt(std::string_view S);

}  // namespace skarvel
