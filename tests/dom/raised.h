// What a document-model call raises, as one comparable text: the message and the code.
#pragma once

#include <string>

#include "dom/dom.h"

namespace skarvel {

// "EDOMError in Situation (code)" for the EDOMError Fn raises, "nothing raised" otherwise.
template <class F>
std::string Raised(F&& Fn) {
  try {
    Fn();
  } catch (const EDOMError& E) {
    return E.Message() + " (" + std::to_string(E.Code) + ")";
  }
  return "nothing raised";
}

}  // namespace skarvel
