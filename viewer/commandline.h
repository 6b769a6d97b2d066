// The viewer's command line: skarvel [--help | --version] [--] [FILE]. Options come before
// "--"; any other argument starting with "-" is a usage error, so that a mistyped option is
// never taken for a file name. After "--" every argument is a file name.
#pragma once

#include <string>
#include <vector>

namespace skarvel {

enum TCommandAction { caOpen, caHelp, caVersion, caUsageError };

struct TCommandLine {
  TCommandAction Action = caOpen;
  std::vector<std::string> FileNames;  // in the order given; the window loads the first
  std::string Error;                   // for caUsageError: what is wrong, one line
};

// Args are the arguments after the program name.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The text --help prints.
std::string UsageText();
// The text --version prints: the program's version and that of the widget library.
std::string VersionText(const std::string& WidgetLibraryVersion);

// The exit status of a usage error.
constexpr int UsageErrorStatus = 64;

}  // namespace skarvel
