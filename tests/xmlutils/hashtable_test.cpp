// Name table, key hashing and the duplicate-attribute set.
#include "xmlutils/xmlutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace skarvel;

namespace {

// An object that counts its destructions, to see who frees what.
class TCounted : public TObject {
public:
  explicit TCounted(int* Deaths) : FDeaths(Deaths) {}
  ~TCounted() override { ++*FDeaths; }

private:
  // Points at the test's own counter, which the destructor increments, so the counter must outlive
  // the object.
  int* FDeaths;
};

PHashItem Add(THashTable& T, const DOMString& Key) { return T.FindOrAdd(Key.data(), Key.size()); }
PHashItem FindKey(THashTable& T, const DOMString& Key) { return T.Find(Key.data(), Key.size()); }

// Index of the chain that Key belongs to, taken with the table's own hash function. The mask works
// because bucket counts are powers of two; the result holds until the table grows.
uint32_t BucketOf(const THashTable& T, const DOMString& Key) {
  return T.KeyHash()(0, Key.data(), Key.size()) & (T.BucketCount() - 1);
}

}  // namespace

// The expected values fit one step per unit: multiply by 1000003 modulo 2^32, then xor the unit.
// For "ab", 0x61 * 1000003 = 0x05C81B63, and xor 0x62 gives 0x05C81B01. An empty key returns Init
// unchanged.
TEST(Hash, KnownValues) {
  struct Case {
    uint32_t Init;
    DOMString Key;
    uint32_t Expected;
  } Cases[] = {
      {0, u"", 0},
      {12345, u"", 12345},
      {0, u"a", 0x61},
      {0, u"ab", 0x05C81B01},
      {0, u"abc", 0xAF645320},
      // a continued hash equals the hash of the concatenation
      {0x05C81B01, u"c", 0xAF645320},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Hash(C.Init, C.Key.data(), C.Key.size()), C.Expected) << UTF16ToUTF8(C.Key);
}

// Len bounds the buffer, which need not end there: "abc" against the first 2 units differs by
// length, while "ab" plus a NUL has the right length and differs in its last unit.
TEST(KeyCompare, ExactUnitsAndLength) {
  const DOMString Buf = u"abc";
  struct Case {
    DOMString Key;
    size_t Len;
    bool Equal;
  } Cases[] = {
      {u"abc", 3, true}, {u"ab", 3, false}, {u"abc", 2, false},
      {u"", 0, true},    {u"abd", 3, false}, {DOMString(u"ab\0", 3), 3, false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(KeyCompare(C.Key, Buf.data(), C.Len), C.Equal) << UTF16ToUTF8(C.Key) << " " << C.Len;
}

// The count is the smallest power of two that holds the initial size, with 256 as the floor, also
// for zero and negative sizes: 257 gives 512, 1025 gives 2048.
TEST(HashTable, BucketCountFromInitialSize) {
  struct Case {
    int32_t Init;
    uint32_t Buckets;
  } Cases[] = {{-5, 256}, {0, 256}, {16, 256}, {64, 256}, {256, 256},
               {257, 512}, {300, 512}, {512, 512}, {1025, 2048}};
  for (const Case& C : Cases) {
    THashTable T(C.Init, false);
    EXPECT_EQ(T.BucketCount(), C.Buckets) << C.Init;
    EXPECT_EQ(T.Count(), 0u);
  }
}

TEST(HashTable, InternsOncePerKey) {
  THashTable T(0, false);
  // Starts as true so that the check below proves FindOrAdd wrote false.
  bool Found = true;
  const DOMString Name = u"element";
  PHashItem First = T.FindOrAdd(Name.data(), Name.size(), Found);
  ASSERT_NE(First, nullptr);
  EXPECT_FALSE(Found);
  EXPECT_EQ(First->Key, Name);
  EXPECT_EQ(First->HashValue, T.KeyHash()(0, Name.data(), Name.size()));
  EXPECT_EQ(First->Data, nullptr);

  // the same key from another buffer gives the same entry
  const char16_t Scan[] = u"<element>";
  // Seven units from the second one on spell "element" with ">" behind them, so the length alone
  // must end the key.
  EXPECT_EQ(T.FindOrAdd(Scan + 1, 7, Found), First);
  EXPECT_TRUE(Found);
  EXPECT_EQ(T.Count(), 1u);

  EXPECT_EQ(FindKey(T, u"other"), nullptr);
  // Get returns the entry's Data, so a missing key and an entry without data both give null.
  EXPECT_EQ(T.Get(u"other", 5), nullptr);
  EXPECT_EQ(T.Get(Name.data(), Name.size()), nullptr);
  TObject Obj;
  First->Data = &Obj;
  EXPECT_EQ(T.Get(Name.data(), Name.size()), &Obj);
}

TEST(HashTable, EmptyKeyAndEmbeddedNul) {
  THashTable T(0, false);
  // A null pointer is a valid key when the length is zero, and it names the same entry as an empty
  // literal.
  PHashItem Empty = T.FindOrAdd(nullptr, 0);
  EXPECT_EQ(Empty->Key, u"");
  EXPECT_EQ(T.Find(u"", 0), Empty);
  PHashItem A = Add(T, u"a");
  PHashItem ANul = Add(T, DOMString(u"a\0", 2));
  EXPECT_NE(A, ANul);
  EXPECT_EQ(T.Count(), 3u);
  EXPECT_EQ(FindKey(T, DOMString(u"a\0", 2)), ANul);
}

TEST(HashTable, DoublesOnceOnTheAdditionAfterBucketCountPlusOne) {
  THashTable T(256, false);
  std::vector<std::pair<DOMString, PHashItem>> Entries;
  for (int I = 1; I <= 258; ++I) {
    DOMString Key = UTF8ToUTF16("name" + std::to_string(I));
    Entries.emplace_back(Key, Add(T, Key));
    // Growth depends on the count before the addition: with 257 entries in 256 buckets, addition
    // 258 doubles the table, while addition 257 does not.
    EXPECT_EQ(T.BucketCount(), I < 258 ? 256u : 512u) << I;
  }
  EXPECT_EQ(T.Count(), 258u);
  // Growth relinks the entries without moving them, so item pointers taken earlier stay valid.
  for (const auto& [Key, Item] : Entries) {
    EXPECT_EQ(FindKey(T, Key), Item);
    EXPECT_EQ(Item->Key, Key);
  }
  // growth continues at the same rule
  for (int I = 259; I <= 514; ++I)
    Add(T, UTF8ToUTF16("name" + std::to_string(I)));
  // From 512 buckets the next doubling comes at addition 514, when 513 entries are already
  // present.
  EXPECT_EQ(T.BucketCount(), 1024u);
  for (const auto& [Key, Item] : Entries)
    EXPECT_EQ(FindKey(T, Key), Item);
}

// Two keys of one chain, in insertion order: the chain appends at its tail.
class HashTableChain : public ::testing::Test {
protected:
  void SetUp() override {
    const DOMString First = u"k0";
    // Tries k1, k2 and so on until one shares the bucket of k0. Searching before adding is sound
    // because three entries don't make the table grow.
    for (int I = 1; Second.empty(); ++I) {
      DOMString Key = UTF8ToUTF16("k" + std::to_string(I));
      if (BucketOf(T, Key) == BucketOf(T, First))
        Second = Key;
    }
    FirstItem = Add(T, First);
    SecondItem = Add(T, Second);
    Other = Add(T, u"unrelated");
  }
  THashTable T{0, false};
  DOMString Second;
  PHashItem FirstItem = nullptr, SecondItem = nullptr, Other = nullptr;
};

TEST_F(HashTableChain, RemoveDataTakesTheFirstHolderOnly) {
  int Deaths = 0;
  TCounted Obj(&Deaths);
  FirstItem->Data = &Obj;
  SecondItem->Data = &Obj;
  // Removal searches by data pointer, not by key. Both holders sit in one chain, so the earlier
  // one goes first, and its successor must stay linked.
  EXPECT_TRUE(T.RemoveData(&Obj));
  EXPECT_EQ(T.Find(u"k0", 2), nullptr);
  EXPECT_EQ(FindKey(T, Second), SecondItem);
  EXPECT_EQ(T.Count(), 2u);
  EXPECT_TRUE(T.RemoveData(&Obj));
  EXPECT_EQ(FindKey(T, Second), nullptr);
  EXPECT_FALSE(T.RemoveData(&Obj));
  EXPECT_EQ(T.Count(), 1u);
  EXPECT_EQ(Deaths, 0);
  EXPECT_EQ(FindKey(T, u"unrelated"), Other);
  // A removed entry may serve a later key: it comes back clean, and the others stay put.
  PHashItem Again = Add(T, u"a-much-longer-key-than-before");
  EXPECT_EQ(Again->Data, nullptr);
  EXPECT_EQ(Again->Next, nullptr);
  EXPECT_EQ(FindKey(T, u"a-much-longer-key-than-before"), Again);
  EXPECT_EQ(FindKey(T, u"unrelated"), Other);
  EXPECT_EQ(T.Count(), 2u);
}

TEST_F(HashTableChain, ForEachVisitsChainInInsertionOrderAndStopsOnFalse) {
  std::vector<PHashItem> Seen;
  // The callback takes its state through Arg, as these lambdas capture nothing; returning true
  // continues the walk.
  T.ForEach([](PHashItem E, void* Arg) {
    static_cast<std::vector<PHashItem>*>(Arg)->push_back(E);
    return true;
  }, &Seen);
  ASSERT_EQ(Seen.size(), 3u);
  auto Pos = [&](PHashItem E) { return std::find(Seen.begin(), Seen.end(), E) - Seen.begin(); };
  // The two are neighbours even if "unrelated" falls into the same chain, since it was added last
  // and stands behind them.
  EXPECT_EQ(Pos(SecondItem), Pos(FirstItem) + 1);

  int Visits = 0;
  T.ForEach([](PHashItem, void* Arg) {
    ++*static_cast<int*>(Arg);
    return false;
  }, &Visits);
  EXPECT_EQ(Visits, 1);
}

TEST(HashTable, DestructionFreesDataOnlyWhenOwning) {
  for (bool Owns : {true, false}) {
    int Deaths = 0;
    // Owns the objects when the table doesn't. It is destroyed at the end of each pass, after the
    // check of Deaths but before Deaths itself goes.
    std::vector<std::unique_ptr<TCounted>> Keep;
    {
      THashTable T(0, Owns);
      // 600 entries take the table through two doublings, so destruction has to reach the objects
      // in a grown table.
      for (int I = 0; I < 600; ++I) {
        auto* Obj = new TCounted(&Deaths);
        Add(T, UTF8ToUTF16("n" + std::to_string(I)))->Data = Obj;
        if (!Owns)
          Keep.emplace_back(Obj);
      }
      // An entry whose Data is null must not upset the destructor or the count.
      Add(T, u"no data");
    }
    EXPECT_EQ(Deaths, Owns ? 600 : 0) << Owns;
  }
}

// Locate returns false when it records a new pair of URI and local name, and true when the pair is
// already there. Init starts a new generation for the announced number of pairs, which forgets the
// earlier ones.
TEST(DblHashArray, GenerationsAndUriText) {
  TDblHashArray A;
  const DOMString U = u"urn:u", V = u"urn:v", UAgain = u"urn:u";
  const char16_t Names[] = u"xy";
  A.Init(2);
  EXPECT_FALSE(A.Locate(&U, Names, 1));
  EXPECT_TRUE(A.Locate(&U, Names, 1));
  EXPECT_TRUE(A.Locate(&UAgain, u"x", 1));  // equal URI text, another string
  EXPECT_FALSE(A.Locate(&U, Names + 1, 1));
  A.Init(3);
  EXPECT_FALSE(A.Locate(&V, Names, 1));
  // This pair was recorded before the second Init, so finding it new shows that the old generation
  // is gone.
  EXPECT_FALSE(A.Locate(&U, Names, 1));
  EXPECT_FALSE(A.Locate(&U, Names, 2));  // "xy" is another local name than "x"
  EXPECT_TRUE(A.Locate(&U, Names, 2));
}

TEST(DblHashArray, FullGenerationsOfManySizes) {
  // Every size the table passes through, filled to the announced count, twice over.
  TDblHashArray A;
  std::vector<DOMString> Uris = {u"", u"urn:a", u"urn:b"};
  std::vector<DOMString> Locals;
  for (int I = 0; I < 300; ++I)
    Locals.push_back(UTF8ToUTF16("l" + std::to_string(I)));
  // The sizes fall as well as rise, so small generations also follow large ones, such as 1 after
  // 300. The largest must not exceed the number of Locals.
  for (int N : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 100, 300, 1, 6, 250, 2}) {
    // The second round repeats the same pairs at the same size, where an entry left over from the
    // first would be reported as a duplicate.
    for (int Round = 0; Round < 2; ++Round) {
      A.Init(N);
      for (int I = 0; I < N; ++I) {
        const DOMString& L = Locals[I];
        EXPECT_FALSE(A.Locate(&Uris[I % 3], L.data(), static_cast<int32_t>(L.size())));
      }
      // Looks up the pairs again once the set is full, so an entry lost or overwritten while
      // filling would show here.
      for (int I = 0; I < N; ++I) {
        const DOMString& L = Locals[I];
        EXPECT_TRUE(A.Locate(&Uris[I % 3], L.data(), static_cast<int32_t>(L.size()))) << N;
      }
    }
  }
}
