// Entity texts on the reader's source stack: the source made for an entity's text (in memory,
// or a file found through the catalogs or by resolving its system identifier, with a warning
// when it cannot be read), recursion detection, parameter-entity
// references in the DTD, and the counting of what expansion adds: the character limit and the
// guard against documents that expand far beyond their own size.
#include <unistd.h>

#include <memory>
#include <new>
#include <optional>

#include "uriparser/uriparser.h"
#include "xmlread/reader.h"

namespace skarvel {

// ---- Locating external text ----

// Only local files are read, and only those the document's policy allows: the identifiers
// are first looked up in the catalogs, then the system identifier is resolved against the
// base URI. Every failure leaves what was tried and why for ReportUnread.
bool TXMLTextReader::LocateResource(const DOMString& SystemID, const DOMString& PublicID,
                                    const DOMString& BaseURI, DOMString& Absolute, bool& Mapped) {
  FUnreadURI = SystemID;
  std::vector<std::string> Warnings;
  std::optional<DOMString> Found = Resources().CatalogLookup(PublicID, SystemID, Warnings);
  for (const std::string& W : Warnings)
    DoError(esWarning, W, 0);
  Mapped = Found.has_value();
  if (Mapped) {
    Absolute = *Found;
    return true;
  }
  try {
    if (ResolveRelativeURI(BaseURI, SystemID, Absolute))
      return true;
    FUnreadReason = "it has no absolute URI";
  } catch (const EConvertError&) {
    FUnreadReason = "its URI has a malformed port";
  }
  return false;
}

bool TXMLTextReader::OpenResource(const DOMString& Absolute, bool Mapped, TXMLCharSource*& Src) {
  Src = nullptr;
  FUnreadURI = Absolute;
  std::string FileName;
  if (!URIToFilename(UTF16ToUTF8(Absolute), FileName)) {
    FUnreadReason = "it is not a local file, and nothing is fetched from the network";
    return false;
  }
  const int Handle = Resources().Open(FileName, Mapped, FUnreadReason);
  if (Handle < 0)
    return false;
  std::unique_ptr<THandleOwnerStream> Stream;
  try {
    Stream = std::make_unique<THandleOwnerStream>(Handle);
  } catch (...) {
    ::close(Handle);
    throw;
  }
  auto* Source = new TXMLStreamInputSource(Stream.get(), true);
  Stream.release();
  Source->FSystemID = Absolute;
  Src = Source;
  return true;
}

bool TXMLTextReader::ResolveResource(const DOMString& SystemID, const DOMString& PublicID,
                                     const DOMString& BaseURI, TXMLCharSource*& Src) {
  Src = nullptr;
  DOMString Absolute;
  bool Mapped;
  return LocateResource(SystemID, PublicID, BaseURI, Absolute, Mapped) && OpenResource(Absolute, Mapped, Src);
}

TResourceAccess& TXMLTextReader::Resources() {
  if (!FResources) {
    const TXMLCharSource* Bottom = BottomSource();
    FResources = std::make_shared<TResourceAccess>(FParser, Bottom ? Bottom->FSystemID : DOMString());
  }
  return *FResources;
}

// Validation reports an unread text as invalid, at the token start; without it the warning,
// given at the first reference, is all a user has to learn why an entity stays unexpanded.
void TXMLTextReader::ReportUnread(const std::string& Invalid, const std::string& What, const TLocation& Ref) {
  if (FValidate) {
    DoError(esError, Invalid, -1);
    return;
  }
  const std::string Warning = Format("Cannot read %s '%s': %s", {What, UTF16ToUTF8(FUnreadURI), FUnreadReason});
  if (Resources().FirstWarning(Warning))
    DoErrorPos(esWarning, Warning, Ref);
}

// ---- Entity texts ----

void TXMLTextReader::EntityToSource(TEntityDecl* Entity, TXMLCharSource*& Src) {
  if (Entity->FInUse)
    FatalError("Entity '%s%s' recursively references itself",
               {Entity->FIsParameter ? "%" : "", UTF16ToUTF8(Entity->FName)}, 0);
  Src = nullptr;
  if (!Entity->FSystemID.empty()) {
    // Located once: a long identifier costs its length at the first reference only. A text
    // that could not be located was warned about then; validation reports every reference.
    const bool First = Entity->FResolvedURI.empty() && !Entity->FUnresolvable;
    if (First)
      Entity->FUnresolvable = !LocateResource(Entity->FSystemID, Entity->FPublicID, Entity->FBaseURI,
                                              Entity->FResolvedURI, Entity->FResolvedMapped);
    if (Entity->FUnresolvable || !OpenResource(Entity->FResolvedURI, Entity->FResolvedMapped, Src)) {
      if (!First && Entity->FUnresolvable && !FValidate)
        return;
      // Reached right after the reference "&name;" or "%name;".
      TLocation Ref;
      StoreLocation(Ref);
      Ref.LinePos -= int32_t(Entity->FName.size()) + 2;
      const std::string Name = UTF16ToUTF8(Entity->FName);
      ReportUnread(Format("Unable to resolve external entity '%s'", {Name}),
                   Format("external entity '%s%s' from", {Entity->FIsParameter ? "%" : "", Name}), Ref);
      return;
    }
  } else {
    // Positions inside the text continue from where its literal began.
    Src = TextSource(Entity->FReplacementText);
    Src->FLineNo = Entity->FTextStart.Line;
    Src->SetColumn(Entity->FTextStart.LinePos);
    if (!Entity->FSystemID.empty())
      Src->FSystemID = Entity->FBaseURI;
  }
  Entity->FInUse = true;
  Src->FEntity = Entity;
}

// The string source of the entity text last left is made afresh in place: a document that
// refers to entities read in place then costs no allocation per reference.
TXMLCharSource* TXMLTextReader::TextSource(const DOMString& Text) {
  TXMLCharSource* Src = FSpareSource.release();
  if (Src == nullptr)
    return new TXMLCharSource(Text);
  Src->~TXMLCharSource();
  return new (Src) TXMLCharSource(Text);
}

void TXMLTextReader::ReleaseSource(TXMLCharSource* Src) {
  if (Src->FDecoding == nullptr && !FSpareSource)
    FSpareSource.reset(Src);
  else
    delete Src;
}

bool TXMLTextReader::ContextPush(TEntityDecl* Entity) {
  int32_t Depth = FReaderNesting;
  for (const TXMLCharSource* S = FSource; S; S = S->FParent)
    if (S->FEntity && ++Depth >= MaxEntityNesting)
      FatalError("Entity references are nested too deeply", 0);
  TXMLCharSource* Src;
  EntityToSource(Entity, Src);
  if (!Src)
    return false;
  Initialize(Src);
  return true;
}

// ---- Parameter entities ----

void TXMLTextReader::StartPE() {
  // Any parameter-entity reference, even to an undeclared or unreadable entity, means the
  // DTD may hold declarations this reader has not seen.
  FSawPERef = true;
  const int32_t RefLength = FNameBuf.Length + 2;
  TEntityDecl* PE = FParamEntities
                        ? static_cast<TEntityDecl*>(FParamEntities->Get(FNameBuf.Buffer, size_t(FNameBuf.Length)))
                        : nullptr;
  if (!PE) {
    // In a standalone document a reference in the internal subset's own text must name an
    // entity declared before it there: a well-formedness rule. Elsewhere (external subset,
    // entity texts) an undeclared entity is a validity matter.
    if (FStandalone && FSource->Kind == skInternalSubset)
      FatalError("Undefined parameter entity '%s' referenced", {UTF16ToUTF8(NameBufView())}, RefLength);
    ValidationErrorWithName("Undefined parameter entity '%s' referenced", RefLength);
    FDeclsActive = FDeclsActive && FStandalone;
    return;
  }
  // An external entity's text is read from its file at every reference, through the source's
  // window; what it adds is known once it has been read (ContextPop).
  AddEntityChars(PE->FCharCount);
  PE->FStartedBetweenDecls = !FInMarkupDecl;
  PE->FIncludeLevelAtStart = FIncludeLevel;
  if (!ContextPush(PE))
    FDeclsActive = FDeclsActive && FStandalone;
}

// ---- Counting ----

void TXMLTextReader::NoteClosedFile(const TXMLCharSource* Src) {
  if (Src->FDecoding)
    FGuard->ClosedFiles += Src->FCharCount;
}

// Called by the outermost reader before anything is counted: its bottom source is the
// document, which outlives every nested reader.
void TXMLTextReader::SetGuardDocument() {
  if (FGuard->Document)
    return;
  FGuard->Document = BottomSource();
}

void TXMLTextReader::AddEntityChars(uint32_t Count) {
  if (FSource->FDecoding)
    FGuard->AddedToFiles += Count;
  CheckMaxChars(Count);
  CountTreeCopy(Count);
}

void TXMLTextReader::CountTreeCopy(uint64_t Units) {
  SetGuardDocument();
  TExpansionGuard& G = *FGuard;
  G.Expanded += Units;
  if (G.Expanded <= ExpansionFloor)
    return;
  // What was read from files: the document so far and the external texts already closed,
  // less what references added to their counts.
  uint64_t Read = G.Document->FCharCount + G.ClosedFiles;
  auto Exceeds = [&G, &Read] {
    return G.Expanded > ExpansionRatio * (Read > G.AddedToFiles ? Read - G.AddedToFiles : 0);
  };
  if (!Exceeds())
    return;
  // Near the bound the external texts still open count as read so far too: a large external
  // parameter entity (a DTD module) expands the entities it declares while it is being read.
  for (const TXMLCharSource* S = FSource; S; S = S->FParent)
    if (S != G.Document && S->FDecoding)
      Read += S->FCharCount;
  if (Exceeds())
    FatalError("Entity expansion exceeds the amplification limit", 0);
}

}  // namespace skarvel
