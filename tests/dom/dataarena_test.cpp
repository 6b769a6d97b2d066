// The document's data arena: aligned, non-overlapping blocks across block boundaries and
// oversized requests, and trimming that hands the unused end to the next request.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dom/dataarena.h"

namespace skarvel::testing {
namespace {

TEST(DataArena, BlocksAreAlignedAndDisjoint) {
  TDataArena Arena;
  struct Block {
    char* Start;
    size_t Size;
  };
  std::vector<Block> Blocks;
  // Small requests fill and outgrow blocks; the large ones need blocks of their own.
  const size_t Sizes[] = {1, 7, 8, 9, 100, 5000, 20000, 3, 300000, 17, 5 << 20, 4096, 1};
  for (int Round = 0; Round < 6; ++Round)
    for (size_t Size : Sizes) {
      auto* P = static_cast<char*>(Arena.Alloc(Size));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % alignof(void*), 0u) << Size;
      std::memset(P, Round, Size);  // every byte writable (the sanitizer build checks)
      Blocks.push_back({P, Size});
    }
  for (size_t I = 0; I < Blocks.size(); ++I)
    for (size_t J = I + 1; J < Blocks.size() && J < I + 30; ++J)
      EXPECT_TRUE(Blocks[I].Start + Blocks[I].Size <= Blocks[J].Start ||
                  Blocks[J].Start + Blocks[J].Size <= Blocks[I].Start)
          << I << " " << J;
}

TEST(DataArena, TrimHandsTheEndToTheNextRequest) {
  TDataArena Arena;
  auto* First = static_cast<char*>(Arena.Alloc(100));
  Arena.Trim(First, 100, 10);
  auto* Second = static_cast<char*>(Arena.Alloc(8));
  EXPECT_EQ(Second, First + 16);  // 10 bytes, aligned
  // Only the latest request can be trimmed; an earlier one keeps its size.
  Arena.Trim(First, 16, 0);
  EXPECT_EQ(static_cast<char*>(Arena.Alloc(8)), Second + 8);
}

}  // namespace
}  // namespace skarvel::testing
