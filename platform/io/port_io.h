#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/io/io_error.h"

namespace platform {

// Byte access to the registers of one claimed I/O port, by register address.
class PortIo {
public:
    virtual ~PortIo() = default;
    virtual uint8_t ReadPort(uint16_t address) = 0;
    virtual void WritePort(uint16_t address, uint8_t value) = 0;
};

// The port's device (or the driver behind it) is missing, or the user may not use it.
// The message names the device and the access it needs.
class EPortDriverMissing : public EIoError {
public:
    using EIoError::EIoError;
};

// The Linux device of the parallel port at a base address: 0x378, 0x278 and 0x3BC are
// /dev/parport0, 1 and 2. Empty for any other address.
std::string ParallelPortDevice(uint16_t base);

// A parallel port through Linux ppdev. Its three registers lie at base (data), base + 1
// (status) and base + 2 (control), as on a PC. The port is claimed for this process alone
// while the object lives.
class PpdevPort : public PortIo {
public:
    // Opens device and claims the port. A device that is missing or that the user may not
    // open raises EPortDriverMissing; a port that cannot be claimed (another driver or
    // program holds it) raises EIoError.
    PpdevPort(uint16_t base, const std::string& device);
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    // Raise EIoError for an address outside the three registers; writes to the status
    // register are ignored (it is read-only).
    uint8_t ReadPort(uint16_t address) override;
    void WritePort(uint16_t address, uint8_t value) override;

private:
    uint16_t base_;
    std::string device_;
    int fd_ = -1;
};

// Opens the parallel port at base: ParallelPortDevice(base) through ppdev, or what the
// installed opener gives. Raises EIoError (EPortDriverMissing as PpdevPort does) for an
// address without a device.
std::unique_ptr<PortIo> OpenParallelPort(uint16_t base);
// Raises EPortDriverMissing, naming /dev/parport0, when none of the three parallel port
// devices exists with read and write access for this user. Passes while an opener is
// installed.
void CheckParallelPortDriver();

// Replaces the ppdev ports (tests put a simulated cable there); null restores them.
using ParallelPortOpener = std::function<std::unique_ptr<PortIo>(uint16_t base)>;
void SetParallelPortOpener(ParallelPortOpener opener);

}  // namespace platform
