// Peers that never stop sending bytes that make no answer: every wait for the peer ends
// after its time-out, as it does when the peer is silent, and Cancel ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "signsoft/base/qvapp_exception.h"
#include "testsupport/loopback_server.h"
#include "testsupport/sign/bounded_wait.h"
#include "transfer_test_support.h"
#include "transport_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The link's read time-out; every wait of the table fails within a few seconds of it.
constexpr int kTimeoutMs = 50;
// Far above the slowest wait of the table, far below for ever.
constexpr auto kBound = std::chrono::seconds(60);
// A trickling peer's gap between bytes, well inside every read's time-out.
constexpr int kTrickleGapMs = 10;
// The bytes of a frame of the largest length: a wait that ends only with such a frame has
// let the trickle hold it.
constexpr size_t kLargestFrameBytes = 5 + 2 + 4096 + 2;

using testsupport::WaitOutcome;

WaitOutcome RunBounded(const std::function<void()>& wait, const std::function<void()>& cancel) {
    return testsupport::RunBounded(wait, cancel, kBound);
}

// The web form of a serial-to-Ethernet box that answers every connection with junk for
// ever: without a line end, or in lines that never end the answer.
struct JunkWebForm {
    explicit JunkWebForm(std::string text)
        : junk(std::move(text)), server([this](platform::TcpSocket& s) {
              for (;;) s.Send(junk.data(), junk.size(), 60000);
          }) {
        port = server.Start("127.0.0.1");
    }
    std::string junk;
    testsupport::LoopbackServer server;
    uint16_t port = 0;
};

enum class Wait {
    Acknowledgement,  // a job's open, then a frame sent and its acknowledgement awaited
    Answer,           // a payload byte of the sign's answer
    AnswerPrefix,     // the answer's "/" and command byte (version 1: sixty passes)
    Ready,            // the ready byte after an answer (version 1)
    BoxAnswer,        // the box's answer to its baud-rate form, never ending a line
    BoxLines,         // the same, in lines that never end the answer
};

const char* NameOf(Wait wait) {
    switch (wait) {
    case Wait::Acknowledgement: return "Acknowledgement";
    case Wait::Answer: return "Answer";
    case Wait::AnswerPrefix: return "AnswerPrefix";
    case Wait::Ready: return "Ready";
    case Wait::BoxAnswer: return "BoxAnswer";
    default: return "BoxLines";
    }
}

enum class Peer {
    Flood,    // junk as fast as the line takes it
    Trickle,  // a frame of the largest length, a byte at a time after its header
};

struct Case {
    TransportKind kind;
    int version;
    Wait wait;
    // Time-out of the version 1 handshakes: short enough that sixty silent passes of the
    // transport's reads end within seconds.
    int handshakeMs = 20;
    Peer peer = Peer::Flood;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (TransportKind kind : {TransportKind::Serial, TransportKind::Tcp, TransportKind::Gprs})
        for (int version : {0, 1, 2, 3})
            for (Wait wait : {Wait::Acknowledgement, Wait::Answer}) cases.push_back({kind, version, wait});
    for (TransportKind kind : {TransportKind::Serial, TransportKind::Tcp, TransportKind::Gprs}) {
        cases.push_back({kind, 1, Wait::AnswerPrefix});
        cases.push_back({kind, 1, Wait::Ready});
    }
    // On the cable the link takes frames for any address, so the junk's frames for another
    // sign below version 2 would be answers: from version 2 on they answer nothing sent.
    for (int version : {2, 3})
        for (Wait wait : {Wait::Acknowledgement, Wait::Answer}) cases.push_back({TransportKind::Jtag, version, wait});
    cases.push_back({TransportKind::Tcp, 3, Wait::BoxAnswer});
    cases.push_back({TransportKind::Tcp, 3, Wait::BoxLines});
    // The trickled frames' head byte is no link's, so the cable's rows hold at every version.
    for (TransportKind kind : {TransportKind::Serial, TransportKind::Tcp, TransportKind::Gprs, TransportKind::Jtag})
        for (int version : {0, 1, 2, 3})
            for (Wait wait : {Wait::Acknowledgement, Wait::Answer})
                cases.push_back({kind, version, wait, 20, Peer::Trickle});
    return cases;
}

bool IsBoxWait(Wait wait) { return wait == Wait::BoxAnswer || wait == Wait::BoxLines; }

class GarbagePeer : public ::testing::TestWithParam<Case> {
protected:
    ScopedSettings settings;
    FastTransferSettings fast{kTimeoutMs};
};

// A link to a sign that sends garbage from now on, with the row's time-outs.
struct GarbageLink {
    GarbageLink(const Case& c, ScopedSettings& settings) : pair(c.kind, c.version, settings) {
        if (auto* gprs = dynamic_cast<TGPRSComms*>(pair.link.get())) gprs->SilenceLimitMs = kTimeoutMs;
        pair.link->HandshakeTimeout = c.handshakeMs;
        if (c.peer == Peer::Trickle)
            pair.sign->SetTrickle(kTrickleGapMs);
        else
            pair.sign->SetGarbage(true);
    }
    TCommunication& Link() { return *pair.link; }
    TransportAndSign pair;
};

// The row's wait, as a job does it on its open link.
void RunWait(Wait wait, TCommunication& link) {
    link.ResetState();
    switch (wait) {
    case Wait::Acknowledgement:
        link.RepeatCount = 1;
        link.WriteBytes("Q", 1);
        link.SendFrame();
        break;
    case Wait::Answer: {
        uint8_t b;
        link.ReadBytes(&b, 1);
        break;
    }
    case Wait::AnswerPrefix: link.WaitReply('Q'); break;
    default: link.WaitReady(); break;
    }
}

std::string BoxJunk(Wait wait) { return wait == Wait::BoxAnswer ? std::string(4096, 'x') : "HTTP/1.1 200 OK\r\n"; }

TEST_P(GarbagePeer, EndsAfterItsTimeoutWithTheTimeoutMessage) {
    const Case c = GetParam();
    if (IsBoxWait(c.wait)) {
        JunkWebForm box(BoxJunk(c.wait));
        settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box.port); });
        TTCPIPComms link("127.0.0.1", 5005);
        const WaitOutcome outcome = RunBounded([&] { link.ChangeTcpBoxBaudRate(9600); }, [&] { link.UserBreak(); });
        EXPECT_FALSE(outcome.held);
        EXPECT_EQ(outcome.code, qeTelvixBaudrateFailure);
        EXPECT_EQ(outcome.message, QvappErrorMessage(qeTelvixBaudrateFailure));
        return;
    }
    GarbageLink garbage(c, settings);
    TCommunication& link = garbage.Link();
    const WaitOutcome outcome = RunBounded(
        [&] {
            // A send opens the link first: its purge meets the garbage too.
            if (c.wait == Wait::Acknowledgement) link.Open(false);
            RunWait(c.wait, link);
        },
        [&] { link.UserBreak(); });
    EXPECT_FALSE(outcome.held);
    EXPECT_EQ(outcome.code, qeTimeout);
    EXPECT_EQ(outcome.message, QvappErrorMessage(qeTimeout));
    EXPECT_GT(garbage.pair.sign->GarbageSent(), 0u);
    if (c.peer == Peer::Trickle) {
        EXPECT_LT(garbage.pair.sign->GarbageSent(), kLargestFrameBytes) << "the wait lasted the whole frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, GarbagePeer, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(info.param.peer == Peer::Trickle ? "Trickle" : "") + NameOf(info.param.kind) + "V" +
           std::to_string(info.param.version) + NameOf(info.param.wait);
});

// Cancel ends each wait at once while the junk comes, however long its time-out.
TEST(GarbagePeerCancel, EndsTheWaitAtOnce) {
    constexpr int kLongMs = 30000;
    constexpr auto kPromptly = std::chrono::seconds(10);
    ScopedSettings settings;
    FastTransferSettings slow{kLongMs};
    std::vector<Case> cases;
    for (TransportKind kind : {TransportKind::Serial, TransportKind::Tcp, TransportKind::Gprs}) {
        cases.push_back({kind, 3, Wait::Acknowledgement, kLongMs});
        cases.push_back({kind, 0, Wait::Answer, kLongMs});
        cases.push_back({kind, 3, Wait::Answer, kLongMs});
        cases.push_back({kind, 1, Wait::Ready, kLongMs});
    }
    cases.push_back({TransportKind::Jtag, 3, Wait::Acknowledgement, kLongMs});
    cases.push_back({TransportKind::Jtag, 3, Wait::Answer, kLongMs});
    cases.push_back({TransportKind::Tcp, 3, Wait::BoxAnswer});
    cases.push_back({TransportKind::Tcp, 3, Wait::BoxLines});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + "V" + std::to_string(c.version) + NameOf(c.wait));
        std::unique_ptr<JunkWebForm> box;
        std::unique_ptr<TTCPIPComms> boxLink;
        std::unique_ptr<GarbageLink> garbage;
        TCommunication* link;
        std::function<bool()> junkFlowing;
        std::function<void()> wait;
        if (IsBoxWait(c.wait)) {
            box = std::make_unique<JunkWebForm>(BoxJunk(c.wait));
            settings.Set([&](platform::Registry& r) { r.WriteInteger("TcpBoxHttpPort", box->port); });
            boxLink = std::make_unique<TTCPIPComms>("127.0.0.1", 5005);
            link = boxLink.get();
            junkFlowing = [&] { return box->server.AcceptedCount() > 0; };
            wait = [&] { boxLink->ChangeTcpBoxBaudRate(9600); };
        } else {
            garbage = std::make_unique<GarbageLink>(c, settings);
            link = &garbage->Link();
            if (auto* gprs = dynamic_cast<TGPRSComms*>(link)) gprs->SilenceLimitMs = kLongMs;
            const size_t before = garbage->pair.sign->GarbageSent();
            junkFlowing = [&, before] { return garbage->pair.sign->GarbageSent() > before + 65536; };
            wait = [&] { RunWait(c.wait, *link); };
        }
        Clock::time_point cancelledAt{};
        std::thread cancel([&] {
            WaitUntil(junkFlowing);
            cancelledAt = Clock::now();
            link->UserBreak();
        });
        const WaitOutcome outcome = RunBounded(wait, [&] { link->UserBreak(); });
        const auto end = Clock::now();
        cancel.join();
        EXPECT_FALSE(outcome.held);
        EXPECT_EQ(outcome.code, qeUserBreak);
        EXPECT_LT(end - cancelledAt, kPromptly);
    }
}

}  // namespace
