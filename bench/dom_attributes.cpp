// Many attributes on one element: setting n distinct attributes, in name order and in shuffled
// order, for n up to 100,000; the time per attribute shows how close to linear it stays.
#include "dom/dom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace skarvel;

namespace {

std::vector<DOMString> AttributeNames(int64_t Count, bool Shuffled) {
  std::vector<DOMString> Names;
  for (int64_t I = 0; I < Count; ++I) {
    std::string Name = "a" + std::to_string(1000000 + I);  // equal lengths: code-unit order
    Names.emplace_back(Name.begin(), Name.end());
  }
  if (Shuffled)
    std::shuffle(Names.begin(), Names.end(), std::mt19937(42));
  return Names;
}

void Run(benchmark::State& State, bool Shuffled) {
  const std::vector<DOMString> Names = AttributeNames(State.range(0), Shuffled);
  for (auto _ : State) {
    auto Doc = std::make_unique<TXMLDocument>();
    TDOMElement* E = Doc->CreateElement(u"e");
    for (const DOMString& Name : Names) {
      TDOMAttr* A = Doc->CreateAttribute(Name);
      A->InternalAppend(Doc->CreateTextNode(u"v"));
      E->SetAttributeNode(A);
    }
    benchmark::DoNotOptimize(E->GetAttributes()->GetNamedItem(Names.front()));
    State.PauseTiming();
    Doc.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_AttributesInOrder(benchmark::State& State) { Run(State, false); }
void BM_AttributesShuffled(benchmark::State& State) { Run(State, true); }

}  // namespace

BENCHMARK(BM_AttributesInOrder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributesShuffled)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
