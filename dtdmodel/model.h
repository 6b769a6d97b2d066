// The DTD model of one document type: its name and identifiers, the internal subset's text,
// and the tables of general entities and notations. Element declarations are not kept here
// but on the element names' entries of the document's name table. Shared by counted
// reference between the reader that built it, nested readers and the document type node.
#pragma once

#include <cstdint>
#include <memory>

#include "dtdmodel/entitydecl.h"
#include "xmlutils/exception.h"
#include "xmlutils/hashtable.h"

namespace skarvel {

class TDTDModel {
public:
  // NameTable is the document's name table; it must outlive the model's use of element
  // declarations. The reference count starts at 1.
  explicit TDTDModel(THashTable* NameTable);
  TDTDModel(const TDTDModel&) = delete;
  TDTDModel& operator=(const TDTDModel&) = delete;

  int32_t FRefCount = 1;
  THashTable* FNameTable;  // not owned
  std::unique_ptr<THashTable> FEntities;   // name -> TEntityDecl, owned; see GetEntities
  std::unique_ptr<THashTable> FNotations;  // name -> TNotationDecl, owned; see GetNotations
  DOMString FName;  // the name after <!DOCTYPE
  DOMString FSystemID;  // non-empty when there is an external subset
  DOMString FPublicID;
  DOMString FInternalSubset;  // as written between [ and ], without carriage returns

  // The tables, created on first use; never null.
  THashTable* GetEntities();
  THashTable* GetNotations();

  // Takes one more reference; returns this model.
  TDTDModel* Reference();
  // Drops one reference of Model and destroys it with the last one; does nothing for null.
  static void Release(TDTDModel* Model) noexcept;

private:
  ~TDTDModel();  // only through Release
};

}  // namespace skarvel
