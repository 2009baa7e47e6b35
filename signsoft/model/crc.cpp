/*
 * Updates CRC registers bit by bit, least significant bit first, with reflected polynomials:
 * 0x8408 for 16 bits and 0xEDB88320 for 32 bits. Update returns the object so that calls can be
 * chained.
 */
#include "signsoft/model/crc.h"

namespace {

template <typename Reg>
Reg UpdateBitwise(Reg reg, Reg poly, const void* buffer, int count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    // A count of zero or less leaves the register unchanged.
    for (int i = 0; i < count; ++i) {
        uint8_t byte = p[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Compares the register's low bit with the byte's next bit; when they differ, the
            // shifted register is XORed with the polynomial.
            if ((reg ^ byte) & 1)
                reg = static_cast<Reg>((reg >> 1) ^ poly);
            else
                reg = static_cast<Reg>(reg >> 1);
            byte >>= 1;
        }
    }
    return reg;
}

}  // namespace

TCRC16& TCRC16::Update(const void* buffer, int count) {
    reg_ = UpdateBitwise<uint16_t>(reg_, 0x8408, buffer, count);
    return *this;
}

TCRC32& TCRC32::Update(const void* buffer, int count) {
    reg_ = UpdateBitwise<uint32_t>(reg_, 0xEDB88320u, buffer, count);
    return *this;
}
