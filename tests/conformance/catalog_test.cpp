/*
 * Checks the suite scanner against the real conformance suite on disk, comparing what it finds
 * with fixed totals. The fixture reads the whole suite once and its tests share that list, so they
 * must not change it. A new copy of the suite with other tests needs new numbers here. The edition
 * check at the end works on hand-made entries and needs no files.
 */
#include "catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace skarvel;

namespace {

// The macro has to expand to a string literal, as it is joined to the path by literal
// concatenation.
const std::string SuiteDir = SKARVEL_SHARED_DIR "/xmlconf";

// A folder of that name does not count, only a regular file.
bool FileExists(const std::string& Name) {
  struct stat St;
  return stat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

class SuiteCatalog : public testing::Test {
protected:
  static void SetUpTestSuite() { Tests = new std::vector<TSuiteTest>(ReadSuite(SuiteDir)); }
  static void TearDownTestSuite() { delete Tests; }
  static std::vector<TSuiteTest>* Tests;
};
std::vector<TSuiteTest>* SuiteCatalog::Tests = nullptr;

}  // namespace

TEST_F(SuiteCatalog, ListsTheSubCatalogsInOrder) {
  auto Catalogs = ReadSuiteCatalogs(SuiteDir);
  // ASSERT stops the test here, because front and back must not be called on an empty vector.
  ASSERT_EQ(Catalogs.size(), 21u);
  EXPECT_EQ(Catalogs.front(), "xmltest/xmltest.xml");
  EXPECT_EQ(Catalogs.back(), "eduni/misc/ht-bh.xml");
}

TEST_F(SuiteCatalog, CountsPerSubCatalogAndType) {
  // valid, invalid, not-wf, error; the sun and ibm catalogs are summed as in the suite notes.
  struct Row { const char* Prefix; int Counts[4]; };
  // No prefix begins another, so a test is counted in one row at most. The rows add up to 812
  // valid, 242 invalid, 1498 not-wf and 33 error, together the 2585 checked below. A test outside
  // every row would therefore show in the total.
  const Row Rows[] = {
      {"xmltest/", {163, 4, 197, 1}},
      {"japanese/", {6, 0, 0, 6}},
      {"sun/", {28, 74, 56, 1}},
      {"oasis/", {46, 54, 247, 1}},
      {"ibm/ibm_oasis_", {149, 40, 730, 9}},
      {"ibm/xml-1.1/", {53, 2, 153, 0}},
      {"eduni/errata-2e/", {17, 11, 3, 3}},
      {"eduni/xml-1.1/", {25, 11, 16, 5}},
      {"eduni/namespaces/1.0/", {7, 17, 21, 3}},
      {"eduni/namespaces/1.1/", {5, 0, 3, 0}},
      {"eduni/errata-3e/", {3, 9, 1, 0}},
      {"eduni/errata-4e/", {310, 18, 61, 4}},
      {"eduni/namespaces/errata-1e/", {0, 0, 3, 0}},
      {"eduni/misc/", {0, 2, 7, 0}},
  };
  const char* Types[] = {"valid", "invalid", "not-wf", "error"};
  std::map<std::string, int> Found;
  for (const TSuiteTest& T : *Tests)
    for (const Row& R : Rows)
      if (T.Catalog.rfind(R.Prefix, 0) == 0) ++Found[std::string(R.Prefix) + " " + T.Type];
  for (const Row& R : Rows)
    for (int I = 0; I < 4; ++I)
      EXPECT_EQ(Found[std::string(R.Prefix) + " " + Types[I]], R.Counts[I]) << R.Prefix << " " << Types[I];
  EXPECT_EQ(Tests->size(), 2585u);
}

TEST_F(SuiteCatalog, AppliesTheDefaultsOfTheCatalogDTD) {
  std::map<std::string, int> Entities, Recommendations;
  int NamespacesOff = 0, Outputs = 0, FifthOnly = 0;
  for (const TSuiteTest& T : *Tests) {
    ++Entities[T.Entities];
    ++Recommendations[T.Recommendation];
    NamespacesOff += T.Namespace == "no";
    Outputs += !T.Output.empty();
    FifthOnly += FifthEditionOnly(T);
  }
  // These four add up to 2585, so every test has one of the four values.
  EXPECT_EQ(Entities["none"], 2262);
  EXPECT_EQ(Entities["parameter"], 181);
  EXPECT_EQ(Entities["general"], 75);
  EXPECT_EQ(Entities["both"], 67);
  EXPECT_EQ(Recommendations["XML1.0"], 1821);
  EXPECT_EQ(Recommendations["NS1.0"], 48);
  EXPECT_EQ(NamespacesOff, 14);
  EXPECT_EQ(Outputs, 432);
  EXPECT_EQ(FifthOnly, 383);
}

TEST_F(SuiteCatalog, ResolvesFilesAgainstTheSubCatalog) {
  std::set<std::string> Ids;
  for (const TSuiteTest& T : *Tests) {
    EXPECT_TRUE(Ids.insert(T.Id).second) << "duplicate " << T.Id;
    EXPECT_TRUE(FileExists(T.URI)) << T.Id << ": " << T.URI;
    if (!T.Output.empty()) {
      EXPECT_TRUE(FileExists(T.Output)) << T.Id << ": " << T.Output;
    }
  }
  // xmlconf.xml gives these the wrong base; the sub-catalog's own folder is right.
  auto It = std::find_if(Tests->begin(), Tests->end(),
                         [](const TSuiteTest& T) { return T.Id == "hst-bh-001"; });
  ASSERT_NE(It, Tests->end());
  // 19 is the length of the expected ending, which leaves the folder of the suite out of the
  // comparison.
  EXPECT_EQ(It->URI.substr(It->URI.size() - 19), "/eduni/misc/001.xml");
}

TEST(SuiteEditions, FifthEditionOnly) {
  TSuiteTest T;
  EXPECT_FALSE(FifthEditionOnly(T));
  T.Edition = "5";
  EXPECT_TRUE(FifthEditionOnly(T));
  T.Edition = "1 2 3 4";
  EXPECT_FALSE(FifthEditionOnly(T));
  T.Edition = "1 2 3 4 5";
  EXPECT_FALSE(FifthEditionOnly(T));
}
