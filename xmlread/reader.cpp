// Creating and destroying a reader, popping sources off its stack, and the switch to XML 1.1
// name rules.
#include "xmlread/reader.h"

namespace skarvel {

TXMLTextReader::TXMLTextReader() : FNamePages(NamePages.data()) {
  BufAllocate(FNameBuf, 128);
  BufAllocate(FValueBuf, 512);
  BufAllocate(FAttrValues, 512);
  FNodeStack.resize(16);
  FNodeStack.Reach(15);  // record 1 serves reports at the document level before any tag
  FValidators.resize(16);
}

TXMLTextReader::TXMLTextReader(TDOMParser* AParser) : TXMLTextReader() {
  FParser = AParser;
  if (!FParser)
    return;
  const TDOMParseOptions& O = FParser->Options;
  FValidate = O.Validate;
  FPreserveWhitespace = O.PreserveWhitespace;
  FExpandEntities = O.ExpandEntities;
  FCDataAsText = O.CDataAsText;
  FIgnoreComments = O.IgnoreComments;
  FNamespaces = O.Namespaces;
  FDisallowDoctype = O.DisallowDoctype;
  FMaxChars = O.MaxChars;
  FPositions = O.RecordPositions;
  FCanonical = O.GetCanonical();
}

TXMLTextReader::~TXMLTextReader() {
  BufRelease(FEntityValue);
  BufRelease(FNameBuf);
  BufRelease(FValueBuf);
  BufRelease(FAttrValues);
  ReleaseLeftAttrValues();
  BufRelease(FSubsetText);
  if (FSource) {
    while (ContextPop(true)) {
    }
    delete FSource;
  }
  TDTDModel::Release(FDTD);
}

// Popping by force happens only while the reader is being torn down, after an error or at the
// end, so the nesting check of parameter entities is skipped: it must not mask the error that
// ended the parse, nor raise from a destructor.
bool TXMLTextReader::ContextPop(bool Forced) {
  TXMLCharSource* Src = FSource;
  if (!Src || !Src->FParent || !(Forced || Src->Kind == skNone))
    return false;
  TEntityDecl* Entity = Src->FEntity;
  if (Entity) {
    Entity->FInUse = false;
    // An external parameter entity's file is parsed again at each reference, which counts the
    // references inside it again: its own count is what the file holds.
    const TXMLDecodingSource* File = Src->FDecoding;
    Entity->FCharCount = File && Entity->FIsParameter ? File->FDecodedCount : Src->FCharCount;
  }
  // The first reading of an external parameter entity's file is input, and what it added
  // counts like every later reference (StartPE), which reads the file again.
  const bool FirstRead = !Forced && Entity && Entity->FIsParameter && !Entity->FSystemID.empty() &&
                         !Entity->FTextRead;
  if (FirstRead)
    NoteClosedFile(Src);
  FSource = Src->FParent;
  ReleaseSource(Src);
  if (FirstRead) {
    Entity->FTextRead = true;
    AddEntityChars(Entity->FCharCount);
  }
  // The text of a parameter entity entered between declarations holds whole declarations
  // and whole conditional sections.
  if (!Forced && Entity && Entity->FIsParameter && Entity->FStartedBetweenDecls &&
      (FInMarkupDecl || FIncludeLevel != Entity->FIncludeLevelAtStart))
    FatalError("Parameter entities must be properly nested", 0);
  return true;
}

void TXMLTextReader::XML11_BuildTables() {
  FNamePages = Xml11NamePages();
  FXML11 = true;
  FSource->FXML11Rules = true;
}

// Copies the internal subset read so far, without carriage returns, before the buffer holding
// it is refilled; the unread rest then sits at the buffer's start.
void TXMLTextReader::DTDReloadHook() {
  const char16_t* P = FSubsetMark;
  const char16_t* End = FSource->FBuf;
  if (P) {
    while (P < End) {
      const char16_t* Run = P;
      while (P < End && *P != u'\r')
        ++P;
      BufAppendChunk(FSubsetText, Run, P);
      if (P < End)
        ++P;
    }
  }
  FSubsetMark = FSource->FDecoding ? FSource->FDecoding->FBufStart : FSource->FBuf;
}

}  // namespace skarvel
