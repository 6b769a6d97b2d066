// The canonical form of the W3C XML conformance suite's output files, written from a loaded
// document: UTF-8 without a declaration (except "<?xml version="1.1"?>" for XML 1.1) or final
// newline, attributes sorted by code point, entity references expanded, CDATA sections as
// escaped text, comments and whitespace outside the root dropped, and a DOCTYPE block listing
// the notations when the document type declares any.
#pragma once

#include <string>

namespace skarvel {

class TDOMDocument;

std::string WriteCanonical(TDOMDocument* Doc);

}  // namespace skarvel
