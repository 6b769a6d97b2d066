// General entity references in content and attribute values, as far as they go while no
// entity can be declared: every reference names an undeclared entity.
#include "xmlread/reader.h"

namespace skarvel {

// The reference, "&name;", has just been read; the error points at its "&".
TEntityDecl* TXMLTextReader::EntityCheck(bool /*NoExternals*/) {
  FatalError("Reference to undefined entity '%s'", {UTF16ToUTF8(NameBufView())}, FNameBuf.Length + 2);
}

void TXMLTextReader::HandleEntityStart() {
  FCurrNode = &FNodeStack[size_t(FNesting) + 1];
  FCurrNode->FNodeType = ntEntityReference;
  FCurrNode->FQName = FNameTable->FindOrAdd(FNameBuf.Buffer, size_t(FNameBuf.Length));
  FCurrNode->FValueStart = nullptr;
  FCurrNode->FValueLength = 0;
}

void TXMLTextReader::HandleEntityEnd() {
  ContextPop(true);
  if (FNesting > 0)
    --FNesting;
  FCurrNode = &FNodeStack[size_t(FNesting) + 1];
  FCurrNode->FNodeType = ntEndEntity;
}

}  // namespace skarvel
