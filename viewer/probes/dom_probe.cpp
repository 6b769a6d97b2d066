// Compiled at configure time: the viewer and its tests are built once the document model
// offers everything they use.
#include "dom/dom.h"

namespace skarvel {

void Probe(TXMLDocument* Doc) {
  TDOMElement* E = Doc->CreateElement(u"e");
  TDOMAttr* A = Doc->CreateAttribute(u"a");
  A->SetNodeValue(u"v");
  E->SetAttributeNode(A);
  E->InternalAppend(Doc->CreateTextNode(u"t"));
  Doc->AppendChild(E);
  E->AppendChild(Doc->CreateComment(u"c"));
  E->AppendChild(Doc->CreateCDATASection(u"c"));
  E->AppendChild(Doc->CreateProcessingInstruction(u"p", u"d"));
  E->AppendChild(Doc->CreateEntityReference(u"r"));
  for (TDOMNode* N = Doc->GetFirstChild(); N; N = N->GetNextSibling()) {
    DOMString S = N->GetNodeName() + N->GetNodeValue();
    if (TDOMNamedNodeMap* M = N->GetAttributes())
      for (uint32_t I = 0; I < M->GetLength(); ++I)
        S += M->GetItem(I)->GetNodeName();
  }
  delete Doc;
}

}  // namespace skarvel
