// Reading the card's whole 4,096-byte parameter image from the simulated card, over
// loopback TCP and over a pseudo-terminal, next to a bare echo of the same sizes (an
// 8-byte request, a 4,104-byte answer) on the same kind of line. The TCP echo opens one
// connection per request, as the card link does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cardcontrol/link/card_link.h"
#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/module_state.h"
#include "platform/io/serial_port.h"
#include "platform/io/tcp_socket.h"
#include "testsupport/loopback_server.h"
#include "testsupport/pty_pair.h"
#include "testsupport/simulated_card.h"

namespace {

// Each timed iteration makes 100 round trips, and ReportRates scales by the same count.
constexpr int kReadsPerIteration = 100;
constexpr size_t kRequestSize = 8;
// The reply is the 4,096-byte image plus 8 further bytes, so the bare echo sends exactly this many
// bytes.
constexpr size_t kReplySize = 4096 + 8;
const uint8_t kWholeImage[3] = {0x00, 0x0F, 0xFF};  // start 0, length 4,096

// The request count is iterations × 100, and kIsRate divides it by elapsed time to give requests
// per second. Only the image bytes count as processed: 3 iterations make 300 requests, or
// 1,228,800 bytes.
void ReportRates(benchmark::State& state) {
    const double requests = static_cast<double>(state.iterations()) * kReadsPerIteration;
    state.counters["requests_per_s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(requests * 4096));
}

// The read loop is shared by TCP and the pseudo-terminal. Any status other than kStatusData ends
// the run, and the early return skips ReportRates, so a failed run reports no rate.
void ReadImages(benchmark::State& state, cardcontrol::CardLink& link) {
    for (auto _ : state) {
        for (int i = 0; i < kReadsPerIteration; ++i) {
            if (link.PostRequestAndWait(1, 'g', kWholeImage, 3) != cardcontrol::kStatusData) {
                state.SkipWithError("read failed");
                return;
            }
        }
    }
    ReportRates(state);
}

void BM_CardImageTcp(benchmark::State& state) {
    // Module state is reset before each link is built, so nothing carries over from the previous
    // benchmark.
    cardcontrol::ModuleState::Reset();
    testsupport::SimulatedCard card;
    cardcontrol::CardLink link;
    // 1 is the only result taken as success. StartTcp supplies the port the simulated card listens
    // on.
    if (link.SetIPAddress("127.0.0.1", card.StartTcp()) != 1) {
        state.SkipWithError("no TCP channel");
        return;
    }
    ReadImages(state, link);
}

void BM_CardImagePty(benchmark::State& state) {
    cardcontrol::ModuleState::Reset();
    testsupport::SimulatedCard card;
    cardcontrol::CardLink link;
    if (link.StartComDevice(card.StartSerial(115200), 115200) != 1) {
        state.SkipWithError("no serial channel");
        return;
    }
    ReadImages(state, link);
}

void BM_BareEchoTcp(benchmark::State& state) {
    // The handler answers each 8-byte request (10 s receive timeout) with 4,104 bytes of 0x55 and
    // loops with no exit of its own.
    testsupport::LoopbackServer server([](platform::TcpSocket& c) {
        std::vector<uint8_t> request(kRequestSize);
        const std::vector<uint8_t> reply(kReplySize, 0x55);
        for (;;) {
            c.ReceiveExact(request.data(), request.size(), 10000);
            c.Send(reply.data(), reply.size());
        }
    });
    const uint16_t port = server.Start();
    std::vector<uint8_t> request(kRequestSize, 1);
    std::vector<uint8_t> reply(kReplySize);
    for (auto _ : state) {
        for (int i = 0; i < kReadsPerIteration; ++i) {
            // A new connection for every request, with a 5 s connect timeout, to match the card
            // link's behaviour.
            platform::TcpSocket socket;
            socket.Connect("127.0.0.1", port, 5000);
            // No-delay makes the 8-byte request go out at once rather than being held for
            // coalescing.
            socket.SetNoDelay(true);
            socket.Send(request.data(), request.size());
            socket.ReceiveExact(reply.data(), reply.size(), 5000);
        }
    }
    ReportRates(state);
}

void BM_BareEchoPty(benchmark::State& state) {
    testsupport::PtyPair pty;
    platform::SerialPort port;
    port.Open(pty.SlavePath(), 115200);
    port.SetTimeouts({0, 5000});
    std::atomic<bool> stop{false};
    // The echo thread reads from the master side in pieces of up to 64 bytes. Reads that return
    // nothing yield and loop, so the stop flag is checked again.
    std::thread echo([&] {
        const int fd = pty.MasterFd();
        const std::vector<uint8_t> reply(kReplySize, 0x55);
        uint8_t buffer[64];
        size_t got = 0;
        while (!stop) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::yield();
                continue;
            }
            got += static_cast<size_t>(n);
            // Each full 8 bytes received triggers one whole reply. For example, 12 bytes read give
            // one reply and leave got at 4 for the next read.
            for (; got >= kRequestSize; got -= kRequestSize) {
                size_t sent = 0;
                // Partial writes continue from where they stopped until all 4,104 bytes are out.
                while (sent < reply.size()) {
                    ssize_t w = write(fd, reply.data() + sent, reply.size() - sent);
                    if (w > 0) sent += static_cast<size_t>(w);
                }
            }
        }
    });
    std::vector<uint8_t> request(kRequestSize, 1);
    std::vector<uint8_t> reply(kReplySize);
    for (auto _ : state) {
        for (int i = 0; i < kReadsPerIteration; ++i) {
            port.Write(request.data(), request.size());
            if (port.Read(reply.data(), reply.size()) != reply.size()) {
                state.SkipWithError("echo short");
                break;
            }
        }
    }
    // The flag is set after the timed loop, and the echo thread sees it on its next pass before
    // the join.
    stop = true;
    echo.join();
    ReportRates(state);
}

}  // namespace

// Real time is used because the replies come from other threads.
BENCHMARK(BM_CardImageTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEchoTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CardImagePty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEchoPty)->Unit(benchmark::kMillisecond)->UseRealTime();
