// The node locator: a binary search over the nodes' starts, then a short scan of the text from
// the start found to the place asked about.
#include "viewer/nodelocator.h"

#include <algorithm>

#include "dom/dom.h"
#include "viewer/sourcetext.h"

namespace skarvel {

namespace {

TSourcePlace PlaceOf(const TDOMNode* Node) {
  TNodePosition Pos;
  GetNodePosition(Node, Pos);
  return {Pos.Line, Pos.Column};
}

// Reads the text unit by unit from a place on, line after line; a line end reads as one LF.
class TTextCursor {
public:
  TTextCursor(const TSourceText& Text, TSourcePlace From) : T(Text), Line(From.Line) {
    Units = T.LineText(Line);
    Index = size_t(std::max(From.Column, 1) - 1);
  }
  char16_t Get() const { return Index < Units.size() ? Units[Index] : Line < T.LineCount() ? u'\n' : 0; }
  char16_t Peek(size_t Ahead) const {
    return Index + Ahead < Units.size() ? Units[Index + Ahead] : Index + Ahead == Units.size() ? Get2() : 0;
  }
  void Next() {
    if (Index < Units.size()) {
      ++Index;
    } else if (Line < T.LineCount()) {
      ++Line;
      Units = T.LineText(Line);
      Index = 0;
    }
  }
  bool AtEnd() const { return Get() == 0; }
  TSourcePlace Place() const { return {Line, int32_t(Index + 1)}; }
  bool Matches(std::u16string_view S) const {
    for (size_t I = 0; I < S.size(); ++I)
      if (Peek(I) != S[I])
        return false;
    return true;
  }
  void Skip(size_t N) {
    for (size_t I = 0; I < N; ++I)
      Next();
  }

private:
  char16_t Get2() const { return Line < T.LineCount() ? u'\n' : 0; }
  const TSourceText& T;
  int64_t Line;
  DOMString Units;
  size_t Index;
};

// Moves the cursor past the markup or text of Node, which starts there, stopping early once
// it has passed Limit; returns whether the markup is an empty-element tag.
bool PassConstruct(TTextCursor& C, const TDOMNode* Node, TSourcePlace Limit) {
  auto Until = [&](std::u16string_view End) {
    while (!C.AtEnd() && !(Limit < C.Place()) && !C.Matches(End))
      C.Next();
    if (C.Matches(End))
      C.Skip(End.size());
  };
  switch (Node->GetNodeType()) {
    case ELEMENT_NODE: {
      char16_t Quote = 0, Last = 0;
      for (C.Next(); !C.AtEnd() && !(Limit < C.Place()); C.Next()) {
        char16_t U = C.Get();
        if (Quote != 0) {
          if (U == Quote)
            Quote = 0;
        } else if (U == u'"' || U == u'\'') {
          Quote = U;
        } else if (U == u'>') {
          C.Next();
          return Last == u'/';
        }
        Last = U;
      }
      return false;
    }
    case TEXT_NODE:
      while (!C.AtEnd() && !(Limit < C.Place()) && C.Get() != u'<')
        C.Next();
      return false;
    case COMMENT_NODE: C.Skip(4); Until(u"-->"); return false;
    case PROCESSING_INSTRUCTION_NODE: C.Skip(2); Until(u"?>"); return false;
    case CDATA_SECTION_NODE: C.Skip(9); Until(u"]]>"); return false;
    case ENTITY_REFERENCE_NODE: Until(u";"); return false;
    case DOCUMENT_TYPE_NODE: {
      int Brackets = 0;
      char16_t Quote = 0;
      for (C.Skip(2); !C.AtEnd() && !(Limit < C.Place()); C.Next()) {
        char16_t U = C.Get();
        if (Quote != 0) {
          if (U == Quote)
            Quote = 0;
        } else if (U == u'"' || U == u'\'') {
          Quote = U;
        } else if (U == u'[') {
          ++Brackets;
        } else if (U == u']') {
          --Brackets;
        } else if (U == u'>' && Brackets <= 0) {
          C.Next();
          return false;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

TNodeLocator::TNodeLocator(TDOMDocument* Doc, const TSourceText& Text) : FText(Text) {
  // Depth first through the child links, not into entity references: their content is a
  // copy of the entity's text. The text of an internal entity expanded in place has its
  // places in the entity's declaration, before the content around it: such nodes are left
  // out, and what stays is in the order of the text. (Byte offsets tell nothing here: some
  // encodings have none.)
  TSourcePlace Last{0, 0};
  TDOMNode* N = Doc->GetFirstChild();
  while (N != nullptr) {
    TNodePosition Pos;
    if (GetNodePosition(N, Pos) && Pos.Entity == 0 && TSourcePlace{Pos.Line, Pos.Column} >= Last) {
      Last = {Pos.Line, Pos.Column};
      FNodes.push_back(N);
    }
    TDOMNode* Child = N->GetNodeType() == ENTITY_REFERENCE_NODE ? nullptr : N->GetFirstChild();
    if (Child != nullptr) {
      N = Child;
      continue;
    }
    while (N != Doc && N->GetNextSibling() == nullptr)
      N = N->GetParentNode();
    N = N == Doc ? nullptr : N->GetNextSibling();
  }
}

bool TNodeLocator::Knows(const TDOMNode* Node) const {
  const TSourcePlace Place = PlaceOf(Node);
  auto It = std::lower_bound(FNodes.begin(), FNodes.end(), Place,
                             [](const TDOMNode* N, const TSourcePlace& P) { return PlaceOf(N) < P; });
  for (; It != FNodes.end() && PlaceOf(*It) == Place; ++It)
    if (*It == Node)
      return true;
  return false;
}

TDOMNode* TNodeLocator::NodeAt(TSourcePlace Place) const {
  auto It = std::upper_bound(FNodes.begin(), FNodes.end(), Place,
                             [](const TSourcePlace& P, const TDOMNode* N) { return P < PlaceOf(N); });
  if (It == FNodes.begin())
    return nullptr;
  TDOMNode* Found = *(It - 1);
  TTextCursor C(FText, PlaceOf(Found));
  bool Empty = PassConstruct(C, Found, Place);
  if (Place < C.Place())
    return Found;
  // No node starts between here and Place: only end tags (and text that made no node) can lie
  // between, each closing the innermost element still open.
  TDOMNode* Open = Found->GetNodeType() == ELEMENT_NODE && !Empty ? Found : Found->GetParentNode();
  while (Open != nullptr && Open->GetNodeType() != DOCUMENT_NODE && C.Place() <= Place && !C.AtEnd()) {
    if (C.Matches(u"</")) {
      while (!C.AtEnd() && C.Get() != u'>')
        C.Next();
      C.Next();
      if (Place < C.Place())
        return Open;
      Open = Open->GetParentNode();
    } else if (C.Matches(u"<!--")) {
      C.Skip(4);
      while (!C.AtEnd() && !C.Matches(u"-->"))
        C.Next();
      C.Skip(3);
    } else {
      C.Next();
    }
  }
  return Open != nullptr && Open->GetNodeType() != DOCUMENT_NODE ? Open : nullptr;
}

bool TNodeLocator::Extent(TDOMNode* Node, TSourcePlace& Start, TSourcePlace& End) const {
  if (!Knows(Node))
    return false;
  Start = PlaceOf(Node);
  // Text runs to the next markup; the scan is bounded so that a huge text costs no more than
  // a screenful or so of lines.
  TTextCursor C(FText, Start);
  PassConstruct(C, Node, {Start.Line + 200, 1});
  End = C.Place();
  return true;
}

}  // namespace skarvel
