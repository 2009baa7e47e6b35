/*
 * Tests for sending files to a simulated sign and reading them back through a TransferRig, which
 * joins a link, a sign and its file server. Each test builds a rig for a protocol version and may
 * set faults on the server or sign first: dropped packets or frames, stale replies, refusals,
 * wrong read counts or claimed sizes. It then drives SendFile, ReadFile or CloseSession on
 * rig.Link(). Afterwards it checks what the sign got through Delivered and FramesSeen, and the
 * files and packet ids the server recorded. Version 3 moves files in lettered packets and lower
 * versions in byte commands, and both paths must deliver the same bytes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "transfer_test_support.h"

using testsupport::Bytes;
using testsupport::SignFileServer;

namespace {

// Sizes around the 512-byte chunk: empty, one byte, exactly one chunk, one byte over so a second
// chunk of length 1 follows, and 100000, which is 195 full chunks and 160 bytes.
const size_t kFileSizes[] = {0, 1, 512, 513, 100000};

// Write packets ("H") the sign received: {offset, length} of each, repeats included.
std::vector<std::pair<uint32_t, uint32_t>> WritePackets(const testsupport::SimulatedSign& sign) {
    // Payloads shorter than 17 bytes are skipped, because the length field read at byte 13 needs
    // four bytes; the offset is read at byte 9.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const auto& p : sign.Delivered())
        if (p.size() >= 17 && p[0] == 'H') writes.emplace_back(Le32(p, 9), Le32(p, 13));
    return writes;
}

// Keeps only the first byte of each delivered payload, in delivery order, so a test can compare
// the sequence of packet kinds, for example E then F for an empty file.
std::vector<char> PacketCodes(const testsupport::SimulatedSign& sign) {
    std::vector<char> codes;
    for (const auto& p : sign.Delivered()) codes.push_back(static_cast<char>(p[0]));
    return codes;
}

}  // namespace

// For each size the header holds the name in its first 12 bytes, fixed bytes up to offset 20, the
// size at 20 and at 24 a CRC that must equal zlib's CRC-32 of the data.
TEST(FileHeader, FieldsAndCrcAgreeWithZlib) {
    for (size_t size : kFileSizes) {
        // The seed is the size, so each size gets different data.
        const auto data = PatternData(size, static_cast<uint32_t>(size));
        TQVFile file = MakeFile("abcdefgh.emb", data);
        const auto header = MakeFileHeader(file);
        const std::vector<uint8_t> bytes(header.begin(), header.end());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "abcdefgh.emb");
        EXPECT_EQ(bytes[12], 0x20);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 18), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(bytes[18], 0);
        EXPECT_EQ(bytes[19], 0);
        EXPECT_EQ(Le32(bytes, 20), size);
        EXPECT_EQ(Le32(bytes, 24), ZlibCrc(data)) << size;
    }
    // Names are cut to 12 characters and padded with zeros.
    EXPECT_EQ(PaddedSignName("averylongname.txt")[11], 'm');
    // "a.b" has three characters, so index 3 is the first padding byte.
    EXPECT_EQ(PaddedSignName("a.b")[3], 0);
    // With false the name is lowercased here; with true "$CMD$" is kept as given.
    EXPECT_EQ(SignFileName("AutoRun.RDF", false), "autorun.rdf");
    EXPECT_EQ(SignFileName("$CMD$", true), "$CMD$");
    // A file whose data falls short of its size is refused before anything is sent.
    TQVFile shortFile = MakeFile("s.bin", {1, 2});
    // The size claims 3 bytes while only 2 are held, so MakeFileHeader must raise.
    shortFile.Size = 3;
    EXPECT_THROW(MakeFileHeader(shortFile), platform::Exception);
}

TEST(PacketId, SkipsZeroAndMinusOne) {
    // The packet id counter is global, so it is saved here and restored at the end for other
    // tests.
    const int32_t saved = CommPacketId;
    // From -3 the next id is -2, then -1 and 0 are skipped and 1 follows.
    CommPacketId = -3;
    EXPECT_EQ(NextPacketId(), -2);
    EXPECT_EQ(NextPacketId(), 1);
    EXPECT_EQ(NextPacketId(), 2);
    // At INT32_MAX the counter wraps to INT32_MIN instead of failing.
    CommPacketId = INT32_MAX;
    EXPECT_EQ(NextPacketId(), INT32_MIN);
    CommPacketId = saved;
}

// Every file size travels byte-identical, with its header's CRC-32, under each protocol
// version and over both byte channels, with frames and packets lost on the way and
// replies that carry stale packet ids; it reads back the same.
class FileRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(FileRoundTrip, ArrivesByteIdenticalDespiteFaults) {
    // The second parameter picks the pseudo-terminal channel when true and the socket otherwise,
    // as the instance names show.
    const auto [version, pseudoTerminal] = GetParam();
    TransferRig rig(version, pseudoTerminal);
    for (size_t size : kFileSizes) {
        SCOPED_TRACE(size);
        const auto data = PatternData(size, static_cast<uint32_t>(size) + 1);
        const std::string name = "F" + std::to_string(size) + ".BIN";
        if (version >= 3) {
            // At version 3 the server loses two packets and answers two with stale ids, and the
            // link must resend until each is answered.
            rig.server.DropPackets(2);
            rig.server.StaleReplies(2);
        } else if (version == 2 || size == 513) {
            // Under versions 0 and 1 each lost frame costs the link's fixed 1 s wait.
            rig.Sign().DropIncomingFrames(1);
        }
        // Under versions 0 and 1 only the 513-byte file loses a frame, so the fixed wait is paid
        // once per run, not once per size.
        SendFile(rig.Link(), MakeFile(name, data));

        // The sign stores names in lowercase, so "F513.BIN" is found as "f513.bin".
        const std::string stored = "f" + std::to_string(size) + ".bin";
        ASSERT_TRUE(rig.server.HasFile(stored));
        const auto file = rig.server.File(stored);
        EXPECT_EQ(file.data, data);
        EXPECT_EQ(Le32(file.header, 24), ZlibCrc(data));

        platform::MemoryStream back;
        // Reading back at version 3 must also survive one dropped packet.
        if (version >= 3) rig.server.DropPackets(1);
        ReadFile(rig.Link(), stored, back);
        EXPECT_EQ(back.Bytes(), data);
    }
    CloseSession(rig.Link(), true);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, FileRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Bool()),
                         [](const auto& info) {
                             // Instance names read like V3Pty or V0Socket.
                             return "V" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Pty" : "Socket");
                         });

TEST(HalfDuplexPackets, EmptyFileIsCreatedAndClosedWithoutWrites) {
    TransferRig rig(3);
    SendFile(rig.Link(), MakeFile("empty.txt", {}));
    // An empty file gets a create packet E and a close packet F, with no H write packet between
    // them.
    EXPECT_EQ(PacketCodes(rig.Sign()), (std::vector<char>{'E', 'F'}));
    EXPECT_TRUE(rig.server.HasFile("empty.txt"));
    // Packets travel unacknowledged: the sign sent no ACK frames.
    EXPECT_EQ(rig.Sign().AcksSent(), 0);
}

TEST(HalfDuplexPackets, ChunksOf512AtIncreasingOffsets) {
    TransferRig rig(3);
    std::vector<std::tuple<int, std::string, int64_t, int64_t>> reports;
    SendFile(rig.Link(), MakeFile("a.bin", PatternData(513)),
             [&](int state, const std::string& text, int64_t total, int64_t done) {
                 reports.emplace_back(state, text, total, done);
             });
    // 513 bytes go as a 512-byte write at offset 0, then a 1-byte write at offset 512.
    EXPECT_EQ(WritePackets(rig.Sign()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 512}, {512, 1}}));
    ASSERT_FALSE(reports.empty());
    // The progress callback's first report names the file, and its last report has sent all 513
    // bytes.
    EXPECT_EQ(std::get<1>(reports.front()), "sending file a.bin...");
    EXPECT_EQ(std::get<3>(reports.back()), 513);
    // The close reply's counters are kept.
    EXPECT_GT(SignFramesSent.load(), 0u);
}

TEST(HalfDuplexPackets, StaleReplySendsThePacketAgainWithTheSameId) {
    TransferRig rig(3);
    // One stale reply makes the link send the create packet again.
    rig.server.StaleReplies(1);
    SendFile(rig.Link(), MakeFile("s.bin", PatternData(10)));
    const auto ids = rig.server.PacketIds();
    // At least four ids: the create sent twice, one write for the 10 bytes, and the close.
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], ids[1]);  // the create went out twice under one id
    EXPECT_EQ(rig.server.File("s.bin").data, PatternData(10));
}

TEST(HalfDuplexPackets, UnansweredPacketsFailAfterSixtyTries) {
    TransferRig rig(3, false, 5);
    // 1000 dropped packets is more than the link ever tries, so no packet is answered.
    rig.server.DropPackets(1000);
    EXPECT_EQ(QvappCodeOf([&] { SendFile(rig.Link(), MakeFile("x.bin", {1})); }), qeTimeout);
    // The link gives up without an answer to its last packet, which may not have reached
    // the sign yet.
    ASSERT_TRUE(rig.Sign().WaitForLineRead(5000));
    // Exactly sixty recorded ids, one for each try before qeTimeout.
    EXPECT_EQ(rig.server.PacketIds().size(), 60u);
}

TEST(HalfDuplexPackets, RefusedPacketsRaiseTheirTextsNamingTheFile) {
    // Each row refuses the first packet of one kind; 600 bytes ensure a write packet is sent, and
    // the message names the file.
    const std::pair<char, const char*> cases[] = {{'E', "Fail to create file. (\"r.bin\")"},
                                                  {'H', "Fail to write file. (\"r.bin\")"},
                                                  {'F', "Fail to close file. (\"r.bin\")"}};
    for (const auto& [code, text] : cases) {
        TransferRig rig(3);
        rig.server.RefusePackets(code, 1);
        EXPECT_EQ(MessageOf([&] { SendFile(rig.Link(), MakeFile("r.bin", PatternData(600))); }), text);
    }
}

TEST(HalfDuplexPackets, SignWithOlderProtocolFailsWithCode23) {
    TransferRig rig(3, false, 20);
    // The sign reports version 2 while the link runs version 3, which gives qeProtocolUnmatched.
    rig.Sign().SetReportedVersion(2);
    EXPECT_EQ(QvappCodeOf([&] { SendFile(rig.Link(), MakeFile("o.bin", {1, 2})); }), qeProtocolUnmatched);
}

TEST(HalfDuplexRead, MissingFileFailsToOpen) {
    TransferRig rig(3);
    platform::MemoryStream target;
    EXPECT_EQ(MessageOf([&] { ReadFile(rig.Link(), "none.bin", target); }), "Failed to open file. (\"none.bin\")");
}

// ZeroCount and OneMore replies must both fail with the read message; the size check shows no
// bytes beyond the file's 1000 were written.
TEST(HalfDuplexRead, BadCountsFailInsteadOfLoopingOrOverrunning) {
    for (auto fault : {SignFileServer::ReadFault::ZeroCount, SignFileServer::ReadFault::OneMore}) {
        TransferRig rig(3);
        rig.server.PutFile("d.bin", PatternData(1000));
        rig.server.SetReadFault(fault, 1);
        platform::MemoryStream target;
        EXPECT_EQ(MessageOf([&] { ReadFile(rig.Link(), "d.bin", target); }), "Fail to read file. (\"d.bin\")");
        EXPECT_LE(target.Size(), 1000u);
    }
}

TEST(HalfDuplexRead, ShortChunksAreAppendedUntilTheSize) {
    TransferRig rig(3);
    rig.server.PutFile("d.bin", PatternData(1000));
    // One short count: the link keeps reading and appending until all 1000 bytes are in.
    rig.server.SetReadFault(SignFileServer::ReadFault::ShortCount, 1);
    platform::MemoryStream target;
    ReadFile(rig.Link(), "d.bin", target);
    EXPECT_EQ(target.Bytes(), PatternData(1000));
}

TEST(HalfDuplexRead, SizeClaimedBeyondASignsDiskFails) {
    // Byte command "2" below version 3, the sequenced packets at version 3.
    for (int version : {0, 2, 3}) {
        SCOPED_TRACE(version);
        TransferRig rig(version);
        rig.server.PutFile("big.bin", PatternData(100));
        // The 16777217 in the expected message is kMaxSignFileSize + 1.
        rig.server.ClaimSize("big.bin", kMaxSignFileSize + 1);
        platform::MemoryStream target;
        EXPECT_EQ(MessageOf([&] { ReadFile(rig.Link(), "big.bin", target); }),
                  "The sign claims a size of 16777217 bytes for big.bin, more than a sign holds.");
        // The size is refused before any byte reaches the target stream.
        EXPECT_EQ(target.Size(), 0u);
        if (version == 3) {
            std::string codes;
            for (const auto& p : rig.Sign().Delivered()) codes += static_cast<char>(p[0]);
            EXPECT_EQ(codes, "EF");  // opened and closed again, nothing read
        }
    }
}

TEST(ByteCommandTransfer, MissingFileLeavesTheStreamEmpty) {
    // Below version 3 a missing file raises nothing and leaves the stream empty, unlike version 3,
    // which fails to open.
    for (int version : {0, 1, 2}) {
        TransferRig rig(version);
        platform::MemoryStream target;
        ReadFile(rig.Link(), "none.bin", target);
        EXPECT_EQ(target.Size(), 0u);
    }
}

TEST(ByteCommandTransfer, EmptyFileIsHeaderOnlyAndRefusalIsCode21) {
    TransferRig rig(2);
    SendFile(rig.Link(), MakeFile("e.bin", {}));
    const auto payloads = rig.Sign().Delivered();
    // The single payload is 30 bytes: the byte '3', a byte holding 28, then 28 more bytes; no data
    // payload follows for an empty file.
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0].size(), 30u);
    EXPECT_EQ(payloads[0][0], '3');
    EXPECT_EQ(payloads[0][1], 28);
    // The next byte command is refused, which raises qeWritingDiskFailed.
    rig.server.RefuseByteCommands(1);
    EXPECT_EQ(QvappCodeOf([&] { SendFile(rig.Link(), MakeFile("e.bin", {1})); }), qeWritingDiskFailed);
}

TEST(SessionEnd, VersionThreeSendsTheClosingFrameFiveTimesUnacknowledged) {
    TransferRig rig(3);
    CloseSession(rig.Link(), true);
    // Frames reach the sign asynchronously, so the test waits for five before checking them.
    ASSERT_TRUE(WaitUntil([&] { return rig.Sign().FramesSeen().size() >= 5; }));
    for (const auto& frame : rig.Sign().FramesSeen()) {
        EXPECT_EQ(frame.payload, Bytes{'z'});
        EXPECT_TRUE(frame.flags & 0x40);
    }
    // Still exactly five after the wait, so no sixth copy was sent.
    EXPECT_EQ(rig.Sign().FramesSeen().size(), 5u);
    EXPECT_EQ(rig.Link().RepeatCount, 0);
}

TEST(SessionEnd, OlderVersionsSendItOnce) {
    TransferRig rig(2);
    CloseSession(rig.Link(), false);
    // Below version 3 the closing byte is 'y', sent as one frame.
    EXPECT_EQ(rig.Sign().Delivered(), (std::vector<Bytes>{{'y'}}));
    EXPECT_EQ(rig.Sign().FramesSeen().size(), 1u);
}

TEST(HalfDuplexPackets, UserBreakEndsTheRetries) {
    TransferRig rig(3, false, 20);
    rig.server.DropPackets(1000);
    // The break comes after 60 ms, while the link is still resending dropped packets.
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        rig.Link().UserBreak();
    });
    EXPECT_EQ(QvappCodeOf([&] { SendFile(rig.Link(), MakeFile("u.bin", {1})); }), qeUserBreak);
    breaker.join();
    // Fewer than sixty ids shows the break cut the retries short of the limit.
    EXPECT_LT(rig.server.PacketIds().size(), 60u);
}
