/*
 * Reads any bytes as a GIF, choosing frame storage and bitmap depth by input size, then renders up
 * to eight frames.
 */
#include "fuzz/fuzz_file.h"
#include "signsoft/pictures/gif89a.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGif89a gif;
    gif.FrameDataInMemory = size % 2 == 0;
    if (!gif.LoadFromFile(FuzzWriteFile(data, size))) return 0;
    platform::Bitmap bitmap(1, 1, size % 3 == 0 ? 8 : 24);
    for (int i = 0; i < gif.FrameCount() && i < 8; ++i) gif.RenderFrame(i, bitmap);
    return 0;
}
