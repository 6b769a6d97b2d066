// Element declarations.
#include "dtdmodel/elementdecl.h"

namespace skarvel {

namespace {

// Lists this short are searched directly; longer ones through the name index.
constexpr size_t SmallAttrDefCount = 8;

}  // namespace

TElementDecl::~TElementDecl() = default;

TAttributeDef* TElementDecl::AttrDefByIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetAttrDefCount())
    return nullptr;
  return FAttrDefs[Index].get();
}

TAttributeDef* TElementDecl::GetAttrDef(PHashItem Name) const {
  // The index is either empty or covers the whole list, so a miss here is final and needs no
  // linear search.
  if (!FAttrDefIndex.empty()) {
    const auto It = FAttrDefIndex.find(Name);
    return It == FAttrDefIndex.end() ? nullptr : It->second;
  }
  for (const auto& Def : FAttrDefs)
    if (Def->FDefaultData->FQName == Name)
      return Def.get();
  return nullptr;
}

TAttributeDef* TElementDecl::AddAttrDef(std::unique_ptr<TAttributeDef> AttrDef) {
  TAttributeDef* Def = AttrDef.get();
  FAttrDefs.push_back(std::move(AttrDef));
  if (Def->FDefault != adImplied)
    FHasDefaults = true;
  // The first eight definitions stay out of the index; the ninth enters all nine, and later ones
  // are added singly. try_emplace leaves an existing entry alone, so for a repeated name the index
  // gives the first definition, as the linear search does.
  if (!FAttrDefIndex.empty()) {
    FAttrDefIndex.try_emplace(Def->FDefaultData->FQName, Def);
  } else if (FAttrDefs.size() > SmallAttrDefCount) {
    for (const auto& D : FAttrDefs)
      FAttrDefIndex.try_emplace(D->FDefaultData->FQName, D.get());
  }
  return Def;
}

}  // namespace skarvel
