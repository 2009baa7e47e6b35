// Each maintenance job against the simulated sign at every protocol version, checked on
// the wire by a reader written apart from the link code, and each failure road.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "job_test_support.h"
#include "platform/core/stream.h"
#include "sign_wire_reader.h"
#include "signsoft/jobs/config_texts.h"
#include "signsoft/jobs/install_thread.h"
#include "testsupport/full_disk.h"

namespace fs = std::filesystem;
using jobtest::B;
using jobtest::Bytes;
using jobtest::JobEnvironment;
using jobtest::Padded;
using jobtest::RecordingWindow;
using jobtest::RunToEnd;
using jobtest::SignPeer;

namespace {

// Bundles one job run against one simulated sign: the rig owns the environment, the peer, the
// address book and the job, so each case builds a fresh rig and nothing carries over from the case
// before.
struct WireRig {
    // The protocol version is set before the peer is used as settings, and the job gets its
    // address book before it runs. The local folder is created here, so read jobs always have an
    // existing target.
    explicit WireRig(int version, SignPeer::Kind kind = SignPeer::Serial) : peer(kind, version, 1) {
        testsupport::UseProtocolVersion(version);
        peer.UseAsSettings(env);
        job.Book = &book;
        folder = env.Path("local");
        fs::create_directories(folder);
    }
    // Returns whether RunToEnd saw the job end. It then waits on the peer, so the bytes Line()
    // parses are read only after the job has finished talking.
    bool Run(int jobType) {
        job.JobType = jobType;
        const bool ended = RunToEnd(job, window);
        peer.WaitForTheLine();
        return ended;
    }
    // Gives the status text only when the last display has State 2 and an empty string otherwise,
    // so "" means the run did not end in that state.
    std::string Failure() const { return window.Last().State == 2 ? window.Last().StatusText : std::string(); }
    // Parses everything the simulated sign received with the separate wire reader, using the rules
    // of the given protocol version.
    wire::Line Line(int version) { return wire::Read(peer.Sign()->RawReceived(), version); }

    JobEnvironment env;
    SignPeer peer;
    TAddressBook book;
    TInstallThread job;
    RecordingWindow window;
    std::string folder;
};

// Joins the parts in the order given; an empty list gives empty bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Builds a 'D' command: the letter, the text length as two bytes low byte first, then the text.
// For kTemperature, 24 characters, the bytes are 'D', 24, 0, then the 24 characters.
Bytes D(const std::string& text) {
    return Cat({B("D"), Bytes{uint8_t(text.size()), uint8_t(text.size() >> 8)}, B(text)});
}

// One file the version 3 reader saw opened: its name, its mode ('W' written, 'R' read) and, for
// written files, its expected contents.
struct FileOnWire {
    std::string name;
    char mode;
    std::string text;  // written files only
};

// Expected wire traffic for one job type, in the byte-command form below version 3 and the file
// form at version 3. Empty messages or files mean nothing of that kind is expected.
struct JobCase {
    const char* what;
    int job;
    std::function<void(WireRig&)> setup;
    std::vector<Bytes> messages;      // versions 0-2: byte commands, closing frame left out
    std::vector<FileOnWire> files;    // version 3
    std::string loose;                // raw text outside frames
    const char* closeOld;             // closing payload below version 3 ("" none)
    const char* closeNew;             // closing payload at version 3
    std::vector<std::string> statuses;
};

const std::string kTemperature = "temperatureoffset=50\r\n\r\n";
const std::string kBrightness = "brightmode=0\r\nbrightness=255\r\n\r\n";

// Builds the table for the first test. The byte-command list leaves out the closing payload, which
// the test appends from closeOld or closeNew. Here a close of "" means no closing frame at all, as
// for clear memory and restart, which only put loose text on the line.
std::vector<JobCase> Cases() {
    // Gives the sign two files of different sizes, 700 and 3 bytes, for the jobs that read, list,
    // rename or remove them.
    auto signFiles = [](WireRig& r) {
        r.peer.server.PutFile("a.emb", Bytes(700, 5));
        r.peer.server.PutFile("b.emb", Bytes(3, 6));
    };
    return {
        {"configuration", 0, nullptr, {D(ConfigurationText(0, -1))}, {{"$CFG$", 'W', ConfigurationText(0, -1)}},
         "", "", "z", {"Writing configuration..."}},
        {"baud rate", 2, [](WireRig& r) { r.job.BaudRate = 19200; },
         {Cat({B("9"), Bytes{0x00, 0x4B, 0, 0}})},
         {{"$CMD$", 'W', "baud 19200"}, {"$CMD$", 'W', "confirm"}}, "", "z", "z",
         {"Changing baudrate...", "Confirming baudrate..."}},
        {"clear memory", 3, nullptr, {}, {}, "^clear0001", "", "", {"Clearing memory..."}},
        {"power on", 4, nullptr, {D("poweroff=0\r\n\r\n")}, {{"$CFG$", 'W', "poweroff=0\r\n\r\n"}}, "", "", "z",
         {"Turning power ON..."}},
        {"power off", 5, nullptr, {D("poweroff=1\r\n\r\n")}, {{"$CFG$", 'W', "poweroff=1\r\n\r\n"}}, "", "", "z",
         {"Turning power OFF..."}},
        {"restart", 6, nullptr, {}, {}, "^restart0001", "", "", {"Restarting the sign..."}},
        {"send files", 8,
         [](WireRig& r) {
             // The file goes out under its base name only. At version 3 the reader must see
             // "Pic.PNG" written with exactly these 600 bytes.
             platform::WriteFileAtomically(r.folder + "/Pic.PNG", Bytes(600, 'p'));
             r.job.FileNames = {r.folder + "/Pic.PNG"};
         },
         {}, {{"Pic.PNG", 'W', std::string(600, 'p')}}, "", "y", "y",
         {"Transfering Pic.PNG...", "sending file Pic.PNG..."}},
        {"read files", 9,
         [&](WireRig& r) {
             signFiles(r);
             r.job.FileNames = {"a.emb"};
             r.job.LocalFolder = r.folder;
         },
         {Cat({B("2"), Padded("a.emb")})}, {{"a.emb", 'R', ""}}, "", "y", "y", {"Reading a.emb..."}},
        {"read directory", 10, signFiles, {B("0"), B("1"), B("@")}, {{"$ROOT$", 'R', ""}}, "", "y", "y",
         {"Reading directory..."}},
        {"rename", 11,
         [&](WireRig& r) {
             signFiles(r);
             r.job.OldName = "a.emb";
             r.job.NewName = "c.emb";
         },
         {Cat({B("5"), Padded("a.emb"), Padded("c.emb")})},
         {{"$CMD$", 'W', "rename a.emb c.emb"}, {"$ERROR$", 'R', ""}}, "", "y", "y", {"Renaming a.emb to c.emb"}},
        {"remove", 12,
         [&](WireRig& r) {
             signFiles(r);
             r.job.FileNames = {"a.emb", "b.emb"};
         },
         {Cat({B("4"), Padded("a.emb")}), Cat({B("4"), Padded("b.emb")})},
         {{"$CMD$", 'W', "remove a.emb b.emb "}}, "", "y", "y", {"Removing files..."}},
        {"brightness", 13, nullptr, {D(kBrightness)}, {{"$CFG$", 'W', kBrightness}}, "", "y", "y",
         {"Writing Brightness..."}},
        {"temperature offset", 14, nullptr, {D(kTemperature)}, {{"$CFG$", 'W', kTemperature}}, "", "z", "z", {}},
        {"scan-board brightness", 15, nullptr, {}, {{"$CMD$", 'W', "brightness 0128 0 0 0 0 0 0 0 0"}}, "", "y",
         "y", {"Writing Brightness..."}},
    };
}

}  // namespace

// Runs every case over each road: serial at versions 0 to 3 and TCP at 1 and 3. Each run must end
// without a failure, close the window, show its status lines and leave only the expected frames on
// the line.
TEST(TInstallThread, EveryJobPutsTheFormatsBytesOnTheWireAtEveryVersion) {
    struct Road {
        SignPeer::Kind kind;
        std::vector<int> versions;
    };
    // Behind a serial-to-Ethernet box the baud change also goes to the box (tested apart).
    for (const Road& road : {Road{SignPeer::Serial, {0, 1, 2, 3}}, Road{SignPeer::Tcp, {1, 3}}})
    for (const JobCase& c : Cases()) {
        for (int version : road.versions) {
            // The baud-rate job is skipped on TCP only. It still runs over serial at every
            // version.
            if (road.kind == SignPeer::Tcp && c.job == TInstallThread::jtChangeBaudRate) continue;
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version) +
                         (road.kind == SignPeer::Tcp ? ", TCP" : ""));
            WireRig rig(version, road.kind);
            if (c.setup) c.setup(rig);
            ASSERT_TRUE(rig.Run(c.job));
            EXPECT_EQ(rig.Failure(), "");
            EXPECT_TRUE(rig.window.closed);
            for (const std::string& status : c.statuses) {
                // Only the command files of version 3 are confirmed.
                if (status == "Confirming baudrate..." && version < 3) continue;
                EXPECT_TRUE(rig.window.Showed(status)) << status;
            }

            const wire::Line line = rig.Line(version);
            // gtest evaluates the streamed message only when the check fails, so front() is never
            // called on an empty fault list.
            EXPECT_TRUE(line.faults.empty()) << line.faults.front();
            // Every frame the sign received, replies included, must carry address 1 and group 0.
            for (const wire::Frame& f : line.frames) {
                EXPECT_EQ(f.address, 1);
                EXPECT_EQ(f.group, 0);
            }
            // Text outside frames must match exactly, so jobs with "" in loose must send nothing
            // loose at all.
            EXPECT_EQ(line.loose, c.loose);
            std::vector<Bytes> payloads;
            // Below version 3 the payloads are the byte commands in order. They are compared after
            // the send-files header is checked and the closing payload is appended.
            if (version < 3) {
                payloads = wire::Messages(line);
                // Every frame of a byte command goes out whole; version 1 prefixes each with resets.
                for (const wire::Frame& f : wire::Sent(line)) EXPECT_EQ(f.flags & 0x40, 0);
            } else {
                // At version 3 Files also fills payloads. The file checks come first, and payloads
                // must then hold nothing but the closing payload.
                const auto files = wire::Files(line, &payloads);
                ASSERT_EQ(files.size(), c.files.size());
                for (size_t i = 0; i < files.size(); ++i) {
                    EXPECT_TRUE(files[i].faults.empty()) << files[i].faults.front();
                    EXPECT_EQ(files[i].name, c.files[i].name);
                    EXPECT_EQ(files[i].mode, c.files[i].mode);
                    EXPECT_TRUE(files[i].closed);
                    // Text is compared for written files only; read files have no expected
                    // contents in the table.
                    if (files[i].mode == 'W') {
                        EXPECT_EQ(files[i].Text(), c.files[i].text);
                    }
                }
            }
            // The closing payload depends on the version. Configuration, for example, has none
            // below version 3 and "z" at version 3.
            const std::string close = version < 3 ? c.closeOld : c.closeNew;
            std::vector<Bytes> expected = version < 3 ? c.messages : std::vector<Bytes>{};
            if (version < 3 && c.job == 15) expected.clear();  // older signs have no scan boards
            // The send-files message is checked by offset. Byte 0 is '3', byte 1 is 0x1C (28), the
            // name starts at offset 2, the size is at 22, the CRC is at 26, and the data starts at
            // 2 + 28 = 30.
            if (version < 3 && c.job == 8) {
                // '3', the header length, the 28-byte header, the data: checked field by field.
                ASSERT_FALSE(payloads.empty());
                const Bytes m = payloads.front();
                // 630 bytes: 2 leading bytes, the 28-byte header and the 600 bytes of data.
                ASSERT_EQ(m.size(), 2 + 28 + 600u);
                EXPECT_EQ(m[0], '3');
                EXPECT_EQ(m[1], 0x1C);
                EXPECT_EQ(wire::NameOf(m.data() + 2), "Pic.PNG");
                EXPECT_EQ(wire::Le32(m.data() + 22), 600u);
                // The CRC in the header is zlib's crc32 of the 600 data bytes only, starting at
                // offset 30, not of the header.
                EXPECT_EQ(wire::Le32(m.data() + 26), ::crc32(0L, m.data() + 30, 600));
                EXPECT_EQ(Bytes(m.begin() + 30, m.end()), Bytes(600, 'p'));
                // The header message is removed here, because the table lists no byte commands for
                // this job. What remains must be exactly the closing payload.
                payloads.erase(payloads.begin());
            }
            // The closing payload is appended last, since it must follow every other message in
            // order.
            if (!close.empty()) expected.push_back(B(close));
            EXPECT_EQ(payloads, expected);
            // Only requests are counted, never replies. Each copy must have bit 0x40 set, the
            // opposite of the byte-command frames checked above.
            if (version >= 3 && !close.empty()) {
                // The closing frame goes out five times, unacknowledged, with one transaction id.
                int copies = 0;
                for (const wire::Frame& f : line.frames)
                    if (!f.Reply() && f.payload == B(close)) {
                        ++copies;
                        EXPECT_NE(f.flags & 0x40, 0);
                    }
                EXPECT_EQ(copies, 5);
            }
        }
    }
}

namespace {

// A local file that a read job must not lose, and nothing else in the folder after a failure.
void ExpectOnlyTheOldFile(const WireRig& rig) {
    // The old local copy must still hold its two bytes 9, 9. Exactly one entry must be left, so no
    // partial or temporary file remains.
    EXPECT_EQ(platform::ReadFileBytes(rig.folder + "/a.emb"), (Bytes{9, 9}));
    EXPECT_EQ(std::distance(fs::directory_iterator(rig.folder), fs::directory_iterator()), 1);
}

// Sets up a read that would replace a 2-byte local a.emb with the sign's 3000-byte file, so any
// lost or half-written local copy shows up.
void ReadIntoFolderWithAnOldCopy(WireRig& r) {
    platform::WriteFileAtomically(r.folder + "/a.emb", Bytes{9, 9});
    r.peer.server.PutFile("a.emb", Bytes(3000, 5));
    r.job.FileNames = {"a.emb"};
    r.job.LocalFolder = r.folder;
}

}  // namespace

// Each case makes the sign fail in one way. The job must still end, show the expected failure,
// leave its window open and release ActiveCommunication.
TEST(TInstallThread, ASignThatRefusesAnswersShortOrFallsSilentFailsTheJobAndFreesTheLink) {
    struct Case {
        const char* what;
        int job;
        int version;
        std::function<void(WireRig&)> setup;
        std::string failure;
    };
    // A sign that refuses byte commands gives no reason, so those cases all end in this text. The
    // version 3 refusals name the step and the file instead.
    const std::string timeout = "Communication timeout.";
    const Case cases[] = {
        {"configuration refused", 0, 0, [](WireRig& r) { r.peer.server.RefuseByteCommands(1); }, timeout},
        {"configuration refused", 0, 2, [](WireRig& r) { r.peer.server.RefuseByteCommands(1); }, timeout},
        {"power refused", 4, 1, [](WireRig& r) { r.peer.server.RefuseByteCommands(1); }, timeout},
        {"baud rate refused", 2, 2,
         [](WireRig& r) {
             r.job.BaudRate = 19200;
             r.peer.server.RefuseByteCommands(1);
         },
         timeout},
        {"file refused", 8, 1,
         [](WireRig& r) {
             platform::WriteFileAtomically(r.folder + "/new.emb", Bytes(300, 1));
             r.job.FileNames = {r.folder + "/new.emb"};
             r.peer.server.RefuseByteCommands(1);
         },
         "Writing disk failed."},
        {"configuration file not created", 0, 3, [](WireRig& r) { r.peer.server.RefusePackets('E', 1); },
         "Fail to create file. (\"$CFG$\")"},
        {"brightness not written", 13, 3, [](WireRig& r) { r.peer.server.RefusePackets('H', 1); },
         "Fail to write file. (\"$CFG$\")"},
        {"offset not closed", 14, 3, [](WireRig& r) { r.peer.server.RefusePackets('F', 1); },
         "Fail to close file. (\"$CFG$\")"},
        {"sign of an older protocol", 14, 3, [](WireRig& r) { r.peer.Sign()->SetReportedVersion(2); },
         "Protocol unmatched. Please update firmware or select lower protocol version."},
        {"removal not created", 12, 3,
         [](WireRig& r) {
             r.job.FileNames = {"a.emb"};
             r.peer.server.RefusePackets('E', 1);
         },
         "Fail to create file. (\"$CMD$\")"},
        {"read answered with nothing", 9, 3,
         [](WireRig& r) {
             ReadIntoFolderWithAnOldCopy(r);
             r.peer.server.SetReadFault(testsupport::SignFileServer::ReadFault::ZeroCount, 1);
         },
         "Fail to read file. (\"a.emb\")"},
        {"read answered with more than asked", 9, 3,
         [](WireRig& r) {
             ReadIntoFolderWithAnOldCopy(r);
             r.peer.server.SetReadFault(testsupport::SignFileServer::ReadFault::OneMore, 1);
         },
         "Fail to read file. (\"a.emb\")"},
        {"file shorter than its header says", 9, 2,
         [](WireRig& r) {
             ReadIntoFolderWithAnOldCopy(r);
             r.peer.server.ClaimSize("a.emb", 5000);
         },
         timeout},
        {"file shorter than its header says", 9, 0,
         [](WireRig& r) {
             ReadIntoFolderWithAnOldCopy(r);
             r.peer.server.ClaimSize("a.emb", 5000);
         },
         timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(c.version));
        WireRig rig(c.version);
        // DefaultTimeout is a global and is set before setup runs. The silent loop below lowers it
        // to 60.
        DefaultTimeout = 100;
        c.setup(rig);
        ASSERT_TRUE(rig.Run(c.job));
        EXPECT_EQ(rig.Failure(), c.failure);
        EXPECT_FALSE(rig.window.closed);
        EXPECT_FALSE(ActiveCommunication.Held());
        // A failed read must leave the old 2-byte copy as the folder's only file.
        if (c.job == TInstallThread::jtReadFiles) ExpectOnlyTheOldFile(rig);
        // A refused baud change must leave the stored rate at 9600 in the registry.
        if (c.job == TInstallThread::jtChangeBaudRate) {
            platform::Registry registry;
            registry.OpenKeyReadOnly(RegistryRoot);
            EXPECT_EQ(registry.ReadInteger("BaudRate"), 9600);
        }
    }
    // A sign that stops answering in the middle of a read (version 1 waits a minute by its
    // rules and is left out).
    for (int version : {0, 2, 3}) {
        SCOPED_TRACE("silent, version " + std::to_string(version));
        WireRig rig(version);
        // The shorter timeout keeps the silent cases fast.
        DefaultTimeout = 60;
        ReadIntoFolderWithAnOldCopy(rig);
        // The sign goes silent at the first progress display with State 1 and a position above 0,
        // so the read has already begun taking data.
        rig.window.onShow = [&](const TJobDisplay& d) {
            if (d.State == 1 && d.Position > 0) rig.peer.Sign()->SetSilent(true);
        };
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_EQ(rig.Failure(), timeout);
        EXPECT_FALSE(ActiveCommunication.Held());
        ExpectOnlyTheOldFile(rig);
    }
}

// Each read and send job, at each version, is cancelled at its first progress display.
TEST(TInstallThread, CancelInTheMiddleEndsTheJobKeepsLocalFilesAndFreesTheLink) {
    for (int version : {0, 1, 2, 3}) {
        for (int jobType : {TInstallThread::jtReadFiles, TInstallThread::jtSendFiles}) {
            SCOPED_TRACE("job " + std::to_string(jobType) + ", version " + std::to_string(version));
            WireRig rig(version);
            ReadIntoFolderWithAnOldCopy(rig);
            // The file to send lives outside the local folder, so the folder still holds only the
            // old a.emb. The send replaces the file list set up for the read.
            if (jobType == TInstallThread::jtSendFiles) {
                platform::WriteFileAtomically(rig.env.Path("big.emb"), Bytes(6000, 1));
                rig.job.FileNames = {rig.env.Path("big.emb")};
            }
            std::atomic<bool> cancelled{false};
            size_t shownAtCancel = 0;
            // Cancels only once and records how many displays existed then. The job must add none
            // after the cancel.
            rig.window.onShow = [&](const TJobDisplay& d) {
                if (!cancelled && d.State == 1 && d.Position > 0) {
                    cancelled = true;
                    shownAtCancel = rig.window.shown.size();
                    rig.job.Cancel();
                }
            };
            ASSERT_TRUE(rig.Run(jobType));
            ASSERT_TRUE(cancelled);
            // The cancelled job shows nothing more and frees the link for the next one.
            EXPECT_EQ(rig.window.shown.size(), shownAtCancel);
            EXPECT_FALSE(rig.window.closed);
            EXPECT_FALSE(ActiveCommunication.Held());
            ExpectOnlyTheOldFile(rig);
            // The cancelled send must not leave big.emb on the sign.
            EXPECT_FALSE(rig.peer.server.HasFile("big.emb"));
        }
    }
}

TEST(TInstallThread, ReadingAFileTheSignDoesNotHaveKeepsTheLocalCopyAtEveryVersion) {
    // The byte command answers "no such file" with a header length of 0: the local copy
    // must not be replaced by an empty file while the job says all went well.
    for (int version : {0, 1, 2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // The sign is given no a.emb here, so the read must fail with "Failed to open file." at
        // every version.
        WireRig rig(version);
        platform::WriteFileAtomically(rig.folder + "/a.emb", Bytes{9, 9});
        rig.job.FileNames = {"a.emb"};
        rig.job.LocalFolder = rig.folder;
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_EQ(rig.Failure(), "Failed to open file. (\"a.emb\")");
        ExpectOnlyTheOldFile(rig);
        EXPECT_FALSE(ActiveCommunication.Held());
    }
    // An empty file the sign has is read as such.
    for (int version : {1, 3}) {
        WireRig rig(version);
        platform::WriteFileAtomically(rig.folder + "/a.emb", Bytes{9, 9});
        // The sign holds a.emb with no bytes. Unlike the missing file above, this read succeeds
        // and empties the local copy.
        rig.peer.server.PutFile("a.emb", {});
        rig.job.FileNames = {"a.emb"};
        rig.job.LocalFolder = rig.folder;
        ASSERT_TRUE(rig.Run(TInstallThread::jtReadFiles));
        EXPECT_EQ(rig.Failure(), "");
        EXPECT_TRUE(platform::ReadFileBytes(rig.folder + "/a.emb").empty());
    }
}

// A read whose file cannot be written where the user chose (a FIFO or a link to a device in
// its place, a folder of its name, a full disk) ends as a failure that names the file and
// why, every time, and the window stays to show it; the local folder and the sign's files
// are as they were.
TEST(TInstallThread, AReadThatCannotWriteItsFileFailsNamingTheFile) {
    // Each case puts something in the old copy's place; reason is the text the failure must
    // contain.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;  // in place of the old copy
        const char* reason;
        bool fullDisk;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "Not a regular file (a FIFO)", false},
        {"a link to a device", [](const std::string& path) { fs::create_symlink("/dev/full", path); },
         "Not a regular file (a device)", false},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, "Is a directory", false},
        {"a full disk", [](const std::string& path) { platform::WriteFileAtomically(path, Bytes{9, 9}); },
         "File too large", true},
    };
    for (int version : {1, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            WireRig rig(version);
            const std::string path = rig.folder + "/a.emb";
            rig.peer.server.PutFile("a.emb", Bytes(3000, 5));
            rig.peer.server.PutFile("b.emb", Bytes(10, 6));
            // Runs after the sign's files are set up and before the listings are taken, so the
            // before list includes what make created.
            c.make(path);
            rig.job.FileNames = {"a.emb"};
            rig.job.LocalFolder = rig.folder;
            // Snapshots of the sign's file names and the local folder, compared after the run to
            // show that neither changed.
            const auto signFiles = rig.peer.server.FileNames();
            std::vector<std::string> before;
            for (const auto& entry : fs::directory_iterator(rig.folder)) before.push_back(entry.path().string());
            bool ended = false;
            {
                // The full disk is active only inside this block and ends before the checks read
                // the folder.
                std::optional<testsupport::FullDisk> full;
                if (c.fullDisk) full.emplace(1000);
                ended = rig.Run(TInstallThread::jtReadFiles);
            }
            ASSERT_TRUE(ended);
            const std::string failure = rig.Failure();
            // The failure must quote the user's full path, give the reason, and never mention a
            // ".part" file.
            EXPECT_NE(failure.find("\"" + path + "\""), std::string::npos) << failure;
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
            EXPECT_EQ(failure.find(".part"), std::string::npos) << failure;
            EXPECT_FALSE(rig.window.closed);
            std::vector<std::string> after;
            for (const auto& entry : fs::directory_iterator(rig.folder)) after.push_back(entry.path().string());
            EXPECT_EQ(after, before);
            // Only for the full-disk case is the old copy a regular file, so only there are its
            // bytes 9, 9 checked.
            if (c.fullDisk) {
                EXPECT_EQ(platform::ReadFileBytes(path), (Bytes{9, 9}));
            }
            EXPECT_EQ(rig.peer.server.FileNames(), signFiles);
            EXPECT_EQ(rig.peer.server.File("a.emb").data, Bytes(3000, 5));
            // A failed read must send the sign no commands and leave a.emb with its 3000 bytes.
            EXPECT_TRUE(rig.peer.server.Commands().empty());
            EXPECT_FALSE(ActiveCommunication.Held());
        }
    }
}
