// The loading entry points: files and streams, what the caller gets after each kind of failure,
// and the parser object's options and error handler reaching the reader.
#include <gtest/gtest.h>

#include "loadhelper.h"
#include "uriparser/uriparser.h"

namespace skarvel::testing {
namespace {

class LoaderFile : public ::testing::Test {
protected:
  std::string Write(const std::string& Name, const std::string& Bytes) { return Folder.Write(Name, Bytes); }
  TTempFolder Folder;
};

TEST_F(LoaderFile, WellFormedFileGivesItsDocumentWithTheFileURI) {
  std::string Path = Write("ok.xml", "<?xml version='1.0'?>\n<r a='1'><c>t</c></r>\n");
  TXMLDocument* Raw = nullptr;
  ReadXMLFile(Raw, Path);
  std::unique_ptr<TXMLDocument> Doc(Raw);
  ASSERT_NE(Doc, nullptr);
  EXPECT_EQ(Render(Doc.get()), "r[a=1]{c{\"t\"}}");
  EXPECT_EQ(Doc->FURI, UTF8ToUTF16(FilenameToURI(Path)));
}

TEST_F(LoaderFile, MissingFileRaisesOpenErrorAndGivesNoDocument) {
  TXMLDocument* Doc = reinterpret_cast<TXMLDocument*>(1);
  EXPECT_THROW(ReadXMLFile(Doc, ::testing::TempDir() + "skarvel_loader_missing.xml"), EFOpenError);
  EXPECT_EQ(Doc, nullptr);
}

// The message names the file's URI and the position of the fault.
TEST_F(LoaderFile, ErrorNamesTheFileURI) {
  std::string Path = Write("bad.xml", "<a>\n<c/>\n<b>x&amp y</b>");
  TXMLDocument* Raw = nullptr;
  try {
    ReadXMLFile(Raw, Path);
    ADD_FAILURE() << "no error";
  } catch (const EXMLReadError& E) {
    EXPECT_EQ(std::string(E.what()), "In '" + FilenameToURI(Path) + "' (line 3 pos 9): Expected \";\"");
  }
  std::unique_ptr<TXMLDocument> Doc(Raw);
  EXPECT_EQ(Render(Doc.get()), "a{c b}");
}

TEST(Loader, WhatTheCallerGetsAfterAFailure) {
  const struct {
    const char* Xml;
    const char* Message;
    const char* Tree;
  } Cases[] = {
      {"<r><a>x</a><b>", "End-tag is missing for 'b'", "r{a{\"x\"} b}"},
      {"", "Root element is missing", ""},
      {"<?xml version='2.0'?><r/>", "Illegal version number", ""},
  };
  for (const auto& C : Cases) {
    TLoadResult R = LoadText(C.Xml);
    EXPECT_EQ(R.Message, C.Message) << C.Xml;
    ASSERT_NE(R.Doc, nullptr) << C.Xml;
    EXPECT_EQ(Render(R.Doc.get()), C.Tree) << C.Xml;
    EXPECT_EQ(R.Doc->FXMLVersion, xmlVersion10) << C.Xml;
  }
}

TEST(Loader, StreamEntryPointUsesTheBaseURI) {
  TMemoryStream Stream("<r/>");
  TXMLDocument* Raw = nullptr;
  ReadXMLFile(Raw, Stream, "file:///d:/a.xml");
  std::unique_ptr<TXMLDocument> Doc(Raw);
  ASSERT_NE(Doc, nullptr);
  EXPECT_EQ(Doc->FURI, u"file:///d:/a.xml");
}

// A stream that delivers its first block and then fails.
class TFailingStream : public TStream {
public:
  explicit TFailingStream(std::string First) : FFirst(std::move(First)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    if (FDone)
      throw EReadError("device failed");
    FDone = true;
    int64_t N = std::min<int64_t>(Count, int64_t(FFirst.size()));
    std::memcpy(Buffer, FFirst.data(), size_t(N));
    return N;
  }

private:
  std::string FFirst;
  bool FDone = false;
};

// Any exception from below the reader is handled like a parse error: the document built so
// far comes back and the exception goes on.
TEST(Loader, StreamFailureKeepsTheDocumentSoFar) {
  std::string First = "<r>";
  while (First.size() < 8192)
    First += "<x/>";
  TFailingStream Stream(First);
  TXMLDocument* Raw = nullptr;
  EXPECT_THROW(ReadXMLFile(Raw, Stream, "file:///s.xml"), EReadError);
  std::unique_ptr<TXMLDocument> Doc(Raw);
  ASSERT_NE(Doc, nullptr);
  ASSERT_NE(Doc->GetDocumentElement(), nullptr);
  EXPECT_TRUE(Doc->GetDocumentElement()->HasChildNodes());
}

TEST(Loader, FailureWhileCreatingTheSourceGivesNoDocument) {
  TFailingStream Stream("");
  char Byte;
  Stream.Read(&Byte, 1);  // the next read fails: the one the source makes at creation
  TXMLDocument* Doc = reinterpret_cast<TXMLDocument*>(1);
  EXPECT_THROW(ReadXMLFile(Doc, Stream, "file:///s.xml"), EReadError);
  EXPECT_EQ(Doc, nullptr);
}

TEST(ParseOptions, CanonicalFormNeedsItsFourCompanions) {
  TDOMParseOptions O;
  O.CanonicalForm = true;
  EXPECT_FALSE(O.GetCanonical());
  O.ExpandEntities = O.CDataAsText = O.Namespaces = true;
  EXPECT_FALSE(O.GetCanonical());
  O.PreserveWhitespace = true;
  EXPECT_TRUE(O.GetCanonical());
  O.CanonicalForm = false;
  EXPECT_FALSE(O.GetCanonical());
}

// The reader takes canonical form from GetCanonical, not from the request alone.
TEST(ParseOptions, CanonicalFormAloneAddsNoLineFeeds) {
  TDOMParseOptions O;
  O.CanonicalForm = true;
  EXPECT_EQ(Render(LoadText("<!--c--><a/><!--e-->", O).Doc.get()), "!\"c\" a !\"e\"");
}

TEST(ParseOptions, ParserOptionsReachTheReader) {
  TDOMParser Parser;
  Parser.Options.PreserveWhitespace = true;
  Parser.Options.IgnoreComments = true;
  TMemoryStream Stream("<a> <!--c--> </a>");
  TXMLDocument* Raw = nullptr;
  Parser.ParseStream(Stream, "file:///p.xml", Raw);
  std::unique_ptr<TXMLDocument> Doc(Raw);
  EXPECT_EQ(Render(Doc.get()), "a{\"  \"}");
}

TEST(ParseOptions, CharacterLimitAllowsExactlyTheLimit) {
  std::string Xml = "<a>" + std::string(93, 'x') + "</a>";  // 100 characters
  TDOMParseOptions O;
  O.MaxChars = 100;
  EXPECT_FALSE(LoadText(Xml, O).Failed);
  TLoadResult R = LoadText(Xml + " ", O);
  EXPECT_EQ(R.Message, "Exceeded character count limit");
}

TEST(ParseOptions, DisallowDoctype) {
  TDOMParseOptions O;
  O.DisallowDoctype = true;
  EXPECT_EQ(LoadText("<!DOCTYPE a><a/>", O).Message, "Document type is prohibited by parser settings");
}

// The handler sees the fatal error before it is raised; an exception of its own replaces it.
TEST(ParseOptions, ErrorHandlerSeesTheFatalError) {
  TDOMParser Parser;
  std::vector<std::string> Seen;
  Parser.OnError = [&](EXMLReadError& E) {
    Seen.push_back(E.FErrorMessage);
    EXPECT_EQ(E.FSeverity, esFatal);
  };
  TMemoryStream Stream("<a>");
  TXMLDocument* Raw = nullptr;
  EXPECT_THROW(Parser.ParseStream(Stream, "file:///h.xml", Raw), EXMLReadError);
  delete Raw;
  EXPECT_EQ(Seen, std::vector<std::string>{"End-tag is missing for 'a'"});

  Parser.OnError = [](EXMLReadError&) { throw std::runtime_error("stop"); };
  TMemoryStream Again("<a>");
  EXPECT_THROW(Parser.ParseStream(Again, "file:///h.xml", Raw), std::runtime_error);
  delete Raw;
}

}  // namespace
}  // namespace skarvel::testing
