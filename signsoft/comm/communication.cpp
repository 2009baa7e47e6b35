/*
 * Carries a byte stream to and from a sign in framed packets over the link's own Read and Write.
 * Written bytes collect in the send area until FlushSize or an explicit send. SendFrame then adds
 * a header (address, group, sequence, transaction id, flags) and a check, and repeats the frame
 * until it is acknowledged. ReadByte serves bytes from the receive area and refills it through
 * ReceiveFrame, which finds the preamble, checks length and CRCs, acknowledges and drops repeats.
 * Version 1 hands off with repeated control bytes, later versions with one-byte control frames
 * matched by transaction id.
 */
#include "signsoft/comm/communication.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/registry.h"
#include "signsoft/base/program_info.h"
#include "signsoft/base/qvapp_exception.h"

std::atomic<int> DefaultTimeout{1000};
std::atomic<bool> HalfDuplex{false};
// RxBadCount rises with every preamble found and falls only when the frame check passes. So it
// counts frames dropped for length, header CRC, address or group, and frames with a bad check.
std::atomic<uint32_t> RxFrameCount{0};
std::atomic<uint32_t> RxBadCount{0};

namespace {

// These are the flag bits of header byte 3. The header holds the head byte at 0, address at 1,
// sequence at 2, group at 4 and protocol version at 5. The transaction id sits little-endian at 8
// to 11 and, from version 2, the header CRC at 14 and 15.
constexpr uint8_t kFlagBreak = 0x01;
constexpr uint8_t kFlagReply = 0x10;
constexpr uint8_t kFlagNotFirst = 0x20;
constexpr uint8_t kFlagUnacknowledged = 0x40;


// The reader is swapped under the mutex. GetProtocolVersion copies it under the lock and calls it
// outside, so a slow reader does not hold up a swap.
std::mutex g_readerMutex;
std::function<StoredProtocolChoice()> g_protocolReader;

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Restores the link's time-out to DefaultTimeout when a shorter wait ends, also on errors.
class TimeoutRestorer {
public:
    explicit TimeoutRestorer(TCommunication& link) : link_(link) {}
    // Exceptions are swallowed because this may run while another exception unwinds the stack.
    ~TimeoutRestorer() {
        try {
            link_.SetTimeout(DefaultTimeout);
        } catch (...) {
        }
    }

private:
    TCommunication& link_;
};

}  // namespace

// Indexes 0, 1 and 2 stand for versions 3, 2 and 1; any other index gives 0.
int ProtocolOfIndex(int index) {
    switch (index) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

int IndexOfProtocol(int version) {
    switch (version) {
    case 1: return 2;
    case 2: return 1;
    case 0: return 3;
    default: return 0;
    }
}

// The stored protocol counts only when the stored software version equals the running program's
// stamp; otherwise the result is 3. The round trip through the index keeps 0, 1 and 2 and turns
// any other value, such as 7, into 3.
int ChooseProtocolVersion(const StoredProtocolChoice& stored) {
    if (!stored.rootOpened) return 3;
    const uint32_t software = stored.softwareVersion.value_or(0x1000001);
    const int value = software == stored.programStamp ? stored.protocol.value_or(3) : 3;
    return ProtocolOfIndex(IndexOfProtocol(value));
}

void SetProtocolChoiceReader(std::function<StoredProtocolChoice()> reader) {
    std::lock_guard lock(g_readerMutex);
    g_protocolReader = std::move(reader);
}

// Failing to create or open the registry marks the root as not opened, which makes the choice fall
// back to 3.
StoredProtocolChoice ReadStoredProtocolChoice() {
    StoredProtocolChoice stored;
    stored.programStamp = GetSoftwareVersion();
    try {
        platform::Registry registry;
        if (!registry.OpenKeyReadOnly(RegistryRoot)) return stored;
        stored.rootOpened = true;
        // Each value is read on its own; a missing or unreadable one keeps its default.
        try {
            stored.softwareVersion = static_cast<uint32_t>(registry.ReadInteger("SoftwareVersion"));
        } catch (const std::exception&) {
        }
        try {
            stored.protocol = registry.ReadInteger("Protocol");
        } catch (const std::exception&) {
        }
    } catch (const std::exception&) {
        stored.rootOpened = false;
    }
    return stored;
}

int GetProtocolVersion() {
    std::function<StoredProtocolChoice()> reader;
    {
        std::lock_guard lock(g_readerMutex);
        reader = g_protocolReader;
    }
    return ChooseProtocolVersion(reader ? reader() : ReadStoredProtocolChoice());
}

TCommunication::TCommunication() : Timeout(DefaultTimeout), Random(std::random_device{}()) {}

TCommunication::~TCommunication() = default;

TCommunication::Deadline TCommunication::ReplyDeadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyTimeoutMs());
}

void TCommunication::CheckUserBreak() const {
    if (UserBreakFlag) throw EQvappException(qeUserBreak);
}

// Polls every 5 ms, so it may overrun by about one sleep. On a break it returns early without
// throwing.
void TCommunication::PauseUnlessBreak(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!UserBreakFlag && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TCommunication::UserBreak() {
    UserBreakFlag = true;
    BreakSeen = true;
}

// Random ids lie in 0 to 0x7FFFFFFE and differ from the previous one. An IdSource value only loses
// its top bit, so 0x80000005 gives 5, and it is taken even when it repeats.
void TCommunication::NewTransactionId() {
    const uint32_t previous = TransactionId;
    do {
        TransactionId = IdSource ? IdSource() & 0x7FFFFFFF
                                 : std::uniform_int_distribution<uint32_t>(0, 0x7FFFFFFE)(Random);
    } while (TransactionId == previous && !IdSource);
}

// From version 2 this is a CRC-16 over header then payload. Before that it is the inverted 16-bit
// sum, so bytes 1, 2 and 3 sum to 6 and give 0xFFF9.
uint16_t TCommunication::FrameCheck(const uint8_t* header, int headerLength, const uint8_t* payload,
                                    int payloadLength) const {
    if (ProtocolVersion >= 2) {
        TCRC16 crc;
        crc.Update(header, headerLength).Update(payload, payloadLength);
        return crc.Value();
    }
    uint16_t sum = 0;
    for (int i = 0; i < headerLength; ++i) sum = static_cast<uint16_t>(sum + header[i]);
    for (int i = 0; i < payloadLength; ++i) sum = static_cast<uint16_t>(sum + payload[i]);
    return static_cast<uint16_t>(sum ^ 0xFFFF);
}

void TCommunication::SetTimeout(int ms) { Timeout = ms; }

// Buffered bytes are not carried over: the copy gets a fresh zeroed buffer with nothing pending or
// received.
void TCommunication::Assign(const TCommunication& source) {
    Preamble = source.Preamble;
    LengthSize = source.LengthSize;
    FlushSize = source.FlushSize;
    CheckSize = source.CheckSize;
    HeaderSize = source.HeaderSize;
    SequenceCheck = source.SequenceCheck;
    AckByte = source.AckByte;
    NakByte = source.NakByte;
    ReadyByte = source.ReadyByte;
    ResetByte = source.ResetByte;
    LastRxSequence = source.LastRxSequence;
    Sequence = source.Sequence;
    LastRxId = source.LastRxId;
    TransactionId = source.TransactionId;
    Tracking = source.Tracking;
    PeerVersion = source.PeerVersion;
    Timeout = source.Timeout;
    ProtocolVersion = source.ProtocolVersion;
    HeadByte = source.HeadByte;
    Address = source.Address;
    Group = source.Group;
    RepeatCount = source.RepeatCount;
    UserBreakFlag = source.UserBreakFlag.load();
    BreakSeen = source.BreakSeen.load();
    SentAny = source.SentAny;
    AwaitingReply = source.AwaitingReply;
    NotFirst = source.NotFirst;
    LastFrame = source.LastFrame;
    Buffer.assign(kBufferSize, 0);
    ReadPos = RxSize = TxLen = 0;
    Shared = true;
}

void TCommunication::Open(bool reset) {
    ProtocolVersion = GetProtocolVersion();
    // Up to version 3 a line carries one direction at a time; the line of a later version is
    // set by UpdateHalfDuplex, which knows the sign.
    if (ProtocolVersion <= 3) HalfDuplex = true;
    PeerVersion = 3;
    Buffer.assign(kBufferSize, 0);
    TxLen = 0;
    ReadPos = RxSize = 0;
    Tracking = false;
    UserBreakFlag = false;
    Purge(0x10C);
    if (reset && ProtocolVersion >= 2) {
        try {
            SendControlByte(ResetByte);
        } catch (const std::exception&) {
            // A sign that misses the reset still answers the first frame.
        }
    }
}

void TCommunication::Close() {
    Buffer.clear();
    Buffer.shrink_to_fit();
}

// TransactionId and LastRxId are kept, so a frame repeated across a reset is still known as seen.
void TCommunication::ResetState() {
    ReadPos = RxSize = TxLen = 0;
    Tracking = false;
    SentAny = false;
    Sequence = 0;
    AwaitingReply = false;
    DataRead = false;
    NotFirst = false;
    LastFrame = false;
}

void TCommunication::Purge(int flags) {
    if (flags & 2) SendControlByte(ResetByte);
}

// A reply echoes the received sequence byte and transaction id, which is how the sender matches it
// to its frame. Zeroing first leaves the unused bytes and the header CRC slot at 0.
void TCommunication::FillHeader(bool isReply) {
    uint8_t* h = TxHeader();
    std::memset(h, 0, HeaderSize);
    h[0] = static_cast<uint8_t>(HeadByte);
    h[1] = static_cast<uint8_t>(Address);
    if (UserBreakFlag) h[3] |= kFlagBreak;
    if (isReply) {
        h[3] |= kFlagReply;
        h[2] = RxHeader()[2];
        std::memcpy(h + 8, RxHeader() + 8, 4);
    } else {
        h[2] = static_cast<uint8_t>(Sequence);
        PutU32(h + 8, TransactionId);
        if (NotFirst) h[3] |= kFlagNotFirst;
    }
    if (ProtocolVersion > 2 && LastFrame) h[3] |= kFlagUnacknowledged;
    h[4] = static_cast<uint8_t>(Group);
    h[5] = static_cast<uint8_t>(ProtocolVersion);
}

bool TCommunication::SendFrameAndWait(bool noWait) {
    if (TxLen == 0) return true;
    const bool breakPending = UserBreakFlag;
    if (ProtocolVersion == 1) SendControlByte(ResetByte);

    const int headerLength = HeaderLength();
    const int length = headerLength + TxLen;
    // The length counts header and payload and goes low byte first, so 300 is sent as 0x2C, 0x01.
    const uint8_t lengthBytes[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    FillHeader(noWait);
    uint8_t* h = TxHeader();
    if (ProtocolVersion >= 2) {
        TCRC16 crc;
        // The header CRC covers the length bytes and header bytes 0 to 13. It is stored before the
        // frame check is taken, so the frame check covers it too.
        crc.Update(lengthBytes, 2).Update(h, 14);
        h[14] = static_cast<uint8_t>(crc.Value());
        h[15] = static_cast<uint8_t>(crc.Value() >> 8);
    }
    const uint16_t check = FrameCheck(h, headerLength, TxPayload(), TxLen);

    std::vector<uint8_t> frame;
    frame.reserve(Preamble.size() + 2 + length + 2);
    frame.insert(frame.end(), Preamble.begin(), Preamble.end());
    frame.insert(frame.end(), lengthBytes, lengthBytes + 2);
    frame.insert(frame.end(), h, h + headerLength);
    frame.insert(frame.end(), TxPayload(), TxPayload() + TxLen);
    frame.push_back(static_cast<uint8_t>(check));
    frame.push_back(static_cast<uint8_t>(check >> 8));
    Write(frame.data(), static_cast<int>(frame.size()));
    Flush();

    // The sign learns of the break from flag 0x01 of the frame just sent.
    if (breakPending) throw EQvappException(qeUserBreak);
    // No acknowledgement is awaited for control frames, for an unacknowledged last frame from
    // version 3, or for address 0.
    if (noWait || (ProtocolVersion > 2 && LastFrame) || Address == 0) return true;
    return WaitAck() == AckByte;
}

// In version 1, up to three bytes are read with the handshake time-out and the last ack or nak
// among them wins; 0 means neither came. From version 2, frames are read until a reply with our
// transaction id arrives, and its first payload byte is the answer.
uint8_t TCommunication::WaitAck() {
    uint8_t result = 0;
    if (ProtocolVersion < 2) {
        TimeoutRestorer restore(*this);
        SetTimeout(HandshakeTimeout);
        // The sign repeats every control byte three times.
        for (int i = 0; i < 3 && !UserBreakFlag; ++i) {
            uint8_t b;
            try {
                Read(&b, 1);
            } catch (const EQvappException&) {
                break;
            }
            if (b == AckByte || b == NakByte) result = b;
        }
        return result;
    }
    // Frames that answer something else end the wait no later than silence would.
    const Deadline deadline = ReplyDeadline();
    while (!UserBreakFlag) {
        ReadPos = RxSize = 0;
        uint8_t b;
        try {
            b = ReadByteBefore(true, deadline);
        } catch (const EQvappException&) {
            return 0;
        }
        if (LastRxWasReply() && GetU32(RxHeader() + 8) == TransactionId) return b;
    }
    return 0;
}

// One transaction id serves every attempt of the frame. With RepeatCount set, the frame is sent
// that many times even after acknowledgement, 100 ms apart, and only an acknowledged last attempt
// counts. For example, with 3, acks on the first two and none on the third give qeTimeout.
void TCommunication::SendFrame() {
    if (TxLen == 0) return;
    NewTransactionId();
    if (ProtocolVersion < 2) Purge(0x100);
    const int tries = RepeatCount > 0 ? RepeatCount : kMaxTries;
    bool delivered = false;
    bool retried = false;
    for (int attempt = 1; attempt <= tries && !delivered; ++attempt) {
        CheckUserBreak();
        if (!SendFrameAndWait(false)) {
            if (attempt < tries && OnRetry) {
                retried = true;
                OnRetry(attempt + 1, tries);
            }
            continue;
        }
        if (RepeatCount == 0 || attempt == tries)
            delivered = true;
        else
            PauseUnlessBreak(100);
    }
    // OnRetry gets the coming attempt and the total before each retry, and 0 once delivery
    // succeeded after a retry.
    if (delivered && retried && OnRetry) OnRetry(0, tries);
    if (!delivered) {
        CheckUserBreak();
        throw EQvappException(qeTimeout);
    }
    TxLen = 0;
    ++Sequence;
    SentAny = true;
    NotFirst = true;
}

// Version 1 writes the byte three times, unframed. Later versions send only ack, nak or reset, as
// a one-byte frame marked as a reply, and never in answer to a reply frame.
void TCommunication::SendControlByte(uint8_t b) {
    if (UserBreakFlag) return;
    if (ProtocolVersion >= 3 && LastFrame) return;
    if (ProtocolVersion < 2) {
        const uint8_t bytes[3] = {b, b, b};
        Write(bytes, 3);
        Flush();
        return;
    }
    if (b != AckByte && b != NakByte && b != ResetByte) return;
    if (LastRxWasReply()) return;
    // The control frame borrows the send area; payload that is waiting for its own
    // acknowledgement is put back afterwards so that a retry still carries it.
    const int savedLength = TxLen;
    const uint8_t savedFirst = TxPayload()[0];
    TxLen = 1;
    TxPayload()[0] = b;
    try {
        SendFrameAndWait(true);
    } catch (...) {
        TxLen = savedLength;
        TxPayload()[0] = savedFirst;
        throw;
    }
    TxLen = savedLength;
    TxPayload()[0] = savedFirst;
}

// Address or group 0 accepts any. In version 1 with tracking, a sequence two or more ahead is
// refused: after 5, a 7 is dropped without a nak, while 5 and 6 pass here.
bool TCommunication::AcceptFrame() {
    const uint8_t* h = RxHeader();
    if (h[0] != static_cast<uint8_t>(HeadByte)) return false;
    if (Address != 0 && h[1] != static_cast<uint8_t>(Address)) return false;
    if (Group != 0 && h[4] != static_cast<uint8_t>(Group)) return false;
    if (ProtocolVersion < 2 && Tracking && int(h[2]) - int(LastRxSequence) >= 2) return false;
    return true;
}

// From version 2, a frame whose transaction id equals the last one is a repeat; version 2 replies
// skip this test. In version 1, tracking starts at the first frame when SequenceCheck is set, and
// afterwards only the next number passes (after 255 that is 0).
bool TCommunication::CheckSequence() {
    const uint8_t* h = RxHeader();
    if (ProtocolVersion >= 2) {
        if (ProtocolVersion == 2 && (h[3] & kFlagReply)) return true;
        const uint32_t id = GetU32(h + 8);
        if (id == LastRxId) return false;
        LastRxId = id;
        return true;
    }
    if (Tracking) {
        if (h[2] != static_cast<uint8_t>(LastRxSequence + 1)) return false;
        LastRxSequence = h[2];
        return true;
    }
    if (SequenceCheck) {
        Tracking = true;
        LastRxSequence = h[2];
    }
    return true;
}

// Loops until a frame passes every test; otherwise only the deadline, through ReadBefore's
// qeTimeout, or a user break ends it.
void TCommunication::ReceiveFrame(Deadline deadline) {
    ReadPos = RxSize = 0;
    const int headerLength = HeaderLength();
    const int preambleLength = static_cast<int>(Preamble.size());
    for (;;) {
        CheckUserBreak();
        // Hunt for the preamble; a byte that breaks a partial match may start a new one.
        int matched = 0;
        // With preamble 0x55 0xAA, input 0x55 0x55 0xAA matches: the second 0x55 breaks the match
        // but restarts it at one byte.
        while (matched < preambleLength) {
            uint8_t b;
            ReadBefore(&b, 1, deadline);
            if (b == static_cast<uint8_t>(Preamble[matched]))
                ++matched;
            else
                matched = b == static_cast<uint8_t>(Preamble[0]) ? 1 : 0;
        }
        ++RxFrameCount;
        ++RxBadCount;

        uint8_t lengthBytes[2];
        ReadBefore(lengthBytes, 2, deadline);
        const int length = lengthBytes[0] | lengthBytes[1] << 8;
        // A length out of range drops the frame at once, and the hunt resumes at the next byte.
        if (length > kReceiveAreaSize || length < headerLength) continue;
        // A long frame on a slow line may take longer than the reply time-out; it gets its
        // own time on the line on top, counted from the same start.
        const Deadline frameEnd =
            deadline + std::chrono::milliseconds(LineTimeMs(preambleLength + 2 + length + 2));

        uint8_t* h = RxHeader();
        ReadBefore(h, headerLength, frameEnd);
        if (ProtocolVersion >= 2) {
            TCRC16 crc;
            crc.Update(lengthBytes, 2).Update(h, 14);
            // Because the header CRC covers the length bytes, a corrupted length is caught before
            // the payload is read.
            if (crc.Value() != (h[14] | h[15] << 8)) continue;
        }
        if (length > headerLength) ReadBefore(h + headerLength, length - headerLength, frameEnd);
        uint8_t checkBytes[2];
        ReadBefore(checkBytes, 2, frameEnd);
        const uint16_t received = static_cast<uint16_t>(checkBytes[0] | checkBytes[1] << 8);

        // A frame for another sign or group is dropped without a nak. A bad check gets a nak, and
        // the ack goes before the repeat test, so a repeat is acknowledged again without its data
        // being delivered twice.
        if (!AcceptFrame()) continue;
        PeerVersion = h[5];
        if (received != FrameCheck(h, headerLength, h + headerLength, length - headerLength)) {
            SendControlByte(NakByte);
            continue;
        }
        --RxBadCount;
        SendControlByte(AckByte);
        if (CheckSequence()) {
            RxSize = length - headerLength;
            return;
        }
    }
}

// The deadline is tested before each byte, not while Read waits for one.
void TCommunication::ReadBefore(void* buffer, int count, Deadline deadline) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        if (std::chrono::steady_clock::now() >= deadline) throw EQvappException(qeTimeout);
        Read(out + i, 1);
    }
}

// Sending before the area fills keeps the frame length within kReceiveAreaSize. Reaching FlushSize
// sends at once, so a frame may go out in the middle of a caller's write.
void TCommunication::WriteByte(uint8_t b) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    // A frame never grows past the largest length a receiver takes.
    if (TxLen >= kReceiveAreaSize - HeaderSize) SendFrame();
    TxPayload()[TxLen++] = b;
    if (TxLen >= FlushSize) SendFrame();
}

void TCommunication::WriteBytes(const void* buffer, int count) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) WriteByte(bytes[i]);
}

// Each byte gets a fresh deadline, so ReadBytes of n bytes may wait up to n reply time-outs.
uint8_t TCommunication::ReadByte(bool wantReply) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    return ReadByteBefore(wantReply, ReplyDeadline());
}

uint8_t TCommunication::ReadByteBefore(bool wantReply, Deadline deadline) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    for (;;) {
        // From version 2, switching between reply and data bytes drops what remains of the current
        // frame.
        if (ProtocolVersion >= 2 && LastRxWasReply() != wantReply) ReadPos = RxSize = 0;
        if (ReadPos < RxSize) {
            if (!wantReply) DataRead = true;
            return RxPayload()[ReadPos++];
        }
        ReceiveFrame(deadline);
        if (PeerVersion < ProtocolVersion) throw EQvappException(qeProtocolUnmatched);
    }
}

void TCommunication::ReadBytes(void* buffer, int count) {
    if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) bytes[i] = ReadByte(false);
}

// The answer is '/' followed by the command letter, so 'W' expects "/W"; anything else counts as a
// time-out. Version 1 first sends the ready byte, and each time-out resends it and clears the link
// state, for at most kMaxTries passes.
void TCommunication::WaitReply(char command) {
    NotFirst = false;
    AwaitingReply = true;
    uint8_t reply[2];
    if (ProtocolVersion != 1) {
        ReadBytes(reply, 2);
        if (reply[0] != '/' || reply[1] != static_cast<uint8_t>(command)) throw EQvappException(qeTimeout);
        return;
    }
    TimeoutRestorer restore(*this);
    SetTimeout(HandshakeTimeout);
    SendControlByte(ReadyByte);
    ResetState();
    for (int pass = 0; pass < kMaxTries; ++pass) {
        CheckUserBreak();
        try {
            ReadBytes(reply, 2);
        } catch (const EQvappException& e) {
            if (e.Code() != qeTimeout) throw;
            SendControlByte(ReadyByte);
            ResetState();
            continue;
        }
        // Every pass that does not bring the answer counts, so a chatty peer cannot
        // keep the wait going for ever.
        if (reply[0] == '/' && reply[1] == static_cast<uint8_t>(command)) return;
    }
    throw EQvappException(qeTimeout);
}

// Version 1 only. Each time-out sends an ack and counts toward kMaxTries.
void TCommunication::WaitReady() {
    if (ProtocolVersion != 1) return;
    if (PeerVersion == 0) throw platform::Exception(QvappErrorMessage(qeProtocolUnmatched));
    TimeoutRestorer restore(*this);
    SetTimeout(HandshakeTimeout);
    // Bytes that are not the ready byte hold the wait no longer than the silent reads would.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(kMaxTries) * ReplyTimeoutMs());
    int timeouts = 0;
    while (timeouts < kMaxTries) {
        CheckUserBreak();
        if (std::chrono::steady_clock::now() >= deadline) break;
        uint8_t b;
        try {
            Read(&b, 1);
        } catch (const EQvappException& e) {
            if (e.Code() != qeTimeout) throw;
            SendControlByte(AckByte);
            ++timeouts;
            continue;
        }
        if (b == ReadyByte) return;
    }
    throw EQvappException(qeTimeout);
}

// The raw text goes to the line directly, outside any frame, before SendFrame sends whatever
// payload is pending.
void TCommunication::SendRawString(const std::string& s) {
    if (!s.empty()) Write(s.data(), static_cast<int>(s.size()));
    SendFrame();
}

std::string TCommunication::ReadLine() { return ReadLine(ReplyDeadline()); }

// Characters below 0x20 are dropped, so the line feed left from "OK\r\n" does not begin the next
// line. Text past 4096 characters is dropped while reading continues to the carriage return.
std::string TCommunication::ReadLine(Deadline deadline) {
    // A peer that never ends its line cannot make the text grow without bound.
    constexpr size_t kMaxLine = 4096;
    std::string line;
    for (;;) {
        char c;
        ReadBefore(&c, 1, deadline);
        if (c == '\r') return line;
        if (static_cast<uint8_t>(c) >= 0x20 && line.size() < kMaxLine) line += c;
    }
}
