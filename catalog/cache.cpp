// The process's catalog cache and the default catalog files.
#include "catalog/cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "uriparser/uriparser.h"

namespace skarvel {

TCatalogCache& TCatalogCache::Instance() {
  static TCatalogCache Cache;
  return Cache;
}

// Files are read under the lock: reading a catalog never consults catalogs, and every file is
// read only once, so readers wait at most for the first reading of each.
std::shared_ptr<const TCatalogFile> TCatalogCache::Get(const std::string& URI, TCatalogReader Read) {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FFiles.find(URI);
  if (It == FFiles.end())
    It = FFiles.emplace(URI, std::make_shared<const TCatalogFile>(Read(URI))).first;
  return It->second;
}

std::string CatalogFileURI(const std::string& NameOrURI) {
  // A URI begins with a scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
  size_t Colon = 0;
  auto IsLetter = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); };
  while (Colon < NameOrURI.size() &&
         (IsLetter(NameOrURI[Colon]) || (Colon > 0 && ((NameOrURI[Colon] >= '0' && NameOrURI[Colon] <= '9') ||
                                                       NameOrURI[Colon] == '+' || NameOrURI[Colon] == '-' ||
                                                       NameOrURI[Colon] == '.'))))
    ++Colon;
  if (Colon > 0 && Colon < NameOrURI.size() && NameOrURI[Colon] == ':')
    return NameOrURI;
  if (!NameOrURI.empty() && NameOrURI[0] == '/')
    return FilenameToURI(NameOrURI);
  char* Cwd = ::getcwd(nullptr, 0);
  std::string Folder = Cwd ? Cwd : "";
  std::free(Cwd);
  return FilenameToURI(Folder + "/" + NameOrURI);
}

std::vector<std::string> DefaultCatalogFiles() {
  std::vector<std::string> Files;
  if (const char* Env = std::getenv("XML_CATALOG_FILES")) {
    const std::string List = Env;
    size_t Pos = 0;
    while (Pos < List.size()) {
      const size_t End = std::min(List.find_first_of(" \t\n", Pos), List.size());
      if (End > Pos)
        Files.push_back(CatalogFileURI(List.substr(Pos, End - Pos)));
      Pos = End + 1;
    }
    return Files;
  }
  struct stat Info;
  if (::stat("/etc/xml/catalog", &Info) == 0 && S_ISREG(Info.st_mode))
    Files.push_back("file:///etc/xml/catalog");
  return Files;
}

}  // namespace skarvel
