// Inputs made to grow the reader's work or memory faster than the input: names that share
// one value of the plain string hash, system identifiers of very many dot segments, and
// masses of references to empty or short entities. Each case comes at two sizes; the checks
// are the result (the names spread over the tables' chains, the identifiers resolve to the
// right file, the right nodes are loaded) or the reader's fatal error, never a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dtdhelper.h"
#include "sanitized.h"
#include "tests/xmlutils/collidingnames.h"

namespace skarvel::testing {
namespace {

const size_t Sizes[] = {Sanitized ? 500u : 2000u, Sanitized ? 2000u : 8000u};

std::string Repeat(const std::string& S, size_t Times) {
  std::string Out;
  Out.reserve(S.size() * Times);
  for (size_t I = 0; I < Times; ++I)
    Out += S;
  return Out;
}

// Names colliding under the plain Hash from the given state, made once for the larger size.
const std::vector<DOMString>& Colliders(uint32_t Start) {
  static std::vector<std::pair<uint32_t, std::vector<DOMString>>> Made;
  for (const auto& [S, Names] : Made)
    if (S == Start)
      return Names;
  Made.emplace_back(Start, CollidingNames(Sizes[1], Start));
  return Made.back().second;
}

std::vector<std::string> FirstNames(size_t Count, uint32_t Start = 0) {
  const std::vector<DOMString>& All = Colliders(Start);
  std::vector<std::string> Names;
  for (size_t I = 0; I < Count; ++I)
    Names.push_back(UTF16ToUTF8(All[I]));
  return Names;
}

// The longest chain of a table, from where its entries' hash values place them.
uint32_t LongestChain(THashTable* Table) {
  std::vector<uint32_t> Chains(Table->BucketCount());
  Table->ForEach(
      [](PHashItem Item, void* Arg) {
        auto& C = *static_cast<std::vector<uint32_t>*>(Arg);
        ++C[Item->HashValue & (C.size() - 1)];
        return true;
      },
      &Chains);
  return *std::max_element(Chains.begin(), Chains.end());
}

// A few thousand keys in as many chains: a chain of 16 is as good as impossible.
constexpr uint32_t ChainBound = 16;

uint32_t ChildCount(TDOMNode* Node) {
  uint32_t Count = 0;
  for (TDOMNode* C = Node->GetFirstChild(); C; C = C->GetNextSibling())
    ++Count;
  return Count;
}

}  // namespace

// ---- names sharing one plain hash value -------------------------------------------------------

TEST(HostileGrowthNames, ElementAttributeEntityAndIDNamesSpreadOverTheTables) {
  for (size_t N : Sizes) {
    const std::vector<std::string> Names = FirstNames(N);
    std::string Elements = "<d>", Attributes = "<d", Entities = "<!DOCTYPE d [";
    std::string IDs = "<!DOCTYPE d [<!ELEMENT d (e)*><!ELEMENT e EMPTY><!ATTLIST e i ID #REQUIRED>]><d>";
    for (const std::string& Name : Names) {
      Elements += "<" + Name + "/>";
      Attributes += " " + Name + "='v'";
      Entities += "<!ENTITY " + Name + " 'x'>";
      IDs += "<e i='" + Name + "'/>";
    }
    Elements += "</d>";
    Attributes += "/>";
    Entities += "]><d/>";
    IDs += "</d>";

    TLoadResult E = LoadText(Elements);
    ASSERT_FALSE(E.Failed) << E.What;
    EXPECT_EQ(ChildCount(E.Doc->GetDocumentElement()), N);
    EXPECT_LT(LongestChain(E.Doc->GetNames()), ChainBound) << N;

    TLoadResult A = LoadText(Attributes);
    ASSERT_FALSE(A.Failed) << A.What;
    EXPECT_EQ(A.Doc->GetDocumentElement()->GetAttributes()->GetLength(), N);
    EXPECT_LT(LongestChain(A.Doc->GetNames()), ChainBound) << N;

    TLoadResult En = LoadText(Entities);
    ASSERT_FALSE(En.Failed) << En.What;
    EXPECT_EQ(En.Doc->GetDocType()->GetEntities()->GetLength(), N);
    EXPECT_LT(LongestChain(ModelOf(En.Doc.get())->GetEntities()), ChainBound) << N;

    TDOMParseOptions Validating;
    Validating.Validate = true;
    TCollected I = LoadCollecting(IDs, Validating);
    ASSERT_FALSE(I.Result.Failed) << I.Result.What;
    EXPECT_TRUE(I.Validity().empty());
    ASSERT_NE(I.Result.Doc->FIDList, nullptr);
    EXPECT_EQ(I.Result.Doc->FIDList->Count(), N);
    EXPECT_LT(LongestChain(I.Result.Doc->FIDList), ChainBound) << N;
  }
}

// Prefixes go to the namespace stack's table, prefixed local names to the duplicate set,
// where the local name's hash continues the URI's.
TEST(HostileGrowthNames, NamespacePrefixesAndPrefixedAttributesLoad) {
  TDOMParseOptions Ns;
  Ns.Namespaces = true;
  for (size_t N : Sizes) {
    std::string Prefixes = "<d";
    for (const std::string& Name : FirstNames(N))
      Prefixes += " xmlns:" + Name + "='urn:x'";
    Prefixes += "/>";
    std::string Prefixed = "<d xmlns:p='urn:x'";
    for (const std::string& Name : FirstNames(N, Hash(0, u"urn:x", 5)))
      Prefixed += " p:" + Name + "='v'";
    Prefixed += "/>";

    TLoadResult P = LoadText(Prefixes, Ns);
    ASSERT_FALSE(P.Failed) << P.What;
    EXPECT_EQ(P.Doc->GetDocumentElement()->GetAttributes()->GetLength(), N);
    TLoadResult A = LoadText(Prefixed, Ns);
    ASSERT_FALSE(A.Failed) << A.What;
    EXPECT_EQ(A.Doc->GetDocumentElement()->GetAttributes()->GetLength(), N + 1);
  }
}

// ---- long system identifiers ------------------------------------------------------------------

TEST(HostileGrowthURIs, IdentifiersOfManyDotSegmentsResolve) {
  TTempFolder Folder;
  Folder.Write("d.dtd", "<!ATTLIST d from CDATA 'dtd'>");
  Folder.Write("e.ent", "entity text");
  for (size_t N : {size_t(Sanitized ? 20000 : 100000), size_t(Sanitized ? 100000 : 1000000)}) {
    const std::string Doc = "<!DOCTYPE d SYSTEM '" + Repeat("./", N) + "d.dtd' [<!ENTITY e SYSTEM '" +
                            Repeat("a/../", N) + "e.ent'>]><d>&e;</d>";
    TLoadResult R = LoadText(Doc, {}, Folder.URI("doc.xml"));
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMNode* From = R.Doc->GetDocumentElement()->GetAttributes()->GetNamedItem(u"from");
    ASSERT_NE(From, nullptr) << N;
    EXPECT_EQ(From->GetNodeValue(), u"dtd") << N;
    EXPECT_EQ(R.Doc->GetDocumentElement()->GetTextContent(), u"entity text") << N;
  }
}

// Expanded, every reference reads the entity again: through the URI found at the first one,
// or, for an entity that was not found, failing at once with the same report.
TEST(HostileGrowthURIs, ExpandedReferencesReuseTheFirstResolution) {
  TTempFolder Folder;
  Folder.Write("e.ent", "[e]");
  TDOMParseOptions O;
  O.ExpandEntities = true;
  O.Validate = true;
  for (size_t Refs : {size_t(10), size_t(100)}) {
    const std::string Prefix = Repeat("a/../", Sanitized ? 4000 : 40000);
    const std::string Found = "<!DOCTYPE d [<!ENTITY e SYSTEM '" + Prefix + "e.ent'>]><d>" + Repeat("&e;", Refs) + "</d>";
    TCollected F = LoadCollecting(Found, O, Folder.URI("doc.xml"));
    ASSERT_FALSE(F.Result.Failed) << F.Result.What;
    EXPECT_EQ(F.Result.Doc->GetDocumentElement()->GetTextContent(), UTF8ToUTF16(Repeat("[e]", Refs)));

    const std::string Missing = "<!DOCTYPE d [<!ENTITY e SYSTEM '" + Prefix + "none.ent'>]><d>" + Repeat("&e;", Refs) + "</d>";
    TCollected M = LoadCollecting(Missing, O, Folder.URI("doc.xml"));
    ASSERT_FALSE(M.Result.Failed) << M.Result.What;
    const std::vector<std::string> Errors = M.Validity();
    // Once more at the first reference, for the entity node filled there.
    EXPECT_EQ(size_t(std::count(Errors.begin(), Errors.end(), "Unable to resolve external entity 'e'")), Refs + 1);
  }
}

// ---- references to empty and short entities ---------------------------------------------------

TEST(HostileGrowthReferences, MassesOfReferenceNodesStopAtTheGuard) {
  const std::string Empty = "<!DOCTYPE d [<!ENTITY e ''>]>";
  const std::string Short = "<!DOCTYPE d [<!ENTITY e '0123456789'>]>";
  for (size_t N : {size_t(Sanitized ? 50000 : 200000), size_t(Sanitized ? 200000 : 2000000)}) {
    const std::string Cases[] = {
        Empty + "<d a='" + Repeat("&e;", N) + "'/>",
        Empty + "<d>" + Repeat("&e;", N) + "</d>",
        Short + "<d>" + Repeat("<x a='" + Repeat("&e;", 100) + "'/>", N / 100) + "</d>",
        "<!DOCTYPE d [<!ENTITY e ''><!ATTLIST x a CDATA '" + Repeat("&e;", 100) + "'>]><d>" +
            Repeat("<x/>", N / 100) + "</d>",
    };
    for (const std::string& Xml : Cases) {
      TLoadResult R = LoadText(Xml);
      EXPECT_TRUE(R.Failed) << Xml.substr(0, 80) << " x " << N;
      EXPECT_EQ(R.Message, "Entity expansion exceeds the amplification limit") << Xml.substr(0, 80);
    }
  }
}

// Documents that use a character entity often, in running text and as the whole content of
// table cells, still load, with one reference node for each use.
TEST(HostileGrowthReferences, OrdinaryEntityUseLoads) {
  const std::string Dtd = "<!DOCTYPE d [<!ENTITY nbsp '&#160;'>]>";
  for (size_t N : {size_t(Sanitized ? 5000 : 20000), size_t(Sanitized ? 20000 : 100000)}) {
    const std::string Cases[] = {
        Dtd + "<d>" + Repeat("<p>Some words&nbsp;and more words of a paragraph.</p>", N) + "</d>",
        Dtd + "<d>" + Repeat("<td>&nbsp;</td>", N) + "</d>",
    };
    for (const std::string& Xml : Cases) {
      TLoadResult R = LoadText(Xml);
      ASSERT_FALSE(R.Failed) << R.What;
      uint32_t References = 0;
      for (TDOMNode* C = R.Doc->GetDocumentElement()->GetFirstChild(); C; C = C->GetNextSibling())
        for (TDOMNode* G = C->GetFirstChild(); G; G = G->GetNextSibling())
          References += G->GetNodeType() == ENTITY_REFERENCE_NODE;
      EXPECT_EQ(References, N);
    }
  }
}

// ---- the character limit and default attribute values ------------------------------------------

TEST(HostileGrowthReferences, DefaultValuesCountTowardTheCharacterLimit) {
  for (size_t Elements : {size_t(100), size_t(1000)}) {
    const std::string Xml =
        "<!DOCTYPE d [<!ATTLIST e a CDATA '0123456789'>]><d>" + Repeat("<e/>", Elements) + "</d>";
    const uint32_t Defaults = uint32_t(10 * Elements);
    TDOMParseOptions O;
    O.MaxChars = uint32_t(Xml.size()) + Defaults;
    TLoadResult Fits = LoadText(Xml, O);
    EXPECT_FALSE(Fits.Failed) << Fits.What;
    O.MaxChars -= 10;
    TLoadResult Over = LoadText(Xml, O);
    EXPECT_TRUE(Over.Failed);
    EXPECT_EQ(Over.Message, "Exceeded character count limit");
  }
}

}  // namespace skarvel::testing
