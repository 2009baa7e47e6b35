#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Stream;
}

// A sign's bitmap font file (".qvf"): magic, then chunks of u32 length, 4-byte tag, data
// and a u32 checksum. The sign software only learns the font's name from it and keeps the
// header and glyph data whole.
class TQVSignFont {
public:
    static constexpr size_t kHeaderWords = 6;

    TQVSignFont();

    // Reads the file up to its "FEND" chunk. False for another magic, a file cut short or a
    // malformed chunk; when the file could not be opened or read, ErrorText() tells why
    // (the caller shows it under the caption "Error"). The name keeps its last value when
    // reading fails. Reading clears the header and the glyph data first.
    bool LoadFromFile(const std::string& fileName);
    // The same from a stream at its position, such as a font file's bytes read already.
    bool LoadFromStream(platform::Stream& stream);

    // The font's name in UTF-8 (the file stores it in the ANSI code page).
    const std::string& Name() const { return name_; }
    const std::array<uint32_t, kHeaderWords>& Header() const { return header_; }
    const std::vector<uint8_t>& GlyphData() const { return glyphData_; }
    // The reason of the last failed read, empty when the file was read or merely malformed.
    const std::string& ErrorText() const { return errorText_; }

private:
    bool ReadChunks(platform::Stream& file);

    std::string name_;
    std::array<uint32_t, kHeaderWords> header_;
    std::vector<uint8_t> glyphData_;
    std::string errorText_;
};
