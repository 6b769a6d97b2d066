// Dot-segment removal and reference resolution against the model of RFC 3986 section 5.2:
// the examples of its section 5.4, tables of relative paths (where this system keeps leading
// dot segments), random paths and references, and paths of a million segments.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/uriparser/rfc3986.h"
#include "uriparser/uriparser.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

std::string Repeat(const std::string& S, size_t Times) {
  std::string Out;
  for (size_t I = 0; I < Times; ++I)
    Out += S;
  return Out;
}

std::string Removed(std::string Path) {
  RemoveDotSegments(Path);
  return Path;
}

std::string Resolved(const std::string& Base, const std::string& Ref) {
  std::string Result;
  EXPECT_TRUE(ResolveRelativeURI(Base, Ref, Result)) << Base << " + " << Ref;
  return Result;
}

}  // namespace

TEST(DotSegments, ResolutionExamplesOfTheRfc) {
  const std::string Base = "http://a/b/c/d;p?q";
  struct Case { const char* Ref; const char* Result; };
  const Case Cases[] = {
      {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"}, {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
      {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"},
      {"../../", "http://a/"}, {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Resolved(Base, C.Ref), C.Result) << C.Ref;
    EXPECT_EQ(ModelResolve(Base, C.Ref), C.Result) << "model: " << C.Ref;
  }
}

// A base with an authority and no path merges at the root.
TEST(DotSegments, BaseWithoutPath) {
  EXPECT_EQ(Resolved("http://h", "x/y"), "http://h/x/y");
  EXPECT_EQ(Resolved("http://h", "../x"), "http://h/x");
  EXPECT_EQ(Resolved("http://h", "."), "http://h/");
  EXPECT_EQ(Resolved("file://", "a.dtd"), "file:///a.dtd");
}

// Relative paths (relative bases, as the URIs of relative file names): the leading "." and
// ".." segments stay, and so does each ".." that cannot remove a segment before it.
TEST(DotSegments, RelativePaths) {
  struct Case { const char* In; const char* Out; };
  const Case Cases[] = {
      {"../../../x", "../../../x"}, {"../a/../../x", "../../x"}, {"./../../x", "./../../x"},
      {"a/../../../x", "../../x"}, {"a/b/c/../../../../x", "../x"}, {"a/./b/.", "a/b/"},
      {"a/../.", "."}, {"a/../", ""}, {"../a/..", "../"}, {"./a/..", "./"}, {"a/..//b", "/b"},
      {"x/..", ""}, {"x/../y/..", ""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Removed(C.In), C.Out) << C.In;
  EXPECT_EQ(Resolved("file:../../d/doc.xml", "../../x.dtd"), "file:../../../x.dtd");
}

TEST(DotSegments, RandomAbsolutePathsMatchTheModel) {
  static const char* const Segments[] = {"a", "b", ".", "..", "", "...", ".a", "a."};
  std::mt19937 Random(7);
  for (int I = 0; I < 20000; ++I) {
    std::string Path;
    for (size_t N = Random() % 9; N > 0; --N)
      Path += std::string("/") + Segments[Random() % std::size(Segments)];
    if (Path.empty()) Path = "/";
    EXPECT_EQ(Removed(Path), ModelRemoveDotSegments(Path)) << Path;
  }
}

TEST(DotSegments, RandomReferencesMatchTheModel) {
  std::mt19937 Random(11);
  const TPick Pick = [&](size_t N) { return size_t(Random() % N); };
  for (int I = 0; I < 20000; ++I) {
    const std::string Base = MakeBase(Pick);
    const std::string Ref = MakeReference(Pick);
    EXPECT_EQ(Resolved(Base, Ref), ModelResolve(Base, Ref)) << Base << " + " << Ref;
  }
}

// Paths of a million dot segments: a bounded result, whatever their number.
TEST(DotSegments, MillionsOfSegments) {
  EXPECT_EQ(Removed("/" + Repeat("./", 1000000) + "x"), "/x");
  EXPECT_EQ(Removed("/" + Repeat("a/../", 1000000) + "x"), "/x");
  EXPECT_EQ(Removed("/" + Repeat("a/", 500000) + Repeat("../", 500000) + "x"), "/x");
  EXPECT_EQ(Removed(Repeat("../", 1000000) + "x"), Repeat("../", 1000000) + "x");
  EXPECT_EQ(Resolved("file:///d/doc.xml", Repeat("a/../", 1000000) + "e.ent"), "file:///d/e.ent");
}
