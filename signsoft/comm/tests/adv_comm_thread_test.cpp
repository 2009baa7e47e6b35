/*
 * Runs TAdvCommThread's windowed file transfers against a simulated sign and its file server,
 * which can lose packets, send stale replies, refuse packets, stay silent or break chunk replies.
 * The tests check that data still arrives intact, chunks go out in batches, five queued files fill
 * every slot, and a second transfer of one name waits for the first. They also check that ten
 * misses in a row fail the thread until Reset, that cancels reach only their own link, and that an
 * impossible size claim stops a read before any chunk is asked for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/sign_commands.h"
#include "transfer_test_support.h"

using namespace std::chrono_literals;
using testsupport::SignFileServer;

namespace {

// Sizes cover an empty file, one byte, exactly one 512-byte chunk, one byte past it, and many
// chunks (100000 bytes make 196, the last one short).
const size_t kSizes[] = {0, 1, 512, 513, 100000};

// Offsets of the write packets the sign received, in order, repeats included.
std::vector<uint32_t> WriteOffsets(const testsupport::SimulatedSign& sign) {
    // Write packets have code 'H' and at least 17 bytes; their chunk offset is the 32-bit
    // little-endian value at byte 9.
    std::vector<uint32_t> offsets;
    for (const auto& p : sign.Delivered())
        if (p.size() >= 17 && p[0] == 'H') offsets.push_back(Le32(p, 9));
    return offsets;
}

// Offsets of chunks from up to to - 1, 512 bytes apart: Chunks(10, 12) gives {5120, 5632}.
std::vector<uint32_t> Chunks(uint32_t from, uint32_t to) {
    std::vector<uint32_t> offsets;
    for (uint32_t i = from; i < to; ++i) offsets.push_back(i * 512);
    return offsets;
}

// Takes the reply time-out in milliseconds and whether the link runs over a pseudo-terminal.
struct WindowedRig : TransferRig {
    explicit WindowedRig(int timeoutMs = 500, bool pseudoTerminal = false)
        : TransferRig(3, pseudoTerminal, timeoutMs, false) {}
};

}  // namespace

TEST(WindowedTransfer, FilesArriveAndReadBackDespiteLostAndStaleReplies) {
    // Both kinds of link must give the same results.
    for (bool pseudoTerminal : {false, true}) {
        SCOPED_TRACE(pseudoTerminal);
        WindowedRig rig(100, pseudoTerminal);
        TAdvCommThread adv;
        // Lost packets and stale replies must only cost resends, never corrupt or lose a file.
        rig.server.DropPackets(3);
        rig.server.StaleReplies(3);
        for (size_t size : kSizes)
            adv.QueueSendFile(rig.Link(), MakeFile("w" + std::to_string(size) + ".bin", PatternData(size, size)));
        ASSERT_TRUE(adv.WaitAllDone(20s));
        EXPECT_FALSE(adv.Failed());
        // Once all transfers are done, every slot is free again.
        EXPECT_EQ(adv.FreeFileSlots(), TAdvCommThread::kFileSlots);
        for (size_t size : kSizes) {
            const auto file = rig.server.File("w" + std::to_string(size) + ".bin");
            EXPECT_EQ(file.data, PatternData(size, size)) << size;
            // Byte 24 of the stored header holds the CRC-32, which must equal zlib's CRC of the
            // data.
            EXPECT_EQ(Le32(file.header, 24), ZlibCrc(file.data));
        }

        // One target stream for each size, filled by the reads queued below in the same order.
        platform::MemoryStream streams[std::size(kSizes)];
        rig.server.DropPackets(2);
        // The read side gets its own faults: lost packets and a faulty chunk reply.
        rig.server.SetReadFault(SignFileServer::ReadFault::OneMore, 1);
        for (size_t i = 0; i < std::size(kSizes); ++i)
            adv.QueueReadFile(rig.Link(), "w" + std::to_string(kSizes[i]) + ".bin", streams[i]);
        ASSERT_TRUE(adv.WaitAllDone(20s));
        for (size_t i = 0; i < std::size(kSizes); ++i)
            EXPECT_EQ(streams[i].Bytes(), PatternData(kSizes[i], kSizes[i])) << kSizes[i];
    }
}

TEST(WindowedTransfer, ChunksGoOutInBatchesOfTenAfterTheRepliesOfTheLast) {
    WindowedRig rig;
    TAdvCommThread adv;
    // The 25 chunks of 25 * 512 bytes make batches of 10, 10 and 5.
    rig.server.DropPackets(10, 'H');  // the first batch gets no replies and goes out again
    adv.QueueSendFile(rig.Link(), MakeFile("b.bin", PatternData(25 * 512)));
    ASSERT_TRUE(adv.WaitAllDone(10s));
    std::vector<uint32_t> expected = Chunks(0, 10);
    // The first batch appears twice: once lost, then again, followed by chunks 10 to 19 and 20 to
    // 24, 45 offsets in all.
    for (auto part : {Chunks(0, 10), Chunks(10, 20), Chunks(20, 25)}) expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(WriteOffsets(rig.Sign()), expected);
    EXPECT_EQ(rig.server.File("b.bin").data, PatternData(25 * 512));
}

TEST(WindowedTransfer, RefusedPacketStaysQueuedAndIsSentAgain) {
    WindowedRig rig;
    TAdvCommThread adv;
    // Only the first write packet is refused.
    rig.server.RefusePackets('H', 1);
    std::vector<std::pair<int64_t, int64_t>> progress;
    adv.SetProgress([&](int state, const std::string& text, int64_t total, int64_t done) {
        EXPECT_EQ(state, 1);
        EXPECT_EQ(text, "sending file r.bin...");
        progress.emplace_back(total, done);
    });
    adv.QueueSendFile(rig.Link(), MakeFile("r.bin", PatternData(1500)));
    ASSERT_TRUE(adv.WaitAllDone(10s));
    // 1500 bytes make chunks at 0, 512 and 1024 (the last holds 476 bytes); the refused chunk at 0
    // goes out again after the other two.
    EXPECT_EQ(WriteOffsets(rig.Sign()), (std::vector<uint32_t>{0, 512, 1024, 0}));
    EXPECT_EQ(rig.server.File("r.bin").data, PatternData(1500));
    ASSERT_FALSE(progress.empty());
    // Progress counts chunks, so the last report is 3 of 3.
    EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{3, 3}));
}

TEST(WindowedTransfer, ChunkRepliesOutsideTheRequestAreRefused) {
    // Each kind of bad chunk reply must be refused and the chunk asked for again, so the 2000
    // bytes still arrive whole.
    for (auto fault : {SignFileServer::ReadFault::OneMore, SignFileServer::ReadFault::ShortCount,
                       SignFileServer::ReadFault::ZeroCount}) {
        WindowedRig rig;
        TAdvCommThread adv;
        rig.server.PutFile("d.bin", PatternData(2000));
        rig.server.SetReadFault(fault, 2);
        platform::MemoryStream target;
        adv.QueueReadFile(rig.Link(), "d.bin", target);
        ASSERT_TRUE(adv.WaitAllDone(10s));
        EXPECT_EQ(target.Bytes(), PatternData(2000));
    }
}

TEST(WindowedTransfer, SixthFileWaitsForAFreeSlot) {
    WindowedRig rig;
    TAdvCommThread adv;
    // With no replies, each queued transfer keeps its slot.
    rig.Sign().SetSilent(true);
    for (int i = 0; i < 5; ++i) adv.QueueSendFile(rig.Link(), MakeFile("f" + std::to_string(i), {uint8_t(i)}));
    EXPECT_EQ(adv.FreeFileSlots(), 0);
    std::atomic<bool> queued{false};
    // The sixth call blocks on its own thread until a slot frees.
    std::thread sixth([&] {
        adv.QueueSendFile(rig.Link(), MakeFile("f5", {5}));
        queued = true;
    });
    // After 250 ms of silence the sixth file must still be waiting.
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(queued);
    rig.Sign().SetSilent(false);
    sixth.join();
    EXPECT_TRUE(queued);
    // The slots must all free once the sign answers again; the wait is bounded at 30 s.
    ASSERT_TRUE(WaitUntil([&] { return adv.FreeFileSlots() == TAdvCommThread::kFileSlots; }, 30000));
    ASSERT_TRUE(adv.WaitAllDone(10s));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rig.server.File("f" + std::to_string(i)).data, (testsupport::Bytes{uint8_t(i)}));
}

TEST(WindowedTransfer, SecondTransferOfOneNameWaitsForTheFirst) {
    WindowedRig rig;
    TAdvCommThread adv;
    // Two files with one name and different data; the later 700-byte one must be what the sign
    // keeps.
    adv.QueueSendFile(rig.Link(), MakeFile("same.bin", PatternData(3000, 1)));
    adv.QueueSendFile(rig.Link(), MakeFile("same.bin", PatternData(700, 2)));
    ASSERT_TRUE(adv.WaitAllDone(10s));
    EXPECT_EQ(rig.server.File("same.bin").data, PatternData(700, 2));
    const auto codes = rig.Sign().Delivered();
    // The second create follows the first close.
    std::string order;
    // Only open ('E') and close ('F') packets are kept; "EFEF" means no second open before the
    // first close.
    for (const auto& p : codes)
        if (p[0] == 'E' || p[0] == 'F') order += static_cast<char>(p[0]);
    EXPECT_EQ(order, "EFEF");
}

TEST(WindowedTransfer, TenFailuresInARowEndEveryTransfer) {
    // A 10 ms time-out lets ten misses in a row come quickly.
    WindowedRig rig(10);
    TAdvCommThread adv;
    rig.Sign().SetSilent(true);
    adv.QueueSendFile(rig.Link(), MakeFile("x.bin", {1}));
    ASSERT_TRUE(WaitUntil([&] { return adv.Failed(); }, 30000));
    EXPECT_EQ(adv.FreeFileSlots(), TAdvCommThread::kFileSlots);
    // Requests made while failed are ignored.
    adv.QueueSendFile(rig.Link(), MakeFile("y.bin", {1}));
    EXPECT_EQ(adv.FreeFileSlots(), TAdvCommThread::kFileSlots);
    // Reset clears the failure, so later requests are taken again.
    adv.Reset();
    EXPECT_FALSE(adv.Failed());
    rig.Sign().SetSilent(false);
    adv.QueueSendFile(rig.Link(), MakeFile("z.bin", {3}));
    ASSERT_TRUE(adv.WaitAllDone(10s));
    EXPECT_TRUE(rig.server.HasFile("z.bin"));
}

// A caller that sees the failure finds every file slot free already: the observer spins so
// that it looks at the first moment the failure shows.
TEST(WindowedTransfer, SlotsAreFreeWhenTheFailureShows) {
    // A 1 ms time-out and twenty rounds give the check many chances to see a failure before the
    // slots are freed.
    WindowedRig rig(1);
    TAdvCommThread adv;
    rig.Sign().SetSilent(true);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        adv.Reset();
        adv.QueueSendFile(rig.Link(), MakeFile("x.bin", {1}));
        const auto end = std::chrono::steady_clock::now() + 5s;
        // The 5-second bound ends the spin if the failure never shows.
        while (!adv.Failed() && std::chrono::steady_clock::now() < end) {
        }
        ASSERT_TRUE(adv.Failed());
        ASSERT_EQ(adv.FreeFileSlots(), TAdvCommThread::kFileSlots);
    }
}

TEST(WindowedTransfer, SendFileOnAFullDuplexLineUsesTheProgramThread) {
    WindowedRig rig;
    // AdvComm() is shared between tests; Reset clears any failure an earlier test left.
    AdvComm().Reset();
    SendFile(rig.Link(), MakeFile("G.BIN", PatternData(2000)));
    ASSERT_TRUE(AdvComm().WaitAllDone(10s));
    // The file is stored under its lower-cased name.
    EXPECT_EQ(rig.server.File("g.bin").data, PatternData(2000));
}

TEST(WindowedTransfer, ReadOnAFullDuplexVersionThreeLinkWaitsForItsFile) {
    WindowedRig rig;
    AdvComm().Reset();
    rig.server.PutFile("d.bin", PatternData(3000));
    platform::MemoryStream target;
    // ReadFile returns only once target holds the data, checked right after without waiting.
    ReadFile(rig.Link(), "d.bin", target);
    EXPECT_EQ(target.Bytes(), PatternData(3000));
    // The information is read into a stream that lives only during the call.
    EXPECT_EQ(ReadSignInformation(rig.Link()), (std::vector<std::string>{"Model: test sign", "Size: 128 x 32"}));
    EXPECT_TRUE(AdvComm().WaitAllDone(10s));
    EXPECT_EQ(AdvComm().FreeFileSlots(), TAdvCommThread::kFileSlots);
}

TEST(WindowedTransfer, FailedReadsRaiseAndWriteNothing) {
    {
        WindowedRig rig(10);
        TAdvCommThread adv;
        rig.server.PutFile("d.bin", PatternData(3000));
        rig.Sign().SetSilent(true);
        platform::MemoryStream target;
        // The silent sign makes the read time out; the call raises qeTimeout and the thread counts
        // as failed.
        EXPECT_EQ(QvappCodeOf([&] { adv.QueueReadFile(rig.Link(), "d.bin", target); }), qeTimeout);
        EXPECT_TRUE(adv.Failed());
        // A read asked for while the thread is failed fails at once.
        EXPECT_EQ(QvappCodeOf([&] { adv.QueueReadFile(rig.Link(), "d.bin", target); }), qeTimeout);
        EXPECT_EQ(target.Size(), 0u);
    }
    {
        WindowedRig rig;
        TAdvCommThread adv;
        rig.server.PutFile("d.bin", PatternData(3000));
        rig.Sign().SetSilent(true);
        // Cancels from another thread while the read call is blocked.
        std::thread canceller([&] {
            // The open packet reaches the sign only after the read was queued.
            if (WaitUntil([&] { return !rig.Sign().RawReceived().empty(); }, 5000)) adv.Cancel();
        });
        platform::MemoryStream target;
        EXPECT_EQ(QvappCodeOf([&] { adv.QueueReadFile(rig.Link(), "d.bin", target); }), qeUserBreak);
        canceller.join();
        EXPECT_EQ(target.Size(), 0u);
        // A cancel is a user break, not a failure of the thread.
        EXPECT_FALSE(adv.Failed());
    }
}

TEST(WindowedTransfer, SizeClaimedBeyondASignsDiskFailsWithoutAskingForIt) {
    WindowedRig rig;
    TAdvCommThread adv;
    rig.server.PutFile("big.bin", PatternData(100));
    // 0xFFFFFFFF is the 4294967295 in the message.
    rig.server.ClaimSize("big.bin", 0xFFFFFFFF);
    platform::MemoryStream target;
    EXPECT_EQ(MessageOf([&] { adv.QueueReadFile(rig.Link(), "big.bin", target); }),
              "The sign claims a size of 4294967295 bytes for big.bin, more than a sign holds.");
    EXPECT_EQ(target.Size(), 0u);
    // The file was opened and closed again; no chunk was asked for.
    std::string codes;
    for (const auto& p : rig.Sign().Delivered()) codes += static_cast<char>(p[0]);
    EXPECT_EQ(codes, "EF");
    ASSERT_TRUE(adv.WaitAllDone(10s));
    EXPECT_EQ(adv.FreeFileSlots(), TAdvCommThread::kFileSlots);
    // The next read of that name goes ahead.
    rig.server.PutFile("big.bin", PatternData(600));
    // The same target stream, still empty after the failed read, takes the 600 bytes.
    adv.QueueReadFile(rig.Link(), "big.bin", target);
    EXPECT_EQ(target.Bytes(), PatternData(600));
}

// A job cancelled on its link queues nothing more: a packet on a broken link could only fail
// until the thread counts as failed, and the next job's transfers would then be dropped. A
// cancel of another link leaves this link's transfer alone.
TEST(WindowedTransfer, ACancelReachesOnlyItsLinkAndLeavesTheTransferFitForTheNext) {
    WindowedRig rig;
    TAdvCommThread adv;
    // A user break already pending on the link makes both queue calls raise qeUserBreak before
    // anything reaches the server.
    rig.Link().UserBreak();
    EXPECT_EQ(QvappCodeOf([&] { adv.QueueSendFile(rig.Link(), MakeFile("a.bin", PatternData(3000))); }), qeUserBreak);
    platform::MemoryStream target;
    EXPECT_EQ(QvappCodeOf([&] { adv.QueueReadFile(rig.Link(), "a.bin", target); }), qeUserBreak);
    ASSERT_TRUE(adv.WaitAllDone(10s));
    EXPECT_FALSE(adv.Failed());
    EXPECT_EQ(adv.FreeFileSlots(), TAdvCommThread::kFileSlots);
    EXPECT_FALSE(rig.server.HasFile("a.bin"));

    WindowedRig next;
    next.server.PutFile("b.bin", PatternData(3000));
    adv.QueueSendFile(next.Link(), MakeFile("c.bin", PatternData(2000)));
    // Aimed at the old link, so the next rig's transfer must finish untouched.
    adv.Cancel(&rig.Link());  // the cancelled job's link: not this one
    ASSERT_TRUE(adv.WaitAllDone(10s));
    EXPECT_FALSE(adv.Failed());
    EXPECT_EQ(next.server.File("c.bin").data, PatternData(2000));
}
