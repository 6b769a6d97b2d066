// Reading the viewer's command line.
#include "viewer/commandline.h"

namespace skarvel {

// Sorts the arguments in one pass from left to right; the first help, version or unknown option
// ends it at once. For "a.xml --help -x" the result is caHelp with a.xml already in FileNames, and
// "-x" is not looked at.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
  TCommandLine Result;
  bool Options = true;
  for (const std::string& Arg : Args) {
    if (Options && Arg == "--") {
      // Only the first "--" is dropped; a second one is a file name.
      Options = false;
    } else if (Options && Arg == "--help") {
      Result.Action = caHelp;
      return Result;
    } else if (Options && Arg == "--version") {
      Result.Action = caVersion;
      return Result;
    } else if (Options && !Arg.empty() && Arg[0] == '-') {
      // A lone "-" ends up here too, while an empty argument counts as a file name.
      Result.Action = caUsageError;
      Result.Error = "unknown option '" + Arg + "'";
      return Result;
    } else {
      Result.FileNames.push_back(Arg);
    }
  }
  return Result;
}

std::string UsageText() {
  return "Usage: skarvel [OPTION] [--] [FILE]\n"
         "Shows an XML document as a tree, with the name, value and attributes of the node\n"
         "selected in it. FILE is loaded at start-up; further file names are ignored.\n"
         "\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "  --         end of options: a FILE after it may start with '-'\n";
}

std::string VersionText(const std::string& WidgetLibraryVersion) {
  return "skarvel " SKARVEL_VERSION "\nQt " + WidgetLibraryVersion + "\n";
}

}  // namespace skarvel
