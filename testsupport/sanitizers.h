#pragma once

namespace testsupport {

// Whether the program runs under AddressSanitizer (CI's sanitized build).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// For tests whose cost is many random rounds: under the sanitizers a round costs many times
// as much, so there one round in `stride` runs; elsewhere every round does.
inline constexpr unsigned SanitizedStride(unsigned stride) { return kSanitized ? stride : 1; }

}  // namespace testsupport
