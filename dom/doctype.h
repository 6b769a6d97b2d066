// The document type node, the tree's read-only view of a DTD model with its general entities
// and notations as nodes; entity, notation and entity-reference nodes.
#pragma once

#include <cstdint>
#include <vector>

#include "dom/document.h"
#include "dom/namedmap.h"
#include "dtdmodel/dtdmodel.h"

namespace skarvel {

class TDOMDocumentType : public TDOMNode {
public:
  // Shares the model by reference and makes a read-only entity or notation node of each of
  // its declarations. Prefer Create, which lets the document release a removed node.
  TDOMDocumentType(TDOMDocument* AOwner, TDTDModel* AModel);
  // A document type node allocated from the document's pools.
  static TDOMDocumentType* Create(TDOMDocument* AOwner, TDTDModel* AModel);

  const DOMString& GetNodeName() const override { return FModel->FName; }
  uint16_t GetNodeType() const override { return DOCUMENT_TYPE_NODE; }
  const char* ClassName() const override { return "TDOMDocumentType"; }

  TDOMNamedNodeMap* GetEntities();
  TDOMNamedNodeMap* GetNotations();
  TDTDModel* GetModel() const { return FModel; }

protected:
  ~TDOMDocumentType() override;

  TDTDModel* FModel;
  TDOMNamedNodeMap* FEntities = nullptr;
  TDOMNamedNodeMap* FNotations = nullptr;

private:
  // Table walks that make one node per declaration.
  static bool ConvertEntity(PHashItem Entry, void* Conversion);
  static bool ConvertNotation(PHashItem Entry, void* Conversion);
};

// A general entity; its children are the parsed replacement content, added by the reader when
// the entity is first expanded.
class TDOMEntity : public TDOMNode_TopLevel {
public:
  TDOMEntity(TDOMDocument* AOwner, TEntityDecl* ADecl) : TDOMNode_TopLevel(AOwner), FDecl(ADecl) {}

  const DOMString& GetNodeName() const override { return FDecl->FName; }
  uint16_t GetNodeType() const override { return ENTITY_NODE; }
  const char* ClassName() const override { return "TDOMEntity"; }
  using TDOMNode::CloneNode;
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
  TEntityDecl* GetDecl() const { return FDecl; }

protected:
  friend class TDOMDocumentType;

  // Refused for a node listed in a document type's entity map.
  void CheckFree() override;

  TEntityDecl* FDecl;  // not owned
  bool FInDocType = false;  // listed in the document type's map, which is read-only
};

class TDOMNotation : public TDOMNode {
public:
  TDOMNotation(TDOMDocument* AOwner, TNotationDecl* ADecl) : TDOMNode(AOwner), FDecl(ADecl) {}

  const DOMString& GetNodeName() const override { return FDecl->FName; }
  uint16_t GetNodeType() const override { return NOTATION_NODE; }
  const char* ClassName() const override { return "TDOMNotation"; }
  using TDOMNode::CloneNode;
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;
  TNotationDecl* GetDecl() const { return FDecl; }

protected:
  friend class TDOMDocumentType;

  // Refused for a node listed in a document type's notation map.
  void CheckFree() override;

  TNotationDecl* FDecl;  // not owned
  bool FInDocType = false;  // listed in the document type's map, which is read-only
};

// A reference to a general entity, with read-only copies of the entity's content.
class TDOMEntityReference : public TDOMNode_WithChildren {
public:
  // AName is an entry of the owner's name table, which lives as long as the document.
  TDOMEntityReference(TDOMDocument* AOwner, PHashItem AName) : TDOMNode_WithChildren(AOwner), FName(AName) {}

  const DOMString& GetNodeName() const override { return FName->Key; }
  PHashItem GetNameEntry() const { return FName; }
  uint16_t GetNodeType() const override { return ENTITY_REFERENCE_NODE; }
  const char* ClassName() const override { return "TDOMEntityReference"; }
  using TDOMNode::CloneNode;
  // Always made afresh from the clone owner's own document type.
  TDOMNode* CloneNode(bool Deep, TDOMDocument* ACloneOwner) override;

protected:
  PHashItem FName;
};

// The content of a filled entity reference in the form further copies are made from: its
// nodes in document order, each with its depth below the reference. The reader prepares one
// from the first reference to an entity in content and fills every later reference from it,
// without looking up nested entities or walking the entity's tree again. The nodes it was
// prepared from must stay as they are while it is used.
class TReferenceContent {
public:
  explicit TReferenceContent(const TDOMEntityReference* Filled);

private:
  friend class TDOMDocument;

  enum TStepKind : uint8_t {
    skText,       // a text node, made again on its packed data when it has any
    skReference,  // an entity reference, whose content follows as deeper steps
    skOther,      // any other node, copied shallow
  };
  struct TStep {
    const TDOMNode* Source;  // in the reference prepared from
    uint32_t Depth;          // 0 for a child of the reference
    uint32_t Position;       // the source's position index
    TStepKind Kind;
  };
  std::vector<TStep> FSteps;
};

}  // namespace skarvel
