#include "dom/document.h"

#include <algorithm>
#include <typeinfo>

#include "dom/chardata.h"
#include "dom/doctype.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "dom/nodelist.h"
#include "dom/nodepool.h"

namespace skarvel {

namespace {

// Pool slots hold instances aligned for pointers.
constexpr size_t NodeAlignment = alignof(void*);
constexpr size_t AlignedSize(size_t Size) {
  return (Size + NodeAlignment - 1) / NodeAlignment * NodeAlignment;
}

// The largest node class bounds the pool table.
constexpr size_t MaxNodeSize = AlignedSize(std::max({
    sizeof(TDOMElement), sizeof(TDOMAttr), sizeof(TDOMText), sizeof(TDOMCDATASection),
    sizeof(TDOMComment), sizeof(TDOMProcessingInstruction), sizeof(TDOMEntityReference),
    sizeof(TDOMEntity), sizeof(TDOMNotation), sizeof(TDOMDocumentType)}));

// The nodes a document holds by the hundred thousand: their owner is found from their address,
// so they keep no word for it.
static_assert(sizeof(TDOMElement) <= 80 && sizeof(TDOMText) <= 48 && sizeof(TDOMEntityReference) <= 64,
              "elements, texts and entity references are meant to take ten, six and eight words");

static_assert(alignof(TDOMEntity) <= NodeAlignment && alignof(TDOMElement) <= NodeAlignment,
              "node classes must fit pointer-aligned pool slots");

// Namespace URIs are found by a linear search while the table is this small.
constexpr size_t NamespaceIndexThreshold = 16;

// Whether Class is exactly T, by the addresses of the class descriptions: the sweep asks it of
// every node. A class described twice (across shared libraries) answers false, which takes the
// destructor's path, never a wrong one.
template <class T>
bool IsExactly(const std::type_info& Class) {
  return &Class == &typeid(T);
}

}  // namespace

// ---- construction and the final sweep -------------------------------------------------------

TDOMDocument::TDOMDocument()
    : TDOMNode_TopLevel(nullptr),
      FNamespaces{DOMString(), u"http://www.w3.org/XML/1998/namespace",
                  u"http://www.w3.org/2000/xmlns/"},
      FNames(new THashTable(256, true)),
      FEmptyNode(nullptr),
      FPools(MaxNodeSize / NodeAlignment + 1, nullptr) {
  FIsDocument = true;
  FEmptyNode = NewNode<TDOMElement>(this);
}

TDOMDocument::~TDOMDocument() {
  IncludeFlag(nfDestroying);
  // Without an ID map, destroyed elements no longer look themselves up in it.
  delete FIDList;
  FIDList = nullptr;
  Destroy(FEmptyNode);
  FEmptyNode = nullptr;
  if (HasFlag(nfChildList))
    ReleaseChildList(this);
  // Every node goes in one sweep over the pools, inserted or not, in memory order rather than
  // tree order; no slot goes back to its pool, whose memory goes whole.
  FChildren.First = nullptr;
  FChildren.Last = nullptr;
  for (TNodePool* Pool : FPools)
    if (Pool != nullptr)
      Pool->Sweep(SweepNode);
  for (TNodePool*& Pool : FPools) {
    delete Pool;
    Pool = nullptr;
  }
  FPools.clear();
  // Last: every node referred to its name entries, and element declarations hang on them.
  delete FNames;
  FNames = nullptr;
}

void TDOMDocument::SweepNode(TDOMNode* Node) {
  const uint16_t Kind = Node->GetNodeType();
  if (SweepPlainNode(Node, Kind))
    return;
  Node->FParentNode = nullptr;
  if (Kind == ATTRIBUTE_NODE) {
    // An attribute keeps its own data in the places of the sibling links.
    if (auto* Attr = static_cast<TDOMAttr*>(Node); !Attr->HasFlag(nfPackedText))
      Attr->FAttrChildren = nullptr;
  } else {
    Node->FPreviousSibling = nullptr;
    Node->FNextSibling = nullptr;
  }
  if (IsContainerKind(Kind) && !Node->HasFlag(nfPackedText)) {
    auto* Container = static_cast<TDOMNode_WithChildren*>(Node);
    Container->FChildren.First = nullptr;
    Container->FChildren.Last = nullptr;
  }
  Node->~TDOMNode();
}

bool TDOMDocument::SweepPlainNode(TDOMNode* Node, uint16_t Kind) {
  const std::type_info& Class = typeid(*Node);
  auto ReleaseChildList = [](TDOMNode* Container) {
    if (Container->HasFlag(nfChildList))
      Container->OwnerDocument()->ReleaseChildList(Container);
  };
  auto ReleaseData = [](TDOMCharacterData* Data) {
    if (!Data->HasFlag(nfPackedData) && Data->FData != nullptr)
      Data->FData->~DOMString();
  };
  switch (Kind) {
    case ELEMENT_NODE:
      if (!IsExactly<TDOMElement>(Class))
        return false;
      if (auto* Element = static_cast<TDOMElement*>(Node); !Element->HasFlag(nfPackedAttrs) && Element->FAttributes != nullptr)
        TAttributeMap::Sweep(Element->FAttributes);
      ReleaseChildList(Node);
      return true;
    case ATTRIBUTE_NODE:
      // The block of its children's chain goes with the arena.
      if (!IsExactly<TDOMAttr>(Class))
        return false;
      ReleaseChildList(Node);
      return true;
    case TEXT_NODE:
      if (!IsExactly<TDOMText>(Class))
        return false;
      ReleaseData(static_cast<TDOMText*>(Node));
      return true;
    case COMMENT_NODE:
      if (!IsExactly<TDOMComment>(Class))
        return false;
      ReleaseData(static_cast<TDOMComment*>(Node));
      return true;
    default:
      // The rarer kinds, tested after the others. A reference's name is an entry of the name
      // table, which goes last.
      if (Kind == ENTITY_REFERENCE_NODE && IsExactly<TDOMEntityReference>(Class)) {
        ReleaseChildList(Node);
        return true;
      }
      if (Kind == CDATA_SECTION_NODE && IsExactly<TDOMCDATASection>(Class)) {
        ReleaseData(static_cast<TDOMCDATASection*>(Node));
        return true;
      }
      return false;
  }
}

void* TDOMDocument::Alloc(size_t Size) {
  if (HasFlag(nfDestroying))
    throw EDOMError(INVALID_ACCESS_ERR, "Attempt to allocate node memory while destroying");
  const size_t Index = PoolIndexOf(Size);
  // A class larger than every node class here (a subclass of one) gets a pool of its own
  // size too: every node has its owner in its pool unit, and the final sweep finds it there.
  if (Index >= FPools.size())
    FPools.resize(Index + 1, nullptr);
  TNodePool*& Pool = FPools[Index];
  if (Pool == nullptr)
    Pool = new TNodePool(this, Index * NodeAlignment);
  return Pool->AllocNode();
}

void TDOMDocument::ReleaseSlot(void* Memory) { PoolUnitOf(Memory)->Pool->FreeNode(Memory); }

// ---- node kind --------------------------------------------------------------------------------

const DOMString& TDOMDocument::GetNodeName() const {
  static const DOMString Name = u"#document";
  return Name;
}

TDOMNode* TDOMDocument::InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) {
  uint16_t Kind = NewChild->GetNodeType();
  if ((Kind == ELEMENT_NODE && GetDocumentElement() != nullptr) ||
      (Kind == DOCUMENT_TYPE_NODE && GetDocType() != nullptr))
    throw EDOMHierarchyRequest("Document.InsertBefore");
  return InsertChild(NewChild, RefChild);
}

TDOMNode* TDOMDocument::ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) {
  uint16_t Kind = NewChild->GetNodeType();
  if (OldChild != nullptr &&
      ((Kind == ELEMENT_NODE && OldChild == GetDocumentElement()) ||
       (Kind == DOCUMENT_TYPE_NODE && OldChild == GetDocType()))) {
    InsertChild(NewChild, OldChild);
    if (OldChild != NewChild)
      RemoveChild(OldChild);
    return OldChild;
  }
  return TDOMNode_WithChildren::ReplaceChild(NewChild, OldChild);
}

TDOMElement* TDOMDocument::GetDocumentElement() const {
  for (TDOMNode* Child = FChildren.First; Child != nullptr; Child = Child->GetNextSibling())
    if (Child->GetNodeType() == ELEMENT_NODE)
      return static_cast<TDOMElement*>(Child);
  return nullptr;
}

TDOMDocumentType* TDOMDocument::GetDocType() const {
  for (TDOMNode* Child = FChildren.First; Child != nullptr; Child = Child->GetNextSibling())
    if (Child->GetNodeType() == DOCUMENT_TYPE_NODE)
      return static_cast<TDOMDocumentType*>(Child);
  return nullptr;
}

TNodePositions& TDOMDocument::EnablePositions() {
  if (!FPositions)
    FPositions = std::make_unique<TNodePositions>(FURI);
  return *FPositions;
}

TDOMNodeList* TDOMDocument::GetChildNodeList(TDOMNode* Node) {
  const uint16_t Kind = Node->GetNodeType();
  if (Kind != ATTRIBUTE_NODE && !IsContainerKind(Kind))
    Node = FEmptyNode;
  // Packed text becomes its node first, as reading any child makes it.
  Node->GetFirstChild();
  TDOMNodeList*& List = FChildLists[Node];
  if (List == nullptr) {
    List = new TDOMNodeList(Node);
    Node->IncludeFlag(nfChildList);
  }
  return List;
}

void TDOMDocument::ReleaseChildList(TDOMNode* Node) {
  auto It = FChildLists.find(Node);
  Node->ExcludeFlag(nfChildList);
  if (It == FChildLists.end())
    return;
  TDOMNodeList* List = It->second;
  FChildLists.erase(It);
  if (List != nullptr) {
    // The list must not look at a node that is being destroyed.
    List->FNode = nullptr;
    delete List;
  }
}

void TDOMDocument::SetXMLVersion(const DOMString&) {
  throw EDOMNotSupported("DOMDocument.SetXMLVersion");
}

void TDOMDocument::SetXMLStandalone(bool) {
  throw EDOMNotSupported("DOMDocument.SetXMLStandalone");
}

void TDOMDocument::RemoveID(TDOMElement* Element) {
  // An element with several ID attributes has several entries.
  if (FIDList != nullptr)
    while (FIDList->RemoveData(Element)) {
    }
}

int32_t TDOMDocument::IndexOfNS(const DOMString& URI, bool Add) {
  if (FNamespaceIndex.empty()) {
    for (size_t I = 0; I < FNamespaces.size(); ++I)
      if (FNamespaces[I] == URI)
        return int32_t(I);
  } else if (auto It = FNamespaceIndex.find(URI); It != FNamespaceIndex.end()) {
    return It->second;
  }
  if (!Add)
    return -1;
  int32_t Index = int32_t(FNamespaces.size());
  FNamespaces.push_back(URI);
  // Past a handful of URIs the search would make many namespaces quadratic.
  if (!FNamespaceIndex.empty())
    FNamespaceIndex.emplace(URI, Index);
  else if (FNamespaces.size() > NamespaceIndexThreshold)
    for (size_t I = 0; I < FNamespaces.size(); ++I)
      FNamespaceIndex.emplace(FNamespaces[I], int32_t(I));
  return Index;
}

// ---- factory ----------------------------------------------------------------------------------

TDOMElement* TDOMDocument::CreateElement(const DOMString& TagName) {
  if (!IsXmlName(TagName, IsXml11()))
    throw EDOMError(INVALID_CHARACTER_ERR, "DOMDocument.CreateElement");
  TDOMElement* Element = CreateElementBuf(TagName.data(), TagName.size());
  Element->AttachDefaultAttrs();
  return Element;
}

TDOMElement* TDOMDocument::CreateElementBuf(const char16_t* Buf, size_t Len) {
  return NewNode<TDOMElement>(this, FNames->FindOrAdd(Buf, Len));
}

TDOMText* TDOMDocument::CreateTextNode(const DOMString& Data) { return NewNode<TDOMText>(this, Data); }

const TPackedText* TDOMDocument::PackText(const char16_t* Buf, size_t Len) {
  const size_t MaxSize = sizeof(TPackedText) + MaxPackedBytes(Len);
  auto* Packed = static_cast<TPackedText*>(AllocData(MaxSize));
  size_t Bytes;
  Packed->Length = uint32_t(Len);
  Packed->Form = PackUnits(Buf, Len, const_cast<uint8_t*>(Packed->Units()), Bytes);
  TrimData(Packed, MaxSize, sizeof(TPackedText) + Bytes);
  return Packed;
}

TDOMText* TDOMDocument::CreateTextNodeBuf(const char16_t* Buf, size_t Len, bool IsWhitespace) {
  // Text that a string holds without a buffer of its own is quicker made as one.
  static const size_t InlineUnits = DOMString().capacity();
  TDOMText* Text = Len <= InlineUnits ? NewNode<TDOMText>(this, DOMString(Buf, Len))
                                      : NewNode<TDOMText>(this, PackText(Buf, Len));
  if (IsWhitespace)
    Text->IncludeFlag(nfIgnorableWS);
  return Text;
}

TDOMText* TDOMDocument::CreateTextNodePacked(const TPackedText* Packed) { return NewNode<TDOMText>(this, Packed); }

TDOMComment* TDOMDocument::CreateComment(const DOMString& Data) {
  return NewNode<TDOMComment>(this, Data);
}

TDOMComment* TDOMDocument::CreateCommentBuf(const char16_t* Buf, size_t Len) {
  return NewNode<TDOMComment>(this, DOMString(Buf, Len));
}

TDOMCDATASection* TDOMDocument::CreateCDATASection(const DOMString&) {
  throw EDOMNotSupported("DOMDocument.CreateCDATASection");
}

TDOMProcessingInstruction* TDOMDocument::CreateProcessingInstruction(const DOMString&,
                                                                     const DOMString&) {
  throw EDOMNotSupported("DOMDocument.CreateProcessingInstruction");
}

TDOMAttr* TDOMDocument::CreateAttribute(const DOMString& Name) {
  if (!IsXmlName(Name, IsXml11()))
    throw EDOMError(INVALID_CHARACTER_ERR, "DOMDocument.CreateAttribute");
  PHashItem QName = FNames->FindOrAdd(Name.data(), Name.size());
  TDOMAttr* Attr = NewNode<TDOMAttr>(this, QName);
  Attr->IncludeFlag(nfSpecified);
  return Attr;
}

std::pair<int32_t, int32_t> TDOMDocument::CheckNSName(const DOMString& NamespaceURI,
                                                      const DOMString& QualifiedName,
                                                      const char* Situation) {
  // The URI enters the table even when the name is refused.
  int32_t Index = IndexOfNS(NamespaceURI, true);
  int32_t Colon = CheckQName(QualifiedName, Index, IsXml11());
  if (Colon < 0)
    throw EDOMError(-Colon, Situation);
  return {Index, Colon};
}

TDOMElement* TDOMDocument::CreateElementNS(const DOMString& NamespaceURI,
                                           const DOMString& QualifiedName) {
  auto [Index, Colon] = CheckNSName(NamespaceURI, QualifiedName, "Document.CreateElementNS");
  TDOMElement* Element = CreateElementBuf(QualifiedName.data(), QualifiedName.size());
  Element->FNSI.NSIndex = uint32_t(Index);
  Element->FNSI.PrefixLen = uint32_t(Colon);
  Element->IncludeFlag(nfLevel2);
  Element->AttachDefaultAttrs();
  return Element;
}

TDOMAttr* TDOMDocument::CreateAttributeNS(const DOMString& NamespaceURI,
                                          const DOMString& QualifiedName) {
  auto [Index, Colon] = CheckNSName(NamespaceURI, QualifiedName, "Document.CreateAttributeNS");
  PHashItem QName = FNames->FindOrAdd(QualifiedName.data(), QualifiedName.size());
  TDOMAttr* Attr = NewNode<TDOMAttr>(this, QName);
  Attr->StoreNSI({uint32_t(Index), uint32_t(Colon), QName});
  Attr->IncludeFlag(nfLevel2);
  Attr->IncludeFlag(nfSpecified);
  return Attr;
}

// ---- the XML document -------------------------------------------------------------------------

TXMLDocument::TXMLDocument() { FXMLVersion = xmlVersion10; }

void TXMLDocument::SetXMLVersion(const DOMString& Value) {
  if (Value == XMLVersionStr[xmlVersion10])
    FXMLVersion = xmlVersion10;
  else if (Value == XMLVersionStr[xmlVersion11])
    FXMLVersion = xmlVersion11;
  else
    throw EDOMNotSupported("XMLDocument.SetXMLVersion");
}

void TXMLDocument::SetXMLStandalone(bool Value) { FXMLStandalone = Value; }

TDOMCDATASection* TXMLDocument::CreateCDATASection(const DOMString& Data) {
  return NewNode<TDOMCDATASection>(this, Data);
}

TDOMProcessingInstruction* TXMLDocument::CreateProcessingInstruction(const DOMString& Target,
                                                                     const DOMString& Data) {
  if (!IsXmlName(Target, IsXml11()))
    throw EDOMError(INVALID_CHARACTER_ERR, "XMLDocument.CreateProcessingInstruction");
  return NewNode<TDOMProcessingInstruction>(this, Target, Data);
}

}  // namespace skarvel
