#pragma once
#include <cstddef>
#include <cstdint>

// Running checksums fed with byte buffers in any number of pieces, least significant bit
// first over the reflected polynomial (eight bytes at a time through eight tables, the same
// values as the bitwise form).

// CRC-16/X-25: polynomial 0x1021 (0x8408 reflected), initial 0xFFFF, final XOR 0xFFFF.
class TCRC16 {
public:
    TCRC16() { Reset(); }
    void Reset() { reg_ = 0xFFFF; }
    // Feeds count bytes; a count of 0 or less feeds nothing.
    TCRC16& Update(const void* buffer, int count);
    // The finished checksum; feeding may go on afterwards.
    uint16_t Value() const { return static_cast<uint16_t>(reg_ ^ 0xFFFF); }

private:
    uint16_t reg_;
};

// CRC-32 of ISO-HDLC (zlib, PNG): polynomial 0x04C11DB7 (0xEDB88320 reflected),
// initial 0xFFFFFFFF, final XOR 0xFFFFFFFF.
class TCRC32 {
public:
    TCRC32() { Reset(); }
    void Reset() { reg_ = 0xFFFFFFFFu; }
    TCRC32& Update(const void* buffer, int count);
    uint32_t Value() const { return reg_ ^ 0xFFFFFFFFu; }

private:
    uint32_t reg_;
};
