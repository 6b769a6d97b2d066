// Small DTD fixtures for the document-model tests: attribute defaults hung on element names and
// a document type node over a model with entities and notations.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "dom/dom.h"

namespace skarvel {

// Declares attribute Name of element Element in Doc's name table, as the DTD parser would.
inline TAttributeDef* DeclareAttr(TDOMDocument& Doc, const DOMString& Element, const DOMString& Name,
                                  TAttrDefault Default, const DOMString& Value,
                                  TAttrDataType Type = dtCdata) {
  THashTable* Names = Doc.GetNames();
  PHashItem ElementName = Names->FindOrAdd(Element.data(), Element.size());
  if (ElementName->Data == nullptr)
    ElementName->Data = new TElementDecl();
  size_t Colon = Name.find(u':');
  auto Def = std::make_unique<TAttributeDef>(Names->FindOrAdd(Name.data(), Name.size()),
                                             Colon == DOMString::npos ? -1 : int32_t(Colon));
  Def->FDefault = Default;
  Def->FDataType = Type;
  Def->FDefaultData->FValueText = Value;
  return static_cast<TElementDecl*>(ElementName->Data)->AddAttrDef(std::move(Def));
}

// Appends to Doc a document type node named Name whose model declares these general entities
// and notations.
inline TDOMDocumentType* AddDocType(TDOMDocument& Doc, const DOMString& Name,
                                    const std::vector<DOMString>& Entities,
                                    const std::vector<DOMString>& Notations = {}) {
  auto* Model = new TDTDModel(Doc.GetNames());
  Model->FName = Name;
  for (const DOMString& Key : Entities) {
    auto* Decl = new TEntityDecl();
    Decl->FName = Key;
    Model->GetEntities()->FindOrAdd(Key.data(), Key.size())->Data = Decl;
  }
  for (const DOMString& Key : Notations) {
    auto* Decl = new TNotationDecl();
    Decl->FName = Key;
    Model->GetNotations()->FindOrAdd(Key.data(), Key.size())->Data = Decl;
  }
  TDOMDocumentType* DocType = TDOMDocumentType::Create(&Doc, Model);
  TDTDModel::Release(Model);
  Doc.AppendChild(DocType);
  return DocType;
}

// Gives an entity node its parsed content, as entity handling does.
inline void SetEntityContent(TDOMDocumentType* DocType, const DOMString& Name,
                             std::initializer_list<TDOMNode*> Content) {
  TDOMNode* Entity = DocType->GetEntities()->GetNamedItem(Name);
  Entity->SetReadOnly(false);
  for (TDOMNode* N : Content)
    Entity->AppendChild(N);
  Entity->SetReadOnly(true);
}

}  // namespace skarvel
