/*
 * Tests the sign commands against a simulated transfer rig under each protocol version. In these
 * tests versions 0 to 2 send byte commands, while version 3 sends text commands and reports errors
 * through an error file on the sign. The checks cover the clock encoding, reading the information
 * lines and their size bound, clearing memory, renaming and removing files, brightness reads, the
 * snapshot and directory files, maintenance commands, broadcast and raw commands.
 */
#include <gtest/gtest.h>

#include "signsoft/comm/sign_commands.h"
#include "transfer_test_support.h"

using testsupport::Bytes;

namespace {

const TSignClock kNewYear2000{2000, 1, 1, 0, 0, 0};

}  // namespace

TEST(SignClock, ArgumentsOfSaturdayFirstJanuary2000) {
    EXPECT_EQ(kNewYear2000.Weekday(), 6);
    // The clock bytes run second, minute, hour, weekday, day, month, two-digit year and a final
    // zero; weekday 6 is Saturday and Tuesday is 2, so the count starts at Sunday as 0.
    EXPECT_EQ(ClockCommandBytes(kNewYear2000), (std::vector<uint8_t>{0, 0, 0, 6, 1, 1, 0, 0}));
    const TSignClock later{2024, 12, 31, 23, 59, 58};  // a Tuesday
    EXPECT_EQ(ClockCommandBytes(later), (std::vector<uint8_t>{58, 59, 23, 2, 31, 12, 24, 0}));
    // The text form is year, month, day, hour, minute and second as digits, then the weekday: 2000
    // 01 01 00 00 00 followed by 6.
    EXPECT_EQ(SetTimeCommandText(kNewYear2000), "settime 200001010000006");
    EXPECT_EQ(SetTimeCommandText(later), "settime 202412312359582");
}

TEST(SignClock, ReachesTheSignUnderEveryVersion) {
    for (int version : {0, 1, 2}) {
        TransferRig rig(version);
        std::string reported;
        // The progress callback gets the status text, and ClockArguments shows the eight bytes the
        // sign received.
        SetSignClock(rig.Link(), kNewYear2000, [&](int, const std::string& text, int64_t, int64_t) { reported = text; });
        EXPECT_EQ(reported, "Adjusting time...");
        EXPECT_EQ(rig.server.ClockArguments(), (Bytes{0, 0, 0, 6, 1, 1, 0, 0})) << version;
    }
    // Under version 3 the clock goes out as a settime text command instead of clock bytes.
    TransferRig rig(3);
    SetSignClock(rig.Link(), kNewYear2000);
    EXPECT_EQ(rig.server.Commands(), (std::vector<std::string>{"settime 200001010000006"}));
}

TEST(SignInformation, LinesUpToEndUnderEveryVersion) {
    const std::vector<std::string> expected = {"Model: test sign", "Size: 128 x 32"};
    for (int version : {0, 1, 2, 3}) {
        TransferRig rig(version);
        EXPECT_EQ(ReadSignInformation(rig.Link()), expected) << version;
    }
    // Lines end at CR LF or LF, the trailing 0x01 is dropped from b, and nothing from the END line
    // on is kept; text with no line end is one line.
    EXPECT_EQ(SplitInfoLines("a\r\nb\x01\nEND\nc\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitInfoLines("only"), (std::vector<std::string>{"only"}));
}

// A sign that sends line after line and never "END" ends the read with an error, as
// a sign that sends nothing does, instead of holding it until Cancel.
TEST(SignInformation, LinesWithoutEndStopAtABound) {
    std::string endless;
    while (endless.size() < 300 * 1024) endless += "Status: still going\r\n";
    for (int version : {0, 2}) {
        TransferRig rig(version);
        rig.server.PutFile("$INF$", Bytes(endless.begin(), endless.end()));
        try {
            ReadSignInformation(rig.Link());
            ADD_FAILURE() << version;
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), "The sign's information has no \"END\" within 262144 bytes.") << version;
        }
    }
}

TEST(ClearMemory, ByteCommandAndCommandFile) {
    {
        TransferRig rig(2);
        rig.server.PutFile("0000.emb", {1});
        ClearSignMemory(rig.Link());
        EXPECT_FALSE(rig.server.HasFile("0000.emb"));
        // Refusing the next byte command shows that a failed clear surfaces as qeUnknownError.
        rig.server.RefuseByteCommands(1);
        EXPECT_EQ(QvappCodeOf([&] { ClearSignMemory(rig.Link()); }), qeUnknownError);
    }
    TransferRig rig(3);
    rig.server.PutFile("0000.emb", {1});
    ClearSignMemory(rig.Link());
    // Under version 3 the clear is the text command clear with a trailing space.
    EXPECT_EQ(rig.server.Commands(), (std::vector<std::string>{"clear "}));
    EXPECT_FALSE(rig.server.HasFile("0000.emb"));
}

TEST(RenameAndRemove, ByteCommands) {
    TransferRig rig(1);
    rig.server.PutFile("a.emb", {1, 2});
    rig.server.PutFile("b.emb", {3});
    EXPECT_EQ(RenameSignFile(rig.Link(), "a.emb", "c.emb"), 0);
    EXPECT_EQ(rig.server.File("c.emb").data, (Bytes{1, 2}));
    // With byte commands a missing source gives -1.
    EXPECT_EQ(RenameSignFile(rig.Link(), "none.emb", "d.emb"), -1);
    RemoveSignFiles(rig.Link(), {"b.emb", "c.emb"});
    EXPECT_FALSE(rig.server.HasFile("b.emb"));
    EXPECT_FALSE(rig.server.HasFile("c.emb"));
}

TEST(RenameAndRemove, CommandFilesAndErrorCode) {
    TransferRig rig(3);
    rig.server.PutFile("a.emb", {1, 2});
    rig.server.PutFile("b.emb", {3});
    EXPECT_EQ(RenameSignFile(rig.Link(), "a.emb", "c.emb"), 0);
    EXPECT_TRUE(rig.server.HasFile("c.emb"));
    // Under version 3 the sign's own error code comes back instead, here 2.
    EXPECT_EQ(RenameSignFile(rig.Link(), "none.emb", "d.emb"), 2);
    RemoveSignFiles(rig.Link(), {"b.emb", "c.emb"});
    // All names go in one remove command, each followed by a space.
    EXPECT_EQ(rig.server.Commands().back(), "remove b.emb c.emb ");
    EXPECT_FALSE(rig.server.HasFile("b.emb"));
    // Fewer than 4 bytes of error code cannot be taken.
    rig.server.PutFile("$ERROR$", {1, 0});
    // KeepErrorFile leaves the two-byte $ERROR$ file in place, so the rename meets an error code
    // too short to read.
    rig.server.KeepErrorFile(true);
    EXPECT_EQ(MessageOf([&] { RenameSignFile(rig.Link(), "x", "y"); }), "failed to get last error code.");
}

TEST(Brightness, RecordIsCutAndMaximumFillsLowBytes) {
    TransferRig rig(3);
    const auto record = ReadSignBrightness(rig.Link());
    // The rig's brightness record is cut to 159 bytes, indices 0 to 158.
    ASSERT_EQ(record.size(), 159u);
    EXPECT_EQ(record[158], 158);
    EXPECT_EQ(ReadSignMaxBrightness(rig.Link(), 1000), 0x352u);
    // The maximum replaces only as many low bytes of the given value as $MAXBRIGHT$ holds: the two
    // bytes 0x34 0x12 turn 0xAABBCCDD into 0xAABB1234.
    rig.server.PutFile("$MAXBRIGHT$", {0x34, 0x12});
    EXPECT_EQ(ReadSignMaxBrightness(rig.Link(), 0xAABBCCDD), 0xAABB1234u);
}

TEST(SignFiles, SnapshotAndDirectoryAreOffered) {
    TransferRig rig(3);
    platform::MemoryStream snapshot;
    // The snapshot is checked only by its BM bitmap signature.
    ReadFile(rig.Link(), "screen.bmp", snapshot);
    ASSERT_GE(snapshot.Size(), 2u);
    EXPECT_EQ(snapshot.Bytes()[0], 'B');
    EXPECT_EQ(snapshot.Bytes()[1], 'M');
    // Sending p.png first lets the directory listing be searched for it.
    SendFile(rig.Link(), MakeFile("p.png", {9, 9}));
    platform::MemoryStream root;
    ReadFile(rig.Link(), "$ROOT$", root);
    // A header length, the header (count, entry size, ...), then the entries.
    ASSERT_GE(root.Size(), 20u);
    const auto& bytes = root.Bytes();
    // Le32 reads little-endian 32-bit words; the entries start after the 4-byte length word plus
    // the header it counts.
    const uint32_t first = 4 + Le32(bytes, 0), count = Le32(bytes, 4), size = Le32(bytes, 8);
    ASSERT_EQ(root.Size(), first + count * size);
    bool listed = false;
    for (size_t at = first; at < root.Size(); at += size)
        listed |= std::string(reinterpret_cast<const char*>(root.Data() + at)) == "p.png";
    EXPECT_TRUE(listed);
}

TEST(MaintenanceCommands, ProgrammingBaudRateConfigurationAndOSName) {
    for (int version : {0, 1, 2}) {
        TransferRig rig(version);
        EnterProgrammingMode(rig.Link());
        EXPECT_EQ(rig.server.ProgrammingRequests(), 1);
        ChangeSignBaudRate(rig.Link(), 115200);
        EXPECT_EQ(rig.server.BaudRate(), 115200u);
        SendConfigurationText(rig.Link(), "Width=128\r\n");
        EXPECT_EQ(rig.server.Configuration(), "Width=128\r\n");
        EXPECT_EQ(ReadOSFileName(rig.Link()), "os.bin");
        rig.server.RefuseByteCommands(1);
        // Under these versions a refused programming request fails with qeTimeout, not with the
        // clear's qeUnknownError.
        EXPECT_EQ(QvappCodeOf([&] { EnterProgrammingMode(rig.Link()); }), qeTimeout) << version;
    }
    TransferRig rig(3);
    // Under version 3 the configuration text arrives exactly as sent, with no line end added.
    SendConfigurationText(rig.Link(), "Width=128");
    EXPECT_EQ(rig.server.Configuration(), "Width=128");
}

TEST(Broadcast, ClockGoesOutWithoutWaitingForAnAnswer) {
    TransferRig rig(2);
    // Address 0 broadcasts and gets no answer, so the test waits for the sign to report the
    // delivery instead.
    rig.Link().Address = 0;
    SetSignClock(rig.Link(), kNewYear2000);
    ASSERT_TRUE(rig.Sign().WaitForDelivered(1, 30000));
    // The broadcast clock is the letter B followed by the eight clock bytes.
    EXPECT_EQ(rig.Sign().Delivered()[0], (Bytes{'B', 0, 0, 0, 6, 1, 1, 0, 0}));
}

TEST(RawCommands, GroupAndAddressFollowInHexadecimal) {
    TransferRig rig(3);
    rig.Link().Group = 0x1A;
    rig.Link().Address = 0xB;
    SendRawSignCommand(rig.Link(), "^restart");
    // Group and address follow the command as two hex digits each: 0x1A gives 1A and 0xB gives 0B.
    const std::string expected = "^restart1A0B";
    ASSERT_TRUE(WaitUntil([&] { return rig.Sign().RawReceived().size() >= expected.size(); }));
    const auto raw = rig.Sign().RawReceived();
    // Only the tail is compared, since the sign may have received other bytes first.
    EXPECT_EQ(std::string(raw.end() - static_cast<long>(expected.size()), raw.end()), expected);
}
