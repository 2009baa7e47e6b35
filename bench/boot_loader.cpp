// 256 KiB of firmware through the sign's boot loader over a pseudo-terminal, as the
// maintenance job installs it: wire bytes per firmware byte (Base64 and the message format
// cost about 1.42; aim: under 1.45) and blocks of 512 bytes per second while the blocks go.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/io/synchronize.h"
#include "signsoft/comm/communication.h"
#include "signsoft/jobs/install_thread.h"
#include "signsoft/sign/sign_address.h"
#include "testsupport/pty_pair.h"
#include "testsupport/sign/protocol_choice.h"
#include "testsupport/sign/simulated_boot_loader.h"

namespace {

// The firmware size serves twice: as the flash size the simulated loader must end up holding, and
// as the source of the block count, 262,144 / 512 = 512 blocks.
constexpr size_t kFirmwareSize = 256 * 1024;

// Notes when the first block leaves.
class BlockClock : public TJobWindow {
public:
    // Job status updates arrive here. The first status text that begins with "sending file" (rfind
    // at position 0 is a prefix test) starts the clock. Later matches leave the clock alone, so
    // the timing runs from the first block to the end of the job.
    void ShowJob(const TJobDisplay& display) override {
        if (!started && display.StatusText.rfind("sending file", 0) == 0) {
            started = true;
            start = std::chrono::steady_clock::now();
        }
    }
    // Nothing needs doing on detach, because this window exists only to take the timestamp.
    void DetachJob(TSignJob&, bool) override {}

    // Guards the start time so later "sending file" updates cannot move it.
    bool started = false;
    std::chrono::steady_clock::time_point start;
};

void BM_FirmwareThroughBootLoader(benchmark::State& state) {
    // The registry variable points at this folder before any Registry is opened, so the ComPort
    // value written below is stored here and the firmware file sits beside it.
    const std::string dir = platform::CreatePrivateTempFolder("bench-boot");
    ::setenv("LEDSUITE_REGISTRY_DIR", dir.c_str(), 1);
    testsupport::UseProtocolVersion(3);
    // The job opens the slave side through the ComPort value, and the simulated loader talks on
    // the master side.
    testsupport::PtyPair pty;
    {
        // Scoped so this Registry object is gone before the job opens its own.
        platform::Registry registry;
        registry.OpenKey(RegistryRoot, true);
        registry.WriteString("ComPort", pty.SlavePath());
    }
    std::vector<uint8_t> firmware(kFirmwareSize);
    // A fixed seed gives the same 256 KiB of bytes on every run, so the wire ratio can be compared
    // between runs.
    std::mt19937 random(1);
    for (auto& b : firmware) b = static_cast<uint8_t>(random());
    const std::string path = dir + "qvos.sys";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any job reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(firmware.data()), firmware.size());
    platform::PlainDispatcher dispatcher;

    // Kept outside the loop, so the counters report the last completed iteration, or 0 if the
    // first one fails.
    double wirePerByte = 0, blocksPerSecond = 0;
    for (auto _ : state) {
        // The loader gets its own duplicate of the master descriptor, so each iteration builds a
        // fresh simulator while the PtyPair keeps its original.
        testsupport::SimulatedBootLoader loader(::dup(pty.MasterFd()));
        loader.StartInFirmware(3);
        loader.Start();
        // The clock and the job are rebuilt each iteration, so the "started" flag and the start
        // time reset.
        BlockClock clock;
        TInstallThread job;
        job.SetWindow(&clock);
        job.JobType = TInstallThread::jtInstall;
        job.BootLoader = true;
        job.UpdateOS = true;
        job.FirmwareFile = path;
        job.Start();
        job.WaitFor(std::chrono::minutes(5));
        // The end time is taken as soon as WaitFor returns, so the rate covers the first block
        // through the end of the job.
        const auto end = std::chrono::steady_clock::now();
        // The simulator runs on its own, so its programming counts are polled for up to 500 × 2 ms
        // = 1 s after the job ends.
        for (int i = 0; i < 500 && loader.ProgramCounts().empty(); ++i) usleep(2000);
        if (loader.Flash().size() != kFirmwareSize || loader.ProgramCounts().empty()) {
            state.SkipWithError("the firmware did not arrive");
            break;
        }
        // The ratio is total boot-loader wire bytes over firmware bytes. For example, 372,244
        // received bytes / 262,144 ≈ 1.42.
        wirePerByte = double(loader.BootBytesReceived()) / double(kFirmwareSize);
        // For example, 512 blocks sent in 4 s gives 128 blocks per second.
        blocksPerSecond = (kFirmwareSize / 512) / std::chrono::duration<double>(end - clock.start).count();
    }
    state.counters["wire_bytes_per_byte"] = wirePerByte;
    state.counters["blocks_per_second"] = blocksPerSecond;
    SetProtocolChoiceReader(nullptr);
    ::unsetenv("LEDSUITE_REGISTRY_DIR");
    // This overload reports failure through the error_code and does not throw.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

// Each iteration is a full install. Real time is used because the work happens on the job's and
// the loader's threads.
BENCHMARK(BM_FirmwareThroughBootLoader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
