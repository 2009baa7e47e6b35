/*
 * Simulates a Hayes-style modem on a line descriptor it owns, with one thread running Run, which
 * polls the line and any call's remote descriptors every 5 ms and then does all its work under
 * mutex_. In command mode each byte is echoed and CR-ended lines go to RunCommand, which dials
 * through the dialler callback, hangs up, resumes data or answers OK. In data mode line bytes go
 * to every remote descriptor and remote bytes come back to the line, until a guarded "+++" escape
 * returns to command mode. Junk mode, set off by a trigger line, only floods the line.
 */
#include "testsupport/simulated_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "testsupport/pty_pair.h"

namespace testsupport {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only spaces are trimmed; a line of spaces becomes empty.
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The modem owns fd and closes it when destroyed.
SimulatedModem::SimulatedModem(int fd) : fd_(fd) {}

SimulatedModem::~SimulatedModem() {
    // Stopping the thread first means it no longer touches the descriptors that are closed next.
    Stop();
    DropCall();
    if (fd_ >= 0) ::close(fd_);
}

void SimulatedModem::SetDialler(Dialler dialler) {
    std::lock_guard lock(mutex_);
    dialler_ = std::move(dialler);
}

void SimulatedModem::SetGuardTime(std::chrono::milliseconds guard) {
    std::lock_guard lock(mutex_);
    guard_ = guard;
}

// The trigger matches case-insensitively as the prefix of a command line. An empty trigger starts
// the flood at once.
void SimulatedModem::SetJunk(const std::string& trigger, const std::string& line) {
    std::lock_guard lock(mutex_);
    junkTrigger_ = Upper(trigger);
    junkLine_ = line;
    junkArmed_ = true;
    if (trigger.empty()) StartJunk();
}

size_t SimulatedModem::JunkSent() const {
    std::lock_guard lock(mutex_);
    return junkSent_;
}

void SimulatedModem::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void SimulatedModem::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> SimulatedModem::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> SimulatedModem::Dialled() const {
    std::lock_guard lock(mutex_);
    return dialled_;
}

int SimulatedModem::HangUps() const {
    std::lock_guard lock(mutex_);
    return hangUps_;
}

bool SimulatedModem::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

bool SimulatedModem::OnlineData() const {
    std::lock_guard lock(mutex_);
    return connected_ && dataMode_;
}

// The 5 ms timeout lets CheckEscape see the guard time pass after the third '+' even when no more
// bytes arrive. In junk mode the line is also polled for writing and the call's remote side is not
// read.
void SimulatedModem::Run() {
    uint8_t chunk[4096];
    while (!stop_) {
        std::vector<pollfd> fds{{fd_, POLLIN, 0}};
        {
            std::lock_guard lock(mutex_);
            if (junk_)
                fds[0].events |= POLLOUT;
            else
                for (int fd : remote_) fds.push_back({fd, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 5);
        std::lock_guard lock(mutex_);
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                received_.Append(chunk, static_cast<size_t>(n));
                // In junk mode received bytes are still logged but nothing acts on them.
                if (!junk_) OnLineBytes(chunk, static_cast<size_t>(n));
            }
        }
        if (junk_) {
            if (fds[0].revents & POLLOUT) SendJunk();
            continue;
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // The call may have ended while these bytes were waiting.
            if (std::find(remote_.begin(), remote_.end(), fds[i].fd) == remote_.end()) continue;
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            // The remote side talks to the line only while the modem carries data.
            if (n > 0 && dataMode_) WriteLine(chunk, static_cast<size_t>(n));
        }
        // Runs on every pass, including passes where poll only timed out.
        CheckEscape();
    }
}

void SimulatedModem::OnLineBytes(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto now = Clock::now();
        const uint8_t b = bytes[i];
        if (!dataMode_) {
            OnCommandChar(static_cast<char>(b));
            // Command bytes also update lastLineByte_, so the guard time before an escape counts
            // from them as well.
            lastLineByte_ = now;
            continue;
        }
        if (pluses_ > 0) {
            if (b == '+' && pluses_ < 3) {
                ++pluses_;
                plusAt_ = now;
                lastLineByte_ = now;
                continue;
            }
            // Not an escape after all: the held pluses were data.
            const std::string held(static_cast<size_t>(pluses_), '+');
            ToRemote(reinterpret_cast<const uint8_t*>(held.data()), held.size());
            pluses_ = 0;
        }
        // A '+' starts a possible escape only after a full guard time of line silence. Otherwise,
        // such as a fourth '+' straight after three held ones, it is forwarded as data.
        if (b == '+' && now - lastLineByte_ >= guard_) {
            pluses_ = 1;
            plusAt_ = now;
        } else {
            ToRemote(&b, 1);
        }
        lastLineByte_ = now;
    }
}

void SimulatedModem::CheckEscape() {
    // Three pluses and a full guard time since the last one are needed. The call stays connected,
    // so ATO can resume data mode.
    if (!dataMode_ || pluses_ != 3 || Clock::now() - plusAt_ < guard_) return;
    pluses_ = 0;
    dataMode_ = false;
    commandLine_.clear();
    Reply("OK");
}

void SimulatedModem::OnCommandChar(char c) {
    if (junk_) return;
    // Every character is echoed, including CR and LF and any past the 256-character limit.
    WriteLine(&c, 1);  // echo
    if (c == '\r') {
        const std::string line = commandLine_;
        commandLine_.clear();
        RunCommand(line);
    } else if (c != '\n' && commandLine_.size() < 256) {
        commandLine_ += c;
    }
}

void SimulatedModem::RunCommand(const std::string& text) {
    const std::string line = Trim(text);
    if (line.empty()) return;
    // Every non-empty line is recorded, even one that is not an AT command.
    commands_.push_back(line);
    const std::string upper = Upper(line);
    // The junk trigger is checked before the AT prefix, so any line can set the flood off.
    if (junkArmed_ && upper.compare(0, junkTrigger_.size(), junkTrigger_) == 0) {
        StartJunk();
        return;
    }
    if (upper.compare(0, 2, "AT") != 0) return;  // not a command: ignored
    if (upper.compare(0, 3, "ATD") == 0) {
        if (connected_) {
            Reply("ERROR");
            return;
        }
        // Everything after "ATD" is the number, so "ATDT123" records "T123". Without a dialler the
        // answer is NO CARRIER.
        const std::string number = Trim(line.substr(3));
        dialled_.push_back(number);
        DialAnswer answer = dialler_ ? dialler_(number) : DialAnswer{"NO CARRIER", {}};
        // A call needs an answer starting with "CONNECT" in any case and at least one remote
        // descriptor. Otherwise any descriptors given are closed here, since the modem owns them.
        if (Upper(answer.line).compare(0, 7, "CONNECT") == 0 && !answer.remoteFds.empty()) {
            remote_ = std::move(answer.remoteFds);
            connected_ = true;
            dataMode_ = true;
            pluses_ = 0;
        } else {
            for (int fd : answer.remoteFds) ::close(fd);
        }
        Reply(answer.line);
        // Resetting the last byte time makes the guard time before an escape count from the dial
        // reply.
        lastLineByte_ = Clock::now();
        return;
    }
    // A hang-up is counted only when a call existed; OK is sent either way.
    if (upper == "ATH" || upper == "ATH0") {
        if (connected_) {
            DropCall();
            ++hangUps_;
        }
        Reply("OK");
        return;
    }
    // Without a call, ATO falls through to a plain OK.
    if (upper == "ATO" && connected_) {
        dataMode_ = true;
        Reply("CONNECT");
        return;
    }
    Reply("OK");
}

void SimulatedModem::StartJunk() {
    junkArmed_ = false;
    junk_ = true;
    // Junk is written only as far as the line takes it: a link that stopped reading must
    // not hold the modem's thread.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void SimulatedModem::SendJunk() {
    if (junkLine_.empty()) return;
    while (junkOut_.size() < 4096) junkOut_ += junkLine_;
    const ssize_t n = ::write(fd_, junkOut_.data(), junkOut_.size());
    if (n <= 0) return;
    junkOut_.erase(0, static_cast<size_t>(n));
    junkSent_ += static_cast<size_t>(n);
}

void SimulatedModem::ToRemote(const uint8_t* bytes, size_t n) {
    // Each byte goes to every remote descriptor of the call.
    for (int fd : remote_) WriteAll(fd, bytes, n);
}

void SimulatedModem::Reply(const std::string& text) {
    // Wraps the text in CR LF on both sides, as in "\r\nOK\r\n".
    const std::string line = "\r\n" + text + "\r\n";
    WriteLine(line.data(), line.size());
}

void SimulatedModem::WriteLine(const void* bytes, size_t n) { WriteAll(fd_, static_cast<const uint8_t*>(bytes), n); }

void SimulatedModem::DropCall() {
    // Closing the remote descriptors ends the call and leaves data mode, with any held pluses
    // discarded.
    for (int fd : remote_) ::close(fd);
    remote_.clear();
    connected_ = false;
    dataMode_ = false;
    pluses_ = 0;
}

}  // namespace testsupport
