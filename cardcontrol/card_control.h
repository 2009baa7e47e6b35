#pragma once
#include <cstdint>
#include <string>

#include "cardcontrol/link/card_link.h"

namespace cardcontrol {

// The methods of the card control, in dispatch-id order (1 to 59). Buffers, records and
// count pointers arrive as pointer-sized integers holding addresses in the caller's
// process; a count pointer names a 16-bit unsigned count. Every method returns a status
// code (CardStatus, or the parameter files' ParamStatus) and never throws.
//
// Card requests check, in this order: the channel (-6), their arguments (-8; -9 for an area
// beyond the 4,096-byte image), the module's busy flag (-7). Replies are copied to the
// caller only when the request returned 1. Only the data of a CardFrame answer a read: a
// DataHubFrame's bytes are no parameters, tables or texts of the card (-1, nothing copied).
// An area or parameter block read returns 1 only with exactly the area or block asked: a
// shorter or longer reply answers another request (-1, nothing copied).
class CardControl {
public:
    CardControl() = default;
    CardControl(const CardControl&) = delete;
    CardControl& operator=(const CardControl&) = delete;

    int16_t EraseFlashAll(int32_t nAddr);                                                     // 1
    int16_t ReadBIOS(int32_t nAddr, intptr_t lpBuf, intptr_t nLen);                           // 2
    int16_t ReadFirmwareVersion(int32_t nAddr, intptr_t lpBuf, intptr_t nLen);                // 3
    int16_t ReadFlashPage(int32_t nAddr, int16_t nIndex, intptr_t lpBuf, intptr_t nLen);      // 4
    int16_t ReadGammaCorrection(int32_t nAddr, intptr_t lpBuf, intptr_t nLen);                // 5
    int16_t ReadSystemConfigureParam(int32_t nAddr, intptr_t lpBuf, intptr_t nLen);           // 6
    int16_t ReadSystemConfigureParamEx(int32_t nAddr, intptr_t lpSystemConfigureParam);      // 7
    int16_t RefreshBIOS(int32_t nAddr, intptr_t lpBuf, int16_t nLen);                         // 8
    int16_t SaveSystemConfigureParam(int32_t nAddr);                                          // 9
    int16_t SendCommand(int32_t add, int16_t command, intptr_t buf, int16_t size);            // 10
    int16_t SetGammaCorrection(int32_t nAddr, intptr_t lpBuf, int16_t nLen);                  // 11
    int16_t SetSystemConfigureParam(int32_t nAddr, intptr_t lpBuf, int16_t nLen);             // 12
    int16_t SetSystemConfigureParamEx(int32_t nAddr, intptr_t lpSystemConfigureParam);       // 13
    int16_t StartCom(int16_t comport, int32_t bps);                                           // 14
    void StopCom();                                                                           // 15
    int16_t TransferINIToRaw(const std::string& lpIniFilePath, intptr_t lpParam, intptr_t nLength);  // 16
    int16_t TransferINIToStandard(const std::string& lpIniFilePath, intptr_t lpSystemConfigureParam);  // 17
    int16_t TransferRawToINI(intptr_t lpParam, int16_t nLength, const std::string& lpIniFilePath);  // 18
    int16_t TransferStandardToINI(intptr_t lpSystemConfigureParam, const std::string& lpIniFilePath);  // 19
    int16_t WriteFlashPage(int32_t nAddr, int32_t nIndex, intptr_t lpBuf, int16_t nLen);      // 20
    int16_t SetIPAddress(intptr_t lpstrHostAddr, int16_t wPort);                              // 21
    int16_t UnsetIPAddress();                                                                 // 22
    int16_t ReadMemSystemConfigureParam(int32_t nAddr, intptr_t lpBuf, intptr_t nLen);        // 23
    int16_t ReadMemSystemConfigureParamEx(int32_t nAddr, intptr_t lpSystemConfigureParam);   // 24
    int16_t SetWhiteBalanceRed(int32_t nAddr, int16_t nValue, int16_t nFlag);                 // 25
    int16_t SetWhiteBalanceGreen(int32_t nAddr, int16_t nValue, int16_t nFlag);               // 26
    int16_t SetWhiteBalanceBlue(int32_t nAddr, int16_t nValue, int16_t nFlag);                // 27
    int16_t LedDisplayCtrl(int32_t nAddr, int16_t nValue, int16_t nFlag);                     // 28
    int16_t EnableManualBrightness(int32_t nAddr, int16_t nValue, int16_t nFlag);             // 29
    int16_t HardwareReset(int32_t nAddr);                                                     // 30
    int16_t TransferBinToStandard(const std::string& lpBinFilePath, intptr_t lpSystemConfigureParam);  // 31
    int16_t TransferStandardToBin(intptr_t lpSystemConfigureParam, const std::string& lpBinFilePath);  // 32
    int16_t SaveToScanningBoard(int32_t nAddr);                                               // 33
    int16_t CancelCommunication(int32_t nAddr);                                               // 34
    int16_t SetSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBuf);  // 35
    int16_t ReadSystemConfigureParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBufReturn,
                                          intptr_t nCountReturn);  // 36
    int16_t ReadMemSystemConfigParamExtra(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBufReturn,
                                          intptr_t nCountReturn);  // 37
    int16_t SetupWizard(int32_t nAddr, int16_t param1, int16_t param2, int16_t param3);      // 38
    int16_t ReadMemSystemConfigureExtend(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBufReturn,
                                         intptr_t lpCountReturn);  // 39
    int16_t ReadMemSystemConfigureExtendEx(int32_t nAddr, int16_t nStart, int16_t nLen,
                                           intptr_t lpSystemConfigureParamExtend);  // 40
    int16_t ReadSystemConfigureExtend(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBufReturn,
                                      intptr_t lpCountReturn);  // 41
    int16_t ReadSystemConfigureExtendEx(int32_t nAddr, int16_t nStart, int16_t nLen,
                                        intptr_t lpSystemConfigureParamExtend);  // 42
    int16_t SetSystemConfigureExtend(int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBufEnter,
                                     int16_t nLenEnter);  // 43
    int16_t SetSystemConfigureExtendEx(int32_t nAddr, int16_t nStart, int16_t nLen,
                                       intptr_t lpSystemConfigureParamExtend);  // 44
    int16_t TransferBinToStandardExtend(const std::string& lpBinFilePath, intptr_t lpSystemConfigureParamExtend);  // 45
    int16_t TransferStandardExtendToBin(intptr_t lpSystemConfigureParamExtend, const std::string& lpBinFilePath);  // 46
    int16_t TransferINIToStandardExtend(const std::string& lpIniFilePath, intptr_t lpSystemConfigureParamExtend);  // 47
    int16_t TransferStandardExtendToINI(intptr_t lpSystemConfigureParamExtend, const std::string& lpIniFilePath);  // 48
    int16_t SetSerialCmdTimeout(int16_t timeout);                                             // 49
    void ResetSerialCmdTimeout();                                                             // 50
    int16_t ReadMemSystemConfigurePro(int32_t nAddr, intptr_t lpSystemConfigParamPro);       // 51
    int16_t ReadSystemConfigurePro(int32_t nAddr, intptr_t lpSystemConfigParamPro);          // 52
    int16_t GetCommProtocolVersion(int32_t nAddr, intptr_t lpBuf, int32_t nLen);             // 53
    int16_t SetCommProtocolVersion(int32_t nAddr, intptr_t lpBuf, int32_t nLen);             // 54
    int16_t SetSystemConfigParamPro(int32_t nAddr, intptr_t lpSystemConfigureParamPro);      // 55
    int16_t TransferBinToStandardPro(const std::string& lpBinFilePath, intptr_t lpSystemConfigureParamPro);  // 56
    int16_t TransferINIToStandardPro(const std::string& lpIniFilePath, intptr_t lpSystemConfigureParamPro);  // 57
    int16_t TransferStandardProToBin(intptr_t lpSystemConfigureParamPro, const std::string& lpBinFilePath);  // 58
    int16_t TransferStandardProToINI(intptr_t lpSystemConfigureParamPro, const std::string& lpIniFilePath);  // 59

    CardLink& Link() { return link_; }

private:
    // One request whose reply data go to buffer (and their length to the count) when the
    // status is 1: a CardFrame's data of exactly asked bytes (0: any number).
    int16_t RequestWithReply(int32_t nAddr, char command, const uint8_t* data, int32_t length, intptr_t buffer,
                             intptr_t count, size_t asked);
    // 'D' or 'd' into a caller's buffer, with the "RT" marker check.
    int16_t ReadParamBlock(char command, int32_t nAddr, intptr_t lpBuf, intptr_t nLen);
    // 'D' or 'd' unpacked into a SystemConfigureParam record.
    int16_t ReadParamRecord(char command, int32_t nAddr, intptr_t record);
    // 'g' or 'h' for an area, into a caller's buffer; runs the protocol hook.
    int16_t ReadArea(char command, int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t lpBuf, intptr_t count);
    // 'g' or 'h' for an area, into an extension record at the area's offset.
    int16_t ReadAreaIntoRecord(char command, int32_t nAddr, int16_t nStart, int16_t nLen, intptr_t record);
    // 'f' for an area from data (nLen bytes); the arguments are checked already.
    int16_t WriteArea(int32_t nAddr, int16_t nStart, int16_t nLen, const uint8_t* data);
    // Reads the parameter block, lets change alter it and writes it back with 'A'.
    template <class Change>
    int16_t ModifyParamBlock(int32_t nAddr, int16_t nFlag, Change change);
    // Both Pro areas read with command into the record.
    int16_t ReadPro(char command, int32_t nAddr, intptr_t record);

    CardLink link_;
};

}  // namespace cardcontrol
