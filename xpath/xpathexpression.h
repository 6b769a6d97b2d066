// A compiled XPath 1.0 expression: parsed once, with the namespace prefixes it may use, then
// evaluated any number of times against context nodes, with variables bound by the caller and
// an optional flag that cancels a long evaluation from another thread.
#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>

#include "dom/node.h"
#include "xpath/xpathsyntax.h"
#include "xpath/xpathvalue.h"

namespace skarvel {

// Variable bindings by name as written after the $.
using TXPathVariables = std::unordered_map<DOMString, TXPathValue>;

class TXPathExpression {
public:
  // Raises EXPathError for a malformed expression, an unknown function, a wrong number of
  // arguments or an unbound prefix.
  explicit TXPathExpression(const DOMString& Text, const TXPathNamespaces& Namespaces = {});

  // Evaluates with Context as context node (position and size 1). A context node that XPath's
  // tree has no place for stands for the nearest node it has: a text node for its whole run,
  // an entity reference for its parent, a document type for its document, a namespace
  // declaration for its element. Raises EXPathError for a type error or an unbound variable,
  // EXPathCancelled once Cancel is set. Reading values may make the document's packed nodes,
  // so the document must not be used by another thread meanwhile.
  TXPathValue Evaluate(TDOMNode* Context, const TXPathVariables& Variables = {},
                       const std::atomic<bool>* Cancel = nullptr) const;

  const DOMString& Text() const { return FText; }

private:
  DOMString FText;
  std::shared_ptr<const TXPathExpr> FRoot;
};

// The prefixes bound at an element (for another node, at its element or the document
// element), default namespace left out: the bindings a query typed against the document may
// be compiled with, so that its names can be written as the document writes them.
TXPathNamespaces XPathNamespacesInScope(TDOMNode* Node);

// Compiles and evaluates in one call.
TXPathValue EvaluateXPath(const DOMString& Text, TDOMNode* Context,
                          const TXPathNamespaces& Namespaces = {},
                          const TXPathVariables& Variables = {});

}  // namespace skarvel
