#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "signsoft/base/crc.h"
#include "signsoft/sign/sign_address.h"

class TCommunication;

// Link state shared by the job threads and the user-interface thread (the open link
// itself: active_link.h).
// Read and connect time-out of every transport in ms; restored after each shorter wait.
extern std::atomic<int> DefaultTimeout;
// The line carries one direction at a time: set when a link of version 3 or below opens,
// and by UpdateHalfDuplex.
extern std::atomic<bool> HalfDuplex;
// Frame starts seen, and frame starts that did not end in a good, accepted frame.
extern std::atomic<uint32_t> RxFrameCount;
extern std::atomic<uint32_t> RxBadCount;

// Protocol choice of the communication settings (index 0 "DQX 3.x" ... 3 none).
int ProtocolOfIndex(int index);
int IndexOfProtocol(int version);

// The registry values behind the protocol choice, as the settings store found them.
struct StoredProtocolChoice {
    bool rootOpened = false;                 // the program's registry root could be opened
    std::optional<uint32_t> softwareVersion; // "SoftwareVersion"
    std::optional<int32_t> protocol;         // "Protocol"
    uint32_t programStamp = 0x01000001;      // this program's version stamp
};
// The protocol version a link opens with, from what is stored.
int ChooseProtocolVersion(const StoredProtocolChoice& stored);
// The values "SoftwareVersion" and "Protocol" under the program's registry root, with
// this program's version stamp.
StoredProtocolChoice ReadStoredProtocolChoice();
// Replaces the registry as the source of the stored choice (tests); null restores it.
void SetProtocolChoiceReader(std::function<StoredProtocolChoice()> reader);
// The protocol version a link opens with.
int GetProtocolVersion();

// The link layer to one sign: "$DQX>" frames with acknowledgements, repeats, drop of
// repeated frames, time-outs and user break over a byte transport that subclasses supply.
// One worker thread uses a link; UserBreak may be called from any thread.
class TCommunication {
public:
    static constexpr int kBufferSize = 8192;
    static constexpr int kReceiveAreaSize = 4096;  // also the largest frame length accepted
    static constexpr int kSendArea = 4096;
    static constexpr int kMaxTries = 60;

    TCommunication();
    virtual ~TCommunication();
    TCommunication(const TCommunication&) = delete;
    TCommunication& operator=(const TCommunication&) = delete;

    // Operations a transport may replace.
    virtual void SendControlByte(uint8_t b);
    virtual void FillHeader(bool isReply);
    virtual bool AcceptFrame();
    virtual bool CheckSequence();
    virtual void Flush() {}
    virtual void SetTimeout(int ms);
    virtual void Assign(const TCommunication& source);
    virtual void Open(bool reset);
    virtual void Close();
    // Reads exactly count raw bytes or raises (EQvappException 4 on time-out, 17 on user break).
    virtual void Read(void* buffer, int count) = 0;
    // Writes count raw bytes or raises.
    virtual void Write(const void* buffer, int count) = 0;
    // How long a read waits for the peer's next byte before it fails with code 4. A wait for
    // a frame, an acknowledgement or a line ends after as long, however many bytes arrive
    // that make none, so that a peer sending garbage holds it no longer than silence does.
    virtual int ReplyTimeoutMs() const { return Timeout; }
    // Time count bytes take on the line at its speed, which a frame that has started gets
    // on top of the reply time-out: nothing where the transport sets no pace.
    virtual int LineTimeMs(int /*count*/) const { return 0; }
    virtual void ResetState();
    virtual void SendFrame();
    // Serial purge bits (1 abort output, 2 abort input, 4 clear output, 8 clear input)
    // and 0x100 (drain input).
    virtual void Purge(int flags);
    virtual void WaitReply(char command);
    virtual void WaitReady();

    bool IsOpen() const { return !Buffer.empty(); }
    int HeaderLength() const { return ProtocolVersion < 2 ? 8 : HeaderSize; }

    void WriteByte(uint8_t b);
    void WriteBytes(const void* buffer, int count);
    uint8_t ReadByte(bool wantReply);
    void ReadBytes(void* buffer, int count);
    void SetLastFrame() { LastFrame = true; }
    // Drops the payload collected for the next frame.
    void ClearPayload() { TxLen = 0; }
    // Drops what is left of the delivered payload; the next read waits for a new frame.
    void DiscardDelivered() { ReadPos = RxSize = 0; }
    // Asks the running exchange to stop; safe from any thread.
    void UserBreak();
    void SendRawString(const std::string& s);
    void SendLine(const std::string& s) { SendRawString(s + "\r"); }
    std::string ReadLine();
    void SendReady() { SendControlByte(ReadyByte); }
    void SendReset() { SendControlByte(ResetByte); }

    int GetProtocolVersionOfLink() const { return ProtocolVersion; }
    int GetPeerVersion() const { return PeerVersion; }
    int GetTimeout() const { return Timeout; }
    int GetSequence() const { return Sequence; }
    uint32_t GetTransactionId() const { return TransactionId; }
    bool IsLastFrame() const { return LastFrame; }
    bool IsAwaitingReply() const { return AwaitingReply; }
    bool IsShared() const { return Shared; }
    bool IsBreakSeen() const { return BreakSeen.load(); }
    bool UserBreakPending() const { return UserBreakFlag.load(); }
    // Replaces the generator of transaction ids (tests pin the bytes of a frame with it).
    void SetTransactionIdSource(std::function<uint32_t()> source) { IdSource = std::move(source); }

    // Link settings put into every header.
    int HeadByte = 66;
    int Address = 1;  // 0 addresses every sign and awaits no acknowledgement
    int Group = 0;
    // 0: send each frame until it is acknowledged (at most 60 tries); N: send it N times.
    int RepeatCount = 0;
    // Told on the sending thread before a frame the peer did not acknowledge goes out again
    // (attempt 2 up to tries), and with attempt 0 once such a frame got through, so that a
    // job can say it is waiting for the sign rather than still connecting.
    std::function<void(int attempt, int tries)> OnRetry;
    bool SequenceCheck = true;
    // Read time-out in ms of the version 0/1 handshakes: acknowledgement bytes, the answer
    // prefix and the ready byte.
    int HandshakeTimeout = 1000;

protected:
    using Deadline = std::chrono::steady_clock::time_point;
    // A reply time-out from now.
    Deadline ReplyDeadline() const;
    // Raises EQvappException 17 ("User break.") when a break is pending.
    void CheckUserBreak() const;
    bool SendFrameAndWait(bool noWait);
    uint8_t WaitAck();
    // The next payload byte, from a frame that must arrive before deadline.
    uint8_t ReadByteBefore(bool wantReply, Deadline deadline);
    // Receives the next good, new frame; code 4 when none has come by deadline (plus the
    // line time of a frame that has started), however the bytes are spread over it.
    void ReceiveFrame(Deadline deadline);
    // Reads count raw bytes one at a time, each only while deadline has not passed: a
    // transport's read waits for the next byte, so a byte now and then never ends it.
    void ReadBefore(void* buffer, int count, Deadline deadline);
    // A line that must end before deadline.
    std::string ReadLine(Deadline deadline);
    // Sleeps ms in short steps, ending early on a user break.
    void PauseUnlessBreak(int ms) const;
    void NewTransactionId();
    // Check of a frame by this link's version: CRC-16 from version 2 on, else the
    // byte sum XOR 0xFFFF.
    uint16_t FrameCheck(const uint8_t* header, int headerLength, const uint8_t* payload, int payloadLength) const;
    uint8_t* RxHeader() { return Buffer.data(); }
    uint8_t* RxPayload() { return Buffer.data() + HeaderLength(); }
    uint8_t* TxHeader() { return Buffer.data() + kSendArea; }
    uint8_t* TxPayload() { return Buffer.data() + kSendArea + HeaderSize; }
    bool LastRxWasReply() const { return (Buffer[3] & 0x10) != 0; }

    std::string Preamble = "$DQX>";
    int LengthSize = 2;
    int FlushSize = 1000;
    int CheckSize = 2;
    int HeaderSize = 24;
    uint8_t AckByte = 0xFA, NakByte = 0xFE, ReadyByte = 0xF1, ResetByte = 0xFF;
    std::vector<uint8_t> Buffer;  // receive area, then send area; empty while closed
    uint8_t LastRxSequence = 0;
    int Sequence = 0;
    uint32_t LastRxId = 0;
    uint32_t TransactionId = 0;
    int ReadPos = 0, RxSize = 0;
    int TxLen = 0;
    bool Tracking = false;
    std::atomic<bool> UserBreakFlag{false};
    int PeerVersion = 3;
    bool SentAny = false;
    bool AwaitingReply = false;
    bool DataRead = false;
    bool NotFirst = false;
    bool LastFrame = false;
    int Timeout;
    int ProtocolVersion = 3;
    bool Shared = false;
    std::atomic<bool> BreakSeen{false};

private:
    std::function<uint32_t()> IdSource;
    std::mt19937 Random;
};
