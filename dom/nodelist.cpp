/*
 * Answers count and index reads from a cached vector, after comparing its stored revision with the
 * node's and, if they differ, walking the subtree again through the virtual filter.
 */
#include "dom/nodelist.h"

#include "dom/document.h"

namespace skarvel {

// One less than the current revision, wrapping at 0, never equals it, so the first read builds the
// list.
TDOMNodeList::TDOMNodeList(TDOMNode* ANode) : FNode(ANode), FRevision(ANode->GetRevision() - 1) {}

TDOMNodeList::~TDOMNodeList() {
  // A node's child list, deleted by someone else than the node, leaves the document's table.
  if (FNode == nullptr || !FNode->HasFlag(nfChildList))
    return;
  auto& Lists = FNode->OwnerDocument()->FChildLists;
  auto It = Lists.find(FNode);
  // Another list on the same node may be destroyed here; only the registered one may clear the
  // entry and flag.
  if (It != Lists.end() && It->second == this) {
    Lists.erase(It);
    FNode->ExcludeFlag(nfChildList);
  }
}

void TDOMNodeList::Update() {
  if (FRevision != FNode->GetRevision())
    BuildList();
}

uint32_t TDOMNodeList::GetCount() {
  Update();
  return uint32_t(FList.size());
}

TDOMNode* TDOMNodeList::GetItem(uint32_t Index) {
  Update();
  return Index < FList.size() ? FList[Index] : nullptr;
}

TFilterResult TDOMNodeList::NodeFilter(TDOMNode*) { return frNorecurseTrue; }

void TDOMNodeList::BuildList() {
  FList.clear();
  FRevision = FNode->GetRevision();
  TDOMNode* Current = FNode->GetFirstChild();
  while (Current != nullptr) {
    TFilterResult Filter = NodeFilter(Current);
    if (Filter == frTrue || Filter == frNorecurseTrue)
      FList.push_back(Current);
    TDOMNode* Next = nullptr;
    if (Filter == frFalse || Filter == frTrue)
      Next = Current->GetFirstChild();
    // Climbs until an ancestor has a next sibling; stopping at FNode keeps the walk off FNode's
    // own siblings and leaves Next null, ending the outer loop.
    while (Next == nullptr && Current != FNode) {
      Next = Current->GetNextSibling();
      if (Next == nullptr)
        Current = Current->GetParentNode();
    }
    Current = Next;
  }
}

}  // namespace skarvel
