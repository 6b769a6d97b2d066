// Conversion between file names and `file` URIs, under the file-name rules of this platform
// (POSIX: '/' separates, an absolute name begins with '/') or of Windows (backslashes and
// drive letters).
#pragma once

#include <string>
#include <string_view>

namespace skarvel {

enum TFileNameRules { frPosix, frWindows };
inline constexpr TFileNameRules frNative = frPosix;

// False for a scheme other than "file", for a host other than "localhost", and for a name
// that would contain a NUL byte.
bool URIToFilename(std::string_view URI, std::string& FileName, TFileNameRules Rules = frNative);

std::string FilenameToURI(std::string_view FileName, TFileNameRules Rules = frNative);

}  // namespace skarvel
