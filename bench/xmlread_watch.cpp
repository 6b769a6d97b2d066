// What watching a load costs: the time to load one file with no parser options, with a
// progress handler and a cancel flag set, and with node positions recorded.
//
//   bench_xmlread_watch [FILE [ROUNDS]]
//
// Without a file it loads bench-corpus/records-100M.xml, made with ../shared/bench/gen_corpus.py
// at scale 1 when missing. The modes are run in turn, ROUNDS times (default 5); the best time
// of each is reported with its cost over the plain load.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/corpus.h"
#include "dom/dom.h"
#include "xmlread/xmlread.h"

using namespace skarvel;

namespace {

std::string DefaultFile() {
  GenerateCorpusOnce("bench-corpus", "1");
  return "bench-corpus/records-100M.xml";
}

enum TMode { mPlain, mWatched, mPositions, mCount };
const char* const ModeNames[mCount] = {"plain", "progress and cancel", "positions"};

double LoadOnce(const std::string& File, TMode Mode) {
  std::atomic<bool> Cancel{false};
  int64_t LastBytes = 0;
  TDOMParser Parser;
  if (Mode == mWatched) {
    Parser.Options.Cancel = &Cancel;
    Parser.Options.OnProgress = [&](int64_t Bytes) { LastBytes = Bytes; };
  }
  Parser.Options.RecordPositions = Mode == mPositions;
  auto Start = std::chrono::steady_clock::now();
  TXMLDocument* Doc = nullptr;
  Parser.ParseFile(File, Doc);
  delete Doc;
  auto End = std::chrono::steady_clock::now();
  if (Mode == mWatched && LastBytes != int64_t(std::filesystem::file_size(File)))
    std::fprintf(stderr, "progress ended at %lld bytes\n", static_cast<long long>(LastBytes));
  return std::chrono::duration<double>(End - Start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string File = argc > 1 ? argv[1] : DefaultFile();
  int Rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  double Best[mCount];
  for (double& B : Best)
    B = 1e30;
  for (int R = 0; R < Rounds; ++R)
    for (int M = 0; M < mCount; ++M)
      Best[M] = std::min(Best[M], LoadOnce(File, TMode(M)));
  double MB = double(std::filesystem::file_size(File)) / 1e6;
  std::printf("%s, %.1f MB, best of %d\n", File.c_str(), MB, Rounds);
  for (int M = 0; M < mCount; ++M)
    std::printf("  %-20s %8.3f s  %7.1f MB/s  %+6.2f %%\n", ModeNames[M], Best[M], MB / Best[M],
                (Best[M] / Best[mPlain] - 1) * 100);
  return 0;
}
