// XPath's view of a DOM tree, walked through the DOM's links.
#include "xpath/xpathtree.h"

#include <algorithm>
#include <unordered_set>

#include "dom/chardata.h"
#include "dom/element.h"
#include "dom/namedmap.h"

namespace skarvel {

namespace {

const DOMString XMLNamespaceURI = u"http://www.w3.org/XML/1998/namespace";

// XPath does not tell character data from CDATA sections, so adjacent nodes of both types form one
// text node, and the first DOM node of the run stands for all of it.
bool IsTextNode(const TDOMNode* N) {
  uint16_t K = N->GetNodeType();
  return K == TEXT_NODE || K == CDATA_SECTION_NODE;
}

// The sibling after N, climbing out of the entity references N sits in; nothing at the end of
// its XPath parent.
TDOMNode* SiblingAfter(const TDOMNode* N) {
  // With the children [reference["x"], b], "x" has no next sibling, so the climb reaches the
  // reference and gives b. A parent of another type means N was the last node of its XPath parent.
  while (!N->GetNextSibling()) {
    N = N->GetParentNode();
    if (!N || N->GetNodeType() != ENTITY_REFERENCE_NODE)
      return nullptr;
  }
  return N->GetNextSibling();
}

TDOMNode* SiblingBefore(const TDOMNode* N) {
  while (!N->GetPreviousSibling()) {
    N = N->GetParentNode();
    if (!N || N->GetNodeType() != ENTITY_REFERENCE_NODE)
      return nullptr;
  }
  return N->GetPreviousSibling();
}

// The first node of XPath's tree at or after N among its siblings: entity references are
// entered, empty ones and document types skipped.
TDOMNode* Forward(TDOMNode* N) {
  while (N) {
    uint16_t K = N->GetNodeType();
    if (K == ENTITY_REFERENCE_NODE) {
      if (TDOMNode* C = N->GetFirstChild()) {
        N = C;
        continue;
      }
    } else if (K != DOCUMENT_TYPE_NODE) {
      return N;
    }
    // An empty reference gets here as well. SiblingAfter also climbs out of a reference whose
    // content held nothing to return, so the scan goes on behind it.
    N = SiblingAfter(N);
  }
  return nullptr;
}

// The mirror of Forward: references are entered at their last child, so the result is the nearest
// node before the starting point.
TDOMNode* Backward(TDOMNode* N) {
  while (N) {
    uint16_t K = N->GetNodeType();
    if (K == ENTITY_REFERENCE_NODE) {
      if (TDOMNode* C = N->GetLastChild()) {
        N = C;
        continue;
      }
    } else if (K != DOCUMENT_TYPE_NODE) {
      return N;
    }
    N = SiblingBefore(N);
  }
  return nullptr;
}

// Text runs stay unmerged here: every text or CDATA node counts as a step. XNextSibling builds the
// merged view on top.
TDOMNode* FlatNext(const TDOMNode* N) {
  TDOMNode* S = SiblingAfter(N);
  return S ? Forward(S) : nullptr;
}

TDOMNode* FlatPrevious(const TDOMNode* N) {
  TDOMNode* S = SiblingBefore(N);
  return S ? Backward(S) : nullptr;
}

// An attribute has child nodes in the DOM but none in XPath, so the child walks must not descend
// into it.
bool HasXPathChildren(const TDOMNode* N) {
  uint16_t K = N->GetNodeType();
  return K == ELEMENT_NODE || K == DOCUMENT_NODE;
}

// The local name of an element or attribute: after the prefix with namespace processing, after
// the colon of the name as written without it.
std::u16string_view LocalPart(const TDOMNode* N) {
  const DOMString& Name = N->GetNodeName();
  if (N->HasFlag(nfLevel2)) {
    const TNamespaceInfo& NSI = GetNamespaceInfo(N);
    return std::u16string_view(Name).substr(NSI.PrefixLen);
  }
  size_t Colon = Name.find(u':');
  return Colon == DOMString::npos ? std::u16string_view(Name)
                                  : std::u16string_view(Name).substr(Colon + 1);
}

}  // namespace

TXPathNodeKind XPathKindOf(const TDOMNode* N) {
  switch (N->GetNodeType()) {
  case DOCUMENT_NODE:
    return xkRoot;
  case ELEMENT_NODE:
    return xkElement;
  case ATTRIBUTE_NODE:
    // A declaration is no attribute in XPath; XNamespaceNodes presents it as a namespace node
    // instead.
    return IsNamespaceDeclaration(N) ? xkNone : xkAttribute;
  case TEXT_NODE:
  case CDATA_SECTION_NODE:
    return xkText;
  case COMMENT_NODE:
    return xkComment;
  case PROCESSING_INSTRUCTION_NODE:
    return xkProcessingInstruction;
  default:
    return xkNone;
  }
}

TXPathNodeKind XPathKind(const TXPathNode& N) {
  return N.IsNamespace() ? xkNamespace : XPathKindOf(N.Node);
}

bool IsNamespaceDeclaration(const TDOMNode* Attr) {
  const DOMString& Name = Attr->GetNodeName();
  // "xmlns" and "xmlns:p" match, "xmlnsx" does not. Name[5] is read only once the length is known
  // to be above 5.
  return Name.size() >= 5 && Name[0] == u'x' && Name.compare(0, 5, u"xmlns") == 0 &&
         (Name.size() == 5 || Name[5] == u':');
}

TDOMNode* XParent(const TDOMNode* N) {
  if (N->GetNodeType() == ATTRIBUTE_NODE)
    return static_cast<const TDOMAttr*>(N)->GetOwnerElement();
  TDOMNode* P = N->GetParentNode();
  while (P && P->GetNodeType() == ENTITY_REFERENCE_NODE)
    P = P->GetParentNode();
  return P;
}

// A namespace node's Node may be a declaration on an ancestor, or null for the xml prefix, so its
// parent has to come from Owner.
TDOMNode* XParentOf(const TXPathNode& N) { return N.IsNamespace() ? N.Owner : XParent(N.Node); }

TDOMNode* XFirstChild(const TDOMNode* N) {
  return HasXPathChildren(N) ? Forward(N->GetFirstChild()) : nullptr;
}

TDOMNode* XLastChild(const TDOMNode* N) {
  if (!HasXPathChildren(N))
    return nullptr;
  TDOMNode* C = Backward(N->GetLastChild());
  // Backward stops at the last DOM node of a text run, while callers expect the first one.
  return C && IsTextNode(C) ? XTextRunStart(C) : C;
}

TDOMNode* XNextSibling(const TDOMNode* N) {
  if (N->GetNodeType() == ATTRIBUTE_NODE)
    return nullptr;
  TDOMNode* M = FlatNext(N);
  // For "a", CDATA "b", <c/>, the node after "a" is c. When N is not text, the first node met
  // already starts its run.
  if (IsTextNode(N))
    while (M && IsTextNode(M))
      M = FlatNext(M);
  return M;
}

TDOMNode* XPreviousSibling(const TDOMNode* N) {
  if (N->GetNodeType() == ATTRIBUTE_NODE)
    return nullptr;
  // If N is text, it must be the first node of its run; from a later one this would give the start
  // of N's own run.
  TDOMNode* M = FlatPrevious(N);
  return M && IsTextNode(M) ? XTextRunStart(M) : M;
}

TDOMNode* XTextRunStart(TDOMNode* N) {
  while (TDOMNode* P = FlatPrevious(N)) {
    if (!IsTextNode(P))
      break;
    N = P;
  }
  return N;
}

// Preorder step: pass Root as N to begin, and null marks the end. Attributes and namespace nodes
// are not visited.
TDOMNode* XNextInSubtree(const TDOMNode* Root, const TDOMNode* N) {
  if (TDOMNode* C = XFirstChild(N))
    return C;
  // Climbing stops at Root before its siblings are looked at, which keeps the walk inside the
  // subtree.
  while (N != Root) {
    if (TDOMNode* S = XNextSibling(N))
      return S;
    N = XParent(N);
    if (!N)
      return nullptr;
  }
  return nullptr;
}

TDOMNode* XNextAfterSubtree(const TDOMNode* N) {
  while (N) {
    if (TDOMNode* S = XNextSibling(N))
      return S;
    N = XParent(N);
  }
  return nullptr;
}

void XNamespaceNodes(TDOMNode* Element, std::vector<TXPathNode>& Out) {
  // The xml prefix is in scope on every element without a declaration, so a null Node stands for
  // it.
  Out.push_back(TXPathNode{nullptr, Element});
  std::unordered_set<DOMString> Seen;
  for (TDOMNode* E = Element; E && E->GetNodeType() == ELEMENT_NODE; E = XParent(E)) {
    if (!E->HasAttributes())
      continue;
    TDOMNamedNodeMap* Attrs = E->GetAttributes();
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
      TDOMNode* A = Attrs->GetItem(I);
      if (!IsNamespaceDeclaration(A))
        continue;
      DOMString Prefix = A->GetNodeName().size() == 5 ? DOMString() : A->GetNodeName().substr(6);
      // Elements are visited from the inside out, so the first declaration of a prefix hides outer
      // ones. The prefix is recorded before the value is tested: on b in <a xmlns="u"><b
      // xmlns=""/></a>, the empty declaration adds nothing and still hides "u".
      if (Prefix == u"xml" || !Seen.insert(Prefix).second)
        continue;
      if (!A->GetNodeValue().empty())  // xmlns="" takes the default namespace away
        Out.push_back(TXPathNode{A, Element});
    }
  }
}

DOMString XNamespacePrefix(const TXPathNode& N) {
  if (!N.Node)
    return u"xml";
  const DOMString& Name = N.Node->GetNodeName();
  return Name.size() == 5 ? DOMString() : Name.substr(6);
}

DOMString XPathNodePath(TNodePathBuilder& Paths, const TXPathNode& N) {
  if (!N.IsNamespace())
    return Paths.GetPath(N.Node);
  DOMString Prefix = XNamespacePrefix(N);
  // The default namespace's node has an empty name, which no name test can spell, so it is
  // selected by that empty name.
  return Paths.GetPath(N.Owner) +
         (Prefix.empty() ? DOMString(u"/namespace::*[not(name())]") : u"/namespace::" + Prefix);
}

DOMString XNamespaceURI(const TXPathNode& N) {
  return N.Node ? N.Node->GetNodeValue() : XMLNamespaceURI;
}

// Out is appended to and never cleared, so a caller can gather several values in one string.
void AppendStringValue(const TXPathNode& N, DOMString& Out) {
  if (N.IsNamespace()) {
    Out += XNamespaceURI(N);
    return;
  }
  TDOMNode* Node = N.Node;
  switch (Node->GetNodeType()) {
  case DOCUMENT_NODE:
  case ELEMENT_NODE: {
    // Every text node below, entity references included, in document order.
    TDOMNode* D = Node->GetFirstChild();
    // A loop over the DOM links instead of recursion, so deep trees cost no stack. Comments and
    // processing instructions below add nothing.
    while (D) {
      if (IsTextNode(D))
        static_cast<TDOMCharacterData*>(D)->AppendDataTo(Out);
      if (TDOMNode* C = D->GetFirstChild()) {
        D = C;
        continue;
      }
      // Climbs to the nearest ancestor with a next sibling; arriving at Node itself means the
      // subtree is done.
      while (D != Node && !D->GetNextSibling())
        D = D->GetParentNode();
      D = D == Node ? nullptr : D->GetNextSibling();
    }
    break;
  }
  case TEXT_NODE:
  case CDATA_SECTION_NODE:
    // Collects from Node onwards only, so Node must be the start of its run for the value to be
    // whole.
    for (const TDOMNode* T = Node; T && IsTextNode(T); T = FlatNext(T))
      static_cast<const TDOMCharacterData*>(T)->AppendDataTo(Out);
    break;
  default:
    Out += Node->GetNodeValue();
  }
}

// Gives the string value without copying when one node's data holds all of it. False does not mean
// an empty value, only that StringValue has to build it. The view refers to the node's own data
// and must not outlive or span a change to it.
bool StringValueView(const TXPathNode& N, std::u16string_view& Out) {
  if (N.IsNamespace())
    return false;
  TDOMNode* Node = N.Node;
  switch (Node->GetNodeType()) {
  case ATTRIBUTE_NODE: {
    auto* A = static_cast<TDOMAttr*>(Node);
    TDOMNode* C = A->GetFirstChild();
    // XML normalizes the spaces of attribute types other than CDATA, so the raw text may differ
    // from the value. Several children, or an entity reference, also leave no single buffer to
    // point at.
    if (A->GetDataType() != dtCdata || !C || C->GetNextSibling() || C->GetNodeType() != TEXT_NODE)
      return false;
    Out = static_cast<TDOMCharacterData*>(C)->GetData();
    return true;
  }
  case TEXT_NODE:
  case CDATA_SECTION_NODE: {
    TDOMNode* Next = FlatNext(Node);
    if (Next && IsTextNode(Next))
      return false;
    Out = static_cast<TDOMCharacterData*>(Node)->GetData();
    return true;
  }
  case COMMENT_NODE:
    Out = static_cast<TDOMCharacterData*>(Node)->GetData();
    return true;
  default:
    return false;
  }
}

DOMString StringValue(const TXPathNode& N) {
  DOMString S;
  AppendStringValue(N, S);
  return S;
}

DOMString XLocalName(const TXPathNode& N) {
  switch (XPathKind(N)) {
  case xkElement:
  case xkAttribute:
    return DOMString(LocalPart(N.Node));
  case xkNamespace:
    return XNamespacePrefix(N);
  case xkProcessingInstruction:
    return N.Node->GetNodeName();
  default:
    return DOMString();
  }
}

DOMString XNamespaceURIOf(const TXPathNode& N) {
  TXPathNodeKind K = XPathKind(N);
  if ((K == xkElement || K == xkAttribute) && N.Node->HasFlag(nfLevel2))
    return N.Node->GetNamespaceURI();
  return DOMString();
}

DOMString XQualifiedName(const TXPathNode& N) {
  switch (XPathKind(N)) {
  case xkElement:
  case xkAttribute:
  case xkProcessingInstruction:
    return N.Node->GetNodeName();
  case xkNamespace:
    return XNamespacePrefix(N);
  default:
    return DOMString();
  }
}

// ---- Document order ----

// Node addresses to ordinals, open addressing: a large document has a million nodes or more,
// and a general-purpose map costs an allocation each.
class TDocumentOrder::TTable {
public:
  // Linear probing. It ends because Add keeps at least half of the slots free. The pointer is good
  // only until the next Add, which may move the slots.
  uint64_t* Find(const TDOMNode* N) {
    if (FSlots.empty())
      return nullptr;
    for (size_t I = Slot(N);; I = (I + 1) & FMask) {
      if (FSlots[I].Node == N)
        return &FSlots[I].Ordinal;
      if (!FSlots[I].Node)
        return nullptr;
    }
  }
  void Add(const TDOMNode* N, uint64_t Ordinal) {
    // 1024 slots take 512 entries; the 513th doubles the table first.
    if ((FCount + 1) * 2 > FSlots.size())
      Grow();
    size_t I = Slot(N);
    while (FSlots[I].Node && FSlots[I].Node != N)
      I = (I + 1) & FMask;
    if (!FSlots[I].Node)
      ++FCount;
    // A node already present gets the new ordinal in place of its old one.
    FSlots[I] = TEntry{N, Ordinal};
  }

private:
  struct TEntry {
    const TDOMNode* Node;
    uint64_t Ordinal;
  };
  size_t Slot(const TDOMNode* N) const {
    // Aligned addresses leave the low bits of the product poorly mixed, so higher bits are shifted
    // down before masking.
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(N)) * 0x9E3779B97F4A7C15ull) >> 20) & FMask;
  }
  void Grow() {
    std::vector<TEntry> Old = std::move(FSlots);
    // Sizes stay powers of two, which the mask in FMask relies on.
    FSlots.assign(Old.empty() ? 1024 : Old.size() * 2, TEntry{nullptr, 0});
    FMask = FSlots.size() - 1;
    // Add counts the entries again as they are reinserted.
    FCount = 0;
    for (const TEntry& E : Old)
      if (E.Node)
        Add(E.Node, E.Ordinal);
  }
  std::vector<TEntry> FSlots;
  size_t FMask = 0;
  size_t FCount = 0;
};

TDocumentOrder::TDocumentOrder() : FTable(std::make_unique<TTable>()) {}
TDocumentOrder::~TDocumentOrder() = default;

void TDocumentOrder::NumberTree(const TDOMNode* Root) {
  for (const TDOMNode* N = Root; N; N = XNextInSubtree(Root, N))
    FTable->Add(N, FNext++);
}

// The first lookup in a tree numbers all of it, so later ones are a table probe. Trees are ranked
// in the order they are met. Ordinals do not follow later changes to the tree.
uint64_t TDocumentOrder::Ordinal(const TDOMNode* N) {
  if (uint64_t* O = FTable->Find(N))
    return *O;
  const TDOMNode* Root = N;
  while (TDOMNode* P = XParent(Root))
    Root = P;
  NumberTree(Root);
  if (uint64_t* O = FTable->Find(N))
    return *O;
  // Nodes the walk passes over, such as a later node of a text run, get a number of their own
  // after the tree.
  FTable->Add(N, FNext);
  return FNext++;
}

// Places a node by its ordinal, then by a second number. For an element with ordinal 7: itself {7,
// 0}, its namespace nodes {7, 1} upwards, its attributes {7, 2^31} upwards, and its first child
// {8, 0}. This is XPath's document order.
TDocumentOrder::TKey TDocumentOrder::KeyOf(const TXPathNode& N) {
  if (N.IsNamespace()) {
    auto [It, Added] = FNamespacePlaces.try_emplace(N.Owner);
    if (Added) {
      std::vector<TXPathNode> All;
      XNamespaceNodes(N.Owner, All);
      for (uint32_t I = 0; I < All.size(); ++I)
        It->second.emplace(All[I].Node, I);
    }
    return TKey{Ordinal(N.Owner), 1 + It->second[N.Node]};
  }
  if (N.Node->GetNodeType() == ATTRIBUTE_NODE) {
    TDOMElement* Owner = static_cast<TDOMAttr*>(N.Node)->GetOwnerElement();
    // An attribute without an owner is the root of its own tree.
    if (!Owner)
      return TKey{Ordinal(N.Node), 0};
    auto It = FAttributePlaces.find(N.Node);
    if (It == FAttributePlaces.end()) {
      // The first attribute of its owner met: every attribute of the owner takes its place.
      TDOMNamedNodeMap* Map = Owner->GetAttributes();
      for (uint32_t I = 0; I < Map->GetLength(); ++I)
        FAttributePlaces.emplace(Map->GetItem(I), I);
      It = FAttributePlaces.try_emplace(N.Node, 0).first;
    }
    return TKey{Ordinal(Owner), (uint32_t(1) << 31) + It->second};
  }
  return TKey{Ordinal(N.Node), 0};
}

void TDocumentOrder::SortUnique(TXPathNodeSet& Nodes) {
  if (Nodes.size() < 2)
    return;
  std::vector<std::pair<TKey, TXPathNode>> Keyed;
  Keyed.reserve(Nodes.size());
  bool Sorted = true;
  for (const TXPathNode& N : Nodes) {
    TKey K = KeyOf(N);
    // The test is strict, so equal neighbours count as unsorted: 3, 5, 8 returns untouched, while
    // 3, 5, 5 goes on to lose its duplicate.
    if (!Keyed.empty() && !(Keyed.back().first < K))
      Sorted = false;
    Keyed.emplace_back(K, N);
  }
  if (Sorted)
    return;
  std::sort(Keyed.begin(), Keyed.end(),
            [](const auto& A, const auto& B) { return A.first < B.first; });
  Nodes.clear();
  // Sorting has brought equal keys together, so comparing with the previous entry is enough to
  // keep one of each.
  for (size_t I = 0; I < Keyed.size(); ++I)
    if (I == 0 || Keyed[I - 1].first < Keyed[I].first)
      Nodes.push_back(Keyed[I].second);
}

}  // namespace skarvel
