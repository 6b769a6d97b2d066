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

using namespace skarvel;

namespace {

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
    "\n"
    "Output:\n"
    "  --tree                 the node tree, one node a line, indented (default)\n"
    "  --positions            with --tree, each line starts with the node's line:column\n"
    "  --canonical            the canonical form of the W3C conformance suite's output files\n"
    "                         (implies --preserve-whitespace and --expand-entities)\n"
    "  --noout                nothing\n"
    "  --help                 this text\n"
    "\n"
    "Errors go to stderr. Exit status: 0 well-formed (and valid when validating), 1 fatal\n"
    "error, 2 validity errors, 3 a file could not be opened, 64 wrong usage; with several\n"
    "files, the highest status of any of them.\n";

enum TOutput { toTree, toCanonical, toNoOutput };

constexpr int ExitFatal = 1, ExitInvalid = 2, ExitCannotOpen = 3, ExitUsage = 64;

int UsageError(const std::string& Message) {
  std::cerr << "skarvel-dump: " << Message << "\n" << Usage;
  return ExitUsage;
}

int Dump(TDOMParser& Parser, const std::string& FileName, TOutput Output, bool Header) {
  int ValidityErrors = 0;
  Parser.OnError = [&ValidityErrors](EXMLReadError& E) {
    if (E.FSeverity == esFatal) return;  // raised next, reported by the caller
    std::cerr << E.what() << '\n';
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
  std::unique_ptr<TXMLDocument> Doc(Raw);
  if (Status != 0) return Status;
  if (Output != toNoOutput) {
    if (Header) std::cout << "==> " << FileName << " <==\n";
    // The tree goes out line by line: a deep document's lines are indented by their depth,
    // so its printed tree may be far larger than the document.
    if (Output == toTree)
      PrintTree(Doc.get(), std::cout, Parser.Options.RecordPositions);
    else
      std::cout << WriteCanonical(Doc.get());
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
      auto [P, Err] = std::from_chars(argv[I], End, O.MaxChars);
      if (Err != std::errc() || P != End || P == argv[I])
        return UsageError(std::string("not a number of characters: ") + argv[I]);
    } else if (A == "--positions") {
      O.RecordPositions = true;
    } else if (A == "--tree") {
      Output = toTree;
    } else if (A == "--canonical") {
      Output = toCanonical;
    } else if (A == "--noout") {
      Output = toNoOutput;
    } else if (A == "--") {
      Files.insert(Files.end(), argv + I + 1, argv + argc);
      break;
    } else if (A.size() > 1 && A[0] == '-') {
      return UsageError("unknown option " + A);
    } else {
      Files.push_back(A);
    }
  }
  if (Files.empty()) return UsageError("no file given");
  if (Output == toCanonical) {
    O.PreserveWhitespace = true;
    O.ExpandEntities = true;
  }
  int Status = 0;
  for (const std::string& F : Files) Status = std::max(Status, Dump(Parser, F, Output, Files.size() > 1));
  return Status;
}
