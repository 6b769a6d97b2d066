// Runs the W3C XML conformance suite through the reader, in-process and in catalog order:
//   conformance_runner SUITE_DIR KNOWN_FAILURES REPORT
// Writes the report (counts per sub-catalog and type, every failure with its message) and
// exits with 1 when a test fails that the known-failures list does not name, when a listed
// test passes, or when the list names a test the suite does not have.
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog.h"
#include "dom/dom.h"
#include "tools/canonical.h"
#include "xmlread/xmlread.h"

using namespace skarvel;

namespace {

enum TOutcome { toPassed, toFailed, toSkipped };

struct TResult {
  TOutcome Outcome = toPassed;
  std::string Message;
};

std::string ReadFileBytes(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// A short piece of Text around Offset with control characters made visible.
std::string Excerpt(const std::string& Text, size_t Offset) {
  size_t Start = Offset < 20 ? 0 : Offset - 20;
  std::string Out;
  for (char C : Text.substr(Start, 50)) {
    if (C == '\n')
      Out += "\\n";
    else if (C == '\r')
      Out += "\\r";
    else if (C == '\t')
      Out += "\\t";
    else
      Out += C;
  }
  return "\"" + Out + "\"";
}

std::string CompareOutput(const std::string& Expected, const std::string& Got) {
  size_t I = 0;
  while (I < Expected.size() && I < Got.size() && Expected[I] == Got[I]) ++I;
  return "canonical output differs at byte " + std::to_string(I) + ": expected " +
         Excerpt(Expected, I) + ", got " + Excerpt(Got, I);
}

// One load of a test document and what it reported.
struct TLoad {
  std::unique_ptr<TXMLDocument> Doc;
  bool Fatal = false;
  std::string Error;  // the exception's message, if one ended the load
  int ValidityErrors = 0;
  std::string FirstValidityError;
};

TLoad Load(const TSuiteTest& T, bool ExpandEntities) {
  TLoad L;
  TDOMParser Parser;
  Parser.Options.Namespaces = T.Namespace != "no";
  Parser.Options.Validate = T.Type == "valid" || T.Type == "invalid";
  Parser.Options.PreserveWhitespace = true;
  Parser.Options.ExpandEntities = ExpandEntities;
  Parser.OnError = [&L](EXMLReadError& E) {
    if (E.FSeverity == esError && L.ValidityErrors++ == 0) L.FirstValidityError = E.what();
  };
  TXMLDocument* Raw = nullptr;
  try {
    Parser.ParseFile(T.URI, Raw);
  } catch (const EXMLReadError& E) {
    L.Fatal = E.FSeverity == esFatal;
    L.Error = E.what();
  } catch (const std::exception& E) {
    L.Error = std::string("unexpected exception: ") + E.what();
  }
  L.Doc.reset(Raw);
  return L;
}

// Whether a load found the document as valid or invalid as its type says; else why not.
std::string ValidityMismatch(const TSuiteTest& T, const TLoad& L) {
  if (!L.Error.empty()) return L.Error;
  if (T.Type == "valid" && L.ValidityErrors > 0) return L.FirstValidityError;
  if (T.Type == "invalid" && L.ValidityErrors == 0) return "no validity error reported";
  return {};
}

TResult RunTest(const TSuiteTest& T) {
  TResult R;
  if (FifthEditionOnly(T)) {
    R.Outcome = toSkipped;
    return R;
  }
  // What the canonical form needs: whitespace kept, entities expanded.
  const TLoad L = Load(T, true);

  auto Fail = [&R](std::string Message) {
    R.Outcome = toFailed;
    R.Message = std::move(Message);
    return R;
  };
  if (T.Type == "not-wf") {
    if (L.Fatal) return R;
    return Fail(L.Error.empty() ? "accepted as well-formed" : L.Error);
  }
  if (T.Type == "error") {
    R.Message = L.Error;  // either outcome is allowed
    return R;
  }
  if (std::string Why = ValidityMismatch(T, L); !Why.empty()) return Fail(Why);
  if (!T.Output.empty()) {
    std::string Expected = ReadFileBytes(T.Output);
    std::string Got = WriteCanonical(L.Doc.get());
    if (Got != Expected) return Fail(CompareOutput(Expected, Got));
  }
  // Validity must not depend on whether entity references stay nodes.
  if (std::string Why = ValidityMismatch(T, Load(T, false)); !Why.empty())
    return Fail("with entity references kept as nodes: " + Why);
  return R;
}

// Test ids, each followed on its line by the reason; '#' starts a comment line.
std::map<std::string, std::string> ReadKnownFailures(const std::string& FileName) {
  std::map<std::string, std::string> Known;
  std::ifstream In(FileName);
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Words(Line);
    std::string Id, Reason;
    if (!(Words >> Id) || Id[0] == '#') continue;
    std::getline(Words >> std::ws, Reason);
    Known[Id] = Reason;
  }
  return Known;
}

struct TCounts {
  int Passed = 0, Failed = 0, Skipped = 0;
  void Add(TOutcome O) { (O == toPassed ? Passed : O == toFailed ? Failed : Skipped)++; }
};

const char* const Types[] = {"valid", "invalid", "not-wf", "error"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: conformance_runner SUITE_DIR KNOWN_FAILURES REPORT\n";
    return 64;
  }
  std::vector<TSuiteTest> Tests;
  try {
    Tests = ReadSuite(argv[1]);
  } catch (const std::exception& E) {
    std::cerr << E.what() << '\n';
    return 1;
  }
  std::map<std::string, std::string> Known = ReadKnownFailures(argv[2]);

  std::vector<std::string> Catalogs;
  std::map<std::string, std::map<std::string, TCounts>> PerCatalog;
  std::map<std::string, TCounts> PerType;
  std::ostringstream Failures, Unexpected;  // Unexpected: at most MaxShown lines
  const int MaxShown = 100;
  std::set<std::string> Seen;
  int UnexpectedCount = 0;
  for (const TSuiteTest& T : Tests) {
    if (PerCatalog.find(T.Catalog) == PerCatalog.end()) Catalogs.push_back(T.Catalog);
    TResult R = RunTest(T);
    PerCatalog[T.Catalog][T.Type].Add(R.Outcome);
    PerType[T.Type].Add(R.Outcome);
    Seen.insert(T.Id);
    bool Listed = Known.count(T.Id) != 0;
    if (R.Outcome == toFailed) {
      Failures << T.Id << " [" << T.Type << ", " << T.Catalog << "]" << (Listed ? "" : " NEW")
               << ": " << R.Message << '\n';
      if (!Listed && UnexpectedCount++ < MaxShown)
        Unexpected << "failed: " << T.Id << ": " << R.Message << '\n';
    } else if (Listed && UnexpectedCount++ < MaxShown) {
      Unexpected << (R.Outcome == toPassed ? "passes but is listed: " : "skipped but is listed: ")
                 << T.Id << '\n';
    }
  }
  for (const auto& [Id, Reason] : Known)
    if (!Seen.count(Id) && UnexpectedCount++ < MaxShown)
      Unexpected << "listed but not in the suite: " << Id << '\n';

  std::ostringstream Summary;
  Summary << "Passed / run (skipped) per type:\n";
  for (const char* Type : Types) {
    const TCounts& C = PerType[Type];
    Summary << "  " << Type << ": " << C.Passed << " / " << C.Passed + C.Failed << " ("
            << C.Skipped << ")\n";
  }

  std::ofstream Report(argv[3], std::ios::binary);
  Report << "W3C XML conformance suite: " << argv[1] << "\n\n" << Summary.str() << '\n';
  Report << "Per sub-catalog: passed / failed / skipped\n";
  for (const std::string& Cat : Catalogs) {
    Report << "  " << Cat << '\n';
    for (const char* Type : Types) {
      auto It = PerCatalog[Cat].find(Type);
      if (It == PerCatalog[Cat].end()) continue;
      Report << "    " << Type << ": " << It->second.Passed << " / " << It->second.Failed << " / "
             << It->second.Skipped << '\n';
    }
  }
  Report << "\nFailures (NEW: not in the known-failures list):\n" << Failures.str();
  Report << "\nUnexpected results (the first " << MaxShown << "):\n" << Unexpected.str();

  std::cout << Summary.str() << "Report: " << argv[3] << '\n';
  if (UnexpectedCount > 0) {
    std::cout << UnexpectedCount << " unexpected results, the first " << MaxShown << ":\n"
              << Unexpected.str();
    return 1;
  }
  return 0;
}
