// The reader's stack of node records: a dynamic array whose records never move, so that
// pointers to the open elements' records stay valid while it grows. Records live in chunks of
// a fixed power-of-two size, which keeps indexing to a shift and a mask.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "xmlutils/nodedata.h"

namespace skarvel {

class TNodeStack {
public:
  size_t size() const { return FSize; }
  // Grows to Size records; never shrinks.
  void resize(size_t Size) {
    while (FChunks.size() * ChunkSize < Size)
      FChunks.push_back(std::make_unique<TNodeData[]>(ChunkSize));
    if (Size > FSize)
      FSize = Size;
  }
  TNodeData& operator[](size_t Index) { return FChunks[Index / ChunkSize][Index % ChunkSize]; }
  const TNodeData& operator[](size_t Index) const { return FChunks[Index / ChunkSize][Index % ChunkSize]; }

private:
  static constexpr size_t ChunkSize = 32;

  std::vector<std::unique_ptr<TNodeData[]>> FChunks;
  size_t FSize = 0;
};

}  // namespace skarvel
