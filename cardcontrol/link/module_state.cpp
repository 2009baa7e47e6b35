/*
 * Keeps the module-wide settings in atomics local to this file: the busy flag that admits one
 * request at a time, the serial command time-out, the protocol version packed into one 32-bit
 * word, and the INI format version that follows from that version. Reset restores all four to
 * their load-time values.
 */
#include "cardcontrol/link/module_state.h"

#include <atomic>

namespace cardcontrol {

namespace {

std::atomic<int32_t> g_busy{0};
std::atomic<int16_t> g_serialCmdTimeout{ModuleState::kDefaultSerialCmdTimeout};
std::atomic<uint32_t> g_protocolVersion{0x00000204};  // bytes 4, 2, 0, 0 from the low end
std::atomic<int32_t> g_iniFormatVersion{17};

// Major goes in the low byte and reserved in the high one, so 4.2.1 packs to 0x00010204.
uint32_t Pack(const ProtocolVersion& v) {
    return uint32_t{v.major} | (uint32_t{v.minor} << 8) | (uint32_t{v.build} << 16) |
           (uint32_t{v.reserved} << 24);
}

}  // namespace

// exchange returns the old value, so only the caller that turned 0 into 1 gets true.
bool ModuleState::TryTakeBusy() { return g_busy.exchange(1) == 0; }
void ModuleState::ReleaseBusy() { g_busy = 0; }
bool ModuleState::IsBusy() { return g_busy != 0; }

int16_t ModuleState::SerialCmdTimeout() { return g_serialCmdTimeout; }

int16_t ModuleState::SetSerialCmdTimeout(int16_t seconds) {
    if (seconds < 1 || seconds > 60) return -1;
    g_serialCmdTimeout = seconds;
    return 0;
}

void ModuleState::ResetSerialCmdTimeout() { g_serialCmdTimeout = kDefaultSerialCmdTimeout; }

ProtocolVersion ModuleState::GetProtocolVersion() {
    uint32_t packed = g_protocolVersion;
    return {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
            static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
}

void ModuleState::SetProtocolVersion(const ProtocolVersion& version) {
    g_protocolVersion = Pack(version);
    // Other versions, such as 4.3.0 or 4.2.3, leave the INI format version as it was.
    if (version.major == 4 && version.minor == 2 && version.build <= 2) {
        g_iniFormatVersion = 17 + version.build;
    }
}

int32_t ModuleState::IniFormatVersion() { return g_iniFormatVersion; }

void ModuleState::Reset() {
    g_busy = 0;
    g_serialCmdTimeout = kDefaultSerialCmdTimeout;
    g_protocolVersion = Pack(ProtocolVersion{});
    g_iniFormatVersion = 17;
}

}  // namespace cardcontrol
