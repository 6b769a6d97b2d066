// Named node maps: nodes kept sorted by name (shorter names first, then by code units) and
// found by bisection; the attribute map adds the insertion rules of attributes, their owner
// element and the restoring of DTD defaults.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dom/node.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/object.h"

namespace skarvel {

class TDOMAttr;
class TDOMElement;

// The nodes of a map in order: in room the map gives it (usually next to the map, so that a
// map and its few nodes take one block), in a block of its own once they no longer fit.
class TNodeArray {
public:
  TNodeArray(TDOMNode** Room, uint32_t RoomSize) : FItems(Room), FCapacity(RoomSize), FOwnBlock(false) {}
  ~TNodeArray() {
    if (FOwnBlock)
      delete[] FItems;
  }
  TNodeArray(const TNodeArray&) = delete;
  TNodeArray& operator=(const TNodeArray&) = delete;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  size_t capacity() const { return FCapacity; }
  bool OwnsBlock() const { return FOwnBlock; }
  TDOMNode** begin() const { return FItems; }
  TDOMNode** end() const { return FItems + FSize; }
  TDOMNode*& operator[](size_t Index) const { return FItems[Index]; }
  TDOMNode* back() const { return FItems[FSize - 1]; }
  void pop_back() { --FSize; }
  void push_back(TDOMNode* Node) {
    if (FSize < FCapacity)
      FItems[FSize++] = Node;
    else
      insert(end(), Node);
  }
  void insert(TDOMNode** Position, TDOMNode* Node) {
    if (FSize == FCapacity)
      Position = Grow(Position);
    std::copy_backward(Position, end(), end() + 1);
    *Position = Node;
    ++FSize;
  }
  void erase(TDOMNode** Position) {
    std::copy(Position + 1, end(), Position);
    --FSize;
  }
  void reserve(size_t Count);

private:
  // Makes room for one more node; returns where Position is in the new block.
  TDOMNode** Grow(TDOMNode** Position);

  TDOMNode** FItems;
  uint32_t FSize = 0;
  uint32_t FCapacity : 31;
  uint32_t FOwnBlock : 1;  // whether FItems is a block of the array's own
};

class TDOMNamedNodeMap : public TObject {
public:
  explicit TDOMNamedNodeMap(TDOMNode* AOwner, TDOMNode** Room = nullptr, uint32_t RoomSize = 0)
      : FOwner(AOwner), FList(Room, RoomSize) {}
  // Releases every node of the map, from the last to the first.
  ~TDOMNamedNodeMap() override;
  TDOMNamedNodeMap(const TDOMNamedNodeMap&) = delete;
  TDOMNamedNodeMap& operator=(const TDOMNamedNodeMap&) = delete;

  uint32_t GetLength() const { return uint32_t(FList.size()); }
  // Nothing when Index is not below the length.
  TDOMNode* GetItem(uint32_t Index) const {
    const TNodeArray& Nodes = List();
    return Index < Nodes.size() ? Nodes[Index] : nullptr;
  }
  // Whether a node of that name is present; Index is its position or where it would go.
  bool Find(const DOMString& Name, uint32_t& Index) const;
  TDOMNode* GetNamedItem(const DOMString& Name) const;
  // Fills an empty map with the Count nodes of distinct names at Nodes, sorted in one go on the
  // first read, where inserting them one by one would move the list once per node.
  void Fill(TDOMNode* const* Nodes, size_t Count);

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
  // The nodes in name order; nodes appended by TAttributeMap's quick insertion are sorted in
  // first.
  TNodeArray& List() const {
    if (FUnsorted != 0)
      SortIn();
    return FList;
  }
  // Whether the list has grown out of the room the map gave it.
  bool ListHasOwnBlock() const { return FList.OwnsBlock(); }
  // Raises EDOMError with the code ValidateInsert gives, if any.
  void Validate(TDOMNode* Node, const char* Situation) const;
  // Inserts the node at the position Find gives, or replaces the node of that name; returns
  // the replaced node or nothing.
  TDOMNode* Place(TDOMNode* Node);
  // Appends a node whose name is not in the map, leaving it to be sorted in on the next read.
  void Append(TDOMNode* Node);

  TDOMNode* FOwner;

  // Sorts the nodes appended by Append in, Before telling whether one node goes before another.
  template <class TBefore>
  void SortTail(TBefore Before) const;

private:
  virtual void SortIn() const;

  mutable TNodeArray FList;
  // How many nodes at the end of FList are not sorted in yet.
  mutable uint32_t FUnsorted = 0;
};

class TAttributeMap : public TDOMNamedNodeMap {
public:
  // A map with room for RoomSize attributes in its own block, a small block of the owner's
  // document unless the room is large.
  static TAttributeMap* Make(TDOMElement* AOwner, uint32_t RoomSize);
  // The release of a map in its document's final sweep, whose nodes have their own turn: a
  // small block with the list in it goes with the document's arena.
  static void Sweep(TAttributeMap* Map);
  // Gives the block back where Make took it.
  static void operator delete(TAttributeMap* Map, std::destroying_delete_t);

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

  TAttributeMap(TDOMElement* AOwner, uint32_t RoomSize);
  // The size of a map's block with room for RoomSize attributes.
  static size_t BlockBytes(uint32_t RoomSize);
  // By the attributes' names, read without a virtual call per comparison.
  void SortIn() const override;

  TDOMElement* OwnerElement() const;
  // Takes the attribute out without restoring a default (an attribute being destroyed).
  void Unlink(TDOMAttr* Attr);
  // Moves an attribute whose name changed from OldName to its sorted position.
  void Reposition(TDOMAttr* Attr, const DOMString& OldName);
  // The owner links of a replacement: Old loses its owner, New gets this map's owner.
  void Adopt(TDOMNode* New, TDOMNode* Old);
  // Keeps the count of a name up to date (Delta +1 or -1) once names are counted.
  void CountName(const DOMString& Name, int Delta);

  uint32_t FRoomSize;  // attributes the map's own block has room for
  // The names present and how often, counted once the map holds many attributes: a name that
  // is new to the map is then appended without a search, which keeps loading an element with
  // many attributes linear. Made only then: most elements have a few attributes, and an
  // empty table would cost each of them a few words.
  std::unique_ptr<std::unordered_map<std::u16string_view, uint32_t, TKeyedStringHash>> FNameCounts;
};

}  // namespace skarvel
