/*
 * Maps an error code to its message by indexing a fixed table whose order follows the
 * QvappErrorCode values, so code 0 gives "No error."
 */
#include "signsoft/base/qvapp_exception.h"

#include <array>

std::string QvappErrorMessage(uint8_t code) {
    static const std::array<const char*, 26> kMessages = {
        "No error.",
        "The com port must be opened first.",
        "The com port must be closed first.",
        "Can not open the com port.",
        "Communication timeout.",
        "Invalid frame number.",
        "Invalid port number.",
        "JTAG ID Unmatch.",
        "No cable detected.",
        "No JTAG connection found.",
        "No shake hands, failed to read.",
        "No shake hands, failed to write.",
        "Can not enter DEBUG state.",
        "Can not exit DEBUG state.",
        "Verify error.",
        "Can not write to a ROM chip.",
        "Can not write to an undefined chip.",
        "User break.",
        "File IO error.",
        "File size is too large.",
        "Bad ELF file format.",
        "Writing disk failed.",
        "Can not change to this baudrate.",
        "Protocol unmatched. Please update firmware or select lower protocol version.",
        "Unknown error occured.",
        "Change TCP/IP box baudrate failure",
    };
    // Codes 26 to 255 fall past the table and all share one text. Code 19 gives "File size is too
    // large.", while code 200 gives "A miss-reported error."
    return code < kMessages.size() ? kMessages[code] : "A miss-reported error.";
}
