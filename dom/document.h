// The document: root and owner of a node tree, its node factory and node pools, its name
// table, the namespace URI table of namespace-aware nodes, and the final sweep that releases
// every node it allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <new>
#include <utility>
#include <vector>

#include "dom/dataarena.h"
#include "dom/node.h"
#include "dom/nodepool.h"
#include "dom/nsnode.h"
#include "dom/positions.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/names.h"

namespace skarvel {

class TDOMElement;
class TDOMAttr;
class TDOMText;
class TDOMComment;
class TDOMCDATASection;
class TDOMProcessingInstruction;
class TDOMEntityReference;
class TDOMDocumentType;
class TReferenceContent;

// Base of the document and of entity nodes: the data of the XML or text declaration.
class TDOMNode_TopLevel : public TDOMNode_WithChildren {
public:
  using TDOMNode_WithChildren::TDOMNode_WithChildren;

  // Empty, "1.0" or "1.1".
  DOMString GetXMLVersion() const { return DOMString(XMLVersionStr[FXMLVersion]); }

  DOMString FInputEncoding;  // not set by the reader; copied by cloning
  DOMString FXMLEncoding;    // from the XML or text declaration
  DOMString FURI;            // system identifier of the source
  TXMLVersion FXMLVersion = xmlVersionUnknown;
};

// The URI table of namespace-aware nodes: 0 no namespace, 1 the XML namespace, 2 xmlns.
using TNamespaces = std::vector<DOMString>;

class TDOMDocument : public TDOMNode_TopLevel {
public:
  TDOMDocument();
  // Releases every node the document allocated, inserted or not, exactly once.
  ~TDOMDocument() override;

  const DOMString& GetNodeName() const override;
  uint16_t GetNodeType() const override { return DOCUMENT_NODE; }
  const char* ClassName() const override { return "TDOMDocument"; }
  using TDOMNode::CloneNode;
  // A new document of the same class with the same declaration data and, when deep, copies
  // of the children except the document type node.
  TDOMDocument* CloneNode(bool Deep) override;
  DOMString GetTextContent() const override { return DOMString(); }
  void SetTextContent(const DOMString&) override {}
  TDOMDocument* GetOwnerDocument() const override { return nullptr; }
  // One document element and one document type at most.
  TDOMNode* InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) override;
  TDOMNode* ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) override;

  virtual void SetXMLVersion(const DOMString& Value);
  virtual void SetXMLStandalone(bool Value);
  // Checks the name, interns it and attaches the element's DTD default attributes.
  virtual TDOMElement* CreateElement(const DOMString& TagName);
  virtual TDOMCDATASection* CreateCDATASection(const DOMString& Data);
  virtual TDOMProcessingInstruction* CreateProcessingInstruction(const DOMString& Target,
                                                                 const DOMString& Data);
  // A read-only reference with copies of the content of the document type's entity of that
  // name; none for an entity the document type does not declare.
  virtual TDOMEntityReference* CreateEntityReference(const DOMString& Name);
  // The reader's factory for a reference in content after the first to its entity: no
  // checks, Name an entry of this document's name table and Content prepared from the first
  // reference, whose copy the new reference gets.
  TDOMEntityReference* CreateEntityReferenceFor(PHashItem Name, const TReferenceContent& Content);
  // A read-only reference as it stands in an attribute value: one text child holding the
  // entity's text as a value reads it, which the reader keeps with the declaration. An
  // entity never read in a value gets the copies CreateEntityReference makes.
  TDOMEntityReference* CreateAttrEntityReference(const DOMString& Name);
  // An empty document of the same class.
  virtual TDOMDocument* NewDocument() const;

  // The reader's factory: no checks, exactly Len units at Buf.
  TDOMElement* CreateElementBuf(const char16_t* Buf, size_t Len);
  TDOMText* CreateTextNode(const DOMString& Data);
  TDOMText* CreateTextNodeBuf(const char16_t* Buf, size_t Len, bool IsWhitespace);
  // A text node on text already packed in this document's data arena.
  TDOMText* CreateTextNodePacked(const TPackedText* Packed);
  TDOMComment* CreateComment(const DOMString& Data);
  TDOMComment* CreateCommentBuf(const char16_t* Buf, size_t Len);
  TDOMAttr* CreateAttribute(const DOMString& Name);
  TDOMElement* CreateElementNS(const DOMString& NamespaceURI, const DOMString& QualifiedName);
  TDOMAttr* CreateAttributeNS(const DOMString& NamespaceURI, const DOMString& QualifiedName);

  TDOMElement* GetDocumentElement() const;
  TDOMDocumentType* GetDocType() const;
  TDOMNodeList* GetChildNodeList(TDOMNode* Node);
  bool GetXMLStandalone() const { return FXMLStandalone; }
  THashTable* GetNames() const { return FNames; }
  const TNamespaces& GetNamespaces() const { return FNamespaces; }
  // The index of the URI in the namespace table; when absent, appended if Add is set, else -1.
  int32_t IndexOfNS(const DOMString& URI, bool Add);
  // The shared namespace data of this document's attributes.
  TAttrNamespaces& AttrNamespaces() { return FAttrNamespaces; }
  // Drops the element from the ID map.
  void RemoveID(TDOMElement* Element);
  // Deletes the child list handed out for Node, which has nfChildList.
  void ReleaseChildList(TDOMNode* Node);

  // Memory for a node instance of Size bytes from the pool of its size, made on first use;
  // refused while the document is being destroyed.
  void* Alloc(size_t Size);
  // The index of the pool that serves instances of Size bytes: their size in words.
  static constexpr size_t PoolIndexOf(size_t Size) { return (Size + alignof(void*) - 1) / alignof(void*); }
  // Memory released with the document, for data written once, such as packed attributes.
  void* AllocData(size_t Size) { return FData.Alloc(Size); }
  // Gives back the unused end of the latest AllocData.
  void TrimData(void* Block, size_t Size, size_t NewSize) { FData.Trim(Block, Size, NewSize); }
  // The Len units at Buf packed in the data arena.
  const TPackedText* PackText(const char16_t* Buf, size_t Len);
  // A block of Bytes bytes (a multiple of the word size, not above SmallBlockLimit) in the data
  // arena, given back with FreeSmall and reused (see TDataArena::AllocSmall), and taking one
  // costs no call to the heap. For the strings of character data and for attribute maps, of
  // which a walk makes one per element.
  static constexpr size_t SmallBlockLimit = TDataArena::SmallLimit;
  void* AllocSmall(size_t Bytes) { return FData.AllocSmall(Bytes); }
  void FreeSmall(void* Block, size_t Bytes) { FData.FreeSmall(Block, Bytes); }
  // Gives back data arena space whose data has been consumed (see TDataArena::FreeSpan).
  void FreeData(void* Start, size_t Bytes) { FData.FreeSpan(Start, Bytes); }
  // A string of character data made from A in a small block, given back with ReleaseString.
  template <class... Args>
  DOMString* NewString(Args&&... A) {
    void* Slot = AllocSmall(sizeof(DOMString));
    try {
      return new (Slot) DOMString(std::forward<Args>(A)...);
    } catch (...) {
      FreeSmall(Slot, sizeof(DOMString));
      throw;
    }
  }
  void ReleaseString(DOMString* String) {
    String->~DOMString();
    FreeSmall(String, sizeof(DOMString));
  }
  // Small blocks also serve the chains of an attribute's children (TChildLinks), a few of
  // which a program may make by the thousand: the heap would cost more than the block.
  TChildLinks* NewChildLinks() { return new (AllocSmall(sizeof(TChildLinks))) TChildLinks; }
  void ReleaseChildLinks(TChildLinks* Links) { FreeSmall(Links, sizeof(TChildLinks)); }
  // Allocates and constructs a node; a constructor that raises gives the memory back.
  template <class T, class... Args>
  T* NewNode(Args&&... A) {
    // The pool of the class's size is known here; only its first node takes the long way.
    constexpr size_t Index = PoolIndexOf(sizeof(T));
    TNodePool* Pool = Index < FPools.size() && !HasFlag(nfDestroying) ? FPools[Index] : nullptr;
    void* Memory = Pool != nullptr ? Pool->AllocNode() : Alloc(sizeof(T));
    try {
      return new (Memory) T(std::forward<Args>(A)...);
    } catch (...) {
      ReleaseSlot(Memory);
      throw;
    }
  }
  // Gives the slot of a node whose constructor raised back to its pool.
  [[gnu::cold]] static void ReleaseSlot(void* Memory);

  // Where the reader found each node, when it was asked to record that; otherwise nothing.
  const TNodePositions* GetPositions() const { return FPositions.get(); }
  TNodePositions* GetPositions() { return FPositions.get(); }
  // Starts the table (once), with the document's URI as entity 0.
  TNodePositions& EnablePositions();

  // The ID map handed over by the reader after a successful parse; owned from then on.
  THashTable* FIDList = nullptr;
  bool FXMLStandalone = false;

protected:
  friend class TDOMNode;
  friend class TDOMNode_WithChildren;
  friend class TDOMNodeList;

  // The empty reference CreateEntityReference fills: refused by a plain DOM document. Entry,
  // when given, is Name's entry in this document's name table, which spares looking it up.
  virtual TDOMEntityReference* NewEntityReference(const DOMString& Name, PHashItem Entry = nullptr);
  // Fills a new reference with copies of Entity's content and makes it read-only.
  void FillEntityReference(TDOMEntityReference* Reference, TDOMNode* Entity);
  // The document type's entity node of that name, or nothing.
  TDOMNode* FindEntity(const DOMString& Name) const;
  // The version rules of the name checks.
  bool IsXml11() const { return FXMLVersion == xmlVersion11; }
  // Shared by CreateElementNS and CreateAttributeNS: the URI's index and the colon position
  // of a checked qualified name.
  std::pair<int32_t, int32_t> CheckNSName(const DOMString& NamespaceURI,
                                          const DOMString& QualifiedName, const char* Situation);

  uint32_t FRevision = 0;  // counts modifications; wraps around
  TNamespaces FNamespaces;
  THashTable* FNames;
  TDOMElement* FEmptyNode;  // provides the one shared empty child list
  std::vector<TNodePool*> FPools;  // indexed by PoolIndexOf the instance size
  TDataArena FData;
  std::unique_ptr<TNodePositions> FPositions;
  // The child lists handed out, by node: few nodes are ever asked for theirs, so they keep
  // no field for one.
  std::unordered_map<const TDOMNode*, TDOMNodeList*> FChildLists;

private:
  // Destroys one node in the final sweep. Its links are cut before its destructor runs, so
  // that this releases only what the node itself holds: the nodes it linked to have their
  // own turn. The node's memory goes with its pool.
  static void SweepNode(TDOMNode* Node);
  // The sweep's release of a node of the classes most nodes are of, whose destructors do
  // nothing more, once the links are cut, than release what this releases: the child list,
  // an element's attribute map and a string of character data (whose slot goes with the
  // arena). False for other classes, subclasses included, which are destroyed.
  static bool SweepPlainNode(TDOMNode* Node, uint16_t Kind);

  TAttrNamespaces FAttrNamespaces;
  // Hash index of FNamespaces once it holds more than a handful of URIs.
  std::unordered_map<DOMString, int32_t, TKeyedStringHash> FNamespaceIndex;
};

inline TDOMDocument* TDOMNode::OwnerDocument() const {
  return FIsDocument ? static_cast<TDOMDocument*>(const_cast<TDOMNode*>(this)) : SlotOwner();
}

// The document the reader creates: XML 1.0 by default, with CDATA sections, processing
// instructions and entity references.
class TXMLDocument : public TDOMDocument {
public:
  TXMLDocument();

  const char* ClassName() const override { return "TXMLDocument"; }
  TDOMDocument* NewDocument() const override;
  void SetXMLVersion(const DOMString& Value) override;
  void SetXMLStandalone(bool Value) override;
  TDOMCDATASection* CreateCDATASection(const DOMString& Data) override;
  TDOMProcessingInstruction* CreateProcessingInstruction(const DOMString& Target,
                                                         const DOMString& Data) override;

protected:
  TDOMEntityReference* NewEntityReference(const DOMString& Name, PHashItem Entry = nullptr) override;
};

}  // namespace skarvel
