// Conversions between XPath's value types.
#include "xpath/xpathvalue.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "xmlutils/names.h"
#include "xmlutils/strutils.h"
#include "xpath/xpathtree.h"

namespace skarvel {

EXPathError::EXPathError(const std::string& Problem, uint32_t APosition)
    : Exception(Format("XPath error at position %d: %s", {APosition, Problem})), Position(APosition) {}

bool TXPathValue::AsBoolean() const {
  switch (FKind) {
  case xvNodeSet:
    return !FNodes.empty();
  case xvBoolean:
    return FBoolean;
  case xvNumber:
    // NaN compares unequal to zero, so without its own test it would convert to true.
    return FNumber != 0 && !std::isnan(FNumber);
  default:
    // Only the length counts: the strings "false" and "0" are both true.
    return !FString.empty();
  }
}

double TXPathValue::AsNumber() const {
  switch (FKind) {
  case xvBoolean:
    return FBoolean ? 1 : 0;
  case xvNumber:
    return FNumber;
  default:
    // Node-sets and strings both go through their string, so an empty node-set reads as an empty
    // string and gives NaN.
    return XPathStringToNumber(AsString());
  }
}

DOMString TXPathValue::AsString() const {
  switch (FKind) {
  case xvNodeSet:
    // The front node is the first in document order only if the set is already sorted; nothing is
    // sorted here.
    return FNodes.empty() ? DOMString() : StringValue(FNodes.front());
  case xvBoolean:
    return FBoolean ? u"true" : u"false";
  case xvNumber:
    return XPathNumberToString(FNumber);
  default:
    return FString;
  }
}

DOMString XPathNumberToString(double N) {
  if (std::isnan(N))
    return u"NaN";
  if (std::isinf(N))
    return N > 0 ? u"Infinity" : u"-Infinity";
  // Negative zero also compares equal to 0, so it loses its sign here.
  if (N == 0)
    return u"0";
  // The shortest digits that read back as N, then written out without an exponent.
  char Buf[64];
  // 1234.5 becomes "1.2345e+03": Digits is then "12345" and Point 4. The sign is left out here and
  // put back in Out.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(N), std::chars_format::scientific);
  std::string Sci(Buf, R.ptr);
  size_t E = Sci.find('e');
  int Exp = std::stoi(Sci.substr(E + 1));
  std::string Digits;
  for (size_t I = 0; I < E; ++I)
    if (Sci[I] != '.')
      Digits += Sci[I];
  // Value = 0.Digits * 10^(Exp + 1): the decimal point goes after Exp + 1 digits.
  int Point = Exp + 1;
  std::string Out = N < 0 ? "-" : "";
  // 0.00015 has Digits "15" and Point -3, giving "0." + "000" + "15"; 1500 has Point 4 and is
  // padded with two zeros.
  if (Point <= 0) {
    Out += "0." + std::string(size_t(-Point), '0') + Digits;
  } else if (size_t(Point) >= Digits.size()) {
    Out += Digits + std::string(size_t(Point) - Digits.size(), '0');
  } else {
    Out += Digits.substr(0, size_t(Point)) + "." + Digits.substr(size_t(Point));
  }
  return DOMString(Out.begin(), Out.end());
}

namespace {
}  // namespace

double XPathStringToNumber(std::u16string_view S) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  size_t I = 0, End = S.size();
  while (I < End && IsXmlSpace(S[I]))
    ++I;
  while (End > I && IsXmlSpace(S[End - 1]))
    --End;
  std::string Text;
  if (I < End && S[I] == u'-')
    Text += S[I++];
  bool Digits = false, Point = false;
  // This loop rejects what from_chars would accept, such as exponents and "inf", and also a second
  // point or inner whitespace.
  for (; I < End; ++I) {
    char16_t C = S[I];
    if (C >= u'0' && C <= u'9')
      Digits = true;
    else if (C == u'.' && !Point)
      Point = true;
    else
      return NaN;
    Text += char(C);
  }
  // Catches empty input, "-" and ".", which pass the loop without a digit.
  if (!Digits)
    return NaN;
  double Value = 0;
  auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (R.ec == std::errc::result_out_of_range) {
    // Too many digits before the point overflow, too many zeros after it underflow.
    size_t Start = Text[0] == '-' ? 1 : 0;
    // The first nonzero digit decides: in "00.001" it comes after the point, so the value is
    // small. Without a point, find returns npos, which is greater than any index.
    bool Large = Text[Start] != '.' && Text.find_first_not_of("0.", Start) < Text.find('.');
    Value = Large ? std::numeric_limits<double>::infinity() : 0;
    if (Start)
      Value = -Value;
  }
  return Value;
}

}  // namespace skarvel
