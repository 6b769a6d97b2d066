// The markup declarations of a DTD: ELEMENT with its content model, ATTLIST with the types and
// defaults of its attributes, ENTITY (general and parameter, internal and external, unparsed)
// and NOTATION, and the quoted literals and external identifiers they are built from. The
// first declaration of an element's content, of an attribute of an element and of an entity
// binds; later ones are read and dropped.
#include <memory>
#include <unordered_set>
#include <vector>

#include "dtdmodel/dtdmodel.h"
#include "xmlread/reader.h"

namespace skarvel {

namespace {

// PubidChar of XML 1.0, less the line ends, which a public literal stores as spaces.
bool IsPubidChar(char16_t C) {
  if ((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9'))
    return true;
  return C < 0x80 && std::u16string_view(u" -'()+,./:=?;!*#@$_%").find(C) != std::u16string_view::npos;
}

}  // namespace

// ---- Names ----

void TXMLTextReader::CheckNCName() {
  if (FNamespaces && FColonPos != -1)
    FatalError("Names of entities, notations and processing instructions may not contain colons",
               FNameBuf.Length);
}

// ---- ELEMENT ----

TElementDecl* TXMLTextReader::FindOrCreateElDef() {
  CheckName();
  PHashItem Item = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length));
  if (!Item->Data)
    Item->Data = new TElementDecl();
  return static_cast<TElementDecl*>(Item->Data);
}

TCPQuant TXMLTextReader::ParseQuantity() {
  TCPQuant Q;
  switch (*FSource->FBuf) {
    case u'?': Q = pqOptional; break;
    case u'*': Q = pqZeroOrMore; break;
    case u'+': Q = pqOneOrMore; break;
    default: return pqOnce;
  }
  FSource->NextChar();
  return Q;
}

void TXMLTextReader::ParseElementDecl() {
  ExpectWhitespace();
  TElementDecl* ElDef = FindOrCreateElDef();
  if (ElDef->FContentType != ecUndeclared)
    ValidationErrorWithName("Duplicate declaration of element '%s'", FNameBuf.Length);
  const bool FromInternalSubset = FSource->Kind == skInternalSubset;
  ExpectWhitespace();

  TElementContentKind ContentType;
  std::unique_ptr<TContentParticle> Root;  // destroyed on the way out of an error
  if (FSource->Matches(u"EMPTY")) {
    ContentType = ecEmpty;
  } else if (FSource->Matches(u"ANY")) {
    ContentType = ecAny;
  } else if (*FSource->FBuf == u'(') {
    TEntityDecl* StartEntity = FSource->FEntity;
    FSource->NextChar();
    SkipWhitespace(false);
    Root = std::make_unique<TContentParticle>();
    if (FSource->Matches(u"#PCDATA")) {
      ContentType = ecMixed;
      // Each repeated name is reported once; a set keeps long lists linear.
      std::unordered_set<const TElementDecl*> Listed;
      SkipWhitespace(false);
      while (*FSource->FBuf != u')') {
        ExpectChar(u'|');
        SkipWhitespace(false);
        TElementDecl* Member = FindOrCreateElDef();
        if (FValidate && !Listed.insert(Member).second)
          ValidationError("Duplicate token in mixed section", {}, FNameBuf.Length);
        Root->Add()->FElementDef = Member;
        SkipWhitespace(false);
      }
      if (FSource->FEntity != StartEntity)
        BadPENesting(esError);
      FSource->NextChar();
      if (!CheckForChar(u'*') && Root->GetChildCount() > 0)
        FatalError(u'*');
      Root->FKind = pkChoice;
      Root->FQuant = pqZeroOrMore;
    } else {
      ContentType = ecChildren;
      ExpectChoiceOrSeq(Root.get(), StartEntity);
      Root->FQuant = ParseQuantity();
    }
  } else {
    FatalError("Invalid content specification", 0);
  }

  if (FDeclsActive && ElDef->FContentType == ecUndeclared) {
    ElDef->FExternallyDeclared = !FromInternalSubset;
    ElDef->FContentType = ContentType;
    ElDef->FContentModel = std::move(Root);
  }
}

// Reads the members of a group whose "(" has been read, nested groups included. The open
// groups are kept on a stack of their own, so the depth of nesting costs no call depth.
void TXMLTextReader::ExpectChoiceOrSeq(TContentParticle* CP, TEntityDecl* StartEntity) {
  struct TOpenGroup {
    TContentParticle* Group;
    TEntityDecl* StartEntity;  // the entity in which its "(" was read
    char16_t Delim;            // "|" or ","; 0 until the first delimiter
  };
  std::vector<TOpenGroup> Open{{CP, StartEntity, 0}};
  for (;;) {
    // A member of the innermost open group.
    TContentParticle* Child = Open.back().Group->Add();
    SkipWhitespace(false);
    if (*FSource->FBuf == u'(') {
      TEntityDecl* Entity = FSource->FEntity;
      FSource->NextChar();
      Open.push_back({Child, Entity, 0});
      continue;
    }
    Child->FElementDef = FindOrCreateElDef();
    Child->FQuant = ParseQuantity();
    // After a member: close every group that ends here, then expect the next delimiter.
    for (;;) {
      TOpenGroup& Top = Open.back();
      SkipWhitespace(false);
      char16_t C = *FSource->FBuf;
      if (C == u')') {
        if (FSource->FEntity != Top.StartEntity)
          BadPENesting(esError);
        FSource->NextChar();
        Top.Group->FKind = Top.Delim == u'|' ? pkChoice : pkSequence;
        if (Open.size() == 1)
          return;  // the outermost group's quantity is the caller's
        TContentParticle* Closed = Top.Group;
        Open.pop_back();
        Closed->FQuant = ParseQuantity();
        continue;
      }
      if (Top.Delim == 0) {
        if (C != u'|' && C != u',')
          FatalError("Expected pipe or comma delimiter", 0);
        Top.Delim = C;
      } else if (C != Top.Delim) {
        FatalError(Top.Delim);
      }
      FSource->NextChar();
      break;
    }
  }
}

// ---- ATTLIST ----

void TXMLTextReader::ParseAttlistDecl() {
  ExpectWhitespace();
  TElementDecl* ElDef = FindOrCreateElDef();
  // Whitespace comes before every definition: after the element's name and after the
  // default of the definition before.
  bool Separated = SkipWhitespace(false);
  while (*FSource->FBuf != u'>') {
    if (!Separated)
      FatalError("Expected whitespace", 0);
    CheckName();
    // Interned before the whitespace, which may hold a parameter-entity reference that
    // overwrites the name buffer.
    PHashItem AttrName = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length));
    const int32_t ColonPos = FColonPos;
    ExpectWhitespace();
    auto AttrDef = std::make_unique<TAttributeDef>(AttrName, ColonPos);
    AttrDef->FExternallyDeclared = FSource->Kind != skInternalSubset;
    const bool Discard = !FDeclsActive || ElDef->GetAttrDef(AttrName) != nullptr;
    // The element refers to its ID and NOTATION definitions only once the definition has been
    // added, so that an error further on leaves no pointer to a destroyed definition.
    bool IsIDAttr = false;
    bool IsNotationAttr = false;

    if (CheckForChar(u'(')) {
      AttrDef->FDataType = dtNmToken;
      do {
        SkipWhitespace(false);
        CheckName(cnToken);
        if (!AttrDef->AddEnumToken(FNameBuf.Buffer, size_t(FNameBuf.Length)))
          ValidationError("Duplicate token in enumerated attibute declaration", {}, FNameBuf.Length);
        SkipWhitespace(false);
      } while (CheckForChar(u'|'));
      ExpectChar(u')');
      ExpectWhitespace();
    } else {
      StoreLocation(FTokenStart);
      int Found = -1;
      for (int I = dtNotation; I >= dtCdata; --I)
        if (FSource->Matches(AttrDataTypeNames[I])) {
          Found = I;
          break;
        }
      if (Found < 0)
        FatalError("Illegal attribute type for '%s'", {UTF16ToUTF8(AttrName->Key)}, 0);
      if (!SkipWhitespace(false)) {
        if (*FSource->FBuf < u'A')
          FatalError("Expected whitespace", 0);
        FatalError("Illegal attribute type for '%s'", {UTF16ToUTF8(AttrName->Key)}, -1);
      }
      AttrDef->FDataType = static_cast<TAttrDataType>(Found);
      if (Found == dtId && !Discard) {
        if (ElDef->FIDAttr)
          ValidationError("Only one attribute of type ID is allowed per element", {}, -1);
        else
          IsIDAttr = true;
      } else if (Found == dtNotation) {
        if (!Discard) {
          if (ElDef->FNotationAttr)
            ValidationError("Only one attribute of type NOTATION is allowed per element", {}, -1);
          else
            IsNotationAttr = true;
          if (ElDef->FContentType == ecEmpty)
            ValidationError("NOTATION attributes are not allowed on EMPTY elements", {}, -1);
        }
        ExpectChar(u'(');
        do {
          SkipWhitespace(false);
          StoreLocation(FTokenStart);
          CheckName();
          CheckNCName();
          if (!AttrDef->AddEnumToken(FNameBuf.Buffer, size_t(FNameBuf.Length)))
            ValidationError("Duplicate token in NOTATION attribute declaration", {}, FNameBuf.Length);
          if (!Discard && FValidate)
            FPendingRefs.push_back({DOMString(NameBufView()), FTokenStart});
          SkipWhitespace(false);
        } while (CheckForChar(u'|'));
        ExpectChar(u')');
        ExpectWhitespace();
      }
    }

    StoreLocation(FTokenStart);
    if (FSource->Matches(u"#REQUIRED")) {
      AttrDef->FDefault = adRequired;
    } else if (FSource->Matches(u"#IMPLIED")) {
      AttrDef->FDefault = adImplied;
    } else {
      if (FSource->Matches(u"#FIXED")) {
        AttrDef->FDefault = adFixed;
        ExpectWhitespace();
      } else {
        AttrDef->FDefault = adDefault;
      }
      if (AttrDef->FDataType == dtId)
        ValidationError("An attribute of type ID cannot have a default value", {}, -1);
      ExpectAttValue(AttrDef->FDefaultData, AttrDef->FDataType != dtCdata);
      if (FValidate && !ValidateAttrSyntax(AttrDef.get(), AttrDef->FDefaultData->FValueText))
        ValidationError("Default value for attribute '%s' has wrong syntax", {UTF16ToUTF8(AttrName->Key)}, -1);
    }

    if (!Discard) {
      TAttributeDef* Def = ElDef->AddAttrDef(std::move(AttrDef));
      if (IsIDAttr)
        ElDef->FIDAttr = Def;
      if (IsNotationAttr)
        ElDef->FNotationAttr = Def;
    }
    Separated = SkipWhitespace(false);
  }
}

// ---- ENTITY ----

void TXMLTextReader::ParseEntityDecl() {
  if (!SkipWhitespace(true))
    FatalError("Expected whitespace", 0);
  const bool IsPE = CheckForChar(u'%');
  THashTable* Table;
  if (IsPE) {
    ExpectWhitespace();
    if (!FParamEntities)
      FParamEntities = std::make_unique<THashTable>(64, true);
    Table = FParamEntities.get();
  } else {
    Table = FDTD->GetEntities();
  }

  auto Entity = std::make_unique<TEntityDecl>();
  Entity->FExternallyDeclared = FSource->Kind != skInternalSubset;
  Entity->FIsParameter = IsPE;
  CheckName();
  CheckNCName();
  bool Existed;
  PHashItem Item = Table->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length), Existed);
  ExpectWhitespace();
  Entity->FBaseURI = FSource->GetSystemID();

  if (ParseLiteral(FEntityValue, ltEntityValue, false)) {
    Entity->FReplacementText.assign(FEntityValue.Buffer, size_t(FEntityValue.Length));
    Entity->FCharCount = static_cast<uint32_t>(FEntityValue.Length);
    Entity->FTextStart = FTokenStart;
  } else {
    if (!ParseExternalID(Entity->FSystemID, Entity->FPublicID, false))
      FatalError("Expected entity value or external ID", 0);
    if (!IsPE) {
      if (*FSource->FBuf != u'>')
        ExpectWhitespace();
      if (FSource->Matches(u"NDATA")) {
        ExpectWhitespace();
        StoreLocation(FTokenStart);
        Entity->FNotationName = ExpectName();
        if (FValidate)
          FPendingRefs.push_back({Entity->FNotationName, FTokenStart});
      }
    }
  }

  if (FDeclsActive && !Existed) {
    Entity->FName = Item->Key;
    Item->Data = Entity.release();
  }
}

// ---- NOTATION ----

void TXMLTextReader::ParseNotationDecl() {
  ExpectWhitespace();
  DOMString Name = ExpectName();
  CheckNCName();
  ExpectWhitespace();
  DOMString SystemID, PublicID;
  if (!ParseExternalID(SystemID, PublicID, true))
    FatalError("Expected external or public ID", 0);
  if (FDeclsActive)
    DoNotationDecl(Name, PublicID, SystemID);
}

void TXMLTextReader::DoNotationDecl(const DOMString& Name, const DOMString& PublicID,
                                    const DOMString& SystemID) {
  PHashItem Item = FDTD->GetNotations()->FindOrAdd(Name.data(), Name.size());
  if (Item->Data) {
    ValidationError("Duplicate notation declaration: '%s'", {UTF16ToUTF8(Name)}, -1);
    return;
  }
  auto* Notation = new TNotationDecl();
  Notation->FName = Name;
  Notation->FPublicID = PublicID;
  Notation->FSystemID = SystemID;
  Item->Data = Notation;
}

// ---- Literals and external identifiers ----

bool TXMLTextReader::ParseExternalID(DOMString& SystemID, DOMString& PublicID, bool SysIdOptional) {
  SystemID.clear();
  PublicID.clear();
  if (FSource->Matches(u"SYSTEM")) {
    SysIdOptional = false;
  } else if (FSource->Matches(u"PUBLIC")) {
    ExpectWhitespace();
    ParseLiteral(FEntityValue, ltPublic, true);
    for (int32_t I = 0; I < FEntityValue.Length; ++I)
      if (!IsPubidChar(FEntityValue.Buffer[I]))
        FatalError("Illegal Public ID literal", -1);
    PublicID.assign(FEntityValue.Buffer, size_t(FEntityValue.Length));
  } else {
    return false;
  }
  // Whitespace separates the two literals, also where the system literal is optional. A
  // missing quote is the more telling error when neither whitespace nor a literal follows.
  if (!SkipWhitespace(false) && (*FSource->FBuf == u'"' || *FSource->FBuf == u'\''))
    FatalError("Expected whitespace", 0);
  if (ParseLiteral(FEntityValue, ltSystem, !SysIdOptional))
    SystemID.assign(FEntityValue.Buffer, size_t(FEntityValue.Length));
  return true;
}

// Reads a quoted literal into ToFill. On return FTokenStart is the position just inside the
// opening quote, whatever the entities entered on the way recorded there.
bool TXMLTextReader::ParseLiteral(TWideCharBuf& ToFill, TLiteralType LiteralType, bool Required) {
  static constexpr TSetOfChar SystemDelims{0, u'"', u'\''};
  static constexpr TSetOfChar PublicDelims{0, u'"', u'\'', u'\n', u'\r'};
  static constexpr TSetOfChar EntityValueDelims{0, u'"', u'\'', u'%', u'&'};
  const TSetOfChar& Delims = LiteralType == ltSystem   ? SystemDelims
                             : LiteralType == ltPublic ? PublicDelims
                                                       : EntityValueDelims;
  char16_t Quote;
  SkipQuote(Quote, Required);
  if (!Quote)
    return false;
  const TLocation Start = FTokenStart;
  if (!ToFill.Buffer)
    BufAllocate(ToFill, 256);
  ToFill.Length = 0;
  TEntityDecl* StartEntity = FSource->FEntity;
  for (;;) {
    char16_t C = FSource->SkipUntil(ToFill, Delims);
    if (C == u'%') {
      FSource->NextChar();
      CheckName();
      ExpectChar(u';');
      if (FSource->Kind == skInternalSubset)
        FatalError("PE reference not allowed here in internal subset", FNameBuf.Length + 2);
      StartPE();
    } else if (C == u'&') {
      if (!ParseRef(ToFill)) {
        // A general entity reference stays unexpanded in the value.
        BufAppend(ToFill, u'&');
        BufAppendChunk(ToFill, FNameBuf.Buffer, FNameBuf.Buffer + FNameBuf.Length);
        BufAppend(ToFill, u';');
      }
    } else if (C == 0) {
      if (FSource->FEntity == StartEntity || !ContextPop(false))
        DoErrorPos(esFatal, "Literal has no closing quote", Start);
    } else {
      FSource->NextChar();
      if (C == Quote && FSource->FEntity == StartEntity)
        break;
      BufAppend(ToFill, C == u'\n' || C == u'\r' ? u' ' : C);
    }
  }
  if (LiteralType == ltPublic) {
    bool Modified;
    BufNormalize(ToFill, Modified);
  }
  FTokenStart = Start;
  return true;
}

}  // namespace skarvel
