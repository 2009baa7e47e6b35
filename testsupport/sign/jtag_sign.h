#pragma once
#include <cstdint>
#include <memory>
#include <set>

#include "testsupport/sign/sign_file_server.h"
#include "testsupport/sign/simulated_sign.h"
#include "testsupport/simulated_arm_target.h"
#include "testsupport/simulated_parallel_port.h"

namespace testsupport {

// A sign whose controller is reached through the JTAG cable: the simulated parallel port
// (installed as the program's port while this lives), the target, and a simulated sign
// with its file server as the firmware behind the debug communications channel.
class JtagSimulatedSign {
public:
    explicit JtagSimulatedSign(int version = 3, int address = 1, std::set<uint16_t> bases = {0x378});
    ~JtagSimulatedSign();
    JtagSimulatedSign(const JtagSimulatedSign&) = delete;
    JtagSimulatedSign& operator=(const JtagSimulatedSign&) = delete;

    SimulatedSign& Sign() { return *sign_; }

    SimulatedArmTarget target;
    SimulatedParallelPort port;
    SignFileServer server;

private:
    std::unique_ptr<SimulatedSign> sign_;
};

}  // namespace testsupport
