#include "signsoft/jobs/comm_thread.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>

#include "inflate_check.h"
#include "job_test_support.h"
#include "platform/gdi/bmp_file.h"
#include "platform/io/gprs_server.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/gprs_service.h"
#include "signsoft/comm/sign_commands.h"
#include "signsoft/jobs/emb_file.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/schedule/rdf_objects.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/loopback_server.h"
#include "testsupport/page_stream_walker.h"
#include "testsupport/play_list_reader.h"

namespace fs = std::filesystem;
using jobtest::Bytes;
using jobtest::JobEnvironment;
using jobtest::ModemRig;
using jobtest::RecordingWindow;
using jobtest::RunToEnd;
using jobtest::SignPeer;

namespace {

// A message of three pages: text, a page break, two letters, a page break, more text.
std::string WriteThreePageMessage(const std::string& path) {
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 9;
    model.PageProperties.Width = 48;
    model.PageProperties.Height = 16;
    model.PageProperties.BackColor = 0x000080;
    auto text = [&](const std::u16string& s) {
        for (char16_t ch : s) model.Buffer().Store(ch);
    };
    text(u"Hello");
    model.Buffer().Store(qvcell::kPageBreak);
    text(u"AB");
    model.Buffer().Store(qvcell::kPageBreak);
    text(u"Wy 42");
    qvt::SaveToFile(model, path);
    return path;
}

// The page streams the command-line compiler makes of a message.
std::vector<Bytes> QvtcPages(const std::string& message, const std::string& outDir) {
    const std::string command = std::string(QVTC_PROGRAM) + " --color-type " + std::to_string(SignColorType.load()) +
                                " '" + message + "' '" + outDir + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<Bytes> pages;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04d.page", i);
        if (!fs::exists(outDir + name)) break;
        pages.push_back(platform::ReadFileBytes(outDir + name));
    }
    return pages;
}

uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Checks one page file against the page qvtc made of it.
void ExpectPageFile(const Bytes& emb, const Bytes& expectedPage, int width, int height) {
    ASSERT_GT(emb.size(), kEmbHeaderSize);
    EXPECT_TRUE(std::equal(kEmbMagic.begin(), kEmbMagic.end(), emb.begin()));
    EXPECT_EQ(Le32(emb, 8), 0x01330000u);
    EXPECT_EQ(emb[12] | emb[13] << 8, width);
    EXPECT_EQ(emb[14] | emb[15] << 8, height);
    EXPECT_EQ(Le32(emb, 16), static_cast<uint32_t>(SignColorType.load()));
    EXPECT_EQ(Le32(emb, 20), 0u);
    const Bytes page = jobtest::InflateRaw(Bytes(emb.begin() + kEmbHeaderSize, emb.end()));
    EXPECT_EQ(page, expectedPage);
    EXPECT_NO_THROW(testsupport::PageStreamWalker(page, SignColorType).Walk());
}

enum class Road { Serial, Tcp, Modem };

const char* NameOf(Road road) {
    switch (road) {
    case Road::Serial: return "pseudo-terminal";
    case Road::Tcp: return "TCP";
    default: return "modem";
    }
}

// A send job to one sign, by the registry settings or through a modem entry.
struct SendRig {
    SendRig(Road road, int version) : road(road) {
        testsupport::UseProtocolVersion(version);
        if (road == Road::Modem) {
            modem = std::make_unique<ModemRig>(version);
            server = &modem->AddSign("5551234", 1);
            env.Book.AddRow(modem->Entry("5551234", 1, "Far"));
            env.env.UseTargetGroup("Far");
        } else {
            peer = std::make_unique<SignPeer>(road == Road::Serial ? SignPeer::Serial : SignPeer::Tcp, version);
            server = &peer->server;
            peer->UseAsSettings(env.env);
        }
        job.Book = &env.Book;
    }
    // Runs the job of jobType on document to its end.
    bool Send(int jobType, TSendDocument& document) {
        job.JobType = jobType;
        job.Document = &document;
        return RunToEnd(job, window);
    }
    std::vector<Bytes> Delivered() {
        if (peer) return peer->Delivered();
        auto signs = modem->Signs();
        return signs.empty() ? std::vector<Bytes>{} : signs.back()->Delivered();
    }

    struct Env {
        JobEnvironment env;
        TAddressBook Book;
    } env;
    Road road;
    std::unique_ptr<SignPeer> peer;
    std::unique_ptr<ModemRig> modem;
    testsupport::SignFileServer* server = nullptr;
    TCommThread job;
    RecordingWindow window;
};

std::vector<std::string> SentFiles(const testsupport::SignFileServer& server) {
    std::vector<std::string> names;
    for (const auto& name : server.FileNames())
        if (name[0] != '$' && name != "screen.bmp") names.push_back(name);
    return names;
}

}  // namespace

TEST(TCommThread, SendOfAThreePageMessageArrivesWholeOnEveryRoad) {
    for (Road road : {Road::Serial, Road::Tcp, Road::Modem}) {
        for (int version : {1, 3}) {
            SCOPED_TRACE(std::string(NameOf(road)) + ", version " + std::to_string(version));
            SendRig rig(road, version);
            const std::string message = WriteThreePageMessage(rig.env.env.Path("news.qvt"));
            const std::vector<Bytes> expected = QvtcPages(message, rig.env.env.Path("qvtc"));
            ASSERT_EQ(expected.size(), 3u);
            TTextSendDocument document(message);
            rig.job.JobType = TCommThread::jtSend;
            rig.job.Document = &document;
            ASSERT_TRUE(RunToEnd(rig.job, rig.window));

            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            EXPECT_TRUE(rig.window.closed);
            EXPECT_TRUE(document.Sent());
            if (version >= 3) {
                const auto commands = rig.server->Commands();
                ASSERT_EQ(commands.size(), 2u);
                EXPECT_EQ(commands[0], "clear ");
                EXPECT_EQ(commands[1].rfind("settime ", 0), 0u);
            } else {
                // The sign's directory and free bytes are asked before it is cleared.
                const auto codes = rig.server->ByteCommandCodes();
                ASSERT_GE(codes.size(), 4u);
                EXPECT_EQ(std::string(codes.begin(), codes.begin() + 4), "01AB");
                EXPECT_EQ(rig.server->ClockArguments().size(), 8u);
            }
            EXPECT_EQ(SentFiles(*rig.server),
                      (std::vector<std::string>{"0000.emb", "0001.emb", "0002.emb", "autorun.rdf"}));
            for (int i = 0; i < 3; ++i)
                ExpectPageFile(rig.server->File("000" + std::to_string(i) + ".emb").data, expected[i], 48, 16);
            const auto list = testsupport::ReadPlayList(rig.server->File("autorun.rdf").data);
            EXPECT_EQ(list.FrameNames(), (std::vector<std::string>{"0000.emb", "0001.emb", "0002.emb"}));
            EXPECT_EQ(jobtest::LastPayload(rig.Delivered()), "z");
            if (road == Road::Modem) {
                EXPECT_EQ(rig.modem->Modem().Dialled(), (std::vector<std::string>{"5551234"}));
                EXPECT_EQ(rig.modem->Modem().HangUps(), 1);
                EXPECT_FALSE(ModemConnected);
            }
            EXPECT_FALSE(ActiveCommunication.Held());
        }
    }
}

namespace {

// A picture of a few sign colours.
platform::Bitmap SmallPicture(int width, int height) {
    platform::Bitmap bitmap(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, kPureColors[(x / 4 + y) % 8]);
    return bitmap;
}

// libpng reads the PNG; returns its width and height (0 x 0 when it cannot).
std::pair<int, int> LibpngSize(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {0, 0};
    image.format = PNG_FORMAT_RGB;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {0, 0};
    return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

TRdfNode* AddNode(TRdfNode& parent, const std::string& name, std::unique_ptr<TRdfObject> data) {
    return parent.Add(std::make_unique<TRdfNode>(name, std::move(data)));
}

// A schedule of a three-page message task and a picture task with a PNG and a BMP frame.
std::string WriteSchedule(JobEnvironment& env) {
    const std::string qvt = WriteThreePageMessage(env.Path("text.qvt"));
    const std::string png = env.Path("logo.png");
    SavePngFile(png, SmallPicture(16, 8));
    const std::string bmp = env.Path("Photo.BMP");
    platform::BmpFile::Save(bmp, SmallPicture(12, 6));
    TRdfSchedule s;
    EXPECT_EQ(s.Sources().AddMessage(qvt, false, 0), 0);
    EXPECT_EQ(s.Sources().AddFile(png, false), 1);
    EXPECT_EQ(s.Sources().AddFile(bmp, false), 2);
    auto text = std::make_unique<TRdfTask>();
    text->TaskKind = tkTextPages;
    text->SourceFile = qvt;
    TRdfNode* textTask = AddNode(s.Root(), "News", std::move(text));
    for (int i = 0; i < 3; ++i) {
        auto frame = std::make_unique<TRdfFrame>();
        frame->FrameKind = fkTextPage;
        frame->PageIndex = static_cast<uint16_t>(i);
        AddNode(*textTask, "Frame" + std::to_string(i + 1), std::move(frame));
    }
    TRdfNode* pictures = AddNode(s.Root(), "Pictures", std::make_unique<TRdfTask>());
    for (const std::string& file : {png, bmp}) {
        auto frame = std::make_unique<TRdfFrame>();
        frame->SourceFile = file;
        AddNode(*pictures, "Frame" + file.substr(file.size() - 5), std::move(frame));
    }
    const std::string path = env.Path("show.rdf");
    s.SaveToFile(path);
    return path;
}

}  // namespace

TEST(TCommThread, ImageAndScheduleArriveAsTheirFilesAndPlayList) {
    for (int version : {1, 3}) {
        SCOPED_TRACE(version);
        {
            SendRig rig(Road::Serial, version);
            const std::string bmp = rig.env.env.Path("Image.BMP");
            platform::BmpFile::Save(bmp, SmallPicture(20, 10));
            TImageSendDocument document(bmp);
            rig.job.JobType = TCommThread::jtSend;
            rig.job.Document = &document;
            ASSERT_TRUE(RunToEnd(rig.job, rig.window));
            EXPECT_TRUE(SignErrorList.Empty());
            EXPECT_EQ(SentFiles(*rig.server), (std::vector<std::string>{"0000.png", "autorun.rdf"}));
            EXPECT_EQ(LibpngSize(rig.server->File("0000.png").data), std::make_pair(20, 10));
            const auto list = testsupport::ReadPlayList(rig.server->File("autorun.rdf").data);
            EXPECT_EQ(list.FrameNames(), (std::vector<std::string>{"0000.png"}));
            EXPECT_EQ(testsupport::PlayListU32(list.tasks[0].raw, 40), 20u);
            // The picture was written to a temporary file that is gone again.
            for (const auto& entry : fs::directory_iterator(platform::TempFolder()))
                EXPECT_EQ(entry.path().filename().string().rfind("kvtsend", 0), std::string::npos);
        }
        {
            SendRig rig(Road::Serial, version);
            TScheduleSendDocument document(WriteSchedule(rig.env.env));
            document.BeforeSend();
            const std::vector<Bytes> expected = QvtcPages(rig.env.env.Path("text.qvt"), rig.env.env.Path("qvtc"));
            rig.job.JobType = TCommThread::jtSend;
            rig.job.Document = &document;
            ASSERT_TRUE(RunToEnd(rig.job, rig.window));
            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            EXPECT_EQ(SentFiles(*rig.server), (std::vector<std::string>{"00000000.emb", "00000001.emb", "00000002.emb",
                                                                        "0001.png", "0002.png", "autorun.rdf"}));
            for (int i = 0; i < 3; ++i)
                ExpectPageFile(rig.server->File("0000000" + std::to_string(i) + ".emb").data, expected[i], 48, 16);
            EXPECT_EQ(LibpngSize(rig.server->File("0001.png").data), std::make_pair(16, 8));
            EXPECT_EQ(LibpngSize(rig.server->File("0002.png").data), std::make_pair(12, 6));
            const auto list = testsupport::ReadPlayList(rig.server->File("autorun.rdf").data);
            EXPECT_EQ(list.FrameNames(), (std::vector<std::string>{"00000000.emb", "00000001.emb", "00000002.emb",
                                                                   "0001.png", "0002.png"}));
            EXPECT_TRUE(document.Sent());
            EXPECT_TRUE(document.Schedule()->Sources().GetSource(0)->Sent);
        }
    }
}

// A file may put a frame on the root or in a sequence, and a task in a task: the send goes
// through and the play list holds what a sign can play. A file that can be read only in
// part is not sent at all.
TEST(TCommThread, ASendTakesNodesOutOfPlaceInItsStride) {
    SendRig rig(Road::Serial, 3);
    const std::string path = WriteSchedule(rig.env.env);
    {
        TRdfSchedule s;
        s.LoadFromFile(path);
        const std::string png = s.Sources().GetSource(1)->FileName;
        auto frame = [&](TRdfNode& parent, const std::string& name) {
            auto f = std::make_unique<TRdfFrame>();
            f->SourceFile = png;
            AddNode(parent, name, std::move(f));
        };
        frame(s.Root(), "Stray");
        TRdfNode& pictures = *s.Root().Child(1);
        TRdfNode* inner = AddNode(pictures, "Inner", std::make_unique<TRdfTask>());
        frame(*inner, "InnerFrame");
        TRdfNode* sequence = AddNode(s.Root(), "Sequence1", std::make_unique<TRdfSequence>());
        frame(*sequence, "SequenceFrame");
        s.SaveToFile(path);
    }
    TScheduleSendDocument document(path);
    ASSERT_EQ(document.Schedule()->Root().Count(), 4u);
    document.BeforeSend();
    rig.job.JobType = TCommThread::jtSend;
    rig.job.Document = &document;
    ASSERT_TRUE(RunToEnd(rig.job, rig.window));
    EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
    const auto list = testsupport::ReadPlayList(rig.server->File("autorun.rdf").data);
    EXPECT_EQ(list.FrameNames(), (std::vector<std::string>{"00000000.emb", "00000001.emb", "00000002.emb",
                                                           "0001.png", "0002.png"}));
    EXPECT_EQ(list.tasks.size(), 3u);  // News, Pictures and the empty sequence

    std::vector<uint8_t> damaged = platform::ReadFileBytes(path);
    damaged.resize(damaged.size() - 2);  // the root's end mark
    for (uint8_t b : std::vector<uint8_t>{1, 0, 'X', 9, 0, 0, 0}) damaged.push_back(b);
    platform::WriteFileAtomically(path, damaged);
    try {
        TScheduleSendDocument partial(path);
        ADD_FAILURE() << "loaded";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Bad .rdf file format. Unknown node kind 9.");
    }
}

namespace {

// A message of one page of the given size.
std::string WriteMessageOfSize(const std::string& path, int32_t width, int32_t height) {
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 9;
    model.PageProperties.Width = width;
    model.PageProperties.Height = height;
    for (char16_t ch : std::u16string(u"Hi")) model.Buffer().Store(ch);
    qvt::SaveToFile(model, path);
    return path;
}

// What a sign holds and was told, to compare before and after a send.
struct SignState {
    std::vector<std::string> names;
    std::vector<Bytes> data;
    std::vector<std::string> commands, rawCommands;
    std::vector<char> codes;

    explicit SignState(const testsupport::SignFileServer& server)
        : names(server.FileNames()), commands(server.Commands()), rawCommands(server.RawCommands()),
          codes(server.ByteCommandCodes()) {
        for (const std::string& name : names) data.push_back(server.File(name).data);
    }
    bool operator==(const SignState&) const = default;
};

}  // namespace

// A send that would fail on a page, a source or a file it could have checked fails before
// the first command that changes a sign: no clear, no clock, no file; the sign keeps what
// it showed, at every version and for every sign of a group.
TEST(TCommThread, ASendThatCannotBeMadeLeavesTheSignAsItWas) {
    struct Case {
        const char* what;
        // Makes the document; the message names what is wrong.
        std::function<std::unique_ptr<TSendDocument>(JobEnvironment&)> make;
        std::string failure;
    };
    const Case cases[] = {
        {"a page too wide for a page file",
         [](JobEnvironment& env) {
             return std::make_unique<TTextSendDocument>(WriteMessageOfSize(env.Path("wide.qvt"), 70000, 8));
         },
         "The page size 70000 x 8 is not valid for a sign page."},
        {"a page of more area than a page bitmap holds",
         [](JobEnvironment& env) {
             return std::make_unique<TTextSendDocument>(WriteMessageOfSize(env.Path("big.qvt"), 8192, 4096));
         },
         "The page size 8192 x 4096 is not valid for a sign page."},
        {"a schedule whose last source is gone",
         [](JobEnvironment& env) {
             auto document = std::make_unique<TScheduleSendDocument>(WriteSchedule(env));
             document->BeforeSend();
             fs::remove(document->Schedule()->Sources().GetWorkingPath(2));
             return document;
         },
         "Photo"},
        {"a schedule whose message source has a page too wide",
         [](JobEnvironment& env) {
             auto document = std::make_unique<TScheduleSendDocument>(WriteSchedule(env));
             document->BeforeSend();
             WriteMessageOfSize(document->Schedule()->Sources().GetWorkingPath(0), 33000, 16);
             return document;
         },
         "The page size 33000 x 16 is not valid for a sign page."},
    };
    for (int version : {1, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(version) + ": " + c.what);
            SendRig rig(Road::Serial, version);
            rig.server->PutFile("0000.emb", Bytes(40, 3));
            rig.server->PutFile("autorun.rdf", Bytes(20, 4));
            const SignState before(*rig.server);
            auto document = c.make(rig.env.env);
            rig.job.JobType = TCommThread::jtSend;
            rig.job.Document = document.get();
            ASSERT_TRUE(RunToEnd(rig.job, rig.window));
            ASSERT_EQ(SignErrorList.Count(), 1);
            EXPECT_NE(SignErrorList.Lines()[0].find(c.failure), std::string::npos) << SignErrorList.Lines()[0];
            EXPECT_EQ(rig.job.FailedSigns, std::vector<std::string>{"1"});
            EXPECT_TRUE(SignState(*rig.server) == before);
            // Not even the link was opened.
            EXPECT_TRUE(rig.peer->Sign()->RawReceived().empty());
            EXPECT_FALSE(document->Sent());
            EXPECT_FALSE(rig.window.closed);
            EXPECT_EQ(rig.window.Last().State, 2);
        }
    }
    // A group: the first sign is not touched either, and every sign is reported.
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    SignPeer first(SignPeer::Serial, 3, 1);
    SignPeer second(SignPeer::Tcp, 3, 2);
    first.server.PutFile("0000.emb", Bytes(40, 3));
    const SignState before(first.server);
    TAddressBook book;
    book.AddRow(first.Entry("Shop", "Door"));
    book.AddRow(second.Entry("Shop", "Roof"));
    env.UseTargetGroup("Shop");
    TTextSendDocument document(WriteMessageOfSize(env.Path("wide.qvt"), 33000, 16));
    TCommThread job;
    job.Book = &book;
    job.JobType = TCommThread::jtSend;
    job.Document = &document;
    RecordingWindow window;
    ASSERT_TRUE(RunToEnd(job, window));
    EXPECT_EQ(job.FailedSigns, (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(SignErrorList.Count(), 2);
    EXPECT_EQ(SignErrorList.Lines()[1], "Sign#2 (Roof):The page size 33000 x 16 is not valid for a sign page.");
    EXPECT_TRUE(SignState(first.server) == before);
    EXPECT_TRUE(first.Sign()->RawReceived().empty());
    EXPECT_EQ(second.Connections(), 0);
    EXPECT_EQ(window.Last().StatusText, "1 (Door),2 (Roof),");
    EXPECT_EQ(window.Last().SignLine, "Group Shop: 2 of 2 signs failed");
}

namespace {

// What WriteThreePageMessage puts on a sign.
const std::vector<std::string> kThreePageFiles{"0000.emb", "0001.emb", "0002.emb", "autorun.rdf"};

// A sign's disk holding a show before a send: its files and their sizes.
struct ShowOnSign {
    uint32_t disk;
    std::vector<std::pair<std::string, size_t>> files;

    void PutOn(testsupport::SignFileServer& server) const {
        server.SetDiskSize(disk);
        for (const auto& [name, size] : files) server.PutFile(name, Bytes(size, 0x5A));
    }
};

// Runs job (of jobType, sending document) to its end with the signs of entries, all of one
// group of book, as the target signs.
bool RunGroupSend(JobEnvironment& env, TAddressBook& book, const std::vector<TCommSign>& entries, int jobType,
                  TSendDocument& document, TCommThread& job, RecordingWindow& window) {
    for (const TCommSign& entry : entries) book.AddRow(entry);
    env.UseTargetGroup(entries.front().Group);
    job.Book = &book;
    job.JobType = jobType;
    job.Document = &document;
    return RunToEnd(job, window);
}

// The sign's files and the commands that change it are as they were; it was only asked
// for its directory and room ('0' and '1' below version 3, "$ROOT$" read from 3 on).
void ExpectUnchanged(const testsupport::SignFileServer& server, const SignState& before) {
    const SignState after(server);
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.data, before.data);
    EXPECT_EQ(after.commands, before.commands);
    EXPECT_EQ(after.rawCommands, before.rawCommands);
    for (char code : std::vector<char>(after.codes.begin() + before.codes.size(), after.codes.end()))
        EXPECT_TRUE(code == '0' || code == '1') << "the sign was told '" << code << "'";
}

}  // namespace

// The three page files and the play list of WriteThreePageMessage take a sector each on the
// sign's disk: 2048 bytes. A sign that cannot hold them once cleared is left showing what
// it showed, at every version and over both roads; the failure names the sign and the
// bytes. One that can hold them only once cleared gets them.
TEST(TCommThread, ASendThatCannotFitLeavesTheSignAsItWas) {
    struct Case {
        const char* what;
        ShowOnSign show;
        bool fits;
        uint64_t free;  // what the sign has once cleared besides its own "screen.bmp"
    };
    const Case cases[] = {
        {"a picture and its play list on 1500 bytes", {1500, {{"0000.png", 1000}, {"autorun.rdf", 200}}}, false, 1500},
        {"a show of 1200 bytes on 3000", {3000, {{"0000.png", 1000}, {"autorun.rdf", 200}}}, true, 0},
        // A file that is no part of a show is not counted on to go with the clear.
        {"a file of the user's beside the show",
         {3000, {{"0000.png", 1000}, {"keep.txt", 1200}}}, false, 1800},
    };
    for (int version : {1, 2, 3}) {
        for (Road road : {Road::Serial, Road::Tcp}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(NameOf(road)) + ", version " + std::to_string(version) + ": " + c.what);
                SendRig rig(road, version);
                c.show.PutOn(*rig.server);
                const SignState before(*rig.server);
                TTextSendDocument document(WriteThreePageMessage(rig.env.env.Path("news.qvt")));
                ASSERT_TRUE(rig.Send(TCommThread::jtSend, document));
                if (c.fits) {
                    EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
                    EXPECT_EQ(SentFiles(*rig.server),
                              kThreePageFiles);
                    EXPECT_TRUE(document.Sent());
                    continue;
                }
                // The sign's own files stay through a clear.
                const uint64_t free = c.free - rig.server->File("screen.bmp").data.size();
                ASSERT_EQ(SignErrorList.Count(), 1);
                EXPECT_EQ(SignErrorList.Lines()[0], "Sign#1:The message does not fit on sign 1: it needs 2048 bytes, "
                                                    "and the sign has " +
                                                        std::to_string(free) + " bytes free once cleared.");
                ExpectUnchanged(*rig.server, before);
                EXPECT_FALSE(document.Sent());
                EXPECT_FALSE(rig.window.closed);
                EXPECT_FALSE(ActiveCommunication.Held());
            }
        }
    }
}

// Quick Send does not clear the sign: the files it sends have what is free and what the
// files of the same name take. Send on the same sign clears it and fits.
TEST(TCommThread, AQuickSendCountsOnlyTheFilesItReplaces) {
    const ShowOnSign show{2470, {{"0005.png", 1500}, {"autorun.rdf", 200}}};  // and "screen.bmp" of 70
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        {
            SendRig rig(Road::Serial, version);
            show.PutOn(*rig.server);
            const SignState before(*rig.server);
            TTextSendDocument document(WriteThreePageMessage(rig.env.env.Path("news.qvt")));
            ASSERT_TRUE(rig.Send(TCommThread::jtQuickSend, document));
            ASSERT_EQ(SignErrorList.Count(), 1);
            EXPECT_EQ(SignErrorList.Lines()[0],
                      "Sign#1:The message does not fit on sign 1: it needs 2048 bytes, and the sign has 900 bytes "
                      "free counting the files the message replaces.");
            ExpectUnchanged(*rig.server, before);
            EXPECT_FALSE(document.Sent());
        }
        SendRig rig(Road::Serial, version);
        show.PutOn(*rig.server);
        TTextSendDocument document(WriteThreePageMessage(rig.env.env.Path("news.qvt")));
        ASSERT_TRUE(rig.Send(TCommThread::jtSend, document));
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_EQ(SentFiles(*rig.server), kThreePageFiles);
    }
}

// A sign that cannot tell its directory (a listing that cannot be read) is sent to as
// before.
TEST(TCommThread, ASignThatCannotTellItsRoomIsSentToAsBefore) {
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        SendRig rig(Road::Serial, version);
        rig.server->SetDirectoryOverride(Bytes{1, 2, 3}, Bytes{5});
        TTextSendDocument document(WriteThreePageMessage(rig.env.env.Path("news.qvt")));
        ASSERT_TRUE(rig.Send(TCommThread::jtSend, document));
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_EQ(SentFiles(*rig.server), kThreePageFiles);
        EXPECT_TRUE(document.Sent());
    }
}

// Two entries of one group at the same address, one of them too small: each sign is asked
// before its own clear, the other is served, and the report and the window name the sign
// that failed by its name, never the one served after it.
TEST(TCommThread, AGroupSendChecksEachSignAndNamesTheOneThatCannotHoldIt) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(2);
    SignPeer full(SignPeer::Serial, 2, 1);
    SignPeer fine(SignPeer::Tcp, 2, 1);
    ShowOnSign{1070, {{"0000.png", 600}, {"autorun.rdf", 100}}}.PutOn(full.server);  // and "screen.bmp" of 70
    const SignState before(full.server);
    TTextSendDocument document(WriteThreePageMessage(env.Path("news.qvt")));
    TAddressBook book;
    TCommThread job;
    RecordingWindow window;
    ASSERT_TRUE(RunGroupSend(env, book, {full.Entry("GRP", "full"), fine.Entry("GRP", "fine")}, TCommThread::jtSend,
                             document, job, window));
    ExpectUnchanged(full.server, before);
    EXPECT_EQ(SentFiles(fine.server), (std::vector<std::string>{"0000.emb", "0001.emb", "0002.emb", "autorun.rdf"}));
    EXPECT_EQ(job.FailedSigns, std::vector<std::string>{"1"});
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0], "Sign#1 (full):The message does not fit on sign 1 (full): it needs 2048 "
                                        "bytes, and the sign has 1000 bytes free once cleared.");
    EXPECT_EQ(window.Last().State, 2);
    EXPECT_EQ(window.Last().StatusText, "1 (full),");
    EXPECT_EQ(window.Last().SignLine, "Sign #1, full, GRP");
    EXPECT_FALSE(window.closed);
    // One sign lacks the message: a later Quick Send brings it.
    EXPECT_FALSE(document.Sent());
}

TEST(TCommThread, QuickSendOfASentDocumentSendsNothingAndEndsWithY) {
    SendRig rig(Road::Serial, 3);
    TTextSendDocument document(WriteThreePageMessage(rig.env.env.Path("news.qvt")));
    document.MarkSent();
    rig.job.JobType = TCommThread::jtQuickSend;
    rig.job.Document = &document;
    ASSERT_TRUE(RunToEnd(rig.job, rig.window));
    EXPECT_TRUE(SignErrorList.Empty());
    EXPECT_TRUE(rig.window.closed);
    EXPECT_TRUE(SentFiles(*rig.server).empty());
    EXPECT_TRUE(rig.server->Commands().empty());
    EXPECT_EQ(jobtest::LastPayload(rig.Delivered()), "y");
    EXPECT_FALSE(rig.job.DataSent);
}

TEST(TCommThread, GroupWithAFailingSecondSignServesTheOthersAndReportsIt) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    SignPeer first(SignPeer::Serial, 3, 1);
    SignPeer third(SignPeer::Tcp, 3, 3);
    TAddressBook book;
    book.AddRow(first.Entry("Shop", "Door"));
    // A host that refuses every connection.
    TCommSign dead = third.Entry("Shop", "Roof");
    dead.Address = "2";
    {
        platform::TcpListener closed;
        dead.Para2 = std::to_string(closed.Listen("127.0.0.1", 0));
    }
    book.AddRow(dead);
    book.AddRow(third.Entry("Shop", "Hall"));
    env.UseTargetGroup("Shop");
    TTextSendDocument document(WriteThreePageMessage(env.Path("news.qvt")));
    TCommThread job;
    job.Book = &book;
    job.JobType = TCommThread::jtSend;
    job.Document = &document;
    RecordingWindow window;
    ASSERT_TRUE(RunToEnd(job, window));

    EXPECT_EQ(SentFiles(first.server).size(), 4u);
    EXPECT_EQ(SentFiles(third.server).size(), 4u);
    EXPECT_EQ(job.FailedSigns, (std::vector<std::string>{"2"}));
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0], "Sign#2 (Roof):Connect to 127.0.0.1:" + dead.Para2 + " failed: Connection refused");
    // The window stays open with the failed addresses; it was told nothing after that.
    EXPECT_FALSE(window.closed);
    EXPECT_EQ(window.detaches, 1);
    EXPECT_EQ(window.Last().State, 2);
    EXPECT_EQ(window.Last().StatusText, "2 (Roof),");
    // The window's sign line names the sign that failed, not the last one served.
    EXPECT_EQ(window.Last().SignLine, "Sign #2, Roof, Shop");
    bool sawLines = false;
    for (const auto& d : window.shown) sawLines |= d.SignLine == "Sign #2, Roof, Shop";
    EXPECT_TRUE(sawLines);
}

// Quick Send to a group: every sign gets what the first gets, and the document counts as
// sent only once all of them have it; with a sign that failed it stays unsent, so that the
// next Quick Send brings it again.
TEST(TCommThread, QuickSendToAGroupServesEverySignBeforeTheDocumentCountsAsSent) {
    for (bool secondFails : {false, true}) {
        SCOPED_TRACE(secondFails ? "the second sign fails" : "both signs answer");
        JobEnvironment env;
        testsupport::UseProtocolVersion(3);
        SignPeer first(SignPeer::Serial, 3, 1);
        SignPeer second(SignPeer::Tcp, 3, 2);
        if (secondFails) second.server.RefusePackets('E', 1 << 20);
        TTextSendDocument document(WriteThreePageMessage(env.Path("news.qvt")));
        TAddressBook book;
        TCommThread job;
        RecordingWindow window;
        ASSERT_TRUE(RunGroupSend(env, book, {first.Entry("Pair", "Door"), second.Entry("Pair", "Roof")},
                                 TCommThread::jtQuickSend, document, job, window));
        const std::vector<std::string> files{"0000.emb", "0001.emb", "0002.emb", "autorun.rdf"};
        EXPECT_EQ(SentFiles(first.server), files);
        EXPECT_EQ(jobtest::LastPayload(first.Delivered()), "z");
        if (!secondFails) {
            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            EXPECT_EQ(SentFiles(second.server), files);
            EXPECT_EQ(jobtest::LastPayload(second.Delivered()), "z");
            EXPECT_TRUE(window.closed);
            EXPECT_TRUE(document.Sent());
        } else {
            EXPECT_EQ(job.FailedSigns, std::vector<std::string>{"2"});
            EXPECT_TRUE(SentFiles(second.server).empty());
            EXPECT_FALSE(document.Sent());
        }
    }
}

TEST(TCommThread, ModemEntriesSharingANumberAreServedOverOneCall) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    ModemRig modem(3);
    auto& a = modem.AddSign("100", 1);
    auto& b = modem.AddSign("100", 2);
    TAddressBook book;
    book.AddRow(modem.Entry("100", 1, "Road"));
    book.AddRow(modem.Entry("200", 3, "Road"));  // nobody answers
    book.AddRow(modem.Entry("100", 2, "Road"));
    env.UseTargetGroup("Road");
    TTextSendDocument document(WriteThreePageMessage(env.Path("news.qvt")));
    TCommThread job;
    job.Book = &book;
    job.JobType = TCommThread::jtSend;
    job.Document = &document;
    RecordingWindow window;
    ASSERT_TRUE(RunToEnd(job, window));

    EXPECT_EQ(SentFiles(a).size(), 4u);
    EXPECT_EQ(SentFiles(b).size(), 4u);
    // The entries of one number follow each other: one call for both, one for the other.
    EXPECT_EQ(modem.Modem().Dialled(), (std::vector<std::string>{"100", "200"}));
    EXPECT_EQ(modem.Modem().HangUps(), 1);
    // A call that does not connect is a failed sign, with the modem's words.
    EXPECT_EQ(job.FailedSigns, (std::vector<std::string>{"3"}));
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0], "Sign#3:NO CARRIER");
    EXPECT_TRUE(window.Showed("Dialing...NO CARRIER"));
    EXPECT_TRUE(window.Showed("Hanging up...OK"));
    EXPECT_FALSE(ModemConnected);
    EXPECT_FALSE(ActiveCommunication.Held());
}

TEST(TCommThread, ReadJobsServeTheFirstEntryOnly) {
    struct Case {
        int job;
        int version;
    };
    for (const Case& c : {Case{TCommThread::jtReadInfo, 1}, Case{TCommThread::jtReadInfo, 3},
                          Case{TCommThread::jtReadSnapshot, 3}, Case{TCommThread::jtReadBrightness, 3},
                          Case{TCommThread::jtReadMaxBrightness, 3}, Case{TCommThread::jtAdjustTime, 3}}) {
        SCOPED_TRACE("job " + std::to_string(c.job) + ", version " + std::to_string(c.version));
        JobEnvironment env;
        testsupport::UseProtocolVersion(c.version);
        SignPeer first(SignPeer::Serial, c.version, 1);
        SignPeer second(SignPeer::Serial, c.version, 2);
        TAddressBook book;
        book.AddRow(first.Entry("Pair"));
        book.AddRow(second.Entry("Pair"));
        env.UseTargetGroup("Pair");
        env.SetConfig([](platform::Registry& r) {
            r.WriteBool("UseSystemTime", false);
            r.WriteDateTime("Time", platform::EncodeDate(2024, 2, 29) + platform::EncodeTime(13, 5, 9, 0));
        });
        TCommThread job;
        job.Book = &book;
        job.JobType = c.job;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(job, window));
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_TRUE(second.Sign()->Delivered().empty());
        switch (c.job) {
        case TCommThread::jtReadInfo:
            EXPECT_EQ(job.InfoLines, (std::vector<std::string>{"Model: test sign", "Size: 128 x 32"}));
            break;
        case TCommThread::jtReadSnapshot:
            EXPECT_EQ(job.Snapshot.Width(), 2);
            // Stored bottom-up: the first row of the file is the bottom one.
            EXPECT_EQ(job.Snapshot.GetPixel(0, 1), 0x0000FFu);
            EXPECT_EQ(job.Snapshot.GetPixel(0, 0), 0xFF0000u);
            break;
        case TCommThread::jtReadBrightness:
            EXPECT_TRUE(job.BrightnessRead);
            ASSERT_EQ(job.Brightness.size(), 159u);
            EXPECT_EQ(job.Brightness[100], 100);
            break;
        case TCommThread::jtReadMaxBrightness:
            EXPECT_EQ(job.MaxBrightness, 0x352u);
            break;
        case TCommThread::jtAdjustTime:
            EXPECT_EQ(first.server.Commands(), (std::vector<std::string>{"settime 202402291305094"}));
            break;
        }
    }
}

TEST(TCommThread, AdjustTimeSendsNowInPlaceOfAStoredTimeTheSignsClockCannotHold) {
    platform::FixedClock clock(platform::TimePointFromDateTime(platform::EncodeDate(2024, 7, 1) +
                                                                platform::EncodeTime(8, 0, 0, 0)));
    platform::SetCurrentClock(&clock);
    struct Restore {
        ~Restore() { platform::SetCurrentClock(nullptr); }
    } restore;
    struct Case {
        double stored;
        const char* command;
    };
    const Case cases[] = {
        {platform::EncodeDate(3595, 2, 13) + platform::EncodeTime(13, 49, 37, 0), "settime 202407010800001"},
        {platform::EncodeDate(1999, 12, 31), "settime 202407010800001"},
        {platform::EncodeDate(2256, 1, 1), "settime 202407010800001"},
        {std::nan(""), "settime 202407010800001"},
        {platform::EncodeDate(2255, 12, 31) + platform::EncodeTime(23, 59, 59, 0), "settime 225512312359591"},
        {platform::EncodeDate(2000, 1, 1), "settime 200001010000006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SendRig rig(Road::Serial, 3);
        rig.env.env.SetConfig([&](platform::Registry& r) {
            r.WriteBool("UseSystemTime", false);
            r.WriteDateTime("Time", c.stored);
        });
        rig.job.JobType = TCommThread::jtAdjustTime;
        ASSERT_TRUE(RunToEnd(rig.job, rig.window));
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_EQ(rig.server->Commands(), std::vector<std::string>{c.command});
    }
}

TEST(TCommThread, CancelDuringTheTransferIsAUserBreakAndTheWorkerEndsPromptly) {
    SendRig rig(Road::Serial, 3);
    TTextSendDocument document(WriteThreePageMessage(rig.env.env.Path("news.qvt")));
    rig.job.JobType = TCommThread::jtSend;
    rig.job.Document = &document;
    // The user presses Cancel as soon as the first page file is on its way.
    rig.window.onShow = [&](const TJobDisplay& d) {
        if (d.StatusText.rfind("sending file", 0) == 0) rig.job.Cancel();
    };
    DefaultTimeout = 10000;  // a wait for the sign's time-out after the cancel would show
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunToEnd(rig.job, rig.window));
    EXPECT_LT(testsupport::MsSince(start), 5000);
    EXPECT_EQ(rig.job.FailedSigns, (std::vector<std::string>{"1"}));
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0], "Sign#1:User break.");
    EXPECT_FALSE(document.Sent());
    EXPECT_FALSE(rig.server->HasFile("autorun.rdf"));
    EXPECT_FALSE(ActiveCommunication.Held());
}

TEST(TCommThread, ASecondJobWaitsForTheLinkThenRuns) {
    SendRig rig(Road::Serial, 3);
    // Another job holds the link.
    struct HeldLink : TCommunication {
        void Read(void*, int) override {}
        void Write(const void*, int) override {}
    };
    ActiveCommunication.Take(std::make_unique<HeldLink>(), {});
    rig.job.JobType = TCommThread::jtAdjustTime;
    platform::PlainDispatcher dispatcher;
    rig.job.SetWindow(&rig.window);
    rig.job.SleepHook = jobtest::FastSleep;
    ASSERT_TRUE(rig.job.Start());
    EXPECT_FALSE(rig.job.WaitFor(std::chrono::milliseconds(700)));
    EXPECT_TRUE(rig.server->Commands().empty());
    ActiveCommunication.Free();
    ASSERT_TRUE(rig.job.WaitFor(std::chrono::seconds(10)));
    EXPECT_TRUE(SignErrorList.Empty());
    EXPECT_EQ(rig.server->Commands().size(), 1u);
}

// The user cancels a job that waits for the link another job holds: the cancelled job
// ends with "User break.", and the holder's exchange with its sign goes on unbroken.
TEST(TCommThread, ACancelNeverBreaksTheLinkOfAnotherJob) {
    SendRig rig(Road::Serial, 3);
    TCommunication* held = ActiveCommunication.Take(CreateCommunication(nullptr), {});
    held->Open(true);
    rig.job.JobType = TCommThread::jtAdjustTime;
    platform::PlainDispatcher dispatcher;
    rig.job.SetWindow(&rig.window);
    rig.job.SleepHook = jobtest::FastSleep;
    ASSERT_TRUE(rig.job.Start());
    rig.job.Cancel();
    ASSERT_TRUE(rig.job.WaitFor(std::chrono::seconds(10)));
    EXPECT_EQ(SignErrorList.Lines(), std::vector<std::string>{"Sign#1:User break."});
    EXPECT_TRUE(rig.server->Commands().empty());
    // The holder reads the sign's information as if nothing happened; the sign saw no break.
    EXPECT_FALSE(held->UserBreakPending());
    EXPECT_NO_THROW(ReadSignInformation(*held));
    rig.peer->WaitForTheLine();
    for (const auto& frame : rig.peer->Sign()->FramesSeen()) EXPECT_EQ(frame.flags & 0x01, 0);
    ActiveCommunication.Free();
}

namespace {

// A message whose window fails when the job marks it sent.
class FailingMarkDocument : public TTextSendDocument {
public:
    using TTextSendDocument::TTextSendDocument;
    void MarkSent() override { throw std::runtime_error("injected"); }
};

}  // namespace

// An exception thrown into a job (by its window or its document, on the user-interface
// thread) ends the job with nothing held: the link is free, the window was let go and
// offers Close, and the next job runs at once.
TEST(TCommThread, AThrowInsideAJobLeavesNothingHeld) {
    struct Case {
        const char* what;
        bool deadSign;
        bool failingDocument;
        int throwInState;  // the window throws when shown this state
    };
    const Case cases[] = {
        {"the window fails to show a sign's failure", true, false, 2},
        {"the window fails to show the link opening", false, false, 0},
        {"the document fails to be marked sent", false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendRig rig(Road::Tcp, 3);
        if (c.deadSign) rig.env.env.UseTcpSettings(static_cast<uint16_t>(std::stoi(jobtest::RefusingPort())));
        std::unique_ptr<TTextSendDocument> document =
            c.failingDocument ? std::make_unique<FailingMarkDocument>(WriteThreePageMessage(rig.env.env.Path("n.qvt")))
                              : std::make_unique<TTextSendDocument>(WriteThreePageMessage(rig.env.env.Path("n.qvt")));
        rig.job.JobType = TCommThread::jtSend;
        rig.job.Document = document.get();
        bool thrown = false;
        rig.window.onShow = [&](const TJobDisplay& d) {
            if (d.State == c.throwInState && !thrown) {
                thrown = true;
                throw std::runtime_error("injected");
            }
        };
        ASSERT_TRUE(RunToEnd(rig.job, rig.window));
        EXPECT_FALSE(ActiveCommunication.Held());
        EXPECT_GE(rig.window.detaches, 1);
        if (!c.failingDocument) {
            // Not left showing Cancel for a job that is gone: the failure, with Close.
            EXPECT_FALSE(rig.window.closed);
            EXPECT_EQ(rig.window.Last().State, 2);
        }

        // The next command works.
        rig.env.env.UseTcpSettings(rig.peer->Port());
        TCommThread next;
        next.Book = &rig.env.Book;
        next.JobType = TCommThread::jtAdjustTime;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(next, window, 10000)) << "the next job waited for a link left held";
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_TRUE(window.closed);
        EXPECT_FALSE(ActiveCommunication.Held());
    }
}

TEST(TCommThread, SendThroughAGprsTerminalArrivesWholeAndAVanishedOneIsNamed) {
    JobEnvironment env;
    env.Set([](platform::Registry& r) {
        r.WriteInteger("GPRSServicePort", testsupport::FreePort());
        r.WriteString("GPRSServiceAddress", "127.0.0.1");
        r.WriteString("ComPort", "GPRS");
        r.WriteString("GPRSClient", "quay");
        r.WriteInteger("SignAddress", 1);
    });
    ASSERT_TRUE(StartServer());
    struct Stop {
        ~Stop() { StopServer(); }
    } stop;
    for (int version : {1, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        testsupport::UseProtocolVersion(version);
        testsupport::SignFileServer server;
        platform::GprsRegistration reg;
        reg.identifier = "860010";
        reg.textC = "Quay";
        testsupport::SimulatedGprsTerminal terminal(reg, [&](testsupport::SimulatedSign& sign) {
            sign.SetAddress(1);
            sign.SetLineVersion(version);
            server.Attach(sign);
        });
        terminal.Connect("127.0.0.1", RunningServerPort());
        ASSERT_TRUE(testsupport::WaitUntil([] {
            PollClients();
            auto client = FindClient("Quay");
            return client && platform::DTU_IsClientAvailable(client->Handle);
        }));
        TTextSendDocument document(WriteThreePageMessage(env.Path("news.qvt")));
        TCommThread job;
        job.JobType = TCommThread::jtSend;
        job.Document = &document;
        RecordingWindow window;
        ASSERT_TRUE(RunToEnd(job, window));
        EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
        EXPECT_EQ(SentFiles(server), (std::vector<std::string>{"0000.emb", "0001.emb", "0002.emb", "autorun.rdf"}));
        EXPECT_TRUE(document.Sent());
        const uint32_t handle = FindClient("Quay")->Handle;
        terminal.Disconnect();
        // The server notices the drop before the next terminal comes under the same name.
        ASSERT_TRUE(testsupport::WaitUntil([handle] { return !platform::DTU_IsClientAvailable(handle); }));
    }
    // The terminal is gone: the job fails and names it.
    TTextSendDocument document(WriteThreePageMessage(env.Path("news.qvt")));
    TCommThread job;
    job.JobType = TCommThread::jtSend;
    job.Document = &document;
    RecordingWindow window;
    ASSERT_TRUE(RunToEnd(job, window));
    ASSERT_EQ(SignErrorList.Count(), 1);
    EXPECT_EQ(SignErrorList.Lines()[0], "Sign#1:GPRS DTU \"quay\" is unavailable");
    EXPECT_FALSE(document.Sent());
}
