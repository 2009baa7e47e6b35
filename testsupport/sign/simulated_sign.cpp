/*
 * Simulates a sign at the far end of a framed link, and builds the frames it uses. BuildSignFrame
 * lays out preamble, length, header, payload and check. One thread in Run reads the descriptor,
 * and ParseInput cuts frames and bare bytes from the buffer. HandleFrame and HandleBareByte answer
 * with ACK or NAK and pass payloads to the handler, whose answers ServiceOutgoing sends one at a
 * time, resending until acknowledged or given up. State is shared with observer methods under
 * mutex_, and changed_ is notified after each round so the Wait methods re-check; garbage, trickle
 * and silent modes replace normal handling while set.
 */
#include "testsupport/sign/simulated_sign.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "signsoft/base/crc.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The random bytes made in garbage mode stay below 0xF0, so they never equal any of these control
// bytes.
constexpr uint8_t kAck = 0xFA, kNak = 0xFE, kReady = 0xF1;
// Largest length field accepted; it counts header and payload but not preamble, length bytes or
// check.
constexpr int kMaxLength = 4096;
// Transmissions of one frame, the first included, before it is given up.
constexpr int kMaxSendTries = 20;
const uint8_t kPreamble[5] = {'$', 'D', 'Q', 'X', '>'};

// Versions 2 and up carry a 24-byte header with transaction id and header CRC; older versions an
// 8-byte one.
int HeaderLengthOf(int version) { return version >= 2 ? 24 : 8; }

// Versions 2 and up use CRC-16 over header and payload; older ones a 16-bit sum of the same bytes,
// inverted, so bytes summing to 0x0100 give 0xFEFF.
uint16_t CheckOf(int version, const uint8_t* header, int headerLength, const uint8_t* payload, size_t payloadLength) {
    if (version >= 2) {
        TCRC16 crc;
        crc.Update(header, headerLength).Update(payload, static_cast<int>(payloadLength));
        return crc.Value();
    }
    uint16_t sum = 0;
    for (int i = 0; i < headerLength; ++i) sum = static_cast<uint16_t>(sum + header[i]);
    for (size_t i = 0; i < payloadLength; ++i) sum = static_cast<uint16_t>(sum + payload[i]);
    return static_cast<uint16_t>(sum ^ 0xFFFF);
}

// Covers the two length bytes and header bytes 0-13, stopping just before bytes 14-15 where the
// CRC itself is stored.
uint16_t HeaderCrc(const uint8_t* lengthBytes, const uint8_t* header) {
    TCRC16 crc;
    crc.Update(lengthBytes, 2).Update(header, 14);
    return crc.Value();
}

}  // namespace

// Layout: 5 preamble bytes, the length (header plus payload, little-endian), header, payload, then
// the 2-byte check, low byte first. Version 1 with a 3-byte payload gives length 11 and 5 + 2 + 11
// + 2 = 20 bytes. A nonzero lengthOverride changes only the length bytes and header CRC; header
// and payload are still written whole.
Bytes BuildSignFrame(const SignFrame& frame, int lengthOverride) {
    const int headerLength = HeaderLengthOf(frame.version);
    const int length = lengthOverride ? lengthOverride : headerLength + static_cast<int>(frame.payload.size());
    uint8_t header[24] = {};
    header[0] = frame.head;
    header[1] = frame.address;
    header[2] = frame.sequence;
    header[3] = frame.flags;
    header[4] = frame.group;
    // versionByte, when set, is what the header reports; layout and checks still follow
    // frame.version.
    header[5] = static_cast<uint8_t>(frame.versionByte >= 0 ? frame.versionByte : frame.version);
    const uint8_t lengthBytes[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    if (frame.version >= 2) {
        // Transaction id little-endian in header bytes 8-11; bytes 6-7, 12-13 and 16-23 stay zero.
        for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(frame.transactionId >> (8 * i));
        const uint16_t crc = HeaderCrc(lengthBytes, header);
        header[14] = static_cast<uint8_t>(crc);
        header[15] = static_cast<uint8_t>(crc >> 8);
    }
    // The check covers the header with its CRC already in place, so it must come after the header
    // CRC.
    const uint16_t check = CheckOf(frame.version, header, headerLength, frame.payload.data(), frame.payload.size());
    Bytes bytes;
    bytes.reserve(5 + 2 + length + 2);
    bytes.insert(bytes.end(), kPreamble, kPreamble + 5);
    bytes.insert(bytes.end(), lengthBytes, lengthBytes + 2);
    bytes.insert(bytes.end(), header, header + headerLength);
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    bytes.push_back(static_cast<uint8_t>(check));
    bytes.push_back(static_cast<uint8_t>(check >> 8));
    return bytes;
}

// Takes ownership of fd; the destructor joins the thread before closing it.
SimulatedSign::SimulatedSign(int fd) : fd_(fd) {}

SimulatedSign::~SimulatedSign() {
    Stop();
    if (fd_ >= 0) ::close(fd_);
}

void SimulatedSign::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void SimulatedSign::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void SimulatedSign::SetAddress(int address) {
    std::lock_guard lock(mutex_);
    address_ = static_cast<uint8_t>(address);
}

void SimulatedSign::SetGroup(int group) {
    std::lock_guard lock(mutex_);
    group_ = static_cast<uint8_t>(group);
}

void SimulatedSign::SetLineVersion(int version) {
    std::lock_guard lock(mutex_);
    lineVersion_ = version;
}

void SimulatedSign::SetReportedVersion(int version) {
    std::lock_guard lock(mutex_);
    reportedVersion_ = version;
}

void SimulatedSign::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void SimulatedSign::SetRawCommandHandler(RawCommandHandler handler) {
    std::lock_guard lock(mutex_);
    rawHandler_ = std::move(handler);
}

std::vector<std::string> SimulatedSign::RawCommands() const {
    std::lock_guard lock(mutex_);
    return rawCommands_;
}

void SimulatedSign::SetAckTimeoutMs(int ms) {
    std::lock_guard lock(mutex_);
    ackTimeoutMs_ = ms;
}

// Frames queued here are acknowledged and need no ready byte; only handler answers may be
// otherwise.
void SimulatedSign::QueueFrame(Bytes payload) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(payload), false, false});
}

// Written from the caller's thread under the lock, so these bytes do not interleave with the sign
// thread's writes.
void SimulatedSign::SendRaw(const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    WriteLine(bytes);
}

void SimulatedSign::DropIncomingFrames(int n) {
    std::lock_guard lock(mutex_);
    dropIncoming_ = n;
}

// The first 'after' acknowledgements go out, then the next n are withheld: DropAcks(1, 2) acks two
// frames, skips the third, and acks again from the fourth on.
void SimulatedSign::DropAcks(int n, int after) {
    std::lock_guard lock(mutex_);
    dropAcks_ = n;
    acksBeforeDrops_ = after;
}

void SimulatedSign::CorruptOutgoing(int n) {
    std::lock_guard lock(mutex_);
    corruptOutgoing_ = n;
}

void SimulatedSign::RepeatOutgoing(int n) {
    std::lock_guard lock(mutex_);
    repeatOutgoing_ = n;
}

void SimulatedSign::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void SimulatedSign::SetGarbage(bool garbage) {
    std::lock_guard lock(mutex_);
    garbage_ = garbage;
    // Junk is written only as far as the line takes it: a link that stopped reading must
    // not hold the sign's thread.
    if (garbage) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

// trickleDue_ set to now lets the first piece go out on the next round.
void SimulatedSign::SetTrickle(int gapMs) {
    std::lock_guard lock(mutex_);
    trickleGapMs_ = gapMs;
    trickleDue_ = Clock::now();
    if (gapMs > 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

size_t SimulatedSign::GarbageSent() const {
    std::lock_guard lock(mutex_);
    return garbageSent_;
}

std::vector<Bytes> SimulatedSign::Delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

std::vector<SignFrame> SimulatedSign::FramesSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// The thread notifies changed_ after every round, so the predicate is re-checked at least once per
// poll.
bool SimulatedSign::WaitForDelivered(size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return delivered_.size() >= count; });
}

// Unacknowledged frames never stay in flight, so only acknowledged ones keep this from becoming
// true.
bool SimulatedSign::WaitIdle(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return queue_.empty() && !inflightActive_; });
}

bool SimulatedSign::WaitForLineRead(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The next empty poll may have begun before the call; the one after it began later, so
    // everything written before the call was read (and handled) by then.
    const uint64_t target = emptyPolls_ + 2;
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return emptyPolls_ >= target; });
}

int SimulatedSign::AcksSent() const {
    std::lock_guard lock(mutex_);
    return acksSent_;
}

int SimulatedSign::NaksSent() const {
    std::lock_guard lock(mutex_);
    return naksSent_;
}

int SimulatedSign::AcksReceived() const {
    std::lock_guard lock(mutex_);
    return acksReceived_;
}

int SimulatedSign::NaksReceived() const {
    std::lock_guard lock(mutex_);
    return naksReceived_;
}

Bytes SimulatedSign::RawReceived() const {
    std::lock_guard lock(mutex_);
    return rawIn_;
}

Bytes SimulatedSign::RawSent() const {
    std::lock_guard lock(mutex_);
    return rawOut_;
}

// A counter at zero or below means no fault; otherwise one is used up.
bool SimulatedSign::FaultDue(int& counter) {
    if (counter <= 0) return false;
    --counter;
    return true;
}

void SimulatedSign::Run() {
    while (!stop_) {
        bool garbage;
        {
            std::lock_guard lock(mutex_);
            garbage = garbage_;
        }
        pollfd p{fd_, static_cast<short>(garbage ? POLLIN | POLLOUT : POLLIN), 0};
        uint8_t chunk[8192];
        ssize_t n = 0;
        // A 2 ms poll keeps the stop_ check and resend timer running while the line is quiet;
        // POLLOUT is asked for only in garbage mode.
        int ready = ::poll(&p, 1, 2);
        if (ready > 0 && !(p.revents & (POLLIN | POLLHUP | POLLERR))) ready = 0;  // room to write only
        if (ready > 0) {
            n = ::read(fd_, chunk, sizeof chunk);
            // The link end is closed: nothing more will come.
            if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::lock_guard lock(mutex_);
        // Rounds that bring no data count as empty polls, which WaitForLineRead waits on.
        if (ready == 0 || (ready > 0 && n <= 0)) ++emptyPolls_;
        if (n > 0) {
            rawIn_.insert(rawIn_.end(), chunk, chunk + n);
            // inputSince_ marks when an empty buffer got bytes; the timeout for an unfinished
            // frame starts there.
            if (input_.empty()) inputSince_ = Clock::now();
            input_.insert(input_.end(), chunk, chunk + n);
        }
        // Modes take precedence in this order; the first three discard what came in, so nothing is
        // acknowledged or delivered while they are on.
        if (garbage_) {
            input_.clear();
            if (p.revents & POLLOUT) SendGarbage();
        } else if (trickleGapMs_ > 0) {
            input_.clear();
            SendTrickle();
        } else if (silent_) {
            input_.clear();
        } else {
            ParseInput();
            // Unacknowledged frames leave back to back; others wait for their ACK.
            while (ServiceOutgoing()) {
            }
        }
        changed_.notify_all();
    }
}

void SimulatedSign::ParseInput() {
    size_t pos = 0;
    // Bytes that do not begin the preamble go one at a time to HandleBareByte; a partial preamble
    // at the end of the buffer counts as a match and waits for more bytes.
    while (pos < input_.size()) {
        const size_t avail = input_.size() - pos;
        const size_t compare = std::min<size_t>(avail, 5);
        if (std::memcmp(input_.data() + pos, kPreamble, compare) != 0) {
            HandleBareByte(input_[pos++]);
            continue;
        }
        // Fifteen bytes cover the preamble, length and the 8-byte short header, enough to read the
        // version byte.
        if (avail < 7 + 8) break;
        const uint8_t* lengthBytes = input_.data() + pos + 5;
        const int length = lengthBytes[0] | lengthBytes[1] << 8;
        const uint8_t* header = input_.data() + pos + 7;
        const int version = header[5];
        const int headerLength = HeaderLengthOf(version);
        // A bad length, or below a bad header CRC, moves on by one byte, so the following bytes
        // are rescanned and go out as bare bytes until a preamble is found.
        if (length > kMaxLength || length < headerLength) {
            ++pos;
            continue;
        }
        // As length is at least the header length, this also ensures the whole 24-byte header is
        // present before its CRC is read.
        if (avail < static_cast<size_t>(7 + length + 2)) break;
        if (version >= 2 && HeaderCrc(lengthBytes, header) != (header[14] | header[15] << 8)) {
            ++pos;
            continue;
        }
        SignFrame frame;
        frame.version = version;
        frame.head = header[0];
        frame.address = header[1];
        frame.sequence = header[2];
        frame.flags = header[3];
        frame.group = header[4];
        if (version >= 2)
            frame.transactionId = uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 |
                                  uint32_t(header[11]) << 24;
        frame.payload.assign(header + headerLength, header + length);
        const uint8_t* checkBytes = header + length;
        const uint16_t received = static_cast<uint16_t>(checkBytes[0] | checkBytes[1] << 8);
        const uint16_t check = CheckOf(version, header, headerLength, frame.payload.data(), frame.payload.size());
        pos += 7 + length + 2;
        // A frame with a bad check is still passed on, with checkOk false, so it can be NAKed.
        HandleFrame(frame, check, received == check);
    }
    input_.erase(input_.begin(), input_.begin() + pos);
    const auto now = Clock::now();
    // Any progress restarts the wait for whatever remains.
    if (pos > 0) inputSince_ = now;
    // A frame start whose rest never comes is given up after a while.
    if (!input_.empty() && now - inputSince_ > std::chrono::seconds(1)) {
        // Dropping one byte lets the next round rescan from the following byte.
        input_.erase(input_.begin());
        inputSince_ = now;
    }
}

// Collects text that starts at '^' and matches '^clear' or '^restart' followed by exactly four
// upper-case hex digits, so a '^restart' command is 12 characters. A new '^' restarts collection;
// a non-printable byte, or any byte once the text holds 17 characters, drops it.
void SimulatedSign::CollectRawCommand(uint8_t b) {
    if (b == '^') {
        rawText_.assign(1, '^');
        return;
    }
    if (rawText_.empty()) return;
    if (b < 0x20 || b > 0x7E || rawText_.size() > 16) {
        rawText_.clear();
        return;
    }
    rawText_ += static_cast<char>(b);
    for (const char* verb : {"^clear", "^restart"}) {
        const size_t n = std::strlen(verb);
        if (rawText_.size() != n + 4 || rawText_.compare(0, n, verb) != 0) continue;
        if (!std::all_of(rawText_.begin() + static_cast<long>(n), rawText_.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }))
            continue;
        rawCommands_.push_back(rawText_);
        if (rawHandler_) rawHandler_(rawText_);
        rawText_.clear();
        return;
    }
}

void SimulatedSign::HandleBareByte(uint8_t b) {
    // Every byte also feeds raw-command collection, whatever else it is.
    CollectRawCommand(b);
    if (b == kReady) {
        readyPending_ = true;
        return;
    }
    if (b != kAck && b != kNak) return;  // the reset byte and noise change nothing here
    if (b == kAck)
        ++acksReceived_;
    else
        ++naksReceived_;
    // Control bytes come three at a time; the first of a group decides.
    if (ackTail_ > 0) {
        --ackTail_;
        return;
    }
    // ackTail_ counts ACK and NAK alike, so ACK, NAK, NAK is one group decided by the ACK.
    ackTail_ = 2;
    // Only versions 0 and 1 use bare control bytes for the frame in flight; later versions act on
    // reply frames instead.
    if (inflightActive_ && inflight_.version < 2) {
        if (b == kAck)
            CompleteInflight();
        else
            TransmitInflight();
    }
}

void SimulatedSign::HandleFrame(const SignFrame& frame, uint16_t check, bool checkOk) {
    // Frames with another head, another address (0 reaches every sign) or another group (0 reaches
    // every group) are ignored before anything is recorded.
    if (frame.head != 66) return;
    if (frame.address != 0 && frame.address != address_) return;
    if (frame.group != 0 && frame.group != group_) return;
    seen_.push_back(frame);
    // The line version follows the last frame accepted, so answers go out in the version the link
    // last used.
    lineVersion_ = frame.version;
    const bool unacknowledged = frame.version >= 3 && (frame.flags & 0x40);
    const bool broadcast = frame.address == 0;

    if (frame.version >= 2 && frame.IsReply()) {
        // A reply counts only with a good check and a one-byte payload; an ACK or NAK for another
        // transaction is counted but changes nothing.
        if (!checkOk || frame.payload.size() != 1) return;
        const bool forInflight = inflightActive_ && frame.transactionId == inflight_.transactionId;
        if (frame.payload[0] == kAck) {
            ++acksReceived_;
            if (forInflight) CompleteInflight();
        } else if (frame.payload[0] == kNak) {
            ++naksReceived_;
            if (forInflight) TransmitInflight();
        }
        return;
    }
    // A dropped frame stays in FramesSeen but gets no answer and is not delivered.
    if (FaultDue(dropIncoming_)) return;
    if (!checkOk) {
        // Unacknowledged frames (version 3 and up with flag 0x40) and broadcasts get no NAK.
        if (!unacknowledged && !broadcast) SendControl(kNak, frame);
        return;
    }
    // Under versions 0/1 only the sequence tells a repeat; the check guards against a
    // new exchange that restarted its numbering.
    const bool repeat = haveLastRx_ && (frame.version >= 2 ? frame.transactionId == lastRxId_
                                                            : frame.sequence == lastRxSequence_ && check == lastRxCheck_);
    // Repeats are acknowledged too, so a sender whose ACK got lost stops resending; they are not
    // delivered again.
    if (!unacknowledged && !broadcast && (FaultDue(acksBeforeDrops_) || !FaultDue(dropAcks_)))
        SendControl(kAck, frame);
    if (repeat) return;
    haveLastRx_ = true;
    lastRxId_ = frame.transactionId;
    lastRxSequence_ = frame.sequence;
    lastRxCheck_ = check;
    delivered_.push_back(frame.payload);
    if (handler_) {
        // Under version 1 the link's ready byte releases an answer; the frames that
        // continue it follow on their acknowledgements.
        bool first = true;
        for (auto& answer : handler_(frame.payload)) {
            queue_.push_back({std::move(answer), unacknowledged, frame.version == 1 && first});
            first = false;
        }
    }
}

// Versions 0 and 1 answer with the control byte three times; later versions send a reply frame
// echoing sequence and transaction id, with this sign's own address and group in place of
// broadcast zeros.
void SimulatedSign::SendControl(uint8_t b, const SignFrame& answered) {
    if (b == kAck)
        ++acksSent_;
    else
        ++naksSent_;
    if (answered.version < 2) {
        WriteLine({b, b, b});
        return;
    }
    SignFrame reply;
    reply.version = answered.version;
    reply.versionByte = reportedVersion_;
    reply.address = answered.address ? answered.address : address_;
    reply.group = answered.group ? answered.group : group_;
    reply.sequence = answered.sequence;
    reply.flags = 0x10;
    reply.transactionId = answered.transactionId;
    reply.payload = {b};
    WriteLine(BuildSignFrame(reply));
}

// Returns true only after sending an unacknowledged frame, letting Run send the next one in the
// same round; an acknowledged frame stays in flight until its ACK, a NAK resend, or a timeout
// resend.
bool SimulatedSign::ServiceOutgoing() {
    if (inflightActive_) {
        // Resends after ackTimeoutMs_; after 20 transmissions the frame is dropped and the queue
        // moves on.
        if (Clock::now() - inflightSent_ < std::chrono::milliseconds(ackTimeoutMs_)) return false;
        if (inflightTries_ >= kMaxSendTries)
            inflightActive_ = false;  // the sign gives the frame up
        else
            TransmitInflight();
        return false;
    }
    if (queue_.empty()) return false;
    // An answer marked needsReady waits for a ready byte from the link and uses up the pending
    // flag.
    if (queue_.front().needsReady) {
        if (!readyPending_) return false;
        readyPending_ = false;
    }
    Outgoing next = std::move(queue_.front());
    queue_.pop_front();
    inflight_ = SignFrame{};
    // Frames are built with the line version, address and reported version current at sending, not
    // at queueing.
    inflight_.version = lineVersion_;
    inflight_.versionByte = reportedVersion_;
    inflight_.address = address_;
    inflight_.group = group_;
    inflight_.sequence = txSequence_++;
    inflight_.flags = next.unacknowledged ? 0x40 : 0;
    // A random transaction id between 1 and 0x7FFFFFFE ties the frame to its reply.
    inflight_.transactionId = std::uniform_int_distribution<uint32_t>(1, 0x7FFFFFFE)(random_);
    inflight_.payload = std::move(next.payload);
    inflightUnacknowledged_ = next.unacknowledged;
    inflightTries_ = 0;
    inflightActive_ = true;
    TransmitInflight();
    if (!inflightUnacknowledged_) return false;
    inflightActive_ = false;
    return true;
}

void SimulatedSign::TransmitInflight() {
    Bytes bytes = BuildSignFrame(inflight_);
    // Flips bits in the high check byte only, leaving preamble, length and header intact.
    if (FaultDue(corruptOutgoing_)) bytes.back() ^= 0x5A;
    WriteLine(bytes);
    if (FaultDue(repeatOutgoing_)) WriteLine(bytes);
    // Counts every transmission including the first; ServiceOutgoing compares this with
    // kMaxSendTries.
    ++inflightTries_;
    inflightSent_ = Clock::now();
}

void SimulatedSign::CompleteInflight() {
    inflightActive_ = false;
    // A version 1 sign tells the link it is ready again after each answer.
    if (inflight_.version == 1) WriteLine({kReady, kReady, kReady});
}

// Each refill is 480 random bytes below 0xF0, a preamble with 26 random bytes after it, and a
// well-formed stray frame. It is sent without blocking and refilled only once fully taken.
void SimulatedSign::SendGarbage() {
    if (garbageOut_.empty()) {
        for (int i = 0; i < 480; ++i) garbageOut_.push_back(static_cast<uint8_t>(random_() % 0xF0));
        // A frame start whose length and header lead nowhere.
        garbageOut_.insert(garbageOut_.end(), kPreamble, kPreamble + 5);
        for (int i = 0; i < 26; ++i) garbageOut_.push_back(static_cast<uint8_t>(random_() % 0xF0));
        SignFrame stray;
        stray.version = lineVersion_;
        stray.payload = {0x07};
        if (lineVersion_ >= 2) {
            stray.address = address_;
            stray.flags = 0x10;
            // From version 2 the stray is a reply with a random transaction id; below, it is
            // addressed to address_ + 1.
            stray.transactionId = static_cast<uint32_t>(random_()) & 0x7FFFFFFF;
        } else {
            stray.address = static_cast<uint8_t>(address_ + 1);
        }
        const Bytes frame = BuildSignFrame(stray);
        garbageOut_.insert(garbageOut_.end(), frame.begin(), frame.end());
    }
    ssize_t n = ::send(fd_, garbageOut_.data(), garbageOut_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, garbageOut_.data(), garbageOut_.size());
    if (n <= 0) return;
    garbageOut_.erase(garbageOut_.begin(), garbageOut_.begin() + n);
    garbageSent_ += static_cast<size_t>(n);
}

// Sends one frame of length 4096, equal to kMaxLength, a piece at a time: preamble, length and
// header at once, then one byte per gap.
void SimulatedSign::SendTrickle() {
    if (Clock::now() < trickleDue_) return;
    size_t take = 1;
    if (garbageOut_.empty()) {
        SignFrame frame;
        frame.version = lineVersion_;
        frame.head = 0x55;
        frame.address = address_;
        frame.payload.assign(4096 - HeaderLengthOf(lineVersion_), 0x11);
        garbageOut_ = BuildSignFrame(frame);
        take = 5 + 2 + HeaderLengthOf(lineVersion_);
    }
    // If the first send takes only part of the header, later calls go on one byte at a time from
    // there.
    ssize_t n = ::send(fd_, garbageOut_.data(), take, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, garbageOut_.data(), take);
    if (n <= 0) return;
    garbageOut_.erase(garbageOut_.begin(), garbageOut_.begin() + n);
    garbageSent_ += static_cast<size_t>(n);
    trickleDue_ = Clock::now() + std::chrono::milliseconds(trickleGapMs_);
}

void SimulatedSign::WriteLine(const Bytes& bytes) {
    // rawOut_ records all the bytes even if the loop ends early on stop_ or a dead link.
    rawOut_.insert(rawOut_.end(), bytes.begin(), bytes.end());
    size_t done = 0;
    while (done < bytes.size() && !stop_) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // EAGAIN, possible once garbage or trickle mode made the descriptor non-blocking, is
            // retried at once.
            if (errno == EINTR || errno == EAGAIN) continue;
            return;  // the link end is gone
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace testsupport
