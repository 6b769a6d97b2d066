// Namespace processing: the bindings that xmlns and xmlns:p attributes declare, kept per start
// tag on a binding stack; the prefixes of elements and attributes resolved against it; the
// reserved prefixes xml and xmlns and their namespace names; and duplicate attributes by
// namespace and local name. Namespace URIs and the two reserved names are entries of the
// document's name table, so the reserved ones are recognised by pointer.
#include "dom/dom.h"
#include "xmlread/reader.h"

namespace skarvel {

namespace {

constexpr std::u16string_view XmlnsName = u"xmlns";

// xmlns itself, or a name whose prefix is xmlns.
bool IsNamespaceDeclaration(const TNodeData& Attr) {
  const DOMString& Name = Attr.FQName->Key;
  return (Name.size() == XmlnsName.size() || Attr.FColonPos == int32_t(XmlnsName.size())) &&
         std::u16string_view(Name).substr(0, XmlnsName.size()) == XmlnsName;
}

}  // namespace

void TXMLTextReader::NSPrepare() {
  if (!FNamespaces)
    return;
  // A nested reader keeps the stack it inherited; a reader parsing on its own starts afresh.
  if (!FNSScope || FNSScope == FNSHelper.get()) {
    FNSHelper = std::make_unique<TNSSupport>();
    FNSScope = FNSHelper.get();
  }
  if (!FNsAttHash)
    FNsAttHash = std::make_unique<TDblHashArray>();
  FStdPrefix_xml = FNSScope->GetPrefix(XmlnsName.data(), 3);
  FStdPrefix_xmlns = FNSScope->GetPrefix(XmlnsName.data(), int32_t(XmlnsName.size()));
  const TNamespaces& Reserved = FDocument->GetNamespaces();
  FStdUri_xml = FNameTable->FindOrAdd(Reserved[1].data(), Reserved[1].size());
  FStdUri_xmlns = FNameTable->FindOrAdd(Reserved[2].data(), Reserved[2].size());
}

// An entity's content is parsed where the entity is first referenced: prefixes declared
// around the reference are in scope inside it, as they are when its text is read in place.
// The nested reader's levels sit above the outer reader's and are all closed again when the
// content ends.
void TXMLTextReader::NSInherit(TXMLTextReader& Outer) {
  if (Outer.FNSScope)
    FNSScope = Outer.FNSScope;
}

void TXMLTextReader::NSStartElement() {
  FNSScope->StartElement();
  if (!FNSDroppedDecls.empty())
    FNSDroppedDecls.clear();
  if (FCurrNode->FColonPos > 0)
    FCurrNode->FPrefix = FNSScope->GetPrefix(FCurrNode->FQName->Key.data(), FCurrNode->FColonPos);
}

void TXMLTextReader::NSAttributeName(PNodeData Attr) {
  if (IsNamespaceDeclaration(*Attr)) {
    // A declaration dropped as redundant is still written in the tag.
    if (!FNSDroppedDecls.empty() && FNSDroppedDecls.count(Attr->FQName) != 0)
      DoErrorPos(esFatal, "Duplicate attribute", Attr->FNameLoc);
    if (Attr->FColonPos != -1)
      Attr->FPrefix = FStdPrefix_xmlns;
    Attr->FNsUri = FStdUri_xmlns;
  } else if (Attr->FColonPos != -1) {
    Attr->FPrefix = FNSScope->GetPrefix(Attr->FQName->Key.data(), Attr->FColonPos);
    ++FPrefixedAttrs;
  }
}

void TXMLTextReader::NSAttributeValue(PNodeData Attr) {
  if (!Attr->FNsUri || AddBinding(Attr) || !FCanonical)
    return;
  FNSDroppedDecls.insert(Attr->FQName);
  CleanupAttribute(Attr);
  --FAttrCount;
  --FSpecifiedAttrs;
}

void TXMLTextReader::NSDefaultAttribute(PNodeData Attr) {
  Attr->FPrefix = nullptr;
  Attr->FNsUri = nullptr;
  NSAttributeName(Attr);
  // The chain of a default belongs to the declaration: dropping the record is all it takes.
  if (Attr->FNsUri && !AddBinding(Attr) && FCanonical)
    --FAttrCount;
}

bool TXMLTextReader::AddBinding(PNodeData Attr) {
  const std::u16string_view Units = Attr->Value();
  PHashItem Uri = FNameTable->FindOrAdd(Units.data(), Units.size());
  const DOMString& Value = Uri->Key;
  const DOMString& Name = Attr->FQName->Key;
  const size_t LocalStart = XmlnsName.size() + 1;
  PHashItem Prefix = Attr->FColonPos != -1
                         ? FNSScope->GetPrefix(Name.data() + LocalStart, int32_t(Name.size() - LocalStart))
                         : FNSScope->GetPrefix(nullptr, 0);

  // xml is bound to its namespace name and only to it; xmlns and its namespace name are never
  // declared.
  if ((Uri == FStdUri_xml) != (Prefix == FStdPrefix_xml) || Prefix == FStdPrefix_xmlns || Uri == FStdUri_xmlns) {
    if (Prefix == FStdPrefix_xml || Prefix == FStdPrefix_xmlns)
      DoErrorPos(esFatal, "Illegal usage of reserved prefix '%s'", {UTF16ToUTF8(Prefix->Key)}, Attr->FNameLoc);
    else
      DoErrorPos(esFatal, "Illegal usage of reserved namespace URI '%s'", {UTF16ToUTF8(Value)}, Attr->FValueLoc);
  }
  // XML 1.1 lets xmlns:p="" undeclare p; in both versions xmlns="" undeclares the default.
  if (Value.empty() && !FXML11 && Attr->FColonPos != -1)
    DoErrorPos(esFatal, "Illegal undefining of namespace", Attr->FValueLoc);

  const auto* Current = static_cast<const TBinding*>(Prefix->Data);
  if (Current && Current->FUri == Value)
    return false;
  FNSScope->BindPrefix(Value, Prefix);
  return true;
}

void TXMLTextReader::ProcessNamespaceAtts() {
  FNsAttHash->Init(FPrefixedAttrs);
  for (int32_t I = 1; I <= FAttrCount; ++I) {
    TNodeData& Attr = FNodeStack[size_t(I)];
    if (Attr.FColonPos == -1 || Attr.FNsUri)
      continue;  // unprefixed, or a declaration
    const auto* Binding = static_cast<const TBinding*>(Attr.FPrefix->Data);
    if (!Binding || Binding->FUri.empty()) {
      DoErrorPos(esFatal, "Unbound attribute name prefix \"%s\"", {UTF16ToUTF8(Attr.FPrefix->Key)},
                 Attr.FNameLoc);
      return;
    }
    const DOMString& Name = Attr.FQName->Key;
    const int32_t LocalStart = Attr.FColonPos + 1;
    if (FNsAttHash->Locate(&Binding->FUri, Name.data() + LocalStart, int32_t(Name.size()) - LocalStart))
      DoErrorPos(esFatal, "Duplicate prefixed attribute", Attr.FNameLoc);
    Attr.FNsUri = FNameTable->FindOrAdd(Binding->FUri.data(), Binding->FUri.size());
  }
}

void TXMLTextReader::NSEndStartTag() {
  if (FPrefixedAttrs != 0)
    ProcessNamespaceAtts();
  TNodeData& El = FNodeStack[0];
  const TBinding* Binding;
  if (El.FPrefix) {
    Binding = static_cast<const TBinding*>(El.FPrefix->Data);
    if (!Binding || Binding->FUri.empty()) {
      DoErrorPos(esFatal, "Unbound element name prefix \"%s\"", {UTF16ToUTF8(El.FPrefix->Key)}, El.FNameLoc);
      return;
    }
  } else {
    // An undeclaring xmlns="" still gives the element namespace information, with no URI.
    Binding = FNSScope->DefaultNSBinding();
  }
  if (Binding)
    El.FNsUri = FNameTable->FindOrAdd(Binding->FUri.data(), Binding->FUri.size());
}

}  // namespace skarvel
