// The URI functions on arbitrary bytes: the input is split at its first newline into a base
// and a reference. Parsing may refuse a malformed port (EConvertError); anything else must
// succeed, and a file name must survive the trip to a URI and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "uriparser/uriparser.h"
#include "xmlutils/strutils.h"

using namespace skarvel;

namespace {

void ParseAndBuild(std::string_view S) {
  try {
    TURI U = ParseURI(S);
    std::string Built = EncodeURI(U);
    ParseURI(Built, "http", 80);
  } catch (const EConvertError&) {
  }
}

// A name the round trip must give back: absolute, without NUL and without the "." and ".."
// segments and empty segments that a URI normalises away.
bool PlainAbsoluteName(const std::string& Name) {
  if (Name.empty() || Name[0] != '/' || Name.find('\0') != std::string::npos) return false;
  size_t Start = 1;
  while (Start <= Name.size()) {
    size_t End = Name.find('/', Start);
    if (End == std::string::npos) End = Name.size();
    std::string_view Seg(Name.data() + Start, End - Start);
    if ((Seg.empty() && End != Name.size()) || Seg == "." || Seg == "..") return false;
    Start = End + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string In(reinterpret_cast<const char*>(Data), Size);
  size_t Cut = In.find('\n');
  std::string Base = In.substr(0, Cut);
  std::string Rel = Cut == std::string::npos ? std::string() : In.substr(Cut + 1);

  ParseAndBuild(Base);
  ParseAndBuild(Rel);
  std::string Unescaped = Unescape(In);
  std::string Escaped = Escape(In, PathSafeChars);
  if (Unescape(Escaped) != In) abort();
  std::string Path = Rel;
  RemoveDotSegments(Path);

  std::string Result;
  try {
    ResolveRelativeURI(Base, Rel, Result);
    DOMString Result16;
    ResolveRelativeURI(UTF8ToUTF16(Base), UTF8ToUTF16(Rel), Result16);
  } catch (const EConvertError&) {
  }

  for (TFileNameRules Rules : {frPosix, frWindows}) {
    std::string Name;
    try {
      URIToFilename(In, Name, Rules);
    } catch (const EConvertError&) {
    }
    std::string URI = FilenameToURI(Base, Rules);
    if (Rules == frPosix && PlainAbsoluteName(Base)) {
      std::string Back;
      if (!URIToFilename(URI, Back, frPosix) || Back != Base) abort();
    }
  }
  return 0;
}
