#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "signsoft/comm/communication.h"

namespace testsupport {

// Two connected stream sockets (AF_UNIX); raises platform::Exception on failure.
std::pair<int, int> MakeSocketPair();

// A pseudo-terminal in raw mode: {master, slave}; raises platform::Exception on failure.
std::pair<int, int> MakePseudoTerminalPair();

// A link over one end of a byte channel (socket or pseudo-terminal), written with plain
// POSIX calls, for proving the framing end to end. Every wait polls in short steps so
// that a user break ends it promptly; a wait without progress for the link's time-out
// raises EQvappException 4.
class TSocketComms : public TCommunication {
public:
    // Takes ownership of fd.
    explicit TSocketComms(int fd);
    ~TSocketComms() override;

    void Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    void Purge(int flags) override;

    // Quiet time that ends the drain of stale input (purge bit 0x100).
    int DrainQuietMs = 50;

private:
    // Waits up to waitMs for input and appends what came; false on silence.
    bool FillInput(int waitMs);

    int fd_;
    std::vector<uint8_t> input_;
    size_t inputPos_ = 0;
};

}  // namespace testsupport
