// Sending a 256 KiB file to the simulated sign over a pseudo-terminal with protocol
// version 3, once packet by packet (half duplex) and once through the windowed transfer.
// Counters: payload bytes per wire byte (both directions) and per round trip, where a
// round trip is one wait for the sign's answers: one per packet on a half-duplex line,
// one per batch of up to 10 packets on a windowed one.
#include <benchmark/benchmark.h>

#include <memory>

#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/file_transfer.h"
#include "testsupport/sign/sign_file_server.h"
#include "testsupport/sign/simulated_sign.h"
#include "testsupport/sign/socket_comms.h"

namespace {

constexpr uint32_t kFileSize = 256 * 1024;

struct Rig {
    Rig() {
        SetProtocolChoiceReader([] {
            StoredProtocolChoice stored;
            stored.rootOpened = true;
            stored.softwareVersion = stored.programStamp;
            stored.protocol = 3;
            return stored;
        });
        auto [signEnd, linkEnd] = testsupport::MakePseudoTerminalPair();
        sign = std::make_unique<testsupport::SimulatedSign>(signEnd);
        sign->SetHandler(server.Handler());
        sign->Start();
        link = std::make_unique<testsupport::TSocketComms>(linkEnd);
        link->DrainQuietMs = 2;
        link->Open(false);
    }
    ~Rig() {
        sign->Stop();
        sign->SetHandler(nullptr);
        link.reset();
        SetProtocolChoiceReader(nullptr);
    }

    testsupport::SignFileServer server;
    std::unique_ptr<testsupport::SimulatedSign> sign;
    std::unique_ptr<testsupport::TSocketComms> link;
};

TQVFile BenchFile() {
    std::vector<uint8_t> data(kFileSize);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    TQVFile file;
    file.Name = "bench.bin";
    file.SetData(std::move(data));
    return file;
}

void Report(benchmark::State& state, const Rig& rig, double roundTrips) {
    const double payload = static_cast<double>(state.iterations()) * kFileSize;
    const double wire = static_cast<double>(rig.sign->RawReceived().size() + rig.sign->RawSent().size());
    state.counters["payload_per_wire_byte"] = payload / wire;
    state.counters["payload_per_round_trip"] = payload / roundTrips;
    state.SetBytesProcessed(static_cast<int64_t>(payload));
}

void BM_HalfDuplex(benchmark::State& state) {
    Rig rig;
    HalfDuplex = true;
    PacketPauseMs = 0;
    const TQVFile file = BenchFile();
    for (auto _ : state) SendFile(*rig.link, file);
    rig.sign->WaitIdle(1000);
    Report(state, rig, static_cast<double>(rig.sign->Delivered().size()));
    if (rig.server.File("bench.bin").data.size() != kFileSize) state.SkipWithError("file did not arrive");
}

void BM_Windowed(benchmark::State& state) {
    Rig rig;
    HalfDuplex = false;
    TAdvCommThread adv;
    const TQVFile file = BenchFile();
    for (auto _ : state) {
        adv.QueueSendFile(*rig.link, file);
        if (!adv.WaitAllDone(std::chrono::seconds(60))) {
            state.SkipWithError("transfer did not end");
            return;
        }
    }
    rig.sign->WaitIdle(1000);
    // Create and close, then the chunks in batches of 10.
    const double chunks = (kFileSize + kMaxPacketData - 1) / kMaxPacketData;
    const double perFile = 2 + (chunks + TAdvCommThread::kWindow - 1) / TAdvCommThread::kWindow;
    Report(state, rig, perFile * static_cast<double>(state.iterations()));
    if (rig.server.File("bench.bin").data.size() != kFileSize) state.SkipWithError("file did not arrive");
    HalfDuplex = true;
}

}  // namespace

BENCHMARK(BM_HalfDuplex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Windowed)->Unit(benchmark::kMillisecond);
