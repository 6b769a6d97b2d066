/*
 * Keeps a character-data node's text in one of two forms, packed or as a string in a document
 * slot, with nfPackedData telling which union member is live. Data() turns the first form into the
 * second, and GetData and AppendData go through it. Length queries and AppendDataTo read either
 * form in place, so they cause no conversion.
 */
#include "dom/chardata.h"

#include "dom/document.h"

namespace skarvel {

namespace {

const DOMString EmptyData;

}  // namespace

TDOMCharacterData::~TDOMCharacterData() {
  if (!HasFlag(nfPackedData) && FData != nullptr)
    SlotOwner()->ReleaseString(FData);
}

DOMString& TDOMCharacterData::Data() const {
  if (HasFlag(nfPackedData)) {
    // The string is made before the flag and the union change, since storing FData overwrites
    // FPackedData; if making it throws, the node stays packed.
    DOMString* String = SlotOwner()->NewString(FPackedData->Unpack());
    const_cast<TDOMCharacterData*>(this)->ExcludeFlag(nfPackedData);
    FData = String;
  } else if (FData == nullptr) {
    FData = SlotOwner()->NewString();
  }
  return *FData;
}

const DOMString& TDOMCharacterData::GetData() const {
  // Returns the shared empty string, so that reading an empty node takes no slot.
  if (!HasFlag(nfPackedData) && FData == nullptr)
    return EmptyData;
  return Data();
}

void TDOMCharacterData::SetNodeValue(const DOMString& Value) {
  Changing();
  // Forgotten only once the new value is in place: a failed copy leaves the old data.
  if (!HasFlag(nfPackedData) && FData != nullptr) {
    *FData = Value;
    return;
  }
  // Packed data is replaced without being unpacked first.
  DOMString* String = SlotOwner()->NewString(Value);
  ExcludeFlag(nfPackedData);
  FData = String;
}

void TDOMCharacterData::AppendData(const DOMString& Text) {
  Changing();
  Data() += Text;
}

void TDOMCharacterData::AppendDataTo(DOMString& Out) const {
  if (HasFlag(nfPackedData))
    FPackedData->AppendTo(Out);
  else if (FData != nullptr)
    Out += *FData;
}

// With 5 units of string data, Offset 3 and Count 10 append 2 units; Offset 5 appends nothing.
void TDOMCharacterData::AppendDataTo(DOMString& Out, size_t Offset, size_t Count) const {
  if (HasFlag(nfPackedData))
    AppendUnpackedPart(Out, FPackedData->Units(), FPackedData->Length, FPackedData->Form, Offset, Count);
  else if (FData != nullptr && Offset < FData->size())
    Out.append(*FData, Offset, Count);
}

size_t TDOMCharacterData::GetLength() const {
  if (HasFlag(nfPackedData))
    return FPackedData->Length;
  return FData != nullptr ? FData->size() : 0;
}

const DOMString& TDOMText::GetNodeName() const {
  static const DOMString Name = u"#text";
  return Name;
}

void TDOMText::SetNodeValue(const DOMString& Value) {
  TDOMCharacterData::SetNodeValue(Value);
  ExcludeFlag(nfIgnorableWS);
}

const DOMString& TDOMCDATASection::GetNodeName() const {
  static const DOMString Name = u"#cdata-section";
  return Name;
}

const DOMString& TDOMComment::GetNodeName() const {
  static const DOMString Name = u"#comment";
  return Name;
}

void TDOMProcessingInstruction::SetNodeValue(const DOMString& Value) {
  Changing();
  FNodeValue = Value;
}

}  // namespace skarvel
