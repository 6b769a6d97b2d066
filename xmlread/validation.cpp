// Validation against the DTD while the document is read: the root element's name, child
// elements against content models, character data in element-only and EMPTY content,
// attribute presence, types and #FIXED values, unique IDs and the targets of IDREFs, declared
// notations and the standalone rules. Also the default attributes of the DTD, which are added
// whether or not the document is validated.
//
// Every message here is a validity error: it goes to the error handler (when validating) and
// reading goes on as if it had not occurred.
#include "dom/dom.h"
#include "xmlread/reader.h"

namespace skarvel {

namespace {

bool HasColon(const DOMString& Value) { return Value.find(u':') != DOMString::npos; }

bool IsWhitespaceOnly(std::u16string_view Text) {
  for (char16_t C : Text)
    if (C != u' ' && C != u'\t' && C != u'\n' && C != u'\r')
      return false;
  return true;
}

// Runs Rare (a message built and sent, a stack grown) out of line: the functions below run
// for every node, and the frame such work needs is then set up only when it is done.
template <typename TProc>
[[gnu::cold, gnu::noinline]] void OutOfLine(TProc Rare) {
  Rare();
}

// Calls Token(start, length) for each token of a value whose tokens are separated by spaces.
template <typename TProc>
void ForEachToken(const DOMString& Value, TProc Token) {
  size_t Start = 0;
  while (Start < Value.size()) {
    size_t End = Value.find(u' ', Start);
    if (End == DOMString::npos)
      End = Value.size();
    if (End > Start)
      Token(Start, End - Start);
    Start = End + 1;
  }
}

}  // namespace

// ---- The validator of one open element ----

bool TElementValidator::IsElementAllowed(const TElementDecl* ChildDef) {
  if (!ChildDef || !ElementDef)
    return true;
  switch (ContentType) {
    case ecEmpty:
      return false;  // every child of an EMPTY element is reported
    case ecMixed:
    case ecChildren:
      if (Failed)
        return true;
      if (!Matcher.Next(ChildDef)) {
        Failed = true;
        return false;
      }
      return true;
    default:
      return true;
  }
}

const char* TElementValidator::RefusalMessage() const {
  return Matcher.GaveUp() ? "Element '%s' fits too many places of the content model to be checked"
                          : "Element '%s' is not allowed in this context";
}

bool TElementValidator::Incomplete() const {
  return ElementDef && ContentType == ecChildren && !Failed && !Matcher.Complete();
}

void TXMLTextReader::PushVC(TElementDecl* ElementDef) {
  ++FValidatorDepth;
  if (size_t(FValidatorDepth) >= FValidators.size())
    OutOfLine([this] { FValidators.resize(2 * size_t(FValidatorDepth)); });
  TElementValidator& V = FValidators[size_t(FValidatorDepth)];
  V.ElementDef = ElementDef;
  V.Failed = false;
  V.ContentType = ecAny;
  V.StandaloneViolation = false;
  if (ElementDef) {
    V.ContentType = ElementDef->FContentType;
    V.StandaloneViolation = FStandalone && ElementDef->FExternallyDeclared;
    if (V.ContentType == ecMixed || V.ContentType == ecChildren)
      V.Matcher.Start(ElementDef->FContentModel.get());
  }
}

// ---- Reports ----

void TXMLTextReader::ValidateCurrentNode() {
  TElementValidator& V = FValidators[size_t(FValidatorDepth)];
  switch (FCurrNode->FNodeType) {
    case ntElement:
      ValidateStartElement();
      break;
    case ntText:
    case ntSignificantWhitespace:
      // Blank text is reported as text only when references wrote it.
      if (FFragment && FValidatorDepth == 0 && FCurrNode->FNodeType == ntText &&
          IsWhitespaceOnly({FValueBuf.Buffer, size_t(FValueBuf.Length)}))
        FReferencedBlank = true;
      if (V.ContentType == ecEmpty) {
        ValidationError("Character data is not allowed in EMPTY elements", {}, -1);
      } else if (V.ContentType == ecChildren) {
        if (FCurrNode->FNodeType == ntText) {
          ValidationError("Character data is not allowed in element-only content", {}, -1);
        } else {
          if (V.StandaloneViolation)
            StandaloneError(-1);
          FCurrNode->FNodeType = ntWhitespace;
        }
      }
      break;
    case ntCDATA:
      if (V.ContentType == ecChildren)
        ValidationError("CDATA sections are not allowed in element-only content", {}, -1);
      break;
    case ntProcessingInstruction:
      if (V.ContentType == ecEmpty)
        ValidationError("Processing instructions are not allowed within EMPTY elements", {}, -1);
      break;
    case ntComment:
      if (V.ContentType == ecEmpty)
        ValidationError("Comments are not allowed within EMPTY elements", {}, -1);
      break;
    case ntDocumentType:
      ValidateDTD();
      break;
    case ntEndElement:
      // The end of an empty-element tag is reported at the tag's name, an end tag's at its own.
      if (V.Incomplete())
        OutOfLine([&] {
          const char* Msg = "Element '%s' is missing required sub-elements";
          const std::string Name = UTF16ToUTF8(FCurrNode->FQName->Key);
          if (V.EmptyTag)
            DoErrorPos(esError, Msg, {Name}, FCurrNode->FNameLoc);
          else
            ValidationError(Msg, {Name}, -1);
        });
      if (FValidatorDepth > 0)
        --FValidatorDepth;
      break;
    default:
      break;
  }
}

void TXMLTextReader::ValidateStartElement() {
  const TNodeData& El = *FCurrNode;
  const DOMString& Name = El.FQName->Key;
  if (FNesting == 1 && !FFragment) {
    if (!FDTD)
      DoErrorPos(esError, "Missing DTD", El.FNameLoc);
    else if (Name != FDTD->FName)
      DoErrorPos(esError, "Root element name does not match DTD", El.FNameLoc);
  }
  auto* ElDef = static_cast<TElementDecl*>(El.FQName->Data);
  if (!ElDef || ElDef->FContentType == ecUndeclared)
    OutOfLine([&] {
      DoErrorPos(esError, "Using undeclared element '%s'", {UTF16ToUTF8(Name)}, El.FNameLoc);
    });
  if (!FValidators[size_t(FValidatorDepth)].IsElementAllowed(ElDef))
    OutOfLine([&] {
      DoErrorPos(esError, FValidators[size_t(FValidatorDepth)].RefusalMessage(), {UTF16ToUTF8(Name)},
                 El.FNameLoc);
    });
  PushVC(ElDef);
  TElementValidator& V = FValidators[size_t(FValidatorDepth)];
  V.EmptyTag = FNext == xtPopEmptyElement;
  ValidateAttributes(El);
  // Whitespace dropped after the tag makes no report of its own, but it is content all the
  // same: an EMPTY element may not hold it, nor a standalone document rely on an external
  // declaration to make it ignorable.
  if (FNext == xtAfterStartTag && FSkippedWhitespace) {
    if (V.ContentType == ecEmpty)
      DoErrorPos(esError, "Character data is not allowed in EMPTY elements", El.FNameLoc);
    else if (V.ContentType == ecChildren && V.StandaloneViolation)
      DoErrorPos(esError, "Standalone constriant violation", El.FNameLoc);
  }
}

// The attributes of the start tag in FCurrNode, the defaults added from the DTD included.
void TXMLTextReader::ValidateAttributes(const TNodeData& El) {
  for (int32_t I = 1; I <= FAttrCount; ++I) {
    TNodeData& Attr = FNodeStack[size_t(I)];
    const TAttributeDef* AttrDef = Attr.FAttrDef;
    if (!AttrDef) {
      OutOfLine([&] {
        DoErrorPos(esError, "Using undeclared attribute '%s' on element '%s'",
                   {UTF16ToUTF8(Attr.FQName->Key), UTF16ToUTF8(El.FQName->Key)}, Attr.FNameLoc);
      });
      continue;
    }
    // A standalone document may not rely on an external declaration to normalise a value
    // or to supply a default, whatever the attribute's type.
    if (FStandalone && AttrDef->FExternallyDeclared) {
      if (Attr.FDenormalized)
        DoErrorPos(esError, "Standalone constraint violation", Attr.FValueLoc);
      else if (I > FSpecifiedAttrs)
        ValidationError("Standalone constraint violation", {}, 0);
    }
    if (AttrDef->FDataType == dtCdata && AttrDef->FDefault != adFixed)
      continue;
    if (AttrDef->FDefault == adFixed && Attr.FValueText != AttrDef->FDefaultData->FValueText)
      OutOfLine([&] {
        DoErrorPos(esError, "Value of attribute '%s' does not match its #FIXED default",
                   {UTF16ToUTF8(Attr.FQName->Key)}, Attr.FValueLoc);
      });
    if (!ValidateAttrSyntax(AttrDef, Attr.FValueText))
      OutOfLine([&] {
        DoErrorPos(esError, "Attribute '%s' type mismatch", {UTF16ToUTF8(Attr.FQName->Key)},
                   Attr.FValueLoc);
      });
    ValidateAttrValue(AttrDef, &Attr);
  }
}

// A reference kept as a node holds a copy of its entity's content, which is content of the
// current element as much as text read in place would be: its element children (also those
// inside further references) are children for the content model, its character data is
// character data of the element, and the IDs and IDREFs anywhere in it take part in the ID
// checks. The entity's text was checked on its own when its node was filled.
void TXMLTextReader::ValidateEntityReference(TDOMNode* Ref) {
  TElementValidator& V = FValidators[size_t(FValidatorDepth)];
  bool TextReported = false;
  int32_t ElementDepth = 0;  // elements entered below the reference
  for (TDOMNode* Node = Ref->GetFirstChild(); Node;) {
    const uint16_t Type = Node->GetNodeType();
    if (Type == ELEMENT_NODE) {
      auto* El = static_cast<TDOMElement*>(Node);
      if (ElementDepth == 0) {
        const PHashItem Name = El->GetNSI().QName;
        if (!V.IsElementAllowed(static_cast<const TElementDecl*>(Name->Data)))
          ValidationError(V.RefusalMessage(), {UTF16ToUTF8(Name->Key)}, -1);
      }
      ValidateCopiedIDs(El);
    } else if ((Type == TEXT_NODE || Type == CDATA_SECTION_NODE) && ElementDepth == 0 && !TextReported &&
               V.ContentType == ecChildren &&
               (Type == CDATA_SECTION_NODE ||
                !IsWhitespaceOnly(static_cast<TDOMCharacterData*>(Node)->GetData()) ||
                ReferencedBlankIn(Node->GetParentNode()))) {
      // EMPTY content is already reported at the reference itself.
      ValidationError(Type == TEXT_NODE ? "Character data is not allowed in element-only content"
                                        : "CDATA sections are not allowed in element-only content",
                      {}, -1);
      TextReported = true;
    }
    // Depth first, in document order, without recursion.
    if ((Type == ELEMENT_NODE || Type == ENTITY_REFERENCE_NODE) && Node->GetFirstChild()) {
      if (Type == ELEMENT_NODE)
        ++ElementDepth;
      Node = Node->GetFirstChild();
      continue;
    }
    while (Node != Ref && !Node->GetNextSibling()) {
      Node = Node->GetParentNode();
      if (Node->GetNodeType() == ELEMENT_NODE)
        --ElementDepth;
    }
    Node = Node == Ref ? nullptr : Node->GetNextSibling();
  }
}

// Whether the entity shown by the reference node Ref wrote blank text with references.
bool TXMLTextReader::ReferencedBlankIn(TDOMNode* Ref) const {
  const DOMString Name = Ref->GetNodeName();
  const auto* Entity = static_cast<const TEntityDecl*>(FDTD->GetEntities()->Get(Name.data(), Name.size()));
  return Entity && Entity->FReferencedBlank;
}

// The ID and IDREF attributes of an element copied from an entity's content.
void TXMLTextReader::ValidateCopiedIDs(TDOMElement* El) {
  if (!El->HasAttributes())
    return;
  TDOMNamedNodeMap* Attrs = El->GetAttributes();
  for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
    auto* Attr = static_cast<TDOMAttr*>(Attrs->GetItem(I));
    const TAttrDataType Type = Attr->GetDataType();
    if (Type != dtId && Type != dtIdRef && Type != dtIdRefs)
      continue;
    const DOMString Value = Attr->GetNodeValue();
    if (Type != dtId)
      AddIdRefs(Value, FTokenStart);
    else if (PHashItem Entry = AddIDValue(Value))
      Entry->Data = El;
    else
      ValidationError("The ID '%s' is not unique", {UTF16ToUTF8(Value)}, -1);
  }
}

// ---- Attribute types and values ----

bool TXMLTextReader::ValidateAttrSyntax(const TAttributeDef* AttrDef, const DOMString& Value) const {
  switch (AttrDef->FDataType) {
    case dtCdata:
      return true;
    case dtId:
    case dtIdRef:
    case dtEntity:
      return IsXmlName(Value, FXML11) && !(FNamespaces && HasColon(Value));
    case dtIdRefs:
    case dtEntities:
      return IsXmlNames(Value, FXML11) && !(FNamespaces && HasColon(Value));
    case dtNmToken:
      return IsXmlNmToken(Value, FXML11) && AttrDef->HasEnumToken(Value);
    case dtNmTokens:
      return IsXmlNmTokens(Value, FXML11);
    case dtNotation:
      return AttrDef->HasEnumToken(Value);
  }
  return true;
}

// An entity's content read as a fragment has no ID table of its own: its IDs and IDREFs are
// checked on the copies that references to it put into the document.
void TXMLTextReader::ValidateAttrValue(const TAttributeDef* AttrDef, PNodeData Attr) {
  const DOMString& Value = Attr->FValueText;
  switch (AttrDef->FDataType) {
    case dtId:
      if (!FFragment && !AddID(Attr))
        DoErrorPos(esError, "The ID '%s' is not unique", {UTF16ToUTF8(Value)}, Attr->FValueLoc);
      break;
    case dtIdRef:
    case dtIdRefs:
      if (!FFragment)
        AddIdRefs(Value, Attr->FValueLoc);
      break;
    case dtEntity:
    case dtEntities:
      ForEachToken(Value, [&](size_t Start, size_t Len) {
        auto* Entity = FDTD ? static_cast<TEntityDecl*>(FDTD->GetEntities()->Get(Value.data() + Start, Len))
                            : nullptr;
        if (!Entity || Entity->FNotationName.empty())
          DoErrorPos(esError, "Attribute '%s' type mismatch", {UTF16ToUTF8(Attr->FQName->Key)}, Attr->FValueLoc);
      });
      break;
    default:
      break;
  }
}

bool TXMLTextReader::AddID(PNodeData Attr) {
  Attr->FIDEntry = AddIDValue(Attr->FValueText);  // the tree builder hangs the new element on it
  return Attr->FIDEntry != nullptr;
}

PHashItem TXMLTextReader::AddIDValue(const DOMString& Value) {
  if (!FIDTable)
    FIDTable = std::make_unique<THashTable>(256, false);
  bool Existed;
  PHashItem Entry = FIDTable->FindOrAdd(Value.data(), Value.size(), Existed);
  return Existed ? nullptr : Entry;
}

void TXMLTextReader::AddIdRefs(const DOMString& Value, const TLocation& Loc) {
  ForEachToken(Value, [&](size_t Start, size_t Len) {
    if (!FIDTable || !FIDTable->Find(Value.data() + Start, Len))
      AddForwardRef(Value.data() + Start, Len, Loc);
  });
}

// ---- Pending references: notations named in the DTD, IDREF values in content ----

void TXMLTextReader::AddForwardRef(const char16_t* Buf, size_t Len, const TLocation& Loc) {
  FPendingRefs.push_back({DOMString(Buf, Len), Loc});
}

void TXMLTextReader::ValidateDTD() {
  if (!FDTD)
    return;
  THashTable* Notations = FDTD->GetNotations();
  for (const TForwardRef& Ref : FPendingRefs)
    if (!Notations->Find(Ref.Value.data(), Ref.Value.size()))
      DoErrorPos(esError, "Notation '%s' is not declared", {UTF16ToUTF8(Ref.Value)}, Ref.Loc);
}

void TXMLTextReader::ValidateIdRefs() {
  for (const TForwardRef& Ref : FPendingRefs)
    if (!FIDTable || !FIDTable->Find(Ref.Value.data(), Ref.Value.size()))
      DoErrorPos(esError, "The ID '%s' does not match any element", {UTF16ToUTF8(Ref.Value)}, Ref.Loc);
  ClearForwardRefs();
}

// ---- Default attributes ----

void TXMLTextReader::ProcessDefaultAttributes(TElementDecl* ElementDef) {
  // Which definitions the tag left out is settled first: loading an entity below runs a
  // nested reader, whose start tags stamp definitions of their own.
  FAbsentAttrDefs.clear();
  for (const auto& AttrDef : ElementDef->FAttrDefs)
    if (uint32_t(AttrDef->FTag) != FTagStamp && AttrDef->FDefault != adImplied)
      FAbsentAttrDefs.push_back(AttrDef.get());

  // A default value that keeps an entity reference was read before the document type node
  // existed, so the entity's node may still be empty: fill it before the value is copied.
  for (TAttributeDef* AttrDef : FAbsentAttrDefs)
    for (PNodeData Chunk = AttrDef->FDefaultData->FNext; Chunk; Chunk = Chunk->FNext)
      if (Chunk->FNodeType == ntEntityReference && FDTD) {
        const DOMString& Name = Chunk->FValueText;
        auto* Entity = static_cast<TEntityDecl*>(FDTD->GetEntities()->Get(Name.data(), Name.size()));
        if (Entity && !Entity->FNodeLoaded)
          LoadEntity(Entity);
      }

  const TNodeData& El = FNodeStack[0];
  for (TAttributeDef* AttrDef : FAbsentAttrDefs) {
    if (AttrDef->FDefault == adRequired) {
      ValidationError("Required attribute '%s' of element '%s' is missing",
                      {UTF16ToUTF8(AttrDef->FDefaultData->FQName->Key), UTF16ToUTF8(El.FQName->Key)}, 0);
      continue;
    }
    PNodeData Attr = AllocAttributeData();
    *Attr = *AttrDef->FDefaultData;  // the value's chain stays the definition's
    CountDefaultCopy(*Attr);
    Attr->FNodeType = ntAttribute;
    if (FCanonical)
      Attr->FIsDefault = false;
    // The default has no place in the document: messages about it point at its element.
    Attr->FNameLoc = El.FNameLoc;
    Attr->FValueLoc = El.FNameLoc;
    if (FNamespaces)
      NSDefaultAttribute(Attr);
  }
}

}  // namespace skarvel
