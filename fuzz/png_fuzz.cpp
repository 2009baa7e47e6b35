#include "fuzz/fuzz_file.h"
#include "signsoft/model/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPngImage image(size % 3 == 0 ? 8 : 24);
    try {
        image.LoadFromFile(FuzzWriteFile(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
