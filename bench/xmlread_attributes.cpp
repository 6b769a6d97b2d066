// Loading one element with n distinct attributes, in name order and shuffled, for n up to
// 100,000, and asking for its attribute map (which makes the attribute nodes, kept packed
// until then): the reader's duplicate check and the map together should stay close to
// linear, so the attributes per second should hardly fall as n grows.
#include "dom/dom.h"
#include "xmlread/xmlread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace skarvel;

namespace {

std::string Document(int64_t Count, bool Shuffled) {
  std::vector<int64_t> Order(static_cast<size_t>(Count));
  for (int64_t I = 0; I < Count; ++I)
    Order[static_cast<size_t>(I)] = I;
  if (Shuffled)
    std::shuffle(Order.begin(), Order.end(), std::mt19937(42));
  std::string Text = "<e";
  for (int64_t I : Order)
    Text += " a" + std::to_string(1000000 + I) + "='v'";  // equal lengths: code-unit order
  return Text + "/>";
}

void Load(benchmark::State& State, bool Shuffled) {
  const std::string Text = Document(State.range(0), Shuffled);
  for (auto _ : State) {
    TMemoryStream Stream(Text);
    TXMLDocument* Doc = nullptr;
    ReadXMLFile(Doc, Stream, "file:///attributes.xml");
    benchmark::DoNotOptimize(Doc->GetDocumentElement()->GetAttributes()->GetLength());
    State.PauseTiming();
    delete Doc;
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.range(0) * static_cast<int64_t>(State.iterations()));
}

void InNameOrder(benchmark::State& State) { Load(State, false); }
void Shuffled(benchmark::State& State) { Load(State, true); }

}  // namespace

BENCHMARK(InNameOrder)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Shuffled)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
