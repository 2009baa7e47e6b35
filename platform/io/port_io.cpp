/*
 * Gives access to the PC parallel port at one of three legacy base addresses by opening the
 * matching Linux ppdev device, claiming it exclusively and turning register reads and writes at
 * base+0, +1 and +2 into ppdev ioctls. A process-wide opener, guarded by a mutex, takes the place
 * of the ppdev path in OpenParallelPort and CheckParallelPortDriver while one is installed. Open
 * errors that point to a missing driver or missing rights raise EPortDriverMissing; other failures
 * raise EIoError.
 */
#include "platform/io/port_io.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The index of a base is its device number, so 0x278 maps to /dev/parport1.
constexpr uint16_t kBases[] = {0x378, 0x278, 0x3BC};

std::mutex g_openerMutex;
ParallelPortOpener g_opener;

// Returns a copy, so the opener runs without the mutex held.
ParallelPortOpener InstalledOpener() {
    std::lock_guard lock(g_openerMutex);
    return g_opener;
}

std::string AccessNeeded(const std::string& device) {
    return "the parallel port needs the Linux ppdev driver (module ppdev) and read and write access to " + device +
           " (usually membership of the group that owns it, such as lp)";
}

}  // namespace

std::string ParallelPortDevice(uint16_t base) {
    for (int n = 0; n < 3; ++n)
        if (kBases[n] == base) return "/dev/parport" + std::to_string(n);
    return {};
}

PpdevPort::PpdevPort(uint16_t base, const std::string& device) : base_(base), device_(device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        // These errors mean the device node or the module is absent or access is denied.
        if (err == ENOENT || err == ENODEV || err == ENXIO || err == EACCES || err == EPERM)
            throw EPortDriverMissing(device + " cannot be opened (" + std::strerror(err) + "): " +
                                     AccessNeeded(device) + ".");
        ThrowSystemError("Opening " + device + " failed", err);
    }
    // Exclusive use keeps the printer driver and other programs off the lines meanwhile.
    if (::ioctl(fd_, PPEXCL) != 0 || ::ioctl(fd_, PPCLAIM) != 0) {
        // errno is saved before close can overwrite it; fd_ is reset so the destructor has nothing
        // to release.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowSystemError("Claiming the parallel port " + device + " failed", err);
    }
}

PpdevPort::~PpdevPort() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
}

uint8_t PpdevPort::ReadPort(uint16_t address) {
    unsigned char value = 0;
    int request;
    // The offset from the base picks the register: with base 0x378, address 0x379 reads status.
    // Any other offset, including an address below the base, is refused.
    switch (address - base_) {
    case 0: request = PPRDATA; break;
    case 1: request = PPRSTATUS; break;
    case 2: request = PPRCONTROL; break;
    default: throw EIoError("The parallel port " + device_ + " has no register at " + std::to_string(address) + ".");
    }
    if (::ioctl(fd_, request, &value) != 0) ThrowSystemError("Reading " + device_ + " failed", errno);
    return value;
}

void PpdevPort::WritePort(uint16_t address, uint8_t value) {
    unsigned char byte = value;
    int request;
    switch (address - base_) {
    case 0: request = PPWDATA; break;
    // Writes to the status register are dropped without error.
    case 1: return;
    case 2: request = PPWCONTROL; break;
    default: throw EIoError("The parallel port " + device_ + " has no register at " + std::to_string(address) + ".");
    }
    if (::ioctl(fd_, request, &byte) != 0) ThrowSystemError("Writing " + device_ + " failed", errno);
}

std::unique_ptr<PortIo> OpenParallelPort(uint16_t base) {
    // An installed opener replaces the ppdev mapping entirely, for any base.
    if (ParallelPortOpener opener = InstalledOpener()) return opener(base);
    const std::string device = ParallelPortDevice(base);
    if (device.empty()) throw EIoError("No parallel port lies at the address " + std::to_string(base) + ".");
    return std::make_unique<PpdevPort>(base, device);
}

void CheckParallelPortDriver() {
    if (InstalledOpener()) return;
    // One readable and writable device among the three is enough to pass.
    for (uint16_t base : kBases)
        if (::access(ParallelPortDevice(base).c_str(), R_OK | W_OK) == 0) return;
    const std::string device = ParallelPortDevice(kBases[0]);
    throw EPortDriverMissing(device + " is missing or not accessible: " + AccessNeeded(device) + ".");
}

void SetParallelPortOpener(ParallelPortOpener opener) {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(opener);
}

}  // namespace platform
