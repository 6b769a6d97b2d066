// TXMLTextReader: the XML parser. It pulls UTF-16 units from a stack of input sources and
// reports what it reads in node-data records. This header holds the whole reader state; the
// methods live in one file per concern (scanning primitives, prolog, content, DTD, entities,
// validation, namespaces, entry points).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dom/doctype.h"
#include "dom/node.h"
#include "dom/positions.h"
#include "dtdmodel/dtdmodel.h"
#include "xmlread/charbuf.h"
#include "xmlread/nodestack.h"
#include "xmlread/parser.h"
#include "xmlread/readerror.h"
#include "xmlread/recentnames.h"
#include "xmlread/resources.h"
#include "xmlread/sources.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/names.h"
#include "xmlutils/nodedata.h"
#include "xmlutils/nssupport.h"
#include "xmlutils/strutils.h"

namespace skarvel {

class TXMLDocument;
class TDOMNode;
class TDOMNode_WithChildren;
class TDOMElement;
class TAttrNameIndex;

// Document-level state; compared by order.
enum TXMLReadState : uint8_t { rsProlog, rsDTD, rsAfterDTD, rsRoot, rsEpilog };

// What the pull loop does next, before or instead of scanning.
enum TXMLToken : uint8_t {
  xtScan,
  xtEOF,
  xtElement,
  xtEndElement,
  xtCDSect,
  xtComment,
  xtPI,
  xtDoctype,
  xtEntity,
  xtEntityEnd,
  xtPopElement,
  xtPopEmptyElement,
  xtAfterStartTag,
  xtFakeLF,
};

// Flags of CheckName, combined with |.
enum TCheckNameFlags : uint8_t {
  cnNone = 0,
  cnOptional = 1,  // finding no name is not an error
  cnToken = 2,     // a name token: the first unit need not start a name
};
constexpr TCheckNameFlags operator|(TCheckNameFlags A, TCheckNameFlags B) {
  return static_cast<TCheckNameFlags>(uint8_t(A) | uint8_t(B));
}

// A name waiting to be checked later (notation names in the DTD, IDREF values in content).
struct TForwardRef {
  DOMString Value;
  TLocation Loc;
};

// The validation state of one open element.
struct TElementValidator {
  TElementDecl* ElementDef = nullptr;
  TContentMatcher Matcher;  // the child elements so far, through the content model
  bool Failed = false;      // a child was refused; report no more
  bool StandaloneViolation = false;
  TElementContentKind ContentType = ecUndeclared;
  bool EmptyTag = false;  // written as <name/>: its end has no tag of its own

  // Whether a child element with this declaration (null: none) may come next; takes it.
  bool IsElementAllowed(const TElementDecl* ChildDef);
  // The message for a child that IsElementAllowed refused, with a %s for its name.
  const char* RefusalMessage() const;
  // Whether the content model still demands child elements.
  bool Incomplete() const;
};

class TXMLTextReader {
public:
  TXMLTextReader();
  explicit TXMLTextReader(TDOMParser* AParser);
  virtual ~TXMLTextReader();
  TXMLTextReader(const TXMLTextReader&) = delete;
  TXMLTextReader& operator=(const TXMLTextReader&) = delete;

protected:
  friend class TXMLCharSource;
  friend class TXMLDecodingSource;
  friend class TXMLStreamInputSource;

  // Positions and errors. PosBack >= 0 moves the current position back by that many units on
  // the same line; PosBack < 0 means the position in FTokenStart.
  void StoreLocation(TLocation& Loc) {
    Loc.Line = FSource->FLineNo;
    Loc.LinePos = FSource->Column();
  }
  [[noreturn]] void FatalError(char16_t Expected);
  [[noreturn]] void FatalError(const std::string& Msg, int32_t PosBack);
  [[noreturn]] void FatalError(std::string_view Fmt, std::initializer_list<FormatArg> Args, int32_t PosBack);
  void ValidationError(std::string_view Fmt, std::initializer_list<FormatArg> Args, int32_t PosBack);
  void ValidationErrorWithName(std::string_view Fmt, int32_t PosBack);
  void DoError(TErrorSeverity Severity, const std::string& Msg, int32_t PosBack);
  void DoErrorPos(TErrorSeverity Severity, const std::string& Msg, const TLocation& ErrPos);
  void DoErrorPos(TErrorSeverity Severity, std::string_view Fmt, std::initializer_list<FormatArg> Args,
                  const TLocation& ErrPos);
  void CallErrorHandler(EXMLReadError& E);
  void CheckMaxChars(uint32_t ToAdd);
  // After a file source has read another block: the parser's cancel flag and, for the
  // document itself, its progress handler.
  void WatchLoad(const TXMLStreamInputSource& Src);
  // Node positions (FPositions set): the current position with its entity, and its entry in
  // the document's table for a node just made.
  [[gnu::always_inline]] void CapturePosition(TNodePositions::TRecord& Pos) {
    TXMLCharSource* Src = FSource;
    if (Src->FPositionEntity == TXMLCharSource::NoPositionEntity)
      FindPositionEntity(Src);
    Pos = TNodePositions::Pack(Src->FLineNo, Src->Column(), Src->ByteOffset(Src->FBuf), Src->FPositionEntity);
  }
  void FindPositionEntity(TXMLCharSource* Src);
  // Appends a node made from the text under Cursor, noting where it starts.
  void AppendNode(TDOMNode_WithChildren* Cursor, TDOMNode* Node, const TNodePositions::TRecord& Pos) {
    Cursor->InternalAppend(Node);
    if (FPositions)
      NotePosition(Node, Pos);
  }
  // Out of line: the tree builder takes AppendNode in line for every kind of report, and its
  // loop is only as fast as it stays small.
  void NotePosition(TDOMNode* Node, const TNodePositions::TRecord& Pos);

  // Scanning primitives over the current source.
  // Between names in tags there is mostly no whitespace or a single space: those cases take
  // no call.
  bool SkipS(bool Required) {
    const char16_t* P = FSource->FBuf;
    if (IsPlainAfterSpace(P[0]) && !Required)
      return false;
    if (P[0] == u' ' && IsPlainAfterSpace(P[1])) {
      FSource->FBuf += 1;
      return true;
    }
    return SkipSRun(Required);
  }
  // Neither whitespace (a line end under either version's rules included) nor the end of the
  // buffer.
  static bool IsPlainAfterSpace(char16_t C) { return C > u' ' && C < 0x85; }
  bool SkipSRun(bool Required);
  bool SkipWhitespace(bool PercentAloneIsOk);
  void ExpectWhitespace();
  void ExpectString(std::string_view S);
  // The next four are taken in line at every tag and attribute; their usual cases need no call.
  void ExpectChar(char16_t Ch) {
    if (*FSource->FBuf != Ch)
      FatalError(Ch);
    FSource->NextChar();
  }
  bool CheckForChar(char16_t C) {
    if (*FSource->FBuf != C)
      return false;
    FSource->NextChar();
    return true;
  }
  void ExpectEq() {
    const char16_t* P = FSource->FBuf;
    if (P[0] == u'=' && IsPlainAfterSpace(P[1]))
      FSource->FBuf += 1;
    else
      ExpectEqRun();
  }
  void ExpectEqRun();
  void SkipQuote(char16_t& Delim, bool Required) {
    const char16_t C = *FSource->FBuf;
    if (C == u'\'' || C == u'"') {
      Delim = C;
      FSource->NextChar();
      StoreLocation(FTokenStart);
    } else {
      Delim = 0;
      if (Required)
        RaiseNoQuote();
    }
  }
  [[noreturn]] void RaiseNoQuote();
  bool CheckName(TCheckNameFlags Flags = cnNone);
  [[noreturn]] void RaiseNameNotFound();
  DOMString ExpectName();
  bool ParseRef(TWideCharBuf& ToFill);
  bool ResolvePredefined();
  bool SkipUntilSeq(const TSetOfChar& Delim, char16_t c1, char16_t c2 = 0);
  // Pushes a source (the reader owns it from here on) and lets it initialise itself.
  void Initialize(TXMLCharSource* ASource);

  // The name just read by CheckName, in the name buffer.
  std::u16string_view NameBufView() const { return {FNameBuf.Buffer, size_t(FNameBuf.Length)}; }

  // Prolog (declarations).
  void ParseXMLOrTextDecl(bool TextDecl);

  // Parsing a document or an entity's content, the pull loop and everything outside the root
  // element (pullloop.cpp).
  void ProcessXML(TXMLCharSource* ASource);
  void ProcessFragment(TXMLCharSource* ASource, TDOMNode* AOwner);
  bool Read();
  bool ReadTopLevel();
  void ParseComment(bool Discard);
  void ParsePI();
  TDOMNode* CreatePINode();
  void SetNodeInfoWithValue(TXMLNodeType NodeType, PHashItem NameEntry);
  bool SetupFakeLF(TXMLToken NextToken);

  // Entities: the source stack.
  bool ContextPop(bool Forced = false);
  void StartPE();

  // DTD: saves the internal subset's text before the document source refills its buffer.
  void DTDReloadHook();

  // Switches the name tables and the current source to XML 1.1 rules.
  void XML11_BuildTables();

  // Content and tree building (content.cpp, treebuilder.cpp).
  // The content scan of Read inside the root element: true when it made a report (text or a
  // CDATA section, with the token found after it left in FNext); otherwise Token is what Read
  // acts on next.
  bool ScanContent(TXMLToken& Token);
  // Reads text that follows in the bytes of the document (TXMLDecodingSource::ScanTextBytes)
  // into FTextBytes: true when the text ends there at a start or end tag, so that the report
  // holds it as bytes; otherwise its units go to the value buffer and the scan goes on.
  bool ScanTextBytes();
  bool BlankTextIsSilent() const;
  // At the end of the current source's text: true when the scan goes on in the source below
  // (an entity's text read in place), otherwise false with the token that ends it in Token.
  bool ScanGoesOnAfterSourceEnd(TXMLToken& Token, bool InCDATA);
  void SkipBlankBeforeMarkup();
  void ParseStartTag();
  void ParseAttribute(TElementDecl* ElDef, TAttrNameIndex& Given, TRecentAttrNames::TSlot& Recent);
  bool RecentNameFollows(PHashItem Name) const;
  int32_t KeptNameColonPos(PHashItem Name) const;
  bool TakeRecentElementName();
  void ForgetRecentNames();
  void ExpectAttValue(PNodeData Attr, bool NonCDATA);
  void ReadAttValue(PNodeData Attr, bool NonCDATA);
  // Gives Attr the Length units at P as its value.
  void KeepAttValue(PNodeData Attr, const char16_t* P, size_t Length);
  void GrowAttrValues(size_t Length);
  void ReleaseLeftAttrValues();
  // The value from the current position on, as ReadAttValue reads it past the plain units
  // it takes itself: PlainEnd is where those end on the closing quote, when they do.
  void ScanAttValue(PNodeData Attr, bool NonCDATA, char16_t Quote, const char16_t* PlainEnd);
  void ParseEndTag();
  void PopElement();
  PNodeData AllocNodeData(int32_t Index);
  // Makes the element just started the innermost open one.
  void PushOpenElement(PHashItem QName, int32_t ColonPos);
  PNodeData AllocAttributeData();
  PNodeData AllocAttributeValueChunk(PNodeData Prev);
  void CleanupAttribute(PNodeData Attr);
  void CleanupAttributes();
  void ParseContent(TDOMNode_WithChildren* Cursor);
  void BuildContent(TDOMNode_WithChildren* Cursor);
  void FlushPendingText();
  TDOMNode* MakeTextNode(const char16_t* Buf, size_t Length);
  // The text report in FTextBytes, packed in the document's data arena.
  const TPackedText* PackTextBytes();
  TDOMElement* DoStartElement();
  TDOMNode* DoEntityReference(PHashItem Name);
  TDOMNode* DoCDSect(const char16_t* Buf, int32_t Length);
  // General entity references while no entity can be declared (entityref.cpp).
  TEntityDecl* EntityCheck(bool NoExternals);
  TEntityDecl* FindGeneralEntity(bool InContent);
  bool TakeRecentReference();
  bool IsPlainName(const DOMString& Name) const;
  void HandleEntityStart();
  void HandleEntityEnd();
  // The document type declaration (doctype.cpp).
  void ParseDoctypeDecl();

  TXMLCharSource* FSource = nullptr;
  std::unique_ptr<TXMLCharSource> FSpareSource;  // a string source popped, for TextSource
  THashTable* FNameTable = nullptr;  // the document's; not owned
  TDOMParser* FParser = nullptr;     // not owned
  bool FXML11 = false;
  TXMLReadState FState = rsProlog;
  bool FSawPERef = false;
  bool FInMarkupDecl = false;
  int32_t FIncludeLevel = 0;  // INCLUDE sections open in the DTD subset being read
  TWideCharBuf FValueBuf;
  // A text report's text when FTextInBytes is set (the value buffer is then empty).
  TTextBytes FTextBytes;
  bool FTextInBytes = false;
  TWideCharBuf FEntityValue;  // allocated on first use
  TWideCharBuf FNameBuf;
  TLocation FTokenStart;
  bool FStandalone = false;
  const uint8_t* FNamePages;
  TDTDModel* FDTD = nullptr;  // a counted reference
  std::shared_ptr<TResourceAccess> FResources;  // shared with nested readers
  // What the last failed ResolveResource tried to read, and why it could not.
  DOMString FUnreadURI;
  std::string FUnreadReason;
  std::unique_ptr<THashTable> FParamEntities;
  std::vector<TForwardRef> FPendingRefs;
  const char16_t* FSubsetMark = nullptr;
  TWideCharBuf FSubsetText;
  uint32_t FTagStamp = 0;  // wraps past 0 deliberately (see ParseStartTag)
  bool FDeclsActive = false;
  bool FFragment = false;
  TXMLToken FNext = xtScan;
  TEntityDecl* FRefEntity = nullptr;
  // Content refers to a few entities over and over: the entity last referenced at each of a
  // few places (chosen by the name's first unit), with its name's entry in the document's
  // name table once a report needed it, spares both tables' hash lookups and, for a name
  // CheckName would take in one pass, the scan of the name (entityref.cpp).
  struct TRecentReference {
    PHashItem Declared = nullptr;  // the entity table's entry
    PHashItem Name = nullptr;      // the name table's entry, or null until needed
    bool Plain = false;            // the name is ASCII, starts with a letter or "_", has no colon
  };
  std::array<TRecentReference, 16> FRecentReferences{};
  TRecentReference* FRefSlot = nullptr;  // FRefEntity's, for a reference in content
  TRecentReference* FTakenReference = nullptr;  // the slot of the name ParseRef just took
  TRecentReference& RecentReferenceSlot(char16_t First) { return FRecentReferences[First % FRecentReferences.size()]; }
  std::unique_ptr<THashTable> FIDTable;  // until handed to the document

  // Namespace processing.
  std::unique_ptr<TNSSupport> FNSHelper;
  std::unique_ptr<TDblHashArray> FNsAttHash;
  PHashItem FStdPrefix_xml = nullptr;
  PHashItem FStdPrefix_xmlns = nullptr;
  PHashItem FStdUri_xml = nullptr;
  PHashItem FStdUri_xmlns = nullptr;
  int32_t FColonPos = -1;

  // Options.
  bool FValidate = false;
  bool FPreserveWhitespace = false;
  bool FExpandEntities = false;
  bool FIgnoreComments = false;
  bool FCDataAsText = false;
  bool FNamespaces = false;
  bool FDisallowDoctype = false;
  bool FCanonical = false;
  uint32_t FMaxChars = 0;
  bool FPositions = false;
  // Where the text being scanned began, and the "<" or "&" of the markup seen last: the starts
  // of the next text and markup reports.
  TNodePositions::TRecord FTextPos{};
  TNodePositions::TRecord FMarkupPos{};
  TNodePositions* FPositionTable = nullptr;  // the document's, while positions are recorded

  // Element stack and node records.
  int32_t FNesting = 0;
  PNodeData FCurrNode = nullptr;
  int32_t FAttrCount = 0;
  int32_t FPrefixedAttrs = 0;
  int32_t FSpecifiedAttrs = 0;
  // The report records: record 0 is the element of the tag read last (start or end tag),
  // records 1 up to FAttrCount its attributes; the other reports (text, comments, PIs,
  // references) take record 1 once the tag's attributes are no longer needed.
  TNodeStack FNodeStack;
  // What an open element keeps until its end tag, indexed by nesting level: a few bytes a
  // level, so that deep documents touch little memory. The array grows by realloc, which
  // leaves new entries unset and moves none where the block can grow in place (large blocks
  // are remapped), where a vector would set and copy them all at every doubling.
  struct TOpenElement {
    PHashItem FQName;
    int32_t FColonPos;
  };
  struct TOpenElements {
    TOpenElement* Items = nullptr;
    size_t Capacity = 0;
    TOpenElements() = default;
    TOpenElements(const TOpenElements&) = delete;
    TOpenElements& operator=(const TOpenElements&) = delete;
    ~TOpenElements() { std::free(Items); }
    TOpenElement& operator[](size_t Level) const { return Items[Level]; }
    // Room for levels up to and beyond Level.
    void Grow(size_t Level);
  };
  TOpenElements FOpenElements;
  TRecentAttrNames FRecentAttrNames;
  TRecentElementNames FRecentElementNames;
  uintptr_t FNamePlace = 0;  // where in the content the next start tag stands, for the above
  // The start tag's name when it was taken as expected (the name buffer then does not hold
  // it); null when it is in the name buffer.
  PHashItem FStartTagName = nullptr;
  // The values of the written attributes of the current start tag, one after another: the
  // records point into it (see KeepAttValue).
  TWideCharBuf FAttrValues;
  // Blocks the store left when it filled up (see GrowAttrValues), and the tag they served.
  std::vector<char16_t*> FLeftAttrValues;
  uint32_t FLeftAttrValuesStamp = 0;
  // The current element's attribute records, gathered for the element's node.
  std::vector<const TNodeData*> FAttrRecords;
  // An element's first text, held back by the tree builder until it knows whether it is the
  // only child.
  TDOMNode_WithChildren* FPendingTextOwner = nullptr;
  DOMString FPendingText;
  const TPackedText* FPendingPacked = nullptr;  // the text already packed, instead of FPendingText
  uint32_t FPendingTextPosition = 0;  // its entry in the position table
  // The content each name referenced in content copies, prepared at the name's first
  // reference.
  std::unordered_map<PHashItem, TReferenceContent> FReferencedEntities;

  // Validator stack; entry 0 stands for the document level.
  int32_t FValidatorDepth = 0;
  std::vector<TElementValidator> FValidators;

  // Attribute value chunks: every chunk allocated, and the free list through FNext.
  std::vector<std::unique_ptr<TNodeData>> FAllChunks;
  PNodeData FFreeChunks = nullptr;
  bool FChunksInUse = false;

  TXMLDocument* FDocument = nullptr;  // not owned

  // ---- DTD parsing and entity handling (doctype.cpp, dtdparser.cpp, entities.cpp,
  // entityref.cpp) ----
  enum TLiteralType : uint8_t { ltSystem, ltPublic, ltEntityValue };
  // Ref: where the document type declaration names the subset.
  void ParseExternalSubset(const TLocation& Ref);
  void ParseMarkupDecl();
  void SkipIgnoreSection();
  void ParseElementDecl();
  void ExpectChoiceOrSeq(TContentParticle* CP, TEntityDecl* StartEntity);
  TCPQuant ParseQuantity();
  TElementDecl* FindOrCreateElDef();
  void ParseAttlistDecl();
  void ParseEntityDecl();
  void ParseNotationDecl();
  void DoNotationDecl(const DOMString& Name, const DOMString& PublicID, const DOMString& SystemID);
  bool ParseExternalID(DOMString& SystemID, DOMString& PublicID, bool SysIdOptional);
  bool ParseLiteral(TWideCharBuf& ToFill, TLiteralType LiteralType, bool Required);
  void BadPENesting(TErrorSeverity Severity);
  void StandaloneError(int32_t PosBack);
  void CheckNCName();

  bool ContextPush(TEntityDecl* Entity);
  void EntityToSource(TEntityDecl* Entity, TXMLCharSource*& Src);
  // A source reading Text in place, and the end of one popped off the source stack.
  TXMLCharSource* TextSource(const DOMString& Text);
  void ReleaseSource(TXMLCharSource* Src);
  bool ResolveResource(const DOMString& SystemID, const DOMString& PublicID, const DOMString& BaseURI,
                       TXMLCharSource*& Src);
  // The two halves of ResolveResource: the absolute URI of an external text (Mapped when a
  // catalog gave it), and the source over the file it names.
  bool LocateResource(const DOMString& SystemID, const DOMString& PublicID, const DOMString& BaseURI,
                      DOMString& Absolute, bool& Mapped);
  bool OpenResource(const DOMString& Absolute, bool Mapped, TXMLCharSource*& Src);
  // The document's catalogs and file policy, made at the first need from the bottom source.
  TResourceAccess& Resources();
  // An external text that ResolveResource could not open: with validation the validity error
  // Invalid, otherwise a warning that says what (What), where from and why.
  void ReportUnread(const std::string& Invalid, const std::string& What, const TLocation& Ref);
  void LoadEntity(TEntityDecl* Entity);
  // Counts Count characters that an entity reference or a default attribute value adds,
  // against the character limit and against the expansion guard.
  void AddEntityChars(uint32_t Count);
  // Counts Units that go into the tree as copies, against the expansion guard only.
  void CountTreeCopy(uint64_t Units);
  // Counts the nodes a reference makes (the reference node, the copies of the entity's nodes
  // under it) and the value-chunk records it takes, each by its size in characters' worth,
  // against the expansion guard: references to empty or short entities cost memory that
  // their characters do not show.
  void CountReferenceNodes(uint64_t Nodes, uint64_t Chunks);
  // Counts an element's copy of a default attribute value: its characters, and with
  // references kept as nodes the nodes made of its pieces.
  void CountDefaultCopy(const TNodeData& Default);
  // A file source is about to leave the stack: its characters count as input of the guard.
  void NoteClosedFile(const TXMLCharSource* Src);
  void SetGuardDocument();
  // The source at the bottom of the stack: the document's own (nothing before one is open).
  const TXMLCharSource* BottomSource() const {
    const TXMLCharSource* Bottom = FSource;
    while (Bottom && Bottom->FParent)
      Bottom = Bottom->FParent;
    return Bottom;
  }

  // Bounds what entity expansion (in place, or as copies under entity-reference nodes) may add:
  // beyond ExpansionFloor characters, no more than ExpansionRatio times the characters read
  // from files. Real documents stay far below (the DocBook 4.5 DTD expands its parameter
  // entities to about twice its own size); nested entities that multiply at every level reach
  // the bound after a few levels. Shared by a reader and the nested readers that fill entity
  // nodes.
  static constexpr uint64_t ExpansionFloor = 1000000;
  static constexpr uint64_t ExpansionRatio = 10;
  // Entity texts open at once, on the source stack and in nested readers together.
  static constexpr int32_t MaxEntityNesting = 256;
  struct TExpansionGuard {
    uint64_t Expanded = 0;     // characters added by entity references
    uint64_t AddedToFiles = 0;  // the part of Expanded counted in file sources
    uint64_t ClosedFiles = 0;   // the counts of file sources that have left the stack
    const TXMLCharSource* Document = nullptr;  // the outermost reader's document source
  };
  TExpansionGuard FOwnGuard;
  TExpansionGuard* FGuard = &FOwnGuard;
  int32_t FReaderNesting = 0;  // nested readers between this one and the outermost

  // ---- Namespace processing (namespaces.cpp); every method but NSPrepare runs only with
  // FNamespaces set ----
  // Creates the namespace state of a new parse: the reserved entries and a binding stack,
  // or the outer reader's stack when NSInherit was called (entity content).
  void NSPrepare();
  // Makes this nested reader resolve prefixes against the bindings in scope in Outer, where
  // the entity whose content it parses is referenced.
  void NSInherit(TXMLTextReader& Outer);
  // Right after the element's name: a new binding level, and the prefix of the name.
  void NSStartElement();
  // Right after an attribute's name: a namespace declaration gets the xmlns namespace, another
  // prefixed name its prefix entry.
  void NSAttributeName(PNodeData Attr);
  // After a written attribute's value: binds a declaration; in canonical form a redundant one
  // is dropped from the tag.
  void NSAttributeValue(PNodeData Attr);
  // A default attribute just added from the DTD (the caller gives it its element's position):
  // the same steps as for a written one.
  void NSDefaultAttribute(PNodeData Attr);
  // After all attributes, defaults included: resolves the attributes' and the element's
  // prefixes.
  void NSEndStartTag();
  // The element ends: its bindings go out of scope.
  void NSEndElement() { FNSScope->EndElement(); }
  bool AddBinding(PNodeData Attr);
  void ProcessNamespaceAtts();

  TNSSupport* FNSScope = nullptr;  // FNSHelper, or the outer reader's stack
  // Canonical form: the names of the declarations dropped from the current tag, which still
  // count for the duplicate-attribute check.
  std::unordered_set<PHashItem> FNSDroppedDecls;

  // ---- Validation and default attributes (validation.cpp); everything but
  // ProcessDefaultAttributes and ValidateAttrSyntax runs only with FValidate set ----
  // Looks at the report in FCurrNode before the tree builder acts on it.
  void ValidateCurrentNode();
  void ValidateStartElement();
  void ValidateAttributes(const TNodeData& El);
  // The content copied under an entity-reference node (entities not expanded).
  void ValidateEntityReference(TDOMNode* Ref);
  bool ReferencedBlankIn(TDOMNode* Ref) const;
  void ValidateCopiedIDs(TDOMElement* El);
  void PushVC(TElementDecl* ElementDef);
  bool ValidateAttrSyntax(const TAttributeDef* AttrDef, const DOMString& Value) const;
  void ValidateAttrValue(const TAttributeDef* AttrDef, PNodeData Attr);
  bool AddID(PNodeData Attr);
  // The table entry of a new ID value; null when the value is taken.
  PHashItem AddIDValue(const DOMString& Value);
  // The IDREF tokens of Value not (yet) known as IDs become pending references.
  void AddIdRefs(const DOMString& Value, const TLocation& Loc);
  void AddForwardRef(const char16_t* Buf, size_t Len, const TLocation& Loc);
  void ClearForwardRefs() { FPendingRefs.clear(); }
  void ValidateIdRefs();
  void ValidateDTD();
  // Adds records for the declared defaults the start tag does not give; reports missing
  // #REQUIRED attributes.
  void ProcessDefaultAttributes(TElementDecl* ElementDef);
  // The definitions found absent from the current start tag, reused from tag to tag.
  std::vector<TAttributeDef*> FAbsentAttrDefs;
  // Whitespace right after the last start tag was dropped (whitespace is not preserved).
  bool FSkippedWhitespace = false;
  // A fragment's text outside its elements held whitespace written as references: character
  // data that element content may not hold, though the node shows only whitespace.
  bool FReferencedBlank = false;

private:
  bool IsNameStart(char16_t C) const { return IsNameStartUnit(FNamePages, C); }
  bool IsNameChar(char16_t C) const { return IsNameCharUnit(FNamePages, C); }
};

}  // namespace skarvel
