#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace platform {

// One request on the channel between programs, as its frame's payload carries it (numbers
// little-endian): kind, target window (u64, 0 = the channel's target), then for copy data:
// wParam u64, dwData u64, count u32, bytes; for a registered message: name length u16, UTF-8
// name, wParam u64, lParam i64; for activation and closing nothing.
struct ChannelRequest {
    enum Kind : uint8_t { kCopyData = 1, kRegistered = 2, kActivate = 3, kClose = 4 };

    uint8_t kind = kActivate;
    HWND window = 0;
    WPARAM wParam = 0;
    uintptr_t dwData = 0;         // copy data
    std::vector<uint8_t> bytes;   // copy data
    std::string messageName;      // registered message
    LPARAM lParam = 0;            // registered message

    std::vector<uint8_t> Encode() const;
    // Reads a payload; nothing when it is not exactly one well-formed request.
    static std::optional<ChannelRequest> Decode(const std::vector<uint8_t>& payload);
};

}  // namespace platform
