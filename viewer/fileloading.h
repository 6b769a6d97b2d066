// How the window reads a file: the reader's default options, through a parser whose error
// handler keeps the warnings the reader goes on after, so that the window can show them.
#pragma once

#include <string>
#include <vector>

namespace skarvel {

class TXMLDocument;

// ReadXMLFile(Doc, FileName), giving the message of each warning in the order reported.
std::vector<std::string> ReadXMLFileWithWarnings(TXMLDocument*& Doc, const std::string& FileName);

}  // namespace skarvel
