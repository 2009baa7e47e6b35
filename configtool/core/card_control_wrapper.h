#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

#include "cardcontrol/params/records.h"
#include "platform/com/dispatch.h"

namespace configtool {

// The tool's side of the card control: one instance created by its class id through the
// class registry and called only by dispatch id, one Invoke per call with the parameter
// types the control's interface declares. Buffers and records travel as their addresses;
// the control fills or reads them before the call returns. Results are the control's
// status codes (1 data, 0 acknowledged, -6 no channel, -7 busy ...); a call that does not
// reach the control returns kCallFailed, or 0 for the methods whose failure is 0
// (StartCom, SetIPAddress). Nothing here throws.
class CDCorvalinderST_MQ04 {
public:
    static constexpr int16_t kCallFailed = -32768;
    // The window text and control id the control has in the main dialog.
    static constexpr const char* kWindowText = "CorvalinderST_MQ04";
    static constexpr int kControlId = 3012;

    CDCorvalinderST_MQ04() = default;
    ~CDCorvalinderST_MQ04();
    CDCorvalinderST_MQ04(const CDCorvalinderST_MQ04&) = delete;
    CDCorvalinderST_MQ04& operator=(const CDCorvalinderST_MQ04&) = delete;

    // Creates the control; false when it is not registered or cannot be loaded.
    bool Create();
    bool IsCreated() const { return control_.Get() != nullptr; }
    // Uses an object that already exists in place of a created control (a test's double).
    void Attach(platform::com::ComPtr<platform::com::IDispatch> control) { control_ = std::move(control); }
    // Releases the control (its links close) and sweeps the unused server libraries: the
    // control's library goes once it has stayed unused for the unload delay (or when the
    // program ends).
    void Destroy();
    // The dispatch result of the last call (S_OK, DISP_E_MEMBERNOTFOUND ...).
    platform::com::HRESULT LastCallResult() const { return lastResult_; }

    // Reads whose reply only the card's frame bounds go through a buffer of the control's
    // largest reply; at most size bytes reach buffer, and count (when given) receives how
    // many did.
    int16_t ReadFirmwareVersion(int32_t nAddr, uint8_t* buffer, size_t size, uint16_t* count = nullptr);  // 3
    int16_t ReadGammaCorrection(int32_t nAddr, uint8_t* buffer, size_t size, uint16_t* count = nullptr);  // 5
    int16_t SaveSystemConfigureParam(int32_t nAddr);                                                        // 9
    int16_t SetGammaCorrection(int32_t nAddr, const uint8_t* buffer, int16_t nLen);                        // 11
    int16_t SetSystemConfigureParam(int32_t nAddr, const uint8_t* buffer, int16_t nLen);                   // 12
    int16_t SetSystemConfigureParamEx(int32_t nAddr, const cardparams::SystemConfigureParam* record);     // 13
    int16_t StartCom(int16_t comport, int32_t bps);                                                        // 14
    void StopCom();                                                                                         // 15
    int16_t TransferINIToStandard(const std::string& iniPath, cardparams::SystemConfigureParam* record);   // 17
    // The host goes to the control as a zeroed 260-byte text in the ANSI code page.
    int16_t SetIPAddress(const std::string& host, int16_t port);                                           // 21
    int16_t UnsetIPAddress();                                                                               // 22
    // The host and port of the TCP channel the last SetIPAddress set, which name the card's
    // lock (CardLock); empty and 0 while none is set (after UnsetIPAddress or StartCom).
    std::string LanHost() const;
    uint16_t LanPort() const;
    int16_t ReadMemSystemConfigureParam(int32_t nAddr, uint8_t* buffer, size_t size,
                                        uint16_t* count = nullptr);                                         // 23
    int16_t HardwareReset(int32_t nAddr);                                                                   // 30
    int16_t SaveToScanningBoard(int32_t nAddr);                                                             // 33
    int16_t CancelCommunication(int32_t nAddr);                                                             // 34
    int16_t SetSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, const uint8_t* buffer);  // 35
    int16_t ReadSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, uint8_t* buffer,
                                          uint16_t* count);  // 36
    int16_t ReadMemSystemConfigParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, uint8_t* buffer,
                                          uint16_t* count);                                 // 37
    int16_t SetupWizard(int32_t nAddr, int16_t param1, int16_t param2, int16_t param3);    // 38
    int16_t SetSerialCmdTimeout(int16_t timeout);                                           // 49
    void ResetSerialCmdTimeout();                                                           // 50
    int16_t GetCommProtocolVersion(int32_t nAddr, uint8_t* buffer, int32_t nLen);          // 53
    int16_t SetCommProtocolVersion(int32_t nAddr, const uint8_t* buffer, int32_t nLen);    // 54
    // Sends one page of a file (dispatch id 60). The card control has no such member, so
    // this ends with "member not found" and kCallFailed.
    int16_t SendPageData(int32_t nAddr, int16_t page, const uint8_t* data, int16_t length, int16_t check);
    // Whether the control declares SendPageData under dispatch id 60; asks its names only,
    // so nothing reaches the card.
    bool OffersSendPageData();

private:
    int16_t Call(platform::com::DispId id, std::initializer_list<platform::com::Variant> args,
                 int16_t failed = kCallFailed);
    void CallWithoutResult(platform::com::DispId id);
    int16_t ReadBoundedByFrame(platform::com::DispId id, int32_t nAddr, uint8_t* buffer, size_t size,
                               uint16_t* count);

    // Sets the TCP channel's host and port.
    void SetLanCard(const std::string& host, uint16_t port);

    platform::com::ComPtr<platform::com::IDispatch> control_;
    mutable std::mutex lanMutex_;  // the worker thread's transactions read them too
    std::string lanHost_;
    uint16_t lanPort_ = 0;
    std::atomic<platform::com::HRESULT> lastResult_{platform::com::S_OK};
};

}  // namespace configtool
