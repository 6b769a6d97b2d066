// Namespace data of elements and attributes: the interned qualified name, the colon position
// and the index of the namespace URI in the document's table; local name and prefix are cut
// out on demand.
#pragma once

#include <cstdint>

#include "dom/node.h"
#include "xmlutils/hashtable.h"

namespace skarvel {

// The index and the colon position are 32 bits wide: a node costs the same as with 16 bits,
// and neither a document with more than 65,535 namespace URIs nor a long prefix wraps.
struct TNamespaceInfo {
  uint32_t NSIndex = 0;    // index into the document's namespace table; 0 no namespace
  uint32_t PrefixLen = 0;  // one-based colon position (prefix length + 1); 0 without prefix
  PHashItem QName = nullptr;
};

// The colon's one-based position in a qualified name (0 for none), or a negated DOM error
// code: -5 not a name, -14 malformed or reserved-prefix misuse. NSIndex -1 skips the checks
// against the namespace.
int32_t CheckQName(const DOMString& QName, int32_t NSIndex, bool Xml11);

// The name methods and namespace data of the namespace-aware kinds, on the base each needs:
// elements take them on TDOMNode_WithChildren, attributes on TDOMNode.
template <class TBase>
class TNamespaceNode : public TBase {
public:
  TNamespaceNode(TDOMDocument* AOwner, PHashItem AQName) : TBase(AOwner) { FNSI.QName = AQName; }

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
  const TNamespaceInfo& GetNSI() const { return FNSI; }

protected:
  friend class TDOMDocument;
  friend class TAttributeMap;

  // The qualified name after the prefix (the whole name without one).
  const char16_t* LocalNameStart() const { return FNSI.QName->Key.data() + FNSI.PrefixLen; }
  size_t LocalNameLength() const { return FNSI.QName->Key.size() - FNSI.PrefixLen; }

  TNamespaceInfo FNSI;
};

extern template class TNamespaceNode<TDOMNode_WithChildren>;
extern template class TNamespaceNode<TDOMNode>;

class TDOMNode_NS : public TNamespaceNode<TDOMNode_WithChildren> {
public:
  using TNamespaceNode::TNamespaceNode;
};

// The namespace data of an element or an attribute.
const TNamespaceInfo& GetNamespaceInfo(const TDOMNode* Node);

}  // namespace skarvel
