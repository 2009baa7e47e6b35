// .bin images of the card's parameter memory and the main dialog's shared state.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "configtool/core/config_image.h"
#include "configtool/core/main_dialog_state.h"
#include "platform/core/tests/temp_dir.h"

using namespace configtool;

namespace {

// Only the last extension counts, in any letter case: a bin folder, a name that merely starts with
// bin, and a name with .bin before another extension are all refused.
TEST(HasBinExtension, TellsABinImageByItsExtensionOnly) {
    EXPECT_TRUE(HasBinExtension("/tmp/card.bin"));
    EXPECT_TRUE(HasBinExtension("/tmp/CARD.BIN"));
    EXPECT_TRUE(HasBinExtension("card.Bin"));
    EXPECT_FALSE(HasBinExtension("/opt/bin/params.ini"));
    EXPECT_FALSE(HasBinExtension("/tmp/binary.ini"));
    EXPECT_FALSE(HasBinExtension("/tmp/card.bin.ini"));
    EXPECT_FALSE(HasBinExtension("/tmp/bin"));
}

// Only a base block or a whole image is imported: any other size is refused, naming the
// file and its size, and the image is left zero.
TEST(ReadImportedBinFile, TakesABaseBlockOrAWholeImageOnly) {
    TempDir dir;
    ConfigMemoryImage image;
    // The sizes sit on and beside the two accepted lengths, 1024 and 4096, to show that each is
    // taken exactly and that its neighbours are not.
    const struct {
        size_t size;
        bool taken;
    } cases[] = {{0, false},    {1, false},     {1023, false}, {1024, true},  {1025, false},
                 {1500, false}, {4095, false},  {4096, true},  {4097, false}, {10000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = dir / ("f" + std::to_string(c.size) + ".bin");
        std::string bytes(c.size, '\0');
        // The bytes cycle from 1 to 251 and are never 0, so zeros in the image mark exactly where
        // the file's data stopped.
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i % 251 + 1);
        WriteText(path, bytes);
        // Filling with 0xEE before each read shows that the image is zeroed on every path, not
        // merely left alone.
        image.fill(0xEE);
        const std::string refused = ReadImportedBinFile(path, image);
        if (c.taken) {
            EXPECT_EQ(refused, "");
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin(),
                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
            // For a 1024-byte file, positions 1024 to 4095 must be zero; for a 4096-byte file this
            // range is empty.
            EXPECT_TRUE(std::all_of(image.begin() + static_cast<long>(c.size), image.end(), [](uint8_t b) { return b == 0; }))
                << "a base block's image is zero after it";
        } else {
            EXPECT_EQ(refused, "\"" + path + "\" holds " + std::to_string(c.size) +
                                   " bytes; a BIN parameter file holds 1024 or 4096.");
            EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
        }
    }
    // What cannot be read is refused with the system's reason; a FIFO or a device at once,
    // never waited on.
    ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } unread[] = {{dir / "missing.bin", "No such file or directory"},
                  {dir.Path(), "Is a directory"},
                  {dir / "fifo.bin", "Not a regular file (a FIFO)"},
                  {"/dev/zero", "Not a regular file (a device)"}};
    for (const auto& u : unread) {
        SCOPED_TRACE(u.path);
        image.fill(0xEE);
        // The message is the fixed text, then the quoted path, then the system's reason, so the
        // missing file gives Cannot open file "<dir>/missing.bin". No such file or directory.
        EXPECT_EQ(ReadImportedBinFile(u.path, image), "Cannot open file \"" + u.path + "\". " + u.reason);
        EXPECT_EQ(image[0], 0);
    }
}

TEST(WriteConfigBinFile, ReplacesAFileWholeAndKeepsItWhenTheWriteFails) {
    TempDir dir;
    ConfigMemoryImage image{};
    image[0] = 'R';
    image[4095] = 0x42;
    const std::string path = dir / "out.bin";
    // Three old bytes are there first; the full 4096-byte size and the leading 'R' show that the
    // new image took their place.
    WriteText(path, "old");
    ASSERT_EQ(WriteConfigBinFile(path, image), "");
    const std::string written = ReadText(path);
    ASSERT_EQ(written.size(), 4096u);
    EXPECT_EQ(written.front(), 'R');
    EXPECT_EQ(static_cast<uint8_t>(written.back()), 0x42);
    // Only the file itself is there: the temporary file went into its place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A failure names the file and the system's reason.
    const std::string nowhere = dir / "no/such/folder/out.bin";
    EXPECT_EQ(WriteConfigBinFile(nowhere, image), "Cannot write file \"" + nowhere + "\". No such file or directory");
}

// Records the status text instead of showing it and leaves module identification empty, so the
// shared state runs without a dialog.
class TestState : public MainDialogState {
public:
    using MainDialogState::MainDialogState;
    void SetStatusText(const std::string& text) override { status = text; }
    void IdentifyModule() override {}
    std::string status;
};

TEST(MainDialogState, BusyGuardPortNumberAndPreservedBytes) {
    TempDir dir;
    TestState state({dir / "program/", dir / "data/"});
    // A fresh state starts with byte 511 of m_DepictRowTable at 0xFF and the position table marked
    // valid.
    EXPECT_EQ(state.m_DepictRowTable[511], 0xFF);
    EXPECT_EQ(state.m_bPositionTableValid, 1);

    state.m_strComPort = "COM12";
    // The number comes from the digits after the letters: COM12 gives 12, and a bare COM gives 0.
    EXPECT_EQ(state.ComPortNumber(), 12);
    state.m_strComPort = "COM";
    EXPECT_EQ(state.ComPortNumber(), 0);

    {
        // The first operation sets m_bBusy; while it lives, a second one is not taken, and leaving
        // the scope clears both the busy and the cancel flag.
        const CardOperation operation(state);
        ASSERT_TRUE(operation.Taken());
        const CardOperation change(state);
        EXPECT_FALSE(change.Taken());  // a change meets the running operation
        EXPECT_EQ(state.m_bBusy, 1);
        state.m_bCancelRequested = 1;
    }
    EXPECT_EQ(state.m_bBusy, 0);
    EXPECT_EQ(state.m_bCancelRequested, 0);

    state.m_ConfigImage[1152] = 1;
    state.m_ConfigImage[1247] = 2;
    // The two bytes are copied aside here and put back after the whole image is zeroed, while byte
    // 1248 stays 0.
    state.RefreshPreservedBytes();
    state.m_ConfigImage.fill(0);
    state.RestorePreservedBytes();
    EXPECT_EQ(state.m_ConfigImage[1152], 1);
    EXPECT_EQ(state.m_ConfigImage[1247], 2);
    EXPECT_EQ(state.m_ConfigImage[1248], 0);

    state.m_ConfigImage[3072] = 0x80;
    state.m_ConfigImage[3367] = 0x81;
    state.m_ConfigImage[3368] = 0x01;
    // With these bytes the table counts as valid; changing only byte 3368 from 1 to 2 turns it
    // invalid.
    state.UpdatePositionTableValid();
    EXPECT_EQ(state.m_bPositionTableValid, 1);
    state.m_ConfigImage[3368] = 0x02;
    state.UpdatePositionTableValid();
    EXPECT_EQ(state.m_bPositionTableValid, 0);

    // Status code 212 is turned into its text and passed to SetStatusText, which TestState
    // records.
    state.SetStatusString(212);
    EXPECT_EQ(state.status, "Get system configure parameters successfully !");
}

// A card operation takes its target once: what the settings say later does not move it. An
// exception that ends it releases the busy flag and leaves no "please wait"; the operation
// that kept the cancel flag keeps it.
TEST(CardOperation, TakesItsTargetOnceAndReleasesEverythingOnUnwind) {
    TempDir dir;
    TestState state({dir / "program/", dir / "data/"});
    state.m_nCardAddress = 3;
    state.m_nCommMode = 0;
    state.m_strComPort = "COM5";
    state.m_nBaudRate = 9600;
    {
        // KeepCancel leaves m_bCancelRequested as it is when the operation ends, as the check
        // after the scope shows.
        const CardOperation operation(state, CardOperation::AtEnd::KeepCancel);
        ASSERT_TRUE(operation.Taken());
        state.m_nCardAddress = 7;
        state.m_strComPort = "COM6";
        state.MarkTargetChanged();
        // Target() keeps what was taken at the start (address 3, COM5 as port 5, and 9600 baud),
        // though the settings now say 7 and COM6.
        const CardTarget target = state.Target();
        EXPECT_EQ(target.address, 3);
        EXPECT_EQ(target.comPort, 5);
        EXPECT_EQ(target.baudRate, 9600);
        EXPECT_FALSE(state.TargetUnchanged(target));
        // Marking the target changed during the operation also sets m_bPagesOfOtherCard.
        EXPECT_EQ(state.m_bPagesOfOtherCard, 1);
        state.m_bCancelRequested = 1;
    }
    // Once the operation ends, Target() follows the settings again and counts as unchanged.
    EXPECT_EQ(state.Target().address, 7);
    EXPECT_TRUE(state.TargetUnchanged(state.Target()));
    EXPECT_EQ(state.m_bCancelRequested, 1);

    // Status 214 is shown before the failing operation, and the unwind replaces it with
    // kStoppedByError.
    state.SetStatusString(214);
    EXPECT_THROW(
        {
            const CardOperation operation(state);
            const ChangeSend changeSend(state);
            EXPECT_EQ(state.m_bExplicitSend, 0);
            throw std::runtime_error("failed halfway");
        },
        std::runtime_error);
    // The throw ends both guards. Busy is released, m_bExplicitSend is back at 1 after ChangeSend
    // held it at 0, and the default end clears the cancel flag.
    EXPECT_EQ(state.m_bBusy, 0);
    EXPECT_EQ(state.m_bExplicitSend, 1);
    EXPECT_EQ(state.m_bCancelRequested, 0);
    EXPECT_EQ(state.status, CardOperation::kStoppedByError);
    const CardOperation next(state);
    EXPECT_TRUE(next.Taken());
}

}  // namespace
