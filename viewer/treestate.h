// What a reload keeps of the tree: the expanded nodes and the selection, written down as node
// paths before the old document goes and looked up again in the new one. No Qt.
#pragma once

#include <vector>

#include "dom/dom.h"

namespace skarvel {

struct TTreeState {
  std::vector<DOMString> Expanded;  // paths, in the order given
  DOMString Selected;               // empty for none
};

TTreeState CaptureTreeState(const std::vector<TDOMNode*>& Expanded, TDOMNode* Selected);

// The nodes of Doc at the paths of State that still exist: the expanded ones (in order, each
// once) and the selected one (nothing when it is gone).
struct TRestoredTree {
  std::vector<TDOMNode*> Expanded;
  TDOMNode* Selected = nullptr;
};
TRestoredTree RestoreTreeState(TDOMDocument* Doc, const TTreeState& State);

}  // namespace skarvel
