// simcard: serves a simulated transmitting card until ended (Ctrl-C), so that the card
// control and the configuration tool can be tried without a card: on loopback TCP and on a
// pseudo-terminal that the registry's serial port list names as a COM port.
//
//   simcard [--tcp-port N] [--com N] [--baud B] [--address A] [--no-params]
//           [--firmware TEXT]
//
//   --tcp-port  the TCP port on 127.0.0.1 (default 8055, the tool's default LAN port;
//               0 takes any free port)
//   --com       the COM number the pseudo-terminal gets (default 9); 0 serves no serial side
//   --baud      the only baud rate at which the card answers on the serial side (115200)
//   --address   the card's address (1)
//   --no-params the card holds no valid parameter block, as a new card
//   --firmware  the text of the firmware version reply
//
// Exit status: 0 ended by a signal, 2 wrong usage, 3 the card could not start.

#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "platform/core/registry.h"
#include "platform/io/serial_port_names.h"
#include "testsupport/simulated_card.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "Usage: simcard [--tcp-port N] [--com N] [--baud B] [--address A] [--no-params] "
                 "[--firmware TEXT]\n");
    return 2;
}

bool ReadNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && value >= low && value <= high;
}

struct Options {
    long tcpPort = 8055;
    long com = 9;
    long baud = 115200;
    long address = 1;
    bool noParams = false;
    std::string firmware = "SIMCARD PLD15MCU13";
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-params") {
            options.noParams = true;
        } else if (arg == "--tcp-port" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 65535, options.tcpPort)) return false;
        } else if (arg == "--com" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 255, options.com)) return false;
        } else if (arg == "--baud" && hasValue) {
            if (!ReadNumber(argv[++i], 50, 4000000, options.baud)) return false;
        } else if (arg == "--address" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 255, options.address)) return false;
        } else if (arg == "--firmware" && hasValue) {
            options.firmware = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) return Usage();

    // Ctrl-C and SIGTERM are taken by sigwait below, whenever they come: blocked before the
    // card's threads start (they inherit the mask), so none of them can take one instead.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    testsupport::SimulatedCard card(static_cast<uint8_t>(options.address));
    card.SetFirmwareVersion(options.firmware);
    if (options.noParams) {
        // Without the "RT" marker the card holds no valid parameter block.
        auto image = card.StoredImage();
        image[128] = image[129] = 0;
        card.SetStoredImage(image);
        card.SetWorkingImage(image);
    }

    const std::string comName = "COM" + std::to_string(options.com);
    try {
        const uint16_t port = card.StartTcp(static_cast<uint16_t>(options.tcpPort));
        std::printf("Simulated card %ld answers on TCP 127.0.0.1:%u\n", options.address, port);
        if (options.com > 0) {
            const std::string device = card.StartSerial(static_cast<int>(options.baud));
            platform::Registry registry(platform::RegRoot::LocalMachine);
            if (!registry.OpenKey(platform::kSerialCommKey, true)) throw std::runtime_error("no registry key");
            registry.WriteString(comName, device);
            std::printf("and on serial port %s (%s) at %ld baud\n", comName.c_str(), device.c_str(), options.baud);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The simulated card could not start: %s\n", error.what());
        return 3;
    }
    std::printf("Ctrl-C ends it.\n");
    std::fflush(stdout);

    int taken = 0;
    sigwait(&stopSignals, &taken);

    if (options.com > 0) {
        platform::Registry registry(platform::RegRoot::LocalMachine);
        if (registry.OpenKey(platform::kSerialCommKey, false)) registry.DeleteValue(comName);
    }
    card.Stop();
    return 0;
}
