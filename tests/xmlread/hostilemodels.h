// Documents whose content models are built to make child-by-child matching expensive: two
// nested deeply (around one choice, and with a later sibling at every level), and two that
// are ambiguous (a child fits many places of the model at once). Shared by the hostile-input tests and the validation benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace skarvel::testing {

// Root r with the model ((...(x0|...|x[Names-1])...))* inside Depth groups that add nothing,
// and Children children cycling through the names: valid.
inline std::string DeepChoiceDocument(int64_t Depth, int64_t Names, int64_t Children) {
  std::string Xml = "<!DOCTYPE r [<!ELEMENT r (" + std::string(size_t(Depth), '(');
  for (int64_t I = 0; I < Names; ++I)
    Xml += (I ? "|x" : "x") + std::to_string(I);
  Xml += std::string(size_t(Depth), ')') + ")*>\n";
  for (int64_t I = 0; I < Names; ++I)
    Xml += "<!ELEMENT x" + std::to_string(I) + " EMPTY>\n";
  Xml += "]>\n<r>";
  for (int64_t I = 0; I < Children; ++I)
    Xml += "<x" + std::to_string(I * 7919 % Names) + "/>";
  return Xml + "</r>\n";
}

// Root r with the model (a?,a?,...) of Parts optional parts, and Children children a: valid
// when there are no more children than parts.
inline std::string OptionalRunDocument(int64_t Parts, int64_t Children) {
  std::string Xml = "<!DOCTYPE r [<!ELEMENT r (";
  for (int64_t I = 0; I < Parts; ++I)
    Xml += I ? ",a?" : "a?";
  Xml += ")>\n<!ELEMENT a EMPTY>\n]>\n<r>";
  for (int64_t I = 0; I < Children; ++I)
    Xml += "<a/>";
  return Xml + "</r>\n";
}

// Root r with the model ((a|b)*,a,(a|b),...,(a|b)) of Trailing groups after the a, and
// Children (more than Trailing) children a and b whose (Trailing + 1)-th from the end is an
// a: valid.
inline std::string TrailingChoiceDocument(int64_t Trailing, int64_t Children) {
  std::string Xml = "<!DOCTYPE r [<!ELEMENT r ((a|b)*,a";
  for (int64_t I = 0; I < Trailing; ++I)
    Xml += ",(a|b)";
  Xml += ")>\n<!ELEMENT a EMPTY>\n<!ELEMENT b EMPTY>\n]>\n<r>";
  for (int64_t I = 0; I < Children; ++I)
    Xml += I % 3 && I != Children - 1 - Trailing ? "<b/>" : "<a/>";
  return Xml + "</r>\n";
}

// Root r holding Children elements e, each with two children: a, then one of the b's. The
// model of e nests Depth groups that each add a later sibling:
// (((((a,b0?)|z0),b1?)|z1),...,b[Depth-1]?): valid.
inline std::string NestedSiblingsDocument(int64_t Depth, int64_t Children) {
  std::string Model = "(a,b0?)";
  for (int64_t I = 1; I < Depth; ++I)
    Model = "((" + Model + "|z" + std::to_string(I) + "),b" + std::to_string(I) + "?)";
  std::string Xml = "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e " + Model + ">\n<!ELEMENT a EMPTY>\n";
  for (int64_t I = 0; I < Depth; ++I)
    Xml += "<!ELEMENT b" + std::to_string(I) + " EMPTY><!ELEMENT z" + std::to_string(I) + " EMPTY>\n";
  Xml += "]>\n<r>";
  for (int64_t I = 0; I < Children; ++I)
    Xml += "<e><a/><b" + std::to_string(I * 7919 % Depth) + "/></e>";
  return Xml + "</r>\n";
}

}  // namespace skarvel::testing
