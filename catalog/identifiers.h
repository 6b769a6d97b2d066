// The forms in which catalogs compare identifiers: public identifiers with their whitespace
// normalised, public identifiers wrapped as urn:publicid: URNs, and system identifiers and
// URIs with the characters that URIs may not hold percent-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skarvel {

// Runs of space, tab, CR and LF become one space; leading and trailing ones go.
std::string NormalizePublicID(std::string_view ID);

// The public identifier that a urn:publicid: URN (the prefix in any case) stands for, or
// nothing when ID is not such a URN.
std::optional<std::string> UnwrapPublicIDURN(std::string_view ID);

// Control characters, space, '<', '>', '"', '{', '}', '|', '\', '^', '`' and every byte from
// 128 up are percent-encoded, so that a written and an escaped form compare equal.
std::string NormalizeSystemID(std::string_view ID);

}  // namespace skarvel
