// Tree state across a reload, by node path.
#include "viewer/treestate.h"

#include <unordered_set>

#include "xpath/xpath.h"

namespace skarvel {

namespace {

// The node a path names in Doc, the first when it now names several; nothing when it names
// none, or when a prefix in it is no longer bound among Namespaces, those the new document binds.
TDOMNode* NodeAtPath(TDOMDocument* Doc, const TXPathNamespaces& Namespaces, const DOMString& Path) {
  TXPathValue Found;
  try {
    Found = TXPathExpression(Path, Namespaces).Evaluate(Doc);
  } catch (const EXPathError&) {
    return nullptr;
  }
  if (Found.Kind() != xvNodeSet || Found.Nodes().empty())
    return nullptr;
  const TXPathNode& N = Found.Nodes().front();
  return N.IsNamespace() ? N.Owner : N.Node;
}

}  // namespace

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
  const TXPathNamespaces Namespaces = XPathNamespacesInScope(Doc);
  std::unordered_set<TDOMNode*> Seen;
  for (const DOMString& Path : State.Expanded)
    if (TDOMNode* N = NodeAtPath(Doc, Namespaces, Path); N != nullptr && Seen.insert(N).second)
      Out.Expanded.push_back(N);
  if (!State.Selected.empty())
    Out.Selected = NodeAtPath(Doc, Namespaces, State.Selected);
  return Out;
}

}  // namespace skarvel
