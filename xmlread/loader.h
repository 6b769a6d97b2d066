// Loading a document: from a file by name or from a byte stream with its base URI. The caller
// owns the document it gets, also the partial one returned when a fatal error ends the parse.
#pragma once

#include <string>

#include "xmlread/parser.h"
#include "xmlread/streams.h"

namespace skarvel {

class TXMLDocument;

// Reads the file with all reader options off. Doc is nullptr when the file cannot be opened
// (EFOpenError); after a parse error it holds the document as far as it was built and the
// EXMLReadError goes on to the caller.
void ReadXMLFile(TXMLDocument*& Doc, const std::string& FileName);
// The same from a stream, which stays the caller's; BaseURI becomes the document's URI and the
// base of relative system identifiers.
void ReadXMLFile(TXMLDocument*& Doc, TStream& Stream, const std::string& BaseURI);

}  // namespace skarvel
