// The sign link fed by a hostile sign: frames, acknowledgements and replies at protocol
// versions 0-3, through the link layer, the sign commands and the file transfers.
//
// The first byte chooses the version (bits 0-1), whether the rest is raw line bytes or
// frames built with correct lengths and checks (bit 2), and the operation (bits 3-7). Built
// frames are records: control byte, flags, length, payload. Control bit 0 sends the payload
// as raw bytes instead; bit 1 gives the frame the link's transaction id (an answer to what
// the link sent); bit 2 gives it an older version byte.
#include <cstdlib>
#include <cstring>

#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/comm/sign_commands.h"
#include "testsupport/sign/protocol_choice.h"
#include "testsupport/sign/simulated_sign.h"

namespace {

constexpr uint32_t kLinkTransactionId = 0x01234567;

// The line from the sign: what the fuzzer gives, then silence (a time-out at once).
class TFuzzComms : public TCommunication {
public:
    void Feed(std::vector<uint8_t> bytes) {
        input_ = std::move(bytes);
        pos_ = 0;
    }
    void Read(void* buffer, int count) override {
        if (!IsOpen()) throw EQvappException(qePortMustBeOpened);
        if (count < 0 || input_.size() - pos_ < static_cast<size_t>(count)) {
            pos_ = input_.size();
            throw EQvappException(qeTimeout);
        }
        std::memcpy(buffer, input_.data() + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
    }
    void Write(const void*, int count) override {
        if (!IsOpen() || count < 0) throw EQvappException(qePortMustBeOpened);
    }

private:
    std::vector<uint8_t> input_;
    size_t pos_ = 0;
};

std::vector<uint8_t> BuildFrames(int version, const uint8_t* data, size_t size) {
    std::vector<uint8_t> line;
    uint32_t nextId = 1;
    uint8_t sequence = 0;
    for (size_t pos = 0; pos + 3 <= size;) {
        const uint8_t control = data[pos], flags = data[pos + 1];
        size_t length = data[pos + 2];
        pos += 3;
        if (length > size - pos) length = size - pos;
        const std::vector<uint8_t> payload(data + pos, data + pos + length);
        pos += length;
        if (control & 1) {
            line.insert(line.end(), payload.begin(), payload.end());
            continue;
        }
        testsupport::SignFrame frame;
        frame.version = version;
        if (control & 4) frame.versionByte = version > 0 ? version - 1 : 0;
        frame.flags = flags;
        frame.sequence = sequence++;
        frame.transactionId = (control & 2) ? kLinkTransactionId : nextId++;
        frame.payload = payload;
        const std::vector<uint8_t> bytes = testsupport::BuildSignFrame(frame);
        line.insert(line.end(), bytes.begin(), bytes.end());
    }
    return line;
}

template <typename F>
void Try(F&& f) {
    try {
        f();
    } catch (const platform::Exception&) {
    }
}

TFuzzComms& Link() {
    static TFuzzComms link;
    return link;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PacketPauseMs = 0;
    Link().SetTransactionIdSource([] { return kLinkTransactionId; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int version = data[0] & 3;
    const int operation = (data[0] >> 3) % 9;
    TFuzzComms& link = Link();
    CommPacketId = 0;  // packet ids the same for every run of an input
    testsupport::UseProtocolVersion(version);
    link.Feed({});
    link.Open(false);
    link.Feed(data[0] & 4 ? BuildFrames(version, data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size));
    HalfDuplex = true;
    switch (operation) {
    case 0: {
        uint8_t payload[64];
        Try([&] { link.ReadBytes(payload, sizeof payload); });
        break;
    }
    case 1:
        Try([&] {
            link.WriteBytes("hello", 5);
            link.SendFrame();
            uint8_t answer[16];
            link.ReadBytes(answer, sizeof answer);
        });
        break;
    case 2:
        Try([&] {
            link.WaitReply('C');
            link.WaitReady();
        });
        break;
    case 3:
        Try([&] {
            for (const std::string& line : ReadSignInformation(link))
                if (line.size() > 4096) abort();
        });
        break;
    case 4:
        Try([&] {
            platform::MemoryStream target;
            ReadFile(link, "a.bin", target);
            if (target.Size() > kMaxSignFileSize) abort();
        });
        break;
    case 5:
        Try([&] {
            TQVFile file;
            file.Name = "b.bin";
            file.SetData(std::vector<uint8_t>(700, 0x5A));
            file.Size = 700;
            SendFile(link, file);
        });
        break;
    case 6:
        Try([&] { ReadOSFileName(link); });
        Try([&] { ReadSignBrightness(link); });
        Try([&] { ReadSignMaxBrightness(link, 0); });
        Try([&] { RenameSignFile(link, "a.bin", "c.bin"); });
        Try([&] { EnterProgrammingMode(link); });
        break;
    case 7:
        Try([&] { link.ReadLine(); });
        break;
    default: {
        // The windowed transfer's thread reads the replies.
        TAdvCommThread& adv = AdvComm();
        adv.Reset();
        HalfDuplex = false;
        Try([&] {
            platform::MemoryStream target;
            adv.QueueReadFile(link, "a.bin", target);
            if (target.Size() > kMaxSignFileSize) abort();
        });
        if (!adv.WaitAllDone(std::chrono::seconds(10))) abort();
        break;
    }
    }
    link.Close();
    return 0;
}
