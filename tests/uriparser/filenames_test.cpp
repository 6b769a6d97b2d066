#include "uriparser/uriparser.h"

#include <gtest/gtest.h>

using namespace skarvel;

namespace {

struct NameCase {
  const char* URI;
  bool Ok;
  const char* FileName;
};

void CheckURIToFilename(const NameCase* Begin, const NameCase* End, TFileNameRules Rules) {
  for (const NameCase* C = Begin; C != End; ++C) {
    std::string Name = "stale";
    EXPECT_EQ(URIToFilename(C->URI, Name, Rules), C->Ok) << C->URI;
    EXPECT_EQ(Name, C->FileName) << C->URI;
  }
}

}  // namespace

TEST(FilenameToURI, WindowsRules) {
  EXPECT_EQ(FilenameToURI("C:\\dir\\a.xml", frWindows), "file:///C:/dir/a.xml");
  EXPECT_EQ(FilenameToURI("\\dir\\a.xml", frWindows), "file:///dir/a.xml");
  EXPECT_EQ(FilenameToURI("dir\\a.xml", frWindows), "file:dir/a.xml");
  EXPECT_EQ(FilenameToURI("\\\\server\\share\\a.xml", frWindows), "file:////server/share/a.xml");
  EXPECT_EQ(FilenameToURI("C:", frWindows), "file:C:");
}

TEST(FilenameToURI, PosixRules) {
  EXPECT_EQ(FilenameToURI("/home/u/a.xml"), "file:///home/u/a.xml");
  EXPECT_EQ(FilenameToURI("dir/a.xml"), "file:dir/a.xml");
  EXPECT_EQ(FilenameToURI("dir\\a.xml"), "file:dir\\a.xml");  // a backslash is a plain byte
  EXPECT_EQ(FilenameToURI("/t/a b\xC3\xA9.xml"), "file:///t/a b\xC3\xA9.xml");
}

TEST(FilenameToURI, EscapesWhatParseURIWouldMisread) {
  EXPECT_EQ(FilenameToURI("/t/100%/a#1?.xml"), "file:///t/100%25/a%231%3F.xml");
  EXPECT_EQ(FilenameToURI("/t/10:30.xml"), "file:///t/10%3A30.xml");
  EXPECT_EQ(FilenameToURI("C:\\a#b.xml", frWindows), "file:///C:/a%23b.xml");

  // The external subset next to such a document is found next to it.
  const char* Names[] = {"/t/100%25/doc.xml", "/t/a#b/doc.xml", "/t/a?b/doc.xml",
                         "/t/d/10:30.xml", "rel/a:b.xml"};
  const char* Expected[] = {"/t/100%25/x.dtd", "/t/a#b/x.dtd", "/t/a?b/x.dtd", "/t/d/x.dtd",
                            "rel/x.dtd"};
  for (size_t I = 0; I < std::size(Names); ++I) {
    std::string Resolved, Name;
    ASSERT_TRUE(ResolveRelativeURI(FilenameToURI(Names[I]), std::string("x.dtd"), Resolved));
    ASSERT_TRUE(URIToFilename(Resolved, Name)) << Resolved;
    EXPECT_EQ(Name, Expected[I]) << Names[I];
  }
}

TEST(URIToFilename, WindowsRules) {
  const NameCase Cases[] = {
      {"file:///C:/dir/sub%5Cx.dtd", true, "C:\\dir\\sub\\x.dtd"},
      {"file:///C:/dir/a.xml", true, "C:\\dir\\a.xml"},
      {"file:///dir/a.xml", true, "\\dir\\a.xml"},
      {"file:////server/share/a.xml", true, "\\\\server\\share\\a.xml"},
      {"file:x.dtd", true, "x.dtd"},
      {"sub/x.dtd", true, "sub\\x.dtd"},
      {"C:\\dtd\\x.dtd", false, ""},
      {"http://h/x.dtd", false, ""},
  };
  CheckURIToFilename(std::begin(Cases), std::end(Cases), frWindows);
}

TEST(URIToFilename, PosixRules) {
  const NameCase Cases[] = {
      {"file:///home/u/a%20b.xml?q#f", true, "/home/u/a b.xml"},
      {"FILE:///C:/dir/a.xml", true, "/C:/dir/a.xml"},
      {"file://localhost/etc/x.dtd", true, "/etc/x.dtd"},
      {"file:x.dtd", true, "x.dtd"},
      {"sub/x.dtd", true, "sub/x.dtd"},
      {"sub\\x.dtd", true, "sub\\x.dtd"},
      {"http://h/x.dtd", false, ""},
      // A file on another host is not the local file of that path.
      {"file://server/x.dtd", false, ""},
      // An escaped NUL would open a shorter name.
      {"file:///etc/passwd%00.dtd", false, ""},
      {"x%zz.dtd", false, ""},
  };
  CheckURIToFilename(std::begin(Cases), std::end(Cases), frPosix);
}

TEST(URIToFilename, RoundTripsFileNames) {
  const char* Names[] = {"/a/b.xml", "/a b/#c%d?.xml", "rel/x.xml", "/t/10:30.xml", "//x"};
  for (const char* N : Names) {
    std::string Back;
    ASSERT_TRUE(URIToFilename(FilenameToURI(N), Back)) << N;
    EXPECT_EQ(Back, N);
  }
}
