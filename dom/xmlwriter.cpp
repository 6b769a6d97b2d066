// The XML writer. The tree is walked without recursion, so that deep documents cannot exhaust
// the stack.
#include "dom/xmlwriter.h"

#include "dom/chardata.h"
#include "dom/doctype.h"
#include "dom/element.h"

namespace skarvel {

namespace {

class TXMLWriter : public TAttrVisitor {
public:
  DOMString& Result() { return FOut; }

  void Node(TDOMNode* Root) {
    if (Root->GetNodeType() == ATTRIBUTE_NODE) {
      auto* Attr = static_cast<TDOMAttr*>(Root);
      FOut += Attr->GetNodeName();
      AttrValue(Attr);
      return;
    }
    FWholeDocument = Root->GetNodeType() == DOCUMENT_NODE;
    TDOMNode* N = Root;
    for (;;) {
      if (Enter(N) && N->GetFirstChild()) {
        N = N->GetFirstChild();
        continue;
      }
      while (N != Root && !N->GetNextSibling()) {
        N = N->GetParentNode();
        Leave(N);
      }
      if (N == Root)
        return;
      N = N->GetNextSibling();
    }
  }

  bool Visit(const DOMString& Name, const DOMString& Value, bool Specified,
             TDOMAttr* Node) override {
    if (!Specified)
      return true;
    FOut += u' ';
    FOut += Name;
    if (Node)
      AttrValue(Node);
    else {
      FOut += u"=\"";
      Escaped(Value, true);
      FOut += u'"';
    }
    return true;
  }

private:
  // Writes what comes before the node's children; true when its children are to be written.
  // A node that is left at once (no children, or none written) is closed here.
  bool Enter(TDOMNode* N) {
    switch (N->GetNodeType()) {
      case ELEMENT_NODE: {
        FOut += u'<';
        FOut += N->GetNodeName();
        static_cast<TDOMElement*>(N)->VisitAttributes(*this, FValue);
        if (!N->HasChildNodes()) {
          FOut += u"/>";
          return false;
        }
        FOut += u'>';
        return true;
      }
      case DOCUMENT_NODE:
        return true;
      case TEXT_NODE:
        FValue.clear();
        static_cast<TDOMCharacterData*>(N)->AppendDataTo(FValue);
        Escaped(FValue, false);
        break;
      case CDATA_SECTION_NODE:
        FValue.clear();
        static_cast<TDOMCharacterData*>(N)->AppendDataTo(FValue);
        CDATASection(FValue);
        break;
      case COMMENT_NODE:
        FOut += u"<!--";
        static_cast<TDOMCharacterData*>(N)->AppendDataTo(FOut);
        FOut += u"-->";
        break;
      case PROCESSING_INSTRUCTION_NODE: {
        auto* PI = static_cast<TDOMProcessingInstruction*>(N);
        FOut += u"<?";
        FOut += PI->GetTarget();
        if (!PI->GetData().empty()) {
          FOut += u' ';
          FOut += PI->GetData();
        }
        FOut += u"?>";
        break;
      }
      case ENTITY_REFERENCE_NODE:
        FOut += u'&';
        FOut += N->GetNodeName();
        FOut += u';';
        break;
      case DOCUMENT_TYPE_NODE:
        DocumentType(static_cast<TDOMDocumentType*>(N));
        break;
      default:
        break;
    }
    if (IsDocumentChild(N))
      FOut += u'\n';
    return false;
  }

  void Leave(TDOMNode* N) {
    if (N->GetNodeType() != ELEMENT_NODE)
      return;
    FOut += u"</";
    FOut += N->GetNodeName();
    FOut += u'>';
    if (IsDocumentChild(N))
      FOut += u'\n';
  }

  // Written as a document, each child of the document ends a line.
  bool IsDocumentChild(TDOMNode* N) const {
    TDOMNode* Parent = N->GetParentNode();
    return FWholeDocument && Parent && Parent->GetNodeType() == DOCUMENT_NODE;
  }

  // The value's text and entity references as they stand in the attribute's children.
  void AttrValue(TDOMAttr* Attr) {
    FOut += u"=\"";
    for (TDOMNode* Child = Attr->GetFirstChild(); Child; Child = Child->GetNextSibling()) {
      if (Child->GetNodeType() == ENTITY_REFERENCE_NODE) {
        FOut += u'&';
        FOut += Child->GetNodeName();
        FOut += u';';
      } else {
        Escaped(Child->GetNodeValue(), true);
      }
    }
    FOut += u'"';
  }

  void DocumentType(TDOMDocumentType* DocType) {
    const TDTDModel* Model = DocType->GetModel();
    FOut += u"<!DOCTYPE ";
    FOut += Model->FName;
    if (!Model->FPublicID.empty()) {
      FOut += u" PUBLIC \"";
      FOut += Model->FPublicID;
      FOut += u"\" ";
      Quoted(Model->FSystemID);
    } else if (!Model->FSystemID.empty()) {
      FOut += u" SYSTEM ";
      Quoted(Model->FSystemID);
    }
    if (!Model->FInternalSubset.empty()) {
      FOut += u" [";
      FOut += Model->FInternalSubset;
      FOut += u']';
    }
    FOut += u'>';
  }

  // A system literal takes the quote it does not contain.
  void Quoted(const DOMString& Literal) {
    const char16_t Quote = Literal.find(u'"') == DOMString::npos ? u'"' : u'\'';
    FOut += Quote;
    FOut += Literal;
    FOut += Quote;
  }

  void CDATASection(const DOMString& Data) {
    FOut += u"<![CDATA[";
    size_t Start = 0;
    for (size_t End; (End = Data.find(u"]]>", Start)) != DOMString::npos; Start = End + 2) {
      FOut.append(Data, Start, End + 2 - Start);
      FOut += u"]]><![CDATA[";
    }
    FOut.append(Data, Start);
    FOut += u"]]>";
  }

  // Text with the markup characters as references, and the characters a reader would change
  // (carriage returns everywhere, tabs and line feeds in attribute values, where they would
  // become spaces) as character references. ">" is escaped so that no "]]>" is written.
  void Escaped(const DOMString& Text, bool InAttribute) {
    for (const char16_t C : Text) {
      switch (C) {
        case u'&': FOut += u"&amp;"; break;
        case u'<': FOut += u"&lt;"; break;
        case u'>': FOut += u"&gt;"; break;
        case u'\r': FOut += u"&#13;"; break;
        case u'"':
          if (InAttribute) FOut += u"&quot;"; else FOut += C;
          break;
        case u'\t':
          if (InAttribute) FOut += u"&#9;"; else FOut += C;
          break;
        case u'\n':
          if (InAttribute) FOut += u"&#10;"; else FOut += C;
          break;
        default: FOut += C; break;
      }
    }
  }

  DOMString FOut;
  DOMString FValue;  // the current text or attribute value, reused
  bool FWholeDocument = false;
};

}  // namespace

DOMString WriteNodeXML(TDOMNode* Node) {
  TXMLWriter Writer;
  Writer.Node(Node);
  return std::move(Writer.Result());
}

}  // namespace skarvel
