// The generated benchmark documents the benchmark programs read when given no file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace skarvel {

// Generates the documents into Dir with ../shared/bench/gen_corpus.py at Scale, unless Dir is
// there already; a failed generation ends the program.
inline void GenerateCorpusOnce(const std::string& Dir, const char* Scale) {
  if (std::filesystem::exists(Dir))
    return;
  const std::filesystem::path Generator =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "bench" / "gen_corpus.py";
  const std::string Cmd = "python3 '" + Generator.string() + "' '" + Dir + "' " + Scale;
  std::fprintf(stderr, "generating the corpus: %s\n", Cmd.c_str());
  if (std::system(Cmd.c_str()) != 0) {
    std::fprintf(stderr, "corpus generation failed\n");
    std::exit(1);
  }
}

}  // namespace skarvel
