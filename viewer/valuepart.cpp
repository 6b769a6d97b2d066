// Parts of node values.
#include "viewer/valuepart.h"

#include <algorithm>

#include "dom/dom.h"

namespace skarvel {

// Reads the start of a node's value and reports its full length. Character data is copied only up
// to Count; other kinds build the whole value and cut it, never padding a shorter one.
DOMString NodeValuePart(TDOMNode* Node, size_t Count, size_t& Length) {
  switch (Node->GetNodeType()) {
    case TEXT_NODE:
    case CDATA_SECTION_NODE:
    case COMMENT_NODE: {
      const auto* Data = static_cast<TDOMCharacterData*>(Node);
      DOMString Part;
      Data->AppendDataTo(Part, 0, Count);
      Length = Data->GetLength();
      return Part;
    }
    default: {
      DOMString Value = Node->GetNodeValue();
      Length = Value.size();
      Value.resize(std::min(Length, Count));
      return Value;
    }
  }
}

}  // namespace skarvel
