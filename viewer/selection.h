// Putting the window's selection on a node found elsewhere (by a search, by a path).
#pragma once

#include "viewer/widgets.h"
#include "xmlutils/exception.h"

namespace skarvel {

class TDOMNode;
class TSkarvelWindow;

// Selects Node in the window's tree as a click would, and then the attribute row named
// AttrName when one is given. Item is Node's tree item when the caller knows it; otherwise
// the tree is searched. An attribute node stands for its element and its own row.
void SelectNode(TSkarvelWindow& Window, TDOMNode* Node, const DOMString* AttrName = nullptr,
                TTreeItem Item = tiNone);

}  // namespace skarvel
