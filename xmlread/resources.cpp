// Catalog lookups for the reader, the files external entities may be read from, and reading
// catalog files.
#include "xmlread/resources.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dom/dom.h"
#include "uriparser/uriparser.h"
#include "xmlread/loader.h"
#include "xmlread/streams.h"

namespace skarvel {

namespace {

// The name with symbolic links and "." and ".." resolved, or empty with errno set.
std::string RealPath(const std::string& FileName) {
  char* Real = ::realpath(FileName.c_str(), nullptr);
  if (!Real)
    return {};
  std::string Result = Real;
  std::free(Real);
  return Result;
}

bool IsUnder(const std::string& Path, std::string_view Folder) {
  return Path.size() > Folder.size() && Path.compare(0, Folder.size(), Folder) == 0 && Path[Folder.size()] == '/';
}

// The kernel's views of processes, devices and drivers: reading them gives away the state of
// the process and the machine, and some never end.
bool IsSystemView(const std::string& RealName) {
  return IsUnder(RealName, "/proc") || IsUnder(RealName, "/sys") || IsUnder(RealName, "/dev");
}

}  // namespace

TResourceAccess::TResourceAccess(const TDOMParser* Parser, const DOMString& DocumentURI)
    : FPolicy(Parser ? Parser->Options.External : epAll) {
  if (FPolicy == epBelow) {
    std::string FileName;
    if (URIToFilename(UTF16ToUTF8(DocumentURI), FileName)) {
      const size_t Slash = FileName.rfind('/');
      const std::string Folder = RealPath(Slash == std::string::npos ? "." : FileName.substr(0, Slash + 1));
      FFolder = Folder;  // nothing is below a folder that cannot be found
    }
  }
  if (FPolicy == epNone)
    return;
  std::vector<std::string> Files;
  if (Parser && Parser->Options.CatalogFiles) {
    for (const std::string& F : *Parser->Options.CatalogFiles)
      Files.push_back(CatalogFileURI(F));
  } else {
    Files = DefaultCatalogFiles();
  }
  if (!Files.empty())
    FCatalogs.emplace(std::move(Files), [](const std::string& URI) {
      return TCatalogCache::Instance().Get(URI, &ReadCatalogFile);
    });
}

std::optional<DOMString> TResourceAccess::CatalogLookup(const DOMString& PublicID, const DOMString& SystemID,
                                                        std::vector<std::string>& NewWarnings) {
  if (!FCatalogs)
    return std::nullopt;
  std::vector<std::string> Warnings;
  std::optional<std::string> Mapped = FCatalogs->ResolveExternalID(UTF16ToUTF8(PublicID), UTF16ToUTF8(SystemID), Warnings);
  for (std::string& W : Warnings)
    if (FirstWarning(W))
      NewWarnings.push_back(std::move(W));
  if (!Mapped)
    return std::nullopt;
  return UTF8ToUTF16(*Mapped);
}

// The name is resolved first and the resolved name opened, without following a link at its
// end: what is checked is what is read.
int TResourceAccess::Open(const std::string& FileName, bool FromCatalog, std::string& Reason) const {
  if (FPolicy == epNone) {
    Reason = "external resources are not read";
    return -1;
  }
  const std::string Real = RealPath(FileName);
  if (Real.empty()) {
    Reason = std::strerror(errno);
    return -1;
  }
  if (IsSystemView(Real)) {
    Reason = "files under /proc, /sys and /dev are not read";
    return -1;
  }
  if (FPolicy == epBelow && !FromCatalog && (FFolder.empty() || !(FFolder == "/" || IsUnder(Real, FFolder)))) {
    Reason = "it is outside the document's folder";
    return -1;
  }
  // Opened without blocking and tested through the handle: a FIFO or device would block or
  // never end, and nothing can be swapped in between.
  const int Handle = ::open(Real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (Handle < 0) {
    Reason = std::strerror(errno);
    return -1;
  }
  struct stat Info;
  struct statfs FS;
  if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    Reason = "it is not a regular file";
  } else if (::fstatfs(Handle, &FS) == 0 && (FS.f_type == PROC_SUPER_MAGIC || FS.f_type == SYSFS_MAGIC)) {
    Reason = "files under /proc, /sys and /dev are not read";  // such a file system mounted elsewhere
  } else {
    ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    return Handle;
  }
  ::close(Handle);
  return -1;
}

TCatalogFile ReadCatalogFile(const std::string& URI) {
  TCatalogFile Empty;
  Empty.URI = URI;
  std::string FileName;
  if (!URIToFilename(URI, FileName)) {
    Empty.Warnings.push_back("Catalog '" + URI + "' is not read: it is not a local file");
    return Empty;
  }
  struct stat Info;
  const bool Found = ::stat(FileName.c_str(), &Info) == 0;
  if (!Found || !S_ISREG(Info.st_mode)) {
    Empty.Warnings.push_back("Catalog '" + URI + "' is not read: " +
                             (Found ? "it is not a regular file" : std::strerror(errno)));
    return Empty;
  }
  TDOMParser Parser;
  Parser.Options.Namespaces = true;
  Parser.Options.External = epNone;
  Parser.Options.CatalogFiles.emplace();
  TXMLDocument* Raw = nullptr;
  std::string Error;
  try {
    Parser.ParseFile(FileName, Raw);
  } catch (const Exception& E) {
    Error = E.what();
  }
  std::unique_ptr<TXMLDocument> Doc(Raw);
  if (!Error.empty()) {
    Empty.Warnings.push_back("Catalog '" + URI + "' is not read: " + Error);
    return Empty;
  }
  return CatalogFromDocument(*Doc, URI);
}

}  // namespace skarvel
