// Named node maps: nodes kept sorted by name (shorter names first, then by code units) and
// found by bisection; the attribute map adds the insertion rules of attributes, their owner
// element and the restoring of DTD defaults.
#pragma once

#include <cstdint>
#include <vector>

#include "dom/node.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/object.h"

namespace skarvel {

class TDOMAttr;
class TDOMElement;

class TDOMNamedNodeMap : public TObject {
public:
  explicit TDOMNamedNodeMap(TDOMNode* AOwner) : FOwner(AOwner) {}
  // Releases every node of the map, from the last to the first.
  ~TDOMNamedNodeMap() override;
  TDOMNamedNodeMap(const TDOMNamedNodeMap&) = delete;
  TDOMNamedNodeMap& operator=(const TDOMNamedNodeMap&) = delete;

  uint32_t GetLength() const { return uint32_t(FList.size()); }
  // Nothing when Index is not below the length.
  TDOMNode* GetItem(uint32_t Index) const { return Index < FList.size() ? FList[Index] : nullptr; }
  // Whether a node of that name is present; Index is its position or where it would go.
  bool Find(const DOMString& Name, uint32_t& Index) const;
  TDOMNode* GetNamedItem(const DOMString& Name) const;
  // Fills an empty map with nodes of distinct names in one sort, where inserting them one by
  // one would move the list once per node.
  void Fill(std::vector<TDOMNode*> Nodes);

  // The node removed from Index (a valid position).
  virtual TDOMNode* Delete(uint32_t Index);
  // 0 when the node may be inserted, otherwise a DOM error code.
  virtual int32_t ValidateInsert(TDOMNode* Node) const;
  // The node of the same name it replaced, or nothing.
  virtual TDOMNode* SetNamedItem(TDOMNode* Node);
  // Maps without namespaces: nothing is found, nothing can be removed.
  virtual TDOMNode* GetNamedItemNS(const DOMString& NamespaceURI, const DOMString& LocalName) const;
  virtual TDOMNode* SetNamedItemNS(TDOMNode* Node);
  virtual TDOMNode* RemoveNamedItemNS(const DOMString& NamespaceURI, const DOMString& LocalName);

protected:
  // Inserts at the position Find gave, or replaces the node there.
  TDOMNode* PutAt(TDOMNode* Node, const char* Situation);

  TDOMNode* FOwner;
  std::vector<TDOMNode*> FList;
};

class TAttributeMap : public TDOMNamedNodeMap {
public:
  explicit TAttributeMap(TDOMElement* AOwner);

  // Clears the removed attribute's owner and puts back a DTD default of the same name.
  TDOMNode* Delete(uint32_t Index) override;
  // Besides the map rules: 3 for a node that is not an attribute, 10 for an attribute of
  // another element.
  int32_t ValidateInsert(TDOMNode* Node) const override;
  TDOMNode* SetNamedItem(TDOMNode* Node) override;
  TDOMNode* GetNamedItemNS(const DOMString& NamespaceURI, const DOMString& LocalName) const override;
  // Adds or replaces by namespace and local name; returns the displaced attribute.
  TDOMNode* SetNamedItemNS(TDOMNode* Node) override;
  TDOMNode* RemoveNamedItemNS(const DOMString& NamespaceURI, const DOMString& LocalName) override;

  // Adds the element's DTD default for that attribute name, if it declares one.
  void RestoreDefault(PHashItem Name);
  // Whether an attribute with that namespace index and local name is present, and where.
  bool FindNS(uint32_t NSIndex, const char16_t* LocalName, size_t LocalLength,
              uint32_t& Index) const;
  // The removed attribute, or nothing when there is none to remove.
  TDOMAttr* InternalRemoveNS(const DOMString& NamespaceURI, const DOMString& LocalName);
  // The attribute's position, searched by identity; -1 when absent.
  int32_t IndexOf(const TDOMNode* Node) const;

private:
  friend class TDOMAttr;
  friend class TDOMNode_NS;

  TDOMElement* OwnerElement() const;
  // Takes the attribute out without restoring a default (an attribute being destroyed).
  void Unlink(TDOMAttr* Attr);
  // Moves an attribute whose name changed to its sorted position.
  void Reposition(TDOMAttr* Attr);
  // The owner links of a replacement: Old loses its owner, New gets this map's owner.
  void Adopt(TDOMNode* New, TDOMNode* Old);
};

}  // namespace skarvel
