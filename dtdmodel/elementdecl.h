// Element declarations: the declared content kind (EMPTY, ANY, mixed, children), the content
// model and the attribute definitions. A declaration is the data object of the element name's
// entry in the document's name table.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dtdmodel/attributedef.h"
#include "dtdmodel/contentmodel.h"
#include "dtdmodel/dtdobject.h"
#include "xmlutils/hashtable.h"

namespace skarvel {

// No element declaration seen yet, ANY, EMPTY, mixed (#PCDATA ...), element content.
enum TElementContentKind : uint8_t { ecUndeclared, ecAny, ecEmpty, ecMixed, ecChildren };

class TElementDecl : public TDTDObject {
public:
  TElementDecl() = default;
  ~TElementDecl() override;
  TElementDecl(const TElementDecl&) = delete;
  TElementDecl& operator=(const TElementDecl&) = delete;

  std::vector<std::unique_ptr<TAttributeDef>> FAttrDefs;  // in declaration order
  bool FHasDefaults = false;  // some definition is adDefault, adRequired or adFixed
  TElementContentKind FContentType = ecUndeclared;
  TAttributeDef* FIDAttr = nullptr;        // the definition of type dtId, if any
  TAttributeDef* FNotationAttr = nullptr;  // the definition of type dtNotation, if any
  std::unique_ptr<TContentParticle> FContentModel;  // for ecMixed and ecChildren

  int32_t GetAttrDefCount() const { return static_cast<int32_t>(FAttrDefs.size()); }
  // Null outside 0 .. count - 1.
  TAttributeDef* AttrDefByIndex(int32_t Index) const;
  // The first definition whose name is this very entry (entries of other tables never match).
  TAttributeDef* GetAttrDef(PHashItem Name) const;
  // Appends the definition; repeated names are the caller's to filter. Returns it.
  TAttributeDef* AddAttrDef(std::unique_ptr<TAttributeDef> AttrDef);

private:
  // Name entry to first definition, kept once the list outgrows a linear search.
  std::unordered_map<PHashItem, TAttributeDef*> FAttrDefIndex;
};

}  // namespace skarvel
