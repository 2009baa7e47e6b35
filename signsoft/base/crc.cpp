#include "signsoft/base/crc.h"

#include <array>
#include <bit>
#include <cstring>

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
// register after a byte is then table[0][(reg ^ byte) & 0xFF] ^ (reg >> 8), the same value.
// Table k gives the effect of a byte followed by k zero bytes, so that eight bytes are
// taken with eight independent look-ups (slicing by eight).
template <typename Reg>
constexpr std::array<std::array<Reg, 256>, 8> MakeTables(Reg poly) {
    std::array<std::array<Reg, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) t[0][i] = ShiftByte<Reg>(static_cast<Reg>(i), poly, 0);
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i) t[k][i] = static_cast<Reg>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr auto kTables16 = MakeTables<uint16_t>(0x8408);
constexpr auto kTables32 = MakeTables<uint32_t>(0xEDB88320u);

// Eight bytes as one little-endian number, whatever the machine's byte order.
uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

template <typename Reg>
Reg UpdateTable(Reg reg, const std::array<std::array<Reg, 256>, 8>& t, const void* buffer, int count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (; count >= 8; count -= 8, p += 8) {
        // The register's bytes go into the first bytes of the block, lowest first.
        const uint64_t v = Load64(p) ^ reg;
        reg = static_cast<Reg>(t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^ t[4][(v >> 24) & 0xFF] ^
                               t[3][(v >> 32) & 0xFF] ^ t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56]);
    }
    for (; count > 0; --count, ++p) reg = static_cast<Reg>(t[0][(reg ^ *p) & 0xFF] ^ (reg >> 8));
    return reg;
}

// CRC-32 over long buffers in five braids: words 0, 5, 10, ... form one braid, words 1, 6,
// 11, ... the next, and so on; each braid keeps its own register, free of the others, so the
// five chains of look-ups overlap in the processor. A braid's register after a word stands
// for that word followed by the four words of the other braids; the braid tables hold that
// effect per byte of the word. The last block joins the five registers word by word.
constexpr int kBraids = 5;

constexpr std::array<std::array<uint32_t, 256>, 8> MakeBraidTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (size_t j = 0; j < 8; ++j)
        for (size_t b = 0; b < 256; ++b) {
            uint32_t reg = kTables32[0][b];
            for (size_t zero = 0; zero < 7 - j + (kBraids - 1) * 8; ++zero) reg = (reg >> 8) ^ kTables32[0][reg & 0xFF];
            t[j][b] = reg;
        }
    return t;
}

constexpr auto kBraidTables = MakeBraidTables();

uint32_t Braid(uint64_t v) {
    const auto& t = kBraidTables;
    return t[0][v & 0xFF] ^ t[1][(v >> 8) & 0xFF] ^ t[2][(v >> 16) & 0xFF] ^ t[3][(v >> 24) & 0xFF] ^
           t[4][(v >> 32) & 0xFF] ^ t[5][(v >> 40) & 0xFF] ^ t[6][(v >> 48) & 0xFF] ^ t[7][v >> 56];
}

// The register after one word fed byte by byte.
uint32_t CrcWord(uint64_t v) {
    for (int i = 0; i < 8; ++i) v = (v >> 8) ^ kTables32[0][v & 0xFF];
    return static_cast<uint32_t>(v);
}

uint32_t UpdateCrc32(uint32_t reg, const uint8_t* p, int count) {
    constexpr int kBlock = kBraids * 8;
    if (count >= 2 * kBlock) {
        const int blocks = count / kBlock;
        uint64_t crc[kBraids] = {reg};
        for (int i = 1; i < blocks; ++i, p += kBlock)
            for (int k = 0; k < kBraids; ++k) crc[k] = Braid(Load64(p + 8 * k) ^ crc[k]);
        uint32_t joined = 0;
        for (int k = 0; k < kBraids; ++k) joined = CrcWord(crc[k] ^ Load64(p + 8 * k) ^ joined);
        p += kBlock;
        count -= blocks * kBlock;
        reg = joined;
    }
    return UpdateTable<uint32_t>(reg, kTables32, p, count);
}

}  // namespace

TCRC16& TCRC16::Update(const void* buffer, int count) {
    reg_ = UpdateTable<uint16_t>(reg_, kTables16, buffer, count);
    return *this;
}

TCRC32& TCRC32::Update(const void* buffer, int count) {
    reg_ = UpdateCrc32(reg_, static_cast<const uint8_t*>(buffer), count);
    return *this;
}
