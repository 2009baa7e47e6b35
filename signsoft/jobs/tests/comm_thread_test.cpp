#include "signsoft/jobs/comm_thread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "job_test_support.h"
#include "platform/gdi/bmp_file.h"
#include "signsoft/jobs/emb_file.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/schedule/rdf_objects.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/qvt_file.h"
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

// zlib inflates the raw deflate data; the Adler-32 trailer (big-endian) must match.
Bytes InflateRaw(const Bytes& data) {
    EXPECT_GE(data.size(), 4u);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytes::value_type*>(data.data());
    z.avail_in = static_cast<uInt>(data.size() - 4);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    const size_t t = data.size() - 4;
    const uint32_t trailer = uint32_t(data[t]) << 24 | data[t + 1] << 16 | data[t + 2] << 8 | data[t + 3];
    EXPECT_EQ(trailer, adler32(adler32(0, nullptr, 0), out.data(), static_cast<uInt>(out.size())));
    return out;
}

// Checks one page file against the page qvtc made of it.
void ExpectPageFile(const Bytes& emb, const Bytes& expectedPage, int width, int height) {
    ASSERT_GT(emb.size(), kEmbHeaderSize);
    EXPECT_TRUE(std::equal(kEmbMagic.begin(), kEmbMagic.end(), emb.begin()));
    EXPECT_EQ(Le32(emb, 8), 0x01330000u);
    EXPECT_EQ(emb[12] | emb[13] << 8, width);
    EXPECT_EQ(emb[14] | emb[15] << 8, height);
    EXPECT_EQ(Le32(emb, 16), static_cast<uint32_t>(SignColorType.load()));
    EXPECT_EQ(Le32(emb, 20), 0u);
    const Bytes page = InflateRaw(Bytes(emb.begin() + kEmbHeaderSize, emb.end()));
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
                const auto codes = rig.server->ByteCommandCodes();
                ASSERT_GE(codes.size(), 2u);
                EXPECT_EQ(codes[0], 'A');
                EXPECT_EQ(codes[1], 'B');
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
