// General entity references in content and attribute values: the checks every reference
// passes, filling the document type's entity node with the entity's parsed content the first
// time it is referenced, and the entity-reference report.
#include "dom/dom.h"
#include "xmlread/reader.h"

namespace skarvel {

// The reference, "&name;", has just been read; errors point at its "&".
TEntityDecl* TXMLTextReader::EntityCheck(bool NoExternals) {
  const int32_t RefLength = FNameBuf.Length + 2;
  TEntityDecl* Entity =
      FDTD ? static_cast<TEntityDecl*>(FDTD->GetEntities()->Get(FNameBuf.Buffer, size_t(FNameBuf.Length)))
           : nullptr;
  if (!Entity) {
    // Declarations this reader has not seen (in an external subset or behind a parameter
    // entity) may declare it, unless the document says it needs none of them.
    if (FStandalone || !FDTD || (!FSawPERef && FDTD->FSystemID.empty()))
      FatalError("Reference to undefined entity '%s'", {UTF16ToUTF8(NameBufView())}, RefLength);
    ValidationErrorWithName("Undefined entity '%s' referenced", RefLength);
    return nullptr;
  }
  if (FStandalone && Entity->FExternallyDeclared)
    FatalError("Standalone constraint violation", RefLength);
  if (!Entity->FNotationName.empty())
    FatalError("Reference to unparsed entity '%s'", {UTF16ToUTF8(Entity->FName)}, RefLength);
  if (NoExternals && !Entity->FSystemID.empty())
    FatalError("External entity reference is not allowed in attribute value", RefLength);
  if (!Entity->FNodeLoaded)
    LoadEntity(Entity);
  // The reference stands for the whole expanded text, less its own units. When the text is
  // then read in place, its source counts it once more while it is open: the limit is stricter
  // for that while, never looser.
  if (Entity->FCharCount >= uint32_t(RefLength))
    AddEntityChars(Entity->FCharCount - uint32_t(RefLength));
  return Entity;
}

// Parses the entity's text into its node of the document type with a nested reader, which
// shares this reader's options, model and expansion guard. A reference to the entity from
// inside its own text reaches EntityToSource again while the entity is in use and fails there.
void TXMLTextReader::LoadEntity(TEntityDecl* Entity) {
  TDOMDocumentType* DocType = FDocument ? FDocument->GetDocType() : nullptr;
  TDOMNode* Node = DocType ? DocType->GetEntities()->GetNamedItem(Entity->FName) : nullptr;
  if (!Node)
    return;  // tried again at the next reference
  if (FReaderNesting + 1 >= MaxEntityNesting)
    FatalError("Entity references are nested too deeply", 0);
  SetGuardDocument();

  TXMLTextReader Nested(FParser);
  // Expanded text is validated where it is read in place; checking the entity node's copy
  // as well would report each of its errors once more.
  Nested.FValidate = FValidate && !FExpandEntities;
  Nested.FPreserveWhitespace = FPreserveWhitespace;
  Nested.FExpandEntities = FExpandEntities;
  Nested.FIgnoreComments = FIgnoreComments;
  Nested.FCDataAsText = FCDataAsText;
  Nested.FNamespaces = FNamespaces;
  Nested.NSInherit(*this);
  Nested.FDisallowDoctype = FDisallowDoctype;
  Nested.FCanonical = FCanonical;
  Nested.FMaxChars = FMaxChars;
  Nested.FPositions = FPositions;
  // What decides whether an undeclared or external entity is an error holds for the
  // document's entities as much as for the document.
  Nested.FStandalone = FStandalone;
  Nested.FSawPERef = FSawPERef;
  Nested.FTagStamp = FTagStamp;
  Nested.FDTD = FDTD->Reference();
  Nested.FGuard = FGuard;
  Nested.FReaderNesting = FReaderNesting + 1;

  TXMLCharSource* Src;
  EntityToSource(Entity, Src);
  auto Restore = [&] {
    FTagStamp = Nested.FTagStamp;
    Entity->FInUse = false;
    Node->SetReadOnly(true);
  };
  Node->SetReadOnly(false);
  try {
    if (Src) {
      Nested.ProcessFragment(Src, Node);
      // The whole expanded size, nested references included, is what every later reference
      // to the entity adds.
      Entity->FCharCount = Nested.FSource->FCharCount;
      Nested.NoteClosedFile(Nested.FSource);
    }
    Entity->FNodeLoaded = true;
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
}

void TXMLTextReader::HandleEntityStart() {
  FCurrNode = &FNodeStack[size_t(FNesting) + 1];
  FCurrNode->FNodeType = ntEntityReference;
  FCurrNode->FQName = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length));
  FCurrNode->FValueStart = nullptr;
  FCurrNode->FValueLength = 0;
}

void TXMLTextReader::HandleEntityEnd() {
  ContextPop(true);
  if (FNesting > 0)
    --FNesting;
  FCurrNode = &FNodeStack[size_t(FNesting) + 1];
  FCurrNode->FNodeType = ntEndEntity;
}

}  // namespace skarvel
