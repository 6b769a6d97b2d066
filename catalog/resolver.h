// Resolution through a list of catalog entry files: external identifiers (public and system)
// and URI references are mapped to the URIs the catalogs give for them, following
// nextCatalog and delegation entries in the order the OASIS catalog standard sets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalogfile.h"

namespace skarvel {

// Gives the entries of the catalog file at an absolute URI; a file that cannot be read comes
// back empty, with a warning.
using TCatalogFetch = std::function<std::shared_ptr<const TCatalogFile>(const std::string& URI)>;

class TCatalogResolver {
public:
  TCatalogResolver(std::vector<std::string> CatalogURIs, TCatalogFetch Fetch)
      : FCatalogURIs(std::move(CatalogURIs)), FFetch(std::move(Fetch)) {}

  // The URI for an external identifier (either part may be empty), or nothing when no
  // catalog maps it. Warnings receives what was wrong with the catalogs consulted.
  std::optional<std::string> ResolveExternalID(const std::string& PublicID, const std::string& SystemID,
                                               std::vector<std::string>& Warnings) const;
  // The URI for a URI reference, or nothing.
  std::optional<std::string> ResolveURI(const std::string& URI, std::vector<std::string>& Warnings) const;

private:
  struct TQuery;
  std::optional<std::string> Resolve(TQuery Query, std::vector<std::string>& Warnings) const;

  std::vector<std::string> FCatalogURIs;
  TCatalogFetch FFetch;
};

}  // namespace skarvel
