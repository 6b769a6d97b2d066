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
// map and its few nodes take one block), in a block of its own once they no longer fit. What
// most maps never need is kept only in a block of its own, so that the array takes two words:
// the size of the room, how many nodes at the end are not sorted in yet (without a block of
// its own, only all of them can be: a map filled in one go), and a word the map may keep there.
class TNodeArray {
public:
  TNodeArray(TDOMNode** Room, uint32_t RoomSize)
      : FItems(Room), FCapacity(RoomSize), FOwnBlock(false), FAllUnsorted(false) {}
  ~TNodeArray() {
    if (FOwnBlock)
      ::operator delete(Header());
  }
  TNodeArray(const TNodeArray&) = delete;
  TNodeArray& operator=(const TNodeArray&) = delete;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  size_t capacity() const { return FCapacity; }
  bool OwnsBlock() const { return FOwnBlock; }
  uint32_t RoomSize() const { return FOwnBlock ? Header()->RoomSize : uint32_t(FCapacity); }
  uint32_t Unsorted() const { return FOwnBlock ? Header()->Unsorted : FAllUnsorted ? FSize : 0; }
  // Whether Unsorted needs a look: false for the many maps in the room they were given and
  // sorted.
  bool MayBeUnsorted() const { return FOwnBlock | FAllUnsorted; }
  // Without a block of its own, Count is none or all.
  void SetUnsorted(uint32_t Count) {
    if (FOwnBlock)
      Header()->Unsorted = Count;
    else
      FAllUnsorted = Count != 0;
  }
  void* Extra() const { return FOwnBlock ? Header()->Extra : nullptr; }
  void SetExtra(void* Word) { Header()->Extra = Word; }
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
  // Takes the Count nodes at Nodes, the array being empty.
  void assign(TDOMNode* const* Nodes, size_t Count) {
    reserve(Count);
    std::copy(Nodes, Nodes + Count, FItems);
    FSize = uint32_t(Count);
  }

private:
  // What a block of the array's own starts with; the nodes follow.
  struct TBlockHeader {
    uint32_t RoomSize;
    uint32_t Unsorted;
    void* Extra;
  };
  TBlockHeader* Header() const { return reinterpret_cast<TBlockHeader*>(FItems) - 1; }
  // Makes room for one more node; returns where Position is in the new block.
  TDOMNode** Grow(TDOMNode** Position);

  TDOMNode** FItems;
  uint32_t FSize = 0;
  uint32_t FCapacity : 30;
  uint32_t FOwnBlock : 1;     // whether FItems is a block of the array's own
  uint32_t FAllUnsorted : 1;  // without a block of its own: whether no node is sorted in yet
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
    if (FList.MayBeUnsorted())
      SortPending();
    return FList;
  }
  // Raises EDOMError with the code ValidateInsert gives, if any.
  void Validate(TDOMNode* Node, const char* Situation) const;
  // Inserts the node at the position Find gives, or replaces the node of that name; returns
  // the replaced node or nothing.
  TDOMNode* Place(TDOMNode* Node);
  // Appends a node whose name is not in the map, leaving it to be sorted in on the next read;
  // only once the list has a block of its own, which can keep the count.
  void Append(TDOMNode* Node);

  TDOMNode* FOwner;
  mutable TNodeArray FList;

  // Sorts the last Count nodes in, Before telling whether one node goes before another.
  template <class TBefore>
  void SortTail(TBefore Before, uint32_t Count) const;

private:
  // Sorts in the nodes left unsorted, if any.
  void SortPending() const;
  virtual void SortIn(uint32_t Count) const;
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
  ~TAttributeMap() override;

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
  template <class TBase>
  friend class TNamespaceNode;

  TAttributeMap(TDOMElement* AOwner, uint32_t RoomSize);
  // The size of a map's block with room for RoomSize attributes.
  static size_t BlockBytes(uint32_t RoomSize);
  // By the attributes' names, read without a virtual call per comparison.
  void SortIn(uint32_t Count) const override;
  // The names present and how often, counted once the map holds many attributes: a name that
  // is new to the map is then appended without a search, which keeps loading an element with
  // many attributes linear. Made only then, and kept with the list's own block: most elements
  // have a few attributes, and an empty table would cost each of them a few words.
  using TNameCounts = std::unordered_map<std::u16string_view, uint32_t, TKeyedStringHash>;
  TNameCounts* NameCounts() const { return static_cast<TNameCounts*>(FList.Extra()); }

  TDOMElement* OwnerElement() const;
  // Takes the attribute out without restoring a default (an attribute being destroyed).
  void Unlink(TDOMAttr* Attr);
  // Moves an attribute whose name changed from OldName to its sorted position.
  void Reposition(TDOMAttr* Attr, const DOMString& OldName);
  // The owner links of a replacement: Old loses its owner, New gets this map's owner.
  void Adopt(TDOMNode* New, TDOMNode* Old);
  // Keeps the count of a name up to date (Delta +1 or -1) once names are counted.
  void CountName(const DOMString& Name, int Delta);
};

}  // namespace skarvel
