#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/cancel_signal.h"
#include "testsupport/fault_switches.h"
#include "testsupport/loopback_server.h"
#include "testsupport/pty_pair.h"
#include "testsupport/raw_byte_log.h"

namespace testsupport {

// A transmitting card as the card control sees it: "QZL" frames in and out (address,
// big-endian length, command, data, 8-bit sum), a stored (flash) and a working 4,096-byte
// parameter image, flash pages, a BIOS block and a firmware text. One engine serves a
// pseudo-terminal (answering only at its own baud rate) and a loopback TCP listener.
class SimulatedCard {
public:
    using Image = std::array<uint8_t, 4096>;

    explicit SimulatedCard(uint8_t address = 1);
    ~SimulatedCard();
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    // Starts the serial side; returns the device path for the code under test.
    std::string StartSerial(int baudRate = 115200);
    // Starts the TCP side on 127.0.0.1 at port (0: any free port); returns the port.
    uint16_t StartTcp(uint16_t port = 0);
    void Stop();

    uint8_t Address() const { return address_; }
    void SetBaudRate(int baudRate) { baudRate_ = baudRate; }
    LoopbackServer* Tcp() { return tcp_.get(); }

    // The images; "RT" at 128-129 and the protocol version at 234-237 are preset.
    Image StoredImage() const;
    Image WorkingImage() const;
    void SetStoredImage(const Image& image);
    void SetWorkingImage(const Image& image);
    std::vector<uint8_t> FlashPage(uint32_t index) const;
    // The text of the firmware-version reply ("SIMCARD V1.00" until set).
    std::string FirmwareVersion() const;
    void SetFirmwareVersion(std::string text);
    // The BIOS block the card answers 'J' with (what 'I' wrote, empty until then).
    void SetBios(std::vector<uint8_t> bios);

    // Faults of what the card sends.
    FaultSwitches& Faults() { return faults_; }
    // Reply with this type and no data instead of the normal reply (0: normal).
    std::atomic<uint8_t> replyTypeOverride{0};
    // Reply to every command as a DataHubFrame holding the normal reply frame's data.
    std::atomic<bool> replyAsDataHub{false};
    // Bytes of the gamma-table reply ('X'), from working-image byte 1536 on, at most 1,536
    // (0: the card's 512).
    std::atomic<int> gammaReplyLength{0};
    // Changes the data of its 'E' replies to this command (0: none); for 'g' and 'h' only the
    // replies for the area that starts at cutReplyStart (-1: any). They become the data of
    // its reply to command answerAs instead (0: their own; a command without data that
    // changes nothing: 'D', 'd', 'Q', 'J' or 'X'), and are then cut to cutReplyTo bytes or
    // lengthened to it with zero bytes (-1: as they are).
    std::atomic<uint8_t> cutReplyCommand{0};
    std::atomic<int> cutReplyStart{-1};
    std::atomic<uint8_t> answerAs{0};
    std::atomic<int> cutReplyTo{-1};
    // The changed reply goes out in a frame from the next card address, followed by this
    // card's own reply unchanged, as a gateway carrying two cards may answer.
    std::atomic<bool> anotherCardFirst{false};
    // Takes the next n frames addressed to it without acting on them or answering (they
    // still count among Frames()).
    std::atomic<int> ignoreFrames{0};
    // Refuses the next n frames addressed to it (broadcasts aside): answers each with type
    // 'R' without acting on it (they still count among Frames()).
    std::atomic<int> refuseFrames{0};
    // Refuses every frame of this command as refuseFrames does (0: none).
    std::atomic<uint8_t> refuseCommand{0};
    // Answers this many more frames addressed to it and then refuses every later one as
    // refuseFrames does, as a card that failed halfway (-1: no limit).
    std::atomic<int> framesBeforeRefusal{-1};

    // Puts another card on this card's line (serial and TCP), as cards chained by address:
    // frames addressed to it reach it (its Frames() and images), its replies go back on this
    // line. nullptr takes it off again.
    void ShareLine(SimulatedCard* other) { neighbour_ = other; }

    // Every byte the card received, per transport, and the frames it took.
    RawByteLog& SerialLog() { return serialLog_; }
    RawByteLog& TcpLog() { return tcpLog_; }
    std::vector<std::vector<uint8_t>> Frames() const;
    int FramesWithBadSum() const { return badSums_; }
    // Replies written to the serial side so far.
    int SerialRepliesSent() const { return serialReplies_; }
    void ClearLogs();
    std::vector<uint8_t> LastWizardBytes() const;

    // Frame reassembly for one byte stream: feed bytes, get the replies to send.
    class Session {
    public:
        explicit Session(SimulatedCard& card) : card_(card) {}
        std::vector<std::vector<uint8_t>> Feed(const uint8_t* bytes, size_t count);

    private:
        SimulatedCard& card_;
        std::vector<uint8_t> buffer_;
    };

    // A reply frame as the card builds it.
    static std::vector<uint8_t> BuildFrame(uint8_t address, uint8_t type, const std::vector<uint8_t>& data);

private:
    // Acts on one whole frame; returns the reply frame, or nothing when none is sent.
    std::vector<uint8_t> Handle(uint8_t address, uint8_t command, const std::vector<uint8_t>& data);
    std::vector<uint8_t> Execute(uint8_t command, const std::vector<uint8_t>& data, uint8_t& type);
    void SerialLoop();
    void ServeTcp(platform::TcpSocket& connection);

    const uint8_t address_;
    std::atomic<int> baudRate_{115200};
    mutable std::mutex mutex_;
    Image stored_{};
    Image working_{};
    std::map<uint32_t, std::vector<uint8_t>> flashPages_;
    std::vector<uint8_t> bios_;
    std::vector<uint8_t> wizard_;
    std::string firmware_ = "SIMCARD V1.00";
    std::vector<std::vector<uint8_t>> frames_;
    std::atomic<int> badSums_{0};
    std::atomic<int> serialReplies_{0};
    std::atomic<SimulatedCard*> neighbour_{nullptr};

    FaultSwitches faults_;
    RawByteLog serialLog_;
    RawByteLog tcpLog_;

    std::unique_ptr<PtyPair> pty_;
    std::thread serialThread_;
    platform::CancelSignal serialStop_;
    std::unique_ptr<LoopbackServer> tcp_;
};

// The three area bytes of an 'f', 'g' or 'h' request as a host sends them: 12 bits of
// start, then 12 bits of length - 1.
std::vector<uint8_t> CardArea(int start, int length);

}  // namespace testsupport
