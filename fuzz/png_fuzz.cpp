#include "fuzz/fuzz_file.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/sign/sign_colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both sign pixel formats: 8-bit palette and 24-bit.
    SignColorType = size % 3 == 0 ? 0 : 8;
    TPngImage image;
    try {
        image.LoadFromFile(FuzzWriteFile(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
