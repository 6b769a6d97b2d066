#include "dom/node.h"

#include <new>

#include "dom/chardata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "dom/nodelist.h"
#include "dom/nodepool.h"
#include "dom/packedtext.h"

namespace skarvel {

namespace {

// Which child kinds each parent kind accepts, one bit per child kind.
constexpr uint32_t KindBit(uint16_t Kind) { return uint32_t(1) << Kind; }
constexpr uint32_t ContentKinds = KindBit(ELEMENT_NODE) | KindBit(TEXT_NODE) |
                                  KindBit(CDATA_SECTION_NODE) | KindBit(ENTITY_REFERENCE_NODE) |
                                  KindBit(PROCESSING_INSTRUCTION_NODE) | KindBit(COMMENT_NODE);

bool IsValidChild(uint16_t ParentKind, uint16_t ChildKind) {
  if (ChildKind > NOTATION_NODE)
    return false;
  uint32_t Accepted = 0;
  switch (ParentKind) {
    case ELEMENT_NODE:
    case ENTITY_REFERENCE_NODE:
    case ENTITY_NODE:
      Accepted = ContentKinds;
      break;
    case ATTRIBUTE_NODE:
      Accepted = KindBit(TEXT_NODE) | KindBit(ENTITY_REFERENCE_NODE);
      break;
    case DOCUMENT_NODE:
      Accepted = KindBit(ELEMENT_NODE) | KindBit(PROCESSING_INSTRUCTION_NODE) |
                 KindBit(COMMENT_NODE) | KindBit(DOCUMENT_TYPE_NODE);
      break;
    default:
      break;
  }
  return (Accepted & KindBit(ChildKind)) != 0;
}

}  // namespace

TDOMNode* TDOMNode::NextInSubtree(const TDOMNode* Root, TDOMNode* Node, bool Descend) {
  if (Descend)
    if (TDOMNode* Child = Node->GetFirstChild())
      return Child;
  while (Node != Root) {
    if (Node->FNextSibling != nullptr)
      return Node->FNextSibling;
    Node = Node->FParentNode;
  }
  return nullptr;
}

// ---- allocation -------------------------------------------------------------------------------

void TDOMNode::operator delete(TDOMNode* Node, std::destroying_delete_t) {
  if (Node->FIsDocument) {
    Node->~TDOMNode();
    ::operator delete(Node);
    return;
  }
  TNodePool* Pool = PoolUnitOf(Node)->Pool;
  Node->~TDOMNode();
  Pool->FreeNode(Node);
}

// ---- release ----------------------------------------------------------------------------------

void TDOMNode::Free() {
  CheckFree();
  delete this;
}

void TDOMNode::CheckFree() {
  if (FParentNode != nullptr)
    FParentNode->DetachChild(this);
}

TDOMNode::~TDOMNode() {
  if (FParentNode != nullptr)
    LeaveParent();
}

void TDOMNode::LeaveParent() { FParentNode->UnlinkChild(FParentNode->ChildLinks(), this); }

// ---- defaults of the node kinds without children ---------------------------------------------

DOMString TDOMNode::GetNodeValue() const { return DOMString(); }
TDOMNode* TDOMNode::GetParentNode() const { return FParentNode; }
void TDOMNode::SetNodeValue(const DOMString&) {}
TDOMNode* TDOMNode::GetFirstChild() const { return nullptr; }
TDOMNode* TDOMNode::GetLastChild() const { return nullptr; }
TDOMNamedNodeMap* TDOMNode::GetAttributes() { return nullptr; }
DOMString TDOMNode::GetTextContent() const { return GetNodeValue(); }
void TDOMNode::SetTextContent(const DOMString& Value) { SetNodeValue(Value); }
DOMString TDOMNode::GetLocalName() const { return DOMString(); }
DOMString TDOMNode::GetNamespaceURI() const { return DOMString(); }
DOMString TDOMNode::GetPrefix() const { return DOMString(); }
void TDOMNode::SetPrefix(const DOMString&) {}
TDOMDocument* TDOMNode::GetOwnerDocument() const { return OwnerDocument(); }

TDOMNode* TDOMNode::InsertBefore(TDOMNode*, TDOMNode*) {
  Changing();
  throw EDOMHierarchyRequest("Node.InsertBefore");
}

TDOMNode* TDOMNode::ReplaceChild(TDOMNode*, TDOMNode*) {
  Changing();
  throw EDOMHierarchyRequest("Node.ReplaceChild");
}

TDOMNode* TDOMNode::DetachChild(TDOMNode*) { throw EDOMNotFound("Node.RemoveChild"); }

bool TDOMNode::HasChildNodes() const { return false; }
bool TDOMNode::HasAttributes() const { return false; }
TDOMNode* TDOMNode::FindNode(const DOMString&) const { return nullptr; }

int TDOMNode::CompareName(const DOMString& Name) const {
  return CompareDOMStrings(Name, GetNodeName());
}

// ---- shared operations ------------------------------------------------------------------------

TDOMNodeList* TDOMNode::GetChildNodes() { return OwnerDocument()->GetChildNodeList(this); }

uint32_t TDOMNode::GetRevision() const { return OwnerDocument()->FRevision; }

void TDOMNode::Changing() const {
  if (HasFlag(nfReadOnly) && !OwnerDocument()->HasFlag(nfDestroying))
    throw EDOMError(NO_MODIFICATION_ALLOWED_ERR, "Node.CheckReadOnly");
}

void TDOMNode::SetReadOnly(bool Value) {
  // Packed text is left packed: its node takes the container's state when it is made.
  for (TDOMNode* Node = this; Node != nullptr;
       Node = NextInSubtree(this, Node, !Node->HasFlag(nfPackedText))) {
    if (Value)
      Node->IncludeFlag(nfReadOnly);
    else
      Node->ExcludeFlag(nfReadOnly);
    // Attribute values nest only as deep as entity references do.
    if (Node->HasAttributes()) {
      TDOMNamedNodeMap* Map = Node->GetAttributes();
      for (uint32_t I = 0; I < Map->GetLength(); ++I)
        Map->GetItem(I)->SetReadOnly(Value);
    }
  }
}

void TDOMNode::Normalize() {
  // Packed text is one text that is not empty, which normalising leaves as it is.
  if (HasFlag(nfPackedText))
    return;
  TDOMNode* Parent = this;
  TDOMNode* Child = GetFirstChild();
  TDOMText* Previous = nullptr;
  for (;;) {
    if (Child == nullptr) {
      // End of Parent's children: continue after Parent in its own parent.
      if (Parent == this)
        return;
      Child = Parent->FNextSibling;
      Parent = Parent->FParentNode;
      Previous = nullptr;
      continue;
    }
    if (Child->GetNodeType() == TEXT_NODE) {
      TDOMNode* Next = Child->FNextSibling;
      TDOMText* Text = static_cast<TDOMText*>(Child);
      if (Text->GetLength() == 0) {
        Text->Free();
      } else if (Previous != nullptr) {
        Previous->AppendData(Text->GetData());
        Previous->ExcludeFlag(nfIgnorableWS);
        Text->Free();
      } else {
        Previous = Text;
      }
      Child = Next;
      continue;
    }
    // Descend: the child's attributes first, then its own children. Packed text is one
    // text that is not empty, which normalising leaves as it is.
    if (Child->GetNodeType() == ELEMENT_NODE)
      static_cast<TDOMElement*>(Child)->NormalizeAttributes();
    Previous = nullptr;
    Parent = Child;
    Child = Child->HasFlag(nfPackedText) ? nullptr : Child->GetFirstChild();
  }
}

// ---- what the kinds with children share ---------------------------------------------------

TChildLinks& TDOMNode::ChildLinks() {
  if (HasFlag(nfAttribute))
    return *static_cast<TDOMAttr*>(this)->FAttrChildren;
  return static_cast<TDOMNode_WithChildren*>(this)->FChildren;
}

bool TDOMNode::CheckInsert(TDOMNode* NewChild, TDOMNode* RefChild) {
  uint16_t NewKind = NewChild->GetNodeType();
  Changing();
  if (NewChild->OwnerDocument() != OwnerDocument())
    throw EDOMWrongDocument("NodeWC.InsertBefore");
  if (RefChild != nullptr && RefChild->GetParentNode() != this)
    throw EDOMNotFound("NodeWC.InsertBefore");
  if (NewKind != TEXT_NODE && NewKind != CDATA_SECTION_NODE &&
      NewKind != PROCESSING_INSTRUCTION_NODE && NewKind != COMMENT_NODE) {
    // Through FParentNode, which leads from an attribute to its element: an entity
    // reference in an attribute value holds content, so the element may be below it.
    for (const TDOMNode* Ancestor = this; Ancestor != nullptr; Ancestor = Ancestor->FParentNode)
      if (Ancestor == NewChild)
        throw EDOMHierarchyRequest("NodeWC.InsertBefore (cycle in tree)");
  }
  if (NewChild == RefChild)
    return false;
  ++OwnerDocument()->FRevision;
  if (!IsValidChild(GetNodeType(), NewKind))
    throw EDOMHierarchyRequest("NodeWC.InsertBefore");
  if (TDOMNode* OldParent = NewChild->GetParentNode())
    OldParent->DetachChild(NewChild);
  return true;
}

void TDOMNode::LinkChild(TChildLinks& Links, TDOMNode* NewChild, TDOMNode* RefChild) {
  if (RefChild == nullptr) {
    LinkLast(Links, NewChild);
    return;
  }
  NewChild->FNextSibling = RefChild;
  if (RefChild == Links.First) {
    Links.First = NewChild;
  } else {
    NewChild->FPreviousSibling = RefChild->FPreviousSibling;
    RefChild->FPreviousSibling->FNextSibling = NewChild;
  }
  RefChild->FPreviousSibling = NewChild;
  NewChild->FParentNode = this;
}

void TDOMNode::UnlinkChild(TChildLinks& Links, TDOMNode* OldChild) {
  ++OwnerDocument()->FRevision;
  if (OldChild == Links.First)
    Links.First = OldChild->FNextSibling;
  else
    OldChild->FPreviousSibling->FNextSibling = OldChild->FNextSibling;
  if (OldChild == Links.Last)
    Links.Last = OldChild->FPreviousSibling;
  else
    OldChild->FNextSibling->FPreviousSibling = OldChild->FPreviousSibling;
  OldChild->FPreviousSibling = nullptr;
  OldChild->FNextSibling = nullptr;
  OldChild->FParentNode = nullptr;
}

void TDOMNode::FreeChain(TChildLinks& Links) {
  // Each container's children are spliced into the chain still to be released before the
  // container goes, so that any depth is released in one loop. Children are never attributes.
  TDOMNode* Node = Links.First;
  Links = TChildLinks();
  while (Node != nullptr) {
    TDOMNode* Next = Node->FNextSibling;
    if (IsContainerKind(Node->GetNodeType())) {
      auto* Container = static_cast<TDOMNode_WithChildren*>(Node);
      if (Container->HasFlag(nfPackedText))
        Container->DropPackedText();
      if (Container->FChildren.First != nullptr) {
        Container->FChildren.Last->FNextSibling = Next;
        Next = Container->FChildren.First;
        Container->FChildren = TChildLinks();
      }
    }
    Node->FParentNode = nullptr;
    Node->FPreviousSibling = nullptr;
    Node->FNextSibling = nullptr;
    Destroy(Node);
    Node = Next;
  }
}

DOMString TDOMNode::ChainText(TDOMNode* First) const {
  DOMString Result;
  TDOMNode* Node = First;
  while (Node != nullptr) {
    uint16_t Kind = Node->GetNodeType();
    bool Descend = false;
    if (Kind == TEXT_NODE) {
      if (!Node->HasFlag(nfIgnorableWS))
        static_cast<TDOMText*>(Node)->AppendDataTo(Result);
    } else if (Kind == ELEMENT_NODE && Node->HasFlag(nfPackedText)) {
      Result += Node->GetTextContent();  // read packed, without making the node
    } else if (Kind == ELEMENT_NODE || Kind == ENTITY_REFERENCE_NODE) {
      Descend = true;
    } else if (Kind != COMMENT_NODE && Kind != PROCESSING_INSTRUCTION_NODE) {
      Result += Node->GetTextContent();
    }
    Node = NextInSubtree(this, Node, Descend);
  }
  return Result;
}

TDOMNode* TDOMNode::FindInChain(TDOMNode* First, const DOMString& Name) {
  for (TDOMNode* Child = First; Child != nullptr; Child = Child->FNextSibling)
    if (Child->CompareName(Name) == 0)
      return Child;
  return nullptr;
}

// ---- containers -------------------------------------------------------------------------------

TDOMNode_WithChildren::~TDOMNode_WithChildren() {
  FreeChildren();
  if (HasFlag(nfChildList))
    OwnerDocument()->ReleaseChildList(this);
}

void TDOMNode_WithChildren::SetPackedText(const char16_t* Buf, size_t Len) {
  // A child list already handed out shares the place of the packed text, and an empty text
  // is not worth packing (packed text is never empty, which normalising relies on): then the
  // node is made at once, as a change the list sees.
  if (HasFlag(nfChildList) || Len == 0) {
    ++OwnerDocument()->FRevision;
    InternalAppend(OwnerDocument()->CreateTextNodeBuf(Buf, Len, false));
    return;
  }
  FChildren.PackedText = OwnerDocument()->PackText(Buf, Len);
  IncludeFlag(nfPackedText);
}

void TDOMNode_WithChildren::SetPackedText(const TPackedText* Packed) {
  if (HasFlag(nfChildList) || Packed->Length == 0) {
    ++OwnerDocument()->FRevision;
    InternalAppend(OwnerDocument()->CreateTextNodePacked(Packed));
    return;
  }
  FChildren.PackedText = Packed;
  IncludeFlag(nfPackedText);
}

void TDOMNode_WithChildren::MakePackedTextNode() const {
  TDOMDocument* Owner = OwnerDocument();
  TDOMText* Text = Owner->NewNode<TDOMText>(Owner, FChildren.PackedText);
  // The reader records an element's only text right after the element.
  if (FPositionIndex != 0)
    Text->FPositionIndex = FPositionIndex + 1;
  // Reading the children of a loaded node makes its text node; the node itself does not
  // change as far as anyone can tell.
  auto* Self = const_cast<TDOMNode_WithChildren*>(this);
  if (HasFlag(nfReadOnly))
    Text->IncludeFlag(nfReadOnly);
  Self->DropPackedText();
  Self->LinkLast(Self->FChildren, Text);
}

void TDOMNode_WithChildren::DropPackedText() {
  ExcludeFlag(nfPackedText);
  FChildren.PackedText = nullptr;
}

DOMString TDOMNode_WithChildren::GetTextContent() const {
  if (HasFlag(nfPackedText))
    return FChildren.PackedText->Unpack();
  return ChainText(FChildren.First);
}

void TDOMNode_WithChildren::SetTextContent(const DOMString& Value) {
  Changing();
  UnpackText();
  // The old children stay allocated in the document until it is destroyed.
  while (FChildren.First != nullptr)
    DetachChild(FChildren.First);
  if (!Value.empty())
    AppendChild(OwnerDocument()->CreateTextNode(Value));
}

TDOMNode* TDOMNode_WithChildren::InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) {
  return InsertChild(NewChild, RefChild);
}

TDOMNode* TDOMNode_WithChildren::InsertChild(TDOMNode* NewChild, TDOMNode* RefChild) {
  if (!CheckInsert(NewChild, RefChild))
    return NewChild;
  // Packed text goes first; a node without a parent has no siblings.
  UnpackText();
  LinkChild(FChildren, NewChild, RefChild);
  return NewChild;
}

TDOMNode* TDOMNode::InsertInPlaceOf(TDOMNode* NewChild, TDOMNode* OldChild) {
  InsertBefore(NewChild, OldChild);
  if (OldChild != nullptr && OldChild != NewChild)
    RemoveChild(OldChild);
  return OldChild;
}

TDOMNode* TDOMNode_WithChildren::ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) {
  return InsertInPlaceOf(NewChild, OldChild);
}

TDOMNode* TDOMNode::DetachOwnChild(TDOMNode* OldChild) {
  Changing();
  // Packed text has no node yet, so it is not OldChild, and a node with a child has its chain.
  if (OldChild == nullptr || OldChild->GetParentNode() != this)
    throw EDOMNotFound("NodeWC.RemoveChild");
  UnlinkChild(ChildLinks(), OldChild);
  return OldChild;
}

TDOMNode* TDOMNode_WithChildren::DetachChild(TDOMNode* OldChild) { return DetachOwnChild(OldChild); }

TDOMNode* TDOMNode_WithChildren::FindNode(const DOMString& Name) const {
  UnpackText();
  return FindInChain(FChildren.First, Name);
}

void TDOMNode_WithChildren::FreeChildren() {
  if (HasFlag(nfPackedText))
    DropPackedText();
  FreeChain(FChildren);
}

// ---- free functions ---------------------------------------------------------------------------

int CompareDOMStrings(const char16_t* A, const char16_t* B, size_t LenA, size_t LenB) {
  if (LenA != LenB)
    return LenA < LenB ? -1 : 1;
  for (size_t I = 0; I < LenA; ++I)
    if (A[I] != B[I])
      return int(A[I]) - int(B[I]);
  return 0;
}

TDOMNode* GetAncestorElement(TDOMNode* Node) {
  switch (Node->GetNodeType()) {
    case ATTRIBUTE_NODE:
      return static_cast<TDOMAttr*>(Node)->GetOwnerElement();
    case DOCUMENT_NODE:
      return static_cast<TDOMDocument*>(Node)->GetDocumentElement();
    default:
      for (TDOMNode* Parent = Node->GetParentNode(); Parent != nullptr; Parent = Parent->GetParentNode())
        if (Parent->GetNodeType() == ELEMENT_NODE)
          return Parent;
      return nullptr;
  }
}

}  // namespace skarvel
