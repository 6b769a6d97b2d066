// The node-position table: every position comes back exactly as recorded, whether it is kept
// short or wide, across groups and blocks, and an index plus one finds the position after it.
#include <gtest/gtest.h>

#include <random>

#include "dom/positions.h"

namespace skarvel {
namespace {

struct TCase {
  int32_t Line, Column;
  int64_t Offset;
  int32_t Entity;
};

void ExpectAt(const TNodePositions& Table, uint32_t Index, const TCase& C) {
  TNodePosition P;
  ASSERT_TRUE(Table.Get(Index, P)) << Index;
  EXPECT_EQ(P.Line, C.Line) << Index;
  EXPECT_EQ(P.Column, C.Column) << Index;
  EXPECT_EQ(P.ByteOffset, C.Offset) << Index;
  EXPECT_EQ(P.Entity, C.Entity) << Index;
}

TEST(NodePositionTable, EveryPositionComesBackExactly) {
  // Runs of ordinary document order broken by every kind of jump a short form cannot hold;
  // enough of them to fill more than one block.
  std::vector<TCase> Cases;
  std::mt19937 Random(7);
  int32_t Line = 1, Column = 1;
  int64_t Offset = 0;
  for (int I = 0; I < 700000; ++I) {
    switch (Random() % 1024) {
      case 0: Line += 70000; break;                        // many lines further
      case 1: Offset += int64_t(1) << 27; break;           // many bytes further
      case 2: case 3: Column = 1 << 21; break;             // far along a long line
      case 4: case 5: Line = std::max(1, Line - 3); break;  // back, as into an entity's text
      case 6: case 7: Cases.push_back({Line, Column, -1, 0}); break;  // offset not known
      case 8: case 9: Cases.push_back({Line, Column, Offset, 1 + int32_t(Random() % 3)}); break;
      case 10: Cases.push_back({INT32_MAX, INT32_MAX, (int64_t(1) << 48) - 2, 0x3FE}); break;
      case 12: case 13: case 14: case 15: Column += 1500; break;  // a long line
      case 11: Cases.push_back({Line, Column, Offset, -1}); break;  // beyond the entity table
      default: break;
    }
    if (Random() % 4 == 0) {
      ++Line;
      Column = 1 + int32_t(Random() % 8);
    } else {
      Column += 1 + int32_t(Random() % 40);
    }
    Offset += 1 + Random() % 60;
    Cases.push_back({Line, Column, Offset, 0});
  }
  TNodePositions Table(u"doc.xml");
  std::vector<uint32_t> Indexes;
  for (const TCase& C : Cases) {
    uint64_t Entity = TNodePositions::EntityBits(C.Entity);
    Indexes.push_back(Table.Add(TNodePositions::Pack(C.Line, C.Column, C.Offset, Entity)));
  }
  for (size_t I = 0; I < Cases.size(); ++I) {
    ExpectAt(Table, Indexes[I], Cases[I]);
    if (I + 1 < Cases.size())
      ExpectAt(Table, Indexes[I] + 1, Cases[I + 1]);
    if (HasFailure())
      return;
  }
  TNodePosition P;
  EXPECT_FALSE(Table.Get(0, P));
  EXPECT_FALSE(Table.Get(Indexes.back() + 2, P));
  // A position takes one slot of 4 bytes, two or four: the table stays within 16 bytes a
  // position, and mostly at 4.
  EXPECT_LE(Indexes.back(), 4 * Cases.size());
  EXPECT_LT(Indexes.back(), Cases.size() + Cases.size() / 4);
}

}  // namespace
}  // namespace skarvel
