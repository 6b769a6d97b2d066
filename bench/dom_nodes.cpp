// Node memory and allocation speed: bytes per element and per text node (pool slot and the
// heap as a whole) and nodes created per second, building a flat tree as the reader does.
#include "dom/dom.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

using namespace skarvel;

namespace {

const DOMString ElementName = u"item";
const DOMString ShortText = u"short";  // fits the string's own buffer

// Small blocks in use plus mmapped ones (large pool extents).
size_t HeapInUse() {
  struct mallinfo2 Info = mallinfo2();
  return Info.uordblks + Info.hblkhd;
}

// Builds Count children of one root with the reader's factory calls.
template <class Make>
void BuildFlat(TXMLDocument& Doc, int64_t Count, Make MakeNode) {
  TDOMElement* Root = Doc.CreateElementBuf(ElementName.data(), ElementName.size());
  Doc.InternalAppend(Root);
  for (int64_t I = 0; I < Count; ++I)
    Root->InternalAppend(MakeNode(Doc));
}

template <class Make>
void RunNodes(benchmark::State& State, size_t SlotBytes, Make MakeNode) {
  const int64_t Count = State.range(0);
  double HeapBytes = 0;
  for (auto _ : State) {
    size_t Before = HeapInUse();
    auto Doc = std::make_unique<TXMLDocument>();
    BuildFlat(*Doc, Count, MakeNode);
    State.PauseTiming();
    HeapBytes = double(HeapInUse() - Before);
    State.ResumeTiming();
    Doc.reset();
  }
  State.SetItemsProcessed(State.iterations() * Count);
  State.counters["slot_bytes"] = double(SlotBytes);
  State.counters["heap_bytes_per_node"] = HeapBytes / double(Count);
}

void BM_Elements(benchmark::State& State) {
  RunNodes(State, sizeof(TDOMElement), [](TXMLDocument& Doc) -> TDOMNode* {
    return Doc.CreateElementBuf(ElementName.data(), ElementName.size());
  });
}

void BM_TextNodes(benchmark::State& State) {
  RunNodes(State, sizeof(TDOMText), [](TXMLDocument& Doc) -> TDOMNode* {
    return Doc.CreateTextNodeBuf(ShortText.data(), ShortText.size(), false);
  });
}

// Release and reuse through the free list.
void BM_FreeAndReuse(benchmark::State& State) {
  TXMLDocument Doc;
  for (auto _ : State) {
    TDOMElement* E = Doc.CreateElementBuf(ElementName.data(), ElementName.size());
    E->Free();
  }
  State.SetItemsProcessed(State.iterations());
}

}  // namespace

BENCHMARK(BM_Elements)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextNodes)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeAndReuse);

BENCHMARK_MAIN();
