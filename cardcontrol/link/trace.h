#pragma once
#include <string>

namespace cardcontrol {

// Where the card control's diagnostic texts go. The default sink discards them; a host or
// a test installs its own. The sink may be called from any of the control's threads.
using TraceSink = void (*)(const std::string& line);

void SetTraceSink(TraceSink sink);
// Formats like printf and hands the text to the sink.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cardcontrol
