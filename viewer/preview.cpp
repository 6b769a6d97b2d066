// Tree previews.
#include "viewer/preview.h"

#include "dom/dom.h"
#include "xmlutils/names.h"

namespace skarvel {

namespace {


// Appends Text to Out with whitespace collapsed; false once Out is full and has been cut.
bool AppendCollapsed(DOMString& Out, const char16_t* Text, size_t Length) {
  for (size_t I = 0; I < Length; ++I) {
    // Checked before each unit, so text of exactly 100 units stays whole, while a 101st unit of
    // any kind is replaced by the ellipsis.
    if (Out.size() >= PreviewLength) {
      Out += u'\u2026';
      return false;
    }
    // Looking at the end of Out, not of Text, also joins whitespace split between two calls; "  a
    // \n b" becomes "a b".
    if (!IsXmlSpace(Text[I]))
      Out += Text[I];
    else if (!Out.empty() && Out.back() != u' ')
      Out += u' ';
  }
  return true;
}

void TrimEnd(DOMString& Out) {
  // One removal is enough, as AppendCollapsed never puts two spaces in a row.
  if (!Out.empty() && Out.back() == u' ')
    Out.pop_back();
}

// The first units of a character node's data: enough for a full preview unless most of them
// are whitespace.
void AppendDataPreview(DOMString& Out, const TDOMCharacterData* Node) {
  DOMString Head;
  Node->AppendDataTo(Head, 0, 8 * PreviewLength);
  // True means no ellipsis was added yet, though data may remain past the 800 units read: 795
  // spaces and "abcde" at the start of a longer node give "abcde…".
  if (AppendCollapsed(Out, Head.data(), Head.size()) && Head.size() < Node->GetLength()) {
    TrimEnd(Out);
    Out += u'\u2026';
  }
}

class TAttrPreview : public TAttrVisitor {
public:
  explicit TAttrPreview(DOMString& Out) : FOut(Out) {}
  bool Visit(const DOMString& Name, const DOMString& Value, bool, TDOMAttr*) override {
    if (!FOut.empty())
      FOut += u' ';
    // The chain stops at the first part that is cut, so nothing follows the ellipsis.
    return AppendCollapsed(FOut, Name.data(), Name.size()) && AppendCollapsed(FOut, u"=\"", 2) &&
           AppendCollapsed(FOut, Value.data(), Value.size()) && AppendCollapsed(FOut, u"\"", 1);
  }

private:
  DOMString& FOut;
};

}  // namespace

DOMString NodePreview(TDOMNode* Node) {
  DOMString Out;
  switch (Node->GetNodeType()) {
    case ELEMENT_NODE: {
      TDOMNode* Child = Node->GetFirstChild();
      // Looking for one sibling settles whether the child is alone without counting a long list.
      // Mixed content falls through to the attributes.
      if (Child && !Child->GetNextSibling() &&
          (Child->GetNodeType() == TEXT_NODE || Child->GetNodeType() == CDATA_SECTION_NODE)) {
        AppendDataPreview(Out, static_cast<TDOMCharacterData*>(Child));
      } else {
        TAttrPreview Attributes(Out);
        DOMString Buffer;
        static_cast<TDOMElement*>(Node)->VisitAttributes(Attributes, Buffer);
      }
      break;
    }
    case TEXT_NODE:
    case CDATA_SECTION_NODE:
    case COMMENT_NODE:
      AppendDataPreview(Out, static_cast<TDOMCharacterData*>(Node));
      break;
    case PROCESSING_INSTRUCTION_NODE: {
      const DOMString& Data = static_cast<TDOMProcessingInstruction*>(Node)->GetData();
      AppendCollapsed(Out, Data.data(), Data.size());
      break;
    }
    case ATTRIBUTE_NODE: {
      const DOMString Value = Node->GetNodeValue();
      AppendCollapsed(Out, Value.data(), Value.size());
      break;
    }
    default:
      break;
  }
  TrimEnd(Out);
  return Out;
}

}  // namespace skarvel
