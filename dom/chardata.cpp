#include "dom/chardata.h"

namespace skarvel {

void TDOMCharacterData::SetNodeValue(const DOMString& Value) {
  Changing();
  // Forgotten only once the new value is in place: a failed copy leaves the old data.
  FNodeValue = Value;
  FPackedData = nullptr;
}

void TDOMCharacterData::AppendData(const DOMString& Text) {
  Changing();
  GetData();
  FNodeValue += Text;
}

void TDOMCharacterData::AppendDataTo(DOMString& Out) const {
  if (FPackedData)
    FPackedData->AppendTo(Out);
  else
    Out += FNodeValue;
}

void TDOMCharacterData::AppendDataTo(DOMString& Out, size_t Offset, size_t Count) const {
  if (FPackedData)
    AppendUnpackedPart(Out, FPackedData->Units(), FPackedData->Length, FPackedData->Form, Offset, Count);
  else if (Offset < FNodeValue.size())
    Out.append(FNodeValue, Offset, Count);
}

size_t TDOMCharacterData::GetLength() const {
  return FPackedData ? FPackedData->Length : FNodeValue.size();
}

void TDOMCharacterData::UnpackData() const {
  FNodeValue = FPackedData->Unpack();
  FPackedData = nullptr;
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
