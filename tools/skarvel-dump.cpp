// skarvel-dump: loads XML files with the reader and prints their node tree or canonical form.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "tools/canonical.h"
#include "tools/treeprint.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"
#include "xpath/xpath.h"

using namespace skarvel;

namespace {

// Turns the command line into one set of reader options, one output mode and, for XPath output,
// one compiled expression, then loads and prints the named files in turn. main reads all the
// arguments before it opens a file, so a usage error or a bad expression stops the run with no
// document loaded. A single parser and its options serve each file, and Dump turns the outcome for
// one file into an exit status. Documents go to stdout and messages to stderr.
const char* const Usage =
    "Usage: skarvel-dump [options] FILE...\n"
    "Loads each FILE with the XML reader and prints it.\n"
    "\n"
    "Reader options:\n"
    "  --validate             validate against the DTD and report validity errors\n"
    "  --namespaces           process namespaces\n"
    "  --expand-entities      read entity text in place instead of making entity references\n"
    "  --preserve-whitespace  keep whitespace-only text\n"
    "  --ignore-comments      make no comment nodes\n"
    "  --cdata-as-text        merge CDATA sections into text\n"
    "  --disallow-doctype     refuse a document type declaration\n"
    "  --max-chars N          stop reading after N characters (0: no limit)\n"
    "  --catalog FILE         map identifiers through the XML catalog FILE instead of the\n"
    "                         default ones (XML_CATALOG_FILES, else /etc/xml/catalog);\n"
    "                         may be given more than once\n"
    "  --nocatalog            use no XML catalog\n"
    "  --external all|below|none\n"
    "                         read external entities and DTDs from any local file (default),\n"
    "                         only from the document's folder and below, or not at all\n"
    "\n"
    "Output:\n"
    "  --tree                 the node tree, one node a line, indented (default)\n"
    "  --positions            with --tree, each line starts with the node's line:column\n"
    "  --canonical            the canonical form of the W3C conformance suite's output files\n"
    "                         (implies --preserve-whitespace and --expand-entities)\n"
    "  --noout                nothing\n"
    "  --xpath EXPR           the value of the XPath 1.0 expression EXPR, evaluated with the\n"
    "                         document as context node: a number, string or boolean as its\n"
    "                         string() and a newline; a node-set one node a line in document\n"
    "                         order, its path, a tab and its string-value, with \\, line feed,\n"
    "                         carriage return and tab written as \\\\, \\n, \\r and \\t\n"
    "  --xpath-ns PREFIX=URI  binds PREFIX for --xpath (repeatable)\n"
    "  --help                 this text\n"
    "\n"
    "Errors go to stderr, warnings as 'warning: ' lines, which leave the exit status alone.\n"
    "Exit status: 0 well-formed (and valid when validating), 1 fatal error, 2 validity\n"
    "errors, 3 a file could not be opened, 5 the XPath expression is in error,\n"
    "64 wrong usage; with several files, the highest status of any of them.\n";

// One mode holds for the whole run: the last option that sets it wins, so "--xpath E --tree"
// prints trees and never compiles E.
enum TOutput { toTree, toCanonical, toNoOutput, toXPath };

// main keeps the highest status of several files, so the numeric order is also a ranking: a file
// with validity errors (2) hides another with a fatal error (1).
constexpr int ExitFatal = 1, ExitInvalid = 2, ExitCannotOpen = 3, ExitXPath = 5, ExitUsage = 64;

int UsageError(const std::string& Message) {
  std::cerr << "skarvel-dump: " << Message << "\n" << Usage;
  return ExitUsage;
}

// A string-value on one line: backslash, line feed, carriage return and tab escaped.
std::string EscapedLine(const DOMString& S) {
  std::string Out;
  // Works on UTF-8 bytes: those of a multibyte character are all 0x80 or above, so none can match
  // a case. The backslash is doubled to keep a literal backslash followed by n distinct from an
  // escaped line feed.
  for (char C : UTF16ToUTF8(S)) {
    switch (C) {
    case '\\': Out += "\\\\"; break;
    case '\n': Out += "\\n"; break;
    case '\r': Out += "\\r"; break;
    case '\t': Out += "\\t"; break;
    default: Out += C;
    }
  }
  return Out;
}

// Prints the value of the expression on the document; false after an evaluation error.
bool PrintXPath(const TXPathExpression& Expr, TXMLDocument* Doc) {
  TXPathValue V;
  try {
    V = Expr.Evaluate(Doc);
  } catch (const EXPathError& E) {
    std::cerr << E.what() << '\n';
    return false;
  }
  if (V.Kind() != xvNodeSet) {
    std::cout << UTF16ToUTF8(V.AsString()) << '\n';
    return true;
  }
  TNodePathBuilder Paths;
  // An empty node-set prints nothing and still counts as success.
  for (const TXPathNode& N : V.Nodes())
    std::cout << UTF16ToUTF8(XPathNodePath(Paths, N)) << '\t' << EscapedLine(StringValue(N)) << '\n';
  return true;
}

// Expr must not be null when Output is toXPath and is not used otherwise. A load failure decides
// the status first, then an XPath error, then validity errors.
int Dump(TDOMParser& Parser, const std::string& FileName, TOutput Output, bool Header,
         const TXPathExpression* Expr) {
  int ValidityErrors = 0;
  // The handler refers to a local counter but stays in Parser after Dump returns, so each call has
  // to install its own before it parses.
  Parser.OnError = [&ValidityErrors](EXMLReadError& E) {
    if (E.FSeverity == esFatal) return;  // raised next, reported by the caller
    std::cerr << (E.FSeverity == esWarning ? "warning: " : "") << E.what() << '\n';
    if (E.FSeverity == esError) ++ValidityErrors;
  };
  TXMLDocument* Raw = nullptr;
  int Status = 0;
  try {
    Parser.ParseFile(FileName, Raw);
  } catch (const EFOpenError& E) {
    std::cerr << E.what() << '\n';
    Status = ExitCannotOpen;
  } catch (const std::exception& E) {
    std::cerr << E.what() << '\n';
    Status = ExitFatal;
  }
  // Takes ownership before the status is tested, so a document left in Raw by a failed load is
  // freed on the early return too.
  std::unique_ptr<TXMLDocument> Doc(Raw);
  if (Status != 0) return Status;
  if (Output != toNoOutput) {
    if (Header) std::cout << "==> " << FileName << " <==\n";
    // The tree goes out line by line: a deep document's lines are indented by their depth,
    // so its printed tree may be far larger than the document.
    if (Output == toTree)
      PrintTree(Doc.get(), std::cout, Parser.Options.RecordPositions);
    else if (Output == toXPath) {
      if (!PrintXPath(*Expr, Doc.get()))
        return ExitXPath;
    } else
      std::cout << WriteCanonical(Doc.get());
    // The canonical form has no final newline, so the next header would continue its last line. A
    // single file gets no extra byte.
    if (Header && Output == toCanonical) std::cout << '\n';
  }
  return ValidityErrors > 0 ? ExitInvalid : 0;
}

}  // namespace

int main(int argc, char** argv) {
  TDOMParser Parser;
  TDOMParseOptions& O = Parser.Options;
  TOutput Output = toTree;
  std::vector<std::string> Files;
  std::string XPath;
  TXPathNamespaces XPathNamespaces;
  for (int I = 1; I < argc; ++I) {
    std::string A = argv[I];
    if (A == "--help") {
      std::cout << Usage;
      return 0;
    } else if (A == "--validate") {
      O.Validate = true;
    } else if (A == "--namespaces") {
      O.Namespaces = true;
    } else if (A == "--expand-entities") {
      O.ExpandEntities = true;
    } else if (A == "--preserve-whitespace") {
      O.PreserveWhitespace = true;
    } else if (A == "--ignore-comments") {
      O.IgnoreComments = true;
    } else if (A == "--cdata-as-text") {
      O.CDataAsText = true;
    } else if (A == "--disallow-doctype") {
      O.DisallowDoctype = true;
    } else if (A == "--max-chars") {
      if (++I == argc) return UsageError("--max-chars needs a number");
      const char* End = argv[I] + std::strlen(argv[I]);
      // Parsing must use up the whole argument: "12x" stops at the x, short of End, and is
      // refused, as are an empty argument and a number too large for the field.
      auto [P, Err] = std::from_chars(argv[I], End, O.MaxChars);
      if (Err != std::errc() || P != End || P == argv[I])
        return UsageError(std::string("not a number of characters: ") + argv[I]);
    } else if (A == "--catalog") {
      if (++I == argc) return UsageError("--catalog needs a file");
      // An absent list means the default catalogs and a present but empty one means none, so the
      // list is created only once and later files are appended.
      if (!O.CatalogFiles) O.CatalogFiles.emplace();
      O.CatalogFiles->push_back(argv[I]);
    } else if (A == "--nocatalog") {
      // Replaces any list built so far: "--catalog a --nocatalog --catalog b" leaves only b.
      O.CatalogFiles.emplace();
    } else if (A == "--external") {
      if (++I == argc) return UsageError("--external needs all, below or none");
      const std::string P = argv[I];
      if (P == "all") O.External = epAll;
      else if (P == "below") O.External = epBelow;
      else if (P == "none") O.External = epNone;
      else return UsageError("--external takes all, below or none, not " + P);
    } else if (A == "--positions") {
      O.RecordPositions = true;
    } else if (A == "--tree") {
      Output = toTree;
    } else if (A == "--canonical") {
      Output = toCanonical;
    } else if (A == "--noout") {
      Output = toNoOutput;
    } else if (A == "--xpath") {
      if (++I == argc) return UsageError("--xpath needs an expression");
      Output = toXPath;
      // Only stored here, because the bindings it needs may follow in later arguments.
      XPath = argv[I];
    } else if (A == "--xpath-ns") {
      if (++I == argc) return UsageError("--xpath-ns needs PREFIX=URI");
      std::string Binding = argv[I];
      // Splits at the first '=', so the URI may hold more of them: "p=urn:a=b" binds p to
      // "urn:a=b". An empty prefix is refused, an empty URI is not.
      size_t Eq = Binding.find('=');
      if (Eq == std::string::npos || Eq == 0)
        return UsageError("not a binding PREFIX=URI: " + Binding);
      XPathNamespaces[UTF8ToUTF16(Binding.substr(0, Eq))] = UTF8ToUTF16(Binding.substr(Eq + 1));
    } else if (A == "--") {
      // Whatever follows "--" is a file name, even with a leading dash.
      Files.insert(Files.end(), argv + I + 1, argv + argc);
      break;
    } else if (A.size() > 1 && A[0] == '-') {
      return UsageError("unknown option " + A);
    } else {
      // A lone "-" also arrives here and is taken as a file name.
      Files.push_back(A);
    }
  }
  if (Files.empty()) return UsageError("no file given");
  // Applied after the loop, so the place of --canonical among the options does not matter, and a
  // mode replaced by a later option forces nothing.
  if (Output == toCanonical) {
    O.PreserveWhitespace = true;
    O.ExpandEntities = true;
  }
  // Stays null in the other modes. Compiled once and shared by all files.
  std::unique_ptr<TXPathExpression> Expr;
  if (Output == toXPath) {
    try {
      Expr = std::make_unique<TXPathExpression>(UTF8ToUTF16(XPath), XPathNamespaces);
    } catch (const EXPathError& E) {
      std::cerr << E.what() << '\n';
      return ExitXPath;
    }
  }
  // A failing file does not stop the run: statuses 0, 3 and 1 give 3.
  int Status = 0;
  for (const std::string& F : Files)
    Status = std::max(Status, Dump(Parser, F, Output, Files.size() > 1, Expr.get()));
  return Status;
}
