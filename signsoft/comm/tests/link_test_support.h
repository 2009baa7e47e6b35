#pragma once
#include <chrono>
#include <memory>
#include <thread>

#include "signsoft/comm/communication.h"
#include "testsupport/sign/simulated_sign.h"
#include "testsupport/sign/socket_comms.h"

// Makes every link opened by a test use the given protocol version.
inline void UseProtocolVersion(int version) {
    SetProtocolChoiceReader([version] {
        StoredProtocolChoice stored;
        stored.rootOpened = true;
        stored.softwareVersion = stored.programStamp;
        stored.protocol = version;
        return stored;
    });
}

// Polls until pred holds or timeoutMs passes; returns the last answer of pred.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A link on one end of a socket pair and the simulated sign on the other.
struct LinkAndSign {
    explicit LinkAndSign(int version, bool reset = false, bool pseudoTerminal = false) {
        UseProtocolVersion(version);
        auto [signEnd, linkEnd] =
            pseudoTerminal ? testsupport::MakePseudoTerminalPair() : testsupport::MakeSocketPair();
        sign = std::make_unique<testsupport::SimulatedSign>(signEnd);
        sign->SetLineVersion(version);
        sign->Start();
        link = std::make_unique<testsupport::TSocketComms>(linkEnd);
        link->DrainQuietMs = 2;
        link->Open(reset);
    }
    ~LinkAndSign() {
        sign->Stop();
        link.reset();
        SetProtocolChoiceReader(nullptr);
    }

    std::unique_ptr<testsupport::SimulatedSign> sign;
    std::unique_ptr<testsupport::TSocketComms> link;
};
