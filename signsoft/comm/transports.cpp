/*
 * Serial-port, TCP and GPRS transports that implement TCommunication's byte-level Open, Close,
 * Read and Write. Each guards its I/O with IsOpen and turns the platform's I/O errors into
 * EQvappException codes such as qeTimeout or qePortMustBeOpened. Waits run in short slices with
 * CheckUserBreak between them, so a break set from another thread ends them promptly. The serial
 * link sizes its waits from the baud rate plus ConstantTimeout, the TCP link counts read tries of
 * one Timeout each, and the GPRS link times out on silence since the last byte. Serial and TCP
 * links copied by Assign share the port or client through a shared pointer, and a Shared link
 * leaves it open on Close.
 */
#include "signsoft/comm/transports.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/io/gprs_server.h"
#include "platform/io/io_error.h"
#include "platform/io/serial_port_names.h"
#include "signsoft/comm/gprs_names.h"
#include "signsoft/comm/gprs_service.h"
#include "signsoft/comm/tcp_box_settings.h"
#include "signsoft/base/base64.h"
#include "signsoft/base/qvapp_exception.h"

namespace {

using Clock = std::chrono::steady_clock;

// Blocking waits run in slices this long so that a user break ends them promptly.
constexpr int kSliceMs = 20;

// Returns the milliseconds left to the deadline, clamped to 0 once it has passed, so callers can
// test for 0 and pass the value straight on as a wait.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Returns false for an empty string.
bool IsDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- Serial port ----

TSerialComms::TSerialComms(const std::string& portName, int baudRate)
    : Port(std::make_shared<platform::SerialPort>()),
      BaudRate(baudRate),
      PortName(portName),
      ConstantTimeout(DefaultTimeout) {}

TSerialComms::~TSerialComms() {
    try {
        // Closes if either the link or just the port is still open, and swallows any failure
        // because a destructor must not throw.
        if (IsOpen() || PortOpen()) Close();
    } catch (...) {
    }
}

// Milliseconds per byte as 10000 / baud + 1 in integer division: 9600 gives 2 and 115200 gives 1.
// A zero or negative rate gives 1 instead of dividing by zero.
int TSerialComms::ByteTimeoutMs(int baud) { return baud > 0 ? 10000 / baud + 1 : 1; }

std::string TSerialComms::DeviceOfPort(const std::string& portName) {
    // Absolute paths are used as given.
    if (!portName.empty() && portName[0] == '/') return portName;
    if (portName.size() > 3 && (portName.compare(0, 3, "COM") == 0 || portName.compare(0, 3, "com") == 0) &&
        IsDigits(portName.substr(3))) {
        // At most six digits are parsed, so a long run of digits cannot overflow stoi. COM0 falls
        // through to the plain-name rule below and becomes /dev/COM0.
        const int n = std::stoi(portName.substr(3, 6));
        if (n > 0) return platform::SerialPortDevice(n);
    }
    // A plain device name ("ttyUSB0"); anything that could climb out of /dev is refused.
    if (!portName.empty() && portName.find('/') == std::string::npos && portName != "." && portName != "..")
        return "/dev/" + portName;
    // Reached for the empty name, for names that contain '/' without starting with it, and for "."
    // or "..".
    throw platform::Exception("Can not open. " + portName + " does not exists.");
}

void TSerialComms::SetTimeout(int ms) {
    TCommunication::SetTimeout(ms);
    // Keeps ConstantTimeout in step with the link's time-out, because every serial wait adds it to
    // the per-byte time.
    ConstantTimeout = ms;
}

void TSerialComms::Assign(const TCommunication& source) {
    TCommunication::Assign(source);
    if (const auto* serial = dynamic_cast<const TSerialComms*>(&source)) {
        // A serial source passes on the same shared port object, so both links then drive one
        // port.
        Port = serial->Port;
        BaudRate = serial->BaudRate;
        PortName = serial->PortName;
        ConstantTimeout = serial->ConstantTimeout;
    }
}

void TSerialComms::Open(bool reset) {
    // A port that is already open, as when it is shared with another link, is used as it stands.
    // Otherwise the port is opened, and an I/O error becomes the "does not exists" message with
    // the name as it was given.
    if (!Port->IsOpen()) {
        try {
            Port->Open(DeviceOfPort(PortName), BaudRate, true);
        } catch (const platform::EIoError&) {
            throw platform::Exception("Can not open. " + PortName + " does not exists.");
        }
    }
    // Re-applies Timeout so that ConstantTimeout matches it before the base Open runs.
    SetTimeout(Timeout);
    TCommunication::Open(reset);
}

void TSerialComms::Close() {
    if (!Shared) Port->Close();
    TCommunication::Close();
}

template <typename Step>
int TSerialComms::Transfer(int count, Step step) {
    // Calls step until count units are done or the deadline passes, and returns how many were
    // done; the caller decides whether a short count is an error.
    int done = 0;
    // The deadline is the per-byte time times the bytes left, plus ConstantTimeout, and it moves
    // forward on every bit of progress, so a slow but steady line does not time out. At 9600 baud,
    // 10 bytes and 500 ms this is 2 × 10 + 500 = 520 ms; after 4 bytes it becomes 2 × 6 + 500 =
    // 512 ms from then.
    auto deadline = Clock::now() + std::chrono::milliseconds(ByteTimeoutMs(BaudRate) * count + ConstantTimeout);
    while (done < count) {
        CheckUserBreak();
        const int left = MsLeft(deadline);
        if (left == 0) break;
        // Each step waits at most 20 ms, so CheckUserBreak runs at least that often.
        const int n = step(done, std::min(left, kSliceMs));
        if (n > 0) {
            done += n;
            deadline = Clock::now() +
                       std::chrono::milliseconds(ByteTimeoutMs(BaudRate) * (count - done) + ConstantTimeout);
        }
    }
    return done;
}

void TSerialComms::Read(void* buffer, int count) {
    if (!IsOpen() || !Port->IsOpen()) throw EQvappException(qePortMustBeOpened);
    auto* out = static_cast<uint8_t*>(buffer);
    // Reads whatever is available, up to what is still missing. A slice in which nothing becomes
    // readable adds nothing.
    const int done = Transfer(count, [&](int at, int waitMs) {
        if (!Port->WaitReadable(waitMs)) return 0;
        return static_cast<int>(Port->ReadAvailable(out + at, static_cast<size_t>(count - at)));
    });
    if (done < count) throw EQvappException(qeTimeout);
}

void TSerialComms::Write(const void* buffer, int count) {
    if (!IsOpen() || !Port->IsOpen()) throw EQvappException(qePortMustBeOpened);
    CheckUserBreak();
    try {
        // The port write gets the same byte-scaled limit, and any I/O error during it is reported
        // as a time-out.
        Port->Write(buffer, static_cast<size_t>(count), ByteTimeoutMs(BaudRate) * count + ConstantTimeout);
    } catch (const platform::EIoError&) {
        throw EQvappException(qeTimeout);
    }
}

void TSerialComms::Purge(int flags) {
    // Bit 0x100 asks for a drain and the other bits for a port purge. In TTCPIPComms::Purge, 2 and
    // 8 clear input while 1 and 4 clear output; here they become the port's first and second
    // arguments.
    if (Port->IsOpen() && (flags & ~0x100) != 0) Port->Purge((flags & (2 | 8)) != 0, (flags & (1 | 4)) != 0);
    TCommunication::Purge(flags);
    if ((flags & 0x100) && Port->IsOpen()) {
        // Stale input ends once the line is quiet for 50 ms. A line that never goes quiet
        // is left to the exchange after the drain, which fails by its own time-out.
        const int saved = ConstantTimeout;
        // While draining, the quiet gap is one byte time plus 50 ms, and the whole drain is capped
        // at DefaultTimeout.
        ConstantTimeout = 50;
        const auto end = Clock::now() + std::chrono::milliseconds(DefaultTimeout.load());
        try {
            for (;;) {
                CheckUserBreak();
                if (MsLeft(end) == 0 || !Port->WaitReadable(ByteTimeoutMs(BaudRate) + ConstantTimeout)) break;
                uint8_t chunk[256];
                // The bytes read are discarded.
                Port->ReadAvailable(chunk, sizeof chunk);
            }
        } catch (...) {
            // Restores ConstantTimeout on a user break or read failure before rethrowing, so the
            // link does not keep the 50 ms value.
            ConstantTimeout = saved;
            SetTimeout(DefaultTimeout);
            throw;
        }
        ConstantTimeout = saved;
    }
    // Every purge leaves the time-out at DefaultTimeout, which through SetTimeout also resets
    // ConstantTimeout.
    SetTimeout(DefaultTimeout);
}

void TSerialComms::Flush() {
    if (!Port->IsOpen()) return;
    int queued = 0;
    // TIOCOUTQ gives the number of bytes still in the driver's output queue. If the query fails or
    // the queue is empty, there is nothing to wait for.
    if (::ioctl(Port->Fd(), TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ByteTimeoutMs(BaudRate) * queued + ConstantTimeout);
    // Polls every millisecond until the queue is empty or the byte-scaled deadline passes; running
    // out of time returns without an error.
    while (::ioctl(Port->Fd(), TIOCOUTQ, &queued) == 0 && queued > 0 && MsLeft(deadline) > 0) {
        CheckUserBreak();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TSerialComms::SendFrame() {
    TCommunication::SendFrame();
    // After the base SendFrame, waits for the queued bytes to leave the driver.
    Flush();
}

void TSerialComms::SetBaudRate(int baud) {
    // Stored first, so a closed link uses the new rate at its next Open.
    BaudRate = baud;
    if (!Port->IsOpen()) return;
    // Bytes still queued go out at the old rate, as the sign expects them.
    Flush();
    Port->SetBaudRate(baud);
}

// ---- TCP ----

TTCPIPComms::TTCPIPComms(const std::string& host, uint16_t port) : Client(std::make_shared<TTcpClient>()) {
    Client->Host = host;
    Client->Port = port;
    // Connect and read waits start at DefaultTimeout as it stands at construction; SetTimeout
    // changes both later.
    Client->ConnectTimeout = DefaultTimeout;
    Client->ReadTimeout = DefaultTimeout;
}

TTCPIPComms::~TTCPIPComms() {
    try {
        // Closes if either the link or just the client is still connected, and swallows any
        // failure because a destructor must not throw.
        if (IsOpen() || Client->Connected()) Close();
    } catch (...) {
    }
}

void TTCPIPComms::SetTimeout(int ms) {
    TCommunication::SetTimeout(ms);
    Client->ConnectTimeout = ms;
    Client->ReadTimeout = ms;
}

void TTCPIPComms::Assign(const TCommunication& source) {
    TCommunication::Assign(source);
    // Only a TCP source passes on its client, and the two links then hold the same connection.
    if (const auto* tcp = dynamic_cast<const TTCPIPComms*>(&source)) Client = tcp->Client;
}

void TTCPIPComms::Open(bool reset) {
    if (!Client->Connected()) {
        // Each connect attempt gets 1 s, and a break left over from before is cleared so it does
        // not stop this open.
        SetTimeout(1000);
        UserBreakFlag = false;
        // What the last attempt ran into; a time-out is "Connect timeout", any other failure
        // (a refusal, a host that does not resolve) is told as it is.
        std::string failure;
        // Makes up to kMaxTries attempts. A break during them restores DefaultTimeout before
        // CheckUserBreak throws.
        for (int attempt = 0; attempt < kMaxTries && !Client->Connected(); ++attempt) {
            if (UserBreakFlag) {
                SetTimeout(DefaultTimeout);
                CheckUserBreak();
            }
            try {
                Client->Connect();
            } catch (const platform::ETimeout&) {
                // A time-out clears any message an earlier attempt recorded, so only the last
                // attempt decides the message.
                failure.clear();
            } catch (const platform::EIoError& e) {
                failure = e.what();
            }
        }
        if (!Client->Connected()) {
            SetTimeout(DefaultTimeout);
            throw platform::Exception(failure.empty() ? "Connect timeout" : failure);
        }
    }
    // Also reached when the client was already connected, as for a link that shares another link's
    // client.
    Client->WriteThreshold = kWriteThreshold;
    SetTimeout(DefaultTimeout);
    TCommunication::Open(reset);
}

void TTCPIPComms::Close() {
    if (!Shared) {
        try {
            // Flushes pending output before disconnecting; a failure to flush does not stop the
            // disconnect.
            Client->Flush();
        } catch (const platform::Exception&) {
        }
        Client->Disconnect();
    }
    TCommunication::Close();
}

void TTCPIPComms::Read(void* buffer, int count) {
    if (!IsOpen() || !Client->Connected()) throw EQvappException(qePortMustBeOpened);
    // tries counts consecutive empty tries and refills to the full budget whenever bytes arrive,
    // so the limit is on silence rather than on total time. A budget of 3 with a 500 ms Timeout
    // allows 1.5 s without data.
    const int budget = ReadTries();
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    int tries = budget;
    while (done < count && tries > 0) {
        CheckUserBreak();
        // One try: the read time-out, in slices so that a break is seen at once.
        const auto deadline = Clock::now() + std::chrono::milliseconds(Timeout);
        int got = 0;
        try {
            do {
                CheckUserBreak();
                got = static_cast<int>(Client->ReadSome(out + done, static_cast<size_t>(count - done),
                                                        std::min(MsLeft(deadline), kSliceMs)));
            } while (got == 0 && MsLeft(deadline) > 0);
        } catch (const platform::EIoError&) {
            // The box closed the connection or it broke: nothing more can come.
            throw EQvappException(qeTimeout);
        }
        if (got > 0) {
            done += got;
            tries = budget;
        } else {
            --tries;
        }
    }
    if (done < count) throw EQvappException(qeTimeout);
}

void TTCPIPComms::Write(const void* buffer, int count) {
    if (!IsOpen() || !Client->Connected()) throw EQvappException(qePortMustBeOpened);
    CheckUserBreak();
    try {
        Client->Write(buffer, static_cast<size_t>(count));
    } catch (const platform::EIoError&) {
        // Any I/O error during the write is reported as a time-out, as in Read.
        throw EQvappException(qeTimeout);
    }
}

void TTCPIPComms::Flush() {
    if (!Client->Connected()) return;
    try {
        Client->Flush();
    } catch (const platform::EIoError&) {
        throw EQvappException(qeTimeout);
    }
}

void TTCPIPComms::Purge(int flags) {
    // 1 or 4 clears output and 2 or 8 clears input; a failure while clearing input is ignored.
    if (flags & (1 | 4)) Client->ClearOutput();
    if (flags & (2 | 8)) {
        try {
            Client->ClearInput();
        } catch (const platform::EIoError&) {
        }
    }
    TCommunication::Purge(flags);
}

void TTCPIPComms::SendFrame() {
    TCommunication::SendFrame();
    // After the base SendFrame, pushes the buffered frame out to the connection.
    Flush();
}

void TTCPIPComms::ChangeTcpBoxBaudRate(int baud) {
    // The form is posted on a connection of its own: the link's connection (open while a
    // byte command waits for the sign's answer) must carry no HTTP to the sign and stays
    // as it is.
    TTCPIPComms box(Host(), static_cast<uint16_t>(TcpBoxHttpPort()));
    // A user break on the link also ends the box's waits.
    std::atomic<bool> finished{false};
    // Checks the link's break flag every 20 ms and passes a break on to box, because box's own
    // waits only see box's flag.
    std::thread relay([&] {
        while (!finished) {
            if (UserBreakFlag) box.UserBreak();
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        }
    });
    // Its destructor stops and joins the relay thread on every way out of the function, exceptions
    // included, so the thread never outlives box or the flag it polls.
    struct Finish {
        std::atomic<bool>& finished;
        std::thread& relay;
        ~Finish() {
            finished = true;
            relay.join();
        }
    } finish{finished, relay};

    const std::string rate = std::to_string(baud);
    // For 9600 the body is "uart=9600,8,n,1&net_commit=1&reconn=1" plus CR LF, 39 bytes in all. A
    // line containing "uart=9600,8,n,1 ok" counts as confirmation.
    const std::string body = "uart=" + rate + ",8,n,1&net_commit=1&reconn=1" + "\r\n";
    const std::string expected = "uart=" + rate + ",8,n,1 ok";
    // Makes up to ten attempts, each on a fresh connection. Only a user break leaves early by an
    // exception, and failing all ten throws the dedicated baud-rate failure code.
    for (int attempt = 0; attempt < 10; ++attempt) {
        CheckUserBreak();
        try {
            // Opened without the link's reset frame: the box expects plain HTTP.
            box.Open(false);
            box.SendRawString("POST /goform/ser2netconfigAT HTTP/1.1\r\nHost:" + box.Host() + "\r\n" +
                              "Connection: keep-alive" + "\r\n" + "Authorization: Basic " + TcpBoxCredential() +
                              "\r\n" + "Content-Length:" + std::to_string(body.size()) + "\r\n" + "\r\n" + body);
            // Pauses 500 ms before reading the answer.
            box.PauseUnlessBreak(500);
            bool ok = false;
            try {
                // An answer that never ends, or never ends a line, fails as silence does.
                const Deadline answerEnd = box.ReplyDeadline();
                for (;;) {
                    const std::string line = box.ReadLine(answerEnd);
                    // An empty line ends the answer; every line before it is searched for the
                    // confirmation.
                    if (line.empty()) break;
                    if (line.find(expected) != std::string::npos) ok = true;
                }
            } catch (const EQvappException& e) {
                // A read failure ends the answer; what it confirmed before still counts.
                if (e.Code() == qeUserBreak || UserBreakFlag) throw;
            }
            if (ok) {
                box.Close();
                return;
            }
        } catch (const EQvappException& e) {
            // Any other code, such as a time-out, leads to the next attempt. A set break flag is
            // reported as qeUserBreak whatever the code was.
            if (e.Code() == qeUserBreak || UserBreakFlag) throw EQvappException(qeUserBreak);
        } catch (const platform::Exception&) {
            // A box that cannot be reached now may answer the next attempt.
            CheckUserBreak();
        }
        // The next attempt starts on a fresh connection: the box may have closed this one.
        box.Close();
    }
    throw EQvappException(qeTelvixBaudrateFailure);
}

// ---- GPRS ----

TGPRSComms::TGPRSComms(const std::string& clientName) : ClientName(clientName) {}

TGPRSComms::~TGPRSComms() {
    if (IsOpen()) Close();
}

void TGPRSComms::Assign(const TCommunication& source) {
    if (const auto* gprs = dynamic_cast<const TGPRSComms*>(&source)) {
        // Copies the handle and name from a GPRS source; any other source changes nothing.
        ClientHandle = gprs->ClientHandle;
        ClientName = gprs->ClientName;
    }
}

void TGPRSComms::RaiseUnavailable() const {
    std::string name = ClientName;
    if (name.empty()) {
        // With no name, the client found by handle supplies the name for the message: TextC, or
        // TextA when TextC is empty.
        if (auto client = FindClientByHandle(ClientHandle)) name = client->TextC.empty() ? client->TextA : client->TextC;
    }
    throw platform::Exception("GPRS DTU \"" + VisibleGPRSText(name) + "\" is unavailable");
}

void TGPRSComms::Open(bool reset) {
    if (!IsServerRunning()) throw platform::Exception("You should start GPRS service first");
    // Looked up at every opening: a terminal that reconnected has a new handle (the old one
    // stays dead), and a name that another terminal has taken since must not go to either.
    if (!ClientName.empty() || ClientHandle == 0 || !platform::DTU_IsClientAvailable(ClientHandle)) {
        auto client = FindClient(ClientName);
        if (!client) RaiseUnavailable();
        ClientHandle = client->Handle;
    }
    // Also checks a handle just found by name.
    if (!platform::DTU_IsClientAvailable(ClientHandle)) RaiseUnavailable();
    TCommunication::Open(reset);
}

void TGPRSComms::Read(void* buffer, int count) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    auto lastByte = Clock::now();
    while (done < count) {
        CheckUserBreak();
        if (!platform::DTU_IsClientAvailable(ClientHandle)) RaiseUnavailable();
        // Takes at most what is buffered and what is still missing. Only the count that
        // DTU_ReceiveData returns is added, so a short receive is made up on a later round.
        const int n = std::min(platform::DTU_GetReceiveDataCount(ClientHandle), count - done);
        if (n > 0) {
            done += platform::DTU_ReceiveData(ClientHandle, out + done, n);
            lastByte = Clock::now();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // SilenceLimitMs is measured from the last byte received, not from the start, so a long
        // reply that keeps arriving never times out here.
        if (Clock::now() - lastByte > std::chrono::milliseconds(SilenceLimitMs)) throw EQvappException(qeTimeout);
    }
}

void TGPRSComms::Write(const void* buffer, int count) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    // A terminal that is gone, or a send that returns a count other than count, is reported as
    // unavailable rather than as a time-out.
    if (!platform::DTU_IsClientAvailable(ClientHandle) || platform::DTU_SendData(ClientHandle, buffer, count) != count)
        RaiseUnavailable();
}
