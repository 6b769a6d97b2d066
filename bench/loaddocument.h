// Loading the document a benchmark program works on, for the programs that bench/compare runs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dom/dom.h"
#include "xmlread/xmlread.h"

namespace skarvel {

// The document in File, read with no options; on an error its message goes to stderr and the
// program ends with status 1.
inline std::unique_ptr<TXMLDocument> LoadDocumentOrExit(const char* File) {
  TXMLDocument* Raw = nullptr;
  try {
    ReadXMLFile(Raw, File);
  } catch (const std::exception& E) {
    delete Raw;
    std::fprintf(stderr, "%s\n", E.what());
    std::exit(1);
  }
  return std::unique_ptr<TXMLDocument>(Raw);
}

}  // namespace skarvel
