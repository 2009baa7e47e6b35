/*
 * Parameterized round-trip test of whole-file transfer over the serial and TCP transports, for
 * protocol versions 0 to 3. Each instance builds a TransportAndSign whose simulated sign is served
 * by a SignFileServer. For every size in kTransportSizes it sends a pattern file, checks what the
 * server stored and reads the file back over the same link. Faults are injected before each send
 * so that the retry paths run as well. Instance names read like "SerialV2".
 */
#include <gtest/gtest.h>

#include "transfer_test_support.h"
#include "transport_test_support.h"

namespace {

const size_t kTransportSizes[] = {0, 1, 512, 513, 100000};

class TransferOverTransport : public ::testing::TestWithParam<std::tuple<TransportKind, int>> {};

}  // namespace

// The program's own transports (serial port on a pseudo-terminal, loopback TCP) carry
// every file size byte-identical under each protocol version, with lost frames or
// packets and stale packet ids on the way.
TEST_P(TransferOverTransport, FilesArriveByteIdentical) {
    // Locals are destroyed in reverse order, so the rig and its link go before the server their
    // sign points at, and the fast settings are undone after both.
    const auto [kind, version] = GetParam();
    ScopedSettings settings;
    FastTransferSettings fast(300);
    testsupport::SignFileServer server;
    TransportAndSign rig(kind, version, settings,
                         [&](testsupport::SimulatedSign& sign) { sign.SetHandler(server.Handler()); });
    ASSERT_NE(rig.sign, nullptr);
    for (size_t size : kTransportSizes) {
        SCOPED_TRACE(size);
        // The seed follows the size, so each file's contents differ from the previous file's.
        const auto data = PatternData(size, static_cast<uint32_t>(size) + 3);
        const std::string name = "t" + std::to_string(size) + ".bin";
        // From version 3 on, the file server drops one packet and sends one stale reply for every
        // file. Older versions instead drop one incoming frame at the sign, and only for the
        // 513-byte file.
        if (version >= 3) {
            server.DropPackets(1);
            server.StaleReplies(1);
        } else if (size == 513) {
            rig.sign->DropIncomingFrames(1);
        }
        SendFile(*rig.link, MakeFile(name, data));
        const auto file = server.File(name);
        EXPECT_EQ(file.data, data);
        // The stored header must be 28 bytes long, with the zlib CRC of the data stored
        // little-endian at offset 24.
        ASSERT_EQ(file.header.size(), 28u);
        EXPECT_EQ(Le32(file.header, 24), ZlibCrc(data));

        platform::MemoryStream back;
        ReadFile(*rig.link, name, back);
        EXPECT_EQ(back.Bytes(), data);
    }
    // Ends the session and unhooks the server's handler before the locals are destroyed.
    CloseSession(*rig.link, true);
    rig.sign->SetHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(SerialAndTcp, TransferOverTransport,
                         ::testing::Combine(::testing::Values(TransportKind::Serial, TransportKind::Tcp),
                                            ::testing::Values(0, 1, 2, 3)),
                         [](const auto& info) {
                             return std::string(NameOf(std::get<0>(info.param))) + "V" +
                                    std::to_string(std::get<1>(info.param));
                         });
