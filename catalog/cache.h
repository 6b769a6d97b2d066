// The catalog files of the process: each is read once, at its first use, and kept; readers
// in several threads share them. Also the default list of catalog files of this platform.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalog/catalogfile.h"

namespace skarvel {

// Reads the catalog file at a file URI; a file that cannot be read or parsed gives a file
// without entries and with a warning.
using TCatalogReader = TCatalogFile (*)(const std::string& URI);

class TCatalogCache {
public:
  static TCatalogCache& Instance();

  // The file at URI, read with Read the first time it is asked for.
  std::shared_ptr<const TCatalogFile> Get(const std::string& URI, TCatalogReader Read);

private:
  std::mutex FLock;
  std::map<std::string, std::shared_ptr<const TCatalogFile>> FFiles;
};

// The catalog files to use when none are named: those of the environment variable
// XML_CATALOG_FILES when it is set (file names or URIs separated by spaces; an empty value
// means none), otherwise /etc/xml/catalog when that file exists. Given as absolute URIs.
std::vector<std::string> DefaultCatalogFiles();

// A catalog file given by its name or by a URI, as an absolute URI; a relative file name is
// taken from the current folder.
std::string CatalogFileURI(const std::string& NameOrURI);

}  // namespace skarvel
