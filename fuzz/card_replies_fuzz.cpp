// Card replies through the serial and the TCP reply accumulators, fed in pieces as reads
// deliver them: each piece is a length byte and that many bytes. Reply data must fit the
// buffers the channels give them, and a reply never claims more than arrived.
#include <cstdlib>
#include <memory>

#include "cardcontrol/link/card_frame.h"
#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/tcp_reply_accumulator.h"

using namespace cardcontrol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Heap buffers of exactly the documented sizes, so an overrun is seen at once.
    auto serialOut = std::make_unique<uint8_t[]>(kFrameBufferSize);
    auto tcpOut = std::make_unique<uint8_t[]>(kTcpReplyBufferSize);
    auto serial = std::make_unique<SerialReplyAccumulator>();
    auto tcp = std::make_unique<TcpReplyAccumulator>();
    size_t received = 0;
    for (size_t pos = 0; pos < size;) {
        size_t length = data[pos++];
        if (length > size - pos) length = size - pos;
        if (length == 0) continue;
        const uint8_t* piece = data + pos;
        pos += length;
        received += length;

        uint16_t replyLength = 0;
        const int status = serial->Accumulate(piece, length, serialOut.get(), replyLength);
        if (status == kStatusData && (replyLength > serial->Fill() || replyLength > kFrameBufferSize)) abort();
        if (status != kStatusIncomplete && status != kStatusNoFrame) serial->Clear();

        // As the TCP channel does: one look per read; a reply or a refusal ends the request.
        tcp->Append(piece, length);
        size_t count = 0;
        const int found = tcp->FindReplyFrame(tcpOut.get(), count);
        if (found == kStatusData && (count > kTcpReplyBufferSize || count > received)) abort();
        if (found != kStatusIncomplete) {
            tcp->Clear();
            received = 0;
        }
    }
    return 0;
}
