#pragma once
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

// A 128-bit class, interface or library identifier, written as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    // The identifier in text; nothing when the text is not exactly the braced form
    // (hex digits of either case).
    static constexpr std::optional<Guid> Parse(std::string_view text);
    // A fixed identifier written in the source; a malformed literal does not compile.
    static consteval Guid Literal(std::string_view text) {
        std::optional<Guid> g = Parse(text);
        if (!g) throw "malformed GUID literal";
        return *g;
    }

    // The braced form with upper-case digits, as the registry keys hold it.
    std::string ToString() const;
    bool IsNull() const { return *this == Guid{}; }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

constexpr std::optional<Guid> Guid::Parse(std::string_view text) {
    // Positions of the hex digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
    uint8_t bytes[16] = {};
    size_t n = 0;
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) continue;
        char c = text[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return std::nullopt;
        bytes[n / 2] = static_cast<uint8_t>(bytes[n / 2] << 4 | v);
        ++n;
    }
    Guid g;
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    g.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (size_t i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

}  // namespace platform::com

template <>
struct std::hash<platform::com::Guid> {
    size_t operator()(const platform::com::Guid& g) const noexcept {
        uint64_t h = uint64_t(g.data1) << 32 | uint64_t(g.data2) << 16 | g.data3;
        for (uint8_t b : g.data4) h = (h ^ b) * 0x100000001B3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};
