#pragma once
#include <cstdint>
#include <vector>

#include "signsoft/comm/communication.h"

// Little-endian fields of the sign's packets.
inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void AppendLE32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A packet: command byte, packet id, then the body.
inline std::vector<uint8_t> MakePacket(uint8_t code, int32_t id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet;
    packet.reserve(5 + body.size());
    packet.push_back(code);
    AppendLE32(packet, static_cast<uint32_t>(id));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// Reads a 32-bit little-endian value from the delivered payload.
inline uint32_t ReadLinkU32(TCommunication& link) {
    uint8_t bytes[4];
    link.ReadBytes(bytes, 4);
    return GetLE32(bytes);
}
