/*
 * Simulates a card's frame engine. Session::Feed rebuilds "QZL" frames from any byte stream,
 * checks each sum, logs the frame and routes it to this card or to a card sharing the line. Handle
 * applies the test switches (ignore, refuse, cut, redirect, hub wrapping) around Execute, which
 * acts on the two images, flash pages, BIOS block and firmware text while mutex_ is held.
 * StartSerial runs SerialLoop on its own thread over a pseudo-terminal, and StartTcp hands each
 * connection to ServeTcp. Each transport keeps its own Session and sends replies through
 * DeliverWithFaults, so the fault switches shape every reply.
 */
#include "testsupport/simulated_card.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/io/serial_port.h"

namespace testsupport {

namespace {

// A length field above this marks the "QZL" match as payload bytes rather than a frame header.
constexpr size_t kMaxFrameData = 9208;

// Adds modulo 256: bytes 0xF0 and 0x20 give 0x10.
uint8_t Sum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

// Start and length of the area bytes of 'f', 'g' and 'h'.
bool DecodeArea(const std::vector<uint8_t>& data, size_t& start, size_t& length) {
    if (data.size() < 3) return false;
    // Start is data[0] followed by the high nibble of data[1]; length is the low nibble of data[1]
    // followed by data[2], plus one. Bytes 0x12 0x30 0xFF give start 0x123 = 291 and length 0xFF +
    // 1 = 256, and 547 <= 4096 passes; the largest length is 4096.
    start = (size_t{data[0]} << 4) | (data[1] >> 4);
    length = ((size_t{data[1]} & 0x0F) << 8 | data[2]) + 1;
    return start + length <= 4096;
}

// A 24-bit big-endian index: 00 01 02 gives 258. The caller must check that at least three bytes
// are present.
uint32_t PageIndex(const std::vector<uint8_t>& data) {
    return (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
}

}  // namespace

// Both images start with 'R' 'T' at 128-129 and the bytes 4, 2, 0, 0 at 234-237; every other byte
// is zero.
SimulatedCard::SimulatedCard(uint8_t address) : address_(address) {
    for (Image* image : {&stored_, &working_}) {
        (*image)[128] = 'R';
        (*image)[129] = 'T';
        (*image)[234] = 4;
        (*image)[235] = 2;
        (*image)[236] = 0;
        (*image)[237] = 0;
    }
    // The BIOS block starts as these six bytes, and 'I' replaces it.
    bios_ = {'B', 'I', 'O', 'S', 1, 0};
}

SimulatedCard::~SimulatedCard() { Stop(); }

// Layout: "QZL", address, 16-bit big-endian data length, type, data, then the sum of every byte
// from the address through the last data byte. With empty data the frame is 8 bytes and its sum
// covers address, 0, 0 and type.
std::vector<uint8_t> SimulatedCard::BuildFrame(uint8_t address, uint8_t type,
                                               const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame(data.size() + 8);
    frame[0] = 'Q';
    frame[1] = 'Z';
    frame[2] = 'L';
    frame[3] = address;
    frame[4] = static_cast<uint8_t>(data.size() >> 8);
    frame[5] = static_cast<uint8_t>(data.size());
    frame[6] = type;
    std::copy(data.begin(), data.end(), frame.begin() + 7);
    frame.back() = Sum(frame.data() + 3, data.size() + 4);
    return frame;
}

// buffer_ outlives each call, so a frame split across reads is rebuilt once its last byte arrives;
// one call can yield several replies.
std::vector<std::vector<uint8_t>> SimulatedCard::Session::Feed(const uint8_t* bytes, size_t count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    std::vector<std::vector<uint8_t>> replies;
    for (;;) {
        static const uint8_t kMagic[3] = {'Q', 'Z', 'L'};
        auto start = std::search(buffer_.begin(), buffer_.end(), kMagic, kMagic + 3);
        // Keep the last two bytes: they may begin a magic that is still on its way.
        if (start == buffer_.end()) {
            if (buffer_.size() > 2) buffer_.erase(buffer_.begin(), buffer_.end() - 2);
            break;
        }
        buffer_.erase(buffer_.begin(), start);
        // Eight bytes is the smallest whole frame (a seven-byte header plus the sum), and the
        // length field sits at 4-5.
        if (buffer_.size() < 8) break;
        const size_t n = (size_t{buffer_[4]} << 8) | buffer_[5];
        if (n > kMaxFrameData) {  // not a frame of ours: look for the next magic
            // Dropping only the 'Q' lets the next search find a magic that starts inside these
            // bytes.
            buffer_.erase(buffer_.begin());
            continue;
        }
        if (buffer_.size() < n + 8) break;
        std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<long>(n + 8));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(n + 8));
        // A frame with a bad sum gets no reply and is not logged; only the counter records it.
        if (Sum(frame.data() + 3, n + 4) != frame[7 + n]) {
            ++card_.badSums_;
            continue;
        }
        // A frame for the card that shares the line goes to that card.
        SimulatedCard* neighbour = card_.neighbour_;
        // Only frames addressed to the neighbour, and not also to this card, go to it. Every other
        // frame stays here, where Handle drops it unless it is for this card or a broadcast.
        const bool forNeighbour = neighbour && frame[3] == neighbour->address_ && frame[3] != card_.address_;
        SimulatedCard& card = forNeighbour ? *neighbour : card_;
        {
            std::lock_guard lock(card.mutex_);
            // Every frame with a good sum is logged, including ignored and refused ones and those
            // for another address.
            card.frames_.push_back(frame);
        }
        // The data is everything between the seven-byte header and the sum byte.
        auto reply = card.Handle(frame[3], frame[6], std::vector<uint8_t>(frame.begin() + 7, frame.end() - 1));
        if (!reply.empty()) replies.push_back(std::move(reply));
    }
    return replies;
}

std::vector<uint8_t> SimulatedCard::Handle(uint8_t address, uint8_t command,
                                           const std::vector<uint8_t>& data) {
    // Address 0 is a broadcast: every card acts on it.
    if (address != address_ && address != 0) return {};
    // Each compare-exchange loop takes one unit from its counter only while the counter is
    // positive. A failed exchange reloads the value and retries, so concurrent sessions never take
    // the same unit twice. Unlike refuseFrames, this counter also swallows broadcasts.
    for (int ignored = ignoreFrames; ignored > 0;)
        if (ignoreFrames.compare_exchange_weak(ignored, ignored - 1)) return {};
    for (int refused = address != 0 ? refuseFrames.load() : 0; refused > 0;)
        if (refuseFrames.compare_exchange_weak(refused, refused - 1)) return BuildFrame(address_, 'R', {});
    if (address != 0 && refuseCommand != 0 && command == refuseCommand) return BuildFrame(address_, 'R', {});
    // Broadcasts start at -1 and skip the loop. With the switch at 2, the first two frames lower
    // it to 1 and then 0 and are answered; from the third on, 0 is never lowered, so every frame
    // is refused.
    for (int left = address != 0 ? framesBeforeRefusal.load() : -1; left >= 0;) {
        if (left == 0) return BuildFrame(address_, 'R', {});
        if (framesBeforeRefusal.compare_exchange_weak(left, left - 1)) break;
    }
    uint8_t type = 'C';
    std::vector<uint8_t> reply;
    {
        std::lock_guard lock(mutex_);
        // Switches checked above stop a frame before it acts; the ones below change only the
        // reply.
        reply = Execute(command, data, type);
    }
    if (address == 0) return {};  // broadcast: act, but do not answer
    // An override replaces the reply data as well as its type, after the command has already
    // acted.
    if (replyTypeOverride != 0) return BuildFrame(address_, replyTypeOverride, {});
    size_t start = 0;
    size_t length = 0;
    // The area is decoded only so that 'g' and 'h' replies can be matched against cutReplyStart.
    const bool area = (command == 'g' || command == 'h') && DecodeArea(data, start, length);
    std::vector<uint8_t> anotherCards;
    // Only replies that carry data ('E') qualify. With cutReplyStart at -1 any such reply to the
    // command matches; a start of 0 or more matches only a 'g' or 'h' request whose area begins
    // there.
    if (type == 'E' && cutReplyCommand != 0 && command == cutReplyCommand &&
        (cutReplyStart < 0 || (area && start == static_cast<size_t>(cutReplyStart.load())))) {
        const std::vector<uint8_t> own = reply;
        if (answerAs != 0) {
            std::lock_guard lock(mutex_);
            uint8_t otherType = 'C';
            // The other command runs with empty data and its own reply type is dropped, so the
            // frame keeps type 'E'.
            reply = Execute(answerAs, {}, otherType);
        }
        // resize pads with zero bytes or cuts off the tail.
        if (cutReplyTo >= 0) reply.resize(static_cast<size_t>(cutReplyTo.load()));
        if (anotherCardFirst) {
            // The changed data goes out under address_ + 1, which wraps to 0 after 255, and this
            // card's unchanged reply follows it.
            anotherCards = BuildFrame(static_cast<uint8_t>(address_ + 1), type, reply);
            reply = own;
        }
    }
    // The hub frame is "QDF", a zero byte, a 16-bit little-endian length, the data, then the sum
    // of the data alone. It replaces the normal reply, and any frame built for anotherCardFirst is
    // not sent.
    if (replyAsDataHub) {
        std::vector<uint8_t> hub(reply.size() + 7);
        hub[0] = 'Q';
        hub[1] = 'D';
        hub[2] = 'F';
        hub[4] = static_cast<uint8_t>(reply.size());
        hub[5] = static_cast<uint8_t>(reply.size() >> 8);
        std::copy(reply.begin(), reply.end(), hub.begin() + 6);
        hub.back() = Sum(reply.data(), reply.size());
        return hub;
    }
    std::vector<uint8_t> frame = BuildFrame(address_, type, reply);
    // anotherCards is empty unless the redirect above filled it, so this is either the one reply
    // frame or both frames in order.
    anotherCards.insert(anotherCards.end(), frame.begin(), frame.end());
    return anotherCards;
}

// Runs with mutex_ held. The reply type is 'C' for an accepted command without data, 'E' for one
// with data, and 'R' when a switch case breaks out.
std::vector<uint8_t> SimulatedCard::Execute(uint8_t command, const std::vector<uint8_t>& data,
                                            uint8_t& type) {
    size_t start = 0;
    size_t length = 0;
    type = 'C';
    switch (command) {
        case 'D':
            type = 'E';
            // 'D' and 'd' return the first 1,024 bytes of the stored or working image.
            return {stored_.begin(), stored_.begin() + 1024};
        case 'd':
            type = 'E';
            return {working_.begin(), working_.begin() + 1024};
        case 'A':
            // Copies at most 1,024 bytes into the working image from offset 0; shorter data leaves
            // the rest unchanged.
            std::copy_n(data.begin(), std::min<size_t>(data.size(), 1024), working_.begin());
            return {};
        case 'B':
            // 'B' saves working to stored; 'a' below reloads working from stored.
            stored_ = working_;
            return {};
        case 'a':
            working_ = stored_;
            return {};
        case 'b':
            return {};
        case 'K':
            // Erasing sets the stored image to 0xFF and forgets every flash page, so each page
            // then reads as 256 bytes of 0xFF.
            stored_.fill(0xFF);
            flashPages_.clear();
            return {};
        case 'g':
        case 'h': {
            if (!DecodeArea(data, start, length)) break;
            const Image& image = command == 'g' ? stored_ : working_;
            type = 'E';
            return {image.begin() + static_cast<long>(start),
                    image.begin() + static_cast<long>(start + length)};
        }
        case 'f':
            // The data must be the three area bytes followed by exactly length bytes; CardArea(0,
            // 4) plus four bytes is accepted.
            if (!DecodeArea(data, start, length) || data.size() != length + 3) break;
            std::copy(data.begin() + 3, data.end(), working_.begin() + static_cast<long>(start));
            return {};
        case '[':
            wizard_ = data;
            return {};
        case 'Q': {
            type = 'E';
            // The firmware text goes out as its characters, with no terminator.
            return {firmware_.begin(), firmware_.end()};
        }
        case 'J':
            type = 'E';
            return bios_;
        case 'I':
            bios_ = data;
            return {};
        case 'M': {
            if (data.size() != 3) break;
            type = 'E';
            auto it = flashPages_.find(PageIndex(data));
            // A page never written reads as 256 bytes of 0xFF; a written page returns exactly what
            // 'L' stored, whatever its length.
            return it != flashPages_.end() ? it->second : std::vector<uint8_t>(256, 0xFF);
        }
        case 'L':
            if (data.size() < 3) break;
            // Everything after the three index bytes replaces the page; the size is not checked
            // and may be zero.
            flashPages_[PageIndex(data)] = std::vector<uint8_t>(data.begin() + 3, data.end());
            return {};
        case 'X': {
            type = 'E';
            // A positive length is capped at 1,536, so the copy ends at most at byte 3,072; zero
            // or a negative value gives 512.
            const int length = gammaReplyLength > 0 ? std::min(gammaReplyLength.load(), 1536) : 512;
            return {working_.begin() + 1536, working_.begin() + 1536 + length};
        }
        case 'W':
            // Writes at most 1,536 bytes starting at working-image byte 1536.
            std::copy_n(data.begin(), std::min<size_t>(data.size(), 1536), working_.begin() + 1536);
            return {};
        default:
            break;
    }
    type = 'R';  // a command or its data the card does not take
    return {};
}

// Only the first call creates the pseudo-terminal and thread; later calls just change the baud
// rate and return the same path. The stop signal is cleared first because an earlier Stop left it
// set.
std::string SimulatedCard::StartSerial(int baudRate) {
    baudRate_ = baudRate;
    if (!pty_) {
        pty_ = std::make_unique<PtyPair>();
        serialStop_.Clear();
        serialThread_ = std::thread([this] { SerialLoop(); });
    }
    return pty_->SlavePath();
}

// Once the listener exists, later calls return its port and ignore the argument.
uint16_t SimulatedCard::StartTcp(uint16_t port) {
    if (!tcp_) {
        tcp_ = std::make_unique<LoopbackServer>([this](platform::TcpSocket& c) { ServeTcp(c); });
        tcp_->Start("127.0.0.1", port);
    }
    return tcp_->Port();
}

// The thread is joined before pty_ is reset, so SerialLoop never reads a closed descriptor.
void SimulatedCard::Stop() {
    if (serialThread_.joinable()) {
        serialStop_.Signal();
        serialThread_.join();
    }
    pty_.reset();
    tcp_.reset();
}

void SimulatedCard::SerialLoop() {
    Session session(*this);
    const int fd = pty_->MasterFd();
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {serialStop_.Fd(), POLLIN, 0}};
        // The one-second timeout keeps the loop checking the stop signal. Any poll error other
        // than EINTR ends the thread, and a stop signal wins over waiting data.
        if (poll(fds, 2, 1000) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) continue;
        // Bytes are logged before the baud check, so the log also holds bytes the card ignores.
        serialLog_.Append(buffer, static_cast<size_t>(n));
        // Bytes sent at another baud rate arrive as garbage: the card ignores them.
        if (platform::SerialPort::BaudRateOf(fd) != baudRate_) continue;
        for (auto& reply : session.Feed(buffer, static_cast<size_t>(n))) {
            const bool sent = DeliverWithFaults(faults_, std::move(reply), [fd](const uint8_t* p, size_t count) {
                // On EAGAIN the writer waits up to 100 ms for room and tries again. Any other
                // failure, or a zero-byte write, reports the reply as not sent.
                while (count > 0) {
                    ssize_t w = write(fd, p, count);
                    if (w < 0 && errno == EAGAIN) {
                        pollfd out{fd, POLLOUT, 0};
                        poll(&out, 1, 100);
                        continue;
                    }
                    if (w <= 0) return false;
                    p += w;
                    count -= static_cast<size_t>(w);
                }
                return true;
            });
            // A reply counts only when the writer succeeded and the fault switches were not
            // silencing output.
            if (sent && !faults_.silence) ++serialReplies_;
        }
    }
}

void SimulatedCard::ServeTcp(platform::TcpSocket& connection) {
    Session session(*this);
    uint8_t buffer[4096];
    for (;;) {
        // A receive that returns nothing after its one-second wait just loops again.
        const size_t n = connection.Receive(buffer, sizeof buffer, 1000);
        if (n == 0) continue;
        tcpLog_.Append(buffer, n);
        for (auto& reply : session.Feed(buffer, n)) {
            DeliverWithFaults(faults_, std::move(reply), [&connection](const uint8_t* p, size_t count) {
                connection.Send(p, count, 2000);
                return true;
            });
        }
    }
}

std::string SimulatedCard::FirmwareVersion() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

void SimulatedCard::SetFirmwareVersion(std::string text) {
    std::lock_guard lock(mutex_);
    firmware_ = std::move(text);
}

void SimulatedCard::SetBios(std::vector<uint8_t> bios) {
    std::lock_guard lock(mutex_);
    bios_ = std::move(bios);
}

SimulatedCard::Image SimulatedCard::StoredImage() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

SimulatedCard::Image SimulatedCard::WorkingImage() const {
    std::lock_guard lock(mutex_);
    return working_;
}

void SimulatedCard::SetStoredImage(const Image& image) {
    std::lock_guard lock(mutex_);
    stored_ = image;
}

void SimulatedCard::SetWorkingImage(const Image& image) {
    std::lock_guard lock(mutex_);
    working_ = image;
}

std::vector<uint8_t> SimulatedCard::FlashPage(uint32_t index) const {
    std::lock_guard lock(mutex_);
    auto it = flashPages_.find(index);
    return it != flashPages_.end() ? it->second : std::vector<uint8_t>(256, 0xFF);
}

std::vector<std::vector<uint8_t>> SimulatedCard::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<uint8_t> SimulatedCard::LastWizardBytes() const {
    std::lock_guard lock(mutex_);
    return wizard_;
}

void SimulatedCard::ClearLogs() {
    // The byte logs are cleared outside mutex_; frames and the bad-sum count are cleared under it.
    serialLog_.Clear();
    tcpLog_.Clear();
    std::lock_guard lock(mutex_);
    frames_.clear();
    badSums_ = 0;
}

// Builds the bytes DecodeArea reads back: CardArea(291, 256) gives 0x12, 0x30, 0xFF.
std::vector<uint8_t> CardArea(int start, int length) {
    return {static_cast<uint8_t>(start >> 4),
            static_cast<uint8_t>(((start & 0x0F) << 4) | (((length - 1) >> 8) & 0x0F)),
            static_cast<uint8_t>(length - 1)};
}

}  // namespace testsupport
