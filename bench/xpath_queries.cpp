// Times XPath queries on a loaded document, for bench/compare/xpath.sh: loads FILE once, then
// for each expression compiles and evaluates it REPS times and prints a line
//   EXPR <tab> first ms <tab> best ms <tab> string() of the result
// The first evaluation also makes the nodes that loading left packed; later ones find them made.
// usage: bench_xpath_queries FILE REPS EXPR...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/loaddocument.h"
#include "dom/dom.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"
#include "xpath/xpath.h"

using namespace skarvel;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_xpath_queries FILE REPS EXPR...\n");
    return 64;
  }
  std::unique_ptr<TXMLDocument> Doc = LoadDocumentOrExit(argv[1]);
  int Reps = std::max(1, std::atoi(argv[2]));
  for (int I = 3; I < argc; ++I) {
    double First = 0, Best = 1e300;
    std::string Result;
    for (int R = 0; R < Reps; ++R) {
      auto Start = std::chrono::steady_clock::now();
      TXPathValue V = TXPathExpression(UTF8ToUTF16(argv[I])).Evaluate(Doc.get());
      double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
      if (R == 0) {
        First = Ms;
        Result = UTF16ToUTF8(V.AsString());
      }
      Best = std::min(Best, Ms);
    }
    std::printf("%s\t%.3f\t%.3f\t%s\n", argv[I], First, Best, Result.c_str());
  }
  return 0;
}
