// Validating loads of documents with n elements, each carrying an ID and an IDREF (half of
// them forward references, pending until the end), all children of one root whose content
// model they are matched against one by one; the same document without validation for
// comparison. The time per element should stay flat as n grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dom/dom.h"
#include "xmlread/xmlread.h"

using namespace skarvel;

namespace {

// Model: the root's content model, over the child elements a and b.
std::string Document(int64_t Count, const std::string& Model) {
  std::string Xml =
      "<!DOCTYPE r [\n<!ELEMENT r " + Model +
      ">\n<!ELEMENT a EMPTY>\n<!ELEMENT b (#PCDATA)>\n"
      "<!ATTLIST a id ID #REQUIRED ref IDREF #IMPLIED kind (x|y|z) 'x'>\n"
      "<!ATTLIST b id ID #REQUIRED refs IDREFS #IMPLIED>\n]>\n<r>\n";
  for (int64_t I = 0; I < Count; ++I) {
    // Every element refers to one far behind or far ahead of it.
    const int64_t Target = (I * 7919 + Count / 2) % Count;
    // Appended piece by piece: g++ 12 warns falsely about "literal" + temporary string.
    Xml += I % 2 == 0 ? "<a id='e" : "<b id='e";
    Xml += std::to_string(I);
    Xml += I % 2 == 0 ? "' ref='e" : "' refs='e";
    Xml += std::to_string(Target);
    if (I % 2 == 0) {
      Xml += "'/>\n";
    } else {
      Xml += " e";
      Xml += std::to_string(I - 1);
      Xml += "'>t</b>\n";
    }
  }
  Xml += "</r>\n";
  return Xml;
}

void Load(benchmark::State& State, const std::string& Model, bool Validate) {
  const std::string Xml = Document(State.range(0), Model);
  TDOMParser Parser;
  Parser.Options.Validate = Validate;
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
  if (Errors != 0)
    State.SkipWithError("the document is not valid");
  State.SetItemsProcessed(State.iterations() * State.range(0));
  State.SetBytesProcessed(State.iterations() * int64_t(Xml.size()));
}

// A plain repetition, and one in which every child matches two leaves of the model.
void BM_ValidateChoice(benchmark::State& State) { Load(State, "(a|b)*", true); }
void BM_ValidateAmbiguous(benchmark::State& State) { Load(State, "((a|b)*,(a|b))", true); }
void BM_NoValidation(benchmark::State& State) { Load(State, "(a|b)*", false); }

}  // namespace

BENCHMARK(BM_ValidateChoice)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateAmbiguous)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoValidation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
