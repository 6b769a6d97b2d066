/*
 * Joins class name and situation into the message passed to the base.
 */
#include "dom/domexcept.h"

#include <string>

namespace skarvel {

EDOMError::EDOMError(std::string_view ClassName, int32_t ACode, std::string_view Situation)
    : Exception(std::string(ClassName) + " in " + std::string(Situation)), Code(ACode) {}

}  // namespace skarvel
