// Conversion between file names and `file` URIs.
#include "uriparser/filenames.h"

#include "uriparser/uri.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// Bytes of a file name that ParseURI would otherwise take for a fragment, a query or an
// escape, and on POSIX the colon, which would stop its search for the last segment.
constexpr TSysCharSet PosixNameSafe = TSysCharSet("%#?:", false).Complement();
constexpr TSysCharSet WindowsNameSafe = TSysCharSet("%#?", false).Complement();

bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

}  // namespace

bool URIToFilename(std::string_view URI, std::string& FileName, TFileNameRules Rules) {
  FileName.clear();
  TURI U = ParseURI(URI);
  std::string Name;
  if (SameText(U.Scheme, "file")) {
    // A file on another host is not one of ours to open.
    if (!U.Host.empty() && !SameText(U.Host, "localhost")) return false;
    if (Rules == frWindows && U.Path.size() > 2 && U.Path[0] == '/' && U.Path[2] == ':')
      U.Path.erase(0, 1);
    Name = U.Path + U.Segment;
  } else if (U.Scheme.empty()) {
    Name = U.Path + U.Segment;
  } else {
    return false;
  }
  // An escaped NUL would cut the name short when it reaches the file system.
  if (Name.find('\0') != std::string::npos) return false;
  if (Rules == frWindows)
    for (char& C : Name)
      if (C == '/') C = '\\';
  FileName = std::move(Name);
  return true;
}

std::string FilenameToURI(std::string_view FileName, TFileNameRules Rules) {
  std::string Name(FileName);
  if (Rules == frPosix) {
    bool Absolute = !Name.empty() && Name[0] == '/';
    return (Absolute ? "file://" : "file:") + Escape(Name, PosixNameSafe);
  }
  bool FromRoot = !Name.empty() && Name[0] == '\\';
  bool WithDrive = Name.size() > 2 && IsAsciiLetter(Name[0]) && Name[1] == ':';
  std::string Result = "file:";
  if (FromRoot)
    Result += "//";
  else if (WithDrive)
    Result += "///";
  Result += Escape(Name, WindowsNameSafe);
  for (char& C : Result)
    if (C == '\\') C = '/';
  return Result;
}

}  // namespace skarvel
