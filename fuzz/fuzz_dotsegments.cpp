// Dot-segment removal and reference resolution against the model of RFC 3986 in
// tests/uriparser/rfc3986.h. The whole input, behind a '/', is a path whose result must equal
// the model's; then the input's bytes pick a base URI and a reference from the alphabet on
// which resolution must equal the model's too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/uriparser/rfc3986.h"
#include "uriparser/uriparser.h"

using namespace skarvel;
using namespace skarvel::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Path = "/" + std::string(reinterpret_cast<const char*>(Data), Size);
  const std::string Expected = ModelRemoveDotSegments(Path);
  RemoveDotSegments(Path);
  if (Path != Expected) abort();

  size_t Next = 0;
  const TPick Pick = [&](size_t N) { return Next < Size ? size_t(Data[Next++]) % N : 0; };
  const std::string Base = MakeBase(Pick);
  const std::string Ref = MakeReference(Pick);
  std::string Result;
  if (!ResolveRelativeURI(Base, Ref, Result) || Result != ModelResolve(Base, Ref)) abort();
  return 0;
}
