#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// A pseudo-terminal pair in raw mode. The simulated device works on the master side; the
// code under test opens SlavePath() as its serial port. The pair keeps a slave descriptor
// of its own open so that the master never sees a hang-up between the test's opens.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    // The baud rate the slave side has set.
    int SlaveBaudRate() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Writes all n bytes to a pty master or a socket, waiting while it is full; false when the
// other end is closed.
bool WriteAll(int fd, const uint8_t* bytes, size_t n);

}  // namespace testsupport
