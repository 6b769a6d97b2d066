// What every fuzz target shares: the errors the library reports by design, which a target
// lets pass, and the base URI of fuzzed documents.
#pragma once

#include <string>

#include "dom/dom.h"
#include "xmlread/xmlread.h"

namespace skarvel::fuzz {

// A base URI inside the conformance suite, so that relative system identifiers in the fuzzed
// text can reach the suite's entities and DTDs.
inline std::string BaseURI() {
  return "file://" SKARVEL_XMLCONF "/xmltest/valid/sa/fuzz.xml";
}

}  // namespace skarvel::fuzz
