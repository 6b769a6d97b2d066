/*
 * Loads, changes and releases the attributes of an element and the value of each attribute, making
 * nodes as late as it can. LoadAttributes writes plain-text values as packed records into the
 * document's arena; the first call that needs the map turns them into attribute nodes, whose
 * values stay packed until their children are asked for. One union field holds either the records
 * or the map, and nfPackedAttrs tells which, as nfPackedText does for a value, so the flag has to
 * be tested before the field is read. Default attributes from the element's declaration are made
 * as nodes directly.
 */
#include "dom/element.h"

#include <string_view>
#include <vector>

#include "dom/chardata.h"
#include "dom/doctype.h"
#include "dom/document.h"
#include "dom/namedmap.h"
#include "dom/packedtext.h"
#include "xmlutils/names.h"

namespace skarvel {

namespace {

constexpr std::u16string_view XmlnsName = u"xmlns";
constexpr std::u16string_view XmlName = u"xml";

// The declaration hung on the element's interned name, if any.
TElementDecl* ElementDeclOf(const TNamespaceInfo& NSI) {
  return NSI.QName != nullptr ? static_cast<TElementDecl*>(NSI.QName->Data) : nullptr;
}

// Only these two kinds carry a value to put back; a definition of another kind leaves the element
// without the attribute.
bool RestoresDefault(const TAttributeDef* AttrDef) {
  return AttrDef->FDefault == adDefault || AttrDef->FDefault == adFixed;
}

}  // namespace

// ---- elements ---------------------------------------------------------------------------------

TDOMElement::~TDOMElement() {
  // Set first, so that the attributes released below do not try to leave this element.
  IncludeFlag(nfDestroying);
  if (SlotOwner()->FIDList != nullptr)
    SlotOwner()->RemoveID(this);
  // Packed records belong to the document's arena.
  if (!HasFlag(nfPackedAttrs))
    delete FAttributes;
  FAttributes = nullptr;
}

// Afterwards the union holds the map or nothing, so callers may read FAttributes directly once
// this has returned.
TAttributeMap* TDOMElement::Attributes() {
  if (HasFlag(nfPackedAttrs))
    UnpackAttributes();
  return FAttributes;
}

TAttributeMap* TDOMElement::AttributeMap() {
  // Attributes() has to run before the assignment: null from it means there is neither a map nor
  // packed records that would be lost.
  if (Attributes() == nullptr)
    FAttributes = TAttributeMap::Make(this, 0);
  return FAttributes;
}

TDOMNamedNodeMap* TDOMElement::GetAttributes() { return AttributeMap(); }

bool TDOMElement::HasAttributes() const {
  // Only elements with at least one attribute keep them packed.
  return HasFlag(nfPackedAttrs) || (FAttributes != nullptr && FAttributes->GetLength() > 0);
}

void TDOMElement::LoadAttributes(const TNodeData* const* Attrs, uint32_t Count) {
  if (Count == 0)
    return;
  TDOMDocument* const Owner = SlotOwner();
  // Values with entity references kept as nodes are made as nodes right away, and so are
  // attributes whose namespace index might not fit a record.
  bool AsNodes = Owner->GetNamespaces().size() + Count >= TPackedAttr::NSIndexLimit;
  size_t MaxValueBytes = 0;
  for (uint32_t I = 0; I < Count && !AsNodes; ++I) {
    // A following record means the value comes in pieces, which a single packed text cannot
    // express, so one such attribute sends the whole element down the node path.
    AsNodes = Attrs[I]->FNext != nullptr;
    MaxValueBytes += PaddedBytes(MaxPackedBytes(Attrs[I]->Value().size()));
  }
  if (AsNodes) {
    for (uint32_t I = 0; I < Count; ++I)
      SetAttributeNode(LoadAttribute(Owner, Attrs[I]));
    return;
  }
  // The worst case, since the packed size is known only after packing. Three attributes need 8
  // bytes of header, 48 of records and the upper bound of their values.
  size_t MaxSize = sizeof(TPackedAttrs) + Count * sizeof(TPackedAttr) + MaxValueBytes;
  auto* Packed = static_cast<TPackedAttrs*>(Owner->AllocData(MaxSize));
  Packed->Count = Count;
  auto* Item = const_cast<TPackedAttr*>(Packed->Items());
  auto* Value = const_cast<uint8_t*>(Packed->Values());
  for (uint32_t I = 0; I < Count; ++I, ++Item) {
    const TNodeData& Data = *Attrs[I];
    const std::u16string_view Text = Data.Value();
    const size_t Length = Text.size();
    size_t Bytes;
    // Writes the text at Value and sets Bytes to the space it took, which moves Value on to the
    // next even offset: 5 bytes advance it by 6.
    const TPackForm Form = PackUnits(Text.data(), Length, Value, Bytes);
    const bool Level2 = Data.FNsUri != nullptr;
    *Item = TPackedAttr{Data.FQName,
                        uint32_t(Length),
                        Level2 ? uint32_t(Owner->IndexOfNS(Data.FNsUri->Key, true)) : 0u,
                        uint32_t(Data.FAttrDef != nullptr ? Data.FAttrDef->FDataType : dtCdata),
                        !Data.FIsDefault,
                        Level2,
                        Form};
    Value += PaddedBytes(Bytes);
  }
  Owner->TrimData(Packed, MaxSize, size_t(Value - reinterpret_cast<uint8_t*>(Packed)));
  // The pointer and the flag change together; with the flag missing, the records would be taken
  // for a map.
  FPackedAttrs = Packed;
  IncludeFlag(nfPackedAttrs);
}

void TDOMElement::VisitAttributes(TAttrVisitor& Visitor, DOMString& Buffer) const {
  if (HasFlag(nfPackedAttrs)) {
    const TPackedAttrs* Packed = FPackedAttrs;
    const uint8_t* Value = Packed->Values();
    for (const TPackedAttr* Item = Packed->Items(); Item != Packed->Items() + Packed->Count; ++Item) {
      Buffer.clear();
      // AppendUnpacked returns the end of the packed bytes. Records hold no offsets, so each
      // value's place follows from walking over all the values before it.
      Value += PaddedBytes(size_t(AppendUnpacked(Buffer, Value, Item->ValueLength, TPackForm(Item->Form)) - Value));
      if (!Visitor.Visit(Item->QName->Key, Buffer, Item->Specified, nullptr))
        return;
    }
    return;
  }
  if (FAttributes == nullptr)
    return;
  for (uint32_t I = 0; I < FAttributes->GetLength(); ++I) {
    auto* Attr = static_cast<TDOMAttr*>(FAttributes->GetItem(I));
    Buffer = Attr->GetNodeValue();
    if (!Visitor.Visit(Attr->GetNodeName(), Buffer, Attr->GetSpecified(), Attr))
      return;
  }
}

// Makes one node per record, then builds the map over the header and records. The values behind
// them must stay untouched, because the new nodes point into them; that is why the size given to
// MakeIn ends where Values() begins.
void TDOMElement::UnpackAttributes() {
  const TPackedAttrs* Packed = FPackedAttrs;
  // Copied because the map is later made in the memory that holds the count.
  const uint32_t Count = Packed->Count;
  // The nodes are gathered on the stack unless there are many, then the map is made in the
  // records they were made from, which nothing needs any more.
  constexpr uint32_t LocalCount = 16;
  TDOMNode* Local[LocalCount];
  std::vector<TDOMNode*> Many(Count > LocalCount ? Count : 0);
  TDOMNode** Nodes = Count > LocalCount ? Many.data() : Local;
  TDOMDocument* const Owner = SlotOwner();
  const uint8_t* Value = Packed->Values();
  for (uint32_t I = 0; I < Count; ++I) {
    const TPackedAttr* Item = Packed->Items() + I;
    TDOMAttr* Attr = Owner->NewNode<TDOMAttr>(Owner, Item->QName);
    if (Item->Specified)
      Attr->IncludeFlag(nfSpecified);
    Attr->SetDataType(TAttrDataType(Item->DataType));
    if (Item->Level2) {
      // A qualified name from the reader has at most one colon, which ends the prefix.
      size_t Colon = Item->QName->Key.find(u':');
      // The second member is the prefix length with its colon: a:b has the colon at index 1 and
      // gives 2, a name without a prefix gives 0.
      Attr->StoreNSI({Item->NSIndex, Colon == DOMString::npos ? 0 : uint32_t(Colon + 1), Item->QName});
      Attr->IncludeFlag(nfLevel2);
    }
    const TPackForm Form = TPackForm(Item->Form);
    // SetPackedValue takes no empty value; such an attribute simply stays without children.
    if (Item->ValueLength != 0)
      Attr->SetPackedValue(Value, Item->ValueLength, Form);
    Value += PaddedBytes(size_t(PackedEnd(Value, Item->ValueLength, Form) - Value));
    Nodes[I] = Attr;
  }
  // Owned only once nothing can fail: a node made before a failure is left to the document.
  TAttributeMap* Map = TAttributeMap::MakeIn(this, Count, const_cast<TPackedAttrs*>(Packed),
                                             size_t(Packed->Values() - reinterpret_cast<const uint8_t*>(Packed)));
  for (uint32_t I = 0; I < Count; ++I)
    Nodes[I]->FParentNode = this;
  Map->Fill(Nodes, Count);
  ExcludeFlag(nfPackedAttrs);
  FAttributes = Map;
}

void TDOMElement::Normalize() {
  NormalizeAttributes();
  TDOMNode_NS::Normalize();
}

void TDOMElement::NormalizeAttributes() {
  // A packed value is one text that is not empty, or nothing: normal already.
  if (HasFlag(nfPackedAttrs))
    return;
  if (TAttributeMap* Map = FAttributes)
    for (uint32_t I = 0; I < Map->GetLength(); ++I)
      Map->GetItem(I)->Normalize();
}

TDOMAttr* TDOMElement::SetAttributeNode(TDOMAttr* Attr) {
  return static_cast<TDOMAttr*>(AttributeMap()->SetNamedItem(Attr));
}

TDOMAttr* TDOMElement::RemoveAttributeNode(TDOMAttr* Attr) {
  Changing();
  // Asking for Attributes() first unpacks any records, so FAttributes is a map or null when it is
  // searched.
  int32_t Index = Attributes() != nullptr ? FAttributes->IndexOf(Attr) : -1;
  if (Index < 0)
    throw EDOMNotFound("Element.RemoveAttributeNode");
  FAttributes->Delete(uint32_t(Index));
  return Attr;
}

void TDOMElement::AttachDefaultAttrs() {
  // The declaration hangs on the shared name, so finding it takes no search through the document
  // type.
  TElementDecl* Decl = ElementDeclOf(FNSI);
  if (Decl == nullptr || !Decl->FHasDefaults)
    return;
  for (int32_t I = 0; I < Decl->GetAttrDefCount(); ++I) {
    TAttributeDef* AttrDef = Decl->AttrDefByIndex(I);
    if (RestoresDefault(AttrDef))
      RestoreDefaultAttr(AttrDef);
  }
}

void TDOMElement::RestoreDefaultAttr(TAttributeDef* AttrDef) {
  // A document being torn down must not be given new nodes, even when attributes leave their
  // elements on the way.
  if (SlotOwner()->HasFlag(nfDestroying))
    return;
  TDOMAttr* Attr = LoadAttribute(SlotOwner(), AttrDef->FDefaultData);
  const DOMString& Name = Attr->GetNodeName();
  size_t First = Name.find(u':');
  // One past the first colon, 0 without one: xmlns:a gives 6, xml:lang gives 4. The tests below
  // rely on these numbers.
  uint32_t Colon = First == DOMString::npos ? 0 : uint32_t(First + 1);
  const TNamespaces& URIs = SlotOwner()->GetNamespaces();
  if (std::u16string_view(Name).substr(0, XmlnsName.size()) == XmlnsName) {
    if (Name.size() == XmlnsName.size() || Colon == 6)
      Attr->SetNSI(URIs[2], Colon);
  } else if (Colon > 0) {
    // The two reserved prefixes take fixed entries of the namespace table; any other prefix is
    // looked up from this element, so the same default can get different namespaces in different
    // places.
    if (Colon == 4 && std::u16string_view(Name).substr(0, XmlName.size()) == XmlName)
      Attr->SetNSI(URIs[1], Colon);
    else
      Attr->SetNSI(LookupNamespaceURI(Name.substr(0, Colon - 1)), Colon);
  }
  if (HasFlag(nfLevel2))
    Attr->IncludeFlag(nfLevel2);
  SetAttributeNode(Attr);
}

// ---- attributes -------------------------------------------------------------------------------

DOMString TDOMAttr::GetNodeValue() const {
  DOMString Value = GetTextContent();
  if (GetDataType() != dtCdata)
    NormalizeSpaces(Value);
  return Value;
}

DOMString TDOMAttr::GetTextContent() const {
  if (HasFlag(nfPackedText))
    return UnpackValue();
  return ChainText(FirstChild());
}

void TDOMAttr::SetPackedValue(const uint8_t* Units, uint32_t Length, TPackForm Form) {
  FAttrPackedUnits = Units;
  FAttrPackedLength = Length;
  // Replaces the form and keeps the type: type 3 with form 1 is stored as 0x13.
  FAttrTypeAndForm = uint8_t((FAttrTypeAndForm & TypeMask) | Form << FormShift);
  IncludeFlag(nfPackedText);
}

// Turns a packed value into a one-node chain, or makes an empty block, so the result can be linked
// into at once. Calls that only look avoid it for an empty attribute, which would otherwise gain a
// block for nothing.
TChildLinks& TDOMAttr::Children() const {
  auto* Self = const_cast<TDOMAttr*>(this);
  if (HasFlag(nfPackedText)) {
    // Reading the children of a loaded attribute makes its text node; the attribute itself
    // does not change as far as anyone can tell.
    TDOMText* Text = SlotOwner()->CreateTextNode(UnpackValue());
    if (HasFlag(nfReadOnly))
      Text->IncludeFlag(nfReadOnly);
    // The text node and the block both exist before the flag is cleared, so a failure in making
    // either leaves the value packed and readable.
    Self->FAttrChildren = SlotOwner()->NewChildLinks();
    Self->ExcludeFlag(nfPackedText);
    Self->LinkLast(*Self->FAttrChildren, Text);
  } else if (FAttrChildren == nullptr) {
    Self->FAttrChildren = SlotOwner()->NewChildLinks();
  }
  return *FAttrChildren;
}

// A packed value must become a real text node here, because the caller receives the node itself.
TDOMNode* TDOMAttr::GetFirstChild() const {
  return HasFlag(nfPackedText) ? Children().First : FirstChild();
}

TDOMNode* TDOMAttr::GetLastChild() const {
  if (HasFlag(nfPackedText))
    return Children().Last;
  return FAttrChildren != nullptr ? FAttrChildren->Last : nullptr;
}

// Needs no unpacking: a packed value is never empty, so it stands for exactly one text child.
bool TDOMAttr::HasChildNodes() const { return HasFlag(nfPackedText) || FirstChild() != nullptr; }

TDOMNode* TDOMAttr::FindNode(const DOMString& Name) const { return FindInChain(GetFirstChild(), Name); }

TDOMNode* TDOMAttr::InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) {
  if (!CheckInsert(NewChild, RefChild))
    return NewChild;
  // Children() comes after the check, so an insertion that CheckInsert turns down does not make a
  // block here.
  LinkChild(Children(), NewChild, RefChild);
  return NewChild;
}

TDOMNode* TDOMAttr::ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) {
  return InsertInPlaceOf(NewChild, OldChild);
}

TDOMNode* TDOMAttr::DetachChild(TDOMNode* OldChild) { return DetachOwnChild(OldChild); }

void TDOMAttr::InternalAppend(TDOMNode* NewChild) { LinkLast(Children(), NewChild); }

void TDOMAttr::SetTextContent(const DOMString& Value) {
  Changing();
  // The old children stay allocated in the document until it is destroyed.
  while (TDOMNode* Child = GetFirstChild())
    DetachChild(Child);
  // An empty value is an attribute without children, not one with an empty text node.
  if (!Value.empty())
    AppendChild(SlotOwner()->CreateTextNode(Value));
}

void TDOMAttr::SetNodeValue(const DOMString& Value) {
  SetTextContent(Value);
  // Set last, so a change that is refused with an exception leaves the specified state as it was.
  IncludeFlag(nfSpecified);
}

void TDOMAttr::CheckFree() {
  // The owner element puts a DTD default back in the attribute's place.
  TDOMElement* Owner = GetOwnerElement();
  // Goes through the element's removal, which can throw, while the node is still intact; the
  // destructor only unlinks.
  if (Owner != nullptr && !Owner->HasFlag(nfDestroying))
    Owner->RemoveAttributeNode(this);
}

TDOMAttr::~TDOMAttr() {
  // Still owned only in the document's final sweep or when the owner itself is released.
  TDOMElement* Owner = GetOwnerElement();
  // An owner already being destroyed disposes of its map itself, so the attribute leaves that map
  // alone.
  if (Owner != nullptr && !Owner->HasFlag(nfDestroying) && Owner->FAttributes != nullptr)
    Owner->FAttributes->Unlink(this);
  FParentNode = nullptr;
  if (HasFlag(nfChildList))
    SlotOwner()->ReleaseChildList(this);
  // Packed units belong to the document's arena.
  if (HasFlag(nfPackedText) || FAttrChildren == nullptr)
    return;
  // The children go first, since the block given back next holds the ends of their chain.
  FreeChain(*FAttrChildren);
  SlotOwner()->ReleaseChildLinks(FAttrChildren);
}

// Builds the attribute without attaching it, so the caller chooses the element. The head record
// gives name, type and namespace; its value comes from the records chained behind it if there are
// any, otherwise from the head itself.
TDOMAttr* LoadAttribute(TDOMDocument* Doc, const TNodeData* Data) {
  TDOMAttr* Attr = Doc->NewNode<TDOMAttr>(Doc, Data->FQName);
  if (!Data->FIsDefault)
    Attr->IncludeFlag(nfSpecified);
  if (Data->FAttrDef != nullptr)
    Attr->SetDataType(Data->FAttrDef->FDataType);
  if (Data->FNsUri != nullptr)
    Attr->SetNSI(Data->FNsUri->Key, uint32_t(Data->FColonPos + 1));
  if (Data->FNext != nullptr) {
    // A value a&b;c with the reference kept arrives as text a, reference b, text c and becomes
    // three children in that order.
    for (const TNodeData* Chunk = Data->FNext; Chunk != nullptr; Chunk = Chunk->FNext) {
      if (Chunk->FNodeType == ntText)
        Attr->InternalAppend(Doc->CreateTextNode(Chunk->FValueText));
      else if (Chunk->FNodeType == ntEntityReference)
        Attr->InternalAppend(Doc->CreateAttrEntityReference(Chunk->FValueText));
    }
  } else if (const std::u16string_view Value = Data->Value(); !Value.empty()) {
    Attr->InternalAppend(Doc->CreateTextNode(DOMString(Value)));
  }
  return Attr;
}

}  // namespace skarvel
