#pragma once
#include <array>
#include <cstdint>

namespace cardcontrol {

// The card's communication protocol version: major, minor, build, 0.
struct ProtocolVersion {
    uint8_t major = 4;
    uint8_t minor = 2;
    uint8_t build = 0;
    uint8_t reserved = 0;
    // major x 100 + minor x 10 + build, as the parameter codec compares versions.
    int Number() const { return major * 100 + minor * 10 + build; }
};

// State shared by every control instance of the loaded module. All of it may be touched
// from the host's thread and from the channel workers, so each piece is atomic.
class ModuleState {
public:
    static constexpr int16_t kDefaultSerialCmdTimeout = 10;

    // The busy flag admits one request at a time in the whole module.
    static bool TryTakeBusy();
    static void ReleaseBusy();
    static bool IsBusy();

    // Serial command time-out in seconds, 1 to 60.
    static int16_t SerialCmdTimeout();
    // Stores 1..60 and returns 0; any other value returns -1 and keeps the old one.
    static int16_t SetSerialCmdTimeout(int16_t seconds);
    static void ResetSerialCmdTimeout();

    static ProtocolVersion GetProtocolVersion();
    // Takes the four bytes as the protocol version; 4.2.0, 4.2.1 and 4.2.2 also set the
    // parameter INI format version to 17, 18 and 19.
    static void SetProtocolVersion(const ProtocolVersion& version);
    static int32_t IniFormatVersion();

    // Back to the state of a freshly loaded module (tests).
    static void Reset();
};

}  // namespace cardcontrol
