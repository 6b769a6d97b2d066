// The document level: what may stand outside the root element and in which order its rules
// are checked, the XML declaration's effect on the document, canonical line feeds, and the
// messages and positions of the prolog, comments and processing instructions.
#include <gtest/gtest.h>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

TEST(TopLevelErrors, MessagesAndPositions) {
  const TErrorCase Cases[] = {
      {"", "Root element is missing", 1, 1},
      {"  \n <!--c--><?p?>", "Root element is missing", 2, 15},
      {"<a/>x", "Illegal at document level", 1, 5},
      {"x<a/>", "Illegal at document level", 1, 1},
      {"<a/>  x", "Illegal at document level", 1, 5},
      {"<a/><!--c-->\n x", "Illegal at document level", 1, 13},
      // The end of input before the root comes first, then the text.
      {"x", "Root element is missing", 1, 2},
      {"<a/><b/>", "Only one top-level element allowed", 1, 6},
      {"<a/>\n  <bb/>", "Only one top-level element allowed", 2, 4},
      // Text comes before the second root.
      {"<a/>x<b/>", "Illegal at document level", 1, 5},
      {"< a/>", "Whitespace is not allowed here", 1, 2},
      {"<1/>", "Name starts with invalid character", 1, 2},
      {"<a/></a>", "Name starts with invalid character", 1, 6},
      {"<a/><!DOCTYPE a>", "Markup declaration is not allowed here", 1, 7},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "Markup declaration is not allowed here", 1, 15},
      {"<?xml version='1.2'?><a/>", "Illegal version number", 1, 16},
      {"<?xml version='1.'?><a/>", "Illegal version number", 1, 16},
      {"<?xml version='1.0' encoding='x y'?><a/>", "Illegal encoding name", 1, 31},
      {"<?xml version='1.0' encoding='KOI8-Q'?><a/>", "Encoding 'KOI8-Q' is not supported", 1, 31},
      {"<?xml version='1.0' standalone='maybe'?><a/>",
       "Only \"yes\" or \"no\" are permitted as values of \"standalone\"", 1, 33},
      {"<?xml version='1.0'encoding='UTF-8'?><a/>", "Expected whitespace", 1, 20},
      {"<?xml encoding='UTF-8'?><a/>", "Expected \"version\"", 1, 7},
      {"<?xml version='1.0' standalone='yes' encoding='UTF-8'?><a/>", "Expected \"?>\"", 1, 38},
      {" <?xml version='1.0'?><a/>", "XML declaration is not allowed here", 1, 4},
      {"<?XML x?><a/>", "'xml' is a reserved word; it must be lowercase", 1, 3},
      {"<!-- a -- b --><a/>", "Expected \">\"", 1, 10},
      {"<!-- x", "Unterminated comment", 1, 5},
      {"<?pi x", "Unterminated processing instruction", 1, 6},
      {"<a/><?pi", "Expected whitespace", 1, 9},
      {"\n<!-- c -->\n", "Root element is missing", 3, 1},
      {"<!DOCTYPE a []>x<a/>", "Illegal at document level", 1, 16},
      {"<?xml?><a/>", "Expected whitespace", 1, 6},
      // A keyword that breaks off part-way is reported where it began.
      {"<!DOCTYPX a><a/>", "Expected \"DOCTYPE\"", 1, 3},
      {"<?xml version='1.0' stand='yes'?><a/>", "Expected \"standalone\"", 1, 21},
      // A value read whole must be followed by its closing quote.
      {"<?xml version='1.0 '?><a/>", "Expected \"'\"", 1, 19},
      {"<?xml version='1.0' standalone='no '?><a/>", "Expected \"'\"", 1, 35},
      {"<?xml version='1.0' encoding='8859-1'?><a/>", "Illegal encoding name", 1, 31},
      // An empty name has nothing to check; no decoder answers to it (iconv would take it for
      // the locale's encoding).
      {"<?xml version='1.0' encoding=''?><a/>", "Encoding '' is not supported", 1, 31},
  };
  ExpectFatalErrors(Cases);
}

// With comments ignored the stretch that must be whitespace starts after the dropped comment.
TEST(TopLevelErrors, TextAfterAnIgnoredComment) {
  TLoadResult R = LoadText("<a/><!--c--> x", WithOptions(false, true));
  EXPECT_EQ(R.Message, "Illegal at document level");
  EXPECT_EQ(R.LinePos, 13);
}

TEST(TopLevelTree, NodesAroundTheRoot) {
  const struct {
    const char* Xml;
    TDOMParseOptions Options;
    const char* Tree;
  } Cases[] = {
      {"<a/>", {}, "a"},
      {"\n\t <a/> \r\n ", {}, "a"},
      {"<?p d?>\n<!--c-->\n<a/>\n<!--e-->\n<?q?>", {}, "?p\"d\" !\"c\" a !\"e\" ?q\"\""},
      {"<!--c--><a/><!--e-->", WithOptions(false, true), "a"},
      // Whitespace between top-level constructs is never a node.
      {"<!--c-->  <a/>  ", WithOptions(true), "!\"c\" a"},
      {"<?xml-stylesheet href=\"s.css\"?><r/>", {}, "?xml-stylesheet\"href=\"s.css\"\" r"},
      {"<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.css\"?><r/>", {}, "?xml-stylesheet\"href=\"s.css\"\" r"},
  };
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(C.Xml, C.Options);
    EXPECT_FALSE(R.Failed) << C.Xml << ": " << R.What;
    EXPECT_EQ(Render(R.Doc.get()), C.Tree) << C.Xml;
  }
}

TEST(TopLevelTree, DeclarationSetsVersionEncodingAndStandalone) {
  const struct {
    const char* Xml;
    TXMLVersion Version;
    const char16_t* Encoding;
    bool Standalone;
  } Cases[] = {
      {"<a/>", xmlVersion10, u"", false},
      {"<?xml version='1.0'?><a/>", xmlVersion10, u"", false},
      {"<?xml version='1.1'?><a/>", xmlVersion11, u"", false},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><a/>", xmlVersion10, u"ISO-8859-1", true},
      {"<?xml version='1.0' standalone='no' ?><a/>", xmlVersion10, u"", false},
  };
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(C.Xml);
    ASSERT_FALSE(R.Failed) << C.Xml << ": " << R.What;
    EXPECT_EQ(R.Doc->FXMLVersion, C.Version) << C.Xml;
    EXPECT_EQ(R.Doc->FXMLEncoding, C.Encoding) << C.Xml;
    EXPECT_EQ(R.Doc->GetXMLStandalone(), C.Standalone) << C.Xml;
    EXPECT_EQ(R.Doc->FURI, u"file:///t.xml");
  }
}

// The encoding switch takes effect for the rest of the document.
TEST(TopLevelTree, Latin1Document) {
  TLoadResult R = LoadText("<?xml version='1.0' encoding='latin1'?><a b='\xE9'>\xE9</a>");
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(Render(R.Doc.get()), "a[b=\xC3\xA9]{\"\xC3\xA9\"}");
}

// XML 1.1 rules from the declaration on: NEL ends lines, and a C0 control may be referenced.
TEST(TopLevelTree, Xml11Rules) {
  TLoadResult R = LoadText("<?xml version='1.1'?><a>x\xC2\x85y&#1;</a>");
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(R.Doc->GetDocumentElement()->GetTextContent(), u"x\ny\x01");
}

// Canonical form: a line feed after each prolog node and before each epilog node.
TEST(TopLevelTree, CanonicalLineFeeds) {
  TDOMParseOptions O;
  O.CanonicalForm = O.ExpandEntities = O.CDataAsText = O.Namespaces = O.PreserveWhitespace = true;
  ASSERT_TRUE(O.GetCanonical());
  TLoadResult R = LoadText("<?p?><!--c--><a/><!--e--><?q?>", O);
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_EQ(Render(R.Doc.get()), "?p\"\" ~\"\n\" !\"c\" ~\"\n\" a ~\"\n\" !\"e\" ~\"\n\" ?q\"\"");
}

}  // namespace
}  // namespace skarvel::testing
