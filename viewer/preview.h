// The short preview the tree shows after a node's name: an element's text or first attributes,
// or a character node's data, on one line and cut short. It reads only the part it shows.
#pragma once

#include <cstddef>

#include "xmlutils/exception.h"

namespace skarvel {

class TDOMNode;

// About this many units of a preview are shown; a longer one ends in "…".
constexpr size_t PreviewLength = 100;

// For an element whose only child is text or CDATA, that text; for another element its
// attributes as name="value"; for text, CDATA, comments and processing instructions their data,
// for an attribute (in a list of query results) its value; otherwise nothing. Whitespace runs become one space, and the ends are trimmed.
DOMString NodePreview(TDOMNode* Node);

}  // namespace skarvel
