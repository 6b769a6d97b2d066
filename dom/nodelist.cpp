#include "dom/nodelist.h"

#include "dom/element.h"

namespace skarvel {

TDOMNodeList::TDOMNodeList(TDOMNode* ANode) : FNode(ANode), FRevision(ANode->GetRevision() - 1) {}

TDOMNodeList::~TDOMNodeList() {
  if (FNode == nullptr)
    return;
  if (FNode->GetNodeType() == ATTRIBUTE_NODE) {
    // An attribute with a list has its children's block.
    TDOMNodeList*& Slot = static_cast<TDOMAttr*>(FNode)->FAttrChildren->Nodes;
    if (Slot == this)
      Slot = nullptr;
  } else if (IsContainerKind(FNode->GetNodeType())) {
    auto* Container = static_cast<TDOMNode_WithChildren*>(FNode);
    if (Container->FChildNodes == this)
      Container->FChildNodes = nullptr;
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
    while (Next == nullptr && Current != FNode) {
      Next = Current->GetNextSibling();
      if (Next == nullptr)
        Current = Current->GetParentNode();
    }
    Current = Next;
  }
}

}  // namespace skarvel
