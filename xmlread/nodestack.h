// The reader's stack of node records: a dynamic array whose records never move, so that
// pointers to the open elements' records stay valid while it grows. Records live in blocks
// that double in size (32 records, then 64, ...), found from the index with a shift. Growing
// takes address space only: records are made when the reader first reaches them, so a deep
// document touches the memory of the records it uses and no more.
#pragma once

#include <cstddef>
#include <vector>

#include "xmlutils/nodedata.h"

namespace skarvel {

class TNodeStack {
public:
  TNodeStack() = default;
  ~TNodeStack();
  TNodeStack(const TNodeStack&) = delete;
  TNodeStack& operator=(const TNodeStack&) = delete;

  size_t size() const { return FSize; }
  // Grows to Size records; never shrinks.
  void resize(size_t Size);
  // Makes the records up to Index (below size()) usable.
  void Reach(size_t Index) {
    if (Index >= FMade)
      MakeRecords(Index);
  }
  TNodeData& operator[](size_t Index) const {
    // The first block serves every tag with fewer attributes than it holds.
    if (Index < FirstBlock)
      return FBlocks[0][Index];
    // Block K holds FirstBlock << K records, from index FirstBlock * (2^K - 1) on.
    const size_t Scaled = Index / FirstBlock + 1;
    const unsigned K = unsigned(63 - __builtin_clzll(Scaled));
    return FBlocks[K][Index - FirstBlock * ((size_t(1) << K) - 1)];
  }

private:
  static constexpr size_t FirstBlock = 32;
  // Records are made this many at a time, a few pages' worth.
  static constexpr size_t MakeStep = 64;

  void MakeRecords(size_t Index);
  // Calls Visit on the records from index From up to To.
  template <class F>
  void ForEachRecord(size_t From, size_t To, F Visit);

  std::vector<TNodeData*> FBlocks;
  size_t FSize = 0;      // records in the stack
  size_t FMade = 0;      // records constructed, the first ones of the stack
  size_t FCapacity = 0;  // records the blocks hold
};

}  // namespace skarvel
