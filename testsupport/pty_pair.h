#pragma once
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

}  // namespace testsupport
