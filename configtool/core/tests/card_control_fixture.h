#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/com/tests/server_library.h"
#include "platform/core/registry.h"
#include "platform/io/serial_port_names.h"
#include "testsupport/simulated_card.h"

namespace cfgtest {

// The built card control registered in a private registry folder, and a simulated card
// to talk to over a pseudo-terminal or loopback TCP. A test program that uses it defines
// CARD_CONTROL_LIBRARY as the control library's path and depends on that target; it never
// links the library.
class CardControlFixture : public platform::com::RegisteredServerTest {
protected:
    CardControlFixture() : RegisteredServerTest(LibraryPath()) {}

    static std::string LibraryPath() { return std::filesystem::canonical(CARD_CONTROL_LIBRARY).string(); }

    // Starts the card's serial side and maps "COM<port>" to it; returns port.
    int StartSerialCard(int port = 7, int baudRate = 115200) {
        const std::string device = card_.StartSerial(baudRate);
        platform::Registry registry(platform::RegRoot::LocalMachine);
        EXPECT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
        registry.WriteString("COM" + std::to_string(port), device);
        return port;
    }

    // Starts the card's TCP side on 127.0.0.1; returns its port.
    uint16_t StartTcpCard() { return card_.StartTcp(); }

    testsupport::SimulatedCard card_;
};

}  // namespace cfgtest
