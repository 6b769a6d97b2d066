// Opening a file in the source view next to loading its tree: the time to map and index the
// file, its memory, and the time to colour every line once (what a jump to the end costs the
// first time), against ReadXMLFile of the same file.
//
//   bench_viewer_source [FILE]
//
// Without a file it uses bench-corpus/records-100M.xml (see bench_xmlread_watch).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "viewer/sourcetext.h"
#include "viewer/syntax.h"
#include "xmlread/xmlread.h"

using namespace skarvel;

namespace {

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

long ResidentKB() {
  FILE* F = std::fopen("/proc/self/statm", "r");
  long Pages = 0, Resident = 0;
  if (F) {
    if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2)
      Resident = 0;
    std::fclose(F);
  }
  return Resident * 4;
}

}  // namespace

int main(int argc, char** argv) {
  std::string File = argc > 1 ? argv[1] : "bench-corpus/records-100M.xml";
  long Before = ResidentKB();
  auto Start = std::chrono::steady_clock::now();
  TSourceText Text;
  Text.LoadFile(File);
  double Open = Seconds(Start);
  long After = ResidentKB();
  double MB = double(Text.Size()) / 1e6;
  std::printf("%s, %.1f MB, %lld lines\n", File.c_str(), MB, static_cast<long long>(Text.LineCount()));
  std::printf("  source view open (map and index)  %8.3f s   memory %.1f MB (%.2f x the file; index %.1f MB)\n",
              Open, double(After - Before) / 1e3, double(After - Before) * 1e3 / double(Text.Size()),
              double(Text.IndexBytes()) / 1e6);
  Start = std::chrono::steady_clock::now();
  TSyntaxState S;
  std::vector<TSyntaxRun> Runs;
  for (int64_t L = 1; L <= Text.LineCount(); ++L)
    S = ColourLine(Text.LineText(L), S, Runs);
  std::printf("  colouring every line once         %8.3f s\n", Seconds(Start));
  Start = std::chrono::steady_clock::now();
  TXMLDocument* Doc = nullptr;
  ReadXMLFile(Doc, File);
  double Load = Seconds(Start);
  delete Doc;
  std::printf("  tree load (ReadXMLFile)           %8.3f s\n", Load);
  return 0;
}
