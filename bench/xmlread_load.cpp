// Loading whole documents through ReadXMLFile: throughput in MB/s of file bytes and the peak
// resident memory of a process that loads one document.
//
//   bench_xmlread_load [FILE...]
//
// Without files it loads the records, text and attribute-heavy documents of the generated
// corpus in ./xmlread-corpus, making it first with ../shared/bench/gen_corpus.py (scale 0.2:
// documents of 0.2, 4 and 20 MB) when it is missing. Each file is loaded in a child process of
// its own, so that the reported peak memory is that document's alone.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "dom/dom.h"
#include "xmlread/xmlread.h"

using namespace skarvel;

namespace {

const char* const CorpusDir = "xmlread-corpus";

std::vector<std::string> DefaultFiles() {
  GenerateCorpusOnce(CorpusDir, "0.2");
  std::vector<std::string> Files;
  for (const char* Kind : {"records", "records-utf16", "text", "ns"})
    for (const char* Size : {"200K", "4M", "20M"})
      Files.push_back(std::string(CorpusDir) + "/" + Kind + "-" + Size + ".xml");
  Files.push_back(std::string(CorpusDir) + "/deep-100k.xml");
  return Files;
}

struct TResult {
  double Seconds = -1;  // best time of one load; negative when loading failed
  long PeakKB = 0;      // resident peak after the first load
  // Loaded attributes and lone text children stay packed until asked for: the best time of
  // walking the whole tree once after a load, asking every element for its attributes, and
  // the resident peak after doing so.
  double AttrSeconds = 0;
  long AttrPeakKB = 0;
};

long PeakKB() {
  struct rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

// Walks the document in order through the child links, asking every element for its
// attributes: every node of the document is then made.
void MakeEveryNode(TXMLDocument* Doc) {
  TDOMNode* Node = Doc->GetDocumentElement();
  while (Node != nullptr) {
    if (Node->GetNodeType() == ELEMENT_NODE)
      Node->GetAttributes();
    if (TDOMNode* Child = Node->GetFirstChild()) {
      Node = Child;
      continue;
    }
    while (Node != nullptr && Node->GetNextSibling() == nullptr)
      Node = Node->GetParentNode();
    if (Node != nullptr)
      Node = Node->GetNextSibling();
  }
}

// Loads the file until about a second has passed (at least three times).
TResult BestLoadTime(const std::string& FileName) {
  using Clock = std::chrono::steady_clock;
  TResult R;
  double Best = 1e30, BestAttr = 1e30, Total = 0;
  for (int Run = 0; Run < 3 || (Total < 1.0 && Run < 50); ++Run) {
    TXMLDocument* Raw = nullptr;
    auto Start = Clock::now();
    try {
      ReadXMLFile(Raw, FileName);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s: %s\n", FileName.c_str(), E.what());
      delete Raw;
      return R;
    }
    double T = std::chrono::duration<double>(Clock::now() - Start).count();
    if (Run == 0)
      R.PeakKB = PeakKB();
    auto AttrStart = Clock::now();
    MakeEveryNode(Raw);
    double AttrT = std::chrono::duration<double>(Clock::now() - AttrStart).count();
    if (Run == 0)
      R.AttrPeakKB = PeakKB();
    delete Raw;  // releasing the document is not part of loading it
    Best = std::min(Best, T);
    BestAttr = std::min(BestAttr, AttrT);
    Total += T + AttrT;
  }
  R.Seconds = Best;
  R.AttrSeconds = BestAttr;
  return R;
}

// Runs one file in a child; the child reports its figures through a pipe.
void Measure(const std::string& FileName) {
  struct stat St;
  if (stat(FileName.c_str(), &St) != 0) {
    std::fprintf(stderr, "%s: missing\n", FileName.c_str());
    return;
  }
  int Pipe[2];
  if (pipe(Pipe) != 0)
    return;
  pid_t Child = fork();
  if (Child == 0) {
    close(Pipe[0]);
    TResult R = BestLoadTime(FileName);
    ssize_t Written = write(Pipe[1], &R, sizeof R);
    _exit(Written == sizeof R ? 0 : 1);
  }
  close(Pipe[1]);
  TResult R;
  if (read(Pipe[0], &R, sizeof R) != sizeof R)
    R.Seconds = -1;
  close(Pipe[0]);
  int Status;
  waitpid(Child, &Status, 0);
  double T = R.Seconds;
  double MB = double(St.st_size) / 1e6;
  double PeakMB = double(R.PeakKB) / 1024.0;
  std::string Name = std::filesystem::path(FileName).filename().string();
  if (T < 0)
    std::printf("%-26s %9.2f MB   failed\n", Name.c_str(), MB);
  else
    std::printf("%-26s %9.2f MB %9.1f ms %8.1f MB/s   peak %8.1f MB (%.1f x file)   %9.1f ms  peak %8.1f MB\n",
                Name.c_str(), MB, T * 1e3, MB / T, PeakMB, PeakMB / std::max(MB, 1e-9), R.AttrSeconds * 1e3,
                double(R.AttrPeakKB) / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Files(argv + 1, argv + argc);
  if (Files.empty())
    Files = DefaultFiles();
  std::printf("%-26s %12s %12s %13s   %-28s %s\n", "document", "size", "best load", "throughput", "peak memory",
              "then every node made, peak");
  for (const std::string& F : Files)
    Measure(F);
  return 0;
}
