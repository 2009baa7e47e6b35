#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define LEDSUITE_HAS_LSAN 1
#endif
#endif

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

// Within its scope, what this thread allocates is never reported as leaked. For a test that
// lets an exception out of an event handler on purpose: it unwinds through Qt's event
// delivery, which is built without exceptions and so leaves what it held (an event copy, an
// action's guard); that is Qt's, once per such exception, not a leak of the code under test.
class ScopedLeakCheckOff {
public:
    ScopedLeakCheckOff() {
#ifdef LEDSUITE_HAS_LSAN
        __lsan_disable();
#endif
    }
    ~ScopedLeakCheckOff() {
#ifdef LEDSUITE_HAS_LSAN
        __lsan_enable();
#endif
    }
    ScopedLeakCheckOff(const ScopedLeakCheckOff&) = delete;
    ScopedLeakCheckOff& operator=(const ScopedLeakCheckOff&) = delete;
};

}  // namespace testsupport
