// The reader's scanning layer: positions and error reports, the character limit, whitespace,
// fixed text and quotes, names, character and predefined references, scanning to a
// terminator, and pushing a source. Everything works on the current source's buffer and
// stops on the 0 at its end.
#include "xmlread/reader.h"

namespace skarvel {

static inline bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDB7F; }
static inline bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// ---- Positions and errors ----

void TXMLTextReader::FatalError(char16_t Expected) {
  FatalError("Expected \"%s\"", {UTF16ToUTF8(&Expected, 1)}, 0);
}

void TXMLTextReader::FatalError(const std::string& Msg, int32_t PosBack) {
  DoError(esFatal, Msg, PosBack);
  __builtin_unreachable();  // a fatal report always raises
}

void TXMLTextReader::FatalError(std::string_view Fmt, std::initializer_list<FormatArg> Args, int32_t PosBack) {
  FatalError(Format(Fmt, Args), PosBack);
}

void TXMLTextReader::ValidationError(std::string_view Fmt, std::initializer_list<FormatArg> Args,
                                     int32_t PosBack) {
  if (FValidate)
    DoError(esError, Format(Fmt, Args), PosBack);
}

void TXMLTextReader::ValidationErrorWithName(std::string_view Fmt, int32_t PosBack) {
  if (FValidate)
    DoError(esError, Format(Fmt, {UTF16ToUTF8(NameBufView())}), PosBack);
}

void TXMLTextReader::DoError(TErrorSeverity Severity, const std::string& Msg, int32_t PosBack) {
  TLocation Loc;
  if (PosBack < 0) {
    Loc = FTokenStart;
  } else if (FSource) {
    StoreLocation(Loc);
    Loc.LinePos -= PosBack;
  }
  DoErrorPos(Severity, Msg, Loc);
}

void TXMLTextReader::DoErrorPos(TErrorSeverity Severity, const std::string& Msg, const TLocation& ErrPos) {
  std::string Text;
  std::string SystemID;
  if (FSource) {
    DOMString SysID = FSource->FSystemID;
    if (SysID.empty() && FSource->FEntity)
      SysID = FSource->FEntity->FBaseURI;
    SystemID = UTF16ToUTF8(SysID);
    Text = Format("In '%s' (line %d pos %d): %s", {SystemID, ErrPos.Line, ErrPos.LinePos, Msg});
  } else {
    Text = Msg;
  }
  EXMLReadError E(std::move(Text), Severity, Msg, ErrPos.Line, ErrPos.LinePos, std::move(SystemID));
  CallErrorHandler(E);
}

void TXMLTextReader::DoErrorPos(TErrorSeverity Severity, std::string_view Fmt,
                                std::initializer_list<FormatArg> Args, const TLocation& ErrPos) {
  DoErrorPos(Severity, Format(Fmt, Args), ErrPos);
}

void TXMLTextReader::CallErrorHandler(EXMLReadError& E) {
  if (FParser && FParser->OnError)
    FParser->OnError(E);
  if (E.FSeverity == esFatal)
    throw E;
}

// The sum is taken in 64 bits so that large counts on a deep stack cannot wrap under the limit.
void TXMLTextReader::CheckMaxChars(uint32_t ToAdd) {
  FSource->FCharCount += ToAdd;
  if (FMaxChars == 0)
    return;
  uint64_t Sum = 0;
  for (TXMLCharSource* S = FSource; S; S = S->FParent) {
    Sum += S->FCharCount;
    if (Sum > FMaxChars)
      FatalError("Exceeded character count limit", 0);
  }
}

// Only the document's own source reports progress: the bytes of external entities and of the
// DTD are not part of the file the caller measures against.
void TXMLTextReader::WatchLoad(const TXMLStreamInputSource& Src) {
  if (!FParser)
    return;
  const TDOMParseOptions& O = FParser->Options;
  if (O.Cancel && O.Cancel->load(std::memory_order_relaxed))
    throw ELoadCancelled();
  if (O.OnProgress && FReaderNesting == 0 && !Src.FParent)
    O.OnProgress(Src.FBytesRead);
}

// An internal entity's text lies where the entity is declared: its positions go under the
// identifier of that entity, as its error messages do.
void TXMLTextReader::FindPositionEntity(TXMLCharSource* Src) {
  DOMString ID = Src->FSystemID;
  if (ID.empty())
    ID = Src->FEntity ? Src->FEntity->FBaseURI : Src->GetSystemID();
  Src->FPositionEntity = TNodePositions::EntityBits(FPositionTable->EntityIndex(ID));
}

// ---- Whitespace ----

bool TXMLTextReader::SkipSRun(bool Required) {
  bool Found = false;
  for (;;) {
    char16_t C = *FSource->FBuf;
    // NEL and LS end lines only once the source has taken XML 1.1 rules: not yet in its XML
    // or text declaration, where they are errors.
    if (C == u'\n' || C == u'\r' || ((C == 0x85 || C == 0x2028) && FSource->FXML11Rules)) {
      FSource->NewLine();
      FSource->NextChar();
      Found = true;
    } else if (C == u' ' || C == u'\t') {
      FSource->NextChar();
      Found = true;
    } else if (C != 0 || !FSource->Reload()) {
      break;
    }
  }
  if (!Found && Required)
    FatalError("Expected whitespace", 0);
  return Found;
}

bool TXMLTextReader::SkipWhitespace(bool PercentAloneIsOk) {
  bool Result = false;
  for (;;) {
    Result = SkipS(false) || Result;
    char16_t C = *FSource->FBuf;
    if (C == 0) {
      Result = true;
      if (ContextPop(false))
        continue;
      return Result;
    }
    if (C != u'%' || FState != rsDTD || (FSource->Kind == skInternalSubset && FInMarkupDecl))
      return Result;
    if (FSource->FBufEnd - FSource->FBuf < 2)
      FSource->Reload();
    if (PercentAloneIsOk) {
      char16_t Next = FSource->FBuf[1];
      if (!IsNameChar(Next) && !(FXML11 && IsHighSurrogate(Next)))
        return Result;  // the percent sign of a parameter entity declaration
    }
    FSource->NextChar();
    CheckName();
    ExpectChar(u';');
    StartPE();
    Result = true;
  }
}

void TXMLTextReader::ExpectWhitespace() {
  if (!SkipWhitespace(false))
    FatalError("Expected whitespace", 0);
}

// ---- Fixed text and quotes ----

void TXMLTextReader::ExpectString(std::string_view S) {
  for (size_t I = 0; I < S.size(); ++I) {
    if (*FSource->FBuf != static_cast<unsigned char>(S[I]))
      FatalError("Expected \"%s\"", {S}, static_cast<int32_t>(I));
    FSource->NextChar();
  }
}

// Whitespace around the "=", or a refill right after it.
void TXMLTextReader::ExpectEqRun() {
  if (*FSource->FBuf != u'=')
    SkipS(false);
  if (*FSource->FBuf != u'=')
    FatalError("Expected \"=\"", 0);
  FSource->NextChar();
  SkipS(false);
}

void TXMLTextReader::RaiseNoQuote() { FatalError("Expected single or double quote", 0); }

// ---- Names ----

// Scans a name in place and copies it to the name buffer one run per buffer refill. A refill
// may fall anywhere, even between the two units of a surrogate pair; the scan then resumes in
// the refilled buffer with the same expectation (a name start still needed, or not).
bool TXMLTextReader::CheckName(TCheckNameFlags Flags) {
  TXMLCharSource* Src = FSource;
  char16_t* P = Src->FBuf;
  FNameBuf.Length = 0;
  FColonPos = -1;
  bool NeedStart = !(Flags & cnToken);
  bool ColonIsPlain = (Flags & cnToken) || !FNamespaces;
  bool Result = false;
  // A pair counts only when both units are in the buffer; a high surrogate right before the
  // end waits for the refill.
  auto PairAt = [&](const char16_t* Q) { return FXML11 && IsHighSurrogate(Q[0]) && IsLowSurrogate(Q[1]); };
  auto SplitPairAt = [&](const char16_t* Q) { return FXML11 && IsHighSurrogate(Q[0]) && Q + 1 == Src->FBufEnd; };
  // Units below #x100 all fall in one page of the name-character table in force.
  const uint32_t* Latin = NamingBitmap[FNamePages[256]].data();
  auto IsLatinNameChar = [Latin](char16_t C) { return (Latin[C >> 5] >> (C & 31)) & 1; };
  // Most names are ASCII and end inside the buffer on ASCII that is neither a name character
  // nor a colon: they take one pass. Everything else takes the general loop from the start.
  if (NeedStart ? unsigned((P[0] | 0x20) - u'a') < 26u || P[0] == u'_' : P[0] < 0x80 && IsLatinNameChar(P[0])) {
    char16_t* Q = P + 1;
    while (*Q < 0x80 && IsLatinNameChar(*Q))
      ++Q;
    if (*Q < 0x80 && *Q != 0 && *Q != u':') {
      BufAppendChunk(FNameBuf, P, Q);
      Src->FBuf = Q;
      return true;
    }
  }
  for (;;) {
    bool Stop = false;
    for (;;) {
      if (NeedStart) {
        if (IsNameStart(*P) || (*P == u':' && !FNamespaces))
          ++P;
        else if (PairAt(P))
          P += 2;
        else {
          Stop = !SplitPairAt(P);
          break;
        }
        NeedStart = false;
      }
      for (;;) {
        char16_t C = *P;
        if (C < 0x100 ? IsLatinNameChar(C) : IsNameChar(C))
          ++P;
        else if (PairAt(P))
          P += 2;
        else
          break;
      }
      if (*P != u':')
        break;
      if (ColonIsPlain) {
        ++P;
      } else if (FColonPos == -1) {
        FColonPos = FNameBuf.Length + static_cast<int32_t>(P - Src->FBuf);
        ++P;
        NeedStart = true;
      } else {
        break;  // a second colon ends the name
      }
      if (*P == 0)
        break;
    }
    if (Stop) {
      Src->FBuf = P;
      Result = false;
      break;
    }
    BufAppendChunk(FNameBuf, Src->FBuf, P);
    Result = FNameBuf.Length > 0;
    Src->FBuf = P;
    // Go on after a refill, unless it brought nothing to complete a split pair (the input ended).
    if ((*P == 0 || SplitPairAt(P)) && Src->Reload() && !SplitPairAt(Src->FBuf)) {
      P = Src->FBuf;
      continue;
    }
    break;
  }
  if (!Result && !(Flags & cnOptional))
    RaiseNameNotFound();
  return Result;
}

void TXMLTextReader::RaiseNameNotFound() {
  if (FColonPos != -1)
    FatalError("Bad QName syntax, local part is missing", 0);
  char16_t C = *FSource->FBuf;
  if (C == u' ' || C == u'\n' || C == u'\t' || C == u'\r')
    FatalError("Whitespace is not allowed here", 0);
  FatalError("Name starts with invalid character", 0);
}

DOMString TXMLTextReader::ExpectName() {
  CheckName();
  return DOMString(NameBufView());
}

// ---- References ----

bool TXMLTextReader::ParseRef(TWideCharBuf& ToFill) {
  FSource->NextChar();  // the '&'
  if (!CheckForChar(u'#')) {
    FTakenReference = nullptr;
    if (!RecentReferenceSlot(*FSource->FBuf).Plain || !TakeRecentReference()) {
      CheckName();
      ExpectChar(u';');
    }
    return false;
  }
  uint32_t Base = CheckForChar(u'x') ? 16 : 10;
  uint32_t Value = 0;
  for (;;) {
    char16_t C = *FSource->FBuf;
    uint32_t Digit;
    if (C >= u'0' && C <= u'9')
      Digit = C - u'0';
    else if (Base == 16 && C >= u'A' && C <= u'F')
      Digit = C - u'A' + 10;
    else if (Base == 16 && C >= u'a' && C <= u'f')
      Digit = C - u'a' + 10;
    else
      break;
    Value = Value * Base + Digit;
    FSource->NextChar();
    if (Value > 0x10FFFF)
      break;
  }
  if (Value == 0x9 || Value == 0xA || Value == 0xD || (Value >= 0x20 && Value <= 0xD7FF) ||
      (Value >= 0xE000 && Value <= 0xFFFD) || (FXML11 && Value >= 1 && Value <= 0x1F)) {
    BufAppend(ToFill, static_cast<char16_t>(Value));
  } else if (Value >= 0x10000 && Value <= 0x10FFFF) {
    BufAppend(ToFill, static_cast<char16_t>((Value >> 10) + 0xD7C0));
    BufAppend(ToFill, static_cast<char16_t>((Value & 0x3FF) ^ 0xDC00));
  } else {
    FatalError("Invalid character reference", 0);
  }
  ExpectChar(u';');
  return true;
}

bool TXMLTextReader::ResolvePredefined() {
  // Most references in content name entities of the document: the length and the first
  // letter rule out all but one predefined name, whose other letters are then compared.
  const char16_t* N = FNameBuf.Buffer;
  char16_t Ch = 0;
  switch (FNameBuf.Length) {
    case 2:
      if (N[1] == u't')
        Ch = N[0] == u'l' ? u'<' : N[0] == u'g' ? u'>' : 0;
      break;
    case 3:
      if (N[0] == u'a' && N[1] == u'm' && N[2] == u'p')
        Ch = u'&';
      break;
    case 4:
      if (N[0] == u'a' && N[1] == u'p' && N[2] == u'o' && N[3] == u's')
        Ch = u'\'';
      else if (N[0] == u'q' && N[1] == u'u' && N[2] == u'o' && N[3] == u't')
        Ch = u'"';
      break;
  }
  if (Ch == 0)
    return false;
  BufAppend(FValueBuf, Ch);
  return true;
}

// ---- Scanning to a terminator ----

// The terminator must consist of units appended by this scan: text collected before it (a
// comment's preceding text, say) never completes it.
bool TXMLTextReader::SkipUntilSeq(const TSetOfChar& Delim, char16_t c1, char16_t c2) {
  int32_t ScanStart = FValueBuf.Length;
  StoreLocation(FTokenStart);
  for (;;) {
    char16_t Ch = FSource->SkipUntil(FValueBuf, Delim);
    if (Ch == 0)
      return false;
    FSource->NextChar();
    int32_t Len = FValueBuf.Length;
    const char16_t* B = FValueBuf.Buffer;
    if (Len - ScanStart > (c2 ? 1 : 0) && B[Len - 1] == c1 && (!c2 || B[Len - 2] == c2)) {
      FValueBuf.Length -= c2 ? 2 : 1;
      return true;
    }
    BufAppend(FValueBuf, Ch);
  }
}

// ---- Pushing a source ----

void TXMLTextReader::Initialize(TXMLCharSource* ASource) {
  ASource->FParent = FSource;
  FSource = ASource;
  ASource->FReader = this;
  ASource->FStartNesting = FNesting;
  if (FPositions)
    ASource->TrackOffsets();
  ASource->Initialize();
}

}  // namespace skarvel
