// The viewer's command line: the options read, and the program's answers to them, which come
// before any window (no display needed).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/commandline.h"

namespace skarvel {
namespace {

// Tests the viewer's command line at two levels. The first test feeds argument lists straight to
// the parser and compares the action, file names and error text it returns. The second goes
// through RunViewer, which starts the built program in a shell and hands back its exit status and
// output in a TRun, so the answers are checked as a user would see them.
TEST(ViewerCommandLine, OptionsFileNamesAndTheEndOfOptions) {
  struct TCase {
    std::vector<std::string> Args;
    TCommandAction Action;
    std::vector<std::string> FileNames;
    std::string Error;
  };
  // Only the first -- ends the options: {"a.xml", "--", "--"} yields the file names a.xml and --.
  // An empty argument is kept as a file name.
  const TCase Cases[] = {
      {{}, caOpen, {}, ""},
      {{"a.xml", "b.xml"}, caOpen, {"a.xml", "b.xml"}, ""},
      {{"--help"}, caHelp, {}, ""},
      {{"a.xml", "--version"}, caVersion, {"a.xml"}, ""},
      {{"--version", "--bogus"}, caVersion, {}, ""},  // the first option answers
      {{"--bogus", "--help"}, caUsageError, {}, "unknown option '--bogus'"},
      {{"-h"}, caUsageError, {}, "unknown option '-h'"},
      {{"-"}, caUsageError, {}, "unknown option '-'"},
      {{"--", "--help", "-x.xml"}, caOpen, {"--help", "-x.xml"}, ""},
      {{"a.xml", "--", "--"}, caOpen, {"a.xml", "--"}, ""},
      {{""}, caOpen, {""}, ""},
  };
  for (const TCase& Case : Cases) {
    // The brackets make an empty argument visible: it traces as [], while no arguments give an
    // empty trace.
    std::string Trace;
    for (const std::string& Arg : Case.Args)
      Trace += "[" + Arg + "]";
    SCOPED_TRACE(Trace);
    const TCommandLine Line = ParseCommandLine(Case.Args);
    EXPECT_EQ(Line.Action, Case.Action);
    EXPECT_EQ(Line.FileNames, Case.FileNames);
    EXPECT_EQ(Line.Error, Case.Error);
  }
}

struct TRun {
  int Status;
  std::string Out;
};

// Runs the viewer with Args under no display, stdout and stderr together.
TRun RunViewer(const std::string& Args) {
  // With both display variables removed and xcb forced, a program that tried to open a window
  // would fail instead of answering. Args reaches the shell unquoted, so pass plain words only.
  const std::string Command =
      "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " SKARVEL_BINARY_DIR
      "/viewer/skarvel " + Args + " 2>&1";
  FILE* Pipe = popen(Command.c_str(), "r");
  EXPECT_NE(Pipe, nullptr);
  TRun Run{-1, {}};
  if (!Pipe)
    return Run;
  char Buffer[512];
  while (std::size_t Read = std::fread(Buffer, 1, sizeof Buffer, Pipe))
    Run.Out.append(Buffer, Read);
  const int Raw = pclose(Pipe);
  // pclose returns a wait status, not the exit code; a process that did not exit normally gives
  // -1.
  Run.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  return Run;
}

TEST(ViewerCommandLine, TheProgramAnswersHelpVersionAndUnknownOptions) {
  const TRun Help = RunViewer("--help");
  EXPECT_EQ(Help.Status, 0);
  EXPECT_EQ(Help.Out, UsageText());
  for (const char* Option : {"--help", "--version", "--", "FILE"})
    EXPECT_NE(Help.Out.find(Option), std::string::npos) << Option;

  const TRun Version = RunViewer("--version");
  EXPECT_EQ(Version.Status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the Qt version open.
  EXPECT_EQ(Version.Out.rfind("skarvel " SKARVEL_VERSION "\nQt 6.", 0), 0u) << Version.Out;

  const TRun Unknown = RunViewer("-x.xml");
  EXPECT_EQ(Unknown.Status, UsageErrorStatus);
  EXPECT_EQ(Unknown.Out, "skarvel: unknown option '-x.xml'\nTry 'skarvel --help'.\n");
}

}  // namespace
}  // namespace skarvel
