// The external resources of one document: the XML catalogs that map external identifiers to
// local files, and the policy that decides which files may be opened for external entities
// and the external DTD subset. One serves a reader and the nested readers that fill the
// document's entity nodes.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "xmlread/parser.h"
#include "xmlutils/strutils.h"

namespace skarvel {

class TResourceAccess {
public:
  // DocumentURI is the document's base URI: the folder of the `below` policy is its folder.
  TResourceAccess(const TDOMParser* Parser, const DOMString& DocumentURI);

  // The absolute URI a catalog gives for an external identifier, or nothing. The problems of
  // the catalogs consulted go to NewWarnings, each once for the document.
  std::optional<DOMString> CatalogLookup(const DOMString& PublicID, const DOMString& SystemID,
                                         std::vector<std::string>& NewWarnings);

  // True the first time a warning with this text is given for the document: a text that
  // cannot be read is reported once, however often it is referred to.
  bool FirstWarning(const std::string& Message) { return FWarned.insert(Message).second; }

  // A descriptor open for reading on the regular file FileName, or -1 with the reason in
  // Reason. A file a catalog mapped to (FromCatalog) belongs to the configuration of the user
  // or the system, so the `below` policy does not hold for it; /proc, /sys and /dev are
  // refused whatever the policy, and `none` refuses every file.
  int Open(const std::string& FileName, bool FromCatalog, std::string& Reason) const;

private:
  TExternalPolicy FPolicy;
  std::string FFolder;  // for `below`: the document's folder, resolved; empty when not found
  std::optional<TCatalogResolver> FCatalogs;
  std::set<std::string> FWarned;
};

// Reads a catalog file with this reader: namespaces on, no catalogs and no external
// resources of its own.
TCatalogFile ReadCatalogFile(const std::string& URI);

}  // namespace skarvel
