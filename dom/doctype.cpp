#include "dom/doctype.h"

#include "xmlutils/names.h"

namespace skarvel {

TDOMDocumentType::TDOMDocumentType(TDOMDocument* AOwner, TDTDModel* AModel)
    : TDOMNode(AOwner), FModel(AModel->Reference()) {
  FModel->GetEntities()->ForEach(ConvertEntity, this);
  FModel->GetNotations()->ForEach(ConvertNotation, this);
  SetReadOnly(true);
}

TDOMDocumentType* TDOMDocumentType::Create(TDOMDocument* AOwner, TDTDModel* AModel) {
  return AOwner->NewNode<TDOMDocumentType>(AOwner, AModel);
}

TDOMDocumentType::~TDOMDocumentType() {
  // The entity and notation nodes refer to declarations the model owns: they go first.
  delete FEntities;
  delete FNotations;
  TDTDModel::Release(FModel);
}

TDOMNamedNodeMap* TDOMDocumentType::GetEntities() {
  if (FEntities == nullptr)
    FEntities = new TDOMNamedNodeMap(this);
  return FEntities;
}

TDOMNamedNodeMap* TDOMDocumentType::GetNotations() {
  if (FNotations == nullptr)
    FNotations = new TDOMNamedNodeMap(this);
  return FNotations;
}

// A name can be entered in the model's tables without a declaration (one that was not
// recorded); such entries get no node.
bool TDOMDocumentType::ConvertEntity(PHashItem Entry, void* DocType) {
  auto* Self = static_cast<TDOMDocumentType*>(DocType);
  if (auto* Decl = static_cast<TEntityDecl*>(Entry->Data)) {
    auto* Entity = new TDOMEntity(Self->FOwnerDocument, Decl);
    Entity->SetReadOnly(true);
    Self->GetEntities()->SetNamedItem(Entity);
  }
  return true;
}

bool TDOMDocumentType::ConvertNotation(PHashItem Entry, void* DocType) {
  auto* Self = static_cast<TDOMDocumentType*>(DocType);
  if (auto* Decl = static_cast<TNotationDecl*>(Entry->Data)) {
    auto* Notation = new TDOMNotation(Self->FOwnerDocument, Decl);
    Notation->SetReadOnly(true);
    Self->GetNotations()->SetNamedItem(Notation);
  }
  return true;
}

TDOMEntityReference* TXMLDocument::CreateEntityReference(const DOMString& Name) {
  if (!IsXmlName(Name, IsXml11()))
    throw EDOMError(INVALID_CHARACTER_ERR, "XMLDocument.CreateEntityReference");
  TDOMEntityReference* Reference = NewNode<TDOMEntityReference>(this, Name);
  if (TDOMDocumentType* DocType = GetDocType())
    if (TDOMNode* Entity = DocType->GetEntities()->GetNamedItem(Name))
      static_cast<TDOMEntity*>(Entity)->CloneChildren(Reference, this);
  Reference->SetReadOnly(true);
  return Reference;
}

}  // namespace skarvel
