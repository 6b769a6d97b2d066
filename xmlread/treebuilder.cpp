// The tree builder: pulls reports from the reader and turns each into document nodes, appended
// under a cursor that follows the element stack. Nesting lives in the cursor and the reader's
// node records, never in the call stack, so depth is bounded only by memory.
#include "dom/dom.h"
#include "xmlread/reader.h"

namespace skarvel {

[[gnu::noinline]] void TXMLTextReader::NotePosition(TDOMNode* Node, const TNodePositions::TRecord& Pos) {
  Node->SetChildPositionIndex(FPositionTable->Add(Pos));
}

// Text that is an element's first child is held back until the next report: when that is
// the element's end, the text is its only child and goes to the element packed.
void TXMLTextReader::FlushPendingText() {
  if (FPendingTextOwner == nullptr)
    return;
  TDOMNode_WithChildren* Owner = FPendingTextOwner;
  FPendingTextOwner = nullptr;
  TDOMNode* Text = FPendingPacked ? FDocument->CreateTextNodePacked(FPendingPacked)
                                  : MakeTextNode(FPendingText.data(), FPendingText.size());
  Text->SetPositionIndex(FPendingTextPosition);
  Owner->InternalAppend(Text);
}

// Text from units. A nested reader fills an entity's node, whose content is copied under every
// reference to it, and packed text is shared by all the copies: there even short text is packed.
TDOMNode* TXMLTextReader::MakeTextNode(const char16_t* Buf, size_t Length) {
  if (FReaderNesting > 0)
    return FDocument->CreateTextNodePacked(FDocument->PackText(Buf, Length));
  return FDocument->CreateTextNodeBuf(Buf, Length, false);
}

void TXMLTextReader::ParseContent(TDOMNode_WithChildren* Cursor) {
  try {
    BuildContent(Cursor);
  } catch (...) {
    FlushPendingText();  // a partial tree keeps everything read before the error
    throw;
  }
  FlushPendingText();
}

void TXMLTextReader::BuildContent(TDOMNode_WithChildren* Cursor) {
  while (Read()) {
    if (FValidate)
      ValidateCurrentNode();
    const TNodeData& Node = *FCurrNode;
    if (FPendingTextOwner != nullptr) {
      if (Node.FNodeType == ntEndElement && Cursor == FPendingTextOwner) {
        if (FPendingPacked)
          Cursor->SetPackedText(FPendingPacked);
        else
          Cursor->SetPackedText(FPendingText.data(), FPendingText.size());
        FPendingTextOwner = nullptr;
      } else {
        FlushPendingText();
      }
    }
    switch (Node.FNodeType) {
      case ntElement: {
        TDOMElement* El = DoStartElement();
        AppendNode(Cursor, El, FMarkupPos);
        Cursor = El;
        break;
      }
      case ntText: {
        // Text read from the bytes is packed from them, unless it is short: such text is kept
        // as a string, as the document keeps short text made from units.
        const TPackedText* Packed = nullptr;
        if (FTextInBytes) {
          if (FTextBytes.Units() > DOMString().capacity())
            Packed = PackTextBytes();
          else
            FTextBytes.AppendUnitsTo(FValueBuf);
        }
        if (Cursor->GetNodeType() == ELEMENT_NODE && !Cursor->HasChildNodes()) {
          // Text too long for a string to hold in place is packed whether it turns out to be
          // the only child or a node of its own: it is packed now, not copied first.
          if (!Packed && size_t(FValueBuf.Length) > DOMString().capacity())
            Packed = FDocument->PackText(FValueBuf.Buffer, size_t(FValueBuf.Length));
          FPendingPacked = Packed;
          if (!Packed)
            SetUnits(FPendingText, FValueBuf.Buffer, size_t(FValueBuf.Length));
          FPendingTextOwner = Cursor;
          // Right after its element's entry, where packed text looks for it.
          if (FPositions)
            FPendingTextPosition = FPositionTable->Add(FTextPos);
        } else {
          AppendNode(Cursor,
                     Packed ? FDocument->CreateTextNodePacked(Packed)
                            : MakeTextNode(FValueBuf.Buffer, size_t(FValueBuf.Length)),
                     FTextPos);
        }
        break;
      }
      case ntCDATA:
        AppendNode(Cursor, DoCDSect(FValueBuf.Buffer, FValueBuf.Length), FMarkupPos);
        break;
      case ntEntityReference: {
        TDOMNode* Ref = DoEntityReference(Node.FQName);
        AppendNode(Cursor, Ref, FMarkupPos);
        if (FValidate)
          ValidateEntityReference(Ref);  // its copy of the entity's content
        break;
      }
      case ntProcessingInstruction:
        AppendNode(Cursor, CreatePINode(), FMarkupPos);
        break;
      case ntComment:
        if (!FIgnoreComments)
          AppendNode(Cursor, FDocument->CreateCommentBuf(Node.FValueStart, size_t(Node.FValueLength)), FMarkupPos);
        break;
      case ntDocumentType:
        if (!FCanonical)
          AppendNode(Cursor, TDOMDocumentType::Create(FDocument, FDTD), FMarkupPos);
        break;
      case ntWhitespace:
      case ntSignificantWhitespace:
        if (FPreserveWhitespace)
          AppendNode(Cursor,
                     FDocument->CreateTextNodeBuf(FValueBuf.Buffer, size_t(FValueBuf.Length), Node.FNodeType == ntWhitespace),
                     FTextPos);
        break;
      case ntEndElement:
        Cursor = static_cast<TDOMNode_WithChildren*>(Cursor->GetParentNode());
        break;
      default:
        break;
    }
  }
}

// The element's name is already interned in the document's name table, which is the reader's:
// the element is made on that entry rather than looking the name up a second time.
TDOMElement* TXMLTextReader::DoStartElement() {
  TDOMElement* El = FDocument->NewNode<TDOMElement>(FDocument, FCurrNode->FQName);
  if (FCurrNode->FNsUri)
    El->SetNSI(FCurrNode->FNsUri->Key, uint32_t(FCurrNode->FColonPos + 1));
  if (FAttrCount == 0)
    return El;
  if (FAttrRecords.size() < size_t(FAttrCount))
    FAttrRecords.resize(size_t(FAttrCount));
  const TNodeData** Records = FAttrRecords.data();
  for (int32_t I = 1; I <= FAttrCount; ++I) {
    const TNodeData& Attr = FNodeStack[size_t(I)];
    Records[I - 1] = &Attr;
    if (Attr.FIDEntry)
      Attr.FIDEntry->Data = El;
  }
  El->LoadAttributes(Records, uint32_t(FAttrCount));
  return El;
}

// The first reference to a name is made with the document's checks of the name and copies
// the entity's content; the others copy the first one's content, without checking or looking
// anything up again. Nothing changes the first reference while the document is being read.
TDOMNode* TXMLTextReader::DoEntityReference(PHashItem Name) {
  if (auto Found = FReferencedEntities.find(Name); Found != FReferencedEntities.end())
    return FDocument->CreateEntityReferenceFor(Name, Found->second);
  TDOMEntityReference* Reference = FDocument->CreateEntityReference(Name->Key);
  FReferencedEntities.emplace(Name, TReferenceContent(Reference));
  return Reference;
}

const TPackedText* TXMLTextReader::PackTextBytes() {
  const TPackForm Form = FTextBytes.Form();
  const size_t Bytes = FTextBytes.PackedBytes(Form);
  auto* Packed = static_cast<TPackedText*>(FDocument->AllocData(sizeof(TPackedText) + Bytes));
  Packed->Length = uint32_t(FTextBytes.Units());
  Packed->Form = Form;
  FTextBytes.WritePacked(Form, const_cast<uint8_t*>(Packed->Units()));
  return Packed;
}

TDOMNode* TXMLTextReader::DoCDSect(const char16_t* Buf, int32_t Length) {
  return FDocument->CreateCDATASection(DOMString(Buf, size_t(Length)));
}

}  // namespace skarvel
