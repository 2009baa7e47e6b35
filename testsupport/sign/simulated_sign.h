#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <random>
#include <thread>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Fields of one "$DQX>" frame as the sign builds or sees it.
struct SignFrame {
    int version = 3;        // header length 8 below version 2, else 24
    int versionByte = -1;   // header byte 5; -1 writes version
    uint8_t head = 66;
    uint8_t address = 1;
    uint8_t sequence = 0;
    uint8_t flags = 0;
    uint8_t group = 0;
    uint32_t transactionId = 0;
    Bytes payload;

    bool IsReply() const { return (flags & 0x10) != 0; }
};

// The bytes of a frame: preamble, length, header (with its CRC from version 2 on),
// payload and check. A non-zero lengthOverride writes that length instead.
Bytes BuildSignFrame(const SignFrame& frame, int lengthOverride = 0);

// The sign's end of the link, running in its own thread on one end of a byte channel.
// It reads the version of each frame from its header and answers in kind: control
// bytes bare and three times under versions 0 and 1, as one-byte reply frames under
// versions 2 and 3, no acknowledgement for frames flagged unacknowledged (0x40).
// Repeated frames are acknowledged again and delivered once. Under version 1 it sends
// its answers after the link's ready byte and follows each with three ready bytes.
class SimulatedSign {
public:
    // Answers to a delivered payload: each becomes a frame of its own. The handler runs on
    // the sign's thread with the sign locked, so it must not call back into the sign.
    using Handler = std::function<std::vector<Bytes>(const Bytes& payload)>;
    // Receives a raw command outside framing ("^clear" or "^restart" and four upper-case
    // hexadecimal digits of group and address); runs like Handler, with the sign locked.
    using RawCommandHandler = std::function<void(const std::string& command)>;

    // Takes ownership of fd.
    explicit SimulatedSign(int fd);
    ~SimulatedSign();
    SimulatedSign(const SimulatedSign&) = delete;
    SimulatedSign& operator=(const SimulatedSign&) = delete;

    void Start();
    void Stop();

    void SetAddress(int address);
    void SetGroup(int group);
    // The version the sign frames in until a frame of the link shows another (3 at start).
    void SetLineVersion(int version);
    // The version the sign puts into its headers; -1 (default) echoes the link's.
    void SetReportedVersion(int version);
    void SetHandler(Handler handler);
    void SetRawCommandHandler(RawCommandHandler handler);
    // Time the sign waits for an acknowledgement before sending again.
    void SetAckTimeoutMs(int ms);

    // The sign sends a frame of its own (in the version of the link's last frame).
    void QueueFrame(Bytes payload);
    // Bytes straight onto the line.
    void SendRaw(const Bytes& bytes);

    // Faults, each for the next n occasions.
    void DropIncomingFrames(int n);  // frames vanish: no acknowledgement, no delivery
    // The next n frames (after the first `after`) are delivered but their acknowledgement is lost.
    void DropAcks(int n, int after = 0);
    void CorruptOutgoing(int n);     // the sign's next frames go out with a bad check
    void RepeatOutgoing(int n);      // the sign's next frames go out twice
    void SetSilent(bool silent);     // read and log, answer nothing
    // Read and log, answer nothing, and send junk as fast as the line takes it: bytes
    // that are no control byte, false frame starts, and well-formed frames that answer
    // nothing the link sent (replies to other transactions from version 2 on, frames for
    // another sign below). Not kept in RawSent; counted in GarbageSent.
    void SetGarbage(bool garbage);
    // Read and log, answer nothing, and trickle frames of the largest length no link takes
    // (their head byte is wrong; headers and checks are good): each frame's start up to its
    // payload at once, then one byte every gapMs, and the next frame, for ever. Counted in
    // GarbageSent. 0 ends it.
    void SetTrickle(int gapMs);
    size_t GarbageSent() const;

    // What the sign saw and did.
    std::vector<Bytes> Delivered() const;
    std::vector<SignFrame> FramesSeen() const;  // every well-formed frame, repeats included
    std::vector<std::string> RawCommands() const;  // raw commands in order of arrival
    bool WaitForDelivered(size_t count, int timeoutMs) const;
    // True once nothing is queued or waiting for an acknowledgement.
    bool WaitIdle(int timeoutMs) const;
    // True once the sign has read and handled every byte written to its line before the
    // call. A link that gives up on an unanswered frame, or sends one that needs no answer,
    // returns before the sign has taken it in: wait for this before reading what it saw.
    bool WaitForLineRead(int timeoutMs) const;
    int AcksSent() const;
    int NaksSent() const;
    int AcksReceived() const;  // acknowledgement frames (versions 2/3) or ACK bytes (0/1)
    int NaksReceived() const;
    Bytes RawReceived() const;
    Bytes RawSent() const;

private:
    struct Outgoing {
        Bytes payload;
        bool unacknowledged = false;
        bool needsReady = false;  // a version 1 answer waits for the link's ready byte
    };

    void Run();
    void ParseInput();
    void HandleBareByte(uint8_t b);
    void CollectRawCommand(uint8_t b);
    void HandleFrame(const SignFrame& frame, uint16_t check, bool checkOk);
    void CompleteInflight();
    void SendControl(uint8_t b, const SignFrame& answered);
    // Sends what is due; true when an unacknowledged frame left and the next may follow.
    bool ServiceOutgoing();
    void TransmitInflight();
    void WriteLine(const Bytes& bytes);
    // Puts as much of the next junk on the line as it takes now, never waiting.
    void SendGarbage();
    // Puts the next trickled bytes on the line when they are due.
    void SendTrickle();
    bool FaultDue(int& counter);

    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;

    // Settings and faults (under mutex_).
    uint8_t address_ = 1;
    uint8_t group_ = 0;
    int reportedVersion_ = -1;
    int ackTimeoutMs_ = 300;
    Handler handler_;
    RawCommandHandler rawHandler_;
    int dropIncoming_ = 0, dropAcks_ = 0, corruptOutgoing_ = 0, repeatOutgoing_ = 0;
    int acksBeforeDrops_ = 0;
    bool silent_ = false;
    bool garbage_ = false;
    Bytes garbageOut_;  // junk made but not yet taken by the line
    size_t garbageSent_ = 0;
    int trickleGapMs_ = 0;
    std::chrono::steady_clock::time_point trickleDue_;

    // Line state (sign thread; read by observers under mutex_).
    Bytes input_;
    std::chrono::steady_clock::time_point inputSince_;
    int lineVersion_ = 3;
    bool haveLastRx_ = false;
    uint32_t lastRxId_ = 0;
    uint8_t lastRxSequence_ = 0;
    uint16_t lastRxCheck_ = 0;
    bool readyPending_ = false;
    int ackTail_ = 0;  // further bare ACK/NAK bytes of one group still to swallow
    std::deque<Outgoing> queue_;
    bool inflightActive_ = false;
    SignFrame inflight_;
    bool inflightUnacknowledged_ = false;
    int inflightTries_ = 0;
    std::chrono::steady_clock::time_point inflightSent_;
    uint8_t txSequence_ = 0;
    std::mt19937 random_{12345};

    uint64_t emptyPolls_ = 0;  // polls that found nothing to read on the line

    std::vector<Bytes> delivered_;
    std::vector<SignFrame> seen_;
    std::string rawText_;  // a raw command being received
    std::vector<std::string> rawCommands_;
    int acksSent_ = 0, naksSent_ = 0, acksReceived_ = 0, naksReceived_ = 0;
    Bytes rawIn_, rawOut_;
};

}  // namespace testsupport
