/*
 * Moves files between the program and a sign over a TCommunication link, choosing the path by the
 * link's protocol version: byte commands '2' and '3' below version 3, sequenced packets on a
 * half-duplex line, else the AdvComm queue. The packet path opens a handle with an 'E' packet,
 * moves data in chunks of at most 512 bytes with 'H' (write) or 'G' (read), then closes it with
 * 'F'. Every packet goes through ExchangePacket, which matches replies by packet id taken from one
 * shared atomic counter. The close reply of a written file sets the shared sign frame counters.
 */
#include "signsoft/comm/file_transfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/packet_io.h"
#include "signsoft/base/crc.h"
#include "signsoft/base/qvapp_exception.h"

// Casting through uint32_t spreads the device's unsigned value over the whole int32 range,
// negatives included.
int32_t StartingPacketId() {
    std::random_device source;
    return static_cast<int32_t>(static_cast<uint32_t>(source()));
}

std::atomic<int32_t> CommPacketId{StartingPacketId()};
std::atomic<uint32_t> SignFramesSent{0};
std::atomic<uint32_t> SignFramesReceived{0};
std::atomic<int> PacketPauseMs{100};

// Example: after 0x7FFFFFFF the next id is INT32_MIN. After -2 the sum is -1, which is replaced by
// 1.
int32_t NextPacketId() {
    int32_t current = CommPacketId.load();
    int32_t next;
    do {
        // Counted in unsigned arithmetic so that the largest id wraps to the smallest.
        next = static_cast<int32_t>(static_cast<uint32_t>(current) + 1u);
        if (next == 0 || next == -1) next = 1;
    } while (!CommPacketId.compare_exchange_weak(current, next));
    return next;
}

// Characters go through unsigned char so that bytes above 127 are valid input to std::tolower.
std::string SignFileName(const std::string& name, bool keepCase) {
    if (keepCase) return name;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Longer names are cut at 12 bytes; shorter ones keep the zeros of the value-initialised array.
std::array<uint8_t, kSignNameSize> PaddedSignName(const std::string& name) {
    std::array<uint8_t, kSignNameSize> padded{};
    std::memcpy(padded.data(), name.data(), std::min<size_t>(name.size(), kSignNameSize));
    return padded;
}

// The size check comes first so that the CRC update over Size bytes stays within the data.
// SaveHeader gets 0 and that CRC, and the stream's bytes fill the zeroed array from its start.
std::array<uint8_t, kFileHeaderSize> MakeFileHeader(const TQVFile& file) {
    if (file.DataSize() != file.Size) throw platform::Exception("The data of " + file.Name + " is incomplete.");
    TCRC32 crc;
    crc.Update(file.Data(), static_cast<int>(file.Size));
    platform::MemoryStream stream;
    file.SaveHeader(stream, 0, crc.Value());
    std::array<uint8_t, kFileHeaderSize> header{};
    std::copy(stream.Bytes().begin(), stream.Bytes().end(), header.begin());
    return header;
}

// Returned rather than thrown, so each caller throws it after doing its own cleanup.
platform::Exception ClaimedSizeError(const std::string& name, uint32_t size) {
    return platform::Exception("The sign claims a size of " + std::to_string(size) + " bytes for " + name +
                               ", more than a sign holds.");
}

namespace {

const char* const kFailCreate = "Fail to create file.";
const char* const kFailWrite = "Fail to write file.";
const char* const kFailClose = "Fail to close file.";
const char* const kFailOpen = "Failed to open file.";
const char* const kFailRead = "Fail to read file.";

bool IsCommandName(const std::string& name) { return !name.empty() && name[0] == '$'; }

// The sign's refusal of a step of a file's transfer, naming the file.
std::string Refusal(const char* text, const std::string& name) { return std::string(text) + " (\"" + name + "\")"; }

// Only the first "%s" is replaced; both patterns used here contain exactly one.
std::string WithName(const char* pattern, const std::string& name) {
    std::string text = pattern;
    text.replace(text.find("%s"), 2, name);
    return text;
}

// Every report carries state 1, whether or not its text is empty.
void Report(const TTransferProgress& progress, const std::string& text, int64_t total, int64_t done) {
    if (progress) progress(1, text, total, done);
}

// The value is read on each call, so a change takes effect between chunks; zero or a negative
// value means no pause.
void Pause() {
    if (const int ms = PacketPauseMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends one half-duplex packet until the sign answers it with status 0, then lets
// readRest take the rest of the reply. A reply to another packet sends the packet again;
// a missing or broken reply uses up one of 60 tries.
void ExchangePacket(TCommunication& link, uint8_t code, const std::vector<uint8_t>& body, const std::string& failText,
                    const std::function<void()>& readRest = {}) {
    constexpr int kTries = 60;
    // A sign that keeps answering other packets cannot hold the exchange for ever.
    constexpr int kMaxForeignReplies = 60;
    // The id is taken once, so every resend carries the same id and a reply to any sending of it
    // counts as ours.
    const int32_t id = NextPacketId();
    std::vector<uint8_t> packet = MakePacket(code, id, body);
    int failures = 0, foreign = 0;
    for (;;) {
        link.ClearPayload();
        link.WriteBytes(packet.data(), static_cast<int>(packet.size()));
        link.SendFrame();
        link.DiscardDelivered();
        bool ours = false;
        uint32_t status = 0;
        try {
            // A reply starts with the packet id and then the status; readRest reads the rest only
            // when the status is 0.
            ours = ReadLinkU32(link) == static_cast<uint32_t>(id);
            if (ours) {
                status = ReadLinkU32(link);
                if (status == 0 && readRest) readRest();
            }
        } catch (const EQvappException& e) {
            // A user break ends the exchange at once. A peer older than the link's protocol gets a
            // protocol error instead of another try.
            if (e.Code() == qeUserBreak) throw;
            if (link.GetPeerVersion() < link.GetProtocolVersionOfLink()) throw EQvappException(qeProtocolUnmatched);
            if (++failures >= kTries) throw EQvappException(qeTimeout);
            if (link.OnRetry) link.OnRetry(failures + 1, kTries);
            continue;
        }
        // Foreign replies have their own count and do not call OnRetry.
        if (!ours) {
            if (++foreign >= kMaxForeignReplies) throw EQvappException(qeTimeout);
            continue;
        }
        if (failures > 0 && link.OnRetry) link.OnRetry(0, kTries);
        // A matched reply with a nonzero status is final: it is not retried.
        if (status != 0) throw ESignRefusal(failText);
        return;
    }
}

void SendFileByCommand(TCommunication& link, const TQVFile& file, const std::string& text,
                       const TTransferProgress& progress) {
    // All pieces go into the single frame sent below; the 256-byte split only spaces out the
    // progress reports.
    constexpr size_t kPiece = 256;
    const auto header = MakeFileHeader(file);
    const int64_t total = static_cast<int64_t>(file.Size);
    link.ResetState();
    link.WriteByte('3');
    link.WriteByte(kFileHeaderSize);
    link.WriteBytes(header.data(), kFileHeaderSize);
    for (size_t done = 0; done < size_t(file.Size); done += kPiece) {
        Report(progress, text, total, static_cast<int64_t>(done));
        const size_t n = std::min(kPiece, size_t(file.Size) - done);
        link.WriteBytes(file.Data() + done, static_cast<int>(n));
    }
    link.SendFrame();
    // With Address 0 no reply is awaited, and the file counts as sent once the frame is out.
    if (link.Address != 0) {
        link.WaitReply('3');
        uint8_t result = 0;
        link.ReadBytes(&result, 1);
        if (result == 0) throw EQvappException(qeWritingDiskFailed);
        link.WaitReady();
    }
    Report(progress, text, total, total);
}

void SendFileByPackets(TCommunication& link, const TQVFile& file, const std::string& text,
                       const TTransferProgress& progress) {
    const auto header = MakeFileHeader(file);
    const int64_t total = static_cast<int64_t>(file.Size);
    link.SetLastFrame();

    // The create body is 'W', the header length 28, then the header.
    std::vector<uint8_t> body = {'W', kFileHeaderSize};
    body.insert(body.end(), header.begin(), header.end());
    uint32_t handle = 0;
    // The handle from the create reply addresses every later write packet and the close.
    ExchangePacket(link, 'E', body, Refusal(kFailCreate, file.Name), [&] { handle = ReadLinkU32(link); });
    Pause();

    // Example: Size 1200 gives writes at offsets 0, 512 and 1024 of 512, 512 and 176 bytes. Size 0
    // sends only the create and close packets.
    for (size_t offset = 0; offset < size_t(file.Size); offset += kMaxPacketData) {
        Report(progress, text, total, static_cast<int64_t>(offset));
        const size_t n = std::min<size_t>(kMaxPacketData, size_t(file.Size) - offset);
        body.clear();
        AppendLE32(body, handle);
        AppendLE32(body, static_cast<uint32_t>(offset));
        AppendLE32(body, static_cast<uint32_t>(n));
        body.insert(body.end(), file.Data() + offset, file.Data() + offset + n);
        ExchangePacket(link, 'H', body, Refusal(kFailWrite, file.Name));
        Pause();
    }

    body.clear();
    AppendLE32(body, handle);
    // The close reply carries the sign's frame counters, which replace the shared values.
    ExchangePacket(link, 'F', body, Refusal(kFailClose, file.Name), [&] {
        const uint32_t sent = ReadLinkU32(link);
        const uint32_t received = ReadLinkU32(link);
        SignFramesSent = sent;
        SignFramesReceived = received;
    });
    Report(progress, text, total, total);
}

// False when the sign has no such file.
bool ReadFileByCommand(TCommunication& link, const std::string& name, platform::Stream& target,
                       const std::string& text, const TTransferProgress& progress) {
    const auto padded = PaddedSignName(name);
    link.ResetState();
    link.WriteByte('2');
    link.WriteBytes(padded.data(), kSignNameSize);
    link.SendFrame();
    link.WaitReply('2');
    uint8_t headerLength = 0;
    link.ReadBytes(&headerLength, 1);
    if (headerLength == 0) {
        link.WaitReady();
        return false;
    }
    // The buffer holds at least 28 bytes, so reading the size at offset 20 stays inside it even
    // when the sign sends a shorter header; the bytes it did not send read as 0.
    std::vector<uint8_t> header(std::max<size_t>(headerLength, kFileHeaderSize), 0);
    link.ReadBytes(header.data(), headerLength);
    const uint32_t size = GetLE32(header.data() + 20);
    if (size > kMaxSignFileSize) throw ClaimedSizeError(name, size);
    uint8_t piece[kMaxPacketData];
    // Data is read through a fixed 512-byte buffer and written to target piece by piece, with a
    // progress report after each piece.
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min<uint32_t>(kMaxPacketData, size - done);
        link.ReadBytes(piece, static_cast<int>(n));
        target.Write(piece, n);
        done += n;
        Report(progress, text, size, done);
    }
    link.WaitReady();
    return true;
}

void ReadFileByPackets(TCommunication& link, const std::string& name, platform::Stream& target,
                       const std::string& text, const TTransferProgress& progress) {
    link.SetLastFrame();
    const auto padded = PaddedSignName(name);
    std::vector<uint8_t> body = {'R'};
    body.insert(body.end(), padded.begin(), padded.end());
    uint32_t handle = 0;
    uint32_t size = 0;
    ExchangePacket(link, 'E', body, OpenRefusal(name), [&] {
        handle = ReadLinkU32(link);
        uint8_t headerLength = 0;
        link.ReadBytes(&headerLength, 1);
        std::vector<uint8_t> header(std::max<size_t>(headerLength, kFileHeaderSize), 0);
        link.ReadBytes(header.data(), headerLength);
        // A header shorter than 24 bytes has no size field, so the size is 0 and the loop below
        // reads nothing before the close.
        size = headerLength >= 24 ? GetLE32(header.data() + 20) : 0;
    });
    if (size > kMaxSignFileSize) {
        // The sign's handle is closed again; the size is the error to report.
        body.clear();
        AppendLE32(body, handle);
        // Closing the handle is best effort: any error from it is dropped so that the size error
        // is the one raised.
        try {
            ExchangePacket(link, 'F', body, Refusal(kFailClose, name));
        } catch (const std::exception&) {
        }
        throw ClaimedSizeError(name, size);
    }

    uint8_t chunk[kMaxPacketData];
    // The offset advances by the count the sign returns, which may be less than n; the next
    // request asks for the rest.
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t n = std::min<uint32_t>(kMaxPacketData, size - offset);
        body.clear();
        AppendLE32(body, handle);
        AppendLE32(body, offset);
        AppendLE32(body, n);
        uint32_t count = 0;
        ExchangePacket(link, 'G', body, Refusal(kFailRead, name), [&] {
            count = ReadLinkU32(link);
            // A count past the request would overrun the chunk; none at all would never end.
            if (count > n) throw platform::Exception(Refusal(kFailRead, name));
            link.ReadBytes(chunk, static_cast<int>(count));
        });
        // A count of 0 would never move the offset forward.
        if (count == 0) throw platform::Exception(Refusal(kFailRead, name));
        target.Write(chunk, count);
        offset += count;
        Report(progress, text, size, offset);
    }

    body.clear();
    AppendLE32(body, handle);
    ExchangePacket(link, 'F', body, Refusal(kFailClose, name));
}

}  // namespace

void SendFile(TCommunication& link, const TQVFile& file, const TTransferProgress& progress) {
    // The copy gets the sign's form of the name, leaving the caller's file unchanged.
    if (file.DataSize() != file.Size) throw platform::Exception("The data of " + file.Name + " is incomplete.");
    TQVFile named;
    named.AssignHeader(file);
    named.BorrowData(file.Data(), file.Size);
    named.Name = SignFileName(file.Name, file.KeepCase);
    // A command file ('$' name) gets no opening report. The packet and command paths still report,
    // with empty text.
    const std::string text = IsCommandName(named.Name) ? std::string() : WithName("sending file %s...", named.Name);
    if (!text.empty()) Report(progress, text, static_cast<int64_t>(named.Size), 0);
    if (link.GetProtocolVersionOfLink() < 3)
        SendFileByCommand(link, named, text, progress);
    else if (HalfDuplex)
        SendFileByPackets(link, named, text, progress);
    else
        AdvComm().QueueSendFile(link, named);
}

void ReadFile(TCommunication& link, const std::string& name, platform::Stream& target,
              const TTransferProgress& progress, bool* found) {
    const std::string text = IsCommandName(name) ? std::string() : WithName("Reading %s...", name);
    if (!text.empty()) Report(progress, text, 0, 0);
    // found starts true, so only the command path can make it false; on the packet path a missing
    // file raises the open refusal.
    if (found) *found = true;
    if (link.GetProtocolVersionOfLink() < 3) {
        const bool there = ReadFileByCommand(link, name, target, text, progress);
        if (found) *found = there;
    } else if (HalfDuplex) {
        ReadFileByPackets(link, name, target, text, progress);
    } else {
        AdvComm().QueueReadFile(link, name, target);
    }
}

std::string OpenRefusal(const std::string& name) { return Refusal(kFailOpen, name); }

void SendCommandFile(TCommunication& link, const std::string& name, const std::string& text,
                     const TTransferProgress& progress) {
    TQVFile file;
    file.Name = name;
    // KeepCase stops names such as "$CMD$" from being lower-cased.
    file.KeepCase = true;
    file.Size = static_cast<uint32_t>(text.size());
    file.BorrowData(reinterpret_cast<const uint8_t*>(text.data()), file.Size);
    SendFile(link, file, progress);
}

void CloseSession(TCommunication& link, bool dataSent) {
    link.ResetState();
    const bool repeat = link.GetProtocolVersionOfLink() >= 3;
    // RepeatCount is set only for this closing frame and is put back to 0 on both the normal and
    // the exception path, so later frames are sent once.
    if (repeat) link.RepeatCount = 5;
    try {
        link.SetLastFrame();
        link.WriteByte(dataSent ? 'z' : 'y');
        link.SendFrame();
    } catch (...) {
        if (repeat) link.RepeatCount = 0;
        throw;
    }
    if (repeat) link.RepeatCount = 0;
}
