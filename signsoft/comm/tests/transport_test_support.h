/*
 * Test scaffolding that opens one of the program's transports against a simulated sign, with its
 * settings kept out of the real configuration. ScopedSettings points the registry at a private
 * temporary folder through an environment variable and offers a writer for its root key.
 * ScopedGprsService uses that writer to put the GPRS server on a free loopback port.
 * TransportAndSign selects the protocol version, builds the far end for the chosen TransportKind,
 * creates the matching TCommunication and opens it, leaving a link and a sign pointer for the
 * test. Its destructor tears down the link before the far end.
 */
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "link_test_support.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "signsoft/comm/gprs_service.h"
#include "signsoft/comm/ice_comms.h"
#include "signsoft/comm/transports.h"
#include "testsupport/loopback_server.h"
#include "testsupport/pty_pair.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/sign/jtag_sign.h"
#include "testsupport/sign/sign_endpoints.h"

// Settings of the test live in a private folder; every host is loopback.
class ScopedSettings {
public:
    // dir_ is declared before environment_, so it already holds the folder when the environment
    // variable is set to it.
    ScopedSettings() : dir_(platform::CreatePrivateTempFolder("comm-settings")), environment_("LEDSUITE_REGISTRY_DIR", dir_) {}
    ~ScopedSettings() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }

    template <typename Write>
    void Set(Write write) {
        // Each call opens its own registry on RegistryRoot and hands it to the callback, which
        // writes what the test needs before the code under test reads it.
        platform::Registry registry;
        registry.OpenKey(RegistryRoot, true);
        write(registry);
    }

private:
    std::string dir_;
    testsupport::ScopedEnvironment environment_;
};

// Runs the GPRS service on a free loopback port for the life of the object.
class ScopedGprsService {
public:
    explicit ScopedGprsService(ScopedSettings& settings) {
        settings.Set([](platform::Registry& r) {
            // The port is chosen as free at this moment and written to the settings before the
            // server starts.
            r.WriteInteger("GPRSServicePort", testsupport::FreePort());
            r.WriteString("GPRSServiceAddress", "127.0.0.1");
        });
        started = StartServer();
        // started records what StartServer returned. The port is read back from the running server
        // rather than taken from the settings.
        port = RunningServerPort();
    }
    ~ScopedGprsService() { StopServer(); }
    bool started = false;
    uint16_t port = 0;
};

enum class TransportKind { Serial, Tcp, Gprs, Jtag };

inline const char* NameOf(TransportKind kind) {
    switch (kind) {
    case TransportKind::Serial: return "Serial";
    case TransportKind::Tcp: return "Tcp";
    case TransportKind::Gprs: return "Gprs";
    // Any value not listed above, Jtag included, is named "Jtag".
    default: return "Jtag";
    }
}

// A transport opened to a simulated sign: over a pseudo-terminal, over loopback TCP,
// through a simulated GPRS terminal registered with the program's GPRS server, or over the
// debug channel of a simulated JTAG cable and target.
class TransportAndSign {
public:
    TransportAndSign(TransportKind kind, int version, ScopedSettings& settings,
                     testsupport::SignSetup setup = {}) {
        // The version is chosen before any link exists. prepare applies the same version to the
        // sign's line before the test's own setup runs.
        UseProtocolVersion(version);
        auto prepare = [version, setup](testsupport::SimulatedSign& sign) {
            sign.SetLineVersion(version);
            if (setup) setup(sign);
        };
        switch (kind) {
        case TransportKind::Serial: {
            pty_ = std::make_unique<testsupport::PtyPair>();
            // The sign gets its own duplicate of the master descriptor, so it and the PtyPair each
            // hold a separate descriptor for the same master side.
            serialSign_ = std::make_unique<testsupport::SimulatedSign>(::dup(pty_->MasterFd()));
            prepare(*serialSign_);
            serialSign_->Start();
            // Serial and GPRS know the sign before the link opens; TCP learns it only afterwards,
            // through WaitForSign.
            sign = serialSign_.get();
            link = std::make_unique<TSerialComms>(pty_->SlavePath(), 9600);
            break;
        }
        case TransportKind::Tcp: {
            tcpSign_ = std::make_unique<testsupport::TcpSimulatedSign>(prepare);
            const uint16_t port = tcpSign_->Start("127.0.0.1");
            link = std::make_unique<TTCPIPComms>("127.0.0.1", port);
            break;
        }
        case TransportKind::Gprs: {
            gprs_ = std::make_unique<ScopedGprsService>(settings);
            platform::GprsRegistration reg;
            reg.identifier = "860001";
            reg.textC = "Sign-A";
            terminal_ = std::make_unique<testsupport::SimulatedGprsTerminal>(reg, prepare);
            terminal_->Connect("127.0.0.1", gprs_->port);
            // Blocks until the server has taken the terminal as a client named "sign-a".
            // PollClients is called on each round so that the registration gets processed.
            WaitUntil([] {
                PollClients();
                return FindClient("sign-a") != nullptr;
            });
            sign = terminal_->Sign();
            link = std::make_unique<TGPRSComms>("sign-a");
            break;
        }
        case TransportKind::Jtag: {
            // The JTAG sign is built with the version itself, and the test's setup is called
            // directly instead of through prepare.
            jtag_ = std::make_unique<testsupport::JtagSimulatedSign>(version);
            if (setup) setup(jtag_->Sign());
            sign = &jtag_->Sign();
            link = std::make_unique<TICEComms>();
            break;
        }
        }
        // The link is opened without a reset. For TCP the sign only exists once the link's
        // connection has been accepted, so the pointer is fetched after the open.
        link->Open(false);
        if (tcpSign_) sign = tcpSign_->WaitForSign();
    }
    ~TransportAndSign() {
        // The link goes first, while its far end still exists. The serial sign is stopped after
        // it, and the GPRS terminal is removed before the service it is registered with.
        link.reset();
        if (serialSign_) serialSign_->Stop();
        terminal_.reset();
        gprs_.reset();
        tcpSign_.reset();
        jtag_.reset();
        // Clears the protocol choice reader, as the tests that call UseProtocolVersion directly
        // also do at their end.
        SetProtocolChoiceReader(nullptr);
    }

    std::unique_ptr<TCommunication> link;
    testsupport::SimulatedSign* sign = nullptr;
    testsupport::PtyPair* Pty() { return pty_.get(); }

private:
    std::unique_ptr<testsupport::PtyPair> pty_;
    std::unique_ptr<testsupport::SimulatedSign> serialSign_;
    std::unique_ptr<testsupport::TcpSimulatedSign> tcpSign_;
    std::unique_ptr<ScopedGprsService> gprs_;
    std::unique_ptr<testsupport::SimulatedGprsTerminal> terminal_;
    std::unique_ptr<testsupport::JtagSimulatedSign> jtag_;
};
