// Parsing a document or an entity's content, the pull loop with its pending-token state, the
// rules outside the root element, and comments and processing instructions wherever they occur.
#include "dom/dom.h"
#include "xmlread/reader.h"

namespace skarvel {

void TXMLTextReader::ProcessXML(TXMLCharSource* ASource) {
  FDocument = new TXMLDocument();
  FDocument->FURI = ASource->GetSystemID();
  FNameTable = FDocument->GetNames();
  if (FPositions)
    FPositionTable = &FDocument->EnablePositions();
  ForgetRecentNames();
  FState = rsProlog;
  FNesting = 0;
  FValidatorDepth = 0;
  FCurrNode = &FNodeStack[0];
  FFragment = false;
  NSPrepare();
  Initialize(ASource);
  // Text that nothing but the tree needs may be read from the bytes.
  if (ASource->FDecoding && !FPositions && !FValidate && FMaxChars == 0 && FReaderNesting == 0)
    ASource->FDecoding->FStopAtText = true;
  if (ASource->FXMLVersion != xmlVersionUnknown)
    FDocument->FXMLVersion = ASource->FXMLVersion;
  FDocument->FXMLEncoding = ASource->FXMLEncoding;
  FDocument->SetXMLStandalone(FStandalone);
  FNext = xtScan;
  ParseContent(FDocument);
  if (FValidate)
    ValidateIdRefs();
  FDocument->FIDList = FIDTable.release();
}

void TXMLTextReader::ProcessFragment(TXMLCharSource* ASource, TDOMNode* AOwner) {
  FDocument = static_cast<TXMLDocument*>(AOwner->GetOwnerDocument());
  FNameTable = FDocument->GetNames();
  if (FPositions)
    FPositionTable = &FDocument->EnablePositions();
  ForgetRecentNames();
  FState = rsRoot;
  FNesting = 0;
  FValidatorDepth = 0;
  FCurrNode = &FNodeStack[0];
  FFragment = true;
  FXML11 = FDocument->GetXMLVersion() == u"1.1";
  NSPrepare();
  Initialize(ASource);
  // A decoding source switches to XML 1.1 names itself once its declaration is read; text held
  // in memory has no declaration, so the tables of the document's version are set here.
  if (FXML11)
    XML11_BuildTables();
  if (!FDTD) {
    if (TDOMDocumentType* DocType = FDocument->GetDocType())
      FDTD = DocType->GetModel()->Reference();
  }
  if (auto* Entity = dynamic_cast<TDOMEntity*>(AOwner)) {
    Entity->FXMLVersion = ASource->FXMLVersion;
    Entity->FXMLEncoding = ASource->FXMLEncoding;
  }
  FNext = xtScan;
  ParseContent(static_cast<TDOMNode_WithChildren*>(AOwner));
}

bool TXMLTextReader::Read() {
  if (FNext == xtPopEmptyElement) {
    FNext = xtPopElement;
    FCurrNode->FNodeType = ntEndElement;
    if (FChunksInUse)
      CleanupAttributes();
    FAttrCount = 0;
    return true;
  }
  if (FNext == xtAfterStartTag) {
    if (FChunksInUse)
      CleanupAttributes();
    FAttrCount = 0;
    FNext = xtScan;
  } else if (FNext == xtPopElement) {
    PopElement();
  }
  if (FState != rsRoot)
    return ReadTopLevel();

  TXMLToken Token;
  if (ScanContent(Token))
    return true;
  FNext = xtScan;
  switch (Token) {
    case xtElement: ParseStartTag(); break;
    case xtEndElement: ParseEndTag(); break;
    case xtComment: ParseComment(false); break;
    case xtPI: ParsePI(); break;
    case xtDoctype: ParseDoctypeDecl(); break;
    case xtEntity: HandleEntityStart(); break;
    case xtEntityEnd: HandleEntityEnd(); break;
    default: break;
  }
  return Token != xtEOF;
}

// Between two top-level constructs only whitespace may stand. The checks come in this order:
// the end of input before the root, text, then a second root or a misplaced declaration.
bool TXMLTextReader::ReadTopLevel() {
  static constexpr TSetOfChar Delims{0, u'<'};
  if (FNext == xtFakeLF)
    return SetupFakeLF(xtScan);
  StoreLocation(FTokenStart);
  bool NonWhite = false;
  FValueBuf.Length = 0;
  TXMLToken Token;
  if (FNext == xtScan) {
    for (;;) {
      if (FSource->SkipUntil(FValueBuf, Delims, &NonWhite) == 0) {
        if (FState < rsRoot)
          FatalError("Root element is missing", 0);
        Token = xtEOF;
        break;
      }
      if (FPositions)
        CapturePosition(FMarkupPos);
      FSource->NextChar();
      if (FSource->FBufEnd - FSource->FBuf < 2)
        FSource->Reload();
      char16_t C = *FSource->FBuf;
      if (CheckName(cnOptional)) {
        Token = xtElement;
      } else if (C == u'!') {
        FSource->NextChar();
        if (*FSource->FBuf != u'-') {
          Token = xtDoctype;
        } else if (FIgnoreComments) {
          ParseComment(true);
          // The stretch that must be whitespace now starts after the dropped comment.
          if (!NonWhite)
            StoreLocation(FTokenStart);
          continue;
        } else {
          Token = xtComment;
        }
      } else if (C == u'?') {
        Token = xtPI;
      } else {
        RaiseNameNotFound();
      }
      break;
    }
    if (NonWhite)
      FatalError("Illegal at document level", -1);
    if (FCanonical && FState == rsEpilog && Token != xtEOF)
      return SetupFakeLF(Token);
  } else {
    Token = FNext;
  }
  FNext = FCanonical && FState < rsRoot && Token != xtDoctype ? xtFakeLF : xtScan;

  switch (Token) {
    case xtElement:
      if (FState == rsEpilog)
        FatalError("Only one top-level element allowed", FNameBuf.Length);
      if (FState < rsRoot) {
        ClearForwardRefs();
        FState = rsRoot;
      }
      ParseStartTag();
      break;
    case xtComment: ParseComment(false); break;
    case xtPI: ParsePI(); break;
    case xtDoctype: ParseDoctypeDecl(); break;
    default: break;
  }
  return Token != xtEOF;
}

void TXMLTextReader::ParseComment(bool Discard) {
  static constexpr TSetOfChar Delims{0, u'-'};
  ExpectString("--");
  int32_t Start = FValueBuf.Length;  // text collected before the comment stays
  if (!SkipUntilSeq(Delims, u'-'))
    FatalError("Unterminated comment", -1);
  ExpectChar(u'>');
  if (!Discard) {
    FCurrNode = &FNodeStack[1];
    FCurrNode->FNodeType = ntComment;
    FCurrNode->FQName = nullptr;
    FCurrNode->FValueStart = FValueBuf.Buffer + Start;
    FCurrNode->FValueLength = FValueBuf.Length - Start;
  }
  // The comment's text stays in the buffer's storage, behind its length, until the next Read.
  FValueBuf.Length = Start;
}

void TXMLTextReader::ParsePI() {
  static constexpr TSetOfChar Delims{0, u'>'};
  FSource->NextChar();  // the '?'
  CheckName();
  CheckNCName();
  const char16_t* T = FNameBuf.Buffer;
  if (FNameBuf.Length == 3 && (T[0] | 0x20) == u'x' && (T[1] | 0x20) == u'm' && (T[2] | 0x20) == u'l') {
    if (NameBufView() == u"xml")
      FatalError("XML declaration is not allowed here", 3);
    FatalError("'xml' is a reserved word; it must be lowercase", 3);
  }
  // Whitespace separates the data from the target; only the closing "?>" may follow the
  // target directly (a "?" at the end of the input is left to the unterminated-PI check).
  if (*FSource->FBuf == u'?') {
    if (FSource->FBufEnd - FSource->FBuf < 2)
      FSource->Reload();
    if (FSource->FBuf[1] != u'>' && FSource->FBuf[1] != 0)
      FatalError("Expected whitespace", 0);
  } else {
    SkipS(true);
  }
  FValueBuf.Length = 0;
  if (!SkipUntilSeq(Delims, u'?'))
    FatalError("Unterminated processing instruction", -1);
  SetNodeInfoWithValue(ntProcessingInstruction,
                       FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length)));
}

TDOMNode* TXMLTextReader::CreatePINode() {
  return FDocument->CreateProcessingInstruction(DOMString(NameBufView()),
                                                DOMString(FValueBuf.Buffer, size_t(FValueBuf.Length)));
}

void TXMLTextReader::SetNodeInfoWithValue(TXMLNodeType NodeType, PHashItem NameEntry) {
  FCurrNode = &FNodeStack[1];
  FCurrNode->FNodeType = NodeType;
  FCurrNode->FQName = NameEntry;
  FCurrNode->FValueStart = FValueBuf.Buffer;
  FCurrNode->FValueLength = FValueBuf.Length;
}

bool TXMLTextReader::SetupFakeLF(TXMLToken NextToken) {
  FValueBuf.Length = 0;
  BufAppend(FValueBuf, u'\n');
  SetNodeInfoWithValue(ntWhitespace, nullptr);
  FNext = NextToken;
  return true;
}

}  // namespace skarvel
