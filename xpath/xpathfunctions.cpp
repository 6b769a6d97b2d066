// The core function library. Strings count characters, not UTF-16 units: a surrogate pair is
// one character to substring(), string-length() and translate().
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dom/element.h"
#include "dom/namedmap.h"
#include "xmlutils/names.h"
#include "xmlutils/strutils.h"
#include "xpath/xpatheval.h"

namespace skarvel {

namespace {

// The two halves of a surrogate pair. CharLength needs a high half directly followed by a low one
// before it takes two units as one character.
bool IsHigh(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLow(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// The units of the character starting at S[I].
size_t CharLength(const DOMString& S, size_t I) {
  return IsHigh(S[I]) && I + 1 < S.size() && IsLow(S[I + 1]) ? 2 : 1;
}

// The views point into S and copy nothing, so S must outlive the result. The letter a followed by
// a surrogate pair gives two views, of one and of two units.
std::vector<std::u16string_view> Characters(const DOMString& S) {
  std::vector<std::u16string_view> Out;
  for (size_t I = 0; I < S.size();) {
    size_t L = CharLength(S, I);
    Out.emplace_back(S.data() + I, L);
    I += L;
  }
  return Out;
}

// Halves go towards positive infinity, unlike std::round: -2.5 has the floor -3 and a difference
// of 0.5, so it gives -2, and 2.5 gives 3. NaN and the infinities come back unchanged.
double Round(double D) {
  if (std::isnan(D) || std::isinf(D))
    return D;
  // Keeps the sign of a zero result. Without this, -0.3 would take the floor -1, add 1 and end as
  // positive zero, and a division by it would give the wrong infinity.
  if (D < 0 && D >= -0.5)
    return -0.0;
  double F = std::floor(D);
  return D - F >= 0.5 ? F + 1 : F;
}

DOMString Substring(const DOMString& S, double Start, double Length, bool HasLength) {
  // Characters at positions p with round(start) <= p < round(start) + round(length).
  double First = Round(Start);
  // For start 1.5 and length 2.6, First is 2 and End is 2 + 3 = 5, so "12345" gives "234". Start 0
  // with length 3 gives only the first two characters, since position 0 has none. A NaN in either
  // bound fails the comparison at each position and leaves the result empty.
  double End = HasLength ? First + Round(Length) : std::numeric_limits<double>::infinity();
  DOMString Out;
  double Pos = 1;
  for (size_t I = 0; I < S.size(); Pos += 1) {
    size_t L = CharLength(S, I);
    if (Pos >= First && Pos < End)
      Out.append(S, I, L);
    I += L;
  }
  return Out;
}

// A run of white space is only remembered, and written as one blank when another character
// follows. Leading space is dropped because Out is still empty, trailing space because nothing
// follows it: "  a  b " becomes "a b".
DOMString NormalizeSpace(const DOMString& S) {
  DOMString Out;
  bool Space = false;
  for (char16_t C : S) {
    if (IsXmlSpace(C)) {
      Space = !Out.empty();
      continue;
    }
    if (Space)
      Out += u' ';
    Space = false;
    Out += C;
  }
  return Out;
}

DOMString Translate(const DOMString& S, const DOMString& From, const DOMString& To) {
  // The first match in From decides, so a repeated character there has no effect after its first
  // place. A character with no partner in To is dropped: with From "abc" and To "AB", "bark"
  // becomes "BArk" and "cab" becomes "AB".
  std::vector<std::u16string_view> F = Characters(From), T = Characters(To);
  DOMString Out;
  for (std::u16string_view C : Characters(S)) {
    size_t I = 0;
    while (I < F.size() && F[I] != C)
      ++I;
    if (I == F.size())
      Out += C;
    else if (I < T.size())
      Out += T[I];
  }
  return Out;
}

// The first position of Needle in Hay, or npos. Long texts are searched the Horspool way,
// with the skips indexed by a unit's low byte.
size_t FindUnits(std::u16string_view Hay, std::u16string_view Needle) {
  size_t M = Needle.size();
  if (M < 3 || Hay.size() < 128)
    return Hay.find(Needle);
  if (M > Hay.size())
    return std::u16string_view::npos;
  // Skip holds how far the window may move when its last unit has a given low byte: the distance
  // from that byte's last place in the needle, the final unit left out, to the needle's end. For
  // "abcd", a gives 3, b gives 2, c gives 1 and the rest give 4.
  uint8_t Skip[256];
  // Distances must fit a byte. A skip shorter than possible costs time but cannot jump over a
  // match, so capping at 255 is harmless.
  uint8_t Max = uint8_t(std::min<size_t>(M, 255));
  std::fill(std::begin(Skip), std::end(Skip), Max);
  for (size_t I = M > 256 ? M - 256 : 0; I + 1 < M; ++I)
    Skip[Needle[I] & 0xFF] = uint8_t(M - 1 - I);
  const char16_t Last = Needle[M - 1];
  for (size_t Pos = 0; Pos + M <= Hay.size();) {
    char16_t C = Hay[Pos + M - 1];
    if (C == Last && std::memcmp(Hay.data() + Pos, Needle.data(), (M - 1) * sizeof(char16_t)) == 0)
      return Pos;
    Pos += Skip[C & 0xFF];
  }
  return std::u16string_view::npos;
}

char16_t LowerAscii(char16_t C) { return C >= u'A' && C <= u'Z' ? C + 32 : C; }

// Whether Lang is Wanted or a sublanguage of it, ignoring ASCII case.
bool LanguageMatches(const DOMString& Lang, const DOMString& Wanted) {
  if (Lang.size() < Wanted.size() || (Lang.size() > Wanted.size() && Lang[Wanted.size()] != u'-'))
    return false;
  for (size_t I = 0; I < Wanted.size(); ++I)
    if (LowerAscii(Lang[I]) != LowerAscii(Wanted[I]))
      return false;
  return true;
}

// "." (self::node()): the context node itself, without a set.
bool IsContextStep(const TXPathExpr& E) {
  return E.Op == opPath && !E.HasFilter && !E.Absolute && E.Steps.size() == 1 &&
         E.Steps[0].Axis == axSelf && E.Steps[0].Test.Kind == ttNode && E.Steps[0].Predicates.empty();
}

}  // namespace

// Answers from the document's own ID map if it has one, else from FIds, which is filled on the
// first lookup and kept until another document is asked about.
TDOMNode* TXPathEvaluator::FindId(TDOMDocument* Doc, const DOMString& Id) {
  if (Doc->FIDList)
    return static_cast<TDOMNode*>(static_cast<TDOMElement*>(Doc->FIDList->Get(Id.data(), Id.size())));
  // Without the reader's map (it is made when validating), the attributes declared of type ID
  // name the elements; the first of several with one value counts.
  if (FIdDoc != Doc) {
    FIdDoc = Doc;
    FIds.clear();
    for (TDOMNode* N = Doc; N; N = XNextInSubtree(Doc, N)) {
      Tick();
      if (N->GetNodeType() != ELEMENT_NODE || !N->HasAttributes())
        continue;
      TDOMNamedNodeMap* Attrs = N->GetAttributes();
      for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
        auto* A = static_cast<TDOMAttr*>(Attrs->GetItem(I));
        if (A->GetDataType() == dtId)
          FIds.emplace(A->GetNodeValue(), N);
      }
    }
  }
  auto It = FIds.find(Id);
  return It == FIds.end() ? nullptr : It->second;
}

TXPathNodeSet TXPathEvaluator::Ids(const TXPathValue& Arg, const TXPathFocus& F) {
  TXPathNodeSet Out;
  // A namespace node is placed in the tree by its owner element. From there the climb must end at
  // a document; a detached subtree has no IDs to look up, so the result is empty.
  TDOMNode* Root = F.Node.IsNamespace() ? F.Node.Owner : F.Node.Node;
  while (TDOMNode* P = XParent(Root))
    Root = P;
  if (Root->GetNodeType() != DOCUMENT_NODE)
    return Out;
  auto* Doc = static_cast<TDOMDocument*>(Root);
  auto Lookup = [&](const DOMString& Tokens) {
    size_t I = 0;
    while (I < Tokens.size()) {
      while (I < Tokens.size() && IsXmlSpace(Tokens[I]))
        ++I;
      size_t Start = I;
      while (I < Tokens.size() && !IsXmlSpace(Tokens[I]))
        ++I;
      if (I > Start)
        if (TDOMNode* E = FindId(Doc, Tokens.substr(Start, I - Start)))
          Out.push_back(TXPathNode{E, nullptr});
    }
  };
  if (Arg.Kind() == xvNodeSet)
    for (const TXPathNode& N : Arg.Nodes())
      Lookup(StringValue(N));
  else
    Lookup(Arg.AsString());
  // Tokens may repeat an ID or name elements out of order, while callers rely on the first node
  // being first in document order.
  FOrder.SortUnique(Out);
  return Out;
}

// Arguments are evaluated in the focus of the call itself, and only when their case asks for them.
// The parser has checked their number against its function table, so E.Args is indexed here
// without a test.
TXPathValue TXPathEvaluator::Call(const TXPathExpr& E, const TXPathFocus& F) {
  auto Arg = [&](size_t I) { return Evaluate(*E.Args[I], F); };
  auto Str = [&](size_t I) { return Arg(I).AsString(); };
  // The string of an argument without a copy where it is a literal or one piece of a node;
  // otherwise kept in Buffer.
  auto View = [&](size_t I, DOMString& Buffer) -> std::u16string_view {
    const TXPathExpr& A = *E.Args[I];
    if (A.Op == opLiteral)
      return A.Text;
    std::u16string_view Piece;
    if (IsContextStep(A)) {
      if (StringValueView(F.Node, Piece))
        return Piece;
      Buffer = StringValue(F.Node);
      return Buffer;
    }
    TXPathValue V = Evaluate(A, F);
    // An empty node-set leaves Piece empty, which is its string value. The set V ends with this
    // call, but Piece refers to text held outside it.
    if (V.Kind() == xvNodeSet && (V.Nodes().empty() || StringValueView(V.Nodes().front(), Piece)))
      return Piece;
    Buffer = V.AsString();
    return Buffer;
  };
  // Two buffers, because the two-argument functions hold both views at the same time.
  DOMString B0, B1;
  auto Num = [&](size_t I) { return Arg(I).AsNumber(); };
  // The argument as a string, the context node's string-value when it is left out.
  auto StrOrContext = [&]() { return E.Args.empty() ? StringValue(F.Node) : Str(0); };
  auto NodeSetArg = [&](size_t I) {
    return EvaluateNodeSet(*E.Args[I], F,
                           ("the argument of " + UTF16ToUTF8(E.Text) + "()").c_str());
  };
  // The node the name functions look at: the context node, or the first node of the argument
  // in document order; nothing for an empty node-set.
  auto NameNode = [&](TXPathNode& N) {
    if (E.Args.empty()) {
      N = F.Node;
      return true;
    }
    TXPathNodeSet Nodes = NodeSetArg(0);
    if (Nodes.empty())
      return false;
    N = Nodes.front();
    return true;
  };
  TXPathNode N;
  switch (E.Function) {
  case fnLast:
    return TXPathValue(double(F.Size));
  case fnPosition:
    return TXPathValue(double(F.Position));
  case fnCount:
    return TXPathValue(double(NodeSetArg(0).size()));
  case fnId:
    return TXPathValue(Ids(Arg(0), F));
  case fnLocalName:
    return TXPathValue(NameNode(N) ? XLocalName(N) : DOMString());
  case fnNamespaceURI:
    return TXPathValue(NameNode(N) ? XNamespaceURIOf(N) : DOMString());
  case fnName:
    return TXPathValue(NameNode(N) ? XQualifiedName(N) : DOMString());
  case fnString:
    return TXPathValue(StrOrContext());
  case fnConcat: {
    DOMString S;
    for (size_t I = 0; I < E.Args.size(); ++I)
      S += Str(I);
    return TXPathValue(std::move(S));
  }
  case fnStartsWith: {
    std::u16string_view S = View(0, B0), P = View(1, B1);
    // substr stops at the end of S, so a prefix longer than S compares unequal. An empty prefix
    // always matches.
    return TXPathValue(S.substr(0, P.size()) == P);
  }
  case fnContains: {
    std::u16string_view S = View(0, B0), P = View(1, B1);
    return TXPathValue(FindUnits(S, P) != std::u16string_view::npos);
  }
  case fnSubstringBefore: {
    std::u16string_view S = View(0, B0), P = View(1, B1);
    size_t At = FindUnits(S, P);
    // An empty P is found at 0, so this gives an empty string and substring-after gives the whole
    // of S.
    return TXPathValue(At == std::u16string_view::npos ? DOMString() : DOMString(S.substr(0, At)));
  }
  case fnSubstringAfter: {
    std::u16string_view S = View(0, B0), P = View(1, B1);
    size_t At = FindUnits(S, P);
    return TXPathValue(At == std::u16string_view::npos ? DOMString() : DOMString(S.substr(At + P.size())));
  }
  case fnSubstring: {
    DOMString S = Str(0);
    double Start = Num(1);
    bool HasLength = E.Args.size() == 3;
    return TXPathValue(Substring(S, Start, HasLength ? Num(2) : 0, HasLength));
  }
  case fnStringLength:
    return TXPathValue(double(Characters(StrOrContext()).size()));
  case fnNormalizeSpace:
    return TXPathValue(NormalizeSpace(StrOrContext()));
  case fnTranslate: {
    DOMString S = Str(0), From = Str(1), To = Str(2);
    return TXPathValue(Translate(S, From, To));
  }
  case fnBoolean:
    return TXPathValue(Arg(0).AsBoolean());
  case fnNot:
    return TXPathValue(!Arg(0).AsBoolean());
  case fnTrue:
    return TXPathValue(true);
  case fnFalse:
    return TXPathValue(false);
  case fnLang: {
    DOMString Wanted = Str(0);
    // Only elements carry the attribute, so any other node starts at its parent. The nearest
    // xml:lang decides even when it does not match; an outer one is not consulted.
    TDOMNode* El = F.Node.IsNamespace() || F.Node.Node->GetNodeType() != ELEMENT_NODE
                       ? XParentOf(F.Node) : F.Node.Node;
    for (; El && El->GetNodeType() == ELEMENT_NODE; El = XParent(El))
      if (El->HasAttributes())
        if (TDOMNode* A = El->GetAttributes()->GetNamedItem(u"xml:lang"))
          return TXPathValue(LanguageMatches(A->GetNodeValue(), Wanted));
    return TXPathValue(false);
  }
  case fnNumber:
    return TXPathValue(E.Args.empty() ? XPathStringToNumber(StringValue(F.Node)) : Num(0));
  case fnSum: {
    // An empty set sums to 0, and one node whose text is not a number makes the whole sum NaN. S
    // is reused to save an allocation for each node.
    double Sum = 0;
    DOMString S;
    for (const TXPathNode& X : NodeSetArg(0)) {
      S.clear();
      AppendStringValue(X, S);
      Sum += XPathStringToNumber(S);
    }
    return TXPathValue(Sum);
  }
  case fnFloor:
    return TXPathValue(std::floor(Num(0)));
  case fnCeiling:
    return TXPathValue(std::ceil(Num(0)));
  case fnRound:
    return TXPathValue(Round(Num(0)));
  }
  // Each function in the parser's table has a case above that returns, so no parsed call gets
  // here.
  return TXPathValue();
}

}  // namespace skarvel
