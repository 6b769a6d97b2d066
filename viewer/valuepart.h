// The first part of a node's value, read without copying the rest: a text node may hold tens
// of megabytes, and the details show only what fits on the screen until more is asked for.
#pragma once

#include <cstddef>

#include "xmlutils/exception.h"

namespace skarvel {

class TDOMNode;

// Up to Count units from the start of the node's value (GetNodeValue); Length is set to the
// whole value's length.
DOMString NodeValuePart(TDOMNode* Node, size_t Count, size_t& Length);

}  // namespace skarvel
