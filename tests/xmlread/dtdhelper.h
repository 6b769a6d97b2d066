// Helpers of the DTD and entity tests: reaching the declarations a document's DTD recorded, a
// rendering without attributes, and a temporary folder for external subsets and entities.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "loadhelper.h"
#include "uriparser/uriparser.h"

namespace skarvel::testing {

inline TDTDModel* ModelOf(TXMLDocument* Doc) {
  TDOMDocumentType* DT = Doc ? Doc->GetDocType() : nullptr;
  return DT ? DT->GetModel() : nullptr;
}

// The declaration hung on an element name of the document, or null.
inline TElementDecl* ElementDeclOf(TXMLDocument* Doc, const DOMString& Name) {
  PHashItem Item = Doc->GetNames()->Find(Name.data(), Name.size());
  return Item ? static_cast<TElementDecl*>(Item->Data) : nullptr;
}

inline TEntityDecl* EntityDeclOf(TXMLDocument* Doc, const DOMString& Name) {
  TDTDModel* M = ModelOf(Doc);
  return M ? static_cast<TEntityDecl*>(M->GetEntities()->Get(Name.data(), Name.size())) : nullptr;
}

// Like Render, without the attributes of elements: the content of entity references, and the
// copies of it, stand out.
inline std::string RenderDeep(TDOMNode* Doc) {
  std::string Out;
  if (Doc)
    RenderChildren(Doc, Out, false);
  return Out;
}

// A folder of its own under the test temporary directory, removed with the fixture.
class TTempFolder {
public:
  TTempFolder() {
    std::string Pattern = ::testing::TempDir() + "skarvel_dtd_XXXXXX";
    char* P = ::mkdtemp(Pattern.data());
    if (!P)
      throw std::runtime_error("cannot create a temporary folder");
    FPath = P;
  }
  ~TTempFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Writes Bytes to the relative path Name (folders are created) and returns the full path.
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    std::filesystem::path P = std::filesystem::path(FPath) / Name;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Bytes;
    return P.string();
  }
  std::string Path(const std::string& Name) const { return FPath + "/" + Name; }
  std::string URI(const std::string& Name) const { return FilenameToURI(Path(Name)); }

private:
  std::string FPath;
};

// Loads the file Name of the folder with the given options, collecting reports.
inline TCollected LoadFileCollecting(const TTempFolder& Folder, const std::string& Name,
                                     TDOMParseOptions Options = {}) {
  std::ifstream In(Folder.Path(Name), std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  return LoadCollecting(Bytes, Options, Folder.URI(Name));
}

}  // namespace skarvel::testing
