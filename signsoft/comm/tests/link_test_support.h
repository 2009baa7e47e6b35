/*
 * Builds a test fixture that joins a link and a simulated sign over a socket pair, or a
 * pseudo-terminal pair, both set to one protocol version. The constructor selects the version,
 * starts the sign on one end and opens the link on the other. The destructor stops the sign first,
 * then drops the link and sets a null protocol choice reader.
 */
#pragma once
#include <memory>

#include "signsoft/comm/communication.h"
#include "testsupport/sign/protocol_choice.h"
#include "testsupport/sign/simulated_sign.h"
#include "testsupport/sign/socket_comms.h"
#include "testsupport/timing.h"

using testsupport::UseProtocolVersion;
using testsupport::WaitUntil;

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
