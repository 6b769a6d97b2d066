// Throughput of the name layer in names per second: the name test of both editions and
// interning into the name table (hits on a filled table, and filling a fresh one).
#include "xmlutils/xmlutils.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace skarvel;

namespace {

// Deterministic names shaped like markup: short words, prefixed names, numbered names and a
// share of non-ASCII letters.
std::vector<DOMString> MakeNames(size_t Count) {
  static const char16_t* const Stems[] = {
      u"item", u"name", u"id", u"xsl:template", u"description", u"a", u"tr", u"td",
      u"\u0438\u043C\u044F", u"\u540D\u524D", u"xlink:href", u"price_total", u"data-value"};
  std::vector<DOMString> Names;
  Names.reserve(Count);
  uint32_t Seed = 12345;
  for (size_t I = 0; I < Count; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    DOMString N = Stems[(Seed >> 16) % std::size(Stems)];
    if (I >= std::size(Stems))
      N += UTF8ToUTF16(std::to_string(I));
    Names.push_back(std::move(N));
  }
  return Names;
}

void NameTest(benchmark::State& State, bool Xml11) {
  const std::vector<DOMString> Names = MakeNames(static_cast<size_t>(State.range(0)));
  for (auto _ : State)
    for (const DOMString& N : Names)
      benchmark::DoNotOptimize(IsXmlName(N.data(), N.size(), Xml11));
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Names.size()));
}

void BM_IsXmlName10(benchmark::State& State) { NameTest(State, false); }
void BM_IsXmlName11(benchmark::State& State) { NameTest(State, true); }

// Lookups of names already interned, as the reader does for every tag after the first.
void BM_FindOrAddHit(benchmark::State& State) {
  const std::vector<DOMString> Names = MakeNames(static_cast<size_t>(State.range(0)));
  THashTable Table(256, false);
  for (const DOMString& N : Names)
    Table.FindOrAdd(N.data(), N.size());
  for (auto _ : State)
    for (const DOMString& N : Names)
      benchmark::DoNotOptimize(Table.FindOrAdd(N.data(), N.size()));
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Names.size()));
}

// Interning every name into a fresh table: entry allocation and the doublings included.
void BM_FindOrAddFill(benchmark::State& State) {
  const std::vector<DOMString> Names = MakeNames(static_cast<size_t>(State.range(0)));
  for (auto _ : State) {
    THashTable Table(256, false);
    for (const DOMString& N : Names)
      benchmark::DoNotOptimize(Table.FindOrAdd(N.data(), N.size()));
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Names.size()));
}

}  // namespace

BENCHMARK(BM_IsXmlName10)->Arg(1000);
BENCHMARK(BM_IsXmlName11)->Arg(1000);
BENCHMARK(BM_FindOrAddHit)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindOrAddFill)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
