/*
 * Helpers for the file-transfer tests. FastTransferSettings swaps the global time-out, packet
 * pause and half-duplex flag for test values, and puts the old values back when it goes out of
 * scope. TransferRig builds on it by connecting a simulated sign to a SignFileServer over a
 * LinkAndSign pair. The free functions make reproducible test data and check the results.
 * PatternData fills bytes from a seeded generator, MakeFile wraps them in a TQVFile with a fixed
 * attribute and time, and ZlibCrc and Le32 let a test compare a CRC stored little-endian in a file
 * header with one computed over the data.
 */
#pragma once
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "exception_test_support.h"
#include "link_test_support.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/base/qvapp_exception.h"
#include "testsupport/sign/sign_file_server.h"

// Short waits and no pauses between packets, restored afterwards.
struct FastTransferSettings {
    // The initializer list copies the three globals before the body overwrites them, so the
    // destructor restores the values that were in force when the object was made.
    explicit FastTransferSettings(int timeoutMs = 500, bool halfDuplex = true)
        : oldTimeout(DefaultTimeout.load()), oldPause(PacketPauseMs.load()), oldHalfDuplex(HalfDuplex.load()) {
        DefaultTimeout = timeoutMs;
        PacketPauseMs = 0;
        HalfDuplex = halfDuplex;
    }
    ~FastTransferSettings() {
        DefaultTimeout = oldTimeout;
        PacketPauseMs = oldPause;
        HalfDuplex = oldHalfDuplex;
    }
    int oldTimeout, oldPause;
    bool oldHalfDuplex;
};

// A link, the simulated sign and its file server.
struct TransferRig {
    // Members are built in declaration order. settings comes first, so the link that pair opens
    // already sees the short time-out. server is built before pair, so the handler exists when the
    // body installs it.
    explicit TransferRig(int version, bool pseudoTerminal = false, int timeoutMs = 500, bool halfDuplex = true)
        : settings(timeoutMs, halfDuplex), pair(version, false, pseudoTerminal) {
        HalfDuplex = halfDuplex;  // opening the link set it from the link's version
        pair.sign->SetHandler(server.Handler());
    }
    // Removes the handler before the members are destroyed, so the sign keeps nothing that refers
    // to the server.
    ~TransferRig() { pair.sign->SetHandler(nullptr); }

    TCommunication& Link() { return *pair.link; }
    testsupport::SimulatedSign& Sign() { return *pair.sign; }

    FastTransferSettings settings;
    testsupport::SignFileServer server;
    LinkAndSign pair;
};

// The same size and seed always give the same bytes. Each byte is bits 16 to 23 of a linear
// congruential state, advanced once per byte. A size of 0 gives an empty vector.
inline std::vector<uint8_t> PatternData(size_t size, uint32_t seed = 7) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

// The attribute and time are fixed test values, so only the name and data differ between files.
// The data is moved in, not copied.
inline TQVFile MakeFile(const std::string& name, std::vector<uint8_t> data) {
    TQVFile file;
    file.Name = name;
    file.Attribute = 0x20;
    const uint8_t time[5] = {1, 2, 3, 4, 5};
    file.Time.LoadFrom(time);
    file.SetData(std::move(data));
    return file;
}

inline uint32_t ZlibCrc(const std::vector<uint8_t>& data) {
    // Computes the zlib CRC-32 over the whole vector, starting from the library's initial value.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

// Reads four bytes at offset at as a little-endian value, so bytes 01 02 03 04 give 0x04030201.
// There is no bounds check: the caller must keep at+3 inside the vector.
inline uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

