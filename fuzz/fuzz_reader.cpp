// The reader on arbitrary bytes. The first byte chooses the options (one bit each, so every
// combination of the main four is reached); the rest is the document. A load must end in a
// document or an EXMLReadError; the document is then printed as a tree and in canonical form
// and released, all under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common.h"
#include "tools/canonical.h"
#include "tools/treeprint.h"

using namespace skarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return -1;
  TDOMParser Parser;
  TDOMParseOptions& O = Parser.Options;
  uint8_t Bits = Data[0];
  O.Validate = Bits & 0x01;
  O.Namespaces = Bits & 0x02;
  O.ExpandEntities = Bits & 0x04;
  O.PreserveWhitespace = Bits & 0x08;
  O.IgnoreComments = Bits & 0x10;
  O.CDataAsText = Bits & 0x20;
  O.CanonicalForm = Bits & 0x40;
  // A limit small enough to be reached by the fuzzer's documents.
  O.MaxChars = (Bits & 0x80) ? 4096 : 0;
  size_t Messages = 0;
  Parser.OnError = [&Messages](EXMLReadError& E) { Messages += std::string(E.what()).size(); };

  TMemoryStream Stream(std::string(reinterpret_cast<const char*>(Data) + 1, Size - 1));
  TXMLDocument* Doc = nullptr;
  try {
    Parser.ParseStream(Stream, fuzz::BaseURI(), Doc);
  } catch (const EXMLReadError&) {
  }
  if (Doc) {
    PrintTree(Doc);
    WriteCanonical(Doc);
  }
  delete Doc;
  return 0;
}
