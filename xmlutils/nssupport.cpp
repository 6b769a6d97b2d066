// The namespace binding stack.
#include "xmlutils/nssupport.h"

namespace skarvel {

// Tracks the namespace bindings in scope through two linked structures. The Data of each prefix
// entry points at its innermost binding, and FBindingStack heads a chain of the bindings made at
// each level. StartElement opens a level, BindPrefix adds to it, directly or through
// DefineBinding, and EndElement restores what was hidden and moves the records to the free list
// for reuse.
TNSSupport::TNSSupport() : FBindingStack(16, nullptr) {
  TBinding* Unused;
  DefineBinding(u"xml", u"http://www.w3.org/XML/1998/namespace", Unused);
}

void TNSSupport::StartElement() {
  ++FNesting;
  if (FBindingStack.size() <= static_cast<size_t>(FNesting))
    FBindingStack.resize(2 * static_cast<size_t>(FNesting), nullptr);
}

void TNSSupport::EndElement() {
  TBinding*& Head = FBindingStack[FNesting];
  for (TBinding* B = Head; B;) {
    TBinding* Next = B->FNext;
    B->FNext = FFreeBindings;
    FFreeBindings = B;
    // The chain runs from newest to oldest, so a prefix bound twice here ends at its outer
    // binding: with A outside, then B and C, C restores B and B restores A.
    B->FPrefix->Data = B->FPrevPrefixBinding;
    B = Next;
  }
  Head = nullptr;
  if (FNesting > 0)
    --FNesting;
}

PHashItem TNSSupport::GetPrefix(const char16_t* Key, int32_t Length) {
  if (!Key || Length <= 0)
    return &FDefaultPrefix;
  return FPrefixes.FindOrAdd(Key, static_cast<size_t>(Length));
}

TBinding* TNSSupport::BindPrefix(const DOMString& NsURI, PHashItem Prefix) {
  TBinding* B = FFreeBindings;
  if (B) {
    FFreeBindings = B->FNext;
  } else {
    FBindings.push_back(std::make_unique<TBinding>());
    B = FBindings.back().get();
  }
  TBinding*& Head = FBindingStack[FNesting];
  B->FNext = Head;
  Head = B;
  B->FUri = NsURI;
  B->FPrefix = Prefix;
  B->FPrevPrefixBinding = static_cast<TBinding*>(Prefix->Data);
  Prefix->Data = B;
  return B;
}

void TNSSupport::DefineBinding(const DOMString& Prefix, const DOMString& NsURI,
                               TBinding*& Binding) {
  // Only an empty prefix means the default namespace: xmlns:p="" undeclares p itself.
  PHashItem Entry =
      Prefix.empty() ? &FDefaultPrefix : FPrefixes.FindOrAdd(Prefix.data(), Prefix.size());
  const auto* Current = static_cast<TBinding*>(Entry->Data);
  Binding = !Current || Current->FUri != NsURI ? BindPrefix(NsURI, Entry) : nullptr;
}

}  // namespace skarvel
