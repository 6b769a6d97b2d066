// The name methods of the namespace-aware node kinds, elements and attributes, over their
// namespace data (TNamespaceInfo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "dom/node.h"
#include "xmlutils/hashtable.h"

namespace skarvel {

// The colon's one-based position in a qualified name (0 for none), or a negated DOM error
// code: -5 not a name, -14 malformed or reserved-prefix misuse. NSIndex -1 skips the checks
// against the namespace.
int32_t CheckQName(const DOMString& QName, int32_t NSIndex, bool Xml11);

// The namespace data of attributes that have a namespace index or a prefix, each kept once:
// such an attribute holds only its address. Few distinct ones occur in a document.
class TAttrNamespaces {
public:
  const TNamespaceInfo* Intern(const TNamespaceInfo& Info) { return &*FInfos.insert(Info).first; }

private:
  struct THash {
    size_t operator()(const TNamespaceInfo& I) const {
      return std::hash<const void*>()(I.QName) ^ (size_t(I.NSIndex) << 20) ^ I.PrefixLen;
    }
  };
  struct TEqual {
    bool operator()(const TNamespaceInfo& A, const TNamespaceInfo& B) const {
      return A.QName == B.QName && A.NSIndex == B.NSIndex && A.PrefixLen == B.PrefixLen;
    }
  };
  // Its elements keep their addresses.
  std::unordered_set<TNamespaceInfo, THash, TEqual> FInfos;
};

// The name methods of the namespace-aware kinds, on the base each needs: elements take them on
// TDOMNode_WithChildren, attributes on TDOMNode. Each kind keeps the data where NSI() says.
template <class TBase>
class TNamespaceNode : public TBase {
public:
  explicit TNamespaceNode(TDOMDocument* AOwner) : TBase(AOwner) {}

  const DOMString& GetNodeName() const override;
  // Empty unless the node is namespace-aware.
  DOMString GetLocalName() const override;
  DOMString GetNamespaceURI() const override;
  DOMString GetPrefix() const override;
  void SetPrefix(const DOMString& Value) override;
  int CompareName(const DOMString& Name) const override;

  // Gives the node namespace information: the URI (entered into the document's table) and the
  // one-based colon position.
  void SetNSI(const DOMString& NamespaceURI, uint32_t ColonPos);
  TNamespaceInfo GetNSI() const { return NSI(); }

protected:
  friend class TDOMDocument;
  friend class TDOMElement;
  friend class TAttributeMap;

  // Where the kind keeps its namespace data: an element in a field of its own, an attribute
  // where children keep their sibling links (see TDOMNode::FAttrName).
  TNamespaceInfo NSI() const;
  void StoreNSI(const TNamespaceInfo& Info);
  // The qualified name after the prefix (the whole name without one).
  const char16_t* LocalNameStart() const { return GetNSI().QName->Key.data() + GetNSI().PrefixLen; }
  size_t LocalNameLength() const { return GetNSI().QName->Key.size() - GetNSI().PrefixLen; }
};

template <>
inline TNamespaceInfo TNamespaceNode<TDOMNode_WithChildren>::NSI() const;
template <>
inline void TNamespaceNode<TDOMNode_WithChildren>::StoreNSI(const TNamespaceInfo& Info);
template <>
inline TNamespaceInfo TNamespaceNode<TDOMNode>::NSI() const {
  if (this->FAttrName & 1)
    return *reinterpret_cast<const TNamespaceInfo*>(this->FAttrName - 1);
  return TNamespaceInfo{0, 0, reinterpret_cast<PHashItem>(this->FAttrName)};
}
template <>
void TNamespaceNode<TDOMNode>::StoreNSI(const TNamespaceInfo& Info);

extern template class TNamespaceNode<TDOMNode_WithChildren>;
extern template class TNamespaceNode<TDOMNode>;

class TDOMNode_NS : public TNamespaceNode<TDOMNode_WithChildren> {
public:
  TDOMNode_NS(TDOMDocument* AOwner, PHashItem AQName) : TNamespaceNode(AOwner) { FNSI.QName = AQName; }

protected:
  friend class TNamespaceNode<TDOMNode_WithChildren>;
  friend class TDOMDocument;

  TNamespaceInfo FNSI;
};

template <>
inline TNamespaceInfo TNamespaceNode<TDOMNode_WithChildren>::NSI() const {
  return static_cast<const TDOMNode_NS*>(this)->FNSI;
}
template <>
inline void TNamespaceNode<TDOMNode_WithChildren>::StoreNSI(const TNamespaceInfo& Info) {
  static_cast<TDOMNode_NS*>(this)->FNSI = Info;
}


// The namespace data of an element or an attribute.
TNamespaceInfo GetNamespaceInfo(const TDOMNode* Node);

}  // namespace skarvel
