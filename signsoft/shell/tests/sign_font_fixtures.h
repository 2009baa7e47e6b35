#pragma once
// Sign font files for the install dialog's tests. Each file is checked with the program's
// own reader (TQVSignFont) before a test uses it, so a fixture that the reader would not
// take fails where it is made.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "signsoft/sign/sign_font.h"

namespace shelltest {

// The bytes of a ".qvf" file whose font is called name, with some glyph data.
inline std::vector<uint8_t> SignFontBytes(const std::string& name, uint8_t fill = 7) {
    std::vector<uint8_t> b = {0x89, 'Q', 'V', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&b](const char* tag, const std::vector<uint8_t>& data) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
        b.insert(b.end(), tag, tag + 4);
        b.insert(b.end(), data.begin(), data.end());
        for (int i = 0; i < 4; ++i) b.push_back(0);
    };
    std::string text = "FontName";
    text.push_back('\0');
    text += name;
    chunk("FHDR", std::vector<uint8_t>(24, 1));
    chunk("tEXt", std::vector<uint8_t>(text.begin(), text.end()));
    chunk("FDAT", std::vector<uint8_t>(64, fill));
    chunk("FEND", {});
    return b;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes a sign font file and checks that TQVSignFont reads it under that name.
inline void WriteSignFont(const std::string& path, const std::string& name, uint8_t fill = 7) {
    WriteBytes(path, SignFontBytes(name, fill));
    TQVSignFont font;
    ASSERT_TRUE(font.LoadFromFile(path)) << path;
    ASSERT_EQ(font.Name(), name) << path;
}

}  // namespace shelltest
