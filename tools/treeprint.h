// The node tree as the viewer shows it, as text: one node a line, indented two spaces per
// level below the document, with the node's name, its value when it has one, and for an
// element its attributes in the order of its attribute map. Below a document type come its
// general entities and notations (`!ENTITY e "text"`, `!NOTATION n SYSTEM "n.txt"`).
#pragma once

#include <ostream>
#include <string>

namespace skarvel {

class TDOMDocument;

// Example: `doc`, `  #text "a\nb"`, `  item id="1"`, `  target "data"`. A namespace-aware
// element or attribute has its namespace URI in braces after its name: `p:item{urn:x}`.
// With Positions, each line starts with the position the reader recorded for the node,
// `line:column ` (`- ` for a line without one, such as a declaration).
std::string PrintTree(TDOMDocument* Doc, bool Positions = false);
// The same written line by line, so that a tree whose printed form is far larger than the
// tree itself (a deep one: each line is indented by its depth) needs no memory for it.
void PrintTree(TDOMDocument* Doc, std::ostream& Stream, bool Positions = false);

}  // namespace skarvel
