#pragma once
// A reader of what the program put on the line to a sign, written apart from the link code:
// it takes the raw bytes a simulated sign received, checks every frame (preamble, length,
// header fields, header CRC and frame check) and gives back the commands they carry, so
// tests compare what the jobs sent with the wire format itself and not with our own parser.
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

// CRC-16 with the reflected polynomial 0x8408, start and final XOR 0xFFFF, bit by bit.
inline uint16_t Crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc ^ 0xFFFF;
}

inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

struct Frame {
    uint8_t address = 0, sequence = 0, flags = 0, group = 0, version = 0;
    uint32_t id = 0;
    Bytes payload;
    bool Reply() const { return flags & 0x10; }
};

struct Line {
    std::vector<Frame> frames;  // every good frame of the link, repeats and replies included
    std::string loose;          // bytes outside frames, control bytes left out ("^clear0001")
    std::vector<std::string> faults;  // what did not follow the format
};

// Reads the raw bytes of a link that speaks version (header 8 bytes below 2, else 24).
inline Line Read(const Bytes& raw, int version) {
    Line line;
    const size_t headerLength = version >= 2 ? 24 : 8;
    const std::string preamble = "$DQX>";
    size_t at = 0;
    while (at < raw.size()) {
        if (raw.size() - at >= 5 && std::string(raw.begin() + at, raw.begin() + at + 5) == preamble) {
            if (raw.size() - at < 7) {
                line.faults.push_back("cut frame");
                break;
            }
            const size_t length = raw[at + 5] | raw[at + 6] << 8;
            if (length < headerLength || length > 4096 || raw.size() - at < 7 + length + 2) {
                line.faults.push_back("bad length " + std::to_string(length));
                break;
            }
            // Version 1 sends the reset byte three times before every frame; version 0 never.
            const bool resets = at >= 3 && raw[at - 1] == 0xFF && raw[at - 2] == 0xFF && raw[at - 3] == 0xFF;
            if (version == 1 && !resets) line.faults.push_back("frame without the resets before it");
            if (version == 0 && resets) line.faults.push_back("resets before a version 0 frame");
            const uint8_t* h = raw.data() + at + 7;
            const uint8_t* payload = h + headerLength;
            const size_t payloadLength = length - headerLength;
            const uint16_t check = raw[at + 7 + length] | raw[at + 8 + length] << 8;
            uint16_t expected = 0;
            if (version >= 2) {
                expected = Crc16(h, length);
                if (Crc16(raw.data() + at + 5, 2 + 14) != (h[14] | h[15] << 8))
                    line.faults.push_back("header crc");
                for (size_t i : {6, 7, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23})
                    if (h[i] != 0) line.faults.push_back("header byte " + std::to_string(i));
            } else {
                uint16_t sum = 0;
                for (size_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + h[i]);
                expected = sum ^ 0xFFFF;
                if (h[6] != 0 || h[7] != 0) line.faults.push_back("header bytes 6-7");
            }
            if (check != expected) line.faults.push_back("frame check");
            if (h[0] != 66) line.faults.push_back("head byte");
            if (h[5] != version) line.faults.push_back("version byte " + std::to_string(h[5]));
            Frame f;
            f.address = h[1];
            f.sequence = h[2];
            f.flags = h[3];
            f.group = h[4];
            f.version = h[5];
            if (version >= 2) f.id = Le32(h + 8);
            f.payload.assign(payload, payload + payloadLength);
            if (!f.Reply()) {
                // A frame that continues a message follows the one before by one sequence number.
                const Frame* last = nullptr;
                for (auto it = line.frames.rbegin(); it != line.frames.rend() && !last; ++it)
                    if (!it->Reply()) last = &*it;
                const bool repeat = last && last->sequence == f.sequence && last->payload == f.payload;
                if (!repeat && (f.flags & 0x20) && (!last || f.sequence != uint8_t(last->sequence + 1)))
                    line.faults.push_back("sequence " + std::to_string(f.sequence) + " out of order");
            }
            if (version >= 2 && !f.Reply()) {
                // A new frame draws a new id below 0x7FFFFFFF; only its repeats share it.
                if (f.id >= 0x7FFFFFFF) line.faults.push_back("transaction id out of range");
                for (auto it = line.frames.rbegin(); it != line.frames.rend(); ++it) {
                    if (it->Reply()) continue;
                    if (it->id == f.id && it->payload != f.payload) line.faults.push_back("transaction id reused");
                    break;
                }
            }
            line.frames.push_back(std::move(f));
            at += 7 + length + 2;
            continue;
        }
        const uint8_t b = raw[at++];
        if (b != 0xFA && b != 0xFE && b != 0xF1 && b != 0xFF) line.loose += static_cast<char>(b);
    }
    return line;
}

// The frames that carry the program's own messages: replies (acknowledgements, the reset
// of the opening) left out and each repeat taken once (same transaction id from version 2
// on; the same frame again right after itself below).
inline std::vector<Frame> Sent(const Line& line) {
    std::vector<Frame> sent;
    for (const Frame& f : line.frames) {
        if (f.Reply()) continue;
        if (!sent.empty()) {
            const Frame& last = sent.back();
            const bool repeat = f.version >= 2 ? f.id == last.id
                                               : f.sequence == last.sequence && f.payload == last.payload &&
                                                     f.flags == last.flags;
            if (repeat) continue;
        }
        sent.push_back(f);
    }
    return sent;
}

// Byte commands (versions 0-2): frames flagged "not the first" continue the message
// before them.
inline std::vector<Bytes> Messages(const Line& line) {
    std::vector<Bytes> messages;
    for (const Frame& f : Sent(line)) {
        if ((f.flags & 0x20) && !messages.empty())
            messages.back().insert(messages.back().end(), f.payload.begin(), f.payload.end());
        else
            messages.push_back(f.payload);
    }
    return messages;
}

// A file moved with the sequenced packets of version 3, or asked for by them.
struct PacketFile {
    std::string name;
    char mode = 0;  // 'W' written, 'R' read
    Bytes header;   // written: the 28 header bytes
    Bytes data;     // written: the chunks at their offsets
    bool closed = false;
    std::vector<std::string> faults;
    std::string Text() const { return std::string(data.begin(), data.end()); }
};

inline std::string NameOf(const uint8_t* p) {
    std::string name(reinterpret_cast<const char*>(p), 12);
    return name.substr(0, name.find('\0'));
}

// The packets of version 3 in order of their files; a repeated packet id counts once.
// Handles are matched to files in order of opening (one file at a time on a half-duplex
// line). The last frames that are not packets are left in tail ("y", "z").
inline std::vector<PacketFile> Files(const Line& line, std::vector<Bytes>* tail = nullptr) {
    std::vector<PacketFile> files;
    std::map<uint32_t, bool> seen;
    for (const Frame& f : Sent(line)) {
        const Bytes& p = f.payload;
        if (p.size() < 5 || !(p[0] == 'E' || p[0] == 'H' || p[0] == 'F' || p[0] == 'G')) {
            if (tail) tail->push_back(p);
            continue;
        }
        if (!(f.flags & 0x40)) {
            PacketFile bad;
            bad.faults.push_back("packet without the unacknowledged flag");
            files.push_back(bad);
        }
        const uint32_t id = Le32(p.data() + 1);
        if (seen[id]) continue;
        seen[id] = true;
        if (p[0] == 'E') {
            PacketFile file;
            file.mode = static_cast<char>(p[5]);
            if (file.mode == 'W' && p.size() == 7 + 28 && p[6] == 0x1C) {
                file.header.assign(p.begin() + 7, p.end());
                file.name = NameOf(file.header.data());
            } else if (file.mode == 'R' && p.size() == 6 + 12) {
                file.name = NameOf(p.data() + 6);
            } else {
                file.faults.push_back("bad open packet");
            }
            files.push_back(file);
            continue;
        }
        if (files.empty()) continue;
        PacketFile& file = files.back();
        if (p[0] == 'H') {
            if (p.size() < 17) {
                file.faults.push_back("short write packet");
                continue;
            }
            const uint32_t offset = Le32(p.data() + 9), n = Le32(p.data() + 13);
            if (n > 512 || p.size() != 17 + n || offset != file.data.size()) file.faults.push_back("bad write packet");
            file.data.insert(file.data.end(), p.begin() + 17, p.end());
        } else if (p[0] == 'G') {
            if (p.size() != 17 || Le32(p.data() + 13) > 512) file.faults.push_back("bad read packet");
        } else if (p[0] == 'F') {
            if (p.size() != 9) file.faults.push_back("bad close packet");
            file.closed = true;
        }
    }
    for (PacketFile& file : files) {
        if (file.mode != 'W' || file.header.size() != 28) continue;
        const uint32_t size = Le32(file.header.data() + 20);
        const uint32_t crc = Le32(file.header.data() + 24);
        if (size != file.data.size()) file.faults.push_back("size in the header");
        if (crc != ::crc32(0L, file.data.data(), static_cast<uInt>(file.data.size())))
            file.faults.push_back("CRC-32 in the header");
    }
    return files;
}

}  // namespace wire
