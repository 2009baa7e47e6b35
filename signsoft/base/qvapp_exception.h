#pragma once
#include <cstdint>
#include <string>

#include "platform/core/exception.h"

// Error codes of the sign software's link, transfer, JTAG and file failures.
enum QvappErrorCode : uint8_t {
    qeNoError = 0,
    qePortMustBeOpened = 1,
    qePortMustBeClosed = 2,
    qeCannotOpenPort = 3,
    qeTimeout = 4,
    qeInvalidFrameNumber = 5,
    qeInvalidPortNumber = 6,
    qeJtagIdUnmatch = 7,
    qeNoCable = 8,
    qeNoJtagConnection = 9,
    qeNoShakeHandsRead = 10,
    qeNoShakeHandsWrite = 11,
    qeCannotEnterDebug = 12,
    qeCannotExitDebug = 13,
    qeVerifyError = 14,
    qeWriteToRom = 15,
    qeWriteToUndefinedChip = 16,
    qeUserBreak = 17,
    qeFileIo = 18,
    qeFileTooLarge = 19,
    qeBadElf = 20,
    qeWritingDiskFailed = 21,
    qeCannotChangeBaudrate = 22,
    qeProtocolUnmatched = 23,
    qeUnknownError = 24,
    qeTelvixBaudrateFailure = 25,
};

// The message of an error code; codes past the table share one text.
std::string QvappErrorMessage(uint8_t code);

// An error of the sign software whose message is fixed by its code.
class EQvappException : public platform::Exception {
public:
    explicit EQvappException(uint8_t code) : platform::Exception(QvappErrorMessage(code)), code_(code) {}
    uint8_t Code() const { return code_; }

private:
    uint8_t code_;
};
