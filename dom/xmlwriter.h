// Writing a node as XML text: the node and its subtree as markup that reads back as the same
// nodes. The viewer's Copy uses it.
#pragma once

#include "dom/node.h"

namespace skarvel {

// The markup of Node and its subtree. Attributes come in the order the reader delivered them
// while the element still keeps them packed, in the attribute map's order otherwise; only
// specified attributes are written (defaults come back from the DTD). Markup characters and
// the characters a reader would normalise away are escaped, entity references stay
// references, and CDATA sections stay sections (a "]]>" inside one is split over two). A
// document gives its children, one a line; an attribute gives name="value".
DOMString WriteNodeXML(TDOMNode* Node);

}  // namespace skarvel
