#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/io/port_io.h"
#include "testsupport/simulated_arm_target.h"

namespace testsupport {

// A PC parallel port with a JTAG cable to a simulated target, for the port I/O that
// platform::OpenParallelPort gives. Data bits 0, 1 and 6 drive TCK, TMS and TDI; status
// bit 7 is TDO, inverted. The cable loops data bit 5 back to status bit 6, and a powered
// target loops data bit 7 to status bit 5, which is how the program detects them.
//
// While it lives, it is the program's parallel port (the opener is installed and removed
// again by the destructor). Only the ports at the given base addresses exist; the others
// raise EPortDriverMissing as a missing device does.
class SimulatedParallelPort {
public:
    explicit SimulatedParallelPort(SimulatedArmTarget& target, std::set<uint16_t> bases = {0x378});
    ~SimulatedParallelPort();
    SimulatedParallelPort(const SimulatedParallelPort&) = delete;
    SimulatedParallelPort& operator=(const SimulatedParallelPort&) = delete;

    // Switches.
    void SetCable(bool present) { cable_ = present; }
    void SetTargetConnected(bool connected) { connected_ = connected; }
    void SetBusy(bool busy) { busy_ = busy; }  // another program holds the port

    // Port operations (reads and writes) since construction or ResetCounts.
    uint64_t Operations() const { return operations_; }
    void ResetCounts() { operations_ = 0; }
    // Ports claimed now, and the base of the last claim.
    int Claimed() const { return claimed_; }
    uint16_t LastBase() const { return lastBase_; }
    uint8_t Data() const;
    uint8_t Control() const;

private:
    class Proxy;

    uint8_t Read(int reg);
    void Write(int reg, uint8_t value);

    SimulatedArmTarget& target_;
    std::set<uint16_t> bases_;
    std::atomic<bool> cable_{true}, connected_{true}, busy_{false};
    std::atomic<uint64_t> operations_{0};
    std::atomic<int> claimed_{0};
    std::atomic<uint16_t> lastBase_{0};
    mutable std::mutex mutex_;
    uint8_t data_ = 0, control_ = 0;
};

}  // namespace testsupport
