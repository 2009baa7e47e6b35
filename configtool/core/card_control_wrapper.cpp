/*
 * Wraps each card-control method as one dispatch call. Every public method goes through Call or
 * CallWithoutResult, which store the HRESULT in lastResult_ and turn a missing control, a failed
 * Invoke or a result that is not a short into the method's failure code. Reads whose length only
 * the card's frame sets go through ReadBoundedByFrame: the control fills a private buffer, and
 * only the part that fits reaches the caller. The LAN host and port are kept under a mutex;
 * SetIPAddress sets them, and StartCom, UnsetIPAddress and Destroy clear them, so another thread
 * can read which card the channel names. Until Create or Attach supplies a control, every call
 * fails and records E_POINTER.
 */
#include "configtool/core/card_control_wrapper.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cardcontrol/control_ids.h"
#include "platform/com/activation.h"
#include "platform/core/text.h"

namespace configtool {

using platform::com::DispId;
using platform::com::HRESULT;
using platform::com::Variant;

namespace {

// The fixed text size the control reads the host from; SetIPAddress cuts the host to 259 bytes so
// the last byte of the zeroed array stays a terminator.
constexpr size_t kHostBufferSize = 260;
// SendPageData and OffersSendPageData both use this id, so the probe checks exactly the id the
// call would invoke.
constexpr DispId kSendPageDataId = 60;

// Wraps a pointer in a Variant; what it points to must outlive the Invoke that receives it.
Variant Address(const void* p) { return Variant::FromPointer(p); }

}  // namespace

// Destroy does nothing when no control was created or attached.
CDCorvalinderST_MQ04::~CDCorvalinderST_MQ04() { Destroy(); }

bool CDCorvalinderST_MQ04::Create() {
    // A second Create keeps the existing control, also an attached one, and reports success
    // without touching lastResult_.
    if (control_) return true;
    const HRESULT hr = platform::com::CreateInstance(cardcontrol::kControlClass, control_);
    lastResult_ = hr;
    // A success code with a null pointer still counts as a failure.
    return platform::com::Succeeded(hr) && control_;
}

void CDCorvalinderST_MQ04::Destroy() {
    if (!control_) return;
    // The control is released before the libraries are swept, so FreeUnusedLibraries can find its
    // library unused.
    control_.Reset();
    SetLanCard({}, 0);
    platform::com::FreeUnusedLibraries();
}

// Returns the control's short status, or failed when there is no control, Invoke fails or the
// result is not a short. For example, S_OK with result 1 gives 1, and DISP_E_MEMBERNOTFOUND gives
// failed, which is -32768 by default.
int16_t CDCorvalinderST_MQ04::Call(DispId id, std::initializer_list<Variant> args, int16_t failed) {
    if (!control_) {
        lastResult_ = platform::com::E_POINTER;
        return failed;
    }
    Variant result;
    const HRESULT hr = control_->Invoke(id, std::span<const Variant>(args.begin(), args.size()), &result);
    lastResult_ = hr;
    int16_t status = failed;
    // lastResult_ keeps Invoke's HRESULT even when the conversion fails, so LastCallResult can
    // read success while the method returned failed.
    if (platform::com::Failed(hr) || platform::com::Failed(result.ToShort(status))) return failed;
    return status;
}

// For members without a status: there are no arguments and no result slot, so only lastResult_
// tells whether the call got through.
void CDCorvalinderST_MQ04::CallWithoutResult(DispId id) {
    if (!control_) {
        lastResult_ = platform::com::E_POINTER;
        return;
    }
    lastResult_ = control_->Invoke(id, {}, nullptr);
}

// The control always writes into a buffer of kLargestReply bytes, whatever size the caller passes;
// only what fits is copied out afterwards.
int16_t CDCorvalinderST_MQ04::ReadBoundedByFrame(DispId id, int32_t nAddr, uint8_t* buffer, size_t size,
                                                  uint16_t* count) {
    // The control copies a whole reply, however long the card made it.
    std::vector<uint8_t> reply(cardcontrol::kLargestReply, 0);
    uint16_t length = 0;
    const int16_t status = Call(id, {nAddr, Address(reply.data()), Address(&length)});
    // Any status other than 1 leaves buffer and count untouched.
    if (status != 1) return status;
    // The smallest of the reported length, the caller's size and the reply buffer. For example,
    // length 300 with size 64 copies 64, and length 10 with size 64 copies 10.
    const size_t copied = std::min<size_t>({length, size, reply.size()});
    // A null buffer skips the copy, yet count still receives the figure that would have fit.
    if (buffer && copied) std::memcpy(buffer, reply.data(), copied);
    if (count) *count = static_cast<uint16_t>(copied);
    return status;
}

int16_t CDCorvalinderST_MQ04::ReadFirmwareVersion(int32_t nAddr, uint8_t* buffer, size_t size, uint16_t* count) {
    return ReadBoundedByFrame(3, nAddr, buffer, size, count);
}

int16_t CDCorvalinderST_MQ04::ReadGammaCorrection(int32_t nAddr, uint8_t* buffer, size_t size, uint16_t* count) {
    return ReadBoundedByFrame(5, nAddr, buffer, size, count);
}

int16_t CDCorvalinderST_MQ04::SaveSystemConfigureParam(int32_t nAddr) { return Call(9, {nAddr}); }

int16_t CDCorvalinderST_MQ04::SetGammaCorrection(int32_t nAddr, const uint8_t* buffer, int16_t nLen) {
    return Call(11, {nAddr, Address(buffer), nLen});
}

int16_t CDCorvalinderST_MQ04::SetSystemConfigureParam(int32_t nAddr, const uint8_t* buffer, int16_t nLen) {
    return Call(12, {nAddr, Address(buffer), nLen});
}

int16_t CDCorvalinderST_MQ04::SetSystemConfigureParamEx(int32_t nAddr, const cardparams::SystemConfigureParam* record) {
    return Call(13, {nAddr, Address(record)});
}

int16_t CDCorvalinderST_MQ04::StartCom(int16_t comport, int32_t bps) {
    // The control ends its TCP channel before it opens the port.
    SetLanCard({}, 0);
    // Passing 0 as the failure code makes a call that never reaches the control read like a port
    // that did not open.
    return Call(14, {comport, bps}, 0);
}

void CDCorvalinderST_MQ04::StopCom() { CallWithoutResult(15); }

int16_t CDCorvalinderST_MQ04::TransferINIToStandard(const std::string& iniPath, cardparams::SystemConfigureParam* record) {
    return Call(17, {Variant(iniPath), Address(record)});
}

int16_t CDCorvalinderST_MQ04::SetIPAddress(const std::string& host, int16_t port) {
    std::array<char, kHostBufferSize> text{};
    // The host is converted from UTF-8 to the ANSI code page before the cut, so the 259-byte limit
    // counts ANSI bytes.
    const std::string ansi = platform::CutAnsi(platform::Utf8ToAnsi(host), kHostBufferSize - 1);
    std::memcpy(text.data(), ansi.data(), ansi.size());
    const int16_t result = Call(21, {Address(text.data()), port}, 0);
    // The channel is remembered only when the control accepts it (non-zero result). A refusal
    // clears any earlier host and port, so the card lock is not named after a rejected host.
    SetLanCard(result != 0 ? host : std::string(), result != 0 ? static_cast<uint16_t>(port) : 0);
    return result;
}

int16_t CDCorvalinderST_MQ04::UnsetIPAddress() {
    // The host is cleared before the call, so it stays cleared even when the call fails.
    SetLanCard({}, 0);
    return Call(22, {});
}

// Host and port are written under the same mutex that LanHost and LanPort take.
void CDCorvalinderST_MQ04::SetLanCard(const std::string& host, uint16_t port) {
    const std::lock_guard<std::mutex> guard(lanMutex_);
    lanHost_ = host;
    lanPort_ = port;
}

std::string CDCorvalinderST_MQ04::LanHost() const {
    const std::lock_guard<std::mutex> guard(lanMutex_);
    return lanHost_;
}

uint16_t CDCorvalinderST_MQ04::LanPort() const {
    const std::lock_guard<std::mutex> guard(lanMutex_);
    return lanPort_;
}

int16_t CDCorvalinderST_MQ04::ReadMemSystemConfigureParam(int32_t nAddr, uint8_t* buffer, size_t size,
                                                          uint16_t* count) {
    return ReadBoundedByFrame(23, nAddr, buffer, size, count);
}

int16_t CDCorvalinderST_MQ04::HardwareReset(int32_t nAddr) { return Call(30, {nAddr}); }

int16_t CDCorvalinderST_MQ04::SaveToScanningBoard(int32_t nAddr) { return Call(33, {nAddr}); }

int16_t CDCorvalinderST_MQ04::CancelCommunication(int32_t nAddr) { return Call(34, {nAddr}); }

int16_t CDCorvalinderST_MQ04::SetSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                           const uint8_t* buffer) {
    return Call(35, {nAddr, nStart, nLen, Address(buffer)});
}

int16_t CDCorvalinderST_MQ04::ReadSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                            uint8_t* buffer, uint16_t* count) {
    return Call(36, {nAddr, nStart, nLen, Address(buffer), Address(count)});
}

int16_t CDCorvalinderST_MQ04::ReadMemSystemConfigParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                            uint8_t* buffer, uint16_t* count) {
    return Call(37, {nAddr, nStart, nLen, Address(buffer), Address(count)});
}

int16_t CDCorvalinderST_MQ04::SetupWizard(int32_t nAddr, int16_t param1, int16_t param2, int16_t param3) {
    return Call(38, {nAddr, param1, param2, param3});
}

int16_t CDCorvalinderST_MQ04::SetSerialCmdTimeout(int16_t timeout) { return Call(49, {timeout}); }

void CDCorvalinderST_MQ04::ResetSerialCmdTimeout() { CallWithoutResult(50); }

int16_t CDCorvalinderST_MQ04::GetCommProtocolVersion(int32_t nAddr, uint8_t* buffer, int32_t nLen) {
    return Call(53, {nAddr, Address(buffer), nLen});
}

int16_t CDCorvalinderST_MQ04::SetCommProtocolVersion(int32_t nAddr, const uint8_t* buffer, int32_t nLen) {
    return Call(54, {nAddr, Address(buffer), nLen});
}

// Asks only for the member's id. A name that resolves to any other id gives false, as does a
// failed lookup.
bool CDCorvalinderST_MQ04::OffersSendPageData() {
    if (!control_) {
        lastResult_ = platform::com::E_POINTER;
        return false;
    }
    const std::string name = "SendPageData";
    // Starts at DISPID_UNKNOWN, so a lookup that leaves id unset cannot match kSendPageDataId.
    DispId id = platform::com::DISPID_UNKNOWN;
    const HRESULT hr = control_->GetIDsOfNames(std::span<const std::string>(&name, 1), &id);
    lastResult_ = hr;
    return platform::com::Succeeded(hr) && id == kSendPageDataId;
}

int16_t CDCorvalinderST_MQ04::SendPageData(int32_t nAddr, int16_t page, const uint8_t* data, int16_t length,
                                           int16_t check) {
    return Call(kSendPageDataId, {nAddr, page, Address(data), length, check});
}

}  // namespace configtool
