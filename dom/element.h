// Element and attribute nodes. An attribute's value is its children (text and entity
// references); elements keep their attributes in a sorted attribute map and take default
// attributes from the document type definition.
#pragma once

#include "dom/nsnode.h"
#include "dom/packedtext.h"
#include "dtdmodel/dtdmodel.h"
#include "xmlutils/nodedata.h"

namespace skarvel {

class TAttributeMap;
class TDOMAttr;

// An element's attributes as the reader delivered them, kept in the document's data arena
// until one is first asked for: most loaded documents are never asked for most of them, and
// nodes cost several times the record. The records are followed by the values one after
// another, each packed as PackUnits writes it and padded to an even size.
struct TPackedAttr {
  static constexpr uint32_t NSIndexLimit = uint32_t(1) << 24;

  PHashItem QName;
  uint32_t ValueLength;     // in units
  uint32_t NSIndex : 24;    // with Level2; the prefix length follows from the name
  uint32_t DataType : 4;
  uint32_t Specified : 1;
  uint32_t Level2 : 1;
  uint32_t Form : 2;        // a TPackForm
};

static_assert(sizeof(TPackedAttr) == 16, "a packed attribute is meant to take two words");

struct alignas(alignof(TPackedAttr)) TPackedAttrs {
  uint32_t Count;
  const TPackedAttr* Items() const { return reinterpret_cast<const TPackedAttr*>(this + 1); }
  const uint8_t* Values() const { return reinterpret_cast<const uint8_t*>(Items() + Count); }
};

// Receives an element's attributes one at a time from TDOMElement::VisitAttributes.
class TAttrVisitor {
public:
  virtual ~TAttrVisitor() = default;
  // Node is the attribute's node once one has been made, nothing while it is still packed
  // (a packed value is plain text). Returns false to stop the walk.
  virtual bool Visit(const DOMString& Name, const DOMString& Value, bool Specified,
                     TDOMAttr* Node) = 0;
};

class TDOMElement : public TDOMNode_NS {
public:
  using TDOMNode_NS::TDOMNode_NS;
  explicit TDOMElement(TDOMDocument* AOwner) : TDOMNode_NS(AOwner, nullptr) {}

  uint16_t GetNodeType() const override { return ELEMENT_NODE; }
  const char* ClassName() const override { return "TDOMElement"; }
  using TDOMNode::CloneNode;
  // In its own document: the same name data and every attribute with its specified state;
  // into another document: made by its factory, with the specified attributes only.
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
  // Created empty on the first call; never nothing.
  TDOMNamedNodeMap* GetAttributes() override;
  bool HasAttributes() const override;
  // The attributes first, then the children.
  void Normalize() override;

  // The attribute of the same name it replaced (not released), or nothing.
  TDOMAttr* SetAttributeNode(TDOMAttr* Attr);
  // Removes the attribute (found by identity, not released); a DTD default takes its place.
  TDOMAttr* RemoveAttributeNode(TDOMAttr* Attr);
  // The DTD's default and fixed attributes of this element, in declaration order.
  void AttachDefaultAttrs();
  void RestoreDefaultAttr(TAttributeDef* AttrDef);
  // Merges the text children of each attribute value.
  void NormalizeAttributes();
  // Hands each attribute to Visitor without making nodes of packed ones: in the order the
  // reader delivered them while packed, in the map's order once they are nodes. Value is
  // Buffer, reused from one attribute to the next. Searching and writing a large document
  // would otherwise leave a node per attribute behind.
  void VisitAttributes(TAttrVisitor& Visitor, DOMString& Buffer) const;
  // Gives a new element the reader's records of its attributes, defaults included: packed
  // when every value is plain text, as nodes otherwise.
  void LoadAttributes(const TNodeData* const* Attrs, uint32_t Count);

protected:
  friend class TDOMAttr;
  friend class TDOMDocument;

  ~TDOMElement() override;

  // With nfPackedAttrs the packed records, otherwise the map (nothing until needed).
  union {
    TAttributeMap* FAttributes = nullptr;
    const TPackedAttrs* FPackedAttrs;
  };

private:
  // The map, packed attributes turned into nodes first; nothing when there is none yet.
  TAttributeMap* Attributes();
  // The map, made empty when there is none yet.
  TAttributeMap* AttributeMap();
  void UnpackAttributes();
};

// An attribute keeps its name and namespace data, and its value's packed units as the reader
// delivered them or the ends of the chain of its children, out of line (most loaded
// attributes are only ever read as values), where children keep their sibling links; its data
// type, the form and length of its packed value where others keep their position (see
// TDOMNode).
class TDOMAttr : public TNamespaceNode<TDOMNode> {
public:
  TDOMAttr(TDOMDocument* AOwner, PHashItem AQName) : TNamespaceNode(AOwner) {
    IncludeFlag(nfAttribute);
    FAttrName = reinterpret_cast<uintptr_t>(AQName);
    FAttrPackedLength = 0;
  }

  uint16_t GetNodeType() const override { return ATTRIBUTE_NODE; }
  const char* ClassName() const override { return "TDOMAttr"; }
  using TDOMNode::CloneNode;
  // The value is always copied, whatever Deep says.
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
  // The text content of the children, space-normalised unless the type is CDATA.
  DOMString GetNodeValue() const override;
  DOMString GetTextContent() const override;
  void SetTextContent(const DOMString& Value) override;
  // Replaces the children by one text node and makes the attribute specified.
  void SetNodeValue(const DOMString& Value) override;
  // An attribute has an owner element, not a parent.
  TDOMNode* GetParentNode() const override { return nullptr; }
  TDOMNode* GetFirstChild() const override;
  TDOMNode* GetLastChild() const override;
  TDOMNode* InsertBefore(TDOMNode* NewChild, TDOMNode* RefChild) override;
  TDOMNode* ReplaceChild(TDOMNode* NewChild, TDOMNode* OldChild) override;
  TDOMNode* DetachChild(TDOMNode* OldChild) override;
  bool HasChildNodes() const override;
  TDOMNode* FindNode(const DOMString& Name) const override;

  // Links the child at the end without checks and without counting a modification: only for
  // fresh attributes whose child lists nobody has requested yet.
  void InternalAppend(TDOMNode* NewChild);
  bool GetSpecified() const { return HasFlag(nfSpecified); }
  TDOMElement* GetOwnerElement() const { return static_cast<TDOMElement*>(FParentNode); }
  TAttrDataType GetDataType() const { return TAttrDataType(FAttrTypeAndForm & TypeMask); }

protected:
  friend class TDOMElement;
  friend class TDOMDocument;
  friend class TDOMNode;
  friend class TDOMNodeList;
  friend TDOMAttr* LoadAttribute(TDOMDocument* Doc, const TNodeData* Data);

  ~TDOMAttr() override;
  // Leaving the owner element first, which may be refused (read-only element).
  void CheckFree() override;
  // Gives an attribute without children its value as Length units (not none) packed in Form
  // at Units, in the document's data arena: its text node is made when the children are first
  // asked for. Most loaded values are only ever read as values.
  void SetPackedValue(const uint8_t* Units, uint32_t Length, TPackForm Form);
  void SetDataType(TAttrDataType Type) { FAttrTypeAndForm = uint8_t((FAttrTypeAndForm & ~TypeMask) | Type); }
  TPackForm PackedForm() const { return TPackForm(FAttrTypeAndForm >> FormShift); }
  // The packed value's units as a string.
  DOMString UnpackValue() const { return UnpackUnits(FAttrPackedUnits, FAttrPackedLength, PackedForm()); }
  // The children, made first: the packed value's text node, the block for the first child.
  TChildLinks& Children() const;
  // The first child of a value that is not packed.
  TDOMNode* FirstChild() const { return FAttrChildren != nullptr ? FAttrChildren->First : nullptr; }

  // FAttrTypeAndForm: the data type in the low bits, the form above.
  static constexpr uint8_t FormShift = 4;
  static constexpr uint8_t TypeMask = (1 << FormShift) - 1;
  static_assert(dtNotation <= TypeMask && pfWide <= 0xFF >> FormShift);
};

static_assert(sizeof(TDOMAttr) == sizeof(TDOMNode), "an attribute node takes no field of its own");

// A new, unattached attribute from a reader record or from the default record of an attribute
// definition.
TDOMAttr* LoadAttribute(TDOMDocument* Doc, const TNodeData* Data);

}  // namespace skarvel
