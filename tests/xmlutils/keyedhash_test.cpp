// The keyed hash: SipHash-1-3 against a byte-wise model written from the algorithm's
// definition (itself checked on the SipHash-2-4 example of the algorithm's paper), the
// per-process key, and names made to collide under the plain Hash spreading over the tables.
#include "xmlutils/xmlutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

#include "tests/xmlutils/collidingnames.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

// SipHash-c-d of a byte string, step by step as defined.
uint64_t ModelSipHash(int C, int D, uint64_t K0, uint64_t K1, const std::vector<uint8_t>& Bytes) {
  uint64_t V[4] = {K0 ^ 0x736f6d6570736575u, K1 ^ 0x646f72616e646f6du, K0 ^ 0x6c7967656e657261u,
                   K1 ^ 0x7465646279746573u};
  auto Round = [&V] {
    V[0] += V[1]; V[1] = std::rotl(V[1], 13); V[1] ^= V[0]; V[0] = std::rotl(V[0], 32);
    V[2] += V[3]; V[3] = std::rotl(V[3], 16); V[3] ^= V[2];
    V[0] += V[3]; V[3] = std::rotl(V[3], 21); V[3] ^= V[0];
    V[2] += V[1]; V[1] = std::rotl(V[1], 17); V[1] ^= V[2]; V[2] = std::rotl(V[2], 32);
  };
  std::vector<uint8_t> Padded = Bytes;
  while (Padded.size() % 8 != 7)
    Padded.push_back(0);
  Padded.push_back(uint8_t(Bytes.size()));
  for (size_t W = 0; W < Padded.size(); W += 8) {
    uint64_t M = 0;
    for (int B = 7; B >= 0; --B)
      M = M << 8 | Padded[W + size_t(B)];
    V[3] ^= M;
    for (int I = 0; I < C; ++I) Round();
    V[0] ^= M;
  }
  V[2] ^= 0xff;
  for (int I = 0; I < D; ++I) Round();
  return V[0] ^ V[1] ^ V[2] ^ V[3];
}

std::vector<uint8_t> BytesOf(const DOMString& S) {
  std::vector<uint8_t> Bytes;
  for (char16_t U : S) {
    Bytes.push_back(uint8_t(U & 0xFF));
    Bytes.push_back(uint8_t(U >> 8));
  }
  return Bytes;
}

constexpr uint64_t PaperK0 = 0x0706050403020100u;  // the key bytes 00 to 0f
constexpr uint64_t PaperK1 = 0x0f0e0d0c0b0a0908u;

}  // namespace

TEST(KeyedHash, ModelReproducesThePaperExample) {
  std::vector<uint8_t> Message;
  for (uint8_t B = 0; B < 15; ++B)
    Message.push_back(B);
  EXPECT_EQ(ModelSipHash(2, 4, PaperK0, PaperK1, Message), 0xa129ca6149be45e5u);
}

TEST(KeyedHash, SipHash13MatchesTheModelOnEveryLength) {
  std::mt19937_64 Random(99);
  for (int Keys = 0; Keys < 4; ++Keys) {
    const uint64_t K0 = Keys == 0 ? PaperK0 : Random();
    const uint64_t K1 = Keys == 0 ? PaperK1 : Random();
    for (size_t Len = 0; Len <= 70; ++Len) {
      DOMString S(Len, u'\0');
      for (size_t I = 0; I < Len; ++I)
        S[I] = Keys == 0 ? char16_t(0x0100 * (2 * I + 1) + 2 * I) : char16_t(Random());
      EXPECT_EQ(SipHash13(K0, K1, S.data(), S.size()), ModelSipHash(1, 3, K0, K1, BytesOf(S)))
          << "length " << Len << " key set " << Keys;
    }
  }
}

TEST(KeyedHash, KeyedByProcessKeyAndSeed) {
  const DOMString Name = u"element";
  const uint64_t H = KeyedHash(0, Name.data(), Name.size());
  EXPECT_EQ(KeyedHash(Name), H);
  EXPECT_NE(H, SipHash13(0, 0, Name.data(), Name.size()));  // a key drawn at random, not zero
  EXPECT_NE(KeyedHash(1, Name.data(), Name.size()), H);
  EXPECT_NE(KeyedHash(u"elemenu"), H);
  EXPECT_EQ(TKeyedStringHash()(Name), size_t(H));
}

// Names that share one plain Hash value land in as many chains as random names would.
TEST(KeyedHash, CollidingNamesSpreadOverTheBuckets) {
  const std::vector<DOMString> Names = CollidingNames(1024);
  const uint32_t Plain = Hash(0, Names[0].data(), Names[0].size());
  for (const DOMString& N : Names)
    ASSERT_EQ(Hash(0, N.data(), N.size()), Plain);

  THashTable Table(0, false);
  for (const DOMString& N : Names)
    Table.FindOrAdd(N.data(), N.size());
  ASSERT_EQ(Table.Count(), 1024u);
  ASSERT_EQ(Table.BucketCount(), 1024u);
  std::vector<uint32_t> Chains(Table.BucketCount());
  auto Count = [](PHashItem Item, void* Arg) {
    auto& C = *static_cast<std::vector<uint32_t>*>(Arg);
    ++C[Item->HashValue & (C.size() - 1)];
    return true;
  };
  Table.ForEach(Count, &Chains);
  // 1024 keys in 1024 chains: a chain of 12 has a chance below one in a million.
  EXPECT_LT(*std::max_element(Chains.begin(), Chains.end()), 12u);
  for (const DOMString& N : Names)
    EXPECT_EQ(Table.Find(N.data(), N.size())->Key, N);
}

// Local names that collide under the plain Hash continued from their URI's hash.
TEST(KeyedHash, CollidingLocalNamesInTheDuplicateSet) {
  const DOMString Uri = u"urn:x";
  const std::vector<DOMString> Locals = CollidingNames(512, Hash(0, Uri.data(), Uri.size()));
  TDblHashArray Set;
  Set.Init(int32_t(Locals.size()));
  for (const DOMString& L : Locals)
    EXPECT_FALSE(Set.Locate(&Uri, L.data(), int32_t(L.size())));
  for (const DOMString& L : Locals)
    EXPECT_TRUE(Set.Locate(&Uri, L.data(), int32_t(L.size())));
}
