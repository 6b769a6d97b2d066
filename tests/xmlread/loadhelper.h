// Loading documents from text in memory through the entry points (optionally with every
// report collected), a compact one-line rendering of a tree for comparing whole trees in
// table-driven tests, and a temporary folder for documents that must be files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "uriparser/uriparser.h"
#include "xmlread/xmlread.h"

namespace skarvel::testing {

// The document (possibly partial) and the fatal error, if one ended the parse.
struct TLoadResult {
  std::unique_ptr<TXMLDocument> Doc;
  bool Failed = false;
  std::string Message;  // the error text alone
  std::string What;     // the full message
  int32_t Line = 0;
  int32_t LinePos = 0;
};

// Parses Xml with Parser as it is set up (options, error handler).
inline TLoadResult LoadWith(TDOMParser& Parser, const std::string& Xml, const std::string& BaseURI) {
  TLoadResult R;
  TMemoryStream Stream(Xml);
  TXMLDocument* Doc = nullptr;
  try {
    Parser.ParseStream(Stream, BaseURI, Doc);
  } catch (const EXMLReadError& E) {
    R.Failed = true;
    R.Message = E.FErrorMessage;
    R.What = E.what();
    R.Line = E.FLine;
    R.LinePos = E.FLinePos;
  }
  R.Doc.reset(Doc);
  return R;
}

inline TLoadResult LoadText(const std::string& Xml, const TDOMParseOptions& Options = {},
                            const std::string& BaseURI = "file:///t.xml") {
  TDOMParser Parser;
  Parser.Options = Options;
  return LoadWith(Parser, Xml, BaseURI);
}

// The document of Xml read with the default options; a load that fails fails the test.
inline std::unique_ptr<TXMLDocument> LoadDocument(const std::string& Xml) {
  TLoadResult R = LoadText(Xml);
  EXPECT_FALSE(R.Failed) << R.What;
  return std::move(R.Doc);
}

struct TReport {
  TErrorSeverity Severity;
  std::string Message;
  int32_t Line;
  int32_t LinePos;
};

// LoadText, also collecting every report the error handler sees (validity errors included).
struct TCollected {
  TLoadResult Result;
  std::vector<TReport> Reports;
  // The messages of the validity errors, in order.
  std::vector<std::string> Validity() const {
    std::vector<std::string> Out;
    for (const TReport& R : Reports)
      if (R.Severity == esError)
        Out.push_back(R.Message);
    return Out;
  }
  bool HasValidity(const std::string& Message) const {
    for (const TReport& R : Reports)
      if (R.Severity == esError && R.Message == Message)
        return true;
    return false;
  }
};

inline TCollected LoadCollecting(const std::string& Xml, TDOMParseOptions Options = {},
                                 const std::string& BaseURI = "file:///t.xml") {
  TCollected C;
  TDOMParser Parser;
  Parser.Options = Options;
  Parser.OnError = [&C](EXMLReadError& E) {
    C.Reports.push_back({E.FSeverity, E.FErrorMessage, E.FLine, E.FLinePos});
  };
  C.Result = LoadWith(Parser, Xml, BaseURI);
  return C;
}

// A document that must not load: the message of its fatal error and where the error points.
struct TErrorCase {
  std::string Xml;
  std::string Message;
  int32_t Line;
  int32_t LinePos;
};

// Loads every case with Options and expects its fatal error, message and position.
inline void ExpectFatalErrors(std::span<const TErrorCase> Cases, const TDOMParseOptions& Options = {}) {
  for (const TErrorCase& C : Cases) {
    TLoadResult R = LoadText(C.Xml, Options);
    EXPECT_TRUE(R.Failed) << C.Xml;
    EXPECT_EQ(R.Message, C.Message) << C.Xml;
    EXPECT_EQ(R.Line, C.Line) << C.Xml;
    EXPECT_EQ(R.LinePos, C.LinePos) << C.Xml;
  }
}

// One line per tree: an element is its name, its attributes in map order as [n=v ...] (unless
// Attributes is false) and its children in {...}; text is "..." (~"..." when flagged
// ignorable), a CDATA section C"...", a comment !"...", a processing instruction
// ?target"data", an entity reference &name{...}, any other node #type.
// Children are separated by spaces.
inline void RenderNode(TDOMNode* N, std::string& Out, bool Attributes = true);

inline void RenderChildren(TDOMNode* Parent, std::string& Out, bool Attributes = true) {
  bool First = true;
  for (TDOMNode* C = Parent->GetFirstChild(); C; C = C->GetNextSibling()) {
    if (!First)
      Out += ' ';
    First = false;
    RenderNode(C, Out, Attributes);
  }
}

inline void RenderNode(TDOMNode* N, std::string& Out, bool Attributes) {
  std::string Value = UTF16ToUTF8(N->GetNodeValue());
  switch (N->GetNodeType()) {
    case ELEMENT_NODE: {
      Out += UTF16ToUTF8(N->GetNodeName());
      if (Attributes && N->HasAttributes()) {
        TDOMNamedNodeMap* Map = N->GetAttributes();
        Out += '[';
        for (uint32_t I = 0; I < Map->GetLength(); ++I) {
          TDOMNode* A = Map->GetItem(I);
          if (I)
            Out += ' ';
          Out += UTF16ToUTF8(A->GetNodeName()) + "=" + UTF16ToUTF8(A->GetNodeValue());
        }
        Out += ']';
      }
      if (N->HasChildNodes()) {
        Out += '{';
        RenderChildren(N, Out, Attributes);
        Out += '}';
      }
      break;
    }
    case TEXT_NODE:
      if (N->HasFlag(nfIgnorableWS))
        Out += '~';
      Out += '"' + Value + '"';
      break;
    case CDATA_SECTION_NODE: Out += "C\"" + Value + '"'; break;
    case COMMENT_NODE: Out += "!\"" + Value + '"'; break;
    case PROCESSING_INSTRUCTION_NODE: Out += '?' + UTF16ToUTF8(N->GetNodeName()) + '"' + Value + '"'; break;
    case ENTITY_REFERENCE_NODE:
      Out += '&' + UTF16ToUTF8(N->GetNodeName());
      if (N->HasChildNodes()) {
        Out += '{';
        RenderChildren(N, Out, Attributes);
        Out += '}';
      }
      break;
    default: Out += "#" + std::to_string(N->GetNodeType()); break;
  }
}

// The rendering of a node's children: of a document, the whole tree; of an attribute, its
// text and entity references.
inline std::string Render(TDOMNode* Node) {
  std::string Out;
  if (Node)
    RenderChildren(Node, Out);
  return Out;
}

inline TDOMParseOptions WithOptions(bool PreserveWhitespace, bool IgnoreComments = false, bool CDataAsText = false) {
  TDOMParseOptions O;
  O.PreserveWhitespace = PreserveWhitespace;
  O.IgnoreComments = IgnoreComments;
  O.CDataAsText = CDataAsText;
  return O;
}

inline TDOMParseOptions Validating() {
  TDOMParseOptions O;
  O.Validate = true;
  return O;
}

inline TDOMParseOptions Expanding() {
  TDOMParseOptions O;
  O.ExpandEntities = true;
  return O;
}

// A folder of its own under the test temporary directory, removed with the fixture.
class TTempFolder {
public:
  TTempFolder() {
    std::string Pattern = ::testing::TempDir() + "skarvel_test_XXXXXX";
    char* P = ::mkdtemp(Pattern.data());
    if (!P)
      throw std::runtime_error("cannot create a temporary folder");
    FPath = P;
  }
  ~TTempFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Writes Bytes to the relative path Name (folders are created) and returns the full path.
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    std::filesystem::path P = std::filesystem::path(FPath) / Name;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Bytes;
    return P.string();
  }
  std::string Path(const std::string& Name) const { return FPath + "/" + Name; }
  std::string URI(const std::string& Name) const { return FilenameToURI(Path(Name)); }

private:
  std::string FPath;
};

}  // namespace skarvel::testing
