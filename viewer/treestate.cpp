// Tree state across a reload, by node path.
#include "viewer/treestate.h"

#include <unordered_set>

namespace skarvel {

TTreeState CaptureTreeState(const std::vector<TDOMNode*>& Expanded, TDOMNode* Selected) {
  TTreeState State;
  TNodePathBuilder Paths;  // one pass over each parent's children serves all its nodes
  for (TDOMNode* N : Expanded)
    State.Expanded.push_back(Paths.GetPath(N));
  if (Selected != nullptr)
    State.Selected = Paths.GetPath(Selected);
  return State;
}

TRestoredTree RestoreTreeState(TDOMDocument* Doc, const TTreeState& State) {
  TRestoredTree Out;
  std::unordered_set<TDOMNode*> Seen;
  for (const DOMString& Path : State.Expanded)
    if (TDOMNode* N = FindNodeByPath(Doc, Path); N != nullptr && Seen.insert(N).second)
      Out.Expanded.push_back(N);
  if (!State.Selected.empty())
    Out.Selected = FindNodeByPath(Doc, State.Selected);
  return Out;
}

}  // namespace skarvel
