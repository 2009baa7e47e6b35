// Sign font files (.qvf): any bytes are read as a font; nothing read exceeds the file.
#include <cstdlib>

#include "fuzz/fuzz_file.h"
#include "signsoft/sign/sign_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQVSignFont font;
    // A failed read may keep a name read before the failure, so only sizes are checked.
    font.LoadFromFile(FuzzWriteFile(data, size));
    if (font.GlyphData().size() > size) abort();
    return 0;
}
