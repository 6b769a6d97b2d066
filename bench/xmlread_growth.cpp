// Inputs built to make the reader's work or memory grow faster than the input: names that
// share one value of the plain string hash (element names, attributes of one element, entity
// names, IDs, namespace prefixes, prefixed attributes of one element) against random names of
// the same length; system identifiers of a million "./" or "a/../" segments; and millions of
// references to empty or short entities. Each case runs in a child process of its own, so that
// its time and peak resident memory are its alone; a case still running after the time limit
// is stopped and reported as such.
//
//   bench_xmlread_growth [SECONDS]     (default limit 120 s)
#include "dom/dom.h"
#include "tests/xmlutils/collidingnames.h"
#include "xmlread/xmlread.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace skarvel;
using namespace skarvel::testing;

namespace {

// Builds XML texts that stress one part of the reader at a time and measures how each one loads.
// main lists the cases, each a label, a function that makes the text and the parse options, and
// then hands them one by one to Run. Run forks a child in which RunCase makes the text, parses it
// and prints a result line, while the parent waits and prints a line itself only if a signal ended
// the child. Nothing returns from child to parent except the exit status, so both write to the
// same stdout and must flush in time.
std::string Repeat(const std::string& S, size_t Times) {
  std::string Out;
  // Growing by reallocation would briefly hold two buffers and could raise the peak memory that
  // the case reports.
  Out.reserve(S.size() * Times);
  for (size_t I = 0; I < Times; ++I)
    Out += S;
  return Out;
}

// The colliding names are made in both cases, because the random ones take their length from the
// first of them; Count must therefore be at least 1.
std::vector<DOMString> Names(bool Colliding, size_t Count, uint32_t Start = 0) {
  std::vector<DOMString> Colliders = CollidingNames(Count, Start);
  return Colliding ? Colliders : RandomNames(Count, Colliders[0].size());
}

std::string Elements(const std::vector<DOMString>& Names) {
  std::string Xml = "<d>";
  for (const DOMString& N : Names)
    Xml += "<" + UTF16ToUTF8(N) + "/>";
  return Xml + "</d>";
}

std::string Attributes(const std::vector<DOMString>& Names) {
  std::string Xml = "<d";
  for (const DOMString& N : Names)
    Xml += " " + UTF16ToUTF8(N) + "='v'";
  return Xml + "/>";
}

// The entities are declared but never referenced, so the case covers the declarations alone.
std::string Entities(const std::vector<DOMString>& Names) {
  std::string Xml = "<!DOCTYPE d [";
  for (const DOMString& N : Names)
    Xml += "<!ENTITY " + UTF16ToUTF8(N) + " 'x'>";
  return Xml + "]><d/>";
}

std::string IDs(const std::vector<DOMString>& Names) {
  std::string Xml = "<!DOCTYPE d [<!ELEMENT d (e)*><!ELEMENT e EMPTY><!ATTLIST e i ID #REQUIRED>]><d>";
  for (const DOMString& N : Names)
    Xml += "<e i='" + UTF16ToUTF8(N) + "'/>";
  return Xml + "</d>";
}

std::string Prefixes(const std::vector<DOMString>& Names) {
  std::string Xml = "<d";
  for (const DOMString& N : Names)
    Xml += " xmlns:" + UTF16ToUTF8(N) + "='urn:x'";
  return Xml + "/>";
}

// All attributes share one namespace, so they differ only in their local names.
std::string PrefixedAttributes(const std::vector<DOMString>& Names) {
  std::string Xml = "<d xmlns:p='urn:x'";
  for (const DOMString& N : Names)
    Xml += " p:" + UTF16ToUTF8(N) + "='v'";
  return Xml + "/>";
}

struct TCase {
  std::string Name;
  std::function<std::string()> Make;
  TDOMParseOptions Options;
};

// Loads in this (child) process and prints the outcome.
void RunCase(const TCase& C) {
  // Made before the clock starts, so the time leaves it out, but the text still counts towards the
  // peak memory and the alarm.
  const std::string Xml = C.Make();
  TDOMParser Parser;
  Parser.Options = C.Options;
  TMemoryStream Stream(Xml);
  // Declared outside the try so that whatever the parser stored here can be deleted after an error
  // too.
  TXMLDocument* Doc = nullptr;
  const auto Start = std::chrono::steady_clock::now();
  std::string Outcome = "loaded";
  try {
    Parser.ParseStream(Stream, "file:///nowhere/growth.xml", Doc);
  } catch (const EXMLReadError& E) {
    Outcome = E.FErrorMessage;
  }
  // Taken before the document is deleted, so freeing the tree is not timed.
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  struct rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%-52s %9.1f MB %9.3f s %7.0f MB  %s\n", C.Name.c_str(), double(Xml.size()) / 1e6, Seconds,
              double(Usage.ru_maxrss) / 1024.0, Outcome.c_str());
  // Needed because the child leaves through _exit, which does not flush stdio buffers.
  std::fflush(stdout);
  delete Doc;
}

void Run(const TCase& C, unsigned Limit) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  pid_t Child = fork();
  if (Child == 0) {
    // SIGALRM keeps its default action and kills the child, which the parent sees as a signal. A
    // Limit of 0 sets no alarm, so the case may run on without end.
    alarm(Limit);
    RunCase(C);
    _exit(0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (WIFSIGNALED(Status))
    std::printf("%-52s stopped by signal %d (limit %u s)\n", C.Name.c_str(), WTERMSIG(Status), Limit);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which means no limit.
  const unsigned Limit = argc > 1 ? unsigned(std::atoi(argv[1])) : 120;
  TDOMParseOptions Plain;
  TDOMParseOptions Validating;
  Validating.Validate = true;
  TDOMParseOptions Namespaces;
  Namespaces.Namespaces = true;
  TDOMParseOptions Expanding;
  Expanding.ExpandEntities = true;

  std::vector<TCase> Cases;
  for (size_t N : {size_t(25000), size_t(100000)})
    for (bool Colliding : {false, true}) {
      const std::string Tag = std::string(Colliding ? " colliding " : " random ") + std::to_string(N);
      // The lambdas capture by value because they run only after these loops have ended.
      Cases.push_back({"element names" + Tag, [=] { return Elements(Names(Colliding, N)); }, Plain});
      Cases.push_back({"attributes of one element" + Tag, [=] { return Attributes(Names(Colliding, N)); }, Plain});
      Cases.push_back({"entity names" + Tag, [=] { return Entities(Names(Colliding, N)); }, Plain});
      Cases.push_back({"IDs, validating" + Tag, [=] { return IDs(Names(Colliding, N)); }, Validating});
      Cases.push_back({"namespace prefixes" + Tag, [=] { return Prefixes(Names(Colliding, N)); }, Namespaces});
      // The names start from the hash of the URI (5 units long) instead of 0, so they are chosen
      // to collide when hashed after it.
      Cases.push_back({"prefixed attributes of one element" + Tag,
                       [=] { return PrefixedAttributes(Names(Colliding, N, Hash(0, u"urn:x", 5))); }, Namespaces});
    }

  Cases.push_back({"DOCTYPE system id of 1,000,000 './'",
                   [] { return "<!DOCTYPE d SYSTEM '" + Repeat("./", 1000000) + "none.dtd'><d/>"; }, Plain});
  Cases.push_back({"entity system id of 1,000,000 'a/../'", [] {
                     return "<!DOCTYPE d [<!ENTITY e SYSTEM '" + Repeat("a/../", 1000000) + "none.ent'>]><d>&e;</d>";
                   }, Plain});
  // 40,000 segments of 5 characters make the 200 KB; the 100 references show whether that cost is
  // paid again for each one.
  Cases.push_back({"100 expanded refs, unresolvable 200 KB id", [] {
                     return "<!DOCTYPE d [<!ENTITY e SYSTEM '" + Repeat("a/../", 40000) + "none.ent'>]><d>" +
                            Repeat("&e;", 100) + "</d>";
                   }, Expanding});

  const std::string Empty = "<!DOCTYPE d [<!ENTITY e ''>]>";
  const std::string Short = "<!DOCTYPE d [<!ENTITY e '0123456789'>]>";
  Cases.push_back({"10,000,000 refs to an empty entity, attribute",
                   [=] { return Empty + "<d a='" + Repeat("&e;", 10000000) + "'/>"; }, Plain});
  Cases.push_back({"10,000,000 refs to an empty entity, content",
                   [=] { return Empty + "<d>" + Repeat("&e;", 10000000) + "</d>"; }, Plain});
  // 100 references of 10 characters give each attribute a value of 1,000, so 100,000 elements hold
  // 100 million characters.
  Cases.push_back({"100,000 elements x 100 refs (10 chars), attribute", [=] {
                     return Short + "<d>" + Repeat("<x a='" + Repeat("&e;", 100) + "'/>", 100000) + "</d>";
                   }, Plain});
  Cases.push_back({"50,000 &nbsp; in 50,000 paragraphs", [] {
                     return "<!DOCTYPE d [<!ENTITY nbsp '&#160;'>]><d>" +
                            Repeat("<p>Some words&nbsp;and more words of a paragraph.</p>\n", 50000) + "</d>";
                   }, Plain});

  // The widths match the rows of RunCase: 9 digits plus " MB" is 12, 9 plus " s" is 11, 7 plus "
  // MB" is 10.
  std::printf("%-52s %12s %11s %10s  %s\n", "case", "input", "time", "peak", "outcome");
  for (const TCase& C : Cases)
    Run(C, Limit);
  return 0;
}
