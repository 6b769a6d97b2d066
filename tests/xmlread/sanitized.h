// Whether the tests run under AddressSanitizer, which multiplies memory and time: the hostile
// inputs shrink there and keep their shapes.
#pragma once

namespace skarvel::testing {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

}  // namespace skarvel::testing
