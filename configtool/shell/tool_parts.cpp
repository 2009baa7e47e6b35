/*
 * Keeps the one registered ToolParts in a function-local static; each registration replaces it
 * whole.
 */
#include "configtool/shell/tool_parts.h"

namespace configtool {

namespace {

ToolParts& Parts() {
    static ToolParts parts;
    return parts;
}

}  // namespace

void RegisterToolParts(ToolParts parts) { Parts() = std::move(parts); }

const ToolParts& RegisteredToolParts() { return Parts(); }

}  // namespace configtool
