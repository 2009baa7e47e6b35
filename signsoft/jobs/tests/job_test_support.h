#pragma once
// What the job tests share: an isolated environment, a recording progress window, simulated
// signs on a pseudo-terminal, loopback TCP and behind a simulated modem, and a way to run a
// job to its end on the test thread (which serves the job's synchronised calls).
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/io/synchronize.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/jobs/address_book.h"
#include "signsoft/jobs/install_thread.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/jobs/sign_error_list.h"
#include "signsoft/jobs/sign_job.h"
#include "signsoft/sign/sign_address.h"
#include "testsupport/pty_pair.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/sign/protocol_choice.h"
#include "testsupport/sign/sign_endpoints.h"
#include "testsupport/sign/sign_file_server.h"
#include "testsupport/sign/simulated_boot_loader.h"
#include "testsupport/sign/simulated_sign.h"
#include "testsupport/simulated_modem.h"
#include "testsupport/timing.h"

namespace jobtest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
// A sign file name in its 12-byte field.
inline Bytes Padded(const std::string& name) {
    Bytes b(name.begin(), name.end());
    b.resize(12, 0);
    return b;
}

// Settings, data and runtime folders of the test only; short link time-outs; no link,
// modem call or error lines left from another test.
class JobEnvironment {
public:
    JobEnvironment()
        : dir_(platform::CreatePrivateTempFolder("jobs-test")),
          oldTimeout_(DefaultTimeout.load()),
          oldPause_(PacketPauseMs.load()),
          oldHalfDuplex_(HalfDuplex.load()) {
        for (const char* sub : {"registry", "data", "run", "tmp"}) std::filesystem::create_directories(dir_ + sub);
        ::chmod((dir_ + "run").c_str(), 0700);
        environment_.Set("LEDSUITE_REGISTRY_DIR", dir_ + "registry");
        environment_.Set("LEDSUITE_DATA_DIR", dir_ + "data");
        environment_.Set("XDG_RUNTIME_DIR", dir_ + "run");
        environment_.Set("LEDSUITE_RUNTIME_ROOT", dir_ + "run");
        environment_.Set("TMPDIR", dir_ + "tmp");
        DefaultTimeout = 400;
        PacketPauseMs = 0;
        Clean();
    }
    ~JobEnvironment() {
        Clean();
        testsupport::UseProtocolVersion(3);
        SetProtocolChoiceReader(nullptr);
        DefaultTimeout = oldTimeout_;
        PacketPauseMs = oldPause_;
        HalfDuplex = oldHalfDuplex_;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + name; }

    // Writes values under the program's registry root, or its sub-key \Config.
    void Set(const std::function<void(platform::Registry&)>& write) { Write(RegistryRoot, write); }
    void SetConfig(const std::function<void(platform::Registry&)>& write) {
        Write(std::string(RegistryRoot) + "\\Config", write);
    }
    // The link of the communication settings: a serial port, or "TCPIP" with host and port.
    void UseSerialSettings(const std::string& port, int address = 1, int baud = 9600) {
        Set([&](platform::Registry& r) {
            r.WriteString("ComPort", port);
            r.WriteInteger("SignAddress", address);
            r.WriteInteger("BaudRate", baud);
        });
    }
    void UseTcpSettings(uint16_t port, int address = 1) {
        Set([&](platform::Registry& r) {
            r.WriteString("ComPort", "TCPIP");
            r.WriteString("RemoteHost", "127.0.0.1");
            r.WriteInteger("RemotePort", port);
            r.WriteInteger("SignAddress", address);
        });
    }
    void UseTargetGroup(const std::string& group) {
        Set([&](platform::Registry& r) { r.WriteString("TargetGroup", group); });
    }

private:
    static void Write(const std::string& key, const std::function<void(platform::Registry&)>& write) {
        platform::Registry registry;
        registry.OpenKey(key, true);
        write(registry);
    }
    static void Clean() {
        ActiveCommunication.Free();
        ModemConnected = false;
        SignErrorList.Clear();
    }

    std::string dir_;
    testsupport::ScopedEnvironment environment_;
    int oldTimeout_, oldPause_;
    bool oldHalfDuplex_;
};

// The progress window of headless tests: it records what the job shows and does.
class RecordingWindow : public TJobWindow {
public:
    void ShowJob(const TJobDisplay& display) override {
        shown.push_back(display);
        if (onShow) onShow(display);
    }
    void DetachJob(TSignJob&, bool close) override {
        ++detaches;
        closed |= close;
    }
    TJobDisplay Last() const { return shown.empty() ? TJobDisplay{} : shown.back(); }
    bool Showed(const std::string& status) const {
        for (const auto& d : shown)
            if (d.StatusText == status) return true;
        return false;
    }

    std::vector<TJobDisplay> shown;
    int detaches = 0;
    bool closed = false;
    std::function<void(const TJobDisplay&)> onShow;
};

// Job waits at a twentieth of their length (modem guard times included).
inline void FastSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms / 20)); }

// Starts the job and waits for its end on this thread, which serves its calls.
inline bool RunToEnd(TSignJob& job, RecordingWindow& window, int timeoutMs = 30000) {
    platform::PlainDispatcher dispatcher;
    job.SetWindow(&window);
    if (!job.SleepHook) job.SleepHook = FastSleep;
    if (!job.Start()) return false;
    return job.WaitFor(std::chrono::milliseconds(timeoutMs));
}

// Job 1 through the boot loader on a pseudo-terminal (the serial port of the settings).
struct BootRig {
    // With firmwareFirst the sign's firmware owns the line until it is asked into
    // programming mode; otherwise the boot loader runs already.
    explicit BootRig(bool firmwareFirst, int version = 3) : loader(::dup(pty.MasterFd())) {
        testsupport::UseProtocolVersion(version);
        env.UseSerialSettings(pty.SlavePath());
        if (firmwareFirst) loader.StartInFirmware(version);
        loader.Start();
        job.Book = &book;
        job.JobType = TInstallThread::jtInstall;
        job.BootLoader = true;
        job.FirmwareFile = env.Path("qvos.sys");
    }
    bool Run() { return RunToEnd(job, window); }
    std::string Failure() const { return job.Display().State == 2 ? job.Display().StatusText : std::string(); }

    JobEnvironment env;
    testsupport::PtyPair pty;
    testsupport::SimulatedBootLoader loader;
    TAddressBook book;
    TInstallThread job;
    RecordingWindow window;
};

// A loopback port that refuses connections (its listener is gone again).
inline std::string RefusingPort() {
    platform::TcpListener closed;
    return std::to_string(closed.Listen("127.0.0.1", 0));
}

// A simulated sign with its file server, on a pseudo-terminal (as on a serial port) or
// behind a loopback TCP listener (as behind a serial-to-Ethernet box).
class SignPeer {
public:
    enum Kind { Serial, Tcp };

    SignPeer(Kind kind, int version, int address = 1) : kind_(kind), version_(version), address_(address) {
        auto setup = [this](testsupport::SimulatedSign& sign) {
            sign.SetAddress(address_);
            sign.SetLineVersion(version_);
            server.Attach(sign);
        };
        if (kind == Serial) {
            pty_ = std::make_unique<testsupport::PtyPair>();
            sign_ = std::make_unique<testsupport::SimulatedSign>(::dup(pty_->MasterFd()));
            setup(*sign_);
            sign_->Start();
        } else {
            tcp_ = std::make_unique<testsupport::TcpSimulatedSign>(setup);
            port_ = tcp_->Start("127.0.0.1");
        }
    }
    ~SignPeer() {
        if (sign_) sign_->Stop();
        if (tcp_) tcp_->Stop();
    }

    // The sign of the last connection (TCP) or the one sign (serial); null before any.
    testsupport::SimulatedSign* Sign() { return sign_ ? sign_.get() : tcp_->WaitForSign(50); }
    // Waits until the sign has sent what it had to and taken in all the link wrote (frames
    // sent without an answer may still be on their way when the job ends).
    void WaitForTheLine() {
        Sign()->WaitIdle(2000);
        EXPECT_TRUE(Sign()->WaitForLineRead(5000)) << "the sign stopped reading its line";
    }
    std::string PortName() const { return pty_ ? pty_->SlavePath() : std::string(); }
    uint16_t Port() const { return port_; }
    testsupport::PtyPair* Pty() { return pty_.get(); }
    int Connections() const { return tcp_ ? tcp_->Connections() : 0; }

    // An address-book entry that reaches this sign.
    TCommSign Entry(const std::string& group, const std::string& name = "") const {
        TCommSign s;
        s.Address = std::to_string(address_);
        s.Name = name;
        s.Group = group;
        if (kind_ == Serial) {
            s.CommType = "RS232";
            s.Para1 = PortName();
            s.Para2 = "9600";
        } else {
            s.CommType = "TCPIP";
            s.Para1 = "127.0.0.1";
            s.Para2 = std::to_string(port_);
        }
        return s;
    }
    // Makes the communication settings point at this sign.
    void UseAsSettings(JobEnvironment& env) {
        if (kind_ == Serial)
            env.UseSerialSettings(PortName(), address_);
        else
            env.UseTcpSettings(port_, address_);
    }
    // The payloads the sign took in, from every connection.
    std::vector<Bytes> Delivered() {
        if (sign_) return sign_->Delivered();
        std::vector<Bytes> all;
        // TCP: the last connection's sign is the one that matters to the tests.
        if (auto* s = tcp_->WaitForSign(50)) all = s->Delivered();
        return all;
    }

    testsupport::SignFileServer server;

private:
    Kind kind_;
    int version_;
    int address_;
    std::unique_ptr<testsupport::PtyPair> pty_;
    std::unique_ptr<testsupport::SimulatedSign> sign_;
    std::unique_ptr<testsupport::TcpSimulatedSign> tcp_;
    uint16_t port_ = 0;
};

// A simulated modem on a pseudo-terminal; each number reaches the signs added for it
// (several signs on one number share the line). Other numbers answer "NO CARRIER".
class ModemRig {
public:
    explicit ModemRig(int version) : version_(version), modem_(::dup(pty_.MasterFd())) {
        modem_.SetGuardTime(std::chrono::milliseconds(20));
        modem_.SetDialler([this](const std::string& number) { return Dial(number); });
        modem_.Start();
    }
    ~ModemRig() {
        modem_.Stop();
        for (auto& sign : live_) sign->Stop();
    }

    testsupport::SignFileServer& AddSign(const std::string& number, int address) {
        auto& list = numbers_[number];
        list.push_back({address, std::make_unique<testsupport::SignFileServer>()});
        return *list.back().server;
    }
    TCommSign Entry(const std::string& number, int address, const std::string& group) const {
        TCommSign s;
        s.Address = std::to_string(address);
        s.Group = group;
        s.CommType = "MODEM";
        s.Para1 = pty_.SlavePath();
        s.Para2 = "9600";
        s.Para3 = number;
        return s;
    }
    testsupport::SimulatedModem& Modem() { return modem_; }
    // The signs of every call so far, in order of connection.
    std::vector<testsupport::SimulatedSign*> Signs() const {
        std::vector<testsupport::SimulatedSign*> signs;
        for (const auto& s : live_) signs.push_back(s.get());
        return signs;
    }

private:
    struct Remote {
        int address;
        std::unique_ptr<testsupport::SignFileServer> server;
    };

    testsupport::SimulatedModem::DialAnswer Dial(const std::string& number) {
        auto it = numbers_.find(number);
        if (it == numbers_.end()) return {"NO CARRIER", {}};
        testsupport::SimulatedModem::DialAnswer answer{"CONNECT 9600", {}};
        for (auto& remote : it->second) {
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {"NO CARRIER", {}};
            auto sign = std::make_unique<testsupport::SimulatedSign>(fds[0]);
            sign->SetAddress(remote.address);
            sign->SetLineVersion(version_);
            remote.server->Attach(*sign);
            sign->Start();
            live_.push_back(std::move(sign));
            answer.remoteFds.push_back(fds[1]);
        }
        return answer;
    }

    int version_;
    testsupport::PtyPair pty_;
    testsupport::SimulatedModem modem_;
    std::map<std::string, std::vector<Remote>> numbers_;
    std::vector<std::unique_ptr<testsupport::SimulatedSign>> live_;
};

// The last payload a sign took in as text ("z", "y"); empty when none.
inline std::string LastPayload(const std::vector<Bytes>& delivered) {
    return delivered.empty() ? std::string() : std::string(delivered.back().begin(), delivered.back().end());
}

}  // namespace jobtest
