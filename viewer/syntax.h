// The colouring of the source view: one line of XML text split into runs of a kind (tags,
// attribute names and values, comments, processing instructions, CDATA sections, references,
// the document type declaration), with the state a construct left open carried to the next
// line. No Qt.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace skarvel {

enum TSyntaxKind : uint8_t {
  skText,
  skTag,        // "<", ">", "/>", "</" and the element name
  skAttrName,
  skAttrValue,  // with its quotes
  skComment,
  skPI,
  skCData,
  skReference,  // entity and character references, in text and in attribute values
  skDoctype,    // the document type declaration with its internal subset
};

struct TSyntaxRun {
  int32_t Start;   // in UTF-16 units from the line's start
  int32_t Length;
  TSyntaxKind Kind;
};

// Where a line starts: in text, or inside a construct an earlier line opened.
struct TSyntaxState {
  enum TIn : uint8_t { inText, inTagName, inTag, inAttrValue, inComment, inPI, inCData, inDoctype };
  TIn In = inText;
  char16_t Quote = 0;     // of the attribute value (inAttrValue), or of a literal in the DOCTYPE
  uint8_t Brackets = 0;   // open "[" of the DOCTYPE's internal subset
  bool operator==(const TSyntaxState&) const = default;
};

// Splits Line into runs that cover it from start to end, in order; returns the state at its
// end. Adjacent runs may have the same kind.
TSyntaxState ColourLine(std::u16string_view Line, TSyntaxState State, std::vector<TSyntaxRun>& Runs);

}  // namespace skarvel
