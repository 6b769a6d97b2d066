// Reading a file for the window.
#include "viewer/fileloading.h"

#include "xmlread/xmlread.h"

namespace skarvel {

std::vector<std::string> ReadXMLFileWithWarnings(TXMLDocument*& Doc, const std::string& FileName) {
  std::vector<std::string> Warnings;
  TDOMParser Parser;
  // Fatal errors raise after the handler has seen them, and validity errors do not arise
  // without validation: only the warnings are the handler's to keep.
  Parser.OnError = [&Warnings](EXMLReadError& Error) {
    if (Error.FSeverity == esWarning)
      Warnings.push_back(Error.what());
  };
  Parser.ParseFile(FileName, Doc);
  return Warnings;
}

}  // namespace skarvel
