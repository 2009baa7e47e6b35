#include "signsoft/base/crc.h"

#include <array>

namespace {

// One step of the reflected register per input bit, least significant bit first.
template <typename Reg>
constexpr Reg ShiftByte(Reg reg, Reg poly, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        if ((reg ^ byte) & 1)
            reg = static_cast<Reg>((reg >> 1) ^ poly);
        else
            reg = static_cast<Reg>(reg >> 1);
        byte >>= 1;
    }
    return reg;
}

// The bitwise step above, taken for every low byte of the register ahead of time: the
// register after a byte is then table[(reg ^ byte) & 0xFF] ^ (reg >> 8), the same value.
template <typename Reg>
constexpr std::array<Reg, 256> MakeTable(Reg poly) {
    std::array<Reg, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = ShiftByte<Reg>(static_cast<Reg>(i), poly, 0);
    return table;
}

constexpr auto kTable16 = MakeTable<uint16_t>(0x8408);
constexpr auto kTable32 = MakeTable<uint32_t>(0xEDB88320u);

template <typename Reg>
Reg UpdateTable(Reg reg, const std::array<Reg, 256>& table, const void* buffer, int count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) reg = static_cast<Reg>(table[(reg ^ p[i]) & 0xFF] ^ (reg >> 8));
    return reg;
}

}  // namespace

TCRC16& TCRC16::Update(const void* buffer, int count) {
    reg_ = UpdateTable<uint16_t>(reg_, kTable16, buffer, count);
    return *this;
}

TCRC32& TCRC32::Update(const void* buffer, int count) {
    reg_ = UpdateTable<uint32_t>(reg_, kTable32, buffer, count);
    return *this;
}
