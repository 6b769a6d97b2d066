// The namespace binding stack: the prefix bindings in scope at the reader's position, one level
// per open element, with constant-time lookup through a prefix table whose entries point at the
// innermost binding.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xmlutils/exception.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/object.h"

namespace skarvel {

// One binding of a prefix (or of the default namespace) to a URI; an empty URI undeclares.
class TBinding : public TObject {
public:
  DOMString FUri;
  TBinding* FNext = nullptr;               // same level's chain, or the free list
  TBinding* FPrevPrefixBinding = nullptr;  // the binding of the same prefix this one hides
  PHashItem FPrefix = nullptr;             // prefix-table entry or the default-namespace entry
};

class TNSSupport : public TObject {
public:
  // Starts at level 0 with "xml" bound to the XML namespace name.
  TNSSupport();
  ~TNSSupport() override = default;
  TNSSupport(const TNSSupport&) = delete;
  TNSSupport& operator=(const TNSSupport&) = delete;

  void StartElement();
  // Undoes the current level's bindings, most recent first, and closes the level.
  void EndElement();
  // The prefix's entry, added when new; the default-namespace entry for no units. Its Data is
  // the TBinding in scope, or null.
  PHashItem GetPrefix(const char16_t* Key, int32_t Length);
  // Binds at the current level. A binding is reused once its level closes: do not keep it.
  TBinding* BindPrefix(const DOMString& NsURI, PHashItem Prefix);
  // Binds Prefix (the default namespace when empty) unless NsURI is already its innermost
  // binding; Binding is the new binding or null.
  void DefineBinding(const DOMString& Prefix, const DOMString& NsURI, TBinding*& Binding);
  TBinding* DefaultNSBinding() const { return static_cast<TBinding*>(FDefaultPrefix.Data); }

private:
  int32_t FNesting = 0;
  TBinding* FFreeBindings = nullptr;
  std::vector<std::unique_ptr<TBinding>> FBindings;  // every binding made, to free them
  std::vector<TBinding*> FBindingStack;               // chain head per level
  THashTable FPrefixes{16, false};
  THashItem FDefaultPrefix;
};

}  // namespace skarvel
