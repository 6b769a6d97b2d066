// One catalog entry file as the resolver uses it: its entries in document order, each with
// its identifier normalised and its target made absolute, and what was wrong with the file.
#pragma once

#include <string>
#include <vector>

namespace skarvel {

class TXMLDocument;

// The identifier an entry matches: a system identifier, a public identifier or a URI.
enum TCatalogFamily { cfSystem, cfPublic, cfURI };

// How an entry matches its identifier and what it yields.
enum TCatalogRole {
  crExact,     // system, public, uri: the whole identifier; Target is the answer
  crRewrite,   // rewriteSystem, rewriteURI: a prefix; Target replaces it
  crSuffix,    // systemSuffix, uriSuffix: a suffix; Target is the answer
  crDelegate,  // delegateSystem, delegatePublic, delegateURI: a prefix; Target is a catalog
  crNext       // nextCatalog: no identifier (its family is not looked at); Target is a catalog
};

struct TCatalogEntry {
  TCatalogFamily Family;
  TCatalogRole Role;
  std::string Match;   // normalised like the identifiers it is compared with
  std::string Target;  // an absolute URI
  bool PreferPublic;   // the prefer setting in force where the entry stands
};

struct TCatalogFile {
  std::string URI;
  std::vector<TCatalogEntry> Entries;
  std::vector<std::string> Warnings;  // each a message naming the file
};

inline constexpr const char* CatalogNamespace = "urn:oasis:names:tc:entity:xmlns:xml:catalog";

// The entries of a catalog document read with namespace processing. Entries of unknown kind
// and elements of other namespaces are passed over; an entry lacking what it needs is left
// out with a warning, and so is a document whose root is not a catalog.
TCatalogFile CatalogFromDocument(TXMLDocument& Doc, const std::string& URI);

}  // namespace skarvel
