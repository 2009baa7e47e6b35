/*
 * Joins a simulated sign to the simulated ARM target through a Unix socket pair. The target's end
 * is made nonblocking and bridged to its debug channel, and the sign gets the other end. Its
 * address and line version are set and the file server attached before the sign starts. The
 * destructor body stops the sign before any member is destroyed.
 */
#include "testsupport/sign/jtag_sign.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <stdexcept>

namespace testsupport {

JtagSimulatedSign::JtagSimulatedSign(int version, int address, std::set<uint16_t> bases)
    : port(target, std::move(bases)) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair failed");
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    target.BridgeDcc(fds[1]);
    sign_ = std::make_unique<SimulatedSign>(fds[0]);
    sign_->SetAddress(address);
    sign_->SetLineVersion(version);
    server.Attach(*sign_);
    sign_->Start();
}

JtagSimulatedSign::~JtagSimulatedSign() { sign_->Stop(); }

}  // namespace testsupport
