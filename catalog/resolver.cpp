// The walk over the catalog entry files. The files to visit form a list; a nextCatalog entry
// inserts its file right after the one holding it, and a delegation replaces the rest of the
// list by the delegated catalogs, longest matching prefix first, with the identifier that was
// delegated alone. Every file to visit remembers the file that sent the walk to it, so a file
// that would be reached again from itself is a loop: it is reported and skipped. A file met a
// second time by other ways (two catalogs naming a third) is just skipped, as its entries
// have been tried.
#include "catalog/resolver.h"

#include <algorithm>
#include <set>

#include "catalog/identifiers.h"

namespace skarvel {

struct TCatalogResolver::TQuery {
  std::string Public;
  std::string System;  // a system identifier, or the URI of a URI reference
  bool IsURI = false;
};

namespace {

bool StartsWith(const std::string& S, const std::string& Prefix) {
  return S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}

bool EndsWith(const std::string& S, const std::string& Suffix) {
  return S.size() >= Suffix.size() && S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

// What the entries of one family in one file say about an identifier.
struct TMatch {
  std::optional<std::string> Answer;
  std::vector<std::string> Delegates;  // catalogs, longest prefix first
};

// Exact entries first (the first one wins), then the longest rewrite prefix, then the longest
// suffix, then delegation; the first entry wins among equally long matches. OnlyPreferPublic
// limits the entries to those under prefer="public".
TMatch MatchFamily(const TCatalogFile& File, TCatalogFamily Family, const std::string& ID, bool OnlyPreferPublic) {
  TMatch Result;
  const TCatalogEntry* Rewrite = nullptr;
  const TCatalogEntry* Suffix = nullptr;
  std::vector<const TCatalogEntry*> Delegates;
  for (const TCatalogEntry& E : File.Entries) {
    if (E.Family != Family || (OnlyPreferPublic && !E.PreferPublic))
      continue;
    switch (E.Role) {
      case crExact:
        if (E.Match == ID) {
          Result.Answer = E.Target;
          return Result;
        }
        break;
      case crRewrite:
        if (StartsWith(ID, E.Match) && (!Rewrite || E.Match.size() > Rewrite->Match.size()))
          Rewrite = &E;
        break;
      case crSuffix:
        if (EndsWith(ID, E.Match) && (!Suffix || E.Match.size() > Suffix->Match.size()))
          Suffix = &E;
        break;
      case crDelegate:
        if (StartsWith(ID, E.Match))
          Delegates.push_back(&E);
        break;
      case crNext:
        break;
    }
  }
  if (Rewrite) {
    Result.Answer = Rewrite->Target + ID.substr(Rewrite->Match.size());
  } else if (Suffix) {
    Result.Answer = Suffix->Target;
  } else {
    std::stable_sort(Delegates.begin(), Delegates.end(),
                     [](const TCatalogEntry* A, const TCatalogEntry* B) { return A->Match.size() > B->Match.size(); });
    for (const TCatalogEntry* E : Delegates)
      if (std::find(Result.Delegates.begin(), Result.Delegates.end(), E->Target) == Result.Delegates.end())
        Result.Delegates.push_back(E->Target);
  }
  return Result;
}

// A file to visit and the visit that sent the walk to it (-1 for the files given).
struct TVisit {
  std::string URI;
  int Parent;
};

}  // namespace

std::optional<std::string> TCatalogResolver::Resolve(TQuery Query, std::vector<std::string>& Warnings) const {
  std::vector<TVisit> Visits;
  std::vector<int> ToVisit;  // indices into Visits, the next one last
  auto Schedule = [&](const std::vector<std::string>& URIs, int Parent) {
    for (auto It = URIs.rbegin(); It != URIs.rend(); ++It) {
      Visits.push_back({*It, Parent});
      ToVisit.push_back(int(Visits.size()) - 1);
    }
  };
  Schedule(FCatalogURIs, -1);
  std::set<std::string> Seen;
  while (!ToVisit.empty()) {
    const int Current = ToVisit.back();
    ToVisit.pop_back();
    const std::string URI = Visits[size_t(Current)].URI;
    bool Loop = false;
    for (int P = Visits[size_t(Current)].Parent; P >= 0 && !Loop; P = Visits[size_t(P)].Parent)
      Loop = Visits[size_t(P)].URI == URI;
    if (Loop) {
      Warnings.push_back("Catalog '" + Visits[size_t(Visits[size_t(Current)].Parent)].URI +
                         "' leads back to catalog '" + URI + "'; the loop is not followed");
      continue;
    }
    if (!Seen.insert(URI).second)
      continue;
    const std::shared_ptr<const TCatalogFile> File = FFetch(URI);
    Warnings.insert(Warnings.end(), File->Warnings.begin(), File->Warnings.end());

    TMatch Match;
    if (!Query.System.empty())
      Match = MatchFamily(*File, Query.IsURI ? cfURI : cfSystem, Query.System, false);
    if (Match.Answer)
      return Match.Answer;
    if (!Match.Delegates.empty()) {
      Query.Public.clear();
    } else if (!Query.Public.empty()) {
      Match = MatchFamily(*File, cfPublic, Query.Public, !Query.System.empty());
      if (Match.Answer)
        return Match.Answer;
      if (!Match.Delegates.empty())
        Query.System.clear();
    }
    if (!Match.Delegates.empty()) {
      // Only the delegated catalogs are searched from here on.
      ToVisit.clear();
      Seen.clear();
      Schedule(Match.Delegates, Current);
      continue;
    }
    std::vector<std::string> Next;
    for (const TCatalogEntry& E : File->Entries)
      if (E.Role == crNext)
        Next.push_back(E.Target);
    Schedule(Next, Current);
  }
  return std::nullopt;
}

std::optional<std::string> TCatalogResolver::ResolveExternalID(const std::string& PublicID, const std::string& SystemID,
                                                               std::vector<std::string>& Warnings) const {
  TQuery Query;
  Query.Public = NormalizePublicID(PublicID);
  if (std::optional<std::string> Unwrapped = UnwrapPublicIDURN(Query.Public))
    Query.Public = *Unwrapped;
  Query.System = NormalizeSystemID(SystemID);
  // A system identifier that wraps a public identifier stands for that public identifier; one
  // that disagrees with the public identifier given is dropped in favour of it.
  if (std::optional<std::string> Unwrapped = UnwrapPublicIDURN(SystemID)) {
    if (Query.Public.empty())
      Query.Public = *Unwrapped;
    else if (Query.Public != *Unwrapped)
      Warnings.push_back("System identifier '" + SystemID + "' names another public identifier than '" +
                         Query.Public + "'; it is ignored");
    Query.System.clear();
  }
  if (Query.Public.empty() && Query.System.empty())
    return std::nullopt;
  return Resolve(std::move(Query), Warnings);
}

std::optional<std::string> TCatalogResolver::ResolveURI(const std::string& URI, std::vector<std::string>& Warnings) const {
  if (std::optional<std::string> Unwrapped = UnwrapPublicIDURN(URI))
    return Resolve(TQuery{*Unwrapped, {}, false}, Warnings);
  if (URI.empty())
    return std::nullopt;
  return Resolve(TQuery{{}, NormalizeSystemID(URI), true}, Warnings);
}

}  // namespace skarvel
