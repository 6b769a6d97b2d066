// General entity references in content and attribute values: the checks every reference
// passes, filling the document type's entity node with the entity's parsed content the first
// time it is referenced, and the entity-reference report.
#include <algorithm>
#include <cstdint>

#include "dom/dom.h"
#include "xmlread/reader.h"

namespace skarvel {

namespace {

// What the document builder makes for a reference, in characters' worth: each node counts as
// an entity-reference node (the node most references make), each value-chunk record by its
// size. The node's weight is the one the limit was set with, when a reference held its name
// as a string of its own: leaner nodes do not move the limit.
constexpr uint64_t NodeUnits = 52;
constexpr uint64_t ChunkUnits = sizeof(TNodeData) / sizeof(char16_t);

// The nodes below Top, which a copy of its children makes again; a walk without recursion.
uint64_t NodesBelow(const TDOMNode* Top) {
  uint64_t Count = 0;
  const TDOMNode* Node = Top->GetFirstChild();
  while (Node != nullptr) {
    ++Count;
    if (const TDOMNode* Child = Node->GetFirstChild()) {
      Node = Child;
      continue;
    }
    while (Node != Top && Node->GetNextSibling() == nullptr)
      Node = Node->GetParentNode();
    Node = Node == Top ? nullptr : Node->GetNextSibling();
  }
  return Count;
}

}  // namespace

// Whether CheckName takes Name in its one pass over ASCII, under any version's rules.
bool TXMLTextReader::IsPlainName(const DOMString& Name) const {
  const uint32_t* Latin = NamingBitmap[FNamePages[256]].data();
  if (Name.empty() || !(unsigned((Name[0] | 0x20) - u'a') < 26u || Name[0] == u'_'))
    return false;
  for (char16_t C : Name)
    if (C >= 0x80 || !((Latin[C >> 5] >> (C & 31)) & 1))
      return false;
  return true;
}

// A reference whose name and ";" are those of the plain name in a recent slot is taken in
// place, as CheckName and ExpectChar would take it, and the slot is kept for FindGeneralEntity.
// The comparison stops at the first difference, so the 0 after the buffer's last unit ends it
// there. Kept out of line, so that the code around each ParseRef stays small.
[[gnu::noinline]] bool TXMLTextReader::TakeRecentReference() {
  const char16_t* const Name = FSource->FBuf;
  TRecentReference& Slot = RecentReferenceSlot(Name[0]);
  const DOMString& Key = Slot.Declared->Key;
  const size_t Length = Key.size();
  if (!SameUnits(Key.data(), Name, Length) || Name[Length] != u';')
    return false;
  FNameBuf.Length = 0;
  BufAppendChunk(FNameBuf, Name, Name + Length);
  FColonPos = -1;
  FSource->FBuf += Length;
  FSource->NextChar();  // the ';'
  FTakenReference = &Slot;
  return true;
}

// The declaration of the entity named in the name buffer. Declarations are complete before
// content begins, so what a name found there stays found.
TEntityDecl* TXMLTextReader::FindGeneralEntity(bool InContent) {
  FRefSlot = nullptr;
  if (!FDTD)
    return nullptr;
  const char16_t* Name = FNameBuf.Buffer;
  const size_t Length = size_t(FNameBuf.Length);
  if (!InContent)
    return static_cast<TEntityDecl*>(FDTD->GetEntities()->Get(Name, Length));
  TRecentReference& Slot = FTakenReference != nullptr ? *FTakenReference : RecentReferenceSlot(Name[0]);
  if (FTakenReference == nullptr && (Slot.Declared == nullptr || !KeyCompare(Slot.Declared->Key, Name, Length))) {
    PHashItem Declared = FDTD->GetEntities()->Find(Name, Length);
    if (Declared == nullptr || Declared->Data == nullptr)
      return nullptr;
    Slot = {Declared, nullptr, IsPlainName(Declared->Key)};
  }
  FRefSlot = &Slot;
  return static_cast<TEntityDecl*>(Slot.Declared->Data);
}

// The reference, "&name;", has just been read; errors point at its "&". NoExternals marks a
// reference in an attribute value; one in content looks among the recent entities first.
TEntityDecl* TXMLTextReader::EntityCheck(bool NoExternals) {
  const int32_t RefLength = FNameBuf.Length + 2;
  TEntityDecl* Entity = FindGeneralEntity(!NoExternals);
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
  Resources();
  Nested.FResources = FResources;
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
      Entity->FReferencedBlank = Nested.FReferencedBlank;
      Nested.NoteClosedFile(Nested.FSource);
      Entity->FNodeCount = NodesBelow(Node);
    }
    Entity->FNodeLoaded = true;
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
}

void TXMLTextReader::CountReferenceNodes(uint64_t Nodes, uint64_t Chunks) {
  CountTreeCopy(Nodes * NodeUnits + Chunks * ChunkUnits);
}

// Every element that takes the default gets its own copy of the value: its pieces and each
// entity's text as a value reads it, before spaces are normalised, and with references kept
// as nodes a node for each piece and the entity's nodes under each reference.
void TXMLTextReader::CountDefaultCopy(const TNodeData& Default) {
  uint64_t Units = 0;
  uint64_t Nodes = 0;
  if (!Default.FNext || !FDTD)
    Units = Default.FValueText.size();
  else
    for (PNodeData Chunk = Default.FNext; Chunk; Chunk = Chunk->FNext) {
      const DOMString& Text = Chunk->FValueText;
      ++Nodes;
      if (Chunk->FNodeType == ntText) {
        Units += Text.size();
      } else if (auto* Entity = static_cast<TEntityDecl*>(FDTD->GetEntities()->Get(Text.data(), Text.size()))) {
        Units += Entity->FAttrValueText.size();
        Nodes += Entity->FNodeCount;
      }
    }
  AddEntityChars(uint32_t(std::min<uint64_t>(Units, UINT32_MAX)));
  if (Nodes > 0)  // a plain value adds no nodes, and the guard has just seen its units
    CountReferenceNodes(Nodes, 0);
}

// Kept out of line: inlined in the pull loop, it leaves the content scan too little room to be
// inlined there as well.
[[gnu::noinline]] void TXMLTextReader::HandleEntityStart() {
  CountReferenceNodes(1 + (FRefEntity ? FRefEntity->FNodeCount : 0), 0);
  FCurrNode = &FNodeStack[1];
  FCurrNode->FNodeType = ntEntityReference;
  PHashItem Name = FRefSlot != nullptr ? FRefSlot->Name : nullptr;
  if (Name == nullptr) {
    Name = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length));
    if (FRefSlot != nullptr)
      FRefSlot->Name = Name;
  }
  FCurrNode->FQName = Name;
  FCurrNode->FValueStart = nullptr;
  FCurrNode->FValueLength = 0;
}

void TXMLTextReader::HandleEntityEnd() {
  ContextPop(true);
  if (FNesting > 0)
    --FNesting;
  FCurrNode = &FNodeStack[1];
  FCurrNode->FNodeType = ntEndEntity;
}

}  // namespace skarvel
