/*
 * Stands in for the PC parallel port. The constructor installs an opener that hands out one Proxy
 * per claim, and each Proxy turns absolute port addresses into register numbers 0 to 2 for Read
 * and Write. Data writes drive the simulated target's JTAG pins. Status reads rebuild the cable
 * and target loopbacks and the inverted TDO from the stored data byte.
 */
#include "testsupport/simulated_parallel_port.h"

namespace testsupport {

class SimulatedParallelPort::Proxy : public platform::PortIo {
public:
    // The claim count rises for each live Proxy and falls when it is destroyed, so Claimed gives
    // the ports held now.
    Proxy(SimulatedParallelPort& port, uint16_t base) : port_(port), base_(base) { ++port_.claimed_; }
    ~Proxy() override { --port_.claimed_; }
    uint8_t ReadPort(uint16_t address) override { return port_.Read(address - base_); }
    void WritePort(uint16_t address, uint8_t value) override { port_.Write(address - base_, value); }

private:
    SimulatedParallelPort& port_;
    uint16_t base_;
};

SimulatedParallelPort::SimulatedParallelPort(SimulatedArmTarget& target, std::set<uint16_t> bases)
    : target_(target), bases_(std::move(bases)) {
    platform::SetParallelPortOpener([this](uint16_t base) -> std::unique_ptr<platform::PortIo> {
        const std::string device = platform::ParallelPortDevice(base);
        // A base not given at construction fails as a missing device; while SetBusy is on, a claim
        // fails as if another program held the port.
        if (!bases_.count(base)) throw platform::EPortDriverMissing(device + " does not exist.");
        if (busy_) throw platform::EIoError("Claiming the parallel port " + device + " failed: busy");
        lastBase_ = base;
        return std::make_unique<Proxy>(*this, base);
    });
}

SimulatedParallelPort::~SimulatedParallelPort() { platform::SetParallelPortOpener(nullptr); }

uint8_t SimulatedParallelPort::Data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

uint8_t SimulatedParallelPort::Control() const {
    std::lock_guard lock(mutex_);
    return control_;
}

uint8_t SimulatedParallelPort::Read(int reg) {
    ++operations_;
    std::lock_guard lock(mutex_);
    switch (reg) {
    case 0: return data_;
    case 2: return control_;
    case 1: {
        uint8_t status = 0;
        // Worked example: with the cable in, data 0x20 and TDO low, status is 0x40 | 0x80 = 0xC0.
        if (cable_ && (data_ & 0x20)) status |= 0x40;
        if (cable_ && connected_ && (data_ & 0x80)) status |= 0x20;
        // TDO reads inverted; with nothing behind the cable the line floats high.
        const bool tdo = cable_ && connected_ ? target_.Tdo() : false;
        if (!tdo) status |= 0x80;
        return status;
    }
    default: throw platform::EIoError("No register " + std::to_string(reg) + " on the parallel port.");
    }
}

void SimulatedParallelPort::Write(int reg, uint8_t value) {
    ++operations_;
    std::lock_guard lock(mutex_);
    switch (reg) {
    case 0:
        data_ = value;
        // Only bits 0, 1 and 6 reach the target, and only while both the cable and the target are
        // present.
        if (cable_ && connected_) target_.Drive(value & 0x01, value & 0x02, value & 0x40);
        return;
    case 1: return;
    case 2: control_ = value; return;
    default: throw platform::EIoError("No register " + std::to_string(reg) + " on the parallel port.");
    }
}

}  // namespace testsupport
