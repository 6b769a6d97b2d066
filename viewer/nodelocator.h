// The map between places in the source view and the nodes of a document loaded with node
// positions: the innermost node at a line and column, and the stretch of text a node's own
// markup takes. Only nodes read from the document's own text take part (not the copies under
// entity references, nor nodes of external entities). No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skarvel {

class TDOMNode;
class TDOMDocument;
class TSourceText;

// A place in the text: line from 1, column in UTF-16 units from 1, as the reader counts them.
struct TSourcePlace {
  int64_t Line = 1;
  int32_t Column = 1;
  auto operator<=>(const TSourcePlace&) const = default;
};

class TNodeLocator {
public:
  // Doc must have been read with positions; the locator refers to its nodes and must not
  // outlive it.
  TNodeLocator(TDOMDocument* Doc, const TSourceText& Text);

  // The innermost node whose text holds Place: an element from its "<" to the ">" of its end
  // tag, other nodes over their own markup or text. Nothing before the first node or after
  // the root element.
  TDOMNode* NodeAt(TSourcePlace Place) const;
  // Where the node's own markup starts and ends (end exclusive): for an element its start
  // tag. False for a node without a place in the text.
  bool Extent(TDOMNode* Node, TSourcePlace& Start, TSourcePlace& End) const;
  size_t NodeCount() const { return FNodes.size(); }

private:
  bool Knows(const TDOMNode* Node) const;

  const TSourceText& FText;
  std::vector<TDOMNode*> FNodes;  // in the order of their starts
};

}  // namespace skarvel
