// Attribute definitions.
#include "dtdmodel/attributedef.h"

#include <algorithm>

namespace skarvel {

namespace {

// Lists this short are searched directly; longer ones through a set.
constexpr size_t SmallTokenCount = 8;

}  // namespace

TAttributeDef::TAttributeDef(PHashItem Name, int32_t ColonPos) : FDefaultData(new TNodeData()) {
  FDefaultData->FNodeType = ntAttribute;
  FDefaultData->FQName = Name;
  FDefaultData->FColonPos = ColonPos;
  FDefaultData->FAttrDef = this;
  FDefaultData->FIsDefault = true;
  const std::u16string_view Text = Name->Key;
  // Matches xmlns and xmlns:a but not xmlnsa; Text[5] is read only when the name is longer than
  // five units.
  FDeclaresNamespace =
      Text.substr(0, 5) == u"xmlns" && (Text.size() == 5 || Text[5] == u':');
}

TAttributeDef::~TAttributeDef() {
  // The default data heads a chain linked by FNext, and the whole chain is deleted with the
  // definition.
  for (PNodeData P = FDefaultData; P;) {
    const PNodeData Next = P->FNext;
    delete P;
    P = Next;
  }
}

bool TAttributeDef::AddEnumToken(const char16_t* Token, size_t Len) {
  const std::u16string_view T(Token, Len);
  // HasEnumToken accepts anything while the list is empty, so without the first test no token
  // could ever be added.
  if (!FEnumeration.empty() && HasEnumToken(T))
    return false;
  FEnumeration.emplace_back(T);
  // The ninth token brings the whole list into the set; later ones go into both.
  if (!FEnumSet.empty())
    FEnumSet.emplace(T);
  else if (FEnumeration.size() > SmallTokenCount)
    FEnumSet.insert(FEnumeration.begin(), FEnumeration.end());
  return true;
}

bool TAttributeDef::HasEnumToken(std::u16string_view Value) const {
  if (FEnumeration.empty())
    return true;
  if (!FEnumSet.empty())
    return FEnumSet.find(Value) != FEnumSet.end();
  return std::find(FEnumeration.begin(), FEnumeration.end(), Value) != FEnumeration.end();
}

}  // namespace skarvel
