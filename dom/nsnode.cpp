/*
 * Checks qualified names and answers the name queries of elements and attributes from one record:
 * the hash item of the qualified name, a namespace index, and a prefix length that includes the
 * colon. CheckQName returns a colon position in that same one-based form, zero for no prefix, so
 * its result can serve as the prefix length. Prefix and local name are cut from the stored name on
 * request, and changing a prefix means entering a new name in the document's table. Prefix lookup
 * climbs the ancestors using these same queries.
 */
#include "dom/nsnode.h"

#include <string_view>

#include "dom/document.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "xmlutils/names.h"

namespace skarvel {

namespace {

const DOMString EmptyName;
constexpr std::u16string_view XmlPrefix = u"xml";
constexpr std::u16string_view XmlnsName = u"xmlns";

bool StartsWith(const DOMString& S, std::u16string_view Prefix) {
  // substr stops at the end of S, so a string shorter than Prefix just compares unequal.
  return std::u16string_view(S).substr(0, Prefix.size()) == Prefix;
}

}  // namespace

int32_t CheckQName(const DOMString& QName, int32_t NSIndex, bool Xml11) {
  if (!IsXmlName(QName, Xml11))
    return -INVALID_CHARACTER_ERR;
  size_t First = QName.find(u':');
  int32_t Colon = First == DOMString::npos ? 0 : int32_t(First) + 1;
  if (Colon > 0) {
    size_t Len = QName.size();
    // Rejects "a:b:c", ":b" and "a:" in that order.
    if (QName.find(u':', First + 1) != DOMString::npos || Colon == 1 || size_t(Colon) == Len)
      return -NAMESPACE_ERR;
    // The local name must start a name; under XML 1.1 its first character may be a pair.
    size_t StartLen = Xml11 && Len - First > 2 && QName[First + 1] >= 0xD800 &&
                              QName[First + 1] <= 0xDBFF
                          ? 2
                          : 1;
    if (!IsXmlName(QName.data() + First + 1, StartLen, Xml11))
      return -NAMESPACE_ERR;
  }
  if (NSIndex < 0)
    return Colon;
  if (NSIndex == 0 && Colon > 0)
    return -NAMESPACE_ERR;
  // Colon 6 means exactly five units precede it, so "xmlns:a" counts and "xmlnsx:a" does not. The
  // test below works both ways: such a name needs index 2, and index 2 takes no other name.
  bool IsXmlnsName = QName == XmlnsName || (Colon == 6 && StartsWith(QName, XmlnsName));
  if (IsXmlnsName != (NSIndex == 2))
    return -NAMESPACE_ERR;
  // One way only: the prefix xml needs index 1, but index 1 may go with other prefixes.
  if (Colon == 4 && StartsWith(QName, XmlPrefix) && NSIndex != 1)
    return -NAMESPACE_ERR;
  return Colon;
}

template <class TBase>
const DOMString& TNamespaceNode<TBase>::GetNodeName() const {
  return NSI().QName != nullptr ? NSI().QName->Key : EmptyName;
}

template <class TBase>
DOMString TNamespaceNode<TBase>::GetLocalName() const {
  if (!this->HasFlag(nfLevel2))
    return DOMString();
  return DOMString(LocalNameStart(), LocalNameLength());
}

template <class TBase>
DOMString TNamespaceNode<TBase>::GetNamespaceURI() const {
  return this->SlotOwner()->GetNamespaces()[NSI().NSIndex];
}

template <class TBase>
DOMString TNamespaceNode<TBase>::GetPrefix() const {
  // The length counts the colon: "a:b" has 2, giving the prefix "a".
  if (NSI().PrefixLen < 2)
    return DOMString();
  return NSI().QName->Key.substr(0, NSI().PrefixLen - 1);
}

template <class TBase>
int TNamespaceNode<TBase>::CompareName(const DOMString& Name) const {
  const DOMString& Own = GetNodeName();
  return CompareDOMStrings(Name.data(), Own.data(), Name.size(), Own.size());
}

template <>
void TNamespaceNode<TDOMNode>::StoreNSI(const TNamespaceInfo& Info) {
  // The lowest bit tells NSI() which address is held: clear for the name's hash item itself, set
  // for an interned record.
  FAttrName = Info.NSIndex == 0 && Info.PrefixLen == 0
                  ? reinterpret_cast<uintptr_t>(Info.QName)
                  : reinterpret_cast<uintptr_t>(this->SlotOwner()->AttrNamespaces().Intern(Info)) | 1;
}

template <class TBase>
void TNamespaceNode<TBase>::SetNSI(const DOMString& NamespaceURI, uint32_t ColonPos) {
  StoreNSI({uint32_t(this->SlotOwner()->IndexOfNS(NamespaceURI, true)), ColonPos, NSI().QName});
  this->IncludeFlag(nfLevel2);
}

template <class TBase>
void TNamespaceNode<TBase>::SetPrefix(const DOMString& Value) {
  this->Changing();
  TDOMDocument* Owner = this->SlotOwner();
  if (!IsXmlName(Value, Owner->FXMLVersion == xmlVersion11))
    throw EDOMError(INVALID_CHARACTER_ERR, "Node.SetPrefix");
  bool IsAttribute = this->GetNodeType() == ATTRIBUTE_NODE;
  if (Value.find(u':') != DOMString::npos || !this->HasFlag(nfLevel2) ||
      (Value == XmlPrefix && NSI().NSIndex != 1) ||
      (IsAttribute && Value == XmlnsName && NSI().NSIndex != 2) || GetNodeName() == XmlnsName)
    throw EDOMNamespace("Node.SetPrefix");
  // With the prefix "bc", "a:item" becomes "bc:item" and the prefix length 3. The local name is
  // read through the current record, so this must precede StoreNSI.
  DOMString NewName = Value + u':';
  NewName.append(LocalNameStart(), LocalNameLength());
  // Kept because Reposition needs the name the attribute was sorted under.
  PHashItem OldName = NSI().QName;
  StoreNSI({NSI().NSIndex, uint32_t(Value.size() + 1), Owner->GetNames()->FindOrAdd(NewName.data(), NewName.size())});
  // A renamed attribute must move to its place in the sorted map of its element.
  if (IsAttribute)
    if (TDOMElement* Element = static_cast<TDOMAttr*>(static_cast<TDOMNode*>(this))->GetOwnerElement())
      static_cast<TAttributeMap*>(Element->GetAttributes())
          ->Reposition(static_cast<TDOMAttr*>(static_cast<TDOMNode*>(this)), OldName->Key);
}

template class TNamespaceNode<TDOMNode_WithChildren>;
template class TNamespaceNode<TDOMNode>;

// Node must be an element or an attribute: anything else would be cast as an element.
TNamespaceInfo GetNamespaceInfo(const TDOMNode* Node) {
  return Node->GetNodeType() == ATTRIBUTE_NODE ? static_cast<const TDOMAttr*>(Node)->GetNSI()
                                               : static_cast<const TDOMNode_NS*>(Node)->GetNSI();
}

DOMString TDOMNode::LookupNamespaceURI(const DOMString& Prefix) {
  // Climbs element by element; GetAncestorElement moves attributes and documents onto one.
  TDOMNode* Node = this;
  while (Node != nullptr) {
    if (Node->GetNodeType() == ELEMENT_NODE) {
      // An empty Prefix matches an unprefixed element, which answers with its own namespace.
      if (Node->HasFlag(nfLevel2) && Node->GetPrefix() == Prefix)
        return Node->GetNamespaceURI();
      if (Node->HasAttributes()) {
        TDOMNamedNodeMap* Map = Node->GetAttributes();
        for (uint32_t I = 0; I < Map->GetLength(); ++I) {
          TDOMNode* Attr = Map->GetItem(I);
          DOMString Local = Attr->GetLocalName();
          // Matches xmlns:p="u" for "p" and xmlns="u" for an empty Prefix. The nearest declaration
          // ends the search, even one with an empty value.
          if ((Attr->GetPrefix() == XmlnsName && Local == Prefix) ||
              (Local == XmlnsName && Prefix.empty()))
            return Attr->GetNodeValue();
        }
      }
    }
    Node = GetAncestorElement(Node);
  }
  return DOMString();
}

}  // namespace skarvel
