// skarvel-dump --xpath: values, node-sets with paths and escaped string-values, namespace
// bindings, and the exit statuses.
#include "dumprunner.h"

TEST_F(SkarvelDump, XPathPrintsValues) {
  std::string F = File("a.xml", "<r><n v='2'/><n v='3.5'/></r>");
  EXPECT_EQ(Run("--xpath 'count(//n)' '" + F + "'"), 0);
  EXPECT_EQ(Out, "2\n");
  EXPECT_EQ(Run("--xpath 'sum(//@v)' '" + F + "'"), 0);
  EXPECT_EQ(Out, "5.5\n");
  EXPECT_EQ(Run("--xpath '//n[2]/@v > 3' '" + F + "'"), 0);
  EXPECT_EQ(Out, "true\n");
  EXPECT_EQ(Run("--xpath 'concat(name(/*), \"-\", 1 div 0)' '" + F + "'"), 0);
  EXPECT_EQ(Out, "r-Infinity\n");
  EXPECT_EQ(Err, "");
}

TEST_F(SkarvelDump, XPathPrintsNodeSetsOneNodeALine) {
  std::string F = File("a.xml",
                       "<r><a k='x&#9;y'>one\\two</a><a>l1&#10;l2&#13;</a><!--c--><?p d?>tail</r>");
  EXPECT_EQ(Run("--xpath '//a | //@k | /r/node()[last()] | //comment() | //processing-instruction()' '" + F + "'"), 0);
  EXPECT_EQ(Out,
            "/r/a[1]\tone\\\\two\n"
            "/r/a[1]/@k\tx\\ty\n"
            "/r/a[2]\tl1\\nl2\\r\n"
            "/r/comment()\tc\n"
            "/r/processing-instruction('p')\td\n"
            "/r/text()\ttail\n");
  EXPECT_EQ(Run("--xpath '//nothing' '" + F + "'"), 0);
  EXPECT_EQ(Out, "");
  EXPECT_EQ(Run("--xpath '/' '" + F + "'"), 0);
  EXPECT_EQ(Out, "/\tone\\\\twol1\\nl2\\rtail\n");
}

TEST_F(SkarvelDump, XPathNamespaces) {
  std::string F = File("n.xml", "<r xmlns='urn:d' xmlns:p='urn:p'><p:a/><b/></r>");
  EXPECT_EQ(Run("--namespaces --xpath-ns d=urn:d --xpath-ns q=urn:p --xpath 'count(//d:*) + 10 * count(//q:a)' '" + F + "'"), 0);
  EXPECT_EQ(Out, "12\n");
  EXPECT_EQ(Run("--xpath-ns p=urn:p --xpath '//p:a' '" + F + "'"), 0);
  EXPECT_EQ(Out, "/r/p:a\t\n");
  EXPECT_EQ(Run("--namespaces --xpath '/*/namespace::*' '" + F + "'"), 0);
  EXPECT_EQ(Out,
            "/r/namespace::xml\thttp://www.w3.org/XML/1998/namespace\n"
            "/r/namespace::*[not(name())]\turn:d\n"
            "/r/namespace::p\turn:p\n");
}

TEST_F(SkarvelDump, XPathExitStatuses) {
  std::string Good = File("g.xml", "<r/>");
  std::string Bad = File("b.xml", "<r>");
  EXPECT_EQ(Run("--xpath 'count(' '" + Good + "'"), 5);
  EXPECT_EQ(Out, "");
  EXPECT_EQ(Err, "XPath error at position 7: expected an expression, found the end of the expression\n");
  EXPECT_EQ(Run("--xpath '//p:a' '" + Good + "'"), 5);
  EXPECT_EQ(Err, "XPath error at position 3: namespace prefix 'p' is not bound\n");
  EXPECT_EQ(Run("--xpath '$v' '" + Good + "'"), 5);
  EXPECT_EQ(Err, "XPath error at position 1: variable '$v' is not bound\n");
  EXPECT_EQ(Run("--xpath 'count(/)' '" + Bad + "'"), 1);
  EXPECT_EQ(Out, "");
  EXPECT_EQ(Run("--xpath 'count(/)' '" + Good + "' '" + Bad + "'"), 1);
  EXPECT_EQ(Out, "==> " + Good + " <==\n1\n");
  EXPECT_EQ(Run("--xpath"), 64);
  EXPECT_EQ(Run("--xpath-ns p '" + Good + "'"), 64);
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(Out.find("--xpath EXPR"), std::string::npos);
  EXPECT_NE(Out.find("5 the XPath expression is in error"), std::string::npos);
}
