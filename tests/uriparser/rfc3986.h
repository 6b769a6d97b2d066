// A plain model of reference resolution as RFC 3986 section 5.2 writes it (string steps that
// may be quadratic, which does not matter for test inputs), and a maker of base URIs and
// references from a small alphabet on which the URI functions must agree with it: letters,
// "." and ".." segments, empty segments, queries and fragments, nothing to escape. Shared by
// the unit tests and the fuzz target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace skarvel::testing {

// 5.2.4: moves segments from the input to the output buffer, removing "." and ".." segments.
inline std::string ModelRemoveDotSegments(std::string In) {
  std::string Out;
  auto DropLastSegment = [&Out] {
    const size_t Slash = Out.rfind('/');
    Out.erase(Slash == std::string::npos ? 0 : Slash);
  };
  while (!In.empty()) {
    if (In.starts_with("../")) {
      In.erase(0, 3);
    } else if (In.starts_with("./") || In.starts_with("/./")) {
      In.erase(0, 2);
    } else if (In == "/.") {
      In = "/";
    } else if (In.starts_with("/../")) {
      In.erase(0, 3);
      DropLastSegment();
    } else if (In == "/..") {
      In = "/";
      DropLastSegment();
    } else if (In == "." || In == "..") {
      In.clear();
    } else {
      size_t End = In.find('/', In[0] == '/' ? 1 : 0);
      if (End == std::string::npos) End = In.size();
      Out += In.substr(0, End);
      In.erase(0, End);
    }
  }
  return Out;
}

struct TModelReference {
  bool HasScheme = false, HasAuthority = false, HasQuery = false, HasFragment = false;
  std::string Scheme, Authority, Path, Query, Fragment;
};

// The split of Appendix B.
inline TModelReference ModelSplit(std::string_view S) {
  TModelReference R;
  const size_t Colon = S.find_first_of(":/?#");
  if (Colon != std::string_view::npos && Colon > 0 && S[Colon] == ':') {
    R.HasScheme = true;
    R.Scheme = S.substr(0, Colon);
    S.remove_prefix(Colon + 1);
  }
  if (S.starts_with("//")) {
    const size_t End = std::min(S.find_first_of("/?#", 2), S.size());
    R.HasAuthority = true;
    R.Authority = S.substr(2, End - 2);
    S.remove_prefix(End);
  }
  const size_t PathEnd = std::min(S.find_first_of("?#"), S.size());
  R.Path = S.substr(0, PathEnd);
  S.remove_prefix(PathEnd);
  if (S.starts_with("?")) {
    const size_t End = std::min(S.find('#'), S.size());
    R.HasQuery = true;
    R.Query = S.substr(1, End - 1);
    S.remove_prefix(End);
  }
  if (S.starts_with("#")) {
    R.HasFragment = true;
    R.Fragment = S.substr(1);
  }
  return R;
}

// 5.2.2 with 5.2.3's merge and 5.3's recomposition.
inline std::string ModelResolve(std::string_view BaseText, std::string_view RefText) {
  const TModelReference Base = ModelSplit(BaseText);
  const TModelReference R = ModelSplit(RefText);
  TModelReference T;
  if (R.HasScheme) {
    T = R;
    T.Path = ModelRemoveDotSegments(R.Path);
  } else {
    if (R.HasAuthority) {
      T = R;
      T.Path = ModelRemoveDotSegments(R.Path);
    } else {
      if (R.Path.empty()) {
        T.Path = Base.Path;
        T.HasQuery = R.HasQuery || Base.HasQuery;
        T.Query = R.HasQuery ? R.Query : Base.Query;
      } else {
        if (R.Path[0] == '/') {
          T.Path = ModelRemoveDotSegments(R.Path);
        } else {
          const std::string Merged = Base.HasAuthority && Base.Path.empty()
                                         ? "/" + R.Path
                                         : Base.Path.substr(0, Base.Path.rfind('/') + 1) + R.Path;
          T.Path = ModelRemoveDotSegments(Merged);
        }
        T.HasQuery = R.HasQuery;
        T.Query = R.Query;
      }
      T.HasAuthority = Base.HasAuthority;
      T.Authority = Base.Authority;
    }
    T.HasScheme = Base.HasScheme;
    T.Scheme = Base.Scheme;
  }
  T.HasFragment = R.HasFragment;
  T.Fragment = R.Fragment;
  std::string Out;
  if (T.HasScheme) Out += T.Scheme + ":";
  if (T.HasAuthority) Out += "//" + T.Authority;
  Out += T.Path;
  if (T.HasQuery) Out += "?" + T.Query;
  if (T.HasFragment) Out += "#" + T.Fragment;
  return Out;
}

// Picks one of N choices (N > 0); a random generator or the bytes of a fuzz input.
using TPick = std::function<size_t(size_t N)>;

// An absolute base URI: scheme, host, and a path of segments whose last one names a file (or
// no path at all), with an optional query and fragment.
inline std::string MakeBase(const TPick& Pick) {
  static const char* const Inner[] = {"a", "b", "c.d", ".", "..", ""};
  static const char* const Last[] = {"x", "y.xml", "..."};
  std::string S = Pick(2) ? "file://" : "s://h";
  if (Pick(5) != 0) {
    for (size_t N = Pick(5); N > 0; --N) S += std::string("/") + Inner[Pick(std::size(Inner))];
    S += std::string("/") + Last[Pick(std::size(Last))];
  }
  if (Pick(4) == 0) S += "?q";
  if (Pick(4) == 0) S += "#f";
  return S;
}

// A reference without scheme or authority: a relative or absolute path of plain, dot and
// empty segments, with an optional non-empty query and fragment.
inline std::string MakeReference(const TPick& Pick) {
  static const char* const Segments[] = {"a", "b", ".", "..", "", "...", "e.ent"};
  std::string S = Pick(3) == 0 ? "/" : "";
  for (size_t N = Pick(7); N > 0; --N) {
    S += Segments[Pick(std::size(Segments))];
    if (N > 1) S += "/";
  }
  while (S.starts_with("//")) S.erase(0, 1);  // that would be an authority
  if (Pick(5) == 0) S += "?r";
  if (Pick(5) == 0) S += "#g";
  return S;
}

}  // namespace skarvel::testing
