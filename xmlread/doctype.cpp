// The document type declaration as far as the document level needs it: where one may stand
// and whether the parser settings allow one. Its subsets are not read yet, so a declaration
// that passes these checks ends the parse.
#include "xmlread/reader.h"

namespace skarvel {

void TXMLTextReader::ParseDoctypeDecl() {
  if (FState != rsProlog)
    FatalError("Markup declaration is not allowed here", 0);
  if (FDisallowDoctype)
    FatalError("Document type is prohibited by parser settings", 0);
  FatalError("Document type declarations are not supported yet", 0);
}

}  // namespace skarvel
