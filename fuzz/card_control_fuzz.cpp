// The card control's use of reply data: a card on a loopback TCP port answers each request
// with the next answer the fuzzer gives, and the control's reading methods copy what they
// take into caller buffers of exactly the size each method documents.
//
// Bytes 0-5: method, area start (2), area length (2), a value. Then answers: length (2,
// big-endian), kind, bytes. Kind bit 0 builds a CardFrame whose type is the first byte and
// whose data is the rest, with a correct sum; bit 1 builds a DataHubFrame; otherwise the
// bytes go out as they are. With no answers left the card acknowledges with 'C'.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "cardcontrol/card_control.h"
#include "cardcontrol/link/card_frame.h"
#include "cardcontrol/link/module_state.h"
#include "cardcontrol/params/records.h"
#include "testsupport/loopback_server.h"

using namespace cardcontrol;

namespace {

std::mutex g_mutex;
std::deque<std::vector<uint8_t>> g_answers;
int g_serving = 0;  // under g_mutex
std::condition_variable g_served;

// Counts the connections being served, so that an input ends only after its last answer.
struct Serving {
    Serving() {
        std::lock_guard lock(g_mutex);
        ++g_serving;
    }
    ~Serving() {
        {
            std::lock_guard lock(g_mutex);
            --g_serving;
        }
        g_served.notify_all();
    }
};

void ServeOneRequest(platform::TcpSocket& connection) {
    const Serving serving;
    uint8_t request[kFrameBufferSize];
    if (connection.Receive(request, sizeof request, 2000) == 0) return;
    std::vector<uint8_t> answer;
    {
        std::lock_guard lock(g_mutex);
        if (g_answers.empty()) {
            answer = CardFrame::Build(1, 'C', {});
        } else {
            answer = std::move(g_answers.front());
            g_answers.pop_front();
        }
    }
    if (!answer.empty()) connection.Send(answer.data(), answer.size(), 2000);
}

CardControl& Control() {
    static testsupport::LoopbackServer card(ServeOneRequest);
    static CardControl control;
    static const bool started = [] {
        const uint16_t port = card.Start();
        return control.SetIPAddress(reinterpret_cast<intptr_t>("127.0.0.1"), static_cast<int16_t>(port)) == 1;
    }();
    if (!started) abort();
    return control;
}

template <typename T>
intptr_t Ptr(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    CardControl& control = Control();
    ModuleState::Reset();
    const int method = data[0] % 16;
    const auto start = static_cast<int16_t>(data[1] << 8 | data[2]);
    const auto length = static_cast<int16_t>(data[3] << 8 | data[4]);
    const auto value = static_cast<int16_t>(data[5]);
    {
        std::lock_guard lock(g_mutex);
        g_answers.clear();
        for (size_t pos = 6; pos + 3 <= size;) {
            size_t n = size_t{data[pos]} << 8 | data[pos + 1];
            const uint8_t kind = data[pos + 2];
            pos += 3;
            if (n > size - pos) n = size - pos;
            std::vector<uint8_t> bytes(data + pos, data + pos + n);
            pos += n;
            if ((kind & 1) && !bytes.empty() && bytes.size() - 1 <= kMaxRequestData)
                bytes = CardFrame::Build(1, bytes[0], std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
            else if (kind & 2)
                bytes = DataHubFrame::Build(bytes);
            g_answers.push_back(std::move(bytes));
        }
    }

    // Buffers of exactly the documented room: a frame's worth, an area, or one record.
    auto frame = std::make_unique<uint8_t[]>(kFrameBufferSize);
    auto count = std::make_unique<uint16_t>();
    const size_t areaSize = length > 0 ? static_cast<size_t>(length) : 1;
    auto area = std::make_unique<uint8_t[]>(areaSize);
    auto param = std::make_unique<cardparams::SystemConfigureParam>();
    auto extend = std::make_unique<cardparams::SystemConfigureParamExtend>();
    auto pro = std::make_unique<cardparams::SystemConfigureParamPro>();
    int16_t status = 0;
    switch (method) {
    case 0: status = control.ReadBIOS(1, Ptr(frame.get()), Ptr(count.get())); break;
    case 1: status = control.ReadFirmwareVersion(1, Ptr(frame.get()), Ptr(count.get())); break;
    case 2: status = control.ReadFlashPage(1, start, Ptr(frame.get()), Ptr(count.get())); break;
    case 3: status = control.ReadGammaCorrection(1, Ptr(frame.get()), Ptr(count.get())); break;
    case 4: status = control.ReadSystemConfigureParam(1, Ptr(frame.get()), Ptr(count.get())); break;
    case 5: status = control.ReadMemSystemConfigureParamEx(1, Ptr(param.get())); break;
    case 6: status = control.SetWhiteBalanceRed(1, value, start & 1); break;
    case 7: status = control.LedDisplayCtrl(1, value, start & 1); break;
    case 8: status = control.ReadSystemConfigureParamExtra(1, start, length, Ptr(area.get()), Ptr(count.get())); break;
    case 9: status = control.ReadMemSystemConfigureExtend(1, start, length, Ptr(area.get()), Ptr(count.get())); break;
    case 10: status = control.ReadSystemConfigureExtendEx(1, start, length, Ptr(extend.get())); break;
    case 11: status = control.ReadSystemConfigurePro(1, Ptr(pro.get())); break;
    case 12: {
        auto version = std::make_unique<uint8_t[]>(4);  // the method's documented room
        status = control.GetCommProtocolVersion(1, Ptr(version.get()), 4);
        break;
    }
    case 13: status = control.SendCommand(1, value, Ptr(area.get()), static_cast<int16_t>(areaSize)); break;
    case 14: status = control.SetupWizard(1, start, length, value); break;
    default: status = control.ReadSystemConfigureParamEx(1, Ptr(param.get())); break;
    }
    {
        std::unique_lock lock(g_mutex);
        g_served.wait_for(lock, std::chrono::seconds(5), [] { return g_serving == 0; });
    }
    if (status == 1 && (method <= 4 || method == 8 || method == 9) && *count > kFrameBufferSize) abort();
    if (status == 1 && (method == 8 || method == 9) && *count > areaSize) abort();
    return 0;
}
