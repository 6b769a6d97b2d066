// Cloning and importing of every node kind.
#include <memory>
#include <unordered_set>
#include <vector>

#include "dom/chardata.h"
#include "dom/doctype.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "xmlutils/strutils.h"

namespace skarvel {

TDOMNode* TDOMNode::CloneNode(bool Deep) { return CloneNode(Deep, FOwnerDocument); }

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
  std::vector<TEntered> Entered;
  // The entities of Entered, kept as a set only once they are many: nesting is shallow in
  // real documents, and a set costs allocations at every reference that a short search spares,
  // while a deep chain of entities must not make each step search the whole chain.
  constexpr size_t SearchLimit = 8;
  std::unordered_set<const TDOMNode*> EnteredEntities;
  auto IsEntered = [&](const TDOMNode* Entity) {
    if (Entered.size() > SearchLimit)
      return EnteredEntities.count(Entity) != 0;
    for (const TEntered& E : Entered)
      if (E.Entity == Entity)
        return true;
    return false;
  };
  auto Enter = [&](const TDOMNode* Reference, const TDOMNode* Entity) {
    Entered.push_back({Reference, Entity});
    if (Entered.size() == SearchLimit + 1)
      for (const TEntered& E : Entered)
        EnteredEntities.insert(E.Entity);
    else if (Entered.size() > SearchLimit + 1)
      EnteredEntities.insert(Entity);
  };
  std::vector<TDOMNode*> References;  // copies made outside any entity content
  const TDOMNode* Container = this;   // the source parent of Source's chain
  const TDOMNode* Source = GetFirstChild();
  TDOMNode_WithChildren* Target = Copy;
  for (;;) {
    while (Source == nullptr) {
      if (Container == this) {
        for (TDOMNode* Reference : References)
          Reference->SetReadOnly(true);
        return;
      }
      if (!Entered.empty() && Container == Entered.back().Entity) {
        Source = Entered.back().Reference;
        if (Entered.size() == SearchLimit + 1)
          EnteredEntities.clear();
        else if (Entered.size() > SearchLimit + 1)
          EnteredEntities.erase(Container);
        Entered.pop_back();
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
        // Made afresh from the clone owner's own document type, as CreateEntityReference does.
        Clone = ACloneOwner->NewEntityReference(Source->GetNodeName());
        if (Entered.empty())
          References.push_back(Clone);
        const TDOMNode* Entity = ACloneOwner->FindEntity(Source->GetNodeName());
        // An entity met again inside its own content (only a hand-built tree can hold one)
        // is not entered twice.
        if (Entity != nullptr && Entity != this && Entity->GetFirstChild() != nullptr &&
            !IsEntered(Entity)) {
          Enter(Source, Entity);
          Inner = Entity;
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
    if (ACloneOwner == FOwnerDocument)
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
  if (ACloneOwner == FOwnerDocument && PackedData() != nullptr)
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
  return ACloneOwner->CreateEntityReference(FName);
}

TDOMEntityReference* TDOMDocument::CreateEntityReference(const DOMString& Name) {
  TDOMEntityReference* Reference = NewEntityReference(Name);
  if (TDOMNode* Entity = FindEntity(Name))
    static_cast<TDOMEntity*>(Entity)->CloneChildren(Reference, this);
  Reference->SetReadOnly(true);
  return Reference;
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
    if (ACloneOwner == FOwnerDocument)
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
  if (ACloneOwner == FOwnerDocument) {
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
