// How the name table and the duplicate-attribute set guard against names made to collide: they
// start on the plain Hash and switch once to the keyed hash when adding a key walks too far.
// Ordinary names never make them switch; entries, their data and their stored hash values stay
// right across the switch.
#include "xmlutils/xmlutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/xmlutils/collidingnames.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

constexpr uint32_t Limit = TTableHash::ProbeLimit;

// The longest chain of a table, from where its entries' hash values place them.
uint32_t LongestChain(THashTable& Table) {
  std::vector<uint32_t> Chains(Table.BucketCount());
  Table.ForEach(
      [](PHashItem Item, void* Arg) {
        auto& C = *static_cast<std::vector<uint32_t>*>(Arg);
        ++C[Item->HashValue & (C.size() - 1)];
        return true;
      },
      &Chains);
  return *std::max_element(Chains.begin(), Chains.end());
}

// Names as documents give them: words, prefixed and numbered names, IDs, URIs, non-ASCII
// names of a few letters, and every name of two lower-case letters.
std::vector<DOMString> OrdinaryNames() {
  static const char16_t* const Stems[] = {u"item",        u"name",    u"xsl:template", u"td",
                                          u"xlink:href", u"data-v", u"\u0438\u043C\u044F",
                                          u"\u540D\u524D", u"id_",   u"http://example.org/ns/"};
  std::vector<DOMString> Names;
  for (const char16_t* Stem : Stems)
    for (int I = 0; I < 20000; ++I)
      Names.push_back(Stem + UTF8ToUTF16(std::to_string(I)));
  for (char16_t A = 0x4E00; A < 0x4E00 + 200; ++A)
    for (char16_t B = 0x5B50; B < 0x5B50 + 100; ++B)
      Names.push_back({A, B});
  for (char16_t A = u'a'; A <= u'z'; ++A)
    for (char16_t B = u'a'; B <= u'z'; ++B)
      Names.push_back({A, B});
  return Names;
}

}  // namespace

// The first key that walks a chain of the limit's length switches the table; after it every
// entry keeps its address and data, carries the keyed hash of its key and is found again.
TEST(TableHash, CollidingNamesSwitchTheNameTable) {
  const std::vector<DOMString> Names = CollidingNames(2048);
  const size_t Added = 1024;  // the rest are never added
  THashTable T(0, false);
  auto Marks = std::make_unique<TObject[]>(Added);
  std::vector<PHashItem> Items;
  for (size_t I = 0; I < Added; ++I) {
    if (I == Limit) {
      EXPECT_EQ(LongestChain(T), Limit);  // one chain holds every name so far
    }
    Items.push_back(T.FindOrAdd(Names[I].data(), Names[I].size()));
    Items.back()->Data = &Marks[I];
    if (I <= Limit) {
      EXPECT_EQ(T.KeyHash().Keyed(), I == Limit) << I;  // the key that finds a full chain
    }
  }
  ASSERT_TRUE(T.KeyHash().Keyed());
  ASSERT_EQ(T.Count(), Added);
  // 1024 keys in 1024 chains: a chain of 12 has a chance below one in a million.
  EXPECT_LT(LongestChain(T), 12u);
  for (size_t I = 0; I < Added; ++I) {
    bool Found = false;
    EXPECT_EQ(T.FindOrAdd(Names[I].data(), Names[I].size(), Found), Items[I]) << I;
    EXPECT_TRUE(Found);
    EXPECT_EQ(Items[I]->Data, &Marks[I]);
    EXPECT_EQ(Items[I]->HashValue, uint32_t(KeyedHash(Names[I])));
  }
  for (size_t I = Added; I < Names.size(); ++I)
    EXPECT_EQ(T.Find(Names[I].data(), Names[I].size()), nullptr) << I;

  // Removal and later additions go by the keyed hash too.
  EXPECT_TRUE(T.RemoveData(&Marks[3]));
  EXPECT_EQ(T.Find(Names[3].data(), Names[3].size()), nullptr);
  EXPECT_EQ(T.Get(Names[4].data(), Names[4].size()), &Marks[4]);
  PHashItem Later = T.FindOrAdd(Names[Added].data(), Names[Added].size());
  EXPECT_EQ(Later->HashValue, uint32_t(KeyedHash(Names[Added])));
  EXPECT_EQ(T.Find(Names[Added].data(), Names[Added].size()), Later);
}

// Keys placed in bucket order before the switch are all there after it, whatever chain they
// shared with colliding names.
TEST(TableHash, SwitchKeepsOrdinaryEntriesOfTheTable) {
  const std::vector<DOMString> Colliding = CollidingNames(64);
  THashTable T(0, false);
  std::vector<std::pair<DOMString, PHashItem>> Plain;
  for (int I = 0; I < 200; ++I) {
    DOMString Key = UTF8ToUTF16("n" + std::to_string(I));
    Plain.emplace_back(Key, T.FindOrAdd(Key.data(), Key.size()));
  }
  for (const DOMString& N : Colliding)
    T.FindOrAdd(N.data(), N.size());
  ASSERT_TRUE(T.KeyHash().Keyed());
  EXPECT_EQ(T.Count(), 264u);
  for (const auto& [Key, Item] : Plain) {
    EXPECT_EQ(T.Find(Key.data(), Key.size()), Item) << UTF16ToUTF8(Key);
    EXPECT_EQ(Item->HashValue, uint32_t(KeyedHash(Key)));
  }
}

// Ordinary names keep the plain Hash, in the name table and in the duplicate set filled
// to its highest load.
TEST(TableHash, OrdinaryNamesNeverSwitch) {
  const std::vector<DOMString> Names = OrdinaryNames();
  THashTable T(256, false);
  for (const DOMString& N : Names)
    T.FindOrAdd(N.data(), N.size());
  EXPECT_FALSE(T.KeyHash().Keyed());
  EXPECT_LT(LongestChain(T), Limit);
  uint32_t Wrong = 0;
  T.ForEach(
      [](PHashItem Item, void* Arg) {
        *static_cast<uint32_t*>(Arg) += Item->HashValue != Hash(0, Item->Key.data(), Item->Key.size());
        return true;
      },
      &Wrong);
  EXPECT_EQ(Wrong, 0u);

  const DOMString Uris[] = {u"urn:a", u"http://www.w3.org/1999/xlink", u"http://example.org/ns/2"};
  TDblHashArray Set;
  for (size_t Pairs : {size_t{7}, size_t{255}, size_t{4095}, size_t{65535}}) {
    Set.Init(int32_t(Pairs));  // as many slots as the next power of two: the highest load
    for (size_t I = 0; I < Pairs; ++I) {
      const DOMString& L = Names[I];
      ASSERT_FALSE(Set.Locate(&Uris[I % 3], L.data(), int32_t(L.size()))) << Pairs << " " << I;
    }
    EXPECT_FALSE(Set.KeyHash().Keyed()) << Pairs;
  }
}

// Pairs that collide under the plain Hash switch the duplicate set; pairs located before the
// switch are still found after it, and the set stays keyed for later generations.
TEST(TableHash, CollidingPairsSwitchTheDuplicateSet) {
  const DOMString Uri = u"urn:x";
  const DOMString SameUri = u"urn:x";
  const DOMString OtherUri = u"urn:y";
  const std::vector<DOMString> Locals = CollidingNames(512, Hash(0, Uri.data(), Uri.size()));
  TDblHashArray Set;
  Set.Init(int32_t(Locals.size() + 1));
  for (const DOMString& L : Locals)
    ASSERT_FALSE(Set.Locate(&Uri, L.data(), int32_t(L.size())));
  ASSERT_TRUE(Set.KeyHash().Keyed());
  for (const DOMString& L : Locals)
    EXPECT_TRUE(Set.Locate(&SameUri, L.data(), int32_t(L.size())));
  EXPECT_FALSE(Set.Locate(&OtherUri, Locals[0].data(), int32_t(Locals[0].size())));

  Set.Init(2);
  EXPECT_TRUE(Set.KeyHash().Keyed());
  EXPECT_FALSE(Set.Locate(&Uri, Locals[0].data(), int32_t(Locals[0].size())));
  EXPECT_TRUE(Set.Locate(&SameUri, Locals[0].data(), int32_t(Locals[0].size())));
  EXPECT_FALSE(Set.Locate(&Uri, Locals[1].data(), int32_t(Locals[1].size())));
}
