#pragma once
#include <functional>

#include "platform/core/exception.h"
#include "platform/core/registry.h"

// Runs read when the open key holds the value name; a missing or unreadable value (read
// throws) leaves what the caller had, so a dialog keeps its defaults.
inline void ReadIfPresent(const platform::Registry& registry, const char* name, const std::function<void()>& read) {
    try {
        if (registry.ValueExists(name)) read();
    } catch (const platform::Exception&) {
    }
}
