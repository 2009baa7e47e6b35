/*
 * Decodes any bytes as JPEG; thrown standard exceptions count as refusals.
 */
#include "platform/gdi/jpeg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        platform::JpegFile::Decode(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
