// Validating loads of a document in memory, with each validity error and the fatal error as
// "line:column message".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loadhelper.h"

namespace skarvel::testing {

// What a validating load reported: each validity error as "line:column message", and the
// fatal error, if any, in the same form.
struct TValidation {
  std::vector<std::string> Errors;
  std::string Fatal;
  std::unique_ptr<TXMLDocument> Doc;
};

inline TValidation Validate(const std::string& Xml, TDOMParseOptions Options = {}) {
  TValidation V;
  TDOMParser Parser;
  Options.Validate = true;
  Parser.Options = Options;
  Parser.OnError = [&](EXMLReadError& E) {
    if (E.FSeverity == esError)
      V.Errors.push_back(std::to_string(E.FLine) + ":" + std::to_string(E.FLinePos) + " " + E.FErrorMessage);
  };
  TMemoryStream Stream(Xml);
  TXMLDocument* Doc = nullptr;
  try {
    Parser.ParseStream(Stream, "file:///t.xml", Doc);
  } catch (const EXMLReadError& E) {
    V.Fatal = std::to_string(E.FLine) + ":" + std::to_string(E.FLinePos) + " " + E.FErrorMessage;
  }
  V.Doc.reset(Doc);
  return V;
}

}  // namespace skarvel::testing
