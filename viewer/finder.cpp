// The find engine: the matcher over UTF-16 text and the document walk.
#include "viewer/finder.h"

#include <algorithm>
#include <string_view>

#include "dom/dom.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// Case folding of the scripts whose letters come in simple pairs: Latin (ASCII and Latin-1),
// Greek and Cyrillic.
char16_t Fold(char16_t C) {
  // Each range is shifted by a fixed distance: U+0041 becomes U+0061 and U+00C9 becomes U+00E9 by
  // adding 0x20, while U+0401 becomes U+0451 by adding 0x50. One unit always gives one unit, so
  // offsets in the folded text are those of the original. U+00D7 is a sign and U+03A2 is
  // unassigned, so both are left out.
  if (C < 0x80)
    return C >= u'A' && C <= u'Z' ? char16_t(C + 0x20) : C;
  if ((C >= 0xC0 && C <= 0xDE && C != 0xD7) || (C >= 0x391 && C <= 0x3AB && C != 0x3A2) ||
      (C >= 0x410 && C <= 0x42F))
    return char16_t(C + 0x20);
  if (C >= 0x400 && C <= 0x40F)
    return char16_t(C + 0x50);
  return C;
}

bool IsWordUnit(char16_t C) {
  if (C < 0x80)
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') ||
           C == u'_';
  // Latin-1's symbols and the general punctuation block; everything else counts as letters.
  return !(C < 0xC0 || C == 0xD7 || C == 0xF7 || (C >= 0x2000 && C <= 0x206F));
}

// In UTF-8 every byte of a non-ASCII character counts as part of a word.
bool IsWordByte(unsigned char B) { return B >= 0x80 || IsWordUnit(char16_t(B)); }

}  // namespace

TFindMatcher::TFindMatcher(const TFindOptions& Options) : FOptions(Options) {
  // An empty pattern would be found in every text, so it is refused before either kind of matcher
  // is set up.
  if (Options.Pattern.empty())
    throw EFindPattern("Nothing to find");
  if (Options.RegularExpression) {
    std::string Pattern = UTF16ToUTF8(Options.Pattern);
    const int Flags = REG_EXTENDED | (Options.MatchCase ? 0 : REG_ICASE);
    if (const int Error = regcomp(&FRegex, Pattern.c_str(), Flags)) {
      char Message[256];
      regerror(Error, &FRegex, Message, sizeof Message);
      regfree(&FRegex);
      throw EFindPattern(std::string("Invalid regular expression: ") + Message);
    }
    // Set only once regcomp has succeeded: Matches chooses its path by it and the destructor frees
    // by it.
    FHasRegex = true;
    return;
  }
  // The pattern goes through the same Fold as the texts in MatchesPlain, so that two plain strings
  // can be compared.
  FPattern = Options.Pattern;
  if (!Options.MatchCase)
    std::transform(FPattern.begin(), FPattern.end(), FPattern.begin(), Fold);
}

TFindMatcher::~TFindMatcher() {
  if (FHasRegex)
    regfree(&FRegex);
}

bool TFindMatcher::Matches(const char16_t* Text, size_t Length) {
  return FHasRegex ? MatchesRegex(Text, Length) : MatchesPlain(Text, Length);
}

bool TFindMatcher::MatchesPlain(const char16_t* Text, size_t Length) {
  if (!FOptions.MatchCase) {
    // FFolded is a member so that its storage serves one text after another; Text points into it
    // from here on, for the word checks too.
    FFolded.resize(Length);
    std::transform(Text, Text + Length, FFolded.begin(), Fold);
    Text = FFolded.data();
  }
  const std::u16string_view Haystack(Text, Length);
  // A rejected place does not end the search. With WholeWord, "cat" in "concat cat" is found at 3,
  // refused because "n" stands before it, then found at 7 and accepted, since it ends at the
  // text's end.
  for (size_t At = Haystack.find(FPattern); At != std::u16string_view::npos;
       At = Haystack.find(FPattern, At + 1)) {
    const size_t End = At + FPattern.size();
    if (!FOptions.WholeWord ||
        ((At == 0 || !IsWordUnit(Text[At - 1])) && (End == Length || !IsWordUnit(Text[End]))))
      return true;
  }
  return false;
}

bool TFindMatcher::MatchesRegex(const char16_t* Text, size_t Length) {
  FUTF8.clear();
  AppendUTF16AsUTF8(FUTF8, Text, Length);
  const char* const Start = FUTF8.c_str();
  const char* const End = Start + FUTF8.size();
  regmatch_t Match;
  // From may equal End, so that an expression matching nothing at all, such as "^$", still gets
  // its try on an empty text.
  for (const char* From = Start; From <= End;) {
    // Offsets in Match count from From, not from Start. Past the first try REG_NOTBOL keeps "^"
    // from matching in the middle of the text.
    if (regexec(&FRegex, From, 1, &Match, From == Start ? 0 : REG_NOTBOL) != 0)
      return false;
    const char* const MatchStart = From + Match.rm_so;
    const char* const MatchEnd = From + Match.rm_eo;
    if (!FOptions.WholeWord ||
        ((MatchStart == Start || !IsWordByte(MatchStart[-1])) &&
         (MatchEnd == End || !IsWordByte(*MatchEnd))))
      return true;
    // One byte past the rejected start, not past its end, so overlapping candidates are tried; it
    // also guarantees progress after an empty match.
    From = MatchStart + 1;
  }
  return false;
}

TFinder::TFinder(TDOMNode* Doc, const TFindOptions& Options)
    : FMatcher(Options), FKinds(Options.Kinds), FRoot(Doc), FNext(Doc->GetFirstChild()) {}

// The next node in document order after Node, its children first.
TDOMNode* TFinder::Following(TDOMNode* Node) const {
  // Without a child, the walk climbs until an ancestor has a next sibling. Stopping at FRoot keeps
  // it inside the searched document, and reaching it means the end.
  if (TDOMNode* Child = Node->GetFirstChild())
    return Child;
  for (; Node != FRoot; Node = Node->GetParentNode())
    if (TDOMNode* Sibling = Node->GetNextSibling())
      return Sibling;
  return nullptr;
}

bool TFinder::Step(size_t Budget) {
  for (; FNext && Budget > 0; --Budget) {
    Search(FNext);
    // Counted after Search, so the hits carry this node's own number, and for nodes without hits
    // as well. 250 nodes with a budget of 100 take three calls, the last returning true.
    ++FOrdinal;
    FNext = Following(FNext);
  }
  return Done();
}

bool TFinder::NameMatches(const DOMString& Name, std::unordered_map<const DOMString*, bool>& Cache) {
  // Keyed by the name's address, not its text, so a lookup hashes only a pointer; the pattern is
  // run when the address is new.
  auto [Entry, Added] = Cache.try_emplace(&Name, false);
  if (Added)
    Entry->second = FMatcher.Matches(Name);
  return Entry->second;
}

void TFinder::Search(TDOMNode* Node) {
  const auto Hit = [&](const DOMString* AttrName) { FHits.push_back({FOrdinal, Node, AttrName}); };
  const auto DataMatches = [&] {
    // AppendDataTo adds to the buffer, so the previous node's data must go first.
    FBuffer.clear();
    static_cast<TDOMCharacterData*>(Node)->AppendDataTo(FBuffer);
    return FMatcher.Matches(FBuffer);
  };
  switch (Node->GetNodeType()) {
    case ELEMENT_NODE: {
      if ((FKinds & fkElementNames) && NameMatches(Node->GetNodeName(), FElementNames))
        Hit(nullptr);
      if (!(FKinds & (fkAttributeNames | fkAttributeValues)))
        break;
      struct TAttrSearch : TAttrVisitor {
        TFinder& Finder;
        TDOMNode* Element;
        TAttrSearch(TFinder& F, TDOMNode* E) : Finder(F), Element(E) {}
        bool Visit(const DOMString& Name, const DOMString& Value, bool, TDOMAttr*) override {
          // One hit per attribute, even when both name and value match. The hit keeps the address
          // of Name after the visit, so the name has to outlive the hits.
          if (((Finder.FKinds & fkAttributeNames) && Finder.NameMatches(Name, Finder.FAttributeNames)) ||
              ((Finder.FKinds & fkAttributeValues) && Finder.FMatcher.Matches(Value)))
            Finder.FHits.push_back({Finder.FOrdinal, Element, &Name});
          return true;
        }
      } Attributes(*this, Node);
      static_cast<TDOMElement*>(Node)->VisitAttributes(Attributes, FBuffer);
      break;
    }
    case TEXT_NODE:
      if ((FKinds & fkText) && DataMatches())
        Hit(nullptr);
      break;
    case CDATA_SECTION_NODE:
      if ((FKinds & fkCDATA) && DataMatches())
        Hit(nullptr);
      break;
    case COMMENT_NODE:
      if ((FKinds & fkComments) && DataMatches())
        Hit(nullptr);
      break;
    case PROCESSING_INSTRUCTION_NODE:
      if ((FKinds & fkProcessingInstructions) &&
          (FMatcher.Matches(Node->GetNodeName()) ||
           FMatcher.Matches(static_cast<TDOMProcessingInstruction*>(Node)->GetData())))
        Hit(nullptr);
      break;
    default:
      break;
  }
}

ptrdiff_t TFinder::Next(uint32_t Ordinal, ptrdiff_t Current, bool Backwards, bool& Wrapped) const {
  Wrapped = false;
  const auto Count = ptrdiff_t(FHits.size());
  if (Count == 0)
    return -1;
  ptrdiff_t Found;
  // With hits on nodes 2, 5, 5 and 9, going forwards from node 5 with Current 1 gives 2, the
  // second hit on the same node.
  if (Current >= 0 && Current < Count && FHits[size_t(Current)].Ordinal == Ordinal) {
    Found = Backwards ? Current - 1 : Current + 1;
  } else {
    // Relies on hits being stored in rising ordinal order. In the same example without a current
    // hit, node 5 gives index 1 forwards and 0 backwards; node 10 gives 4 forwards, which wraps to
    // 0.
    const auto First = std::lower_bound(FHits.begin(), FHits.end(), Ordinal,
                                        [](const TFindHit& H, uint32_t O) { return H.Ordinal < O; });
    Found = (First - FHits.begin()) - (Backwards ? 1 : 0);
  }
  if (Found < 0 || Found >= Count) {
    Wrapped = true;
    Found = Backwards ? Count - 1 : 0;
  }
  return Found;
}

}  // namespace skarvel
