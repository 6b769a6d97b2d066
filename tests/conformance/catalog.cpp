// The catalogs are plain: no DOCTYPE in the sub-catalogs, no references inside TEST tags.
// The scanner skips comments and processing instructions and reads only the declarations
// and references it needs.
#include "catalog.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace skarvel {

namespace {

// Binary mode keeps the bytes as they are, so the offsets in error messages are offsets in the
// file.
std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read catalog " + FileName);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; }

// A cursor, FPos, over a text held in memory. NextMarkup leaves it on the '<' or '&' it found, so
// the caller has to move past that character before asking again, or it gets the same place.
class TCatalogScanner {
public:
  TCatalogScanner(std::string Text, std::string FileName)
      : FText(std::move(Text)), FFileName(std::move(FileName)) {}

  // Moves to the next '<' or '&' outside comments and processing instructions.
  bool NextMarkup() {
    for (;;) {
      FPos = FText.find_first_of("<&", FPos);
      // FPos is now npos, and At would throw std::out_of_range from there. Callers stop at false.
      if (FPos == std::string::npos) return false;
      if (At("<!--"))
        SkipPast("-->");
      else if (At("<?"))
        SkipPast("?>");
      else
        return true;
    }
  }

  // Near the end of the text substr yields a shorter piece, which simply compares unequal.
  bool At(std::string_view S) const { return std::string_view(FText).substr(FPos, S.size()) == S; }
  // Does not check the end of the text: callers skip only characters they have already matched.
  void Skip(size_t N) { FPos += N; }
  void SkipSpace() {
    while (FPos < FText.size() && IsSpace(FText[FPos])) ++FPos;
  }

  // A name ends at white space, at one of the listed delimiters or at the end of the text, and the
  // delimiter is left unread. An empty name raises, which also ends Attributes when a tag breaks
  // off.
  std::string Name() {
    size_t Start = FPos;
    while (FPos < FText.size() && !IsSpace(FText[FPos]) &&
           std::string_view("=>/;\"'").find(FText[FPos]) == std::string_view::npos)
      ++FPos;
    if (FPos == Start) Fail("name expected");
    return FText.substr(Start, FPos - Start);
  }

  // The literal ends at the same kind of quote that opened it, so the other kind may occur inside.
  // References are refused because nothing here would expand them.
  std::string Quoted() {
    if (FPos >= FText.size() || (FText[FPos] != '"' && FText[FPos] != '\'')) Fail("quote expected");
    size_t End = FText.find(FText[FPos], FPos + 1);
    if (End == std::string::npos) Fail("unterminated literal");
    std::string Value = FText.substr(FPos + 1, End - FPos - 1);
    if (Value.find('&') != std::string::npos) Fail("references in literals are not supported");
    FPos = End + 1;
    return Value;
  }

  // The attributes of the tag whose name was just read, up to and past its '>'.
  std::map<std::string, std::string> Attributes() {
    std::map<std::string, std::string> Result;
    for (;;) {
      SkipSpace();
      if (At("/>") || At(">")) {
        Skip(At(">") ? 1 : 2);
        return Result;
      }
      std::string N = Name();
      SkipSpace();
      if (!At("=")) Fail("'=' expected");
      Skip(1);
      SkipSpace();
      Result[N] = Quoted();
    }
  }

  [[noreturn]] void Fail(const std::string& Why) const {
    throw std::runtime_error(FFileName + " at offset " + std::to_string(FPos) + ": " + Why);
  }

private:
  void SkipPast(std::string_view End) {
    size_t P = FText.find(End, FPos);
    if (P == std::string::npos) Fail("unterminated markup");
    FPos = P + End.size();
  }

  std::string FText;
  std::string FFileName;
  size_t FPos = 0;
};

// Keeps the slash: 'xmltest/xmltest.xml' gives 'xmltest/'. A bare file name gives an empty string,
// so the result can always be put in front of a file name.
std::string DirectoryOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// Copies the value and leaves the map as it is. The default stands in only for an absent
// attribute; one written as empty stays empty.
std::string Take(std::map<std::string, std::string>& Attrs, const std::string& Name,
                 const char* Default) {
  auto It = Attrs.find(Name);
  return It == Attrs.end() ? std::string(Default) : It->second;
}

void ReadCatalog(const std::string& SuiteDir, const std::string& Catalog,
                 std::vector<TSuiteTest>& Tests) {
  std::string FileName = SuiteDir + "/" + Catalog;
  TCatalogScanner S(ReadWholeFile(FileName), FileName);
  std::string Base = SuiteDir + "/" + DirectoryOf(Catalog);
  while (S.NextMarkup()) {
    // '<TEST' also begins the tags TESTCASES and TESTSUITE, which hold tests but are none
    // themselves.
    bool IsTest = S.At("<TEST") && !S.At("<TESTCASES") && !S.At("<TESTSUITE");
    // Needed for every kind of markup, since otherwise NextMarkup would stop at the same '<' for
    // ever.
    S.Skip(1);
    if (!IsTest) continue;
    S.Name();
    auto Attrs = S.Attributes();
    TSuiteTest T;
    T.Catalog = Catalog;
    T.Id = Take(Attrs, "ID", "");
    T.Type = Take(Attrs, "TYPE", "");
    T.Entities = Take(Attrs, "ENTITIES", "none");
    T.Sections = Take(Attrs, "SECTIONS", "");
    T.Recommendation = Take(Attrs, "RECOMMENDATION", "XML1.0");
    T.Version = Take(Attrs, "VERSION", "");
    T.Edition = Take(Attrs, "EDITION", "");
    T.Namespace = Take(Attrs, "NAMESPACE", "yes");
    std::string URI = Take(Attrs, "URI", "");
    std::string Output = Take(Attrs, "OUTPUT", "");
    if (T.Id.empty() || T.Type.empty() || URI.empty()) S.Fail("TEST without ID, TYPE or URI");
    T.URI = Base + URI;
    // Without an OUTPUT attribute the field stays empty rather than becoming the bare folder,
    // because users of TSuiteTest test it for emptiness.
    if (!Output.empty()) T.Output = Base + Output;
    Tests.push_back(std::move(T));
  }
}

}  // namespace

// Works in a single pass, so an entity must be declared before it is referenced. The list follows
// the references, not the declarations, and an entity that is never referenced adds nothing.
std::vector<std::string> ReadSuiteCatalogs(const std::string& SuiteDir) {
  std::string FileName = SuiteDir + "/xmlconf.xml";
  TCatalogScanner S(ReadWholeFile(FileName), FileName);
  std::map<std::string, std::string> Entities;
  std::vector<std::string> Catalogs;
  while (S.NextMarkup()) {
    if (S.At("<!ENTITY")) {
      S.Skip(8);
      S.SkipSpace();
      std::string Name = S.Name();
      S.SkipSpace();
      if (!S.At("SYSTEM")) S.Fail("SYSTEM expected");
      S.Skip(6);
      S.SkipSpace();
      Entities[Name] = S.Quoted();
    } else if (S.At("&")) {
      S.Skip(1);
      std::string Name = S.Name();
      auto It = Entities.find(Name);
      if (It == Entities.end()) S.Fail("undeclared entity " + Name);
      Catalogs.push_back(It->second);
    } else {
      // Steps over the '<' alone, not the whole tag. That is how the scan gets inside a DOCTYPE
      // and finds the entity declarations there.
      S.Skip(1);
    }
  }
  return Catalogs;
}

std::vector<TSuiteTest> ReadSuite(const std::string& SuiteDir) {
  std::vector<TSuiteTest> Tests;
  for (const std::string& Catalog : ReadSuiteCatalogs(SuiteDir)) ReadCatalog(SuiteDir, Catalog, Tests);
  return Tests;
}

// Every word must be '5': '5' is true and '1 2 3 4 5' is false. An empty or blank Edition means no
// restriction and gives false.
bool FifthEditionOnly(const TSuiteTest& Test) {
  if (Test.Edition.empty()) return false;
  std::istringstream Words(Test.Edition);
  std::string W;
  bool Fifth = false;
  while (Words >> W) {
    if (W != "5") return false;
    Fifth = true;
  }
  return Fifth;
}

}  // namespace skarvel
