// URI parsing, building, escaping and resolution.
#include "uriparser/uri.h"

#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsAsciiDigit(char C) { return C >= '0' && C <= '9'; }
bool IsDotSegment(std::string_view S) { return S == "." || S == ".."; }

std::string LowerAscii(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

}  // namespace

std::string Escape(const std::string& S, const TSysCharSet& Allowed) {
  size_t First = 0;
  while (First < S.size() && Allowed.Contains(static_cast<unsigned char>(S[First]))) ++First;
  if (First == S.size()) return S;
  static const char Digits[] = "0123456789ABCDEF";
  std::string Out(S, 0, First);
  Out.reserve(S.size() + 16);
  for (size_t I = First; I < S.size(); ++I) {
    auto B = static_cast<unsigned char>(S[I]);
    if (Allowed.Contains(B)) {
      Out += S[I];
    } else {
      Out += '%';
      Out += Digits[B >> 4];
      Out += Digits[B & 15];
    }
  }
  return Out;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return 0;
}

std::string Unescape(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '%' && S.size() - I > 2) {
      Out += static_cast<char>((HexValue(S[I + 1]) << 4) | HexValue(S[I + 2]));
      I += 2;
    } else {
      Out += S[I];
    }
  }
  return Out;
}

TURI ParseURI(std::string_view URI, std::string_view DefaultScheme, uint16_t DefaultPort) {
  TURI Result;
  Result.Scheme = LowerAscii(std::string(DefaultScheme));
  Result.Port = DefaultPort;
  std::string_view S = URI;

  // Scheme: a letter, then letters, digits, '+', '-' or '.', up to a colon.
  size_t I = 0;
  if (!S.empty() && IsAsciiLetter(S[0])) {
    I = 1;
    while (I < S.size() && (IsAsciiLetter(S[I]) || IsAsciiDigit(S[I]) || S[I] == '+' ||
                            S[I] == '-' || S[I] == '.'))
      ++I;
  }
  if (I < S.size() && S[I] == ':') {
    Result.Scheme = std::string(S.substr(0, I));
    S.remove_prefix(I + 1);
  }

  size_t P = S.rfind('#');
  if (P != std::string_view::npos) {
    Result.Fragment = Unescape(S.substr(P + 1));
    S = S.substr(0, P);
  }
  P = S.rfind('?');
  if (P != std::string_view::npos) {
    Result.Query = Unescape(S.substr(P + 1));
    S = S.substr(0, P);
  }

  std::string_view Authority;
  if (S.size() >= 2 && S[0] == '/' && S[1] == '/') {
    size_t End = S.find('/', 2);
    if (End == std::string_view::npos) End = S.size();
    Authority = S.substr(2, End - 2);
    S.remove_prefix(End);
    Result.AuthorityPresent = true;
  }

  // Last segment: a colon met before any '/' ends the search (as in "C:" or "1a:b").
  size_t K = S.size();
  while (K > 0 && S[K - 1] != '/' && S[K - 1] != ':') --K;
  if (K == 0 || S[K - 1] == '/') {
    std::string Segment = Unescape(S.substr(K));
    if (!IsDotSegment(Segment)) {
      Result.Segment = std::move(Segment);
      S = S.substr(0, K);
    }
  }
  Result.Path = Unescape(S);

  P = Authority.find_last_of(":@");
  if (P != std::string_view::npos && Authority[P] == ':') {
    Result.Port = static_cast<uint16_t>(StrToInt(Authority.substr(P + 1)));
    Authority = Authority.substr(0, P);
  }
  P = Authority.find('@');
  if (P != std::string_view::npos) {
    Result.Host = std::string(Authority.substr(P + 1));
    std::string_view UserInfo = Authority.substr(0, P);
    size_t Colon = UserInfo.find(':');
    Result.UserName = std::string(UserInfo.substr(0, Colon));
    if (Colon != std::string_view::npos) Result.Password = std::string(UserInfo.substr(Colon + 1));
  } else {
    Result.Host = std::string(Authority);
  }
  return Result;
}

TURI ParseURI(std::string_view URI) { return ParseURI(URI, "", 0); }

std::string EncodeURI(const TURI& URI) {
  std::string Out;
  if (!URI.Scheme.empty()) Out += LowerAscii(URI.Scheme) + ':';
  if (URI.AuthorityPresent) {
    Out += "//";
    if (!URI.UserName.empty()) {
      Out += URI.UserName;
      if (!URI.Password.empty()) Out += ':' + URI.Password;
      Out += '@';
    }
    Out += URI.Host;
  }
  if (URI.Port != 0) Out += ':' + std::to_string(URI.Port);
  Out += Escape(URI.Path, PathSafeChars);
  if (!URI.Segment.empty()) {
    // After an authority the path must begin with '/', or the segment would join the host.
    if ((!URI.Path.empty() || URI.AuthorityPresent) && Out.back() != '/') Out += '/';
    Out += Escape(URI.Segment, PathSafeChars);
  }
  if (!URI.Query.empty()) Out += '?' + Escape(URI.Query, PathSafeChars);
  if (!URI.Fragment.empty()) Out += '#' + Escape(URI.Fragment, PathSafeChars);
  return Out;
}

// One pass that copies the segments it keeps to an output buffer, so that the work is linear
// in the length of the path however many dot segments it holds. A ".." removes the last kept
// segment, except in a relative path that begins with "." or "..": there the leading dot
// segments and any ".." added to them stay, since nothing before them can be removed.
void RemoveDotSegments(std::string& Path) {
  const size_t First = Path.find('/');
  if (First == std::string::npos) return;
  std::string Out(Path, 0, First);
  Out.reserve(Path.size());
  bool Relative = First != 0;
  // Out up to Floor is a relative path's leading dot segments, which a ".." cannot remove.
  size_t Floor = IsDotSegment(Out) ? Out.size() : 0;
  // After ".." removed the first segment of a relative path, the next segment starts it afresh
  // and is kept as it stands.
  bool Restart = false;
  size_t I = First;  // at the '/' before the next segment
  while (I < Path.size()) {
    size_t J = Path.find('/', I + 1);
    if (J == std::string::npos) J = Path.size();
    const std::string_view Seg(Path.data() + I + 1, J - I - 1);
    const bool Last = J == Path.size();
    if (Restart) {
      Out.assign(Seg);
      Restart = false;
      Relative = !Seg.empty();
      Floor = IsDotSegment(Seg) ? Out.size() : 0;
    } else if (Seg == ".") {
      if (Last) Out += '/';
    } else if (Seg == "..") {
      if (Out.size() > Floor) {
        const size_t Slash = Out.rfind('/');
        if (Slash != std::string::npos && Slash >= Floor) {
          Out.resize(Slash);
          if (Last) Out += '/';
        } else {
          Out.clear();  // the relative path's first segment
          Restart = true;
        }
      } else if (Relative) {
        Out += "/..";
        Floor = Out.size();
      } else if (Last) {
        Out += '/';
      }
    } else {
      Out += '/';
      Out += Seg;
    }
    I = J;
  }
  Path = std::move(Out);
}

bool ResolveRelativeURI(const std::string& Base, const std::string& Relative, std::string& Result) {
  Result.clear();
  TURI B = ParseURI(Base);
  TURI R = ParseURI(Relative);
  if (B.Scheme.empty() && R.Scheme.empty()) return false;
  if (R.Path.empty() && R.Segment.empty() && R.Scheme.empty() && R.Host.empty()) {
    if (!R.Query.empty()) B.Query = R.Query;
    B.Fragment = R.Fragment;
    Result = EncodeURI(B);
  } else if (!R.Scheme.empty()) {
    Result = Relative;
  } else {
    R.Scheme = B.Scheme;
    if (R.Host.empty()) {
      R.Host = B.Host;
      R.Port = B.Port;
      R.UserName = B.UserName;
      R.Password = B.Password;
      R.AuthorityPresent = B.AuthorityPresent;
      // Below an authority the merged path starts at its root, even when the base has none.
      if (R.Path.empty() || R.Path[0] != '/')
        R.Path = (B.AuthorityPresent && B.Path.empty() ? "/" : B.Path) + R.Path;
      RemoveDotSegments(R.Path);
    }
    Result = EncodeURI(R);
  }
  return true;
}

bool ResolveRelativeURI(const DOMString& Base, const DOMString& Relative, DOMString& Result) {
  Result.clear();
  std::string Resolved;
  if (!ResolveRelativeURI(UTF16ToUTF8(Base), UTF16ToUTF8(Relative), Resolved)) return false;
  Result = UTF8ToUTF16(Resolved);
  return true;
}

}  // namespace skarvel
