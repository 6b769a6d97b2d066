// Content inside the root element (or an entity's content): the text scan with its CDATA
// sections and references, start tags with their attributes and value chunks, end tags, and the
// element stack of node records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "dtdmodel/dtdmodel.h"
#include "xmlread/reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skarvel {

// Where the text scan stops: the end of the buffer, references and markup, and every ">" so
// that "]]>" is caught. Inside a CDATA section only ">" (and the end) can matter.
static constexpr TSetOfChar TextDelims{0, u'&', u'<', u'>'};
static constexpr TSetOfChar CDataDelims{0, u'>'};
// Attribute values stop on whitespace other than a space too: it is replaced by a space.
static constexpr TSetOfChar AttrValueDelims{0, u'\t', u'\n', u'\r', u'"', u'\'', u'&', u'<'};

// ---- The content scan ----

// Whether whitespace-only text here would become no node and give no validity report: it is
// kept when whitespace is preserved, and validation reports it only inside EMPTY elements and
// in element content declared externally in a standalone document.
bool TXMLTextReader::BlankTextIsSilent() const {
  if (FPreserveWhitespace)
    return false;
  if (!FValidate)
    return true;
  const TElementValidator& V = FValidators[size_t(FValidatorDepth)];
  return V.ContentType != ecEmpty && !(V.ContentType == ecChildren && V.StandaloneViolation);
}

// Such whitespace, when markup follows it inside the buffer, is passed in place instead of
// being collected and reported. A CR, the end of the buffer or anything else leaves it to the
// scan.
void TXMLTextReader::SkipBlankBeforeMarkup() {
  TXMLCharSource* Src = FSource;
  const char16_t* P = Src->FBuf;
  const char16_t* LastLF = nullptr;
  int32_t Lines = 0;
  for (;; ++P) {
    const char16_t C = *P;
    if (C == u'\n') {
      ++Lines;
      LastLF = P;
    } else if (C != u' ' && C != u'\t') {
      break;
    }
  }
  if (*P != u'<')
    return;
  if (Lines > 0) {
    Src->FLineNo += Lines;
    Src->SetColumnOrigin(LastLF);
  }
  Src->FBuf = const_cast<char16_t*>(P);
}

bool TXMLTextReader::ScanContent(TXMLToken& Token) {
  if (char16_t C = *FSource->FBuf; (C == u' ' || C == u'\n' || C == u'\t') && FNext == xtScan && BlankTextIsSilent())
    SkipBlankBeforeMarkup();
  bool InCDATA = FNext == xtCDSect;
  StoreLocation(FTokenStart);
  // Where the report begins. A dropped comment or a merged CDATA section moves the token
  // start for its own errors; the text's start is put back after it.
  const TLocation TextStart = FTokenStart;
  bool NonWhite = false;
  FValueBuf.Length = 0;
  if (FNext != xtScan && FNext != xtCDSect) {
    Token = FNext;
    return false;
  }
  // Positions are taken only where a node can start: markup that follows at once makes no text
  // (a CDATA section merged into text takes the markup's position, below), and neither an end
  // tag nor a character reference makes a node.
  if (FPositions && FNext == xtScan && *FSource->FBuf != u'<')
    CapturePosition(FTextPos);
  // The "]]" of a terminator must belong to the run being scanned: with CDATA sections merged
  // into the text, units of the preceding text or section never complete one.
  int32_t RunStart = 0;
  bool InBytes = false;
  if (FNext == xtScan && *FSource->FBuf != u'<' && FSource->FDecoding && FSource->FDecoding->TextBytesFollow()) {
    InBytes = ScanTextBytes();
    NonWhite = true;  // the text begins with a character other than whitespace
  }
  for (;;) {
    // Markup that follows markup directly needs no scan.
    char16_t Ch = !InCDATA && *FSource->FBuf == u'<'
                      ? u'<'
                      : FSource->SkipUntil(FValueBuf, InCDATA ? CDataDelims : TextDelims, &NonWhite);
    if (Ch == u'>') {
      BufAppend(FValueBuf, u'>');
      FSource->NextChar();
      const char16_t* End = FValueBuf.Buffer + FValueBuf.Length;
      if (FValueBuf.Length - RunStart > 2 && End[-2] == u']' && End[-3] == u']') {
        if (!InCDATA)
          FatalError("Literal ']]>' is not allowed in text", 3);
        FValueBuf.Length -= 3;
        InCDATA = false;
        if (!FCDataAsText) {
          SetNodeInfoWithValue(ntCDATA, nullptr);
          FNext = xtScan;
          return true;
        }
        RunStart = FValueBuf.Length;
        FTokenStart = TextStart;
        continue;
      }
      // The scan stops on ">" without passing it, so a ">" that stays in the text is counted
      // here: a lone ">" must not make the text look like whitespace and vanish.
      NonWhite = true;
      continue;
    }
    if (Ch == u'&') {
      if (FPositions && FSource->FBuf[1] != u'#')
        CapturePosition(FMarkupPos);
      if (FValidate && FValidators[size_t(FValidatorDepth)].ContentType == ecEmpty)
        ValidationError("References are illegal in EMPTY elements", {}, -1);
      if (ParseRef(FValueBuf) || ResolvePredefined()) {
        NonWhite = true;  // a reference never counts as whitespace
        continue;
      }
      FRefEntity = EntityCheck(false);
      if (FRefEntity && FExpandEntities) {
        ContextPush(FRefEntity);  // its text is read in place, as part of the same report
        continue;
      }
      Token = xtEntity;
      break;
    }
    if (Ch == u'<') {
      if (FPositions && FSource->FBuf[1] != u'/')
        CapturePosition(FMarkupPos);
      FSource->NextChar();
      if (FSource->FBufEnd - FSource->FBuf < 2)
        FSource->Reload();
      char16_t C = *FSource->FBuf;
      if (C == u'/') {
        Token = xtEndElement;
      } else if (TakeRecentElementName() || CheckName(cnOptional)) {
        Token = xtElement;
      } else if (C == u'!') {
        FSource->NextChar();
        C = *FSource->FBuf;
        if (C == u'[') {
          ExpectString("[CDATA[");
          StoreLocation(FTokenStart);
          InCDATA = true;
          if (FValueBuf.Length == 0)
            FTextPos = FMarkupPos;
          if (FCDataAsText || FValueBuf.Length == 0) {
            RunStart = FValueBuf.Length;
            continue;
          }
          Token = xtCDSect;
        } else if (C == u'-') {
          if (FIgnoreComments && FValueBuf.Length > 0) {
            ParseComment(true);
            FTokenStart = TextStart;
            continue;
          }
          Token = xtComment;
        } else {
          Token = xtDoctype;
        }
      } else if (C == u'?') {
        Token = xtPI;
      } else {
        RaiseNameNotFound();
      }
      break;
    }
    if (ScanGoesOnAfterSourceEnd(Token, InCDATA))
      continue;
    break;
  }
  if (FValueBuf.Length == 0 && !InBytes)
    return false;
  FTextInBytes = InBytes;
  SetNodeInfoWithValue(NonWhite ? ntText : ntSignificantWhitespace, nullptr);
  FNext = Token;
  return true;
}

// The current source's text is used up. Kept out of the content scan, which the pull loop
// takes in line.
[[gnu::noinline]] bool TXMLTextReader::ScanGoesOnAfterSourceEnd(TXMLToken& Token, bool InCDATA) {
  if (InCDATA)
    FatalError("Unterminated CDATA section", -1);
  if (FSource->FStartNesting < FNesting) {
    // The text read up to here is complete: it is reported first, and the next scan, finding
    // the end again at once, raises the error at the same position. So a document cut off
    // inside its root keeps everything read.
    if (FValueBuf.Length > 0) {
      Token = xtScan;
      return false;
    }
    FatalError("End-tag is missing for '%s'", {UTF16ToUTF8(FOpenElements[size_t(FNesting)].FQName->Key)}, 0);
  }
  if (FSource->FParent) {
    if (FExpandEntities && ContextPop(false))
      return true;
    Token = xtEntityEnd;
  } else {
    Token = xtEOF;
  }
  return false;
}

static inline bool IsASCIINameStart(char16_t C) { return unsigned((C | 0x20) - u'a') < 26u || C == u'_'; }

// Whether a reference to an entity other than the predefined ones, with a name of ASCII
// letters, digits, "_", "-" and ".", stands at P ("&") in the buffer.
static bool EntityReferenceAt(const char16_t* P) {
  if (!IsASCIINameStart(P[1]))
    return false;
  const char16_t* Q = P + 2;
  while (IsASCIINameStart(*Q) || unsigned(*Q - u'0') < 10u || *Q == u'-' || *Q == u'.')
    ++Q;
  if (*Q != u';')
    return false;
  const std::u16string_view Name(P + 1, size_t(Q - P - 1));
  return Name != u"lt" && Name != u"gt" && Name != u"amp" && Name != u"apos" && Name != u"quot";
}

// Kept out of the content scan, which the pull loop takes in line.
[[gnu::noinline]] bool TXMLTextReader::ScanTextBytes() {
  FTextBytes.Clear();
  FSource->FDecoding->ScanTextBytes(FTextBytes);
  // A tag (a name start or "/" after the "<") ends the text, and so does a reference to an
  // entity that becomes a node of its own; anything else goes on with the units.
  const char16_t* P = FSource->FBuf;
  if (P[0] == u'<' ? P[1] == u'/' || IsASCIINameStart(P[1]) : P[0] == u'&' && !FExpandEntities && EntityReferenceAt(P))
    return true;
  FTextBytes.AppendUnitsTo(FValueBuf);
  return false;
}

// ---- Start tags and attributes ----

// A unit of an attribute value that stands for itself: #x20 to #x7E but the quote, "&" and
// "<", and #xA0 to #xFFFD but LS (a line end under XML 1.1). The sentinel at the end of the
// buffer is not plain.
static inline bool IsPlainValueUnit(char16_t C, char16_t Quote) {
  if (C < 0x7F)
    return C >= 0x20 && C != Quote && C != u'&' && C != u'<';
  return C >= 0xA0 && C <= 0xFFFD && C != 0x2028;
}

// Skips the plain units of an attribute value from P on; End is the end of the buffer. Short
// ASCII values, the usual kind, are passed eight units at a time while eight remain.
static inline const char16_t* SkipPlainValueUnits(const char16_t* P, const char16_t* End, char16_t Quote) {
#if defined(__SSE2__)
  const __m128i Bias = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i Span = _mm_set1_epi16(static_cast<short>(0x805E));  // #x7E - #x20, biased
  const __m128i Low = _mm_set1_epi16(0x20);
  const __m128i Quotes = _mm_set1_epi16(static_cast<short>(Quote));
  const __m128i Amp = _mm_set1_epi16('&');
  const __m128i Lt = _mm_set1_epi16('<');
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    // Units outside #x20-#x7E (an unsigned range test through biased signed compares), and
    // the three that end a plain run.
    __m128i Stop = _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(V, Low), Bias), Span);
    Stop = _mm_or_si128(Stop, _mm_or_si128(_mm_cmpeq_epi16(V, Quotes),
                                           _mm_or_si128(_mm_cmpeq_epi16(V, Amp), _mm_cmpeq_epi16(V, Lt))));
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(Stop))) {
      P += __builtin_ctz(Mask) / 2;
      break;
    }
    P += 8;
  }
#else
  (void)End;
#endif
  while (IsPlainValueUnit(*P, Quote))
    ++P;
  return P;
}

// The names given so far in one start tag, for the duplicate test. Names are interned, so
// equal names are the same entry. A tag's few attributes are compared one by one with the
// earlier records; a long list is indexed by a hash set, so that a tag with many thousands
// of attributes costs linear time rather than quadratic.
class TAttrNameIndex {
public:
  static constexpr int32_t ScanLimit = 16;
  // Made and filled once the tag has more than ScanLimit: most tags never need it.
  std::optional<std::unordered_set<PHashItem>> Names;
};

void TXMLTextReader::ParseStartTag() {
  // 0 is the stamp of definitions no tag has carried yet: skip it when the counter wraps.
  if (++FTagStamp == 0)
    FTagStamp = 1;
  PHashItem Entry = FStartTagName;
  if (!Entry) {
    Entry = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length));
    FRecentElementNames.Keep(FNamePlace, Entry);
  }
  FStartTagName = nullptr;
  FNamePlace = TRecentElementNames::Inside(Entry);
  auto* ElDef = static_cast<TElementDecl*>(Entry->Data);
  FAttrCount = 0;
  FPrefixedAttrs = 0;
  FSpecifiedAttrs = 0;
  FAttrValues.Length = 0;

  ++FNesting;
  PushOpenElement(Entry, FColonPos);
  PNodeData Element = FCurrNode = AllocNodeData(0);
  FCurrNode->FQName = Entry;
  FCurrNode->FNodeType = ntElement;
  FCurrNode->FColonPos = FColonPos;
  StoreLocation(FCurrNode->FNameLoc);
  FCurrNode->FNameLoc.LinePos -= int32_t(Entry->Key.size());
  if (FNamespaces)
    NSStartElement();

  TAttrNameIndex Given;
  TRecentAttrNames::TSlot& Recent = FRecentAttrNames.For(Entry);
  for (;;) {
    char16_t C = *FSource->FBuf;
    if (C == u'>' || C == u'/')
      break;
    SkipS(true);  // attributes are separated from the name and from each other
    C = *FSource->FBuf;
    if (C == u'>' || C == u'/')
      break;
    ParseAttribute(ElDef, Given, Recent);
  }
  bool IsEmpty = CheckForChar(u'/');
  ExpectChar(u'>');
  if (ElDef && ElDef->FHasDefaults)
    ProcessDefaultAttributes(ElDef);

  FCurrNode = Element;
  if (FNamespaces)
    NSEndStartTag();
  if (IsEmpty) {
    FNext = xtPopEmptyElement;
  } else {
    // Validation still needs to know of the dropped whitespace (none is allowed in EMPTY).
    FSkippedWhitespace = !FPreserveWhitespace && SkipS(false);
    FNext = xtAfterStartTag;
  }
}

// Whether the input goes on with Name, a name of ASCII units, and the name ends there: the
// unit after it is ASCII, and neither a name unit nor a colon (on which the name scan would go
// on) nor the end of the buffer.
[[gnu::always_inline]] inline bool TXMLTextReader::RecentNameFollows(PHashItem Name) const {
  // The ASCII units after which a name does not end here: name units, the colon, and 0 (the
  // end of the buffer, where the name may go on after a refill).
  static constexpr uint64_t GoesOn[2] = {0x07FF600000000001ull, 0x07FFFFFE87FFFFFEull};
  const char16_t* Key = Name->Key.data();
  const size_t Length = Name->Key.size();
  const char16_t* P = FSource->FBuf;
  // No name holds the 0 that ends the buffer.
  if (FSource->FBufEnd - P > ptrdiff_t(Length) ? !SameUnitsWithin(P, Key, Length) : !SameUnits(P, Key, Length))
    return false;
  const char16_t C = P[Length];
  return C < 0x80 && !((GoesOn[C >> 6] >> (C & 63)) & 1);
}

// The colon position CheckName gives a kept name: under namespace rules that of its only colon
// (it was read as a qualified name), otherwise none.
int32_t TXMLTextReader::KeptNameColonPos(PHashItem Name) const {
  if (!FNamespaces)
    return -1;
  const size_t Colon = Name->Key.find(u':');
  return Colon == DOMString::npos ? -1 : int32_t(Colon);
}

// Takes the name that came here last time when the input goes on with it.
bool TXMLTextReader::TakeRecentElementName() {
  PHashItem Name = FRecentElementNames.At(FNamePlace);
  if (!Name || !RecentNameFollows(Name))
    return false;
  FSource->FBuf += Name->Key.size();
  FColonPos = KeptNameColonPos(Name);
  FStartTagName = Name;
  return true;
}

void TXMLTextReader::ForgetRecentNames() {
  FRecentAttrNames.Clear();
  FRecentElementNames.Clear();
  FNamePlace = 0;
  FStartTagName = nullptr;
}

void TXMLTextReader::ParseAttribute(TElementDecl* ElDef, TAttrNameIndex& Given, TRecentAttrNames::TSlot& Recent) {
  const size_t Index = size_t(FAttrCount);
  PHashItem Entry = Recent.At(Index);
  int32_t NameLength;
  if (Entry && RecentNameFollows(Entry)) {
    NameLength = int32_t(Entry->Key.size());
    FSource->FBuf += NameLength;
    FColonPos = KeptNameColonPos(Entry);
  } else {
    CheckName();
    NameLength = FNameBuf.Length;
    Entry = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(NameLength));
    Recent.Keep(Index, Entry);
  }
  PNodeData Attr = AllocAttributeData();
  Attr->FQName = Entry;
  Attr->FColonPos = FColonPos;
  StoreLocation(Attr->FNameLoc);
  Attr->FNameLoc.LinePos -= NameLength;
  FSpecifiedAttrs = FAttrCount;

  TAttributeDef* AttrDef = ElDef ? ElDef->GetAttrDef(Entry) : nullptr;
  if (AttrDef)
    AttrDef->FTag = FTagStamp;
  Attr->FAttrDef = AttrDef;

  bool Duplicate = false;
  if (FAttrCount <= TAttrNameIndex::ScanLimit) {
    for (int32_t I = 1; I < FAttrCount && !Duplicate; ++I)
      Duplicate = FNodeStack[size_t(I)].FQName == Entry;
  } else {
    if (!Given.Names) {
      Given.Names.emplace();
      for (int32_t I = 1; I < FAttrCount; ++I)
        Given.Names->insert(FNodeStack[size_t(I)].FQName);
    }
    Duplicate = !Given.Names->insert(Entry).second;
  }
  if (Duplicate)
    FatalError("Duplicate attribute", NameLength);
  if (FNamespaces)
    NSAttributeName(Attr);

  ExpectEq();
  ReadAttValue(Attr, AttrDef && AttrDef->FDataType != dtCdata);
  Attr->FValueLoc = FTokenStart;
  if (FNamespaces)
    NSAttributeValue(Attr);
}

// A declaration's default takes the same reading as a value in a tag, out of line.
void TXMLTextReader::ExpectAttValue(PNodeData Attr, bool NonCDATA) { ReadAttValue(Attr, NonCDATA); }

// Taken in line at every attribute of a tag.
[[gnu::always_inline]] inline void TXMLTextReader::ReadAttValue(PNodeData Attr, bool NonCDATA) {
  char16_t Quote;
  SkipQuote(Quote, true);
  FValueBuf.Length = 0;
  // Most values are a short run of plain characters closed by the quote inside the buffer:
  // they are taken in one pass, and with nothing to normalise go to the record straight from
  // the buffer. Anything else (references, whitespace to replace, line ends, the end of the
  // buffer, units that need a closer look) is left to the general scan. A plain run
  // without spaces is its own normalised form.
  const char16_t* P = SkipPlainValueUnits(FSource->FBuf, FSource->FBufEnd, Quote);
  if (*P != Quote || (NonCDATA && std::find(static_cast<const char16_t*>(FSource->FBuf), P, u' ') != P)) {
    ScanAttValue(Attr, NonCDATA, Quote, *P == Quote ? P : nullptr);
    return;
  }
  // Taken before the closing quote is passed, which may refill the buffer.
  KeepAttValue(Attr, FSource->FBuf, size_t(P - FSource->FBuf));
  FSource->FBuf = const_cast<char16_t*>(P);
  FSource->NextChar();
  Attr->FDenormalized = false;
}

void TXMLTextReader::ScanAttValue(PNodeData Attr, bool NonCDATA, char16_t Quote, const char16_t* PlainEnd) {
  PNodeData Chunk = Attr;
  int32_t Start = 0;  // where the units not yet put into a chunk begin
  TEntityDecl* StartEntity = FSource->FEntity;
  // Where the text of each entity entered from here begins in the buffer, while references
  // stay nodes: an entity's text as a value reads it is kept for those nodes.
  std::vector<int32_t> EntityStarts;
  // Moves the units collected since Start into a new text chunk.
  auto AddTextChunk = [&] {
    if (FValueBuf.Length > Start) {
      Chunk = AllocAttributeValueChunk(Chunk);
      Chunk->FNodeType = ntText;
      SetUnits(Chunk->FValueText, FValueBuf.Buffer + Start, size_t(FValueBuf.Length - Start));
    }
  };

  bool Plain = PlainEnd != nullptr;
  if (Plain) {
    BufAppendChunk(FValueBuf, FSource->FBuf, PlainEnd);
    FSource->FBuf = const_cast<char16_t*>(PlainEnd);
    FSource->NextChar();
  }
  while (!Plain) {
    char16_t Ch = FSource->SkipUntil(FValueBuf, AttrValueDelims);
    if (Ch == u'<')
      FatalError("Character '<' is not allowed in attribute value", 0);
    if (Ch == u'&') {
      if (ParseRef(FValueBuf) || ResolvePredefined())
        continue;
      TEntityDecl* Ent = EntityCheck(true);
      if ((!Ent || !FExpandEntities) && FSource->FEntity == StartEntity) {
        AddTextChunk();
        Chunk = AllocAttributeValueChunk(Chunk);
        Chunk->FNodeType = ntEntityReference;
        Chunk->FValueText = Ent ? Ent->FName : DOMString(NameBufView());
        if (Ent)
          CountReferenceNodes(Ent->FNodeCount, 0);  // the copies under the reference node
      }
      Start = FValueBuf.Length;
      // Its text is read into the value from here on.
      if (Ent && ContextPush(Ent) && !FExpandEntities)
        EntityStarts.push_back(Start);
      continue;
    }
    if (Ch != 0) {
      FSource->NextChar();
      if (Ch == Quote && FSource->FEntity == StartEntity)
        break;
      BufAppend(FValueBuf, Ch == u'"' || Ch == u'\'' ? Ch : u' ');
      continue;
    }
    if (TEntityDecl* Ended = FSource->FEntity; Ended != StartEntity && ContextPop(false)) {
      if (!EntityStarts.empty()) {
        if (!Ended->FAttrValueLoaded) {
          Ended->FAttrValueText.assign(FValueBuf.Buffer + EntityStarts.back(),
                                       size_t(FValueBuf.Length - EntityStarts.back()));
          Ended->FAttrValueLoaded = true;
        }
        EntityStarts.pop_back();
      }
      Start = FValueBuf.Length;
      continue;
    }
    FatalError("Literal has no closing quote", -1);
  }

  if (Attr->FNext) {
    FChunksInUse = true;
    AddTextChunk();
  }
  if (NonCDATA)
    BufNormalize(FValueBuf, Attr->FDenormalized);
  else
    Attr->FDenormalized = false;
  KeepAttValue(Attr, FValueBuf.Buffer, size_t(FValueBuf.Length));
}

// A written value goes to the tag's store, a copy that costs no string. A declaration's
// default outlives the tag, and the validator's checks take values as strings: those are kept
// in the record's own.
[[gnu::always_inline]] inline void TXMLTextReader::KeepAttValue(PNodeData Attr, const char16_t* P, size_t Length) {
  if (FValidate || FState == rsDTD) {
    SetUnits(Attr->FValueText, P, Length);
    return;
  }
  if (size_t(FAttrValues.MaxLength - FAttrValues.Length) <= Length)
    GrowAttrValues(Length);
  char16_t* Units = FAttrValues.Buffer + FAttrValues.Length;
  std::memcpy(Units, P, Length * sizeof(char16_t));
  FAttrValues.Length += int32_t(Length);
  Attr->FValueStart = Units;
  Attr->FValueLength = int32_t(Length);
}

// A full store goes on in a new block twice the size. The values kept so far stay where they
// are, so no record has to follow them; the blocks left behind go with the first growth in a
// later tag, when nothing points into them any more.
void TXMLTextReader::GrowAttrValues(size_t Length) {
  if (FLeftAttrValuesStamp != FTagStamp) {
    ReleaseLeftAttrValues();
    FLeftAttrValuesStamp = FTagStamp;
  }
  FLeftAttrValues.reserve(FLeftAttrValues.size() + 1);
  FLeftAttrValues.push_back(BufMoveOn(FAttrValues, int64_t(Length)));
}

void TXMLTextReader::ReleaseLeftAttrValues() {
  for (char16_t* Block : FLeftAttrValues)
    std::free(Block);
  FLeftAttrValues.clear();
}

// ---- End tags and the element stack ----

void TXMLTextReader::ParseEndTag() {
  if (FSource->FStartNesting >= FNesting)
    FatalError("End-tag is not allowed here", 0);
  FSource->NextChar();  // the '/'
  const TOpenElement& OpenElement = FOpenElements[size_t(FNesting)];
  FCurrNode = &FNodeStack[0];
  FCurrNode->FNodeType = ntEndElement;
  FCurrNode->FQName = OpenElement.FQName;
  FCurrNode->FColonPos = OpenElement.FColonPos;
  // Reports about the element's end point at this name. (The scan's own token start lies
  // at the "/" when text was reported just before the tag, so it cannot simply be moved.)
  StoreLocation(FTokenStart);
  const DOMString& Open = FCurrNode->FQName->Key;
  // Usually the open element's name follows in the buffer, closed by ">": it was read as a
  // name at the start tag, so comparing it in place reads it as CheckName would.
  const char16_t* P = FSource->FBuf;
  // Nothing after the tag reads the name from the name buffer then.
  if (FSource->FBufEnd - P > ptrdiff_t(Open.size()) && P[Open.size()] == u'>' &&
      SameUnitsWithin(P, Open.data(), Open.size())) {
    FColonPos = FCurrNode->FColonPos;
    FSource->FBuf += Open.size();
  } else {
    CheckName();
    if (NameBufView() != std::u16string_view(Open))
      FatalError("Unmatching element end tag (expected \"</%s>\")", {UTF16ToUTF8(Open)}, FNameBuf.Length);
  }
  if (!CheckForChar(u'>')) {
    SkipS(false);
    ExpectChar(u'>');
  }
  FNext = xtPopElement;
}

void TXMLTextReader::PopElement() {
  if (FNamespaces)
    NSEndElement();
  if (FNesting == 1 && !FFragment)
    FState = rsEpilog;
  if (FNesting > 0) {
    FNamePlace = TRecentElementNames::After(FOpenElements[size_t(FNesting)].FQName);
    --FNesting;
  }
  FCurrNode = &FNodeStack[0];
  FNext = xtScan;
}

void TXMLTextReader::PushOpenElement(PHashItem QName, int32_t ColonPos) {
  if (size_t(FNesting) >= FOpenElements.Capacity)
    FOpenElements.Grow(size_t(FNesting));
  FOpenElements[size_t(FNesting)] = TOpenElement{QName, ColonPos};
}

void TXMLTextReader::TOpenElements::Grow(size_t Level) {
  const size_t NewCapacity = 2 * Level + 16;
  void* P = std::realloc(Items, NewCapacity * sizeof(TOpenElement));
  if (!P)
    throw std::bad_alloc();
  Items = static_cast<TOpenElement*>(P);
  Capacity = NewCapacity;
}

// The stack always holds the record after the one asked for, which text, comment and PI
// reports use. Growing it keeps the records where they are, so pointers to the element's
// and the attributes' records stay valid while a tag is read.
PNodeData TXMLTextReader::AllocNodeData(int32_t Index) {
  if (size_t(Index) + 1 >= FNodeStack.size())
    FNodeStack.resize(2 * size_t(Index) + 2);
  FNodeStack.Reach(size_t(Index) + 1);
  TNodeData& Data = FNodeStack[size_t(Index)];
  Data.FPrefix = nullptr;
  Data.FNsUri = nullptr;
  Data.FIDEntry = nullptr;
  return &Data;
}

PNodeData TXMLTextReader::AllocAttributeData() {
  PNodeData Attr = AllocNodeData(FAttrCount + 1);
  Attr->FNodeType = ntAttribute;
  Attr->FIsDefault = false;
  Attr->FNext = nullptr;
  Attr->FValueStart = nullptr;
  ++FAttrCount;
  return Attr;
}

PNodeData TXMLTextReader::AllocAttributeValueChunk(PNodeData Prev) {
  PNodeData Chunk;
  if (FState == rsDTD) {
    Chunk = new TNodeData();  // belongs to the default record of an attribute declaration
  } else if (FFreeChunks) {
    CountReferenceNodes(1, 0);  // the node the document builder makes of the piece
    Chunk = FFreeChunks;
    FFreeChunks = Chunk->FNext;
    Chunk->FNext = nullptr;
  } else {
    CountReferenceNodes(1, 1);  // the node, and a record kept until the reader ends
    FAllChunks.push_back(std::make_unique<TNodeData>());
    Chunk = FAllChunks.back().get();
  }
  Prev->FNext = Chunk;
  return Chunk;
}

void TXMLTextReader::CleanupAttribute(PNodeData Attr) {
  PNodeData Chunk = Attr->FNext;
  while (Chunk) {
    PNodeData Next = Chunk->FNext;
    Chunk->FNext = FFreeChunks;
    FFreeChunks = Chunk;
    Chunk = Next;
  }
  Attr->FNext = nullptr;
}

// Defaults added from the DTD carry chains that the DTD owns; only written attributes give
// theirs back.
void TXMLTextReader::CleanupAttributes() {
  for (int32_t I = 1; I <= FSpecifiedAttrs; ++I)
    CleanupAttribute(&FNodeStack[size_t(I)]);
  FChunksInUse = false;
}

}  // namespace skarvel
