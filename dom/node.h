// The node base classes of the document model: TDOMNode with its links and flags, and the
// container base TDOMNode_WithChildren with the checked child-list operations, text content,
// read-only marking and normalisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "dom/domexcept.h"
#include "dom/nodepool.h"
#include "dom/packedtext.h"
#include "xmlutils/exception.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/object.h"

namespace skarvel {

// Node kinds (DOM Core numbering; 11, the document fragment, has no class here).
constexpr uint16_t ELEMENT_NODE = 1;
constexpr uint16_t ATTRIBUTE_NODE = 2;
constexpr uint16_t TEXT_NODE = 3;
constexpr uint16_t CDATA_SECTION_NODE = 4;
constexpr uint16_t ENTITY_REFERENCE_NODE = 5;
constexpr uint16_t ENTITY_NODE = 6;
constexpr uint16_t PROCESSING_INSTRUCTION_NODE = 7;
constexpr uint16_t COMMENT_NODE = 8;
constexpr uint16_t DOCUMENT_NODE = 9;
constexpr uint16_t DOCUMENT_TYPE_NODE = 10;
constexpr uint16_t NOTATION_NODE = 12;

enum TNodeFlagEnum : uint32_t {
  nfReadOnly,     // refuses every modification (see Changing)
  nfLevel2,       // element or attribute created with namespace information
  nfIgnorableWS,  // text the reader classified as ignorable whitespace
  nfSpecified,    // attribute given explicitly, not taken from a DTD default
  nfDestroying,   // document or element whose destruction has begun
  nfPackedAttrs,  // element whose attributes are still packed as the reader delivered them
  nfPackedText,   // element or attribute whose only child is still the packed text the reader
                  // delivered
  nfPackedData,   // character data still packed as the reader delivered it
  nfAttribute,    // an attribute: never a child and without a position, it keeps its own data
                  // where other nodes keep their sibling links and position (see TDOMAttr)
  nfChildList,    // node whose child list was asked for, which its document keeps
};

// A set of TNodeFlagEnum, one bit per value.
using TNodeFlags = uint32_t;
constexpr TNodeFlags NodeFlag(TNodeFlagEnum F) { return TNodeFlags(1) << F; }

class TDOMDocument;
class TDOMNodeList;
class TDOMNamedNodeMap;
class TDOMNode;

// The ends of the chain of a node's children, which their sibling links make.
struct TChildLinks {
  TDOMNode* First = nullptr;
  union {
    TDOMNode* Last = nullptr;
    const TPackedText* PackedText;  // a container's with nfPackedText, when it has no child
  };
};

// Namespace data of elements and attributes: the interned qualified name, the colon position
// and the index of the namespace URI in the document's table; local name and prefix are cut
// out on demand. The index and the colon position are 32 bits wide: neither a document with
// more than 65,535 namespace URIs nor a long prefix wraps.
struct TNamespaceInfo {
  uint32_t NSIndex = 0;    // index into the document's namespace table; 0 no namespace
  uint32_t PrefixLen = 0;  // one-based colon position (prefix length + 1); 0 without prefix
  PHashItem QName = nullptr;
};

// Ordering of names: by length first, then by code units; the sign tells the order of A and B.
int CompareDOMStrings(const char16_t* A, const char16_t* B, size_t LenA, size_t LenB);
inline int CompareDOMStrings(const DOMString& A, const DOMString& B) {
  return CompareDOMStrings(A.data(), B.data(), A.size(), B.size());
}

class TDOMNode : public TObject {
public:
  // A node belongs to the document whose pool its memory comes from (see
  // TDOMDocument::NewNode), which is the one it is made for; a document passes nothing.
  explicit TDOMNode([[maybe_unused]] TDOMDocument* AOwner) : FPreviousSibling(nullptr), FNextSibling(nullptr) {}
  TDOMNode(const TDOMNode&) = delete;
  TDOMNode& operator=(const TDOMNode&) = delete;

  // Releases the node: first the checks that may raise (detaching from a read-only parent
  // raises code 7 and leaves the node intact), then destruction and return of its memory.
  void Free();

  // Every node lives in a slot of its document's pool of its size, except the document
  // itself, which comes from the heap (or a program's own storage). Deleting reads the pool
  // before the node is destroyed, and returns the memory to where it came from.
  static void* operator new(size_t Size) { return ::operator new(Size); }
  static void* operator new(size_t, void* Slot) noexcept { return Slot; }
  static void operator delete(TDOMNode* Node, std::destroying_delete_t);
  // A constructor that raises: plain memory (a document's) goes back to the heap, a slot goes
  // back through the document's NewNode.
  static void operator delete(void* P) noexcept { ::operator delete(P); }
  static void operator delete(void*, void*) noexcept {}

  virtual const DOMString& GetNodeName() const = 0;
  virtual DOMString GetNodeValue() const;
  virtual TDOMNode* GetParentNode() const;
  virtual void SetNodeValue(const DOMString& Value);
  virtual TDOMNode* GetFirstChild() const;
  virtual TDOMNode* GetLastChild() const;
  virtual TDOMNamedNodeMap* GetAttributes();
  virtual uint16_t GetNodeType() const = 0;
  virtual DOMString GetTextContent() const;
  virtual void SetTextContent(const DOMString& Value);
  virtual DOMString GetLocalName() const;
  virtual DOMString GetNamespaceURI() const;
  virtual DOMString GetPrefix() const;
  virtual void SetPrefix(const DOMString& Value);
  virtual TDOMDocument* GetOwnerDocument() const;
  virtual TDOMNode* InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild);
  virtual TDOMNode* ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild);
  virtual TDOMNode* DetachChild(TDOMNode* OldChild);
  virtual bool HasChildNodes() const;
  // A detached copy in the same document.
  virtual TDOMNode* CloneNode(bool Deep);
  virtual bool HasAttributes() const;
  // Merges adjacent text children and drops empty ones, in the whole subtree.
  virtual void Normalize();
  // A detached copy made through ACloneOwner: cloning when it is the node's own document,
  // importing otherwise. Kinds that cannot be copied raise EDOMNotSupported.
  virtual TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner);
  virtual TDOMNode* FindNode(const DOMString& Name) const;
  // Zero when Name equals the node's name.
  virtual int CompareName(const DOMString& Name) const;
  // The class name, as messages name the class.
  virtual const char* ClassName() const = 0;

  TDOMNode* RemoveChild(TDOMNode* OldChild) { return DetachChild(OldChild); }
  TDOMNode* AppendChild(TDOMNode* NewChild) { return InsertBefore(NewChild, nullptr); }
  // The live child list, owned by the node (one shared empty list for kinds without children).
  TDOMNodeList* GetChildNodes();
  uint32_t GetRevision() const;
  TDOMNode* GetPreviousSibling() const { return HasFlag(nfAttribute) ? nullptr : FPreviousSibling; }
  TDOMNode* GetNextSibling() const { return HasFlag(nfAttribute) ? nullptr : FNextSibling; }
  TNodeFlags GetFlags() const { return FFlags; }
  bool HasFlag(TNodeFlagEnum F) const { return (FFlags & NodeFlag(F)) != 0; }
  // Sets or clears nfReadOnly on the node, its descendants and their attributes.
  void SetReadOnly(bool Value);
  // The read-only check every modification makes first.
  void Changing() const;
  // The namespace URI bound to Prefix (empty for the default namespace) here, or empty.
  DOMString LookupNamespaceURI(const DOMString& Prefix);
  // The node's entry in its document's position table (dom/positions.h); 0 for none. An
  // attribute has none (the reader records no position for one), and setting one is ignored.
  uint32_t GetPositionIndex() const { return HasFlag(nfAttribute) ? 0 : FPositionIndex; }
  void SetPositionIndex(uint32_t Index) {
    if (!HasFlag(nfAttribute))
      FPositionIndex = Index;
  }
  // SetPositionIndex for a node known not to be an attribute, such as a child just made.
  void SetChildPositionIndex(uint32_t Index) { FPositionIndex = Index; }

protected:
  friend class TNodePool;
  friend class TDOMNode_WithChildren;
  friend class TDOMDocument;
  friend class TDOMNodeList;
  friend class TDOMNamedNodeMap;
  friend class TAttributeMap;
  friend class TDOMElement;
  friend class TDOMAttr;

  // Destructors never raise; releasing goes through Free (checked) or the owner's sweep.
  ~TDOMNode() override;
  // Unlinks the node from its parent as it is destroyed: only the document's final sweep
  // destroys a node that still has one.
  [[gnu::cold]] void LeaveParent();
  // The checks that may raise before a node is destroyed.
  virtual void CheckFree();
  static void Destroy(TDOMNode* Node) { delete Node; }
  // The node after Node in document order within the subtree of Root, entering Node's children
  // only when Descend is set; nothing at the end. Follows the links, so depth costs no stack.
  static TDOMNode* NextInSubtree(const TDOMNode* Root, TDOMNode* Node, bool Descend);

  // The document the node belongs to, found through the pool unit its slot lies in; a
  // document's own is itself (which GetOwnerDocument does not give). Defined in
  // dom/document.h.
  TDOMDocument* OwnerDocument() const;
  // OwnerDocument of a node that is not a document, such as an element, attribute or text.
  TDOMDocument* SlotOwner() const { return PoolUnitOf(this)->Document; }

  void IncludeFlag(TNodeFlagEnum F) { FFlags = uint16_t(FFlags | NodeFlag(F)); }
  void ExcludeFlag(TNodeFlagEnum F) { FFlags = uint16_t(FFlags & ~NodeFlag(F)); }

  // What the kinds with children share. The chain of a node that has children: a container's
  // own, an attribute's out of line.
  TChildLinks& ChildLinks();
  // The checks of an insertion, then its count as a modification and the new child's leaving
  // its old parent; false when NewChild is RefChild, which leaves nothing to do.
  bool CheckInsert(TDOMNode* NewChild, TDOMNode* RefChild);
  // Links NewChild, which has no parent, into Links before RefChild (at the end for nothing).
  void LinkChild(TChildLinks& Links, TDOMNode* NewChild, TDOMNode* RefChild);
  void LinkLast(TChildLinks& Links, TDOMNode* NewChild) {
    if (Links.Last != nullptr) {
      Links.Last->FNextSibling = NewChild;
      NewChild->FPreviousSibling = Links.Last;
    } else {
      Links.First = NewChild;
    }
    Links.Last = NewChild;
    NewChild->FParentNode = this;
  }
  // Unlinks a child of this node and counts the modification; no checks.
  void UnlinkChild(TChildLinks& Links, TDOMNode* OldChild);
  // ReplaceChild of the kinds with children: NewChild goes in before OldChild, which leaves.
  TDOMNode* InsertInPlaceOf(TDOMNode* NewChild, TDOMNode* OldChild);
  // DetachChild of the kinds with children: OldChild must be a child of this node.
  TDOMNode* DetachOwnChild(TDOMNode* OldChild);
  // Releases every node of the chain and their descendants; no read-only check, no revision
  // change.
  static void FreeChain(TChildLinks& Links);
  // The text content of the chain from First, as under this node.
  DOMString ChainText(TDOMNode* First) const;
  static TDOMNode* FindInChain(TDOMNode* First, const DOMString& Name);

  // An attribute, which is never a child and has no position, keeps its own data in the
  // places of the sibling links and the position (see TDOMAttr): it costs no more than this
  // base, 40 bytes where an element costs 80.
  uint16_t FFlags = 0;  // a TNodeFlags
  // Set for a document, the one node that lives outside the pools and is its own owner.
  bool FIsDocument = false;
  uint8_t FAttrTypeAndForm = 0;  // an attribute's: its TAttrDataType and the TPackForm of its value
  union {
    uint32_t FPositionIndex = 0;
    uint32_t FAttrPackedLength;  // an attribute's: its packed value's length in units
  };
  // For an attribute: its owner element.
  TDOMNode* FParentNode = nullptr;
  // A child's links to its siblings; an attribute's name and value (see TDOMAttr).
  union {
    struct {
      TDOMNode* FPreviousSibling;
      TDOMNode* FNextSibling;
    };
    struct {
      // The interned name of an attribute without namespace index and prefix, otherwise the
      // address of its namespace data, shared by the attributes alike, with the low bit set.
      uintptr_t FAttrName;
      union {
        const uint8_t* FAttrPackedUnits;  // with nfPackedText
        TChildLinks* FAttrChildren;       // otherwise: nothing until it has had children
      };
    };
  };
};

class TDOMNode_WithChildren : public TDOMNode {
public:
  using TDOMNode::TDOMNode;

  TDOMNode* GetFirstChild() const override {
    UnpackText();
    return FChildren.First;
  }
  TDOMNode* GetLastChild() const override {
    UnpackText();
    return FChildren.Last;
  }
  DOMString GetTextContent() const override;
  void SetTextContent(const DOMString& Value) override;
  TDOMNode* InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) override;
  TDOMNode* ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) override;
  TDOMNode* DetachChild(TDOMNode* OldChild) override;
  bool HasChildNodes() const override { return FChildren.First != nullptr || HasFlag(nfPackedText); }
  TDOMNode* FindNode(const DOMString& Name) const override;

  // Links the child at the end without checks and without counting a modification: only for
  // fresh subtrees whose child lists nobody has requested yet. In line: the reader appends
  // every node it makes through here.
  void InternalAppend(TDOMNode* NewChild) {
    UnpackText();
    LinkLast(FChildren, NewChild);
  }
  // Releases every descendant; no read-only check, no revision change.
  void FreeChildren();
  // Appends to Copy a deep copy, made through ACloneOwner, of each child in order.
  void CloneChildren(TDOMNode_WithChildren* Copy, TDOMDocument* ACloneOwner) const;
  // Gives a node without children its only child, a text node of Len units at Buf, in the
  // document's data arena: the node is made when the children are first asked for. Loaded
  // documents are mostly read without looking at most of their text, and a node and its
  // string cost several times the packed units. (Reading children may thus make a node, so
  // even reading a document is not safe from several threads at once.)
  void SetPackedText(const char16_t* Buf, size_t Len);
  // The same with text already packed in the document's data arena.
  void SetPackedText(const TPackedText* Packed);

protected:
  friend class TDOMDocument;
  friend class TDOMNode;
  friend class TDOMNodeList;

  ~TDOMNode_WithChildren() override;
  // InsertBefore as containers do it, without the document's own rules.
  TDOMNode* InsertChild(TDOMNode* NewChild, TDOMNode* RefChild);

  // Turns packed text into its node; no read-only check, no revision change.
  void UnpackText() const {
    if (HasFlag(nfPackedText))
      MakePackedTextNode();
  }

  TChildLinks FChildren;

  // Makes the text node of the packed text, as the container's only child: it takes the
  // container's read-only state, and nothing counts as a change.
  void MakePackedTextNode() const;

private:
  // Forgets the packed text, whose units belong to the document's arena.
  void DropPackedText();
};

// Whether nodes of this kind derive from TDOMNode_WithChildren (attributes have children too,
// kept their own way).
constexpr bool IsContainerKind(uint16_t Kind) {
  return Kind == ELEMENT_NODE || Kind == ENTITY_REFERENCE_NODE || Kind == ENTITY_NODE ||
         Kind == DOCUMENT_NODE;
}

// For an attribute its owner element, for a document its document element, otherwise the
// nearest element ancestor; nothing when there is none.
TDOMNode* GetAncestorElement(TDOMNode* Node);

}  // namespace skarvel
