// Sign font files (.qvf): any bytes are read as a font; a refused file keeps the name.
#include <cstdlib>

#include "fuzz/fuzz_file.h"
#include "signsoft/sign/sign_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQVSignFont font;
    const std::string before = font.Name();
    const bool read = font.LoadFromFile(FuzzWriteFile(data, size));
    if (!read && font.Name() != before) abort();
    // Glyph data never exceeds the file.
    if (font.GlyphData().size() > size) abort();
    return 0;
}
