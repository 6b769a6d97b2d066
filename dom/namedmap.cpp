#include "dom/namedmap.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dom/document.h"
#include "dom/element.h"

namespace skarvel {

// ---- node arrays ------------------------------------------------------------------------------

void TNodeArray::reserve(size_t Count) {
  if (Count <= capacity())
    return;
  // The counts take 30 bits: a list of more nodes could not be held anyway.
  if (Count > CountMask)
    throw std::bad_alloc();
  void* Memory = ::operator new(sizeof(TBlockHeader) + Count * sizeof(TDOMNode*));
  auto* Header = new (Memory) TBlockHeader{uint32_t(size()), uint32_t(Count), RoomSize(), Unsorted(), Extra()};
  std::copy(begin(), end(), reinterpret_cast<TDOMNode**>(Header + 1));
  if (OwnsBlock())
    ::operator delete(Block());
  FWord = reinterpret_cast<uintptr_t>(Header);
}

TDOMNode** TNodeArray::Grow(TDOMNode** Position) {
  const size_t Index = size_t(Position - begin());
  // Most maps hold a few nodes: a first block has room for three, which takes no more memory
  // than one (the smallest heap block), instead of regrowing at the second and third.
  reserve(capacity() < 3 ? 3 : 2 * capacity());
  return begin() + Index;
}

// ---- named node maps --------------------------------------------------------------------------

TDOMNamedNodeMap::~TDOMNamedNodeMap() {
  // In its document's final sweep the nodes have their own turn.
  if (FOwner->OwnerDocument()->HasFlag(nfDestroying))
    return;
  // Each node leaves the list before it goes, so nothing finds it half destroyed.
  TNodeArray& Nodes = List();
  while (!Nodes.empty()) {
    TDOMNode* Node = Nodes.back();
    Nodes.pop_back();
    TDOMNode::Destroy(Node);
  }
}

namespace {

// Sorts the nodes from First to Last by name, Name giving a node's. Sorting the names with
// their nodes spares each comparison the way from node to name; kept out of line, so that the
// few nodes most maps sort in one by one do not pay for its frame.
template <class TName>
[[gnu::noinline]] void SortByName(TDOMNode** First, TDOMNode** Last, TName Name) {
  std::vector<std::pair<const DOMString*, TDOMNode*>> Named;
  Named.reserve(size_t(Last - First));
  for (TDOMNode** Next = First; Next != Last; ++Next)
    Named.emplace_back(&Name(*Next), *Next);
  std::sort(Named.begin(), Named.end(),
            [](const auto& A, const auto& B) { return CompareDOMStrings(*A.first, *B.first) < 0; });
  for (size_t I = 0; I < Named.size(); ++I)
    First[I] = Named[I].second;
}

}  // namespace

template <class TName>
void TDOMNamedNodeMap::SortTail(TName Name, uint32_t Count) const {
  auto Before = [Name](const TDOMNode* A, const TDOMNode* B) { return CompareDOMStrings(Name(A), Name(B)) < 0; };
  TDOMNode** const Begin = FList.begin();
  TDOMNode** const End = FList.end();
  TDOMNode** const Tail = End - std::ptrdiff_t(Count);
  // A few nodes, as most elements have, are inserted one by one in less time than a sort
  // takes to start.
  constexpr std::ptrdiff_t FewNodes = 8;
  if (End - Tail > FewNodes) {
    SortByName(Tail, End, Name);
    FList.SetUnsorted(0);
    std::inplace_merge(Begin, Tail, End, Before);
    return;
  }
  FList.SetUnsorted(0);
  for (TDOMNode** Next = Tail; Next != End; ++Next) {
    TDOMNode* Node = *Next;
    TDOMNode** Place = Next;
    for (; Place != Begin && Before(Node, Place[-1]); --Place)
      *Place = Place[-1];
    *Place = Node;
  }
}

void TDOMNamedNodeMap::SortPending() const {
  if (uint32_t Count = FList.Unsorted())
    SortIn(Count);
}

void TDOMNamedNodeMap::SortIn(uint32_t Count) const {
  SortTail([](const TDOMNode* Node) -> const DOMString& { return Node->GetNodeName(); }, Count);
}

bool TDOMNamedNodeMap::Find(const DOMString& Name, uint32_t& Index) const {
  const TNodeArray& Nodes = List();
  int64_t Low = 0;
  int64_t High = int64_t(Nodes.size()) - 1;
  bool Found = false;
  while (Low <= High) {
    int64_t Middle = (Low + High) / 2;
    int C = Nodes[size_t(Middle)]->CompareName(Name);
    if (C > 0) {
      Low = Middle + 1;
    } else {
      High = Middle - 1;
      if (C == 0) {
        Found = true;
        Low = Middle;
      }
    }
  }
  Index = uint32_t(Low);
  return Found;
}

TDOMNode* TDOMNamedNodeMap::GetNamedItem(const DOMString& Name) const {
  uint32_t Index;
  return Find(Name, Index) ? FList[Index] : nullptr;
}

void TDOMNamedNodeMap::Fill(TDOMNode* const* Nodes, size_t Count) {
  FList.assign(Nodes, Count);
  FList.SetUnsorted(uint32_t(Count));
}

TDOMNode* TDOMNamedNodeMap::Delete(uint32_t Index) {
  TNodeArray& Nodes = List();
  TDOMNode* Node = Nodes[Index];
  Nodes.erase(Nodes.begin() + Index);
  return Node;
}

int32_t TDOMNamedNodeMap::ValidateInsert(TDOMNode* Node) const {
  // Read directly: a read-only owner refuses even while its document is being destroyed.
  if (FOwner->HasFlag(nfReadOnly))
    return NO_MODIFICATION_ALLOWED_ERR;
  if (Node->OwnerDocument() != FOwner->OwnerDocument())
    return WRONG_DOCUMENT_ERR;
  return 0;
}

void TDOMNamedNodeMap::Validate(TDOMNode* Node, const char* Situation) const {
  if (int32_t Code = ValidateInsert(Node))
    throw EDOMError(Code, Situation);
}

TDOMNode* TDOMNamedNodeMap::Place(TDOMNode* Node) {
  uint32_t Index;
  if (Find(Node->GetNodeName(), Index)) {
    TDOMNode* Old = FList[Index];
    FList[Index] = Node;
    return Old;
  }
  FList.insert(FList.begin() + Index, Node);
  return nullptr;
}

void TDOMNamedNodeMap::Append(TDOMNode* Node) {
  FList.push_back(Node);
  FList.SetUnsorted(FList.Unsorted() + 1);
}

TDOMNode* TDOMNamedNodeMap::SetNamedItem(TDOMNode* Node) {
  Validate(Node, "NamedNodeMap.SetNamedItem");
  return Place(Node);
}

TDOMNode* TDOMNamedNodeMap::GetNamedItemNS(const DOMString&, const DOMString&) const {
  return nullptr;
}

TDOMNode* TDOMNamedNodeMap::SetNamedItemNS(TDOMNode* Node) { return SetNamedItem(Node); }

TDOMNode* TDOMNamedNodeMap::RemoveNamedItemNS(const DOMString&, const DOMString&) {
  throw EDOMNotFound("NamedNodeMap.RemoveNamedItemNS");
}

// ---- attribute maps ---------------------------------------------------------------------------

namespace {

// Below this many attributes a search costs less than counting the names.
constexpr uint32_t CountingThreshold = 64;

}  // namespace

TAttributeMap::TAttributeMap(TDOMElement* AOwner, uint32_t RoomSize)
    : TDOMNamedNodeMap(AOwner, RoomSize) {}

TAttributeMap::~TAttributeMap() {
  delete NameCounts();
  if (FList.OwnsBlock())
    FList.SetExtra(nullptr);
}

size_t TAttributeMap::BlockBytes(uint32_t RoomSize) {
  static_assert(sizeof(TAttributeMap) == 3 * sizeof(void*), "a map without its nodes takes three words, its room follows");
  return sizeof(TAttributeMap) + RoomSize * sizeof(TDOMNode*);
}

TAttributeMap* TAttributeMap::Make(TDOMElement* AOwner, uint32_t RoomSize) {
  const size_t Bytes = BlockBytes(RoomSize);
  void* Block = Bytes <= TDOMDocument::SmallBlockLimit ? AOwner->SlotOwner()->AllocSmall(Bytes)
                                                       : ::operator new(Bytes);
  return new (Block) TAttributeMap(AOwner, RoomSize);
}

TAttributeMap* TAttributeMap::MakeIn(TDOMElement* AOwner, uint32_t RoomSize, void* Space, size_t Bytes) {
  TDOMDocument* Document = AOwner->SlotOwner();
  const size_t MapBytes = BlockBytes(RoomSize);
  if (MapBytes > Bytes || MapBytes > TDOMDocument::SmallBlockLimit) {
    TAttributeMap* Map = Make(AOwner, RoomSize);
    Document->FreeData(Space, Bytes);
    return Map;
  }
  Document->FreeData(static_cast<char*>(Space) + MapBytes, Bytes - MapBytes);
  return new (Space) TAttributeMap(AOwner, RoomSize);
}

void TAttributeMap::Sweep(TAttributeMap* Map) {
  // Names are counted only with a block of the list's own.
  if (Map->FList.OwnsBlock() || BlockBytes(Map->FList.RoomSize()) > TDOMDocument::SmallBlockLimit)
    delete Map;
}

void TAttributeMap::operator delete(TAttributeMap* Map, std::destroying_delete_t) {
  TDOMDocument* Document = Map->FOwner->SlotOwner();
  const size_t Bytes = BlockBytes(Map->FList.RoomSize());
  Map->~TAttributeMap();
  if (Bytes <= TDOMDocument::SmallBlockLimit)
    Document->FreeSmall(Map, Bytes);
  else
    ::operator delete(Map);
}

void TAttributeMap::SortIn(uint32_t Count) const {
  SortTail([](const TDOMNode* Node) -> const DOMString& {
    return static_cast<const TDOMAttr*>(Node)->TDOMAttr::GetNodeName();
  }, Count);
}

TDOMElement* TAttributeMap::OwnerElement() const { return static_cast<TDOMElement*>(FOwner); }

void TAttributeMap::Adopt(TDOMNode* New, TDOMNode* Old) {
  if (Old != nullptr)
    Old->FParentNode = nullptr;
  New->FParentNode = FOwner;
}

int32_t TAttributeMap::ValidateInsert(TDOMNode* Node) const {
  if (int32_t Code = TDOMNamedNodeMap::ValidateInsert(Node))
    return Code;
  if (Node->GetNodeType() != ATTRIBUTE_NODE)
    return HIERARCHY_REQUEST_ERR;
  TDOMNode* Owner = static_cast<TDOMAttr*>(Node)->GetOwnerElement();
  if (Owner != nullptr && Owner != FOwner)
    return INUSE_ATTRIBUTE_ERR;
  return 0;
}

void TAttributeMap::CountName(const DOMString& Name, int Delta) {
  TNameCounts* Counts = NameCounts();
  if (Counts == nullptr)
    return;
  auto It = Counts->try_emplace(Name, 0).first;
  It->second += uint32_t(Delta);
  if (It->second == 0)
    Counts->erase(It);
}

TDOMNode* TAttributeMap::SetNamedItem(TDOMNode* Node) {
  Validate(Node, "NamedNodeMap.SetNamedItem");
  // Already here: it replaces itself. Searching by name could land on another attribute of
  // the same qualified name (another namespace) and list this one twice.
  if (static_cast<TDOMAttr*>(Node)->GetOwnerElement() == FOwner)
    return Node;
  // Names are the interned keys of the name table, so the counts can refer to them.
  const DOMString& Name = Node->GetNodeName();
  TNameCounts* Counts = NameCounts();
  if (Counts != nullptr) {
    // A counted name is present, and the attribute replaces its namesake.
    if (auto [It, New] = Counts->try_emplace(Name, 1); New) {
      Append(Node);
      Adopt(Node, nullptr);
      return nullptr;
    }
  }
  TDOMNode* Old = Place(Node);
  Adopt(Node, Old);
  if (Counts == nullptr && GetLength() >= CountingThreshold) {
    // The counts are kept with a block of the list's own.
    if (!FList.OwnsBlock())
      FList.reserve(FList.capacity() + 1);
    auto Made = std::make_unique<TNameCounts>();
    for (TDOMNode* Attr : List())
      ++(*Made)[Attr->GetNodeName()];
    FList.SetExtra(Made.release());
  }
  return Old;
}

TDOMNode* TAttributeMap::Delete(uint32_t Index) {
  TDOMNode* Node = TDOMNamedNodeMap::Delete(Index);
  CountName(Node->GetNodeName(), -1);
  Node->FParentNode = nullptr;
  if (PHashItem Name = static_cast<TDOMAttr*>(Node)->GetNSI().QName)
    RestoreDefault(Name);
  return Node;
}

void TAttributeMap::RestoreDefault(PHashItem Name) {
  PHashItem ElementName = OwnerElement()->GetNSI().QName;
  if (ElementName == nullptr || ElementName->Data == nullptr)
    return;
  TAttributeDef* AttrDef = static_cast<TElementDecl*>(ElementName->Data)->GetAttrDef(Name);
  if (AttrDef != nullptr && (AttrDef->FDefault == adDefault || AttrDef->FDefault == adFixed))
    OwnerElement()->RestoreDefaultAttr(AttrDef);
}

bool TAttributeMap::FindNS(uint32_t NSIndex, const char16_t* LocalName, size_t LocalLength,
                           uint32_t& Index) const {
  const TNodeArray& Nodes = List();
  for (size_t I = 0; I < Nodes.size(); ++I) {
    auto* Attr = static_cast<const TDOMAttr*>(Nodes[I]);
    if (Attr->GetNSI().NSIndex == NSIndex &&
        CompareDOMStrings(LocalName, Attr->LocalNameStart(), LocalLength,
                          Attr->LocalNameLength()) == 0) {
      Index = uint32_t(I);
      return true;
    }
  }
  return false;
}

TDOMNode* TAttributeMap::GetNamedItemNS(const DOMString& NamespaceURI,
                                        const DOMString& LocalName) const {
  int32_t NSIndex = FOwner->OwnerDocument()->IndexOfNS(NamespaceURI, false);
  uint32_t Index;
  if (NSIndex < 0 || !FindNS(uint32_t(NSIndex), LocalName.data(), LocalName.size(), Index))
    return nullptr;
  return List()[Index];
}

TDOMNode* TAttributeMap::SetNamedItemNS(TDOMNode* Node) {
  Validate(Node, "NamedNodeMap.SetNamedItemNS");
  auto* Attr = static_cast<TDOMAttr*>(Node);
  TNodeArray& Nodes = List();
  bool WasListed = Attr->GetOwnerElement() == FOwner;
  bool Listed = WasListed;
  TDOMNode* Displaced = nullptr;
  DOMString LocalName = Attr->GetLocalName();
  uint32_t Index;
  if (FindNS(Attr->GetNSI().NSIndex, LocalName.data(), LocalName.size(), Index)) {
    Displaced = Nodes[Index];
    Nodes.erase(Nodes.begin() + Index);
    Listed = Listed && Displaced != Attr;
  }
  if (Listed) {
    // Still in the map: placing it by name could list it twice (another attribute may share
    // its qualified name); with nothing else displaced, it replaced itself.
    if (Displaced == nullptr)
      Displaced = Attr;
  } else if (Find(Attr->GetNodeName(), Index) && Displaced == nullptr) {
    Displaced = Nodes[Index];
    Nodes[Index] = Attr;
  } else {
    Nodes.insert(Nodes.begin() + Index, Attr);
  }
  if (Displaced != nullptr && Displaced != Attr)
    CountName(Displaced->GetNodeName(), -1);
  if (!WasListed)
    CountName(Attr->GetNodeName(), +1);
  Adopt(Attr, Displaced);
  return Displaced;
}

TDOMAttr* TAttributeMap::InternalRemoveNS(const DOMString& NamespaceURI,
                                          const DOMString& LocalName) {
  int32_t NSIndex = FOwner->OwnerDocument()->IndexOfNS(NamespaceURI, false);
  uint32_t Index;
  if (NSIndex < 0 || !FindNS(uint32_t(NSIndex), LocalName.data(), LocalName.size(), Index))
    return nullptr;
  return static_cast<TDOMAttr*>(Delete(Index));
}

TDOMNode* TAttributeMap::RemoveNamedItemNS(const DOMString& NamespaceURI,
                                           const DOMString& LocalName) {
  if (FOwner->HasFlag(nfReadOnly))
    throw EDOMError(NO_MODIFICATION_ALLOWED_ERR, "NamedNodeMap.RemoveNamedItemNS");
  TDOMAttr* Attr = InternalRemoveNS(NamespaceURI, LocalName);
  if (Attr == nullptr)
    throw EDOMNotFound("NamedNodeMap.RemoveNamedItemNS");
  return Attr;
}

int32_t TAttributeMap::IndexOf(const TDOMNode* Node) const {
  const TNodeArray& Nodes = List();
  for (size_t I = 0; I < Nodes.size(); ++I)
    if (Nodes[I] == Node)
      return int32_t(I);
  return -1;
}

void TAttributeMap::Unlink(TDOMAttr* Attr) {
  int32_t Index = IndexOf(Attr);
  if (Index >= 0) {
    List().erase(List().begin() + Index);
    CountName(Attr->GetNodeName(), -1);
  }
  Attr->FParentNode = nullptr;
}

void TAttributeMap::Reposition(TDOMAttr* Attr, const DOMString& OldName) {
  int32_t Old = IndexOf(Attr);
  if (Old < 0)
    return;
  TNodeArray& Nodes = List();
  Nodes.erase(Nodes.begin() + Old);
  CountName(OldName, -1);
  // An equal name, which only a prefix change can make, goes right before its twin.
  uint32_t Index;
  Find(Attr->GetNodeName(), Index);
  Nodes.insert(Nodes.begin() + Index, Attr);
  CountName(Attr->GetNodeName(), +1);
}

}  // namespace skarvel
