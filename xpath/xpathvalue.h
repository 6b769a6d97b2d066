// The values of XPath expressions: node-sets, booleans, numbers and strings, the conversions
// between them, and the error every failing compilation or evaluation raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dom/node.h"
#include "xmlutils/exception.h"

namespace skarvel {

// A malformed expression or a failed evaluation. Position is the one-based position (in UTF-16
// units) in the expression of the part at fault; the message names it.
class EXPathError : public Exception {
public:
  EXPathError(const std::string& Problem, uint32_t APosition);
  uint32_t Position;
};

// An evaluation stopped by its caller through the cancel flag.
class EXPathCancelled : public Exception {
public:
  EXPathCancelled() : Exception("XPath evaluation cancelled") {}
};

// A node of XPath's data model. Every kind but the namespace node is a DOM node: a text node is
// the first DOM node of a run of adjacent text and CDATA nodes. The DOM has no namespace nodes:
// a namespace node is its element (Owner) with the xmlns attribute that binds its prefix there,
// or with no attribute for the xml prefix, which is bound everywhere.
struct TXPathNode {
  TDOMNode* Node = nullptr;   // the node, or the declaring attribute of a namespace node
  TDOMNode* Owner = nullptr;  // the element of a namespace node; nothing otherwise

  bool IsNamespace() const { return Owner != nullptr; }
  bool operator==(const TXPathNode& O) const { return Node == O.Node && Owner == O.Owner; }
};

// Nodes in document order without duplicates, once an expression has produced them.
using TXPathNodeSet = std::vector<TXPathNode>;

enum TXPathValueKind { xvNodeSet, xvBoolean, xvNumber, xvString };

class TXPathValue {
public:
  TXPathValue() : FKind(xvString) {}
  explicit TXPathValue(TXPathNodeSet Nodes) : FKind(xvNodeSet), FNodes(std::move(Nodes)) {}
  explicit TXPathValue(bool B) : FKind(xvBoolean), FBoolean(B) {}
  explicit TXPathValue(double N) : FKind(xvNumber), FNumber(N) {}
  explicit TXPathValue(DOMString S) : FKind(xvString), FString(std::move(S)) {}

  TXPathValueKind Kind() const { return FKind; }
  const TXPathNodeSet& Nodes() const { return FNodes; }
  TXPathNodeSet& Nodes() { return FNodes; }
  // The string of a string value.
  const DOMString& String() const { return FString; }

  // The conversions of the boolean(), number() and string() functions.
  bool AsBoolean() const;
  double AsNumber() const;
  DOMString AsString() const;

private:
  TXPathValueKind FKind;
  bool FBoolean = false;
  double FNumber = 0;
  DOMString FString;
  TXPathNodeSet FNodes;
};

// A number as string() writes it: NaN, Infinity, -Infinity, integers without a decimal point,
// others in plain decimal notation with as few digits as tell the number apart; -0 is "0".
DOMString XPathNumberToString(double N);
// A string as number() reads it: optional whitespace, an optional minus, digits with an
// optional decimal point, optional whitespace; anything else is NaN.
double XPathStringToNumber(std::u16string_view S);

}  // namespace skarvel
