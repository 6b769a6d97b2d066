// Yardstick: times XPath queries with pugixml on a document loaded once (default options):
// for each expression compiles and evaluates it REPS times and prints a line
//   EXPR <tab> best ms <tab> the result as a string
// usage: query_pugixml FILE REPS EXPR...   Exit 1 when pugixml refused the file, 64 on wrong usage.
#include "pugixml_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: query_pugixml FILE REPS EXPR...\n");
    return 64;
  }
  pugi::xml_document doc;
  if (!LoadPeerDocument(doc, argv[1]))
    return 1;
  int reps = std::max(1, std::atoi(argv[2]));
  for (int i = 3; i < argc; ++i) {
    double best = 1e300;
    std::string value;
    for (int r = 0; r < reps; ++r) {
      auto start = std::chrono::steady_clock::now();
      pugi::xpath_query query(argv[i]);
      std::string v = query.evaluate_string(doc);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      best = std::min(best, ms);
      value = v;
    }
    std::printf("%s\t%.3f\t%s\n", argv[i], best, value.c_str());
  }
  return 0;
}
