/*
 * Loads a .qvf font. The 8-byte magic is checked first, then chunks are read in turn, filling the
 * header words, the glyph bytes and the name until an "FEND" chunk. Both loaders clear the header,
 * the glyph data and the error text before reading. A stream exception becomes ErrorText(), while
 * bad magic or a malformed chunk just returns false. Checksums are skipped, not verified.
 */
#include "signsoft/sign/sign_font.h"

#include <algorithm>
#include <cstring>

#include "platform/core/stream.h"
#include "platform/core/text.h"

namespace {

constexpr uint8_t kMagic[8] = {0x89, 'Q', 'V', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
// 6 words of 4 bytes: 24.
constexpr size_t kHeaderBytes = TQVSignFont::kHeaderWords * 4;
constexpr size_t kChecksumBytes = 4;

bool TagIs(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

}  // namespace

// Default header words, which any load replaces.
TQVSignFont::TQVSignFont() : name_("Untitled"), header_{769, 0, 32, 0, 1, 8} {}

bool TQVSignFont::LoadFromFile(const std::string& fileName) {
    header_.fill(0);
    glyphData_.clear();
    errorText_.clear();
    try {
        platform::FileStream file(fileName, platform::FileMode::OpenRead);
        return LoadFromStream(file);
    } catch (const platform::EStreamError& e) {
        errorText_ = e.what();
        return false;
    }
}

bool TQVSignFont::LoadFromStream(platform::Stream& stream) {
    header_.fill(0);
    glyphData_.clear();
    errorText_.clear();
    try {
        uint8_t magic[sizeof kMagic];
        // A short or different magic fails without error text.
        if (stream.Read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
            return false;
        return ReadChunks(stream);
    } catch (const platform::EStreamError& e) {
        errorText_ = e.what();
        return false;
    }
}

// Every length is checked against what is left of the file before anything is read or
// allocated for it; a chunk that runs past the end ends the reading with false.
bool TQVSignFont::ReadChunks(platform::Stream& file) {
    // Length and tag need 8 bytes. With fewer left and no "FEND" seen, the loop ends in false.
    while (file.Remaining() >= 8) {
        const uint32_t length = file.ReadU32();
        char tag[4];
        file.ReadExact(tag, 4);
        // "FEND" ends reading before its length is checked or its checksum skipped.
        if (TagIs(tag, "FEND")) return true;
        if (length > file.Remaining()) return false;

        if (TagIs(tag, "FHDR")) {
            // The chunk's bytes replace the start of the header; a longer chunk counts in its
            // first 24 bytes.
            uint8_t bytes[kHeaderBytes];
            for (size_t i = 0; i < kHeaderBytes; ++i)
                bytes[i] = static_cast<uint8_t>(header_[i / 4] >> (8 * (i % 4)));
            const size_t used = length < kHeaderBytes ? length : kHeaderBytes;
            file.ReadExact(bytes, used);
            // Skips whatever the chunk holds past 24 bytes.
            file.Seek(length - used, platform::SeekOrigin::Current);
            for (size_t i = 0; i < kHeaderWords; ++i)
                header_[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                             uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        } else if (TagIs(tag, "FDAT")) {
            const size_t start = glyphData_.size();
            // Several "FDAT" chunks are joined in file order.
            glyphData_.resize(start + length);
            file.ReadExact(glyphData_.data() + start, length);
        } else if (TagIs(tag, "tEXt")) {
            std::vector<uint8_t> data = file.ReadBytes(length);
            const auto zero = std::find(data.begin(), data.end(), 0);
            if (zero == data.end()) return false;  // keyword without its end
            const std::string keyword(data.begin(), zero);
            if (keyword == "FontName") {
                std::string text(zero + 1, data.end());
                // The name ends at any further NUL. Keywords other than "FontName" are ignored.
                name_ = platform::AnsiToUtf8(text.substr(0, text.find('\0')));
            }
        } else {
            // Chunks with other tags are skipped whole.
            file.Seek(length, platform::SeekOrigin::Current);
        }
        // Every chunk other than "FEND" must be followed by its 4 checksum bytes.
        if (file.Remaining() < kChecksumBytes) return false;
        file.Seek(kChecksumBytes, platform::SeekOrigin::Current);
    }
    return false;
}
