#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cardcontrol/link/tcp_reply_accumulator.h"
#include "cardcontrol/link/win_socket.h"
#include "platform/io/event.h"
#include "platform/io/thread.h"

namespace cardcontrol {

class CardLink;

// The TCP side of the link: a send thread that serves the owner's request table with one
// connection per request, CardFrame requests and CardFrame or DataHubFrame replies.
class CTcpChannel : public CWinSocket {
public:
    CTcpChannel() = default;
    ~CTcpChannel() override;

    // Starts the send thread for owner: 1 when it runs (or already ran), 0 when it could
    // not be started or did not come up in time.
    int Start(CardLink* owner);
    // Stops the send thread and closes the connection.
    void Stop();
    // True while the send thread runs.
    bool Serving() const;

    static constexpr int kConnectTimeoutSeconds = 5;
    static constexpr int kReplyTimeoutMs = 9000;

private:
    void TcpSendThread();
    // Waits for the reply of the request just sent: 0, 1 (reply in reply_, count_, the
    // frame it came in in replyFrame_), -2 for a reply of type 'e', -8 for a reply larger
    // than a slot, else -1.
    int ReceiveReply();

    std::unique_ptr<platform::Thread> thread_;
    CardLink* owner_ = nullptr;
    platform::Event stop_;
    platform::Event started_;
    platform::Event exited_{true, true};
    // Buffers of the send thread, allocated while it runs.
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<uint8_t[]> reply_;
    std::unique_ptr<uint8_t[]> received_;
    std::unique_ptr<TcpReplyAccumulator> accumulator_;
    size_t count_ = 0;
    ReplyFrame replyFrame_ = ReplyFrame::kNone;
};

}  // namespace cardcontrol
