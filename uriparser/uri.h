// URIs split into their parts and built back, percent-escapes, and relative references
// resolved against a base. All functions are stateless; bytes are compared as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xmlutils/exception.h"

namespace skarvel {

// A set of bytes, as given to Escape.
class TSysCharSet {
public:
  constexpr TSysCharSet() = default;
  // The set of every byte of Chars plus the ASCII letters and digits when Alnum is set.
  constexpr TSysCharSet(std::string_view Chars, bool Alnum) {
    for (char C : Chars) Include(static_cast<unsigned char>(C));
    if (Alnum)
      for (unsigned C = 0; C < 256; ++C)
        if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z')) Include(C);
  }
  constexpr bool Contains(unsigned char C) const { return (FBits[C >> 6] >> (C & 63)) & 1; }
  constexpr TSysCharSet Complement() const {
    TSysCharSet Result;
    for (int I = 0; I < 4; ++I) Result.FBits[I] = ~FBits[I];
    return Result;
  }

private:
  constexpr void Include(unsigned C) { FBits[C >> 6] |= uint64_t(1) << (C & 63); }
  uint64_t FBits[4] = {0, 0, 0, 0};
};

// What EncodeURI leaves unescaped: the unreserved characters, the sub-delimiters, ':', '@'
// and '/'.
inline constexpr TSysCharSet PathSafeChars{"-._~!$&'()*+,;=:@/", true};

struct TURI {
  std::string Scheme;
  std::string UserName;
  std::string Password;
  std::string Host;
  uint16_t Port = 0;       // 0: none
  std::string Path;        // directory part, ending with '/' when not empty; decoded
  std::string Segment;     // last path segment; decoded
  std::string Query;       // without '?'; decoded
  std::string Fragment;    // without '#'; decoded
  bool AuthorityPresent = false;
};

// Every byte not in Allowed becomes '%' and two uppercase hexadecimal digits.
std::string Escape(const std::string& S, const TSysCharSet& Allowed);

// The value of a hexadecimal digit; 0 for anything else.
int HexValue(char C);

// Decodes every '%' and the two characters after it; a '%' with fewer than two characters
// left is copied as it stands.
std::string Unescape(std::string_view S);

// A non-numeric port raises EConvertError.
TURI ParseURI(std::string_view URI, std::string_view DefaultScheme, uint16_t DefaultPort);
TURI ParseURI(std::string_view URI);

std::string EncodeURI(const TURI& URI);

// Removes "." and ".." segments in place, in time linear in the length of the path. A ".."
// removes the segment before it; in a relative path that may be the first one ("a/../b" gives
// "b"), but a leading "." or ".." stays, and so does every ".." that follows it ("../../x").
void RemoveDotSegments(std::string& Path);

// False, with Result empty, when neither string has a scheme.
bool ResolveRelativeURI(const std::string& Base, const std::string& Relative, std::string& Result);
bool ResolveRelativeURI(const DOMString& Base, const DOMString& Relative, DOMString& Result);

}  // namespace skarvel
