// Validating loads of documents whose content models are built to make matching expensive
// (see tests/xmlread/hostilemodels.h), each at two sizes. The time per child should not grow
// with the model. Validity errors are counted, not refused: a model too ambiguous to follow
// ends the checks of its element with one.
#include <benchmark/benchmark.h>

#include <string>

#include "dom/dom.h"
#include "tests/xmlread/hostilemodels.h"
#include "xmlread/xmlread.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

void Load(benchmark::State& State, const std::string& Xml, int64_t Children) {
  TDOMParser Parser;
  Parser.Options.Validate = true;
  int64_t Errors = 0;
  Parser.OnError = [&Errors](EXMLReadError&) { ++Errors; };
  for (auto _ : State) {
    TMemoryStream Stream(Xml);
    TXMLDocument* Raw = nullptr;
    Parser.ParseStream(Stream, "file:///bench.xml", Raw);
    State.PauseTiming();
    delete Raw;
    State.ResumeTiming();
  }
  State.counters["errors"] = double(Errors) / double(State.iterations());
  State.SetItemsProcessed(State.iterations() * Children);
  State.SetBytesProcessed(State.iterations() * int64_t(Xml.size()));
}

// Arguments: depth of the groups around a choice of 2,000 names, and children.
void BM_DeepChoice(benchmark::State& State) {
  Load(State, DeepChoiceDocument(State.range(0), 2000, State.range(1)), State.range(1));
}
// Arguments: depth of the groups, and elements of two children.
void BM_NestedSiblings(benchmark::State& State) {
  Load(State, NestedSiblingsDocument(State.range(0), State.range(1)), 2 * State.range(1));
}
// Arguments: optional parts, and as many children.
void BM_OptionalRun(benchmark::State& State) {
  Load(State, OptionalRunDocument(State.range(0), State.range(0)), State.range(0));
}
// Arguments: trailing groups, and children.
void BM_TrailingChoice(benchmark::State& State) {
  Load(State, TrailingChoiceDocument(State.range(0), State.range(1)), State.range(1));
}

}  // namespace

BENCHMARK(BM_DeepChoice)->Args({1000, 10000})->Args({10000, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedSiblings)->Args({500, 10000})->Args({5000, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptionalRun)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailingChoice)->Args({500, 10000})->Args({5000, 100000})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
