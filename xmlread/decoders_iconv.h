// Decoders for the encodings the C library's iconv converts: every ISO-8859 part, the Windows
// and DOS code pages, KOI8, the East Asian multi-byte and stateful encodings and more. The
// reader finds them through Decoders, which holds GetIconvDecoder from the start.
#pragma once

#include <string>

#include "xmlread/decoders.h"

namespace skarvel {

// Fills Decoder with an iconv conversion from AEncoding (any letter case, with the C library's
// aliases and a few common ones it lacks) and returns true. An encoding that does not read the
// characters of XML markup as themselves (UTF-16, UTF-7, EBCDIC, ...) is refused: a
// declaration naming it was itself read as ASCII, so the name cannot be right.
bool GetIconvDecoder(const std::string& AEncoding, TDecoder& Decoder);

}  // namespace skarvel
