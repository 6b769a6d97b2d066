// The DTD model and its counted references.
#include "dtdmodel/model.h"

namespace skarvel {

namespace {

// Creates each declaration table when it is first asked for and counts the model's holders; the
// Release that brings the count to zero deletes the model, so a holder must not use its pointer
// after releasing it.
constexpr int32_t DeclTableSize = 256;

THashTable* TableOf(std::unique_ptr<THashTable>& Table) {
  if (!Table)
    Table = std::make_unique<THashTable>(DeclTableSize, true);
  return Table.get();
}

}  // namespace

TDTDModel::TDTDModel(THashTable* NameTable) : FNameTable(NameTable) {}

TDTDModel::~TDTDModel() = default;

THashTable* TDTDModel::GetEntities() { return TableOf(FEntities); }

THashTable* TDTDModel::GetNotations() { return TableOf(FNotations); }

TDTDModel* TDTDModel::Reference() {
  ++FRefCount;
  return this;
}

void TDTDModel::Release(TDTDModel* Model) noexcept {
  if (Model && --Model->FRefCount == 0)
    delete Model;
}

}  // namespace skarvel
