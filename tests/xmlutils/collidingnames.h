// Names made to share one value of the plain string Hash, for the tests and benchmarks of
// hash flooding: at each stage a birthday search finds two blocks of six letters that lead
// from the stage's state to one state, and the names are the concatenations of one block of
// each stage. Random names of the same length serve as the yardstick.
#pragma once

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "xmlutils/hashtable.h"

namespace skarvel::testing {

inline constexpr char16_t NameLetters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

inline char16_t RandomLetter(std::mt19937& Random) { return NameLetters[Random() % 52]; }

// The block of six letters that Seed makes.
inline DOMString SeededBlock(uint32_t Seed) {
  uint64_t X = Seed;
  DOMString B(6, u'a');
  for (char16_t& C : B) {
    X = X * 6364136223846793005u + 1442695040888963407u;
    C = NameLetters[(X >> 33) % 52];
  }
  return B;
}

// Count names of letters whose Hash continued from Start is one value.
inline std::vector<DOMString> CollidingNames(size_t Count, uint32_t Start = 0) {
  std::mt19937 Random(20261221);
  std::vector<std::pair<DOMString, DOMString>> Stages;
  uint32_t State = Start;
  while ((size_t{1} << Stages.size()) < Count) {
    // The blocks tried so far by their hash, each kept as the seed that makes it.
    std::unordered_map<uint32_t, uint32_t> Seen;
    Seen.reserve(1 << 18);
    for (;;) {
      const uint32_t Seed = Random();
      const DOMString B = SeededBlock(Seed);
      const uint32_t H = Hash(State, B.data(), B.size());
      auto [It, Added] = Seen.emplace(H, Seed);
      if (!Added && SeededBlock(It->second) != B) {
        Stages.emplace_back(SeededBlock(It->second), B);
        State = H;
        break;
      }
    }
  }
  std::vector<DOMString> Names(Count);
  for (size_t I = 0; I < Count; ++I)
    for (size_t S = 0; S < Stages.size(); ++S)
      Names[I] += (I >> S) & 1 ? Stages[S].second : Stages[S].first;
  return Names;
}

// Count distinct random names of letters, each Length units long.
inline std::vector<DOMString> RandomNames(size_t Count, size_t Length) {
  std::mt19937 Random(4711);
  std::vector<DOMString> Names(Count, DOMString(Length, u'a'));
  for (DOMString& N : Names)
    for (char16_t& C : N)
      C = RandomLetter(Random);
  return Names;
}

}  // namespace skarvel::testing
