// Helpers of the DTD and entity tests: reaching the declarations a document's DTD recorded, a
// rendering without attributes, and loading a file of a temporary folder with its reports.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "loadhelper.h"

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

// Loads the file Name of the folder with the given options, collecting reports.
inline TCollected LoadFileCollecting(const TTempFolder& Folder, const std::string& Name,
                                     TDOMParseOptions Options = {}) {
  std::ifstream In(Folder.Path(Name), std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  return LoadCollecting(Bytes, Options, Folder.URI(Name));
}

}  // namespace skarvel::testing
