// The document model driven by the fuzzer's bytes through the interpreter of dominterp.h;
// documents it asks to output are printed as a tree and in canonical form.
#include <cstddef>
#include <cstdint>

#include "dominterp.h"
#include "tools/canonical.h"
#include "tools/treeprint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  skarvel::fuzz::RunProgram(Data, Size, [](skarvel::TDOMDocument* Doc) {
    skarvel::PrintTree(Doc);
    skarvel::WriteCanonical(Doc);
  });
  return 0;
}
