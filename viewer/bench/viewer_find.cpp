// Finding and copying on a large document, as the viewer does them.
//
//   bench_viewer_find [benchmark options] [FILE]
//
// FILE defaults to records-100M.xml of the generated corpus in ./viewer-corpus, made first with
// ../shared/bench/gen_corpus.py when missing. The document is loaded once and walked once the
// way the viewer's tree walks it. FindAll searches every node for a word that occurs in few of
// them (the cost of one whole pass), FindCommon for one that occurs in most; each reports the
// hits and the nodes per second. CopyRoot writes the root element as XML text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dom/dom.h"
#include "viewer/finder.h"
#include "xmlread/xmlread.h"

namespace skarvel {
namespace {

std::string FileName = "viewer-corpus/records-100M.xml";

TXMLDocument* Document() {
  static std::unique_ptr<TXMLDocument> Doc = [] {
    if (!std::filesystem::exists(FileName)) {
      const std::filesystem::path Generator =
          std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
          "shared" / "bench" / "gen_corpus.py";
      const std::string Cmd = "python3 '" + Generator.string() + "' viewer-corpus 1";
      std::fprintf(stderr, "generating the corpus: %s\n", Cmd.c_str());
      if (std::system(Cmd.c_str()) != 0)
        std::exit(1);
    }
    TXMLDocument* Loaded = nullptr;
    ReadXMLFile(Loaded, FileName);
    // The viewer's tree asks every node for its children, which makes the nodes of packed
    // lone texts.
    for (TDOMNode* N = Loaded->GetFirstChild(); N;) {
      if (TDOMNode* Child = N->GetFirstChild()) {
        N = Child;
        continue;
      }
      while (N && !N->GetNextSibling())
        N = N->GetParentNode();
      if (N)
        N = N->GetNextSibling();
    }
    return std::unique_ptr<TXMLDocument>(Loaded);
  }();
  return Doc.get();
}

void Find(benchmark::State& State, const char16_t* Pattern, bool MatchCase, bool Regex) {
  TXMLDocument* Doc = Document();
  TFindOptions Options;
  Options.Pattern = Pattern;
  Options.MatchCase = MatchCase;
  Options.RegularExpression = Regex;
  size_t Hits = 0, Nodes = 0;
  for (auto _ : State) {
    TFinder Finder(Doc, Options);
    // The window's step size; between steps it serves its events.
    while (!Finder.Step(4096))
      Nodes += 4096;
    Hits = Finder.Hits().size();
  }
  State.counters["hits"] = double(Hits);
  State.counters["nodes/s"] = benchmark::Counter(double(Nodes), benchmark::Counter::kIsRate);
}

void CopyRoot(benchmark::State& State) {
  TXMLDocument* Doc = Document();
  size_t Units = 0;
  for (auto _ : State)
    Units = WriteNodeXML(Doc->GetDocumentElement()).size();
  State.counters["MB"] = double(Units) / 1e6;
}

BENCHMARK_CAPTURE(Find, RareAnyCase, u"Zo\u00eb Nelson", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Find, RareMatchCase, u"Zo\u00eb Nelson", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Find, CommonAnyCase, u"e", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Find, RegularExpression, u"Zo.+Nelson", false, true)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyRoot)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1)
    skarvel::FileName = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
