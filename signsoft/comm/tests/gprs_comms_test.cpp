/*
 * Tests for the GPRS service and the TGPRSComms link over it. Simulated terminals connect to the
 * service on loopback, register an identifier, a name and a phone, and carry a simulated sign that
 * answers frames. The tests call PollClients while waiting on the client list, then check how
 * FindClient resolves a link's name against identifiers, names, phones and connecting addresses.
 * Cases cover reconnects, replacement units, vanished and silent peers, identifier claims from
 * another address, ambiguous and look-alike names, and leaving terminals returning descriptors and
 * threads. Every test runs at protocol version 3 and stops the server afterwards.
 */
#include <gtest/gtest.h>

#include "exception_test_support.h"
#include "platform/io/gprs_server.h"
#include "signsoft/base/qvapp_exception.h"
#include "testsupport/gprs_dead_peer.h"
#include "testsupport/process_resources.h"
#include "transport_test_support.h"

using testsupport::Bytes;

namespace {

// The phone is the identifier with 139 in front, so it differs from the identifier and is a
// separate name to look up, for example 139860010.
platform::GprsRegistration Terminal(const std::string& id, const std::string& name) {
    platform::GprsRegistration reg;
    reg.identifier = id;
    reg.textC = name;
    reg.textE = "139" + id;  // the phone
    return reg;
}

// notHandle lets a caller wait for a new entry under a name that already has one: the wait
// succeeds only once the found client's handle differs, as after a reconnect.
bool PollUntilFound(const std::string& name, uint32_t notHandle = 0) {
    return WaitUntil([&] {
        PollClients();
        auto client = FindClient(name);
        return client && client->Handle != notHandle;
    });
}

// A sign behind a terminal that answers each frame with a one-byte reply.
void AnswerWith(testsupport::SimulatedSign& sign, uint8_t reply) {
    // The reply echoes the frame's first byte after '/', so WaitReply('Q') in Exchange matches it,
    // and the reply byte is what ReadBytes then gets.
    sign.SetHandler([reply](const Bytes& payload) { return std::vector<Bytes>{{'/', payload[0], reply}}; });
}

// One frame to the link's terminal and its reply byte; the link is closed after.
uint8_t Exchange(TGPRSComms& link) {
    // Open raises when the name finds no terminal or more than one, so Close is then skipped;
    // callers that expect this wrap Exchange in MessageOf.
    link.Open(false);
    link.ResetState();
    link.WriteBytes("Q", 1);
    link.SendFrame();
    link.WaitReply('Q');
    uint8_t b = 0;
    link.ReadBytes(&b, 1);
    // Closing makes the next Exchange open again, which is how the reconnect test sees the link
    // move to a new handle.
    link.Close();
    return b;
}

// Waits for the list to hold exactly count entries, polling before each check.
bool PollUntilListed(size_t count) {
    return WaitUntil([&] {
        PollClients();
        return GPRSClients().size() == count;
    });
}

class GprsComms : public ::testing::Test {
protected:
    void SetUp() override { UseProtocolVersion(3); }
    void TearDown() override {
        // Stops the server and clears the protocol choice reader, so neither carries over into the
        // next test.
        StopServer();
        SetProtocolChoiceReader(nullptr);
    }
    ScopedSettings settings;
};

TEST_F(GprsComms, OpeningNeedsTheServiceAndAConnectedTerminal) {
    TGPRSComms link("north");
    // Before the service starts, opening fails with the start-service message; with the service
    // running but no terminal connected, it fails as unavailable.
    EXPECT_EQ(MessageOf([&] { link.Open(false); }), "You should start GPRS service first");
    ScopedGprsService service(settings);
    ASSERT_TRUE(service.started);
    EXPECT_EQ(MessageOf([&] { link.Open(false); }), "GPRS DTU \"north\" is unavailable");
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(GprsComms, ServiceNotifiesListenersAndFindsTerminalsByAnyName) {
    std::vector<int> kinds;
    std::string connected;
    int marker = 0;
    // Listeners are registered under a key pointer and later removed by the same pointer.
    AddListener(
        [&](const TGPRSEvent& e) {
            kinds.push_back(e.Kind);
            if (e.Client) connected = e.Client->TextA;
        },
        &marker);
    AddListener(nullptr, &kinds);  // empty methods are skipped
    {
        ScopedGprsService service(settings);
        ASSERT_TRUE(service.started);
        // StartServer returns true while the service is already running.
        EXPECT_TRUE(StartServer());  // already running
        testsupport::SimulatedGprsTerminal terminal(Terminal("860010", "East"));
        terminal.Connect("127.0.0.1", service.port);
        // Looking up "east" finds the terminal registered as "East", so name lookup ignores case.
        ASSERT_TRUE(PollUntilFound("east"));
        // Text D is the address the terminal connects from.
        for (const char* name : {"EAST", "860010", "139860010", "127.0.0.1"})
            EXPECT_NE(FindClient(name), nullptr) << name;
        EXPECT_EQ(FindClient("west"), nullptr);
        // The entry found by handle is the same one, and its TextA holds the identifier.
        EXPECT_EQ(FindClientByHandle(FindClient("east")->Handle)->TextA, "860010");
        EXPECT_EQ(connected, "860010");
    }
    RemoveListener(&marker);
    RemoveListener(&kinds);
    // The listener saw the start, the connection and the stop, in that order; the listener
    // registered with nullptr added nothing.
    EXPECT_EQ(kinds, (std::vector<int>{gekServerStarted, gekClientConnected, gekServerStopped}));
    EXPECT_FALSE(IsServerRunning());
    // After the service scope ends the server is stopped and its client list is empty.
    EXPECT_TRUE(GPRSClients().empty());
}

TEST_F(GprsComms, NoTerminalNameReachesNoTerminal) {
    // A terminal without a name or phone must not be taken for the link whose terminal
    // the user never chose: the message would go to somebody else's sign.
    ScopedGprsService service(settings);
    platform::GprsRegistration reg;
    reg.identifier = "860015";
    testsupport::SimulatedGprsTerminal terminal(reg);
    terminal.Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("860015"));
    // A connected terminal with an empty name and phone is still not found by the empty name.
    EXPECT_EQ(FindClient(""), nullptr);
    TGPRSComms link("");
    EXPECT_EQ(MessageOf([&] { link.Open(false); }), "GPRS DTU \"\" is unavailable");
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(GprsComms, ServiceThatCannotListenStaysStopped) {
    platform::TcpListener busy;
    // Port 0 takes a free port; the busy listener keeps holding it, so the service cannot listen
    // there.
    const uint16_t port = busy.Listen("127.0.0.1", 0);
    settings.Set([&](platform::Registry& r) {
        r.WriteInteger("GPRSServicePort", port);
        r.WriteString("GPRSServiceAddress", "127.0.0.1");
    });
    EXPECT_FALSE(StartServer());
    EXPECT_FALSE(IsServerRunning());
}

TEST_F(GprsComms, ReconnectedTerminalReplacesItsStaleEntryAndTheLinkFollowsIt) {
    ScopedGprsService service(settings);
    auto setup = [](testsupport::SimulatedSign& sign) { AnswerWith(sign, 0x2A); };
    auto terminal = std::make_unique<testsupport::SimulatedGprsTerminal>(Terminal("860020", "South"), setup);
    terminal->Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("south"));
    // The first handle is kept so the wait below can wait for a different one.
    const uint32_t first = FindClient("south")->Handle;

    TGPRSComms link("south");
    EXPECT_EQ(Exchange(link), 0x2A);

    // The terminal drops off and comes back on a new connection.
    terminal = std::make_unique<testsupport::SimulatedGprsTerminal>(Terminal("860020", "South"), setup);
    terminal->Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("south", first));
    EXPECT_EQ(GPRSClients().size(), 1u);
    // The old handle reports unavailable (0), and only one entry remains.
    EXPECT_EQ(platform::DTU_IsClientAvailable(first), 0);
    EXPECT_EQ(Exchange(link), 0x2A);
    // The link moved to the new handle, and the new terminal's sign got exactly one payload: the
    // second exchange's.
    EXPECT_NE(link.GetClientHandle(), first);
    EXPECT_EQ(terminal->Sign()->Delivered().size(), 1u);
}

TEST_F(GprsComms, AnotherUnitUnderTheSameNameIsFoundOnceTheFirstIsGone) {
    ScopedGprsService service(settings);
    auto first = std::make_unique<testsupport::SimulatedGprsTerminal>(Terminal("860030", "North"),
                                                                      [](testsupport::SimulatedSign&) {});
    first->Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("north"));
    const uint32_t dead = FindClient("north")->Handle;
    // Destroying the first terminal disconnects it; the test waits until its handle is reported
    // unavailable.
    first.reset();
    ASSERT_TRUE(WaitUntil([&] { return !platform::DTU_IsClientAvailable(dead); }));

    // A replacement unit (another identifier) takes the name; the dead entry has left the list.
    testsupport::SimulatedGprsTerminal second(Terminal("860031", "North"), [](testsupport::SimulatedSign&) {});
    second.Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("north", dead));
    EXPECT_EQ(GPRSClients().size(), 1u);
    // The name now finds the replacement unit, with its own identifier.
    EXPECT_EQ(FindClient("north")->TextA, "860031");
}

TEST_F(GprsComms, TerminalThatVanishesMidReadIsReportedUnavailable) {
    ScopedGprsService service(settings);
    testsupport::SimulatedGprsTerminal terminal(Terminal("860030", ""),
                                                [](testsupport::SimulatedSign& s) { s.SetSilent(true); });
    terminal.Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("860030"));
    TGPRSComms link("860030");
    link.Open(false);
    // The drop comes 100 ms into the read.
    std::thread dropper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        terminal.Disconnect();
    });
    uint8_t b;
    EXPECT_EQ(MessageOf([&] { link.Read(&b, 1); }), "GPRS DTU \"860030\" is unavailable");
    dropper.join();
}

// A sign whose network vanished after the program sent it something: its terminal is gone
// (listeners are told, with the address it held) and the sign, reconnecting from its new
// address, is reached there.
TEST_F(GprsComms, ASignWhoseNetworkVanishedMidSendIsGoneAndReachedAtItsNewAddress) {
    // Shortened dead-peer time-outs let the vanished terminal be noticed within the test.
    testsupport::ShortGprsDeadPeerTimeouts shortTimeouts;
    ScopedGprsService service(settings);
    std::vector<std::string> gone;
    AddListener(
        [&](const TGPRSEvent& e) {
            if (e.Kind == gekClientDisconnected) gone.push_back(e.Client->TextD);
        },
        &gone);
    auto answer = [](testsupport::SimulatedSign& s) { AnswerWith(s, 0x2A); };
    testsupport::SimulatedGprsTerminal before(Terminal("860035", "Harbour"), answer);
    // The third argument is the address the terminal appears to connect from; it is later reported
    // as TextD.
    before.Connect("127.0.0.1", service.port, "127.0.0.2");
    ASSERT_TRUE(PollUntilFound("harbour"));
    TGPRSComms link("harbour");
    // A short silence limit makes the exchange with the vanished terminal fail quickly.
    link.SilenceLimitMs = 150;
    before.Vanish();
    // Only the failure is checked, not the text of its message.
    EXPECT_FALSE(MessageOf([&] { Exchange(link); }).empty()) << "no reply";
    EXPECT_TRUE(WaitUntil([&] {
        PollClients();
        return !gone.empty();
    }));
    // The disconnect event carries the address the vanished terminal held.
    EXPECT_EQ(gone, std::vector<std::string>{"127.0.0.2"});
    EXPECT_TRUE(GPRSClients().empty());

    testsupport::SimulatedGprsTerminal after(Terminal("860035", "Harbour"), answer);
    after.Connect("127.0.0.1", service.port, "127.0.0.3");
    ASSERT_TRUE(PollUntilFound("harbour"));
    EXPECT_EQ(FindClient("harbour")->TextD, "127.0.0.3");
    // The same link object reaches the sign at its new address.
    EXPECT_EQ(Exchange(link), 0x2A);
    RemoveListener(&gone);
}

TEST_F(GprsComms, ConnectedButSilentTerminalGivesTheTimeoutCode) {
    ScopedGprsService service(settings);
    testsupport::SimulatedGprsTerminal terminal(Terminal("860040", "Mute"),
                                                [](testsupport::SimulatedSign& s) { s.SetSilent(true); });
    terminal.Connect("127.0.0.1", service.port);
    ASSERT_TRUE(PollUntilFound("mute"));
    TGPRSComms link("mute");
    link.SilenceLimitMs = 150;
    link.Open(false);
    uint8_t b;
    int code = -1;
    try {
        link.Read(&b, 1);
    } catch (const EQvappException& e) {
        code = e.Code();
    }
    // A connected but silent terminal gives qeTimeout, not the unavailable message.
    EXPECT_EQ(code, qeTimeout);
    // The terminal stays listed as available after the time-out.
    EXPECT_NE(platform::DTU_IsClientAvailable(link.GetClientHandle()), 0);
}

TEST_F(GprsComms, TerminalsThatLeaveLeaveTheListAndReturnWhatTheyHeld) {
    ScopedGprsService service(settings);
    int gone = 0;
    AddListener([&](const TGPRSEvent& e) { gone += e.Kind == gekClientDisconnected; }, &gone);
    // Baseline counts, compared again once all terminals have left.
    const int descriptors = testsupport::OpenDescriptorCount();
    const int threads = testsupport::ThreadCount();
    // Each sign sends 64 KiB before its terminal is destroyed, so the terminals leave with data
    // sent on their connections.
    const Bytes data(64 * 1024, 0x55);
    int id = 0;
    // Three rounds of ten terminals, so thirty disconnect events are expected.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<testsupport::SimulatedGprsTerminal>> terminals;
        for (int i = 0; i < 10; ++i) {
            // id keeps counting across rounds, so no identifier repeats.
            terminals.push_back(std::make_unique<testsupport::SimulatedGprsTerminal>(
                Terminal("8610" + std::to_string(id++), ""), [](testsupport::SimulatedSign& s) { s.SetSilent(true); }));
            terminals.back()->Connect("127.0.0.1", service.port);
        }
        ASSERT_TRUE(PollUntilListed(10));
        for (auto& terminal : terminals) terminal->Sign()->SendRaw(data);
        terminals.clear();
        EXPECT_TRUE(PollUntilListed(0)) << GPRSClients().size() << " terminals listed";
    }
    RemoveListener(&gone);
    EXPECT_EQ(gone, 30);
    // The descriptors and threads that were opened must all be returned after the departures.
    EXPECT_TRUE(WaitUntil([&] {
        return testsupport::OpenDescriptorCount() == descriptors && testsupport::ThreadCount() == threads;
    })) << testsupport::OpenDescriptorCount() << " descriptors, " << testsupport::ThreadCount() << " threads";
}

TEST_F(GprsComms, AStrangerClaimingAConnectedSignsIdentifierGetsNothing) {
    ScopedGprsService service(settings);
    std::vector<std::string> refused;
    AddListener(
        [&](const TGPRSEvent& e) {
            // Builds one line from the refused claim's identifier, name and address, plus the
            // address the connected holder has.
            if (e.Kind == gekClaimRefused)
                refused.push_back(e.Client->TextA + " " + e.Client->TextC + " from " + e.Client->TextD + " held at " +
                                  e.HolderAddress);
        },
        &refused);
    testsupport::SimulatedGprsTerminal sign(Terminal("860060", "West"), [](auto& s) { AnswerWith(s, 0x2A); });
    sign.Connect("127.0.0.1", service.port, "127.0.0.1");
    ASSERT_TRUE(PollUntilFound("west"));
    // The stranger registers the same identifier and name as the sign but connects from another
    // address.
    testsupport::SimulatedGprsTerminal stranger(Terminal("860060", "West"), [](auto& s) { AnswerWith(s, 0x66); });
    stranger.Connect("127.0.0.1", service.port, "127.0.0.2");
    // The service drops the stranger's connection.
    EXPECT_TRUE(stranger.WaitDropped());
    PollClients();
    RemoveListener(&refused);
    EXPECT_EQ(refused, std::vector<std::string>{"860060 West from 127.0.0.2 held at 127.0.0.1"}) << "listeners are told";
    TGPRSComms link("west");
    // The link still reaches the sign that first held the identifier, which answers 0x2A; the
    // stranger's sign received nothing.
    EXPECT_EQ(Exchange(link), 0x2A);
    EXPECT_TRUE(stranger.Sign()->Delivered().empty());
    ASSERT_EQ(GPRSClients().size(), 1u);
    EXPECT_EQ(GPRSClients()[0]->TextD, "127.0.0.1") << "the list shows where the sign is";
}

// A name that more than one connected terminal answers to reaches none of them; once only
// one answers, it is reached.
TEST_F(GprsComms, ANameThatMoreThanOneTerminalAnswersToFailsNamingThem) {
    // A row gives the name to look up, two registrations with their connecting addresses, and the
    // expected failure message.
    struct Case {
        const char* name;
        platform::GprsRegistration first, second;
        const char *firstFrom, *secondFrom;
        const char* message;
    };
    const Case cases[] = {
        {"north", Terminal("860070", "North"), Terminal("860071", "North"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"north\" is ambiguous: ID 860070 at 127.0.0.1, ID 860071 at 127.0.0.2"},
        {"860073", Terminal("860072", "860073"), Terminal("860073", "South"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"860073\" is ambiguous: ID 860072 at 127.0.0.1, ID 860073 at 127.0.0.2"},
        {"127.0.0.3", Terminal("860074", "East"), Terminal("860075", "Quay"), "127.0.0.3", "127.0.0.3",
         "GPRS DTU \"127.0.0.3\" is ambiguous: ID 860074 at 127.0.0.3, ID 860075 at 127.0.0.3"},
        // Look-alikes: names and identifiers that differ only by characters that do not show.
        {"Lobby", Terminal("860076", "Lobby"), Terminal("860077", "Lob\u200Bby"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"Lobby\" is ambiguous: ID 860076 at 127.0.0.1, ID 860077 at 127.0.0.2"},
        {"lobby", Terminal("860078", "Lobby"), Terminal("860079", "\u202DLobby\u202C"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"lobby\" is ambiguous: ID 860078 at 127.0.0.1, ID 860079 at 127.0.0.2"},
        {"860080", Terminal("860080", "Pier"), Terminal("860080\u2060", "Quay"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"860080\" is ambiguous: ID 860080 at 127.0.0.1, ID 860080\\u2060 at 127.0.0.2"},
        // A name taken from what a window shows of a look-alike is that name.
        {"\\u202DLobby", Terminal("860081", "Lobby"), Terminal("860082", "\u202DLobby"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"\\u202DLobby\" is ambiguous: ID 860081 at 127.0.0.1, ID 860082 at 127.0.0.2"},
        // Look-alikes that bidirectional controls turn around: U+202E + "ybboL" shows as "Lobby",
        // and U+202E + "2<-ybboL" as "Lobby->2" (a bracket turned around shows mirrored).
        {"Lobby", Terminal("860083", "Lobby"), Terminal("860084", "\u202EybboL"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"Lobby\" is ambiguous: ID 860083 at 127.0.0.1, ID 860084 at 127.0.0.2"},
        {"\\u202EybboL", Terminal("860085", "Lobby"), Terminal("860086", "\u202EybboL"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"\\u202EybboL\" is ambiguous: ID 860085 at 127.0.0.1, ID 860086 at 127.0.0.2"},
        {"lobby->2", Terminal("860087", "Lobby->2"), Terminal("860088", "\u202E2<-ybboL"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"lobby->2\" is ambiguous: ID 860087 at 127.0.0.1, ID 860088 at 127.0.0.2"},
        {"Lobby 1", Terminal("860089", "Lobby 1"), Terminal("860090", "\u200F1 Lobby"), "127.0.0.1", "127.0.0.2",
         "GPRS DTU \"Lobby 1\" is ambiguous: ID 860089 at 127.0.0.1, ID 860090 at 127.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service for each row, so the client list starts empty.
        ScopedGprsService service(settings);
        testsupport::SimulatedGprsTerminal first(c.first, [](auto& s) { AnswerWith(s, 0x01); });
        first.Connect("127.0.0.1", service.port, c.firstFrom);
        // The first terminal must be listed before the second connects.
        ASSERT_TRUE(PollUntilListed(1));
        auto second = std::make_unique<testsupport::SimulatedGprsTerminal>(c.second,
                                                                           [](auto& s) { AnswerWith(s, 0x02); });
        second->Connect("127.0.0.1", service.port, c.secondFrom);
        ASSERT_TRUE(PollUntilListed(2));
        TGPRSComms link(c.name);
        // The ambiguous name leaves the link closed, and neither sign receives a frame.
        EXPECT_EQ(MessageOf([&] { Exchange(link); }), c.message);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_TRUE(first.Sign()->Delivered().empty());
        EXPECT_TRUE(second->Sign()->Delivered().empty());
        // Once the second terminal leaves, the name finds only the first, whose sign answers 0x01.
        second.reset();
        ASSERT_TRUE(PollUntilListed(1));
        EXPECT_EQ(Exchange(link), 0x01);
    }
}

}  // namespace
