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

// The nodes of a map in order: in room right after the array (which the map gives it, so that
// a map and its few nodes take one block), in a block of its own once they no longer fit. The
// array takes one word: with the nodes in the room, their count, the room's size and whether
// none of them is sorted in yet (a map filled in one go); otherwise the address of its block,
// which starts with those and with how many nodes at the end are not sorted in yet, and a
// word the map may keep there (what most maps never need).
class TNodeArray {
public:
  explicit TNodeArray(uint32_t RoomSize) : FWord(InRoom | uint64_t(RoomSize) << CapacityShift) {}
  ~TNodeArray() {
    if (OwnsBlock())
      ::operator delete(Block());
  }
  TNodeArray(const TNodeArray&) = delete;
  TNodeArray& operator=(const TNodeArray&) = delete;

  size_t size() const { return OwnsBlock() ? Block()->Size : (FWord >> SizeShift) & CountMask; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return OwnsBlock() ? Block()->Capacity : FWord >> CapacityShift; }
  bool OwnsBlock() const { return (FWord & InRoom) == 0; }
  uint32_t RoomSize() const { return OwnsBlock() ? Block()->RoomSize : uint32_t(FWord >> CapacityShift); }
  uint32_t Unsorted() const {
    return OwnsBlock() ? Block()->Unsorted : FWord & AllUnsorted ? uint32_t(size()) : 0;
  }
  // Whether Unsorted needs a look: false for the many maps in their room and sorted.
  bool MayBeUnsorted() const { return (FWord & (InRoom | AllUnsorted)) != InRoom; }
  // In the room, Count is none or all.
  void SetUnsorted(uint32_t Count) {
    if (OwnsBlock())
      Block()->Unsorted = Count;
    else
      FWord = Count != 0 ? FWord | AllUnsorted : FWord & ~AllUnsorted;
  }
  void* Extra() const { return OwnsBlock() ? Block()->Extra : nullptr; }
  void SetExtra(void* Word) { Block()->Extra = Word; }
  TDOMNode** begin() const {
    return OwnsBlock() ? reinterpret_cast<TDOMNode**>(Block() + 1) : Room();
  }
  TDOMNode** end() const { return begin() + size(); }
  TDOMNode*& operator[](size_t Index) const { return begin()[Index]; }
  TDOMNode* back() const { return end()[-1]; }
  void pop_back() { SetSize(size() - 1); }
  void push_back(TDOMNode* Node) { insert(end(), Node); }
  void insert(TDOMNode** Position, TDOMNode* Node) {
    if (size() == capacity())
      Position = Grow(Position);
    TDOMNode** End = end();
    std::copy_backward(Position, End, End + 1);
    *Position = Node;
    SetSize(size() + 1);
  }
  void erase(TDOMNode** Position) {
    std::copy(Position + 1, end(), Position);
    SetSize(size() - 1);
  }
  void reserve(size_t Count);
  // Takes the Count nodes at Nodes, the array being empty.
  void assign(TDOMNode* const* Nodes, size_t Count) {
    reserve(Count);
    std::copy(Nodes, Nodes + Count, begin());
    SetSize(Count);
  }

private:
  // What a block of the array's own starts with; the nodes follow.
  struct TBlockHeader {
    uint32_t Size;
    uint32_t Capacity;
    uint32_t RoomSize;
    uint32_t Unsorted;
    void* Extra;
  };
  // FWord with the nodes in the room: the InRoom bit (never set in a block's address), the
  // AllUnsorted bit, the count and the room's size.
  static constexpr uint64_t InRoom = 1;
  static constexpr uint64_t AllUnsorted = 2;
  static constexpr unsigned SizeShift = 2;
  static constexpr unsigned CapacityShift = 32;
  static constexpr uint64_t CountMask = (uint64_t(1) << 30) - 1;
  static_assert(alignof(TBlockHeader) > InRoom, "a block's address leaves the InRoom bit clear");

  TBlockHeader* Block() const { return reinterpret_cast<TBlockHeader*>(FWord); }
  TDOMNode** Room() const { return reinterpret_cast<TDOMNode**>(const_cast<TNodeArray*>(this) + 1); }
  void SetSize(size_t Count) {
    if (OwnsBlock())
      Block()->Size = uint32_t(Count);
    else
      FWord = (FWord & ~(CountMask << SizeShift)) | uint64_t(Count) << SizeShift;
  }
  // Makes room for one more node; returns where Position is in the new block.
  TDOMNode** Grow(TDOMNode** Position);

  uint64_t FWord;
};

class TDOMNamedNodeMap : public TObject {
public:
  // RoomSize nodes fit right after the map (which a subclass then has no fields of its own).
  explicit TDOMNamedNodeMap(TDOMNode* AOwner, uint32_t RoomSize = 0)
      : FOwner(AOwner), FList(RoomSize) {}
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

  // Sorts the last Count nodes in by name (CompareDOMStrings order), Name giving a node's.
  template <class TName>
  void SortTail(TName Name, uint32_t Count) const;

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
  // The same in the Bytes bytes at Space, space of the document's data arena that nothing
  // uses any more (an element's packed records once its attributes are nodes), when the map
  // fits there as a small block; what the map does not take goes back to the arena's small
  // blocks. Space is left untouched when making the map fails.
  static TAttributeMap* MakeIn(TDOMElement* AOwner, uint32_t RoomSize, void* Space, size_t Bytes);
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
