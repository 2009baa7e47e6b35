#pragma once
#include "platform/io/gprs_server.h"

namespace testsupport {

// While alive, the GPRS server gives up a terminal whose network vanished within about two
// seconds instead of a minute (for the connections it accepts meanwhile).
class ShortGprsDeadPeerTimeouts {
public:
    ShortGprsDeadPeerTimeouts() { platform::SetGprsDeadPeerTimeouts({1, 1, 1000}); }
    ~ShortGprsDeadPeerTimeouts() { platform::SetGprsDeadPeerTimeouts(saved_); }
    ShortGprsDeadPeerTimeouts(const ShortGprsDeadPeerTimeouts&) = delete;
    ShortGprsDeadPeerTimeouts& operator=(const ShortGprsDeadPeerTimeouts&) = delete;

private:
    platform::DeadPeerTimeouts saved_ = platform::GprsDeadPeerTimeouts();
};

}  // namespace testsupport
