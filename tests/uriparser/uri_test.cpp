#include "uriparser/uriparser.h"

#include <gtest/gtest.h>

#include "xmlutils/strutils.h"

using namespace skarvel;

TEST(URIEscapes, EscapeHexValueUnescape) {
  EXPECT_EQ(Escape(" ", PathSafeChars), "%20");
  EXPECT_EQ(Escape("\xE9", PathSafeChars), "%E9");
  EXPECT_EQ(Escape("a%b?c#d\\e", PathSafeChars), "a%25b%3Fc%23d%5Ce");
  EXPECT_EQ(Escape("-._~!$&'()*+,;=:@/azAZ09", PathSafeChars), "-._~!$&'()*+,;=:@/azAZ09");

  EXPECT_EQ(HexValue('0'), 0);
  EXPECT_EQ(HexValue('9'), 9);
  EXPECT_EQ(HexValue('a'), 10);
  EXPECT_EQ(HexValue('F'), 15);
  EXPECT_EQ(HexValue('g'), 0);

  EXPECT_EQ(Unescape("%41%2f"), "A/");
  EXPECT_EQ(Unescape("%zz"), std::string(1, '\0'));
  EXPECT_EQ(Unescape("%e9x"), "\xE9x");
}

TEST(URIEscapes, UnescapeKeepsAPercentCutShortAtTheEnd) {
  EXPECT_EQ(Unescape("a%"), "a%");
  EXPECT_EQ(Unescape("a%4"), "a%4");
  EXPECT_EQ(Unescape("%"), "%");
  EXPECT_EQ(Unescape("%414"), "A4");
}

TEST(ParseURI, SplitsEveryPart) {
  TURI U = ParseURI("s://h:8080/a/b.c?x#y");
  EXPECT_EQ(U.Scheme, "s");
  EXPECT_EQ(U.Host, "h");
  EXPECT_EQ(U.Port, 8080);
  EXPECT_EQ(U.Path, "/a/");
  EXPECT_EQ(U.Segment, "b.c");
  EXPECT_EQ(U.Query, "x");
  EXPECT_EQ(U.Fragment, "y");
  EXPECT_TRUE(U.AuthorityPresent);
  EXPECT_EQ(EncodeURI(U), "s://h:8080/a/b.c?x#y");

  U = ParseURI("ftp://joe:secret@host/file");
  EXPECT_EQ(U.UserName, "joe");
  EXPECT_EQ(U.Password, "secret");
  EXPECT_EQ(U.Host, "host");
  EXPECT_EQ(U.Port, 0);
  EXPECT_EQ(EncodeURI(U), "ftp://joe:secret@host/file");

  U = ParseURI("ftp://joe@host:21/");
  EXPECT_EQ(U.UserName, "joe");
  EXPECT_EQ(U.Password, "");
  EXPECT_EQ(U.Host, "host");
  EXPECT_EQ(U.Port, 21);
}

TEST(ParseURI, PathAndSegment) {
  struct Case { const char* URI; const char* Scheme; const char* Path; const char* Segment; };
  const Case Cases[] = {
      {"a/.", "", "a/.", ""},
      {"a/..", "", "a/..", ""},
      {"..", "", "..", ""},
      {"1a:b", "", "1a:b", ""},           // a scheme begins with a letter
      {"file:a.xml", "file", "", "a.xml"},
      {"FILE:///C:/dir/a.xml", "FILE", "/C:/dir/", "a.xml"},
      {"file:///C:", "file", "/C:", ""},  // the colon ends the search for a segment
      {"x+y.z-w:/p%20q/r%2Fs", "x+y.z-w", "/p q/", "r/s"},
      {"/abs/dir/", "", "/abs/dir/", ""},
      {":rest", "", "", "rest"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.URI);
    TURI U = ParseURI(C.URI);
    EXPECT_EQ(U.Scheme, C.Scheme);
    EXPECT_EQ(U.Path, C.Path);
    EXPECT_EQ(U.Segment, C.Segment);
  }
}

TEST(ParseURI, QueryAndFragmentAreDecodedAndTakenFromTheLastMarks) {
  TURI U = ParseURI("s:p?a?b%20c#d#e%41");
  EXPECT_EQ(U.Fragment, "eA");
  EXPECT_EQ(U.Query, "b c#d");
  EXPECT_EQ(U.Segment, "p?a");
}

TEST(ParseURI, DefaultsAndPorts) {
  TURI U = ParseURI("//host/x", "HTTP", 80);
  EXPECT_EQ(U.Scheme, "http");
  EXPECT_EQ(U.Port, 80);
  EXPECT_EQ(ParseURI("http://host:8080/x", "http", 80).Port, 8080);
  EXPECT_EQ(ParseURI("s://h:65537/").Port, 1);  // truncated to 16 bits
  EXPECT_THROW(ParseURI("s://h:port/"), EConvertError);
}

TEST(EncodeURI, EscapesPathQueryAndFragmentOnly) {
  TURI U;
  U.Scheme = "FILE";
  U.AuthorityPresent = true;
  U.Path = "/a b/";
  U.Segment = "c#d";
  U.Query = "q r";
  U.Fragment = "f%";
  EXPECT_EQ(EncodeURI(U), "file:///a%20b/c%23d?q%20r#f%25");

  TURI Rel;
  Rel.Path = "dir";
  Rel.Segment = "x";
  EXPECT_EQ(EncodeURI(Rel), "dir/x");
  Rel.Port = 5;  // written even without an authority
  EXPECT_EQ(EncodeURI(Rel), ":5dir/x");
}

TEST(EncodeURI, SegmentAfterAnEmptyPathAndAnAuthorityGetsItsSlash) {
  TURI U = ParseURI("http://h");
  U.Segment = "x";
  EXPECT_EQ(EncodeURI(U), "http://h/x");
}

TEST(RemoveDotSegments, Cases) {
  struct Case { const char* In; const char* Out; };
  const Case Cases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b", "/a/b"},
      {"/a/..", "/"},
      {"/a/.", "/a/"},
      {"/../a", "/a"},
      {"/a/b/c/../../d", "/a/d"},
      {"/C:/dir/../x.dtd", "/C:/x.dtd"},
      {"no-slash", "no-slash"},
      {"..", ".."},
      {"./x", "./x"},
      {"a//b", "a//b"},
      // Relative paths: ".." removes the segment before it, and never climbs above the
      // start of the path.
      {"sub/../x.dtd", "x.dtd"},
      {"a/b/../../x", "x"},
      {"a/../../x", "../x"},
      {"../../x", "../../x"},
      {"./../x", "./../x"},
      {"sub/..", ""},
  };
  for (const Case& C : Cases) {
    std::string P = C.In;
    RemoveDotSegments(P);
    EXPECT_EQ(P, C.Out) << "from " << C.In;
  }
}

TEST(ResolveRelativeURI, Cases) {
  struct Case { const char* Base; const char* Rel; const char* Result; };
  const Case Cases[] = {
      {"file:///C:/dir/a.xml", "sub/x.dtd", "file:///C:/dir/sub/x.dtd"},
      {"file:///C:/dir/a.xml", "../x.dtd", "file:///C:/x.dtd"},
      {"file:///C:/dir/a.xml", "/x.dtd", "file:///x.dtd"},
      {"file:///C:/dir/a.xml", "sub\\x.dtd", "file:///C:/dir/sub%5Cx.dtd"},
      {"file:///C:/dir/a.xml", "C:\\dtd\\x.dtd", "C:\\dtd\\x.dtd"},
      {"file:a.xml", "x.dtd", "file:x.dtd"},
      {"file:sub/a.xml", "../x.dtd", "file:x.dtd"},
      {"file:///home/u/doc.xml", "dtd/./x.dtd", "file:///home/u/dtd/x.dtd"},
      {"file:///home/u/doc.xml", "../../../../x.dtd", "file:///x.dtd"},
      {"file:///home/u/doc.xml", "http://other/y.ent", "http://other/y.ent"},
      {"file:///home/u/doc.xml?q#f", "x.ent", "file:///home/u/x.ent"},
      {"http://h:81/a/b", "//other/p/../q", "http://other/p/../q"},
      {"http://u:p@h:81/a/b", "c", "http://u:p@h:81/a/c"},
      {"http://h", "x", "http://h/x"},
      // Empty references and bare queries or fragments keep the base's segment.
      {"s://h/a/b?q#frag", "", "s://h/a/b?q"},
      {"s://h/a/b?q#frag", "#f", "s://h/a/b?q#f"},
      {"s://h/a/b?q#frag", "?r", "s://h/a/b?r"},
      {"a.xml", "file:///x", "file:///x"},
  };
  for (const Case& C : Cases) {
    std::string R = "stale";
    EXPECT_TRUE(ResolveRelativeURI(std::string(C.Base), std::string(C.Rel), R))
        << C.Base << " + " << C.Rel;
    EXPECT_EQ(R, C.Result) << C.Base << " + " << C.Rel;
  }
}

TEST(ResolveRelativeURI, FailsWhenNeitherHasAScheme) {
  std::string R = "stale";
  EXPECT_FALSE(ResolveRelativeURI(std::string("dir/a.xml"), std::string("x.dtd"), R));
  EXPECT_EQ(R, "");
  DOMString W = u"stale";
  EXPECT_FALSE(ResolveRelativeURI(DOMString(u"a"), DOMString(u"b"), W));
  EXPECT_EQ(W, u"");
}

TEST(ResolveRelativeURI, SixteenBitEscapesNonAsciiAsUTF8) {
  DOMString R;
  ASSERT_TRUE(ResolveRelativeURI(DOMString(u"file:///d/a.xml"), DOMString(u"\u00e9t\u00e9.dtd"), R));
  EXPECT_EQ(R, u"file:///d/%C3%A9t%C3%A9.dtd");
  std::string Name;
  ASSERT_TRUE(URIToFilename(UTF16ToUTF8(R), Name));
  EXPECT_EQ(Name, "/d/\xC3\xA9t\xC3\xA9.dtd");
}
