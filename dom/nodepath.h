// Node paths: where a node sits in its document, written as an XPath location path
// (/catalog/book[2]/title, /a/text()[3], /a/@id) that selects it again. The viewer's status bar
// and skarvel-dump's query output share these.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "dom/node.h"

namespace skarvel {

// Paths follow XPath's view of the tree: entity references are transparent (their content
// counts where it appears), adjacent text and CDATA nodes are one text() step, and an element
// step names the element as written. A step carries its position [n] among siblings of the same
// kind and name only when there are several. A document type or entity reference node has no
// step of its own and gets the path of its parent; a node outside a document's tree gets "".
class TNodePathBuilder {
public:
  DOMString GetPath(TDOMNode* Node);

private:
  struct TStep {
    uint32_t Position;  // among the siblings with the same test, from 1
    bool Numbered;      // whether there are several such siblings
  };
  // Fills FSteps for every path child of Parent in one pass over them.
  void NumberChildren(TDOMNode* Parent);
  void AppendStep(DOMString& Path, TDOMNode* Node);

  // Built per parent on first use, so the paths of many nodes cost one pass per parent.
  std::unordered_map<const TDOMNode*, TStep> FSteps;
};

// The path of one node; TNodePathBuilder serves many.
DOMString GetNodePath(TDOMNode* Node);

}  // namespace skarvel
