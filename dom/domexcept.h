// The DOM Core exception codes and the exception family of the document model. Every message is
// the class name, " in " and the situation the raiser names.
#pragma once

#include <cstdint>
#include <string_view>

#include "xmlutils/exception.h"

namespace skarvel {

// DOM Core exception codes.
constexpr int32_t INDEX_SIZE_ERR = 1;
constexpr int32_t DOMSTRING_SIZE_ERR = 2;
constexpr int32_t HIERARCHY_REQUEST_ERR = 3;
constexpr int32_t WRONG_DOCUMENT_ERR = 4;
constexpr int32_t INVALID_CHARACTER_ERR = 5;
constexpr int32_t NO_DATA_ALLOWED_ERR = 6;
constexpr int32_t NO_MODIFICATION_ALLOWED_ERR = 7;
constexpr int32_t NOT_FOUND_ERR = 8;
constexpr int32_t NOT_SUPPORTED_ERR = 9;
constexpr int32_t INUSE_ATTRIBUTE_ERR = 10;
constexpr int32_t INVALID_STATE_ERR = 11;
constexpr int32_t SYNTAX_ERR = 12;
constexpr int32_t INVALID_MODIFICATION_ERR = 13;
constexpr int32_t NAMESPACE_ERR = 14;
constexpr int32_t INVALID_ACCESS_ERR = 15;

class EDOMError : public Exception {
public:
  EDOMError(int32_t ACode, std::string_view Situation)
      : EDOMError("EDOMError", ACode, Situation) {}

  int32_t Code;

protected:
  // Class names are passed as literals: they are part of the message.
  EDOMError(std::string_view ClassName, int32_t ACode, std::string_view Situation);
};

class EDOMHierarchyRequest : public EDOMError {
public:
  explicit EDOMHierarchyRequest(std::string_view Situation)
      : EDOMError("EDOMHierarchyRequest", HIERARCHY_REQUEST_ERR, Situation) {}
};

class EDOMWrongDocument : public EDOMError {
public:
  explicit EDOMWrongDocument(std::string_view Situation)
      : EDOMError("EDOMWrongDocument", WRONG_DOCUMENT_ERR, Situation) {}
};

class EDOMNotFound : public EDOMError {
public:
  explicit EDOMNotFound(std::string_view Situation)
      : EDOMError("EDOMNotFound", NOT_FOUND_ERR, Situation) {}
};

class EDOMNotSupported : public EDOMError {
public:
  explicit EDOMNotSupported(std::string_view Situation)
      : EDOMError("EDOMNotSupported", NOT_SUPPORTED_ERR, Situation) {}
};

class EDOMNamespace : public EDOMError {
public:
  explicit EDOMNamespace(std::string_view Situation)
      : EDOMError("EDOMNamespace", NAMESPACE_ERR, Situation) {}
};

}  // namespace skarvel
