// Sending 1 MiB of payload to the simulated sign in frames of the largest size, over a
// pseudo-terminal and over loopback TCP, under protocol versions 1 and 3. Each run reports
// the framing overhead (wire bytes in both directions, acknowledgements included, per
// payload byte), the same for the frames alone, and the acknowledged frames per second. Frame payload sizes: 1,000 bytes
// (what the program sends) and 4,072 (the largest a sign accepts).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "signsoft/comm/communication.h"
#include "signsoft/comm/transports.h"
#include "testsupport/pty_pair.h"
#include "testsupport/sign/protocol_choice.h"
#include "testsupport/sign/sign_endpoints.h"
#include "testsupport/sign/simulated_sign.h"

namespace {

constexpr size_t kPayload = 1 << 20;

// A transport whose frames may carry more than the program's 1,000 bytes.
template <typename Base>
class SizedLink : public Base {
public:
    using Base::Base;
    void SetFrameSize(int bytes) { this->FlushSize = bytes; }
};

void SendPayload(benchmark::State& state, TCommunication& link, testsupport::SimulatedSign& sign, int frameSize) {
    const std::vector<uint8_t> block(static_cast<size_t>(frameSize), 0x5A);
    size_t frames = 0;
    for (auto _ : state) {
        link.ResetState();
        for (size_t sent = 0; sent < kPayload;) {
            const int n = static_cast<int>(std::min(block.size(), kPayload - sent));
            link.WriteBytes(block.data(), n);
            link.SendFrame();
            sent += static_cast<size_t>(n);
            ++frames;
        }
    }
    sign.WaitIdle(1000);
    const double payload = static_cast<double>(kPayload) * static_cast<double>(state.iterations());
    const double toSign = static_cast<double>(sign.RawReceived().size());
    const double wire = toSign + static_cast<double>(sign.RawSent().size());
    state.counters["payload_per_wire_byte"] = payload / wire;
    state.counters["overhead_pct"] = (wire - payload) / payload * 100.0;
    state.counters["frame_overhead_pct"] = (toSign - payload) / payload * 100.0;  // without the answers
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(payload));
}

void BM_SignLinkPty(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    testsupport::UseProtocolVersion(version);
    testsupport::PtyPair pty;
    testsupport::SimulatedSign sign(::dup(pty.MasterFd()));
    sign.SetLineVersion(version);
    sign.Start();
    SizedLink<TSerialComms> link(pty.SlavePath(), 115200);
    link.SetFrameSize(static_cast<int>(state.range(1)));
    link.Open(false);
    SendPayload(state, link, sign, static_cast<int>(state.range(1)));
    link.Close();
    sign.Stop();
    SetProtocolChoiceReader(nullptr);
}

void BM_SignLinkTcp(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    testsupport::UseProtocolVersion(version);
    testsupport::TcpSimulatedSign server([version](testsupport::SimulatedSign& s) { s.SetLineVersion(version); });
    SizedLink<TTCPIPComms> link("127.0.0.1", server.Start("127.0.0.1"));
    link.SetFrameSize(static_cast<int>(state.range(1)));
    link.Open(false);
    testsupport::SimulatedSign* sign = server.WaitForSign();
    SendPayload(state, link, *sign, static_cast<int>(state.range(1)));
    link.Close();
    server.Stop();
    SetProtocolChoiceReader(nullptr);
}

}  // namespace

BENCHMARK(BM_SignLinkPty)
    ->ArgsProduct({{1, 3}, {1000, 4072}})
    ->ArgNames({"version", "frame"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SignLinkTcp)
    ->ArgsProduct({{1, 3}, {1000, 4072}})
    ->ArgNames({"version", "frame"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
