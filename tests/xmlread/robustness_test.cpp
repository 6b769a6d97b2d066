// Damaged input: documents with bytes changed, dropped, doubled or cut off must load or fail
// with the reader's error, never crash, hang or raise anything else (run under the sanitizers
// this also catches reads outside the buffers).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

// A small deterministic generator (xorshift), so that every run tries the same inputs.
class TRandom {
public:
  explicit TRandom(uint64_t Seed) : FState(Seed) {}
  uint32_t Next(uint32_t Bound) {
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    return uint32_t(FState % Bound);
  }

private:
  uint64_t FState;
};

const char* const Seeds[] = {
    "<?xml version='1.0' encoding='UTF-8'?>\n<!--c--><?p d?>\n<r a='1' b=\"x&amp;y&#65;\">\n"
    "  <e>t&lt;u</e><![CDATA[<&>]]><f/>\xC3\xA9\xE2\x82\xAC<g h='&#x10FFFF;'>z</g>\n</r>\n<!--e-->",
    "<!DOCTYPE r [<!ENTITY e 'E<i/>'><!ATTLIST r a CDATA 'd' b NMTOKENS #IMPLIED>]>"
    "<r b=' p  q '>&e;x&e;<![CDATA[]]]]>></r>",
    "<?xml version='1.1'?><r>\xC2\x85&#1;<a:b c:d='1'/></r>",
};

const char Specials[] = "<>&;#x[]!-?/='\" \n\r\t\xC3\x80\0";

std::string Mutate(const std::string& Doc, TRandom& Rng) {
  std::string S = Doc;
  int Edits = 1 + int(Rng.Next(3));
  for (int I = 0; I < Edits && !S.empty(); ++I) {
    size_t At = Rng.Next(uint32_t(S.size()));
    switch (Rng.Next(5)) {
      case 0: S[At] = Specials[Rng.Next(sizeof Specials - 1)]; break;
      case 1: S.erase(At, 1 + Rng.Next(4)); break;
      case 2: S.insert(At, S.substr(At, 1 + Rng.Next(8))); break;
      case 3: S.resize(At); break;
      default: S[At] = char(Rng.Next(256)); break;
    }
  }
  return S;
}

TEST(Robustness, DamagedDocumentsLoadOrFailCleanly) {
  TRandom Rng(20261220);
  TDOMParseOptions Options[4];
  Options[1].PreserveWhitespace = Options[1].IgnoreComments = Options[1].CDataAsText = true;
  Options[2].ExpandEntities = true;
  Options[3].Namespaces = Options[3].Validate = true;
  for (const char* Seed : Seeds) {
    for (int N = 0; N < 2000; ++N) {
      std::string Doc = Mutate(Seed, Rng);
      for (const TDOMParseOptions& O : Options) {
        TDOMParser Parser;
        Parser.Options = O;
        TMemoryStream Stream(Doc);
        TXMLDocument* Raw = nullptr;
        try {
          Parser.ParseStream(Stream, "file:///m.xml", Raw);
        } catch (const EXMLReadError&) {
        } catch (const std::exception& E) {
          ADD_FAILURE() << "unexpected exception " << E.what() << " for " << ::testing::PrintToString(Doc);
        }
        delete Raw;
      }
    }
  }
}

}  // namespace
}  // namespace skarvel::testing
