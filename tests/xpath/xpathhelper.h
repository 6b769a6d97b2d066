// Loading small documents from text and writing XPath results compactly: a node-set as the
// paths of its nodes separated by spaces, any other value as its string().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dom/dom.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"
#include "xpath/xpath.h"

namespace skarvel::testing {

inline std::unique_ptr<TXMLDocument> Load(const std::string& Xml, const TDOMParseOptions& Options = {}) {
  TDOMParser Parser;
  Parser.Options = Options;
  TMemoryStream Stream(Xml);
  TXMLDocument* Doc = nullptr;
  try {
    Parser.ParseStream(Stream, "file:///t.xml", Doc);
  } catch (...) {
    delete Doc;
    throw;
  }
  return std::unique_ptr<TXMLDocument>(Doc);
}

inline TDOMParseOptions WithNamespaces() {
  TDOMParseOptions O;
  O.Namespaces = true;
  return O;
}

inline std::string Render(const TXPathValue& V) {
  if (V.Kind() != xvNodeSet)
    return UTF16ToUTF8(V.AsString());
  TNodePathBuilder Paths;
  std::string Out;
  for (const TXPathNode& N : V.Nodes()) {
    if (!Out.empty())
      Out += ' ';
    Out += UTF16ToUTF8(N.IsNamespace() ? Paths.GetPath(N.Owner) + u"/namespace::" + XNamespacePrefix(N)
                                       : Paths.GetPath(N.Node));
  }
  return Out;
}

// The rendered value of Expr with Context as context node, or the message of the error it raised.
inline std::string Query(TDOMNode* Context, const std::string& Expr, const TXPathNamespaces& NS = {},
                         const TXPathVariables& Vars = {}) {
  try {
    return Render(TXPathExpression(UTF8ToUTF16(Expr), NS).Evaluate(Context, Vars));
  } catch (const EXPathError& E) {
    return E.what();
  }
}

// One row of an expression table: the expression and its rendered result.
struct TCase {
  const char* Expr;
  const char* Expected;
};

inline void ExpectAll(TDOMNode* Context, std::initializer_list<TCase> Cases, const TXPathNamespaces& NS = {}) {
  for (const TCase& C : Cases)
    EXPECT_EQ(Query(Context, C.Expr, NS), C.Expected) << C.Expr;
}

}  // namespace skarvel::testing
