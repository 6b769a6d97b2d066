// The reader's report record: one node, one attribute of a start tag, one piece of an attribute
// value, or the default of a declared attribute; and the line-and-column position record.
#pragma once

#include <cstdint>
#include <string_view>

#include "xmlutils/exception.h"
#include "xmlutils/hashtable.h"

namespace skarvel {

class TAttributeDef;  // the DTD model's attribute declaration

// 1-based line and column; columns count UTF-16 code units.
struct TLocation {
  int32_t Line = 0;
  int32_t LinePos = 0;
};

// What a record describes; the first kinds carry the DOM node-type codes.
enum TXMLNodeType : int32_t {
  ntElement = 1,
  ntAttribute = 2,
  ntText = 3,
  ntCDATA = 4,
  ntEntityReference = 5,
  ntProcessingInstruction = 7,
  ntComment = 8,
  ntDocumentType = 10,
  ntWhitespace = 13,             // ignorable whitespace and canonical line feeds
  ntSignificantWhitespace = 14,  // text made only of whitespace
  ntEndElement = 15,
  ntEndEntity = 16,
};

struct TNodeData;
using PNodeData = TNodeData*;

struct TNodeData {
  PNodeData FNext = nullptr;  // next value chunk; an attribute's first chunk; free-list link
  PHashItem FQName = nullptr;
  PHashItem FPrefix = nullptr;
  PHashItem FNsUri = nullptr;
  int32_t FColonPos = -1;  // zero-based position of the colon in the name, -1 without
  TAttributeDef* FAttrDef = nullptr;  // not owned
  TLocation FNameLoc;
  TLocation FValueLoc;  // first unit of an attribute value, inside the quote
  PHashItem FIDEntry = nullptr;
  TXMLNodeType FNodeType = ntElement;
  DOMString FValueText;  // the only content the record owns
  // Into the reader's buffers, valid until its next step; with an attribute, its value when set.
  const char16_t* FValueStart = nullptr;
  int32_t FValueLength = 0;
  bool FIsDefault = false;
  bool FDenormalized = false;

  // An attribute's value: a written one's units in the reader's store for its tag, or the
  // record's own string (defaults, and every value while the reader validates).
  std::u16string_view Value() const {
    return FValueStart != nullptr ? std::u16string_view(FValueStart, size_t(FValueLength)) : std::u16string_view(FValueText);
  }
};

}  // namespace skarvel
