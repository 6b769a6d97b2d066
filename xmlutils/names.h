// XML name classes of XML 1.0 (fourth edition, Appendix B) and XML 1.1, held as two-level bit
// tables that the reader's name scanner indexes directly, and the name tests built on them.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xmlutils/exception.h"

namespace skarvel {

enum TXMLVersion : uint8_t { xmlVersionUnknown, xmlVersion10, xmlVersion11 };

// The version texts, indexed by TXMLVersion.
inline constexpr std::u16string_view XMLVersionStr[] = {u"", u"1.0", u"1.1"};

// The page pool: 256 bits a page, bit lo in bit (lo mod 32) of word (lo div 32). Page 0 is
// empty, page 1 full; the XML 1.0 partial pages come next, then those only XML 1.1 needs.
inline constexpr int NamingBitmapPages = 49;
extern const std::array<std::array<uint32_t, 8>, NamingBitmapPages> NamingBitmap;

// XML 1.0 page-index array: bytes 0-255 give the name-start page of each high byte, bytes
// 256-511 the name-character page. The colon is in neither class.
extern const std::array<uint8_t, 512> NamePages;

// The XML 1.1 page-index array, same layout; always the same address.
const uint8_t* Xml11NamePages();

// Class tests of one code unit against a page-index array (NamePages.data() or
// Xml11NamePages()): two table reads and a bit test.
inline bool IsNameStartUnit(const uint8_t* Pages, char16_t C) {
  return (NamingBitmap[Pages[C >> 8]][(C >> 5) & 7] >> (C & 31)) & 1;
}
inline bool IsNameCharUnit(const uint8_t* Pages, char16_t C) {
  return (NamingBitmap[Pages[256 + (C >> 8)]][(C >> 5) & 7] >> (C & 31)) & 1;
}

// The white space of the XML grammar (S): space, tab, carriage return and line feed. XPath
// and the viewer's readings of markup take the same four.
constexpr bool IsXmlSpace(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }

// True when Value[Index] is a high surrogate #xD800-#xDB7F followed by a low surrogate; then
// Index is left on the low surrogate. A high surrogate moves Index by one whatever follows, so
// the unit after it must be readable (a sentinel-terminated buffer).
bool IsXml11Char(const char16_t* Value, size_t& Index);
// The same on a string with a 1-based Index; a high surrogate in the last position is false.
bool IsXml11Char(const DOMString& Value, size_t& Index);

// Names and name tokens; the colon is admitted anywhere, and under XML 1.1 surrogate pairs of
// planes 1 to 14. Lists are separated by #x20 only.
bool IsXmlName(const char16_t* Value, size_t Len, bool Xml11 = false);
bool IsXmlName(const DOMString& Value, bool Xml11 = false);
// IsXmlName(u"literal", true) would otherwise pick the counted form with a length of 1.
template <typename TFlag>
  requires std::same_as<TFlag, bool>
bool IsXmlName(const char16_t* Value, TFlag Xml11) = delete;
bool IsXmlNames(const DOMString& Value, bool Xml11 = false);
bool IsXmlNmToken(const DOMString& Value, bool Xml11 = false);
bool IsXmlNmTokens(const DOMString& Value, bool Xml11 = false);

// When the value begins or ends with #x20, strips every unit up to #x20 from both ends; then
// collapses each run of #x20 into one. Other whitespace inside is kept.
void NormalizeSpaces(DOMString& Value);

}  // namespace skarvel
