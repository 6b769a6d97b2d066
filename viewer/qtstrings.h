// Document strings to Qt's and back: both are UTF-16, so the units are copied as they are.
#pragma once

#include <QString>

#include "xmlutils/exception.h"

namespace skarvel {

inline QString ToQString(const DOMString& Text) {
  return QString::fromUtf16(Text.data(), qsizetype(Text.size()));
}

inline DOMString ToDOMString(const QString& Text) {
  return DOMString(reinterpret_cast<const char16_t*>(Text.utf16()), size_t(Text.size()));
}

}  // namespace skarvel
