// Finding in a document: the nodes and attributes whose names or data match a pattern, in
// document order, found in steps of bounded work so that a window can keep serving its events
// between them. It reads the document through the DOM only and makes no nodes of packed
// attributes; the document must not change while a search runs.
#pragma once

#include <regex.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "xmlutils/exception.h"

namespace skarvel {

class TDOMNode;

// What a search looks at; a set of these, one bit each.
enum TFindKind : uint32_t {
  fkElementNames = 1,
  fkAttributeNames = 2,
  fkAttributeValues = 4,
  fkText = 8,
  fkCDATA = 16,
  fkComments = 32,
  fkProcessingInstructions = 64,  // target and data
  fkAll = 127,
};

struct TFindOptions {
  DOMString Pattern;
  bool MatchCase = false;
  bool WholeWord = false;  // the match neither starts nor ends inside a word
  bool RegularExpression = false;  // POSIX extended syntax
  uint32_t Kinds = fkAll;
};

// A pattern the search cannot use: an empty one or a malformed regular expression.
class EFindPattern : public Exception {
public:
  using Exception::Exception;
};

// Whether a text contains the pattern, as the options say.
class TFindMatcher {
public:
  // Raises EFindPattern.
  explicit TFindMatcher(const TFindOptions& Options);
  ~TFindMatcher();
  TFindMatcher(const TFindMatcher&) = delete;
  TFindMatcher& operator=(const TFindMatcher&) = delete;

  bool Matches(const char16_t* Text, size_t Length);
  bool Matches(const DOMString& Text) { return Matches(Text.data(), Text.size()); }

private:
  bool MatchesPlain(const char16_t* Text, size_t Length);
  bool MatchesRegex(const char16_t* Text, size_t Length);

  TFindOptions FOptions;
  DOMString FPattern;  // folded unless matching case
  DOMString FFolded;   // the text being searched, folded
  std::string FUTF8;   // the text being searched, for the regular expression
  regex_t FRegex;
  bool FHasRegex = false;
};

// One match: a node, or one attribute of an element.
struct TFindHit {
  uint32_t Ordinal;     // the node's place in document order, from 0 (the document not counted)
  TDOMNode* Node;
  const DOMString* AttrName;  // the attribute's name, or nothing for the node itself
};

// Searches a whole document. Nodes are numbered in document order through the child lists,
// entity references' content included, as the viewer's tree lists them.
class TFinder {
public:
  // Raises EFindPattern.
  TFinder(TDOMNode* Doc, const TFindOptions& Options);

  // Looks at up to Budget more nodes; true once the whole document has been searched.
  bool Step(size_t Budget);
  bool Done() const { return FNext == nullptr; }
  const std::vector<TFindHit>& Hits() const { return FHits; }

  // The hit to go to from the node numbered Ordinal, forwards or backwards, once done.
  // Current is the hit shown last (-1 for none): when it is on that node, the search goes on
  // from it, otherwise it starts at the node (its own hits count when going forwards).
  // Wrapped tells whether the search went round the end. -1 when there is no hit at all.
  ptrdiff_t Next(uint32_t Ordinal, ptrdiff_t Current, bool Backwards, bool& Wrapped) const;

private:
  void Search(TDOMNode* Node);
  bool NameMatches(const DOMString& Name, std::unordered_map<const DOMString*, bool>& Cache);
  TDOMNode* Following(TDOMNode* Node) const;

  TFindMatcher FMatcher;
  uint32_t FKinds;
  TDOMNode* FRoot;
  TDOMNode* FNext;  // the next node to look at, nothing when done
  uint32_t FOrdinal = 0;
  DOMString FBuffer;
  std::vector<TFindHit> FHits;
  // Names are few and interned: each is matched once.
  std::unordered_map<const DOMString*, bool> FElementNames, FAttributeNames;
};

}  // namespace skarvel
