// Attribute definitions of an ATTLIST declaration: declared type, default kind, the default
// value as a reader record, and the tokens of enumerated and NOTATION types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dtdmodel/dtdobject.h"
#include "xmlutils/exception.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/nodedata.h"

namespace skarvel {

// Declared attribute type; an enumerated type such as (a|b) is dtNmToken with tokens.
enum TAttrDataType : uint8_t {
  dtCdata,
  dtId,
  dtIdRef,
  dtIdRefs,
  dtEntity,
  dtEntities,
  dtNmToken,
  dtNmTokens,
  dtNotation,
};

// #IMPLIED, a plain default value, #REQUIRED, #FIXED value.
enum TAttrDefault : uint8_t { adImplied, adDefault, adRequired, adFixed };

// The keywords of the types, indexed by TAttrDataType. Keywords that are prefixes of others
// come first, so a parser tries them from the last to the first.
inline constexpr std::u16string_view AttrDataTypeNames[] = {
    u"CDATA", u"ID", u"IDREF", u"IDREFS", u"ENTITY", u"ENTITIES", u"NMTOKEN", u"NMTOKENS",
    u"NOTATION",
};

class TAttributeDef : public TDTDObject {
public:
  // Name is the attribute's interned name, ColonPos the zero-based index of its colon or -1.
  TAttributeDef(PHashItem Name, int32_t ColonPos);
  ~TAttributeDef() override;
  TAttributeDef(const TAttributeDef&) = delete;
  TAttributeDef& operator=(const TAttributeDef&) = delete;

  // Identity and default value of the attribute; owned with its chain of value chunks (each
  // chunk a record allocated with new).
  PNodeData FDefaultData;
  TAttrDataType FDataType = dtCdata;
  TAttrDefault FDefault = adImplied;
  int32_t FTag = 0;  // the reader's start-tag stamp of the last tag that carried the attribute
  bool FDeclaresNamespace = false;  // xmlns or xmlns:prefix
  std::vector<DOMString> FEnumeration;  // in declaration order, without duplicates

  // Appends the token unless an identical one is present; false for a duplicate.
  bool AddEnumToken(const char16_t* Token, size_t Len);
  // True without tokens; otherwise whether Value is one of them (case-sensitive).
  bool HasEnumToken(std::u16string_view Value) const;

private:
  // Above a few tokens, lookups go through a set of copies of them, so that long enumerations
  // make neither declaring nor checking them quadratic.
  std::unordered_set<DOMString, TKeyedStringHash, std::equal_to<>> FEnumSet;
};

}  // namespace skarvel
