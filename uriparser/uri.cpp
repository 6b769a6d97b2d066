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

void RemoveDotSegments(std::string& Path) {
  size_t I = Path.find('/');
  while (I != std::string::npos && I + 1 < Path.size()) {
    size_t J = Path.find('/', I + 1);
    if (J == std::string::npos) J = Path.size();
    std::string_view Seg(Path.data() + I + 1, J - I - 1);
    if (Seg == ".") {
      Path.erase(I + 1, 2);
    } else if (Seg == "..") {
      size_t Prev = I == 0 ? std::string::npos : Path.rfind('/', I - 1);
      if (Prev != std::string::npos || Path[0] == '/') {
        I = Prev == std::string::npos ? 0 : Prev;
        Path.erase(I + 1, J - I);
      } else if (IsDotSegment(std::string_view(Path.data(), I))) {
        // A relative path cannot climb above its leading "." or "..".
        I = J;
      } else {
        // ".." cancels the first segment of a relative path: "sub/../x" is "x".
        Path.erase(0, J + 1);
        I = Path.find('/');
      }
    } else {
      I = J;
    }
  }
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
      if (R.Path.empty() || R.Path[0] != '/') R.Path = B.Path + R.Path;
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
