// Job 1 of the maintenance job: firmware through the boot loader, the disk image over the
// JTAG cable or the link, and the fonts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "job_test_support.h"
#include "platform/core/file_time.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/comm/disk_image.h"
#include "signsoft/jobs/install_thread.h"
#include "testsupport/sign/jtag_sign.h"

namespace fs = std::filesystem;
using jobtest::BootRig;
using jobtest::Bytes;
using jobtest::JobEnvironment;
using jobtest::RecordingWindow;
using jobtest::RunToEnd;
using jobtest::SignPeer;

namespace {

Bytes Pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

// A sign font file whose font is called name.
Bytes QvfFont(const std::string& name) {
    Bytes b = {0x89, 'Q', 'V', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&b](const char* tag, const Bytes& data) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
        b.insert(b.end(), tag, tag + 4);
        b.insert(b.end(), data.begin(), data.end());
        for (int i = 0; i < 4; ++i) b.push_back(0);
    };
    std::string text = "FontName";
    text.push_back('\0');
    text += name;
    chunk("FHDR", Bytes(24, 1));
    chunk("tEXt", Bytes(text.begin(), text.end()));
    chunk("FDAT", Pattern(300, static_cast<uint32_t>(name.size())));
    chunk("FEND", {});
    return b;
}

// The font folder of the test's user, made when missing.
std::string FontFolder() {
    fs::create_directories(GetAppDataDir());
    return GetAppDataDir();
}

Bytes PaddedToWords(Bytes bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
}

std::vector<std::string> WriteCommands(size_t size) {
    std::vector<std::string> commands;
    for (size_t at = 0; at < size; at += 512)
        commands.push_back("write " + std::to_string(at / 4) + " " + std::to_string((std::min<size_t>(512, size - at) + 3) / 4));
    return commands;
}

}  // namespace

// The flash holds the file, the last block padded to whole words, and the program command
// announces (size + 255) / 256 blocks. Nothing follows it: the boot loader takes no frames.
TEST(TInstallThread, FirmwareInTheBootLoaderFlashEqualsTheFile) {
    for (size_t size : {0, 1, 511, 512, 5000}) {
        SCOPED_TRACE(size);
        BootRig rig(true);
        const Bytes firmware = Pattern(size, static_cast<uint32_t>(size) + 1);
        WriteFile(rig.job.FirmwareFile, firmware);
        rig.job.UpdateOS = true;
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !rig.loader.ProgramCounts().empty(); }));
        EXPECT_EQ(rig.loader.Flash(), PaddedToWords(firmware));
        std::vector<std::string> expected = WriteCommands(size);
        expected.push_back("program " + std::to_string((size + 255) / 256));
        EXPECT_EQ(rig.loader.Commands(), expected);
        EXPECT_EQ(rig.loader.ProgramCounts(), (std::vector<uint32_t>{static_cast<uint32_t>((size + 255) / 256)}));
        EXPECT_TRUE(rig.window.Showed("Please power on reset the target..."));
        EXPECT_TRUE(rig.window.Showed("sending file qvos.sys..."));
        const Bytes raw = rig.loader.RawReceived();
        const std::string text(raw.begin(), raw.end());
        const size_t program = text.rfind("program ");
        ASSERT_NE(program, std::string::npos);
        EXPECT_EQ(text.find("$DQX>", program), std::string::npos) << "a link frame after the program command";
        EXPECT_EQ(rig.loader.BadMessages(), 0);
    }
}

// The running firmware is asked into programming mode ("iap" with the job's number from
// version 3 on, "!" below); the boot loader then answers the "?" after the user's reset.
TEST(TInstallThread, FirmwareEntersProgrammingModeFirst) {
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        BootRig rig(true, version);
        const Bytes firmware = Pattern(1000, 3);
        WriteFile(rig.job.FirmwareFile, firmware);
        rig.job.UpdateOS = true;
        rig.job.IapNumber = [] { return 0x00ABCDEFu; };
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(rig.window.Showed("Trying to enter programming mode..."));
        if (version >= 3)
            EXPECT_EQ(rig.loader.Firmware().Commands(), (std::vector<std::string>{"iap 00abcdef"}));
        else
            EXPECT_EQ(rig.loader.Firmware().ProgrammingRequests(), 1);
        EXPECT_TRUE(rig.loader.InBootLoader());
        EXPECT_EQ(rig.loader.Flash(), PaddedToWords(firmware));
    }
}

// "resend" sends the block again without counting progress; a "write" with other numbers
// is passed over; noise, bad checksums, long runs and lower-case checksums change nothing.
TEST(TInstallThread, BootLoaderRepliesThatAreNotTheAnswer) {
    BootRig rig(true);
    const Bytes firmware = Pattern(1500, 9);
    WriteFile(rig.job.FirmwareFile, firmware);
    rig.job.UpdateOS = true;
    rig.loader.IgnoreSyncRounds(2);
    rig.loader.ResendWrites(2);
    rig.loader.WrongNumbersFirst(2);
    rig.loader.BadChecksumFirst(3);
    rig.loader.SetNoise(true);
    rig.loader.SetLongRun(5000);
    rig.loader.SetLowerCaseChecksums(true);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Failure(), "");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !rig.loader.ProgramCounts().empty(); }));
    EXPECT_EQ(rig.loader.Flash(), PaddedToWords(firmware));
    EXPECT_EQ(rig.loader.Commands(), (std::vector<std::string>{"write 0 128", "write 0 128", "write 0 128",
                                                                "write 128 128", "write 256 119", "program 6"}));
    // Progress moved by whole blocks only.
    std::vector<int64_t> positions;
    for (const TJobDisplay& d : rig.window.shown)
        if (d.StatusText == "sending file qvos.sys..." && (positions.empty() || positions.back() != d.Position))
            positions.push_back(d.Position);
    EXPECT_EQ(positions, (std::vector<int64_t>{0, 512, 1024, 1500}));
}

TEST(TInstallThread, TenRefusalsFailTheBlockOrTheErase) {
    {
        BootRig rig(true);
        WriteFile(rig.job.FirmwareFile, Pattern(600, 1));
        rig.job.UpdateOS = true;
        rig.loader.ResendWrites(10);
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Failure(), "Failed after retrying 10 times.");
        EXPECT_EQ(rig.loader.Commands(), std::vector<std::string>(10, "write 0 128"));
        EXPECT_TRUE(rig.loader.ProgramCounts().empty());
    }
    {
        BootRig rig(false);
        rig.job.FormatDisk = true;
        rig.loader.ResendErase(10);
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Failure(), "Failed after retrying 10 times.");
        EXPECT_EQ(rig.loader.Commands(), std::vector<std::string>(10, "nand erase 0 1"));
    }
}

// Formatting erases the flash after nine refusals and restarts the sign.
TEST(TInstallThread, FormatErasesTheFlashAndRestarts) {
    BootRig rig(false);
    rig.job.FormatDisk = true;
    rig.loader.ResendErase(9);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Failure(), "");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return rig.loader.Commands().size() == 11; }));
    std::vector<std::string> expected(10, "nand erase 0 1");
    expected.push_back("restart");
    EXPECT_EQ(rig.loader.Commands(), expected);
    EXPECT_TRUE(rig.window.Showed("Formating..."));
    EXPECT_EQ(rig.window.Last().Position, 100);
}

TEST(TInstallThread, CancelWhileWaitingForTheBootLoaderIsAUserBreak) {
    BootRig rig(false);
    rig.job.FormatDisk = true;
    rig.loader.IgnoreSyncRounds(1 << 30);
    rig.window.onShow = [&](const TJobDisplay& d) {
        if (d.StatusText == "Please power on reset the target...") rig.job.Cancel();
    };
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunToEnd(rig.job, rig.window));
    EXPECT_LT(testsupport::MsSince(start), 20000);
    EXPECT_EQ(rig.Failure(), "User break.");
    EXPECT_FALSE(ActiveCommunication.Held());
}

namespace {

// Job 1 on the sign's disk image: over the JTAG cable (with the installer loaded into the
// target first) or over the serial line to a simulated sign.
struct ImageRig {
    explicit ImageRig(bool jtag) {
        testsupport::UseProtocolVersion(3);
        if (jtag) {
            jtagSign = std::make_unique<testsupport::JtagSimulatedSign>(3, 1);
            env.Set([](platform::Registry& r) { r.WriteString("ComPort", "JTAG"); });
            server = &jtagSign->server;
        } else {
            serialSign = std::make_unique<SignPeer>(SignPeer::Serial, 3);
            serialSign->UseAsSettings(env);
            server = &serialSign->server;
        }
        server->SetDiskSize(400 * 512);
        WriteFile(env.Path("boot.bin"), Pattern(1000, 5));
        installer = Pattern(1000, 6);
        WriteFile(env.Path("qvinst.bin"), installer);
        firmware = Pattern(3000, 7);
        WriteFile(env.Path("qvos.sys"), firmware);
        WriteText(env.Path("config.ini"), "[QVOSInstaller]\r\nBootSector=" + env.Path("boot.bin") +
                                              "\r\nOSInstaller=" + env.Path("qvinst.bin") +
                                              "\r\nEBIMemMaps0=0x11223344\r\nEBIMemMaps8=0x55\r\n");
        WriteFile(FontFolder() + "SF7.qvf", QvfFont("SF7"));
        WriteText(FontFolder() + "fontlist.txt", "SF7\r\n");
        job.Book = &book;
        job.JobType = TInstallThread::jtInstall;
        job.ConfigIniPath = env.Path("config.ini");
        job.FirmwareFile = env.Path("qvos.sys");
    }
    ~ImageRig() { jtagSign.reset(); }
    bool Run() { return RunToEnd(job, window); }
    std::string Failure() const { return job.Display().State == 2 ? job.Display().StatusText : std::string(); }
    std::vector<Bytes> Delivered() { return jtagSign ? jtagSign->Sign().Delivered() : serialSign->Delivered(); }

    JobEnvironment env;
    std::unique_ptr<testsupport::JtagSimulatedSign> jtagSign;
    std::unique_ptr<SignPeer> serialSign;
    testsupport::SignFileServer* server = nullptr;
    Bytes installer, firmware;
    TAddressBook book;
    TInstallThread job;
    RecordingWindow window;
};

}  // namespace

// Over the cable: the target is stopped, its memory controller set up, the installer
// copied to 0x20000000 and started there; the sectors the installer then received rebuild
// the image byte for byte.
TEST(TInstallThread, DiskImageOverTheJtagCable) {
    ImageRig rig(true);
    rig.job.FormatDisk = true;
    ASSERT_TRUE(rig.Run());
    ASSERT_EQ(rig.Failure(), "");
    testsupport::SimulatedArmTarget& target = rig.jtagSign->target;
    EXPECT_EQ(target.ReadMemory(0x20000000, rig.installer.size()), rig.installer);
    EXPECT_EQ(target.RunAddresses(), (std::vector<uint32_t>{0x20000000}));
    EXPECT_EQ(target.ReadWord(0xFFFFF124), 0xFFFFFFFFu);
    EXPECT_EQ(target.ReadWord(0xFFE00000), 0x11223344u);
    EXPECT_EQ(target.ReadWord(0xFFE00004), 0x20003101u);
    EXPECT_EQ(target.ReadWord(0xFFE00024), 0x55u);
    EXPECT_EQ(target.ReadWord(0xFFE00020), 1u);
    EXPECT_TRUE(target.Faults().empty());

    TQVFileManager expected(rig.env.Path("config.ini"), FontFolder());
    expected.DiskSize = 400 * 512;
    expected.Build(rig.job.FirmwareFile);
    const auto sectors = rig.server->Sectors();
    ASSERT_EQ(sectors.size(), expected.Buffers.Count() * 8);
    for (size_t i = 0; i < expected.Buffers.Count(); ++i) {
        const TQVOSBuffer& buffer = expected.Buffers.Items(i);
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t n = (buffer.Address - 0x10000000) / 512 + j;
            ASSERT_TRUE(sectors.count(n)) << n;
            EXPECT_TRUE(std::equal(buffer.Data.begin() + j * 512, buffer.Data.begin() + (j + 1) * 512,
                                   sectors.at(n).begin()))
                << "sector " << n;
        }
    }
    EXPECT_TRUE(rig.window.Showed("Preparing the OS installer..."));
    EXPECT_TRUE(rig.window.Showed("Installing QVOS on the sign..."));
    EXPECT_EQ(jobtest::LastPayload(rig.Delivered()), "z");
}

TEST(TInstallThread, DiskImageFailures) {
    {
        // A sector the sign refuses is code 24.
        ImageRig rig(false);
        rig.job.FormatDisk = true;
        rig.server->RefuseSectors(1);
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.Failure(), "Unknown error occured.");
    }
    for (uint32_t sectors : {24u, 2048u}) {
        // A disk the image cannot have fails before any sector is written.
        SCOPED_TRACE(sectors);
        ImageRig rig(false);
        rig.job.FormatDisk = true;
        rig.server->SetDiskSize(sectors * 512);
        ASSERT_TRUE(rig.Run());
        EXPECT_NE(rig.Failure().find(std::to_string(sectors) + " sectors"), std::string::npos) << rig.Failure();
        EXPECT_TRUE(rig.server->Sectors().empty());
    }
    {
        // A missing installer fails before the target is stopped: the sign runs on.
        ImageRig rig(true);
        rig.job.FormatDisk = true;
        fs::remove(rig.env.Path("qvinst.bin"));
        ASSERT_TRUE(rig.Run());
        EXPECT_NE(rig.Failure().find("qvinst.bin"), std::string::npos) << rig.Failure();
        EXPECT_FALSE(rig.jtagSign->target.InDebug());
        EXPECT_EQ(rig.jtagSign->target.ReadWord(0xFFE00020), 0u);
        EXPECT_TRUE(rig.jtagSign->target.RunAddresses().empty());
    }
    for (const char* missing : {"boot.bin", "qvos.sys"}) {
        // A file of the image that cannot be read fails before the target is stopped too.
        SCOPED_TRACE(missing);
        ImageRig rig(true);
        rig.job.FormatDisk = true;
        fs::remove(rig.env.Path(missing));
        ASSERT_TRUE(rig.Run());
        EXPECT_NE(rig.Failure().find(missing), std::string::npos) << rig.Failure();
        EXPECT_FALSE(rig.jtagSign->target.InDebug());
        EXPECT_EQ(rig.jtagSign->target.ReadWord(0xFFE00020), 0u);
        EXPECT_TRUE(rig.jtagSign->target.RunAddresses().empty());
        EXPECT_TRUE(rig.server->Sectors().empty());
    }
}

// A disk too small for the image (firmware, fonts and the system's 25 sectors on 30 sectors
// of 512 bytes): the sign is asked for its disk before it is stopped, and the job fails
// naming the bytes while the sign still runs its show; over the cable the target was
// never halted.
TEST(TInstallThread, ADiskImageTheSignCannotHoldFailsBeforeTheSignIsStopped) {
    for (bool jtag : {true, false}) {
        SCOPED_TRACE(jtag ? "JTAG" : "serial");
        ImageRig rig(jtag);
        rig.job.FormatDisk = true;
        rig.server->SetDiskSize(30 * 512);
        ASSERT_TRUE(rig.Run());
        EXPECT_NE(rig.Failure().find("The disk image needs "), std::string::npos) << rig.Failure();
        EXPECT_NE(rig.Failure().find(" bytes but the sign's disk holds 15360 bytes."), std::string::npos)
            << rig.Failure();
        EXPECT_TRUE(rig.server->Sectors().empty());
        if (jtag) {
            EXPECT_FALSE(rig.jtagSign->target.InDebug());
            EXPECT_EQ(rig.jtagSign->target.ReadWord(0xFFE00020), 0u);
            EXPECT_TRUE(rig.jtagSign->target.RunAddresses().empty());
        }
    }
}

// Without the boot loader the firmware goes as an ordinary file under the name the sign
// gives for its operating system.
TEST(TInstallThread, FirmwareUnderTheSignsOperatingSystemName) {
    ImageRig rig(false);
    rig.job.UpdateOS = true;
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.Failure(), "");
    const auto file = rig.server->File("os.bin");
    EXPECT_EQ(file.data, rig.firmware);
    ASSERT_EQ(file.header.size(), 28u);
    EXPECT_EQ(file.header[12], TQVFile::kSystemAttribute);
    EXPECT_TRUE(rig.window.Showed("Transfering os.bin..."));
    EXPECT_EQ(jobtest::LastPayload(rig.Delivered()), "z");
}

// The lines of "fontlist.txt": a name alone, a file with an extension, "name = absolute
// path", a font whose file holds another font (skipped) and a blank line. "fonts.lst"
// lists what was installed. Both roads send fonts over the link and close the session.
TEST(TInstallThread, FontsFromTheFontList) {
    for (bool bootLoader : {false, true}) {
        SCOPED_TRACE(bootLoader ? "boot-loader road" : "disk-image road");
        ImageRig rig(false);
        const std::string folder = FontFolder();
        WriteFile(folder + "sf7.qvf", QvfFont("SF7"));
        WriteFile(folder + "ss8.bin", QvfFont("ss8"));
        WriteFile(rig.env.Path("big.qvf"), QvfFont("Big"));
        WriteFile(folder + "other.qvf", QvfFont("ANOTHER"));
        WriteText(folder + "fontlist.txt", "sf7\r\nss8.bin\r\nBig = " + rig.env.Path("big.qvf") + "\r\n\r\nother\r\n");
        rig.job.BootLoader = bootLoader;
        rig.job.UpdateFonts = true;
        ASSERT_TRUE(rig.Run());
        ASSERT_EQ(rig.Failure(), "");
        EXPECT_EQ(rig.server->File("SF7.qvf").data, QvfFont("SF7"));
        EXPECT_EQ(rig.server->File("SS8.qvf").data, QvfFont("ss8"));
        EXPECT_EQ(rig.server->File("BIG.qvf").data, QvfFont("Big"));
        EXPECT_FALSE(rig.server->HasFile("OTHER.qvf"));
        const auto list = rig.server->File("fonts.lst");
        EXPECT_EQ(std::string(list.data.begin(), list.data.end()), "SF7\r\nSS8\r\nBIG\r\n");
        ASSERT_EQ(list.header.size(), 28u);
        EXPECT_EQ(list.header[12], TQVFile::kSystemAttribute);
        platform::FileTime written;
        ASSERT_TRUE(platform::GetFileWriteTime(folder + "fontlist.txt", written));
        TQVFileTime time;
        time.SetFromFileTime(written);
        uint8_t packed[5];
        time.SaveTo(packed);
        EXPECT_TRUE(std::equal(packed, packed + 5, list.header.begin() + 13));
        EXPECT_TRUE(rig.window.Showed("Installing fonts..."));
        EXPECT_TRUE(rig.window.Showed("Transfering fonts.lst..."));
        EXPECT_EQ(jobtest::LastPayload(rig.Delivered()), "z");
    }
}

// The job reads the lines of "fontlist.txt" as the install dialog shows them: a lone CR
// ends a line too.
TEST(TInstallThread, FontListLinesEndAsTheDialogReadsThem) {
    ImageRig rig(false);
    const std::string folder = FontFolder();
    WriteFile(folder + "SS8.qvf", QvfFont("SS8"));
    WriteFile(folder + "BIG.qvf", QvfFont("BIG"));
    WriteText(folder + "fontlist.txt", "SF7\rSS8\nBIG\r\n");
    rig.job.UpdateFonts = true;
    ASSERT_TRUE(rig.Run());
    ASSERT_EQ(rig.Failure(), "");
    const auto list = rig.server->File("fonts.lst");
    EXPECT_EQ(std::string(list.data.begin(), list.data.end()), "SF7\r\nSS8\r\nBIG\r\n");
}

TEST(TInstallThread, FontListFailures) {
    struct Case {
        const char* what;
        std::string list;
        std::string expected;  // a part of the failure
    };
    const Case cases[] = {
        // The sign's names have 12 characters: a cut name could meet another font's.
        {"a name too long for the sign", "SF7\r\nLONGNAME9\r\n", "Line 2 of fontlist.txt"},
        {"a missing font file", "SF7\r\nMISSING\r\n", "MISSING.qvf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRig rig(false);
        WriteFile(FontFolder() + "LONGNAME9.qvf", QvfFont("LONGNAME9"));
        WriteText(FontFolder() + "fontlist.txt", c.list);
        rig.job.UpdateFonts = true;
        ASSERT_TRUE(rig.Run());
        EXPECT_NE(rig.Failure().find(c.expected), std::string::npos) << rig.Failure();
        EXPECT_FALSE(rig.server->HasFile("fonts.lst"));
        // Every font is checked before the first goes: not even the good one on line 1.
        EXPECT_FALSE(rig.server->HasFile("SF7.qvf"));
        EXPECT_TRUE(rig.server->Commands().empty());
    }
}

// A firmware file that cannot be read fails before the sign is asked into programming mode:
// the sign's firmware runs on and its boot loader was never reached.
TEST(TInstallThread, AnUnreadableFirmwareFileLeavesTheSignRunning) {
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        BootRig rig(true, version);
        rig.job.UpdateOS = true;
        rig.job.IapNumber = [] { return 0x00ABCDEFu; };
        ASSERT_TRUE(rig.Run());
        EXPECT_NE(rig.Failure().find("qvos.sys"), std::string::npos) << rig.Failure();
        EXPECT_TRUE(rig.loader.Firmware().Commands().empty());
        EXPECT_EQ(rig.loader.Firmware().ProgrammingRequests(), 0);
        EXPECT_FALSE(rig.loader.InBootLoader());
        EXPECT_TRUE(rig.loader.Flash().empty());
    }
}
