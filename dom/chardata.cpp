#include "dom/chardata.h"

namespace skarvel {

void TDOMCharacterData::SetNodeValue(const DOMString& Value) {
  Changing();
  FNodeValue = Value;
}

void TDOMCharacterData::AppendData(const DOMString& Text) {
  Changing();
  FNodeValue += Text;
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
