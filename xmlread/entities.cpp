// Entity texts on the reader's source stack: the source made for an entity's text (in memory,
// or a file found by resolving its system identifier), recursion detection, parameter-entity
// references in the DTD, and the counting of what expansion adds: the character limit and the
// guard against documents that expand far beyond their own size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "uriparser/uriparser.h"
#include "xmlread/reader.h"

namespace skarvel {

// ---- Locating external text ----

// Only local files are read: the resolved URI must be a file URI naming a regular file. A
// FIFO, device or directory would block or never end, so it counts as not found; the file is
// opened without blocking and tested through its handle, so nothing can swap it in between.
bool TXMLTextReader::ResolveResource(const DOMString& SystemID, const DOMString& /*PublicID*/,
                                     const DOMString& BaseURI, TXMLCharSource*& Src) {
  Src = nullptr;
  DOMString Absolute;
  try {
    if (!ResolveRelativeURI(BaseURI, SystemID, Absolute))
      return false;
  } catch (const EConvertError&) {
    return false;  // a malformed port in the identifier or the base
  }
  std::string FileName;
  if (!URIToFilename(UTF16ToUTF8(Absolute), FileName))
    return false;
  int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Handle < 0)
    return false;
  struct stat Info;
  if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    ::close(Handle);
    return false;
  }
  ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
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

// ---- Entity texts ----

void TXMLTextReader::EntityToSource(TEntityDecl* Entity, TXMLCharSource*& Src) {
  if (Entity->FInUse)
    FatalError("Entity '%s%s' recursively references itself",
               {Entity->FIsParameter ? "%" : "", UTF16ToUTF8(Entity->FName)}, 0);
  Src = nullptr;
  if (!Entity->FSystemID.empty() && !Entity->FTextLoaded) {
    // Resolved once: a long identifier costs its length at the first reference only. Later
    // references open the absolute URI found then, as it stands, or fail at once.
    const bool Found =
        !Entity->FUnresolvable &&
        (Entity->FResolvedURI.empty()
             ? ResolveResource(Entity->FSystemID, Entity->FPublicID, Entity->FBaseURI, Src)
             : ResolveResource(Entity->FResolvedURI, DOMString(), Entity->FResolvedURI, Src));
    if (!Found) {
      Entity->FUnresolvable = true;
      ValidationError("Unable to resolve external entity '%s'", {UTF16ToUTF8(Entity->FName)}, -1);
      return;
    }
    Entity->FResolvedURI = Src->FSystemID;
  } else {
    // Positions inside the text continue from where its literal began.
    Src = new TXMLCharSource(Entity->FReplacementText);
    Src->FLineNo = Entity->FTextStart.Line;
    Src->SetColumn(Entity->FTextStart.LinePos);
    if (!Entity->FSystemID.empty())
      Src->FSystemID = Entity->FBaseURI;
  }
  Entity->FInUse = true;
  Src->FEntity = Entity;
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
    ValidationErrorWithName("Undefined parameter entity '%s' referenced", RefLength);
    FDeclsActive = FDeclsActive && FStandalone;
    return;
  }
  if (!PE->FSystemID.empty() && !PE->FTextLoaded && !PrefetchEntity(PE)) {
    FDeclsActive = FDeclsActive && FStandalone;
    return;
  }
  AddEntityChars(PE->FCharCount);
  PE->FStartedBetweenDecls = !FInMarkupDecl;
  ContextPush(PE);
}

// Reads an external parameter entity's whole text into memory, once: every reference reads it
// from there.
bool TXMLTextReader::PrefetchEntity(TEntityDecl* Entity) {
  static constexpr TSetOfChar ToEnd{0};
  if (!ContextPush(Entity))
    return false;
  TXMLCharSource* Src = FSource;
  auto Finish = [&] {
    NoteClosedFile(Src);
    ContextPop(true);
    Entity->FTextLoaded = true;
    FValueBuf.Length = 0;
  };
  try {
    FValueBuf.Length = 0;
    Src->SkipUntil(FValueBuf, ToEnd);
    Entity->FReplacementText.assign(FValueBuf.Buffer, size_t(FValueBuf.Length));
    Entity->FTextStart = TLocation{1, 1};
    Entity->FBaseURI = Src->FSystemID;
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return true;
}

// ---- Counting ----

void TXMLTextReader::NoteClosedFile(const TXMLCharSource* Src) {
  if (dynamic_cast<const TXMLDecodingSource*>(Src))
    FGuard->ClosedFiles += Src->FCharCount;
}

// Called by the outermost reader before anything is counted: its bottom source is the
// document, which outlives every nested reader.
void TXMLTextReader::SetGuardDocument() {
  if (FGuard->Document)
    return;
  const TXMLCharSource* Bottom = FSource;
  while (Bottom->FParent)
    Bottom = Bottom->FParent;
  FGuard->Document = Bottom;
}

void TXMLTextReader::AddEntityChars(uint32_t Count) {
  if (dynamic_cast<const TXMLDecodingSource*>(FSource))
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
  const uint64_t Read = G.Document->FCharCount + G.ClosedFiles;
  const uint64_t Input = Read > G.AddedToFiles ? Read - G.AddedToFiles : 0;
  if (G.Expanded > ExpansionRatio * Input)
    FatalError("Entity expansion exceeds the amplification limit", 0);
}

}  // namespace skarvel
