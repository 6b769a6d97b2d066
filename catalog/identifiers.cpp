// Normalisation of public and system identifiers, and urn:publicid: unwrapping.
#include "catalog/identifiers.h"

#include <utility>

#include "uriparser/uri.h"

namespace skarvel {

std::string NormalizePublicID(std::string_view ID) {
  std::string Result;
  bool PendingSpace = false;
  for (char C : ID) {
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n') {
      PendingSpace = !Result.empty();
      continue;
    }
    if (PendingSpace)
      Result += ' ';
    PendingSpace = false;
    Result += C;
  }
  return Result;
}

std::optional<std::string> UnwrapPublicIDURN(std::string_view ID) {
  static constexpr std::string_view Prefix = "urn:publicid:";
  if (ID.size() < Prefix.size())
    return std::nullopt;
  for (size_t I = 0; I < Prefix.size(); ++I) {
    char C = ID[I];
    if (C >= 'A' && C <= 'Z')
      C = char(C - 'A' + 'a');
    if (C != Prefix[I])
      return std::nullopt;
  }
  // The transcription of RFC 3151, undone: "+" is a space, ":" the "//" separator, ";" the
  // "::" pair, and the characters these stand for are percent-escaped.
  static constexpr std::pair<std::string_view, std::string_view> Escapes[] = {
      {"%2B", "+"}, {"%3A", ":"}, {"%2F", "/"}, {"%3B", ";"},
      {"%27", "'"}, {"%3F", "?"}, {"%23", "#"}, {"%25", "%"}};
  std::string Result;
  std::string_view Rest = ID.substr(Prefix.size());
  while (!Rest.empty()) {
    const char C = Rest.front();
    if (C == '+') {
      Result += ' ';
    } else if (C == ':') {
      Result += "//";
    } else if (C == ';') {
      Result += "::";
    } else if (C == '%' && Rest.size() >= 3) {
      std::string Code{Rest.substr(0, 3)};
      for (char& D : Code)
        if (D >= 'a' && D <= 'z')
          D = char(D - 'a' + 'A');
      bool Found = false;
      for (const auto& [Escaped, Plain] : Escapes)
        if (Code == Escaped) {
          Result += Plain;
          Found = true;
          break;
        }
      if (Found) {
        Rest.remove_prefix(3);
        continue;
      }
      Result += C;
    } else {
      Result += C;
    }
    Rest.remove_prefix(1);
  }
  return NormalizePublicID(Result);
}

std::string NormalizeSystemID(std::string_view ID) {
  // Printable ASCII but space and the characters URIs must not hold as they are.
  static constexpr TSysCharSet Kept{"!#$%&'()*+,-./:;=?@[]_~", true};
  return Escape(std::string(ID), Kept);
}

}  // namespace skarvel
