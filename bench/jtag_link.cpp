// Link payload over the JTAG cable's debug channel to the simulated sign: parallel port
// operations per bit shifted through the TAP, scan and polling overhead included (aim:
// under 3.5; three per bit would be a write with TCK low, one with TCK high and a read of
// TDO), and the payload rate the simulated port allows.
#include <benchmark/benchmark.h>

#include <random>

#include "signsoft/comm/file_transfer.h"
#include "signsoft/comm/ice_comms.h"
#include "testsupport/sign/jtag_sign.h"
#include "testsupport/sign/protocol_choice.h"

namespace {

void BM_FileOverDebugChannel(benchmark::State& state) {
    testsupport::UseProtocolVersion(3);
    HalfDuplex = true;
    PacketPauseMs = 0;
    testsupport::JtagSimulatedSign sign;
    TICEComms link;
    link.Open(true);
    std::vector<uint8_t> data(16 * 1024);
    std::mt19937 random(2);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    TQVFile file;
    file.Name = "payload.bin";
    file.SetData(data);
    file.Size = static_cast<uint32_t>(data.size());

    sign.port.ResetCounts();
    const uint64_t bitsBefore = sign.target.ShiftedBits();
    for (auto _ : state) SendFile(link, file);
    const double bits = double(sign.target.ShiftedBits() - bitsBefore);
    state.counters["port_ops_per_bit"] = bits > 0 ? double(sign.port.Operations()) / bits : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    if (sign.server.File("payload.bin").data != data) state.SkipWithError("the file did not arrive");
    CloseSession(link, true);
    SetProtocolChoiceReader(nullptr);
}

}  // namespace

BENCHMARK(BM_FileOverDebugChannel)->Unit(benchmark::kMillisecond)->UseRealTime();
