/*
 * Simulates the sign's boot loader on one end of a line, optionally behind a simulated sign
 * firmware that owns the line first. One thread in Run polls the line. While the firmware owns it,
 * bytes are relayed both ways over a socket pair to the SimulatedSign. After the switch, each byte
 * goes through OnBootByte, which counts '?' bursts and cuts out caret messages; OnMessage checks
 * their framing and CRC-32 checksums, and RunCommand acts on the command and answers through
 * Reply, Message and Send. Fault settings and results live under mutex_, which the thread holds
 * while handling bytes; StartInFirmware must come before Start.
 */
#include "testsupport/sign/simulated_boot_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "signsoft/base/crc.h"
#include "testsupport/pty_pair.h"

namespace testsupport {

namespace {

// Longest caret message kept while collecting; a message that grows past it is dropped without an
// answer, and scanning resumes outside a message.
constexpr size_t kMaxMessage = 16384;

// CRC-32 over the text's bytes, used both to check incoming checksums and to build replies.
uint32_t Crc(const std::string& text) {
    TCRC32 crc;
    crc.Update(text.data(), static_cast<int>(text.size()));
    return crc.Value();
}

// Eight zero-padded hex digits: 0x1A2B becomes 00001A2B, or 00001a2b when lower is set.
std::string Hex8(uint32_t v, bool lower) {
    char text[16];
    std::snprintf(text, sizeof text, lower ? "%08x" : "%08X", v);
    return text;
}

// strtoul with base 16 reads either case, so upper- and lower-case digits both match; end must
// land right after the eighth character, so any character it stops on fails the match.
bool ChecksumMatches(const std::string& part, const std::string& digits) {
    if (digits.size() != 8) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    return end == digits.c_str() + 8 && static_cast<uint32_t>(value) == Crc(part);
}

// Standard Base64 with "=" padding; false for any other character or length.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Only whole groups of four are valid; empty text succeeds with no bytes.
    if (text.size() % 4 != 0) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            uint32_t v = 0;
            // '=' counts as padding only in the final group at index 2 or 3; anywhere else it is
            // looked up in the alphabet, missed, and fails, and a letter after a '=' fails too.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
            } else {
                const size_t at = alphabet.find(c);
                if (at == std::string::npos || pad > 0) return false;
                v = static_cast<uint32_t>(at);
            }
            // Padding adds zero bits, so the group still shifts six bits for each of the four
            // positions and the data bytes stay at the top.
            group = group << 6 | v;
        }
        // Two '=' leave one byte for the group, one '=' two, none three: eight characters ending
        // in '==' give 3 + 1 = 4 bytes.
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

}  // namespace

// Takes ownership of fd; boot_ starts true, so without StartInFirmware the boot loader answers
// from the first byte.
SimulatedBootLoader::SimulatedBootLoader(int fd, int address) : fd_(fd), address_(address) {}

// Joins the thread first, because Run reads signFd_ and fd_ and forwards to the sign; only then
// are the sign stopped and both descriptors closed.
SimulatedBootLoader::~SimulatedBootLoader() {
    Stop();
    if (sign_) sign_->Stop();
    if (signFd_ >= 0) ::close(signFd_);
    if (fd_ >= 0) ::close(fd_);
}

// Must run before Start, since boot_ and signFd_ are set here without the lock. If socketpair
// fails it returns with boot_ still true, so the boot loader owns the line from the start.
void SimulatedBootLoader::StartInFirmware(int version) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    // The sign gets fds[0] and owns it; this side keeps fds[1] to relay line bytes to and from the
    // sign.
    signFd_ = fds[1];
    sign_ = std::make_unique<SimulatedSign>(fds[0]);
    sign_->SetAddress(address_);
    sign_->SetLineVersion(version);
    firmware_.Attach(*sign_);
    sign_->Start();
    boot_ = false;
}

// Resets stop_ so the object can run again after Stop; Stop must come between two Starts, since
// assigning to a joinable std::thread terminates the program.
void SimulatedBootLoader::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

// Run sees stop_ at the top of its loop, after each poll of at most 5 ms.
void SimulatedBootLoader::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// True once the firmware's file server counts a programming request or has recorded a command
// starting with 'iap '; Run calls it with mutex_ held.
bool SimulatedBootLoader::ProgrammingRequested() const {
    if (firmware_.ProgrammingRequests() > 0) return true;
    for (const std::string& command : firmware_.Commands())
        if (command.compare(0, 4, "iap ") == 0) return true;
    return false;
}

// Polls the sign's socket too only while the firmware owns the line, and asks for POLLOUT on the
// line only when junk is on and the boot loader runs.
void SimulatedBootLoader::Run() {
    uint8_t chunk[4096];
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {signFd_, POLLIN, 0}};
        bool firmware, junk;
        {
            std::lock_guard lock(mutex_);
            // These snapshots decide what this round polls for; the bytes read afterwards are
            // still checked against the live boot_.
            firmware = !boot_ && signFd_ >= 0;
            junk = boot_ && junk_;
        }
        if (junk) fds[0].events |= POLLOUT;
        ::poll(fds, firmware ? 2 : 1, 5);
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                received_.Append(chunk, static_cast<size_t>(n));
                std::lock_guard lock(mutex_);
                // The switch can happen in the middle of a chunk: bytes before the triggering '?'
                // still go to the sign, and that '?' itself becomes the boot loader's first sync
                // byte.
                for (ssize_t i = 0; i < n; ++i) {
                    // The user's reset starts the boot loader once the firmware was asked to.
                    if (!boot_ && chunk[i] == '?' && ProgrammingRequested()) boot_ = true;
                    if (boot_)
                        OnBootByte(chunk[i]);
                    else
                        WriteAll(signFd_, chunk + i, 1);
                }
            }
        }
        // SendJunk never blocks, so holding the lock here lasts only one send.
        if (junk && (fds[0].revents & POLLOUT)) {
            std::lock_guard lock(mutex_);
            SendJunk();
        }
        // Sign output read after the switch is dropped, so nothing from the firmware reaches the
        // line once boot_ is set.
        if (firmware && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(signFd_, chunk, sizeof chunk);
            std::lock_guard lock(mutex_);
            if (n > 0 && !boot_) {
                WriteAll(fd_, chunk, static_cast<size_t>(n));
                sent_.Append(chunk, static_cast<size_t>(n));
            }
        }
    }
}

void SimulatedBootLoader::OnBootByte(uint8_t b) {
    ++bootBytes_;
    if (inMessage_) {
        message_.push_back(static_cast<char>(b));
        // prev_ carries across calls, so a '^' at the end of one read and a 'C' at the start of
        // the next still close the message.
        if (prev_ == '^' && b == 'C') {
            inMessage_ = false;
            OnMessage(message_);
        } else if (message_.size() > kMaxMessage) {
            inMessage_ = false;
        }
        prev_ = b;
        return;
    }
    if (prev_ == '^' && b == 'B') {
        inMessage_ = true;
        message_ = "^B";
        // Opening a message clears any partial '?' burst.
        questions_ = 0;
    } else if (b == '?') {
        // Sixty-four '?' in a row thus give two answers; with IgnoreSyncRounds(1) the first burst
        // is swallowed and only the second answered.
        if (++questions_ == 32) {
            questions_ = 0;
            if (ignoreSync_ > 0) {
                --ignoreSync_;
            } else {
                ++syncAnswers_;
                Reply("synchronize");
            }
        }
    } else if (b != '^') {
        questions_ = 0;
    }
    prev_ = b;
}

// For address 1 and command 'restart': '^B1^D' at 0-4, checksum digits 5-12, '^A' at 13, the
// command at 15-21, '^D' at 22, digits 24-31, and '^C' ending at size 34 = d2 + 12. d1 is the
// first '^D' and d2 the last, so a '^D' inside the command stays part of it.
void SimulatedBootLoader::OnMessage(const std::string& m) {
    const size_t d1 = m.find("^D");
    const size_t d2 = m.rfind("^D");
    bool good = d1 != std::string::npos && d2 > d1 && m.size() >= d2 + 12 && m.compare(d1 + 10, 2, "^A") == 0 &&
                m.compare(m.size() - 2, 2, "^C") == 0 && m.size() == d2 + 12;
    if (good) {
        // The first checksum covers '^B' through the first '^D'; the second covers '^A' through
        // the last '^D'.
        good = ChecksumMatches(m.substr(0, d1 + 2), m.substr(d1 + 2, 8)) &&
               ChecksumMatches(m.substr(d1 + 10, d2 + 2 - (d1 + 10)), m.substr(d2 + 2, 8));
    }
    // Framing and checksums are checked before the address, so a broken message meant for another
    // address also gets 'resend'.
    if (!good) {
        ++badMessages_;
        Reply("resend");
        return;
    }
    // The text between '^B' and the first '^D' must equal the decimal address exactly; '01' does
    // not match address 1, and no reply is sent.
    if (m.substr(2, d1 - 2) != std::to_string(address_)) return;
    RunCommand(m.substr(d1 + 12, d2 - (d1 + 12)));
}

// Only the first word picks the verb; later words are read per verb by stream extraction, so a
// missing number stays 0.
void SimulatedBootLoader::RunCommand(const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (ignoreCommands_ > 0) {
        --ignoreCommands_;
        // An ignored write is recorded with its Base64 data cut off at the last space.
        commands_.push_back(verb == "write" ? command.substr(0, command.rfind(' ')) : command);
        return;
    }
    if (verb == "write") {
        uint32_t offset = 0, count = 0;
        std::string data;
        words >> offset >> count >> data;
        // Recorded before any check, so writes answered 'resend' also appear in Commands().
        commands_.push_back("write " + std::to_string(offset) + " " + std::to_string(count));
        std::vector<uint8_t> bytes;
        // The data must decode to exactly four bytes per word: count 2 needs 8 bytes.
        if (resendWrites_ > 0 || !DecodeBase64(data, bytes) || bytes.size() != size_t(count) * 4) {
            if (resendWrites_ > 0) --resendWrites_;
            Reply("resend");
            return;
        }
        // Offsets count 4-byte words: offset 3 with count 2 fills bytes 12-19, and any gap left by
        // growing the flash reads 0xFF.
        const size_t at = size_t(offset) * 4;
        if (flash_.size() < at + bytes.size()) flash_.resize(at + bytes.size(), 0xFF);
        std::copy(bytes.begin(), bytes.end(), flash_.begin() + static_cast<std::ptrdiff_t>(at));
        ++writesStored_;
        if (wrongNumbers_ > 0) {
            --wrongNumbers_;
            // The answer with offset + 1 goes on the line before the correct one.
            Reply("write " + std::to_string(offset + 1) + " " + std::to_string(count));
        }
        Reply("write " + std::to_string(offset) + " " + std::to_string(count));
        return;
    }
    // Recorded before acting, so a 'nand' answered 'resend' is still listed.
    commands_.push_back(command);
    if (verb == "program") {
        uint32_t blocks = 0;
        words >> blocks;
        programCounts_.push_back(blocks);
    } else if (verb == "nand") {
        if (resendErase_ > 0) {
            --resendErase_;
            Reply("resend");
            return;
        }
        flash_.clear();
        Reply("nand erased");
    } else if (verb != "restart") {
        Reply("unknown " + verb);
    }
}

// badChecksum flips the lowest bit of the command checksum only; the address checksum stays right.
std::string SimulatedBootLoader::Message(const std::string& text, bool badChecksum) const {
    const std::string address = "^B" + std::to_string(address_) + "^D";
    const std::string command = "^A" + text + "^D";
    return address + Hex8(Crc(address), lowerCase_) + command + Hex8(Crc(command) ^ (badChecksum ? 1 : 0), lowerCase_) +
           "^C";
}

// Noise, the long run and the bad-checksum copy all go ahead of the correct message in one Send,
// so each disturbance precedes the answer. The long run opens with '^A' and is never closed.
void SimulatedBootLoader::Reply(const std::string& text) {
    std::string out;
    if (noise_)
        for (int i = 0; i < 40; ++i) out += NoiseByte();
    if (longRun_ > 0) out += "^A" + std::string(longRun_, 'x');
    if (badChecksum_ > 0) {
        --badChecksum_;
        out += Message(text, true);
    }
    out += Message(text, false);
    Send(out);
}

void SimulatedBootLoader::Send(const std::string& bytes) {
    // Among junk, an answer goes whole between two pieces of it.
    if (junk_)
        junkOut_ += bytes;
    else
        WriteAll(fd_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // sent_ records answers even when they travel inside the junk, while the junk itself is never
    // added.
    sent_.Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Linear congruential step that outputs byte 2 of the new seed; from the starting seed 7 the first
// byte is 108. A '^' becomes '~', so noise never opens or closes a caret code.
char SimulatedBootLoader::NoiseByte() {
    noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
    const char c = static_cast<char>(noiseSeed_ >> 16);
    return c == '^' ? '~' : c;
}

void SimulatedBootLoader::SendJunk() {
    while (junkOut_.size() < 4096) junkOut_ += NoiseByte();
    ssize_t n = ::send(fd_, junkOut_.data(), junkOut_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A pseudo-terminal is no socket, so send fails with ENOTSOCK and plain write is used; SetJunk
    // made the descriptor non-blocking, so write takes only what fits.
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, junkOut_.data(), junkOut_.size());
    // When nothing is taken or an error occurs, the queue stays as it is for the next POLLOUT.
    if (n <= 0) return;
    junkOut_.erase(0, static_cast<size_t>(n));
    junkSent_ += static_cast<uint64_t>(n);
}

// Fault counters are replaced, not added to; the thread decrements each as it uses one.
void SimulatedBootLoader::IgnoreSyncRounds(int n) {
    std::lock_guard lock(mutex_);
    ignoreSync_ = n;
}

void SimulatedBootLoader::ResendWrites(int n) {
    std::lock_guard lock(mutex_);
    resendWrites_ = n;
}

void SimulatedBootLoader::WrongNumbersFirst(int n) {
    std::lock_guard lock(mutex_);
    wrongNumbers_ = n;
}

void SimulatedBootLoader::BadChecksumFirst(int n) {
    std::lock_guard lock(mutex_);
    badChecksum_ = n;
}

void SimulatedBootLoader::ResendErase(int n) {
    std::lock_guard lock(mutex_);
    resendErase_ = n;
}

void SimulatedBootLoader::SetNoise(bool on) {
    std::lock_guard lock(mutex_);
    noise_ = on;
}

void SimulatedBootLoader::SetLongRun(size_t bytes) {
    std::lock_guard lock(mutex_);
    longRun_ = bytes;
}

void SimulatedBootLoader::SetLowerCaseChecksums(bool on) {
    std::lock_guard lock(mutex_);
    lowerCase_ = on;
}

void SimulatedBootLoader::IgnoreCommands(int n) {
    std::lock_guard lock(mutex_);
    ignoreCommands_ = n;
}

void SimulatedBootLoader::SetJunk(bool on) {
    std::lock_guard lock(mutex_);
    junk_ = on;
    // Junk and answers are written only as far as the line takes them: a link that
    // stopped reading must not hold the boot loader's thread.
    if (on) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

uint64_t SimulatedBootLoader::JunkSent() const {
    std::lock_guard lock(mutex_);
    return junkSent_;
}

bool SimulatedBootLoader::InBootLoader() const {
    std::lock_guard lock(mutex_);
    return boot_;
}

// Returns a copy taken under the lock, so the caller may keep it while the thread goes on.
std::vector<uint8_t> SimulatedBootLoader::Flash() const {
    std::lock_guard lock(mutex_);
    return flash_;
}

std::vector<std::string> SimulatedBootLoader::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<uint32_t> SimulatedBootLoader::ProgramCounts() const {
    std::lock_guard lock(mutex_);
    return programCounts_;
}

int SimulatedBootLoader::SyncAnswers() const {
    std::lock_guard lock(mutex_);
    return syncAnswers_;
}

int SimulatedBootLoader::WritesStored() const {
    std::lock_guard lock(mutex_);
    return writesStored_;
}

uint64_t SimulatedBootLoader::BootBytesReceived() const {
    std::lock_guard lock(mutex_);
    return bootBytes_;
}

int SimulatedBootLoader::BadMessages() const {
    std::lock_guard lock(mutex_);
    return badMessages_;
}

}  // namespace testsupport
