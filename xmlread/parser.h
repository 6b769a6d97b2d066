// The parser object a reader may be created from: the parse options and the error handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xmlread/readerror.h"

namespace skarvel {

// Which files external entities and the external DTD subset may be read from: any local file,
// only files in the document's folder and below it, or none. Files under /proc, /sys and /dev
// are never read.
enum TExternalPolicy : uint8_t { epAll, epBelow, epNone };

class TDOMParseOptions {
public:
  bool Validate = false;
  bool PreserveWhitespace = false;
  bool ExpandEntities = false;
  bool IgnoreComments = false;
  bool CDataAsText = false;
  bool Namespaces = false;
  bool DisallowDoctype = false;
  bool CanonicalForm = false;
  uint32_t MaxChars = 0;  // character-count limit; 0 for none
  TExternalPolicy External = epAll;
  // The XML catalogs (file names or URIs) that map identifiers to local files; when not set,
  // those of XML_CATALOG_FILES or /etc/xml/catalog. An empty list turns catalogs off.
  std::optional<std::vector<std::string>> CatalogFiles;
  // Watching a load from another thread. OnProgress is called with the bytes of the document
  // read so far, at most once per refill of the document's byte buffer (4096 bytes), on the
  // loading thread. Cancel is read at every refill of any file the load reads; once it is
  // true the load ends with ELoadCancelled, the document built so far going to the caller as
  // after any error.
  std::function<void(int64_t)> OnProgress;
  const std::atomic<bool>* Cancel = nullptr;
  // The document records where each node read from the text starts (GetNodePosition,
  // dom/positions.h).
  bool RecordPositions = false;

  // Canonical form needs every option it is defined over, not just the request for it.
  bool GetCanonical() const {
    return CanonicalForm && ExpandEntities && CDataAsText && Namespaces && PreserveWhitespace;
  }
};

class TXMLDocument;
class TStream;

class TDOMParser {
public:
  TDOMParseOptions Options;
  // Sees every error, fatal or not, before the reader acts on it; may raise to abort.
  std::function<void(EXMLReadError&)> OnError;

  // ReadXMLFile with this parser's options and handler (loader.cpp).
  void ParseFile(const std::string& FileName, TXMLDocument*& Doc);
  void ParseStream(TStream& Stream, const std::string& BaseURI, TXMLDocument*& Doc);
};

}  // namespace skarvel
