// The document type declaration: the <!DOCTYPE line, the internal subset between [ and ] (its
// text is kept for the model), the external subset named by the system identifier, and the
// loop over markup declarations, comments, processing instructions and conditional sections
// that both subsets share.
#include "dom/dom.h"
#include "dtdmodel/dtdmodel.h"
#include "xmlread/reader.h"

namespace skarvel {

void TXMLTextReader::ParseDoctypeDecl() {
  if (FState != rsProlog)
    FatalError("Markup declaration is not allowed here", 0);
  if (FDisallowDoctype)
    FatalError("Document type is prohibited by parser settings", 0);
  ExpectString("DOCTYPE");
  SkipS(true);

  FDTD = new TDTDModel(FNameTable);
  FDeclsActive = true;
  FState = rsDTD;
  FDTD->FName = ExpectName();
  SkipS(false);
  ParseExternalID(FDTD->FSystemID, FDTD->FPublicID, false);
  const TLocation SystemIDStart = FTokenStart;
  SkipS(false);

  if (CheckForChar(u'[')) {
    TXMLCharSource* Doc = FSource;
    BufAllocate(FSubsetText, 256);
    Doc->Kind = skInternalSubset;
    FSubsetMark = Doc->FBuf;
    auto Restore = [&] {
      BufRelease(FSubsetText);
      FSubsetMark = nullptr;
      Doc->Kind = skNone;
    };
    try {
      ParseMarkupDecl();
      DTDReloadHook();
      FDTD->FInternalSubset.assign(FSubsetText.Buffer, size_t(FSubsetText.Length));
    } catch (...) {
      Restore();
      throw;
    }
    Restore();
    ExpectChar(u']');
    SkipS(false);
  }
  ExpectChar(u'>');

  if (!FDTD->FSystemID.empty())
    ParseExternalSubset(SystemIDStart);
  FState = rsAfterDTD;
  SetNodeInfoWithValue(ntDocumentType, nullptr);
}

void TXMLTextReader::ParseExternalSubset(const TLocation& Ref) {
  TXMLCharSource* Src;
  if (!ResolveResource(FDTD->FSystemID, FDTD->FPublicID, FSource->GetSystemID(), Src)) {
    ReportUnread("Unable to resolve external DTD subset", "the external DTD subset", Ref);
    FDeclsActive = FDeclsActive && FStandalone;
    return;
  }
  Src->Kind = skManualPop;
  // Once pushed, the source is the reader's; it leaves the stack by force, also on an error,
  // together with any entity text still open above it.
  auto PopSubset = [&] {
    while (FSource != Src && ContextPop(true)) {
    }
    NoteClosedFile(Src);
    ContextPop(true);
  };
  try {
    Initialize(Src);
    ParseMarkupDecl();
  } catch (...) {
    PopSubset();
    throw;
  }
  PopSubset();
}

// The innermost parameter entity entered between declarations whose text is being read, if
// any.
static const TEntityDecl* DeclSepEntity(const TXMLCharSource* Src) {
  for (; Src; Src = Src->FParent)
    if (Src->FEntity && Src->FEntity->FIsParameter && Src->FEntity->FStartedBetweenDecls)
      return Src->FEntity;
  return nullptr;
}

void TXMLTextReader::ParseMarkupDecl() {
  FIncludeLevel = 0;
  TLocation IncludeStart;
  for (;;) {
    SkipWhitespace(false);
    char16_t C = *FSource->FBuf;
    if (C == u']' && FIncludeLevel > 0) {
      // A parameter entity between declarations may not close a section begun outside it.
      const TEntityDecl* Enclosing = DeclSepEntity(FSource);
      if (Enclosing && Enclosing->FIncludeLevelAtStart == FIncludeLevel)
        BadPENesting(esFatal);
      ExpectString("]]>");
      --FIncludeLevel;
      continue;
    }
    if (C != u'<')
      break;
    FSource->NextChar();
    TEntityDecl* StartEntity = FSource->FEntity;

    if (*FSource->FBuf == u'?') {
      // Processing instructions of the DTD become children of the document at once, ahead of
      // the document type node.
      ParsePI();
      FDocument->InternalAppend(CreatePINode());
      continue;
    }
    ExpectChar(u'!');
    if (*FSource->FBuf == u'-') {
      ParseComment(true);
      continue;
    }

    if (*FSource->FBuf == u'[') {
      if (FSource->Kind == skInternalSubset)
        FatalError("Conditional sections are not allowed in internal subset", 1);
      FSource->NextChar();
      // Up to its "[" the section's header is not between declarations: a parameter entity
      // entered here is part of its syntax, and one entered between declarations may not
      // end here.
      FInMarkupDecl = true;
      SkipWhitespace(false);
      bool Include;
      if (FSource->Matches(u"INCLUDE"))
        Include = true;
      else if (FSource->Matches(u"IGNORE"))
        Include = false;
      else
        FatalError("Expected \"INCLUDE\" or \"IGNORE\"", 0);
      SkipWhitespace(false);
      if (FSource->FEntity != StartEntity)
        BadPENesting(esError);
      ExpectChar(u'[');
      FInMarkupDecl = false;
      if (Include) {
        if (FIncludeLevel == 0)
          StoreLocation(IncludeStart);
        ++FIncludeLevel;
      } else {
        SkipIgnoreSection();
      }
      continue;
    }

    FInMarkupDecl = true;
    if (FSource->Matches(u"ELEMENT"))
      ParseElementDecl();
    else if (FSource->Matches(u"ENTITY"))
      ParseEntityDecl();
    else if (FSource->Matches(u"ATTLIST"))
      ParseAttlistDecl();
    else if (FSource->Matches(u"NOTATION"))
      ParseNotationDecl();
    else
      FatalError("Illegal markup declaration", 0);
    SkipWhitespace(false);
    if (FSource->FEntity != StartEntity)
      BadPENesting(esError);
    ExpectChar(u'>');
    FInMarkupDecl = false;
  }

  if (FIncludeLevel > 0)
    DoErrorPos(esFatal, "INCLUDE section is not closed", IncludeStart);
  char16_t C = *FSource->FBuf;
  if (C != 0 && !(C == u']' && FSource->Kind == skInternalSubset))
    FatalError("Illegal character in DTD", 0);
}

// Skips the raw text of an IGNORE section after its "[", nested sections included. Nothing in
// it is interpreted, and it must end in the entity in which it began.
void TXMLTextReader::SkipIgnoreSection() {
  static constexpr TSetOfChar Delims{0, u'<', u']'};
  TLocation IgnoreStart;
  StoreLocation(IgnoreStart);
  int32_t Depth = 1;
  do {
    FValueBuf.Length = 0;
    char16_t C = FSource->SkipUntil(FValueBuf, Delims);
    if (FSource->Matches(u"<!["))
      ++Depth;
    else if (FSource->Matches(u"]]>"))
      --Depth;
    else if (C != 0)
      FSource->NextChar();
    else
      DoErrorPos(esFatal, "IGNORE section is not closed", IgnoreStart);
  } while (Depth > 0);
  FValueBuf.Length = 0;
}

void TXMLTextReader::BadPENesting(TErrorSeverity Severity) {
  if (Severity == esFatal || FValidate)
    DoError(Severity, "Parameter entities must be properly nested", 0);
}

void TXMLTextReader::StandaloneError(int32_t PosBack) {
  ValidationError("Standalone constriant violation", {}, PosBack);
}

}  // namespace skarvel
