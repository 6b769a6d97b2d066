// Parameter-entity references met while skipping whitespace in the DTD.
#include "xmlread/reader.h"

namespace skarvel {

// No parameter entity can be declared yet, so every reference is to an undeclared one: a
// validity error at the '%', after which declarations are recorded only in a standalone
// document.
void TXMLTextReader::StartPE() {
  ValidationErrorWithName("Undefined parameter entity '%s' referenced", FNameBuf.Length + 2);
  FDeclsActive = FStandalone;
}

}  // namespace skarvel
