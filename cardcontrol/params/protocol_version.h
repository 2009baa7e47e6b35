#pragma once
#include <cstdint>

namespace cardparams {

// The card's communication protocol version (image bytes 234-237: major, minor, build, 0).
// It decides which fields the card carries, so every conversion takes it as an argument.
struct ProtocolVersion {
    uint8_t major = 4;
    uint8_t minor = 2;
    uint8_t build = 0;

    // major x 100 + minor x 10 + build: 4.2.0 is 420, 4.2.2 is 422.
    int Value() const { return major * 100 + minor * 10 + build; }
    bool Above420() const { return Value() > 420; }
    bool Above421() const { return Value() > 421; }

    static ProtocolVersion FromBytes(const uint8_t bytes[4]) { return {bytes[0], bytes[1], bytes[2]}; }
};

constexpr int kDefaultIniFormatVersion = 17;

// What the card control knows about the card: its protocol version and the parameter INI
// format version that its INI writers put into files (17, 18, 19 for 4.2.0, 4.2.1, 4.2.2).
struct ParamProtocol {
    ProtocolVersion version;
    int iniFormatVersion = kDefaultIniFormatVersion;

    // Takes a protocol version read from or written to the card. Versions other than
    // 4.2.0-4.2.2 leave the INI format version as it was.
    void Learn(ProtocolVersion learned) {
        version = learned;
        if (learned.major == 4 && learned.minor == 2 && learned.build <= 2)
            iniFormatVersion = kDefaultIniFormatVersion + learned.build;
    }
};

}  // namespace cardparams
