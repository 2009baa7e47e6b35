/*
 * Implements the card control methods on top of an integer-address interface. Most methods run
 * their body inside Guarded, or inside FileConversion for file conversions, so an exception
 * becomes kStatusFailed. Each method builds a command byte plus optional data for link_, which
 * posts the request and waits; reads then copy the link's RequestSlot reply into caller memory
 * given as intptr_t and store a 16-bit count. Area requests pack a start and length into a
 * three-byte header. Reading or writing the four-byte protocol area updates ModuleState's protocol
 * version, which the parameter codecs use to lay out records. Single-setting methods read the
 * whole parameter block, change one byte and write the block back.
 */
#include "cardcontrol/card_control.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cardcontrol/control_ids.h"
#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/module_state.h"
#include "cardcontrol/params/param_bin_files.h"
#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"
#include "cardcontrol/params/records.h"
#include "cardcontrol/link/trace.h"

namespace cardcontrol {

namespace {

using cardparams::kConfigImageSize;
using cardparams::kProParamImageSize;
using cardparams::kProPart1Offset;
using cardparams::kProPart1Size;
using cardparams::kProPart2Offset;
using cardparams::kProPart2Size;
using cardparams::kRawParamBlockSize;
using cardparams::SystemConfigureParam;
using cardparams::SystemConfigureParamExtend;
using cardparams::SystemConfigureParamPro;

// Hosts size their reply buffers by the published bound.
static_assert(kLargestReply == kFrameBufferSize);

// PackArea writes this header in front of every area read and write.
constexpr int kAreaHeaderSize = 3;
// The protocol version's place in the parameter image.
constexpr int kProtocolStart = 234;
// Only a read of exactly this start and length makes ReadArea update the module's protocol
// version.
constexpr int kProtocolLength = 4;
// The parameter block is valid only with these two letters at bytes 128-129.
constexpr size_t kMarkerOffset = 128;

// Runs a method body; an exception becomes the failure status instead of leaving the control.
template <class Body>
int16_t Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        Trace("Card control method failed: %s\n", e.what());
    } catch (...) {
        Trace("Card control method failed\n");
    }
    // Returned for any exception; a body that returns normally passes its own status through
    // unchanged.
    return kStatusFailed;
}

// A parameter file conversion, run as Guarded runs a method: why a file could not be opened,
// read or written goes to the trace, as the status cannot carry it.
template <class Body>
int16_t FileConversion(Body body) noexcept {
    return Guarded([&] {
        const cardparams::ParamStatus status = body();
        // The file error text is traced only when the status says the file was not opened and an
        // error message is actually set.
        if (status == cardparams::kStatusFileNotOpened && !cardparams::LastFileError().empty())
            Trace("Card control method failed: %s\n", cardparams::LastFileError().c_str());
        return status;
    });
}

template <class T>
T* Address(intptr_t value) {
    // A zero value yields a null pointer, so callers test the integer for zero before using the
    // result.
    return reinterpret_cast<T*>(value);
}

// Counts are 16-bit at any address the caller chose, so they are written bytewise.
void StoreCount(intptr_t countPointer, size_t count) {
    // A zero count address means the caller wants no count back.
    if (!countPointer) return;
    // Counts above 65535 wrap: 70000 is stored as 4464.
    const uint16_t value = static_cast<uint16_t>(count);
    std::memcpy(Address<void>(countPointer), &value, sizeof value);
}

bool AreaArgumentsValid(int16_t nStart, int16_t nLen, intptr_t buffer) {
    // Checks each argument against the image size on its own. A start plus length running past the
    // image still passes; AreaInsideImage tests that separately, and only the record forms call
    // it.
    return buffer != 0 && nLen >= 1 && nLen <= kConfigImageSize && nStart >= 0 && nStart < kConfigImageSize;
}

bool AreaInsideImage(int16_t nStart, int16_t nLen) { return nStart + nLen <= kConfigImageSize; }

// nStart (12 bits) and nLen - 1 (12 bits) packed into three bytes, most significant first.
void PackArea(uint8_t* out, int16_t nStart, int16_t nLen) {
    // Example: start 0x123 and length 16 give last = 0x00F and the bytes 12 30 0F.
    const unsigned start = static_cast<unsigned>(nStart) & 0xFFF;
    const unsigned last = static_cast<unsigned>(nLen - 1) & 0xFFF;
    out[0] = static_cast<uint8_t>(start >> 4);
    out[1] = static_cast<uint8_t>(((start & 0x0F) << 4) | (last >> 8));
    out[2] = static_cast<uint8_t>(last);
}

// The low 24 bits of a flash page number, most significant first.
void PackPage(uint8_t* out, int32_t index) {
    // Example: index 0x012345 gives 01 23 45; any bits above the low 24 are dropped.
    out[0] = static_cast<uint8_t>(index >> 16);
    out[1] = static_cast<uint8_t>(index >> 8);
    out[2] = static_cast<uint8_t>(index);
}

// A reply shorter than 130 bytes fails before the letters are looked at, so a short
// acknowledgement cannot pass for a block.
bool HasMarker(const RequestSlot& reply) {
    return reply.replyLength >= kMarkerOffset + 2 && reply.replyData[kMarkerOffset] == 'R' &&
           reply.replyData[kMarkerOffset + 1] == 'T';
}

cardparams::ProtocolVersion ParamsVersion() {
    const ProtocolVersion v = ModuleState::GetProtocolVersion();
    // The reserved byte is not carried into the codec's version type.
    return {v.major, v.minor, v.build};
}

cardparams::ParamProtocol ParamsProtocol() {
    cardparams::ParamProtocol protocol;
    protocol.version = ParamsVersion();
    protocol.iniFormatVersion = ModuleState::IniFormatVersion();
    return protocol;
}

// Takes up to four bytes as the module's protocol version; bytes not given keep theirs.
void LearnProtocolVersion(const uint8_t* bytes, size_t count) {
    ProtocolVersion v = ModuleState::GetProtocolVersion();
    // The pointer table fills the fields in the order major, minor, build, reserved. A two-byte
    // reply updates only major and minor, and build and reserved keep their values.
    uint8_t* fields[kProtocolLength] = {&v.major, &v.minor, &v.build, &v.reserved};
    for (size_t i = 0; i < std::min<size_t>(count, kProtocolLength); ++i) *fields[i] = bytes[i];
    ModuleState::SetProtocolVersion(v);
}

}  // namespace

// ---- the common request forms ---------------------------------------------------------

int16_t CardControl::RequestWithReply(int32_t nAddr, char command, const uint8_t* data, int32_t length,
                                      intptr_t buffer, intptr_t count, size_t asked) {
    // The shared read sequence is: channel check, null-buffer check, post and wait, then copy. Any
    // status other than kStatusData is returned unchanged and leaves both the buffer and the count
    // untouched.
    if (!link_.ChannelUsable()) return kStatusNoChannel;
    if (!buffer) return kStatusBadArgs;
    const int16_t status = link_.PostReadAndWait(static_cast<uint32_t>(nAddr), static_cast<uint8_t>(command), data,
                                                 length, asked);
    if (status != kStatusData) return status;
    const RequestSlot& reply = link_.Reply();
    // Copies replyLength bytes, so the caller's buffer must hold a whole reply of up to
    // kLargestReply bytes, which the static_assert ties to kFrameBufferSize.
    std::memcpy(Address<void>(buffer), reply.replyData, reply.replyLength);
    StoreCount(count, reply.replyLength);
    return status;
}

int16_t CardControl::ReadParamBlock(char command, int32_t nAddr, intptr_t lpBuf, intptr_t nLen) {
    if (!link_.ChannelUsable()) return kStatusNoChannel;
    if (!lpBuf) return kStatusBadArgs;
    const int16_t status = link_.PostReadAndWait(static_cast<uint32_t>(nAddr), static_cast<uint8_t>(command),
                                                 nullptr, 0, kRawParamBlockSize);
    if (status != kStatusData) return status;
    const RequestSlot& reply = link_.Reply();
    // Without the marker the reply is reported as kStatusOtherReply and nothing reaches the
    // caller's buffer.
    if (!HasMarker(reply)) return kStatusOtherReply;
    std::memcpy(Address<void>(lpBuf), reply.replyData, reply.replyLength);
    StoreCount(nLen, reply.replyLength);
    return status;
}

int16_t CardControl::ReadParamRecord(char command, int32_t nAddr, intptr_t record) {
    if (!link_.ChannelUsable()) return kStatusNoChannel;
    if (!record) return kStatusBadArgs;
    const int16_t status = link_.PostReadAndWait(static_cast<uint32_t>(nAddr), static_cast<uint8_t>(command),
                                                 nullptr, 0, kRawParamBlockSize);
    if (status != kStatusData) return status;
    const RequestSlot& reply = link_.Reply();
    if (!HasMarker(reply)) return kStatusOtherReply;
    // The codec unpacks from a zeroed block of exactly kRawParamBlockSize bytes, laid out by the
    // module's current protocol version.
    uint8_t block[kRawParamBlockSize] = {};
    std::memcpy(block, reply.replyData, sizeof block);
    cardparams::UnpackRawParamBlock(Address<SystemConfigureParam>(record), block, ParamsVersion());
    return status;
}

int16_t CardControl::ReadArea(char command, int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBuf,
                              intptr_t count) {
    if (!link_.ChannelUsable()) return kStatusNoChannel;
    if (!AreaArgumentsValid(nStart, nLen, lpBuf)) return kStatusBadArgs;
    uint8_t area[kAreaHeaderSize];
    PackArea(area, nStart, nLen);
    const int16_t status =
        RequestWithReply(nAddr, command, area, kAreaHeaderSize, lpBuf, count, static_cast<size_t>(nLen));
    // A wider read that also covers these bytes does not update the version.
    if (status == kStatusData && nStart == kProtocolStart && nLen == kProtocolLength) {
        const RequestSlot& reply = link_.Reply();
        LearnProtocolVersion(reply.replyData, reply.replyLength);
    }
    return status;
}

int16_t CardControl::ReadAreaIntoRecord(char command, int32_t nAddr, int16_t nStart, int16_t nLen,
                                        intptr_t record) {
    if (!link_.ChannelUsable()) return kStatusNoChannel;
    if (!AreaArgumentsValid(nStart, nLen, record)) return kStatusBadArgs;
    // The reply is copied into the record's Data at nStart, so this form also requires that start
    // plus length fits inside the image.
    if (!AreaInsideImage(nStart, nLen)) return kStatusBeyondImage;
    auto* extend = Address<SystemConfigureParamExtend>(record);
    uint8_t area[kAreaHeaderSize];
    PackArea(area, nStart, nLen);
    // A count address of 0 stores no count. The reply lands at Data + nStart, so offsets in the
    // record match offsets in the card's image.
    return RequestWithReply(nAddr, command, area, kAreaHeaderSize, reinterpret_cast<intptr_t>(extend->Data + nStart),
                            0, static_cast<size_t>(nLen));
}

int16_t CardControl::WriteArea(int32_t nAddr, int16_t nStart, int16_t nLen, const uint8_t* data) {
    // The request is the header followed by nLen data bytes, sent with 'f'. WriteArea does not
    // check nLen itself; both of its callers validate the area first.
    std::vector<uint8_t> request(kAreaHeaderSize + static_cast<size_t>(nLen), 0);
    PackArea(request.data(), nStart, nLen);
    std::memcpy(request.data() + kAreaHeaderSize, data, static_cast<size_t>(nLen));
    return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'f', request.data(),
                                    static_cast<int32_t>(request.size()));
}

template <class Change>
int16_t CardControl::ModifyParamBlock(int32_t nAddr, int16_t nFlag, Change change) {
    // Sized to the largest reply so that any block the read returns fits.
    std::vector<uint8_t> block(kFrameBufferSize, 0);
    uint16_t length = 0;
    const auto buffer = reinterpret_cast<intptr_t>(block.data());
    const auto count = reinterpret_cast<intptr_t>(&length);
    // A nonzero nFlag reads with 'd', zero reads with 'D'; the write back always uses 'A'.
    const int16_t status = nFlag != 0 ? ReadMemSystemConfigureParam(nAddr, buffer, count)
                                      : ReadSystemConfigureParam(nAddr, buffer, count);
    // An acknowledgement brought no block: passed on, its 0 would read as the write's success.
    if (status == kStatusAck) return kStatusFailed;
    if (status != kStatusData) return status;
    change(block.data());
    // Length holds what the read stored, so the block goes back at the size it was read.
    return SetSystemConfigureParam(nAddr, buffer, static_cast<int16_t>(length));
}

int16_t CardControl::ReadPro(char command, int32_t nAddr, intptr_t record) {
    // Returns 1 or 0 instead of a link status; a null record gives 0.
    if (!record) return 0;
    uint8_t image[kProParamImageSize] = {};
    const intptr_t part1 = reinterpret_cast<intptr_t>(image);
    // The two parts sit back to back in one local image: part 2 starts right after part 1's bytes,
    // not at its offset on the card.
    const intptr_t part2 = reinterpret_cast<intptr_t>(image + kProPart1Size);
    const int16_t first = ReadArea(command, nAddr, kProPart1Offset, kProPart1Size, part1, 0);
    const int16_t second = ReadArea(command, nAddr, kProPart2Offset, kProPart2Size, part2, 0);
    // A failed read would unpack zeros over the caller's values: keep the record then.
    if (first != kStatusData || second != kStatusData) return 0;
    cardparams::UnpackSystemConfigureParamPro(Address<SystemConfigureParamPro>(record), image, ParamsVersion());
    return 1;
}

// ---- the methods ----------------------------------------------------------------------

int16_t CardControl::EraseFlashAll(int32_t nAddr) {
    // A request with no data and no reply copy; the link's status is returned as it is.
    return Guarded([&] { return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'K', nullptr, 0); });
}

int16_t CardControl::ReadBIOS(int32_t nAddr, intptr_t lpBuf, intptr_t nLen) {
    // Asks with 0 for the reply size; the reply's own length decides how much is copied.
    return Guarded([&] { return RequestWithReply(nAddr, 'J', nullptr, 0, lpBuf, nLen, 0); });
}

int16_t CardControl::ReadFirmwareVersion(int32_t nAddr, intptr_t lpBuf, intptr_t nLen) {
    return Guarded([&] { return RequestWithReply(nAddr, 'Q', nullptr, 0, lpBuf, nLen, 0); });
}

int16_t CardControl::ReadFlashPage(int32_t nAddr, int16_t nIndex, intptr_t lpBuf, intptr_t nLen) {
    return Guarded([&] {
        uint8_t page[3];
        PackPage(page, nIndex);  // sign-extended: -1 is FF FF FF
        return RequestWithReply(nAddr, 'M', page, sizeof page, lpBuf, nLen, 0);
    });
}

int16_t CardControl::ReadGammaCorrection(int32_t nAddr, intptr_t lpBuf, intptr_t nLen) {
    // The gamma read alone among these asks for a fixed size, kCardGammaTableSize.
    return Guarded([&] { return RequestWithReply(nAddr, 'X', nullptr, 0, lpBuf, nLen, kCardGammaTableSize); });
}

int16_t CardControl::ReadSystemConfigureParam(int32_t nAddr, intptr_t lpBuf, intptr_t nLen) {
    // The 'D' and 'd' forms share ReadParamBlock and ReadParamRecord and differ only in the
    // command byte.
    return Guarded([&] { return ReadParamBlock('D', nAddr, lpBuf, nLen); });
}

int16_t CardControl::ReadSystemConfigureParamEx(int32_t nAddr, intptr_t lpSystemConfigureParam) {
    return Guarded([&] { return ReadParamRecord('D', nAddr, lpSystemConfigureParam); });
}

int16_t CardControl::RefreshBIOS(int32_t nAddr, intptr_t lpBuf, int16_t nLen) {
    return Guarded([&] {
        // The caller's bytes are sent as given, with nLen as their length; no null or length check
        // is made here.
        return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'I', Address<uint8_t>(lpBuf), nLen);
    });
}

int16_t CardControl::SaveSystemConfigureParam(int32_t nAddr) {
    return Guarded([&] { return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'B', nullptr, 0); });
}

int16_t CardControl::SendCommand(int32_t add, int16_t command, intptr_t buf, int16_t size) {
    return Guarded([&]() -> int16_t {
        // Checked like every other request, so that it never overwrites a pending one.
        const int16_t status = link_.PostRequestAndWait(static_cast<uint32_t>(add), static_cast<uint8_t>(command),
                                                        Address<uint8_t>(buf), size);
        // Failures that stop the request from going out keep their own status. Every other outcome
        // collapses to 1 for data or an acknowledgement, and to 0 for anything else.
        if (status == kStatusNoChannel || status == kStatusBusy || status == kStatusBadArgs) return status;
        return status == kStatusData || status == kStatusAck ? 1 : 0;
    });
}

int16_t CardControl::SetGammaCorrection(int32_t nAddr, intptr_t lpBuf, int16_t nLen) {
    return Guarded([&] {
        return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'W', Address<uint8_t>(lpBuf), nLen);
    });
}

int16_t CardControl::SetSystemConfigureParam(int32_t nAddr, intptr_t lpBuf, int16_t nLen) {
    return Guarded([&] {
        return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'A', Address<uint8_t>(lpBuf), nLen);
    });
}

int16_t CardControl::SetSystemConfigureParamEx(int32_t nAddr, intptr_t lpSystemConfigureParam) {
    return Guarded([&]() -> int16_t {
        if (!link_.ChannelUsable()) return kStatusNoChannel;
        if (!lpSystemConfigureParam) return kStatusBadArgs;
        uint8_t block[kRawParamBlockSize] = {};
        // The record is packed by the codec at the module's protocol version into a zeroed block,
        // then the whole block is sent with 'A'.
        cardparams::PackRawParamBlock(block, Address<SystemConfigureParam>(lpSystemConfigureParam), ParamsVersion());
        return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'A', block, sizeof block);
    });
}

int16_t CardControl::StartCom(int16_t comport, int32_t bps) {
    return Guarded([&] { return link_.StartCom(comport, bps); });
}

void CardControl::StopCom() {
    Guarded([&] {
        link_.StopCom();
        // StopCom reports no status: the 0 exists only to fit Guarded and is discarded.
        return int16_t{0};
    });
}

int16_t CardControl::TransferINIToRaw(const std::string& lpIniFilePath, intptr_t lpParam, intptr_t nLength) {
    return FileConversion([&] {
        uint16_t length = 0;
        const cardparams::ParamStatus status = cardparams::TransferINIToRaw(
            lpIniFilePath.c_str(), Address<uint8_t>(lpParam), nLength ? &length : nullptr, ParamsProtocol());
        // A zero length is not stored, so the caller's count keeps its old value when no bytes
        // were produced.
        if (nLength && length) StoreCount(nLength, length);
        return status;
    });
}

int16_t CardControl::TransferINIToStandard(const std::string& lpIniFilePath, intptr_t lpSystemConfigureParam) {
    return FileConversion([&] {
        return cardparams::TransferINIToStandard(lpIniFilePath.c_str(),
                                                 Address<SystemConfigureParam>(lpSystemConfigureParam), ParamsProtocol());
    });
}

int16_t CardControl::TransferRawToINI(intptr_t lpParam, int16_t nLength, const std::string& lpIniFilePath) {
    return FileConversion([&] {
        return cardparams::TransferRawToINI(Address<const uint8_t>(lpParam), nLength, lpIniFilePath.c_str(),
                                            ParamsProtocol());
    });
}

int16_t CardControl::TransferStandardToINI(intptr_t lpSystemConfigureParam, const std::string& lpIniFilePath) {
    return FileConversion([&] {
        return cardparams::TransferStandardToINI(Address<const SystemConfigureParam>(lpSystemConfigureParam),
                                                 lpIniFilePath.c_str(), ParamsProtocol());
    });
}

int16_t CardControl::WriteFlashPage(int32_t nAddr, int32_t nIndex, intptr_t lpBuf, int16_t nLen) {
    return Guarded([&]() -> int16_t {
        if (!link_.ChannelUsable()) return kStatusNoChannel;
        // The frame's bound is checked before the caller's bytes are read, not after.
        if (nLen < 0 || 3 + static_cast<size_t>(nLen) > kMaxRequestData || (nLen > 0 && !lpBuf))
            return kStatusBadArgs;
        // The request is three page bytes then the data: nLen 10 makes a 13-byte 'L' request, and
        // only the low 24 bits of nIndex are sent.
        std::vector<uint8_t> request(3 + static_cast<size_t>(nLen));
        PackPage(request.data(), nIndex);
        if (nLen > 0) std::memcpy(request.data() + 3, Address<void>(lpBuf), static_cast<size_t>(nLen));
        return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'L', request.data(),
                                        static_cast<int32_t>(request.size()));
    });
}

int16_t CardControl::SetIPAddress(intptr_t lpstrHostAddr, int16_t wPort) {
    // The port is reinterpreted as unsigned, so an int16 of -1 becomes 65535.
    return Guarded([&] { return link_.SetIPAddress(Address<const char>(lpstrHostAddr), static_cast<uint16_t>(wPort)); });
}

int16_t CardControl::UnsetIPAddress() {
    return Guarded([&] { return link_.UnsetIPAddress(); });
}

int16_t CardControl::ReadMemSystemConfigureParam(int32_t nAddr, intptr_t lpBuf, intptr_t nLen) {
    return Guarded([&] { return ReadParamBlock('d', nAddr, lpBuf, nLen); });
}

int16_t CardControl::ReadMemSystemConfigureParamEx(int32_t nAddr, intptr_t lpSystemConfigureParam) {
    return Guarded([&] { return ReadParamRecord('d', nAddr, lpSystemConfigureParam); });
}

namespace {

// The bytes of the parameter block that the read-modify-write methods change.
constexpr size_t kWhiteBalanceRed = 11;
constexpr size_t kWhiteBalanceGreen = 12;
constexpr size_t kWhiteBalanceBlue = 13;
constexpr size_t kDisplayControl = 14;
// Display-on flag inside the display control byte.
constexpr uint8_t kDisplayOnBit = 0x10;
constexpr size_t kBrightnessControl = 31;
// Manual brightness flag inside the brightness control byte.
constexpr uint8_t kManualBrightnessBit = 0x80;

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
    // Sets or clears the one bit and leaves every other bit of the byte as it was.
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

}  // namespace

int16_t CardControl::SetWhiteBalanceRed(int32_t nAddr, int16_t nValue, int16_t nFlag) {
    return Guarded([&] {
        // Only the low 8 bits of nValue are kept: 300 is stored as 44.
        return ModifyParamBlock(nAddr, nFlag, [&](uint8_t* b) { b[kWhiteBalanceRed] = static_cast<uint8_t>(nValue); });
    });
}

int16_t CardControl::SetWhiteBalanceGreen(int32_t nAddr, int16_t nValue, int16_t nFlag) {
    return Guarded([&] {
        return ModifyParamBlock(nAddr, nFlag, [&](uint8_t* b) { b[kWhiteBalanceGreen] = static_cast<uint8_t>(nValue); });
    });
}

int16_t CardControl::SetWhiteBalanceBlue(int32_t nAddr, int16_t nValue, int16_t nFlag) {
    return Guarded([&] {
        return ModifyParamBlock(nAddr, nFlag, [&](uint8_t* b) { b[kWhiteBalanceBlue] = static_cast<uint8_t>(nValue); });
    });
}

int16_t CardControl::LedDisplayCtrl(int32_t nAddr, int16_t nValue, int16_t nFlag) {
    return Guarded([&] {
        // Any nonzero nValue turns the display bit on.
        return ModifyParamBlock(nAddr, nFlag, [&](uint8_t* b) { SetBit(b[kDisplayControl], kDisplayOnBit, nValue != 0); });
    });
}

int16_t CardControl::EnableManualBrightness(int32_t nAddr, int16_t nValue, int16_t nFlag) {
    return Guarded([&] {
        return ModifyParamBlock(nAddr, nFlag,
                                [&](uint8_t* b) { SetBit(b[kBrightnessControl], kManualBrightnessBit, nValue != 0); });
    });
}

int16_t CardControl::HardwareReset(int32_t nAddr) {
    // 'a' here and 'b' in SaveToScanningBoard are separate commands that carry no data.
    return Guarded([&] { return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'a', nullptr, 0); });
}

int16_t CardControl::TransferBinToStandard(const std::string& lpBinFilePath, intptr_t lpSystemConfigureParam) {
    return FileConversion([&] {
        // The bin conversions pass only the version, while the INI conversions pass
        // ParamsProtocol, which also carries the INI format version.
        return cardparams::TransferBinToStandard(lpBinFilePath.c_str(),
                                                 Address<SystemConfigureParam>(lpSystemConfigureParam), ParamsVersion());
    });
}

int16_t CardControl::TransferStandardToBin(intptr_t lpSystemConfigureParam, const std::string& lpBinFilePath) {
    return FileConversion([&] {
        return cardparams::TransferStandardToBin(Address<const SystemConfigureParam>(lpSystemConfigureParam),
                                                 lpBinFilePath.c_str(), ParamsVersion());
    });
}

int16_t CardControl::SaveToScanningBoard(int32_t nAddr) {
    return Guarded([&] { return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), 'b', nullptr, 0); });
}

int16_t CardControl::CancelCommunication(int32_t nAddr) {
    return Guarded([&] { return link_.CancelCommunication(nAddr); });
}

int16_t CardControl::SetSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBuf) {
    return Guarded([&]() -> int16_t {
        if (!link_.ChannelUsable()) return kStatusNoChannel;
        // No AreaInsideImage check is made here, so a start near the image's end with a long
        // length still passes.
        if (!AreaArgumentsValid(nStart, nLen, lpBuf)) return kStatusBadArgs;
        return WriteArea(nAddr, nStart, nLen, Address<const uint8_t>(lpBuf));
    });
}

int16_t CardControl::ReadSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                   intptr_t lpBufReturn, intptr_t nCountReturn) {
    // The 'g' reads and the 'h' memory reads; the Extra and Extend methods reach the same ReadArea
    // calls.
    return Guarded([&] { return ReadArea('g', nAddr, nStart, nLen, lpBufReturn, nCountReturn); });
}

int16_t CardControl::ReadMemSystemConfigParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                   intptr_t lpBufReturn, intptr_t nCountReturn) {
    return Guarded([&] { return ReadArea('h', nAddr, nStart, nLen, lpBufReturn, nCountReturn); });
}

int16_t CardControl::SetupWizard(int32_t nAddr, int16_t param1, int16_t param2, int16_t param3) {
    return Guarded([&] {
        // Each parameter is cut down to its low byte.
        const uint8_t data[3] = {static_cast<uint8_t>(param1), static_cast<uint8_t>(param2),
                                 static_cast<uint8_t>(param3)};
        return link_.PostRequestAndWait(static_cast<uint32_t>(nAddr), '[', data, sizeof data);
    });
}

int16_t CardControl::ReadMemSystemConfigureExtend(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                  intptr_t lpBufReturn, intptr_t lpCountReturn) {
    return Guarded([&] { return ReadArea('h', nAddr, nStart, nLen, lpBufReturn, lpCountReturn); });
}

int16_t CardControl::ReadMemSystemConfigureExtendEx(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                    intptr_t lpSystemConfigureParamExtend) {
    return Guarded([&] { return ReadAreaIntoRecord('h', nAddr, nStart, nLen, lpSystemConfigureParamExtend); });
}

int16_t CardControl::ReadSystemConfigureExtend(int32_t nAddr, int16_t nStart, int16_t nLen,
                                               intptr_t lpBufReturn, intptr_t lpCountReturn) {
    return Guarded([&] { return ReadArea('g', nAddr, nStart, nLen, lpBufReturn, lpCountReturn); });
}

int16_t CardControl::ReadSystemConfigureExtendEx(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                 intptr_t lpSystemConfigureParamExtend) {
    return Guarded([&] { return ReadAreaIntoRecord('g', nAddr, nStart, nLen, lpSystemConfigureParamExtend); });
}

int16_t CardControl::SetSystemConfigureExtend(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBufEnter,
                                              int16_t /*nLenEnter*/) {
    // nLenEnter is ignored: nLen alone decides how many bytes are taken from lpBufEnter.
    return SetSystemConfigureParamExtra(nAddr, nStart, nLen, lpBufEnter);
}

int16_t CardControl::SetSystemConfigureExtendEx(int32_t nAddr, int16_t nStart, int16_t nLen,
                                                intptr_t lpSystemConfigureParamExtend) {
    return Guarded([&]() -> int16_t {
        if (!link_.ChannelUsable()) return kStatusNoChannel;
        if (!AreaArgumentsValid(nStart, nLen, lpSystemConfigureParamExtend)) return kStatusBadArgs;
        if (!AreaInsideImage(nStart, nLen)) return kStatusBeyondImage;
        const auto* extend = Address<const SystemConfigureParamExtend>(lpSystemConfigureParamExtend);
        // Writes from the record's Data at nStart, matching ReadAreaIntoRecord's layout.
        return WriteArea(nAddr, nStart, nLen, extend->Data + nStart);
    });
}

int16_t CardControl::TransferBinToStandardExtend(const std::string& lpBinFilePath,
                                                 intptr_t lpSystemConfigureParamExtend) {
    return FileConversion([&] {
        return cardparams::TransferBinToStandardExtend(
            lpBinFilePath.c_str(), Address<SystemConfigureParamExtend>(lpSystemConfigureParamExtend), ParamsVersion());
    });
}

int16_t CardControl::TransferStandardExtendToBin(intptr_t lpSystemConfigureParamExtend,
                                                 const std::string& lpBinFilePath) {
    return FileConversion([&] {
        return cardparams::TransferStandardExtendToBin(
            Address<const SystemConfigureParamExtend>(lpSystemConfigureParamExtend), lpBinFilePath.c_str(),
            ParamsVersion());
    });
}

int16_t CardControl::TransferINIToStandardExtend(const std::string& lpIniFilePath,
                                                 intptr_t lpSystemConfigureParamExtend) {
    return FileConversion([&] {
        return cardparams::TransferINIToStandardExtend(
            lpIniFilePath.c_str(), Address<SystemConfigureParamExtend>(lpSystemConfigureParamExtend), ParamsProtocol());
    });
}

int16_t CardControl::TransferStandardExtendToINI(intptr_t lpSystemConfigureParamExtend,
                                                 const std::string& lpIniFilePath) {
    return FileConversion([&] {
        return cardparams::TransferStandardExtendToINI(
            Address<const SystemConfigureParamExtend>(lpSystemConfigureParamExtend), lpIniFilePath.c_str(),
            ParamsProtocol());
    });
}

int16_t CardControl::SetSerialCmdTimeout(int16_t timeout) {
    return Guarded([&] { return ModuleState::SetSerialCmdTimeout(timeout); });
}

// Unlike the other methods, this call does not run inside Guarded.
void CardControl::ResetSerialCmdTimeout() { ModuleState::ResetSerialCmdTimeout(); }

int16_t CardControl::ReadMemSystemConfigurePro(int32_t nAddr, intptr_t lpSystemConfigParamPro) {
    return Guarded([&]() -> int16_t { return ReadPro('h', nAddr, lpSystemConfigParamPro); });
}

int16_t CardControl::ReadSystemConfigurePro(int32_t nAddr, intptr_t lpSystemConfigParamPro) {
    return Guarded([&]() -> int16_t { return ReadPro('g', nAddr, lpSystemConfigParamPro); });
}

int16_t CardControl::GetCommProtocolVersion(int32_t nAddr, intptr_t lpBuf, int32_t /*nLen*/) {
    return Guarded([&]() -> int16_t {
        // A null buffer gives kStatusFailed here rather than the kStatusBadArgs that ReadArea
        // would return.
        if (!lpBuf) return kStatusFailed;
        // The area read takes the version into the module when it succeeds.
        return ReadArea('h', nAddr, kProtocolStart, kProtocolLength, lpBuf, 0);
    });
}

int16_t CardControl::SetCommProtocolVersion(int32_t nAddr, intptr_t lpBuf, int32_t /*nLen*/) {
    return Guarded([&]() -> int16_t {
        if (!lpBuf) return kStatusFailed;
        const int16_t status = SetSystemConfigureParamExtra(nAddr, kProtocolStart, kProtocolLength, lpBuf);
        // Once the card accepts the write, the module adopts the four bytes the caller sent
        // without reading them back.
        if (status == kStatusAck || status == kStatusData) LearnProtocolVersion(Address<const uint8_t>(lpBuf), kProtocolLength);
        return status;
    });
}

int16_t CardControl::SetSystemConfigParamPro(int32_t nAddr, intptr_t lpSystemConfigureParamPro) {
    return Guarded([&]() -> int16_t {
        if (!lpSystemConfigureParamPro) return kStatusFailed;
        uint8_t image[kProParamImageSize] = {};
        // Packed into the same back-to-back layout of the two parts that ReadPro unpacks.
        cardparams::PackSystemConfigureParamPro(image, Address<const SystemConfigureParamPro>(lpSystemConfigureParamPro),
                                                ParamsVersion());
        // Both areas go to the card at every protocol version, as packed: where the protocol
        // gives an area no Pro fields, its zeros replace what the card kept there. A caller
        // that must keep such data does not use this method.
        const int16_t first =
            SetSystemConfigureParamExtra(nAddr, kProPart1Offset, kProPart1Size, reinterpret_cast<intptr_t>(image));
        const int16_t second = SetSystemConfigureParamExtra(nAddr, kProPart2Offset, kProPart2Size,
                                                            reinterpret_cast<intptr_t>(image + kProPart1Size));
        // The second part is sent even when the first fails. Only two acknowledgements give
        // kStatusAck; every other mix becomes kStatusFailed, which does not say which part failed.
        return first == kStatusAck && second == kStatusAck ? kStatusAck : kStatusFailed;
    });
}

int16_t CardControl::TransferBinToStandardPro(const std::string& lpBinFilePath, intptr_t lpSystemConfigureParamPro) {
    return FileConversion([&] {
        return cardparams::TransferBinToStandardPro(
            lpBinFilePath.c_str(), Address<SystemConfigureParamPro>(lpSystemConfigureParamPro), ParamsVersion());
    });
}

int16_t CardControl::TransferINIToStandardPro(const std::string& lpIniFilePath, intptr_t lpSystemConfigureParamPro) {
    return FileConversion([&] {
        // Like the other INI conversions, this uses ParamsProtocol, whereas the bin conversions
        // use only ParamsVersion.
        return cardparams::TransferINIToStandardPro(
            lpIniFilePath.c_str(), Address<SystemConfigureParamPro>(lpSystemConfigureParamPro), ParamsProtocol());
    });
}

int16_t CardControl::TransferStandardProToBin(intptr_t lpSystemConfigureParamPro, const std::string& lpBinFilePath) {
    return FileConversion([&] {
        return cardparams::TransferStandardProToBin(Address<const SystemConfigureParamPro>(lpSystemConfigureParamPro),
                                                    lpBinFilePath.c_str(), ParamsVersion());
    });
}

int16_t CardControl::TransferStandardProToINI(intptr_t lpSystemConfigureParamPro, const std::string& lpIniFilePath) {
    return FileConversion([&] {
        return cardparams::TransferStandardProToINI(Address<const SystemConfigureParamPro>(lpSystemConfigureParamPro),
                                                    lpIniFilePath.c_str(), ParamsProtocol());
    });
}

}  // namespace cardcontrol
