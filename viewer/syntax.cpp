// The line colourer: a small state machine over the units of one line.
#include "viewer/syntax.h"

#include "xmlutils/names.h"

namespace skarvel {

namespace {

bool EndsName(char16_t C) { return IsXmlSpace(C) || C == u'>' || C == u'/' || C == u'=' || C == u'?' || C == u'<'; }

class TLineColourer {
public:
  TLineColourer(std::u16string_view Line, std::vector<TSyntaxRun>& Runs) : L(Line), Out(Runs) {}

  // Each handler consumes units or changes the state, which is what ends this loop. The state left
  // at the end of the line is the one the next line starts in; an empty line hands it on
  // unchanged.
  TSyntaxState Run(TSyntaxState S) {
    while (P < L.size()) {
      switch (S.In) {
        case TSyntaxState::inText: Text(S); break;
        case TSyntaxState::inTagName: TagName(S); break;
        case TSyntaxState::inTag: Tag(S); break;
        case TSyntaxState::inAttrValue: AttrValue(S); break;
        case TSyntaxState::inComment: UpTo(S, u"-->", skComment); break;
        case TSyntaxState::inPI: UpTo(S, u"?>", skPI); break;
        case TSyntaxState::inCData: UpTo(S, u"]]>", skCData); break;
        case TSyntaxState::inDoctype: Doctype(S); break;
      }
    }
    return S;
  }

private:
  // Empty stretches are dropped here, so the handlers call this without checking.
  void Emit(size_t From, size_t To, TSyntaxKind Kind) {
    if (To > From)
      Out.push_back({int32_t(From), int32_t(To - From), Kind});
  }
  bool At(std::u16string_view S) const { return L.substr(P, S.size()) == S; }
  // A reference from "&" to ";" (or to the end of the name, when it is not closed).
  void Reference() {
    size_t Start = P++;
    // Stopping at quotes keeps an unclosed "&" in an attribute value from swallowing the closing
    // quote.
    while (P < L.size() && L[P] != u';' && !IsXmlSpace(L[P]) && L[P] != u'<' && L[P] != u'&' && L[P] != u'"' && L[P] != u'\'')
      ++P;
    if (P < L.size() && L[P] == u';')
      ++P;
    Emit(Start, P, skReference);
  }

  void Text(TSyntaxState& S) {
    size_t Start = P;
    while (P < L.size() && L[P] != u'<' && L[P] != u'&')
      ++P;
    Emit(Start, P, skText);
    if (P == L.size())
      return;
    if (L[P] == u'&')
      return Reference();
    // The longer openings are tested before "<!", which they also begin with; otherwise a comment
    // or CDATA section would be taken for a declaration.
    if (At(u"<!--")) {
      S.In = TSyntaxState::inComment;
      Emit(P, P + 4, skComment);
      P += 4;
    } else if (At(u"<![CDATA[")) {
      S.In = TSyntaxState::inCData;
      Emit(P, P + 9, skCData);
      P += 9;
    } else if (At(u"<!")) {
      S.In = TSyntaxState::inDoctype;
      S.Brackets = 0;
      S.Quote = 0;
      Emit(P, P + 2, skDoctype);
      P += 2;
    } else if (At(u"<?")) {
      S.In = TSyntaxState::inPI;
      Emit(P, P + 2, skPI);
      P += 2;
    } else {
      size_t Start2 = P++;
      if (P < L.size() && L[P] == u'/')
        ++P;
      Emit(Start2, P, skTag);
      S.In = TSyntaxState::inTagName;
    }
  }

  void TagName(TSyntaxState& S) {
    size_t Start = P;
    while (P < L.size() && !EndsName(L[P]))
      ++P;
    Emit(Start, P, skTag);
    // When the line ends with the name, the state stays. A next line that starts with a space then
    // yields an empty name and goes on to inTag at once.
    if (P < L.size())
      S.In = TSyntaxState::inTag;
  }

  void Tag(TSyntaxState& S) {
    char16_t C = L[P];
    if (C == u'>' || (C == u'/' && P + 1 < L.size() && L[P + 1] == u'>')) {
      size_t Len = C == u'>' ? 1 : 2;
      Emit(P, P + Len, skTag);
      P += Len;
      S.In = TSyntaxState::inText;
    } else if (C == u'"' || C == u'\'') {
      S.In = TSyntaxState::inAttrValue;
      S.Quote = C;
      Emit(P, P + 1, skAttrValue);
      ++P;
    } else if (IsXmlSpace(C) || C == u'=' || C == u'/') {
      size_t Start = P;
      // Stops before "/>", so that the first branch takes both units as the end of the tag.
      while (P < L.size() && (IsXmlSpace(L[P]) || L[P] == u'=' || (L[P] == u'/' && !(P + 1 < L.size() && L[P + 1] == u'>'))))
        ++P;
      Emit(Start, P, skText);
    } else {
      size_t Start = P;
      while (P < L.size() && !EndsName(L[P]) && L[P] != u'"' && L[P] != u'\'')
        ++P;
      if (P == Start)
        ++P;  // a stray "<" or "?": taken as part of the tag
      Emit(Start, P, skAttrName);
    }
  }

  void AttrValue(TSyntaxState& S) {
    size_t Start = P;
    // A reference interrupts the value without ending it: the state and Quote stay, and Run comes
    // back here after it. The value "a&lt;b" in double quotes gives the opening quote, a, the
    // reference, and b with the closing quote.
    while (P < L.size() && L[P] != S.Quote && L[P] != u'&')
      ++P;
    if (P < L.size() && L[P] == S.Quote) {
      ++P;
      Emit(Start, P, skAttrValue);
      S.In = TSyntaxState::inTag;
      S.Quote = 0;
      return;
    }
    Emit(Start, P, skAttrValue);
    if (P < L.size())
      Reference();
  }

  // Called with P behind the opening mark, so the dashes of "<!--" cannot count towards the
  // closing "-->". Without an end on this line the rest is coloured and the state carries over to
  // the next.
  void UpTo(TSyntaxState& S, std::u16string_view End, TSyntaxKind Kind) {
    size_t Found = L.find(End, P);
    size_t Stop = Found == std::u16string_view::npos ? L.size() : Found + End.size();
    Emit(P, Stop, Kind);
    P = Stop;
    if (Found != std::u16string_view::npos)
      S.In = TSyntaxState::inText;
  }

  // The declaration up to its ">" outside literals and the internal subset; inside the subset
  // comments and declarations are coloured as the declaration too.
  void Doctype(TSyntaxState& S) {
    size_t Start = P;
    for (; P < L.size(); ++P) {
      char16_t C = L[P];
      // Within a literal only its own quote counts. In [<!ENTITY a "]>">]> the quoted ] and > are
      // passed over, the next > is skipped because Brackets is 1, and the last ] brings it to 0 so
      // that the final > ends the declaration.
      if (S.Quote != 0) {
        if (C == S.Quote)
          S.Quote = 0;
      } else if (C == u'"' || C == u'\'') {
        S.Quote = C;
      } else if (C == u'[') {
        ++S.Brackets;
      } else if (C == u']' && S.Brackets > 0) {
        --S.Brackets;
      } else if (C == u'>' && S.Brackets == 0) {
        // The break skips the loop's own step, so the ">" is taken into the run here.
        ++P;
        S.In = TSyntaxState::inText;
        break;
      }
    }
    Emit(Start, P, skDoctype);
  }

  std::u16string_view L;
  std::vector<TSyntaxRun>& Out;
  size_t P = 0;
};

}  // namespace

// Runs holds the runs of this line alone. StateAt passes one vector again and again and uses just
// the returned state.
TSyntaxState ColourLine(std::u16string_view Line, TSyntaxState State, std::vector<TSyntaxRun>& Runs) {
  Runs.clear();
  return TLineColourer(Line, Runs).Run(State);
}

}  // namespace skarvel
