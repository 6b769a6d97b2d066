// Cloning and importing of every node kind.
#include <memory>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "dom/chardata.h"
#include "dom/doctype.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "xmlutils/strutils.h"

namespace skarvel {

TDOMNode* TDOMNode::CloneNode(bool Deep) { return CloneNode(Deep, OwnerDocument()); }

TDOMNode* TDOMNode::CloneNode(bool, TDOMDocument*) {
  throw EDOMNotSupported(Format("Cloning/importing of %s is not supported", {ClassName()}));
}

void TDOMNode_WithChildren::CloneChildren(TDOMNode_WithChildren* Copy,
                                          TDOMDocument* ACloneOwner) const {
  // Elements are copied shallow and entity references empty; the walk then continues through
  // the element's children, or the clone owner's entity for a reference, so that neither the
  // depth of a tree nor the nesting of entities costs stack.
  struct TEntered {
    const TDOMNode* Reference;  // in the source tree
    const TDOMNode* Entity;     // whose children are being copied under its copy
  };
  // The entities entered, innermost last: the first few in place, as nesting is shallow in real
  // documents and most copies then allocate nothing for it. A deeper chain goes on in Deep,
  // which keeps the whole chain's entities as a set as well, so that each step does not
  // search the whole chain.
  constexpr size_t SearchLimit = 8;
  struct TDeepChain {
    std::vector<TEntered> Entered;  // beyond the first SearchLimit
    std::unordered_set<const TDOMNode*> Entities;
  };
  TEntered Shallow[SearchLimit];
  std::unique_ptr<TDeepChain> Deep;
  size_t Depth = 0;
  auto Innermost = [&]() -> const TEntered& { return Depth > SearchLimit ? Deep->Entered.back() : Shallow[Depth - 1]; };
  auto IsEntered = [&](const TDOMNode* Entity) {
    if (Depth > SearchLimit)
      return Deep->Entities.count(Entity) != 0;
    for (size_t I = 0; I < Depth; ++I)
      if (Shallow[I].Entity == Entity)
        return true;
    return false;
  };
  auto Enter = [&](const TDOMNode* Reference, const TDOMNode* Entity) {
    if (Depth < SearchLimit) {
      Shallow[Depth++] = {Reference, Entity};
      return;
    }
    if (!Deep)
      Deep = std::make_unique<TDeepChain>();
    if (Depth == SearchLimit)
      for (const TEntered& E : Shallow)
        Deep->Entities.insert(E.Entity);
    Deep->Entered.push_back({Reference, Entity});
    Deep->Entities.insert(Entity);
    ++Depth;
  };
  auto Leave = [&] {
    if (Depth == SearchLimit + 1)
      Deep->Entities.clear();
    else if (Depth > SearchLimit + 1)
      Deep->Entities.erase(Innermost().Entity);
    if (Depth > SearchLimit)
      Deep->Entered.pop_back();
    --Depth;
  };
  const TDOMNode* Container = this;  // the source parent of Source's chain
  const TDOMNode* Source = GetFirstChild();
  TDOMNode_WithChildren* Target = Copy;
  for (;;) {
    while (Source == nullptr) {
      if (Container == this)
        return;
      if (Depth > 0 && Container == Innermost().Entity) {
        Source = Innermost().Reference;
        Leave();
        // A reference copied outside any entity's content is read-only once complete, with
        // the references inside it.
        if (Depth == 0)
          Target->SetReadOnly(true);
      } else {
        Source = Container;
      }
      Container = Source->FParentNode;
      Target = static_cast<TDOMNode_WithChildren*>(Target->FParentNode);
      Source = Source->FNextSibling;
    }
    TDOMNode* Clone;
    const TDOMNode* Inner = nullptr;
    switch (Source->GetNodeType()) {
      case ELEMENT_NODE:
        Clone = const_cast<TDOMNode*>(Source)->CloneNode(false, ACloneOwner);
        Inner = Source;
        break;
      case ENTITY_REFERENCE_NODE: {
        // Made afresh from the clone owner's own document type, as CreateEntityReference does;
        // a copy in the same document shares the name's entry.
        const auto* Reference = static_cast<const TDOMEntityReference*>(Source);
        Clone = ACloneOwner->NewEntityReference(
            Reference->GetNodeName(), ACloneOwner == OwnerDocument() ? Reference->GetNameEntry() : nullptr);
        const TDOMNode* Entity = ACloneOwner->FindEntity(Source->GetNodeName());
        // An entity met again inside its own content (only a hand-built tree can hold one)
        // is not entered twice.
        if (Entity != nullptr && Entity != this && Entity->GetFirstChild() != nullptr &&
            !IsEntered(Entity)) {
          Enter(Source, Entity);
          Inner = Entity;
        } else if (Depth == 0) {
          Clone->SetReadOnly(true);
        }
        break;
      }
      default:
        Clone = const_cast<TDOMNode*>(Source)->CloneNode(true, ACloneOwner);
        break;
    }
    Target->InternalAppend(Clone);
    // A copy in the same document, such as the content under each entity reference, stands
    // for the same text.
    if (ACloneOwner == OwnerDocument())
      Clone->SetChildPositionIndex(Source->GetPositionIndex());
    if (Inner != nullptr && Inner->GetFirstChild() != nullptr) {
      Container = Inner;
      Target = static_cast<TDOMNode_WithChildren*>(Clone);
      Source = Inner->GetFirstChild();
    } else {
      Source = Source->FNextSibling;
    }
  }
}

TDOMNode* TDOMText::CloneNode(bool, TDOMDocument* ACloneOwner) {
  // Packed data is never changed and lives as long as its document: a copy in the same
  // document (such as the content of each entity reference) shares it.
  if (ACloneOwner == OwnerDocument() && PackedData() != nullptr)
    return ACloneOwner->NewNode<TDOMText>(ACloneOwner, PackedData());
  return ACloneOwner->CreateTextNode(GetNodeValue());
}

TDOMNode* TDOMCDATASection::CloneNode(bool, TDOMDocument* ACloneOwner) {
  return ACloneOwner->CreateCDATASection(GetNodeValue());
}

TDOMNode* TDOMComment::CloneNode(bool, TDOMDocument* ACloneOwner) {
  return ACloneOwner->CreateComment(GetNodeValue());
}

TDOMNode* TDOMProcessingInstruction::CloneNode(bool, TDOMDocument* ACloneOwner) {
  return ACloneOwner->CreateProcessingInstruction(FTarget, FNodeValue);
}

TDOMNode* TDOMEntityReference::CloneNode(bool, TDOMDocument* ACloneOwner) {
  return ACloneOwner->CreateEntityReference(FName->Key);
}

TDOMEntityReference* TDOMDocument::CreateEntityReference(const DOMString& Name) {
  TDOMEntityReference* Reference = NewEntityReference(Name);
  FillEntityReference(Reference, FindEntity(Name));
  return Reference;
}

TReferenceContent::TReferenceContent(const TDOMEntityReference* Filled) {
  // The walk follows the links, so that depth costs no stack.
  uint32_t Depth = 0;
  const TDOMNode* Node = Filled->GetFirstChild();
  while (Node != nullptr) {
    const std::type_info& Class = typeid(*Node);
    const TStepKind Kind = Class == typeid(TDOMText)              ? skText
                           : Class == typeid(TDOMEntityReference) ? skReference
                                                                  : skOther;
    FSteps.push_back({Node, Depth, Node->GetPositionIndex(), Kind});
    if (const TDOMNode* Child = Node->GetFirstChild()) {
      Node = Child;
      ++Depth;
      continue;
    }
    while (Node != nullptr && Node->GetNextSibling() == nullptr) {
      Node = Node->GetParentNode();
      if (Node == Filled)
        Node = nullptr;
      else
        --Depth;
    }
    if (Node != nullptr)
      Node = Node->GetNextSibling();
  }
}

TDOMEntityReference* TDOMDocument::CreateEntityReferenceFor(PHashItem Name, const TReferenceContent& Content) {
  // Each node is made read-only as it is made, before any child of its own: the whole copy
  // ends read-only, as FillEntityReference leaves it, without a walk over it afterwards.
  TDOMEntityReference* Reference = NewNode<TDOMEntityReference>(this, Name);
  TDOMNode_WithChildren* Parent = Reference;
  TDOMNode* Previous = nullptr;
  uint32_t Depth = 0;  // of Parent's children
  for (const TReferenceContent::TStep& Step : Content.FSteps) {
    if (Step.Depth > Depth) {
      Parent = static_cast<TDOMNode_WithChildren*>(Previous);
      Depth = Step.Depth;
    }
    for (; Depth > Step.Depth; --Depth)
      Parent = static_cast<TDOMNode_WithChildren*>(Parent->FParentNode);
    TDOMNode* Copy = nullptr;
    switch (Step.Kind) {
      case TReferenceContent::skText:
        // As TDOMText::CloneNode copies it in the same document.
        if (const TPackedText* Packed = static_cast<const TDOMText*>(Step.Source)->PackedData())
          Copy = NewNode<TDOMText>(this, Packed);
        break;
      case TReferenceContent::skReference:
        Copy = NewNode<TDOMEntityReference>(this, static_cast<const TDOMEntityReference*>(Step.Source)->GetNameEntry());
        break;
      case TReferenceContent::skOther:
        break;
    }
    if (Copy != nullptr) {
      Copy->IncludeFlag(nfReadOnly);
    } else {
      Copy = const_cast<TDOMNode*>(Step.Source)->CloneNode(false, this);
      Copy->SetReadOnly(true);
    }
    Parent->InternalAppend(Copy);
    Copy->SetChildPositionIndex(Step.Position);
    Previous = Copy;
  }
  Reference->IncludeFlag(nfReadOnly);
  return Reference;
}

void TDOMDocument::FillEntityReference(TDOMEntityReference* Reference, TDOMNode* Entity) {
  if (Entity != nullptr)
    static_cast<TDOMEntity*>(Entity)->CloneChildren(Reference, this);
  Reference->SetReadOnly(true);
}

TDOMEntityReference* TDOMDocument::CreateAttrEntityReference(const DOMString& Name) {
  auto* Entity = static_cast<TDOMEntity*>(FindEntity(Name));
  if (Entity == nullptr || !Entity->GetDecl()->FAttrValueLoaded)
    return CreateEntityReference(Name);
  TDOMEntityReference* Reference = NewEntityReference(Name);
  if (const DOMString& Text = Entity->GetDecl()->FAttrValueText; !Text.empty())
    Reference->InternalAppend(CreateTextNode(Text));
  Reference->SetReadOnly(true);
  return Reference;
}

TDOMNode* TDOMEntity::CloneNode(bool Deep, TDOMDocument* ACloneOwner) {
  TDOMEntity* Copy = ACloneOwner->NewNode<TDOMEntity>(ACloneOwner, FDecl);
  if (Deep)
    CloneChildren(Copy, ACloneOwner);
  Copy->SetReadOnly(true);
  return Copy;
}

TDOMNode* TDOMNotation::CloneNode(bool, TDOMDocument* ACloneOwner) {
  return ACloneOwner->NewNode<TDOMNotation>(ACloneOwner, FDecl);
}

TDOMNode* TDOMAttr::CloneNode(bool, TDOMDocument* ACloneOwner) {
  TDOMAttr* Copy = HasFlag(nfLevel2) ? ACloneOwner->CreateAttributeNS(GetNamespaceURI(), GetNodeName())
                                     : ACloneOwner->CreateAttribute(GetNodeName());
  Copy->SetDataType(GetDataType());
  // A packed value is never changed and lives as long as its document.
  if (HasFlag(nfPackedText)) {
    if (ACloneOwner == OwnerDocument())
      Copy->SetPackedValue(FAttrPackedUnits, FAttrPackedLength, PackedForm());
    else
      Copy->InternalAppend(ACloneOwner->CreateTextNode(GetTextContent()));
    return Copy;
  }
  // The children are text and references; a reference is made again as one in a value, so
  // that the copy reads the same value.
  for (TDOMNode* Child = FirstChild(); Child != nullptr; Child = Child->GetNextSibling())
    Copy->InternalAppend(Child->GetNodeType() == ENTITY_REFERENCE_NODE
                             ? ACloneOwner->CreateAttrEntityReference(Child->GetNodeName())
                             : Child->CloneNode(true, ACloneOwner));
  return Copy;
}

TDOMNode* TDOMElement::CloneNode(bool Deep, TDOMDocument* ACloneOwner) {
  TDOMElement* Copy;
  if (ACloneOwner == OwnerDocument()) {
    Copy = ACloneOwner->NewNode<TDOMElement>(ACloneOwner, FNSI.QName);
    Copy->FNSI = FNSI;
    if (HasFlag(nfLevel2))
      Copy->IncludeFlag(nfLevel2);
    if (TAttributeMap* Map = Attributes())
      for (uint32_t I = 0; I < Map->GetLength(); ++I) {
        auto* Attr = static_cast<TDOMAttr*>(Map->GetItem(I));
        auto* AttrCopy = static_cast<TDOMAttr*>(Attr->CloneNode(true, ACloneOwner));
        if (!Attr->GetSpecified())
          AttrCopy->ExcludeFlag(nfSpecified);
        Copy->SetAttributeNode(AttrCopy);
      }
  } else {
    Copy = HasFlag(nfLevel2) ? ACloneOwner->CreateElementNS(GetNamespaceURI(), GetNodeName())
                             : ACloneOwner->CreateElement(GetNodeName());
    // Defaults are not imported: the target document's own defaults stand in their place.
    if (TAttributeMap* Map = Attributes())
      for (uint32_t I = 0; I < Map->GetLength(); ++I) {
        auto* Attr = static_cast<TDOMAttr*>(Map->GetItem(I));
        if (!Attr->GetSpecified())
          continue;
        auto* AttrCopy = static_cast<TDOMAttr*>(Attr->CloneNode(true, ACloneOwner));
        if (TDOMAttr* Replaced = Copy->SetAttributeNode(AttrCopy))
          Replaced->Free();
      }
  }
  if (Deep)
    CloneChildren(Copy, ACloneOwner);
  return Copy;
}

TDOMDocument* TDOMDocument::CloneNode(bool Deep) {
  std::unique_ptr<TDOMDocument> Copy(NewDocument());
  Copy->FInputEncoding = FInputEncoding;
  Copy->FXMLEncoding = FXMLEncoding;
  Copy->FXMLVersion = FXMLVersion;
  Copy->FXMLStandalone = FXMLStandalone;
  Copy->FURI = FURI;
  if (Deep)
    for (TDOMNode* Child = FChildren.First; Child != nullptr; Child = Child->GetNextSibling())
      if (Child->GetNodeType() != DOCUMENT_TYPE_NODE)
        Copy->InternalAppend(Child->CloneNode(true, Copy.get()));
  return Copy.release();
}

TDOMDocument* TDOMDocument::NewDocument() const { return new TDOMDocument(); }

TDOMDocument* TXMLDocument::NewDocument() const { return new TXMLDocument(); }

}  // namespace skarvel
