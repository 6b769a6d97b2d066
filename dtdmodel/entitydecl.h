// Entity and notation declarations: data holders filled by the DTD parser and, for the
// loading state of entities, by entity handling.
#pragma once

#include <cstdint>

#include "dtdmodel/dtdobject.h"
#include "xmlutils/exception.h"
#include "xmlutils/nodedata.h"

namespace skarvel {

// A general or parameter entity.
class TEntityDecl : public TDTDObject {
public:
  DOMString FName;  // the interned key of the entity's table entry
  DOMString FPublicID;
  DOMString FSystemID;      // non-empty for an external entity
  DOMString FNotationName;  // non-empty for an unparsed entity
  // Base for resolving FSystemID: the system ID of the source holding the declaration.
  DOMString FBaseURI;
  // The literal's value of an internal entity.
  DOMString FReplacementText;
  // The replacement text as an attribute value reads it (whitespace characters as spaces,
  // references expanded), kept the first time it is read there while references stay nodes:
  // an entity reference in an attribute value shows this text.
  DOMString FAttrValueText;
  bool FAttrValueLoaded = false;  // FAttrValueText is set
  bool FTextRead = false;     // the external text of a parameter entity has been read once
  bool FNodeLoaded = false;   // the content has been parsed into the entity node
  bool FInUse = false;        // the text is being read now (recursion check)
  bool FStartedBetweenDecls = false;  // the parameter entity was entered between declarations
  int32_t FIncludeLevelAtStart = 0;   // the INCLUDE sections open when it was entered
  bool FIsParameter = false;
  // The parsed content, outside its elements, holds whitespace written as character
  // references: not ignorable in element content, although its text nodes look blank.
  bool FReferencedBlank = false;
  TLocation FTextStart;   // where the literal's text starts in its source
  uint32_t FCharCount = 0;  // characters of the replacement text, for the character limit
  uint64_t FNodeCount = 0;  // nodes below the entity node once loaded: each reference copies them
  // Where the external text was found the first time, as an absolute URI, or that it was not:
  // later references neither resolve the system identifier again nor look for it once more.
  DOMString FResolvedURI;
  bool FResolvedMapped = false;  // a catalog gave FResolvedURI
  bool FUnresolvable = false;
};

class TNotationDecl : public TDTDObject {
public:
  DOMString FName;
  DOMString FPublicID;
  DOMString FSystemID;
};

}  // namespace skarvel
