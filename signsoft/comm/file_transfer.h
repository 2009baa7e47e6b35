#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/stream.h"
#include "signsoft/comm/sign_files.h"

class TCommunication;

// Id of the last sequenced packet; NextPacketId advances it before each packet. Each run
// of the program starts it at StartingPacketId().
extern std::atomic<int32_t> CommPacketId;
// A random id to count on from. A sign keeps its replies by packet id across sessions and
// answers a packet whose id it knows from that memory without carrying it out, so a run
// must not repeat the ids of the run before it, as ids counted from a fixed start would.
int32_t StartingPacketId();
// The next packet id: one more than the last, skipping 0 and -1.
int32_t NextPacketId();

// Frames sent and frames received by the sign, from the close reply of the last written file.
extern std::atomic<uint32_t> SignFramesSent;
extern std::atomic<uint32_t> SignFramesReceived;

// Pause in ms after the create packet and after each chunk of a half-duplex transfer,
// giving a slow sign time to store the data.
extern std::atomic<int> PacketPauseMs;

// Receives the progress of a transfer: state (1 transferring), text, total and done.
using TTransferProgress = std::function<void(int state, const std::string& text, int64_t total, int64_t done)>;

inline constexpr int kFileHeaderSize = 28;
inline constexpr int kSignNameSize = 12;
inline constexpr int kMaxPacketData = 512;
// The largest file size a sign's reply may claim: well above what a sign's disk or screen
// bitmap holds. A larger claim fails the read before anything is allocated or asked for.
inline constexpr uint32_t kMaxSignFileSize = 16u << 20;

// The sign refused a step of a file's transfer (create, write or close from version 3 on):
// the message names the step and the file. Below version 3 a refused file is
// EQvappException 21 ("Writing disk failed.").
class ESignRefusal : public platform::Exception {
public:
    using Exception::Exception;
};

// The error of a read whose file the sign claims to be larger than kMaxSignFileSize.
platform::Exception ClaimedSizeError(const std::string& name, uint32_t size);

// The name as the sign gets it: lower-cased unless keepCase.
std::string SignFileName(const std::string& name, bool keepCase);
// The first 12 characters of name, zero-padded.
std::array<uint8_t, kSignNameSize> PaddedSignName(const std::string& name);
// The 28-byte file header: name, attribute, time, zero, size and CRC-32 of the data.
// A file whose data falls short of its size raises platform::Exception.
std::array<uint8_t, kFileHeaderSize> MakeFileHeader(const TQVFile& file);

// Sends a file to the sign by the link's protocol: byte command "3" below version 3, the
// sequenced packets on a half-duplex line, else the windowed transfer.
void SendFile(TCommunication& link, const TQVFile& file, const TTransferProgress& progress = {});

// Reads a sign file into target. Below version 3 a missing file leaves target untouched
// (and sets *found false when found is given); from version 3 on the sign's refusal raises
// "Failed to open file." followed by the name in brackets, as every refusal of a step of a
// transfer names its file.
void ReadFile(TCommunication& link, const std::string& name, platform::Stream& target,
              const TTransferProgress& progress = {}, bool* found = nullptr);
// That refusal's message for the file name.
std::string OpenRefusal(const std::string& name);

// Sends text as a command file such as "$CMD$" or "$CFG$" (name kept as it is).
void SendCommandFile(TCommunication& link, const std::string& name, const std::string& text,
                     const TTransferProgress& progress = {});

// Ends a session with one unacknowledged frame: "z" when data was sent, else "y". Under
// version 3 the frame goes out five times, 100 ms apart.
void CloseSession(TCommunication& link, bool dataSent);
