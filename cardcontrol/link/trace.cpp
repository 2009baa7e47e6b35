/*
 * Keeps one process-wide sink in an atomic and formats printf-style text for it only when a real
 * sink is installed; the discard sink skips formatting.
 */
#include "cardcontrol/link/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace cardcontrol {

namespace {
void DiscardTrace(const std::string&) {}
std::atomic<TraceSink> g_sink{&DiscardTrace};
}  // namespace

void SetTraceSink(TraceSink sink) { g_sink = sink ? sink : &DiscardTrace; }

void Trace(const char* format, ...) {
    TraceSink sink = g_sink.load();
    if (sink == &DiscardTrace) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures the text on a va_copy, because a va_list is spent by one use; the second call fills
    // a buffer one longer for the terminating zero.
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    sink(text);
}

}  // namespace cardcontrol
