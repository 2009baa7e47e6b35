#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts program with the given arguments and returns without waiting for it. The arguments
// reach the program as they are, never through a shell. A program name without "/" is
// looked up in PATH. False when the program could not be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
