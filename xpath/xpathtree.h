// XPath's view of a DOM tree: the kinds of its nodes, their parents and siblings with entity
// references looked through and runs of adjacent text nodes taken as one, names, string-values,
// the namespace nodes of an element, and document order. Every walk follows links, so the
// depth of a document costs no stack.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dom/node.h"
#include "dom/nodepath.h"
#include "xpath/xpathvalue.h"

namespace skarvel {

enum TXPathNodeKind : uint8_t {
  xkNone,  // not part of XPath's tree: document type, entity, notation, declaration attribute
  xkRoot,
  xkElement,
  xkAttribute,
  xkNamespace,
  xkText,
  xkComment,
  xkProcessingInstruction,
};

TXPathNodeKind XPathKind(const TXPathNode& N);
// The kind of a DOM node met while walking children (never a namespace node).
TXPathNodeKind XPathKindOf(const TDOMNode* N);

// An attribute that declares a namespace (xmlns or xmlns:p), with or without namespace
// processing: never on the attribute axis.
bool IsNamespaceDeclaration(const TDOMNode* Attr);

// Tree links in XPath's view, for nodes that are not namespace nodes. A text node given in
// the middle of a run is first moved to the run's start by XTextRunStart.
TDOMNode* XParent(const TDOMNode* N);
TDOMNode* XFirstChild(const TDOMNode* N);
TDOMNode* XLastChild(const TDOMNode* N);
TDOMNode* XNextSibling(const TDOMNode* N);
TDOMNode* XPreviousSibling(const TDOMNode* N);
TDOMNode* XTextRunStart(TDOMNode* N);
// The parent of any XPath node: the owner element of attributes and namespace nodes.
TDOMNode* XParentOf(const TXPathNode& N);
// The next node after N in document order within Root's subtree (children entered), or nothing.
TDOMNode* XNextInSubtree(const TDOMNode* Root, const TDOMNode* N);
// The first node after the whole subtree of N, or nothing.
TDOMNode* XNextAfterSubtree(const TDOMNode* N);

// Calls Fn(Node, Kind) for each node below Root (an element or document) in document order,
// in XPath's view, Kind being the node's DOM kind; a text node is the start of its run. With
// ElementsOnly the packed text of elements, where no element can be, is not made into nodes
// and not visited. Returns early when Fn returns false.
template <class F>
void WalkDescendants(TDOMNode* Root, bool ElementsOnly, F Fn) {
  // Whether the XPath sibling before the current node is text: a text node after text
  // continues a run. Entity references leave it as it is, they are not XPath siblings.
  bool AfterText = false;
  if (ElementsOnly && Root->HasFlag(nfPackedText))
    return;
  TDOMNode* N = Root->GetFirstChild();
  while (N) {
    uint16_t K = N->GetNodeType();
    bool Descend = false;
    switch (K) {
    case ENTITY_REFERENCE_NODE:
      Descend = true;
      break;
    case DOCUMENT_TYPE_NODE:
      break;
    case TEXT_NODE:
    case CDATA_SECTION_NODE:
      if (!AfterText && !Fn(N, K))
        return;
      AfterText = true;
      break;
    case ELEMENT_NODE:
      if (!Fn(N, K))
        return;
      AfterText = false;
      Descend = !(ElementsOnly && N->HasFlag(nfPackedText));
      break;
    default:
      if (!Fn(N, K))
        return;
      AfterText = false;
    }
    if (Descend) {
      if (TDOMNode* C = N->GetFirstChild()) {
        N = C;
        continue;
      }
    }
    while (!N->GetNextSibling()) {
      N = N->GetParentNode();
      if (!N || N == Root)
        return;
      if (N->GetNodeType() != ENTITY_REFERENCE_NODE)
        AfterText = false;
    }
    N = N->GetNextSibling();
  }
}

// The namespace nodes of an element: xml first, then the prefixes bound in scope, nearest
// declaration first; a default namespace undeclared with xmlns="" has no node.
void XNamespaceNodes(TDOMNode* Element, std::vector<TXPathNode>& Out);
// A namespace node's prefix (empty for the default namespace) and URI.
DOMString XNamespacePrefix(const TXPathNode& N);
DOMString XNamespaceURI(const TXPathNode& N);

// The location path of a node of a result, in the form of the DOM's node paths; a namespace
// node, which the DOM does not have, is named by its prefix under its element.
DOMString XPathNodePath(TNodePathBuilder& Paths, const TXPathNode& N);

// The string-value of a node, appended to Out.
void AppendStringValue(const TXPathNode& N, DOMString& Out);
DOMString StringValue(const TXPathNode& N);
// The string-value without a copy, for the nodes that hold it in one piece (an attribute of
// type CDATA whose value is one text node, a text node alone in its run, a comment); false for
// the others. The view lasts while the node is unchanged.
bool StringValueView(const TXPathNode& N, std::u16string_view& Out);

// The names of a node as the name functions give them. Without namespace processing a name is
// as written: it has no namespace URI, and its local name is the part after the colon.
DOMString XLocalName(const TXPathNode& N);
DOMString XNamespaceURIOf(const TXPathNode& N);
DOMString XQualifiedName(const TXPathNode& N);

// Document order for sorting many nodes: one walk of a tree gives each of its nodes its
// ordinal, made when first needed and kept for the whole evaluation (the tree must not change
// meanwhile). Trees other than the first are numbered after it, in the order they are met.
class TDocumentOrder {
public:
  TDocumentOrder();
  ~TDocumentOrder();
  // Sorts the nodes into document order and drops duplicates.
  void SortUnique(TXPathNodeSet& Nodes);

private:
  struct TKey {
    uint64_t Major;
    uint32_t Minor;
    bool operator<(const TKey& O) const { return Major != O.Major ? Major < O.Major : Minor < O.Minor; }
  };
  TKey KeyOf(const TXPathNode& N);
  uint64_t Ordinal(const TDOMNode* N);
  void NumberTree(const TDOMNode* Root);

  class TTable;
  std::unique_ptr<TTable> FTable;
  uint64_t FNext = 0;
  // The places of attributes and namespace nodes among those of their element, found for all
  // of an element's at once: a set of many attributes of one element sorts in n log n.
  std::unordered_map<const TDOMNode*, uint32_t> FAttributePlaces;
  std::unordered_map<const TDOMNode*, std::unordered_map<const TDOMNode*, uint32_t>> FNamespacePlaces;
};

}  // namespace skarvel
