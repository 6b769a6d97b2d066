// EXMLReadError: the reader's exception, carrying the severity, the bare message, the position
// and the entity's system identifier besides the full "In '<system id>' (line L pos C):
// <message>" text.
#pragma once

#include <cstdint>
#include <string>

#include "xmlutils/exception.h"

namespace skarvel {

enum TErrorSeverity : uint8_t { esWarning, esError, esFatal };

class EXMLReadError : public Exception {
public:
  EXMLReadError(std::string FullMessage, TErrorSeverity Severity, std::string ErrorMessage,
                int32_t Line, int32_t LinePos, std::string SystemID = {})
      : Exception(std::move(FullMessage)), FSeverity(Severity),
        FErrorMessage(std::move(ErrorMessage)), FLine(Line), FLinePos(LinePos),
        FSystemID(std::move(SystemID)) {}

  TErrorSeverity FSeverity;
  std::string FErrorMessage;
  int32_t FLine;
  int32_t FLinePos;
  // UTF-8; empty for an error outside any entity.
  std::string FSystemID;
};

// A load stopped through TDOMParseOptions::Cancel. Not an EXMLReadError: nothing is wrong with
// the document, and error handlers never see it.
class ELoadCancelled : public Exception {
public:
  ELoadCancelled() : Exception("Loading was cancelled") {}
};

}  // namespace skarvel
