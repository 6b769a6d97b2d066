#include "dom/doctype.h"

#include <vector>

#include "xmlutils/names.h"

namespace skarvel {

namespace {

// What the table walks collect: the nodes for one map, sorted into it at the end.
struct TConversion {
  TDOMDocument* Owner;
  std::vector<TDOMNode*> Nodes;
};

}  // namespace

TDOMDocumentType::TDOMDocumentType(TDOMDocument* AOwner, TDTDModel* AModel)
    : TDOMNode(AOwner), FModel(AModel->Reference()) {
  TConversion Entities{AOwner, {}};
  FModel->GetEntities()->ForEach(ConvertEntity, &Entities);
  GetEntities()->Fill(Entities.Nodes.data(), Entities.Nodes.size());
  TConversion Notations{AOwner, {}};
  FModel->GetNotations()->ForEach(ConvertNotation, &Notations);
  GetNotations()->Fill(Notations.Nodes.data(), Notations.Nodes.size());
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
bool TDOMDocumentType::ConvertEntity(PHashItem Entry, void* Conversion) {
  auto* C = static_cast<TConversion*>(Conversion);
  if (auto* Decl = static_cast<TEntityDecl*>(Entry->Data)) {
    auto* Entity = C->Owner->NewNode<TDOMEntity>(C->Owner, Decl);
    Entity->SetReadOnly(true);
    Entity->FInDocType = true;
    C->Nodes.push_back(Entity);
  }
  return true;
}

bool TDOMDocumentType::ConvertNotation(PHashItem Entry, void* Conversion) {
  auto* C = static_cast<TConversion*>(Conversion);
  if (auto* Decl = static_cast<TNotationDecl*>(Entry->Data)) {
    auto* Notation = C->Owner->NewNode<TDOMNotation>(C->Owner, Decl);
    Notation->SetReadOnly(true);
    Notation->FInDocType = true;
    C->Nodes.push_back(Notation);
  }
  return true;
}

// The document type releases the nodes of its maps with itself; releasing one before would
// leave its map listing a node that is gone.
void TDOMEntity::CheckFree() {
  if (FInDocType)
    throw EDOMError(NO_MODIFICATION_ALLOWED_ERR, "Entity.Free");
  TDOMNode_TopLevel::CheckFree();
}

void TDOMNotation::CheckFree() {
  if (FInDocType)
    throw EDOMError(NO_MODIFICATION_ALLOWED_ERR, "Notation.Free");
  TDOMNode::CheckFree();
}

TDOMEntityReference* TDOMDocument::NewEntityReference(const DOMString&, PHashItem) {
  throw EDOMNotSupported("DOMDocument.CreateEntityReference");
}

TDOMEntityReference* TXMLDocument::NewEntityReference(const DOMString& Name, PHashItem Entry) {
  if (!IsXmlName(Name, IsXml11()))
    throw EDOMError(INVALID_CHARACTER_ERR, "XMLDocument.CreateEntityReference");
  return NewNode<TDOMEntityReference>(this, Entry != nullptr ? Entry : FNames->FindOrAdd(Name.data(), Name.size()));
}

TDOMNode* TDOMDocument::FindEntity(const DOMString& Name) const {
  TDOMDocumentType* DocType = GetDocType();
  return DocType != nullptr ? DocType->GetEntities()->GetNamedItem(Name) : nullptr;
}

}  // namespace skarvel
