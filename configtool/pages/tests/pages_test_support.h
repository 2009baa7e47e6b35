#pragma once
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tests/card_control_fixture.h"
#include "platform/com/dispatch.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/ui/dialog_hook.h"
#include "testsupport/fault_switches.h"

namespace pagestest {

using platform::com::DispId;
using platform::com::Variant;

// The main dialog's state without its window: the status texts it was given and the
// module identifications it was asked for.
class TestState : public configtool::MainDialogState {
public:
    explicit TestState(const std::string& folder) : MainDialogState({folder + "/", folder + "/"}) {}
    // With the program's folder (skin pictures) elsewhere.
    TestState(const std::string& program, const std::string& data) : MainDialogState({program + "/", data + "/"}) {}
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void IdentifyModule() override { ++identified; }
    std::string Status() const { return statuses.empty() ? std::string() : statuses.back(); }
    std::string Text(int id) const { return m_language.GetStringTableText(id); }

    std::vector<std::string> statuses;
    int identified = 0;
};

// A card control that records every call: its dispatch id, its arguments, and for
// SendPageData (60) the page's bytes. Each method answers with its entry in results; by
// default StartCom and the reads 1, every other method 0.
class RecordingControl : public platform::com::ComObject<platform::com::IDispatch> {
public:
    struct Call {
        DispId id;
        std::vector<Variant> args;
        std::vector<uint8_t> data;
    };

    // Declares the page-sending member (60) while offersPageSend is set; records calls of
    // any id.
    platform::com::HRESULT GetIDsOfNames(std::span<const std::string> names, DispId* ids) override {
        if (offersPageSend && names.size() == 1 && names[0] == "SendPageData") {
            ids[0] = 60;
            return platform::com::S_OK;
        }
        for (size_t i = 0; i < names.size(); ++i) ids[i] = platform::com::DISPID_UNKNOWN;
        return platform::com::DISP_E_UNKNOWNNAME;
    }
    platform::com::HRESULT Invoke(DispId id, std::span<const Variant> args, Variant* result) override {
        Call call{id, {args.begin(), args.end()}, {}};
        if (id == 60 && args.size() == 5) {
            intptr_t address = 0;
            int16_t length = 0;
            args[2].ToIntPtr(address);
            args[3].ToShort(length);
            const auto* bytes = reinterpret_cast<const uint8_t*>(address);
            call.data.assign(bytes, bytes + length);
        }
        // A read that answers 1 reports every byte asked for, as the control does; a gamma
        // read a whole table.
        if ((id == 36 || id == 37) && args.size() == 5 && Result(id) == 1) {
            intptr_t count = 0;
            int16_t length = 0;
            args[4].ToIntPtr(count);
            args[2].ToShort(length);
            if (count) *reinterpret_cast<uint16_t*>(count) = static_cast<uint16_t>(length);
        }
        if (id == 5 && args.size() == 3 && Result(id) == 1) {
            intptr_t count = 0;
            args[2].ToIntPtr(count);
            if (count) *reinterpret_cast<uint16_t*>(count) = kGammaTableBytes;
        }
        calls.push_back(std::move(call));
        if (onCall) onCall(id);
        if (result) *result = Variant(Result(id));
        return platform::com::S_OK;
    }

    int16_t Result(DispId id) const {
        if (auto it = results.find(id); it != results.end()) return it->second;
        return id == 14 || id == 36 || id == 3 ? 1 : 0;
    }
    int Count(DispId id) const {
        int count = 0;
        for (const Call& call : calls) count += call.id == id;
        return count;
    }
    std::vector<DispId> Ids() const {
        std::vector<DispId> ids;
        for (const Call& call : calls) ids.push_back(call.id);
        return ids;
    }
    static int16_t ShortArg(const Call& call, size_t index) {
        int16_t value = 0;
        if (index < call.args.size()) call.args[index].ToShort(value);
        return value;
    }

    static constexpr uint16_t kGammaTableBytes = 512;
    bool offersPageSend = true;
    std::map<DispId, int16_t> results;
    std::vector<Call> calls;
    std::function<void(DispId)> onCall;
};

// Installs a recording control in the state's wrapper; the wrapper keeps it alive.
inline RecordingControl* AttachRecordingControl(configtool::MainDialogState& state) {
    auto* control = new RecordingControl;
    state.m_wndCardControl.Attach(platform::com::ComPtr<platform::com::IDispatch>(control));
    return control;
}

// One request a card took: its command letter and, for the area commands, the area.
struct CardRequest {
    char command;
    int start = -1;
    int length = -1;
    bool operator==(const CardRequest&) const = default;
};

inline std::vector<CardRequest> CardRequests(const testsupport::SimulatedCard& card) {
    std::vector<CardRequest> requests;
    for (const auto& frame : card.Frames()) {
        CardRequest request{static_cast<char>(frame[6])};
        if ((request.command == 'f' || request.command == 'g' || request.command == 'h') && frame.size() >= 11) {
            request.start = (frame[7] << 4) | (frame[8] >> 4);
            request.length = (((frame[8] & 0x0F) << 8) | frame[9]) + 1;
        }
        requests.push_back(request);
    }
    return requests;
}

inline std::ostream& operator<<(std::ostream& out, const CardRequest& r) {
    return out << r.command << r.start << "/" << r.length;
}

// The built card control over a simulated card (TCP or serial), a state of the main
// dialog connected to it in LAN or serial mode, and a folder of the test's own.
class CardTest : public cfgtest::CardControlFixture {
protected:
    void SetUp() override {
        CardControlFixture::SetUp();
        environment_.Set("LEDSUITE_DATA_DIR", folder_.Path());
        state_ = std::make_unique<TestState>(folder_.Path());
    }
    void TearDown() override {
        state_.reset();
        CardControlFixture::TearDown();
    }

    // LAN mode on the card's TCP side.
    void ConnectTcp() {
        ASSERT_TRUE(state_->m_wndCardControl.Create());
        state_->m_nCommMode = 1;
        state_->m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(StartTcpCard()));
    }
    // Serial mode: each transaction opens "COM7", the card's pseudo-terminal.
    void ConnectSerial() {
        ASSERT_TRUE(state_->m_wndCardControl.Create());
        state_->m_nCommMode = 0;
        state_->m_strComPort = "COM" + std::to_string(StartSerialCard(7));
    }

    TempDir folder_;
    std::unique_ptr<TestState> state_;
    platform::DialogScript script_;
};

// Once ready() holds (the peer has taken the request), calls action from the message loop
// while the request still waits for its answer. The peer holds its answers until then, so a
// loaded machine that serves the timer late cannot let the request end first. The answers are
// let go before the action runs: the request stays open until the action returns, and the
// action may itself wait for the request's worker. Every answer waits, so ready() must hold
// once the peer has taken the request's first frame.
inline void WhilePeerWaits(QTimer& timer, testsupport::FaultSwitches& faults, std::function<bool()> ready,
                           std::function<void()> action) {
    faults.holdReplies = true;
    QObject::connect(&timer, &QTimer::timeout,
                     [&timer, &faults, ready = std::move(ready), action = std::move(action)] {
                         if (!ready()) return;
                         timer.stop();
                         faults.holdReplies = false;
                         action();
                     });
    timer.start(5);
}

// WhilePeerWaits for a test that acts at several requests of one operation: the peer holds
// each answer until the message loop has seen its request; then the answer is let go and
// atRequest(n) runs, n being requests() (the requests the peer has taken). A delay in the
// faults keeps the request open while atRequest runs. Once atRequest returns false, the peer
// answers freely again.
inline void AtEachRequest(QTimer& timer, testsupport::FaultSwitches& faults, std::function<size_t()> requests,
                          std::function<bool(size_t)> atRequest) {
    faults.replyPasses = 0;
    faults.holdReplies = true;
    QObject::connect(&timer, &QTimer::timeout,
                     [&timer, &faults, seen = requests(), requests = std::move(requests),
                      atRequest = std::move(atRequest)]() mutable {
                         const size_t n = requests();
                         if (n <= seen) return;
                         faults.replyPasses += static_cast<int>(n - seen);
                         seen = n;
                         if (atRequest(n)) return;
                         timer.stop();
                         faults.holdReplies = false;
                     });
    timer.start(5);
}

}  // namespace pagestest
