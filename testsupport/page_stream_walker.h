/*
 * Parses a page stream in the writer's order: a BTMP header with the page bitmap, a bKGD
 * background word, then fields until FEND. It fails on any byte missing or left over. Every read
 * goes through Take, which checks bounds and advances the single cursor pos_. U16 and U32 are
 * little-endian, and Peek looks at a four-byte tag without moving. Pixels are decoded to
 * 0x00BBGGRR according to the color type given at construction, so the walker needs the type the
 * writer used. It keeps a reference to the bytes, which must outlive it.
 */
#pragma once
// Reads a compiled page stream back field by field, independently of the writer: every
// byte must be consumed and none may be missing.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct WalkedGlyph {
    uint32_t code = 0;
    int width = 0, a = 0, b = 0, c = 0;
    std::vector<uint32_t> pixels;  // b x fontHeight, 0x00BBGGRR
};

struct WalkedField {
    uint32_t back = 0;
    std::string tag;  // empty for a field of another kind
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string code;
    int fontHeight = 0, ascent = 0, descent = 0;
    std::vector<WalkedGlyph> glyphs;
    int charSpacing = 0;
};

struct WalkedPage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // width x height, 0x00BBGGRR
    uint32_t background = 0;
    std::vector<WalkedField> fields;
    uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class PageStreamWalker {
public:
    PageStreamWalker(const std::vector<uint8_t>& bytes, int colorType) : b_(bytes), type_(colorType) {}

    WalkedPage Walk() {
        WalkedPage page;
        Expect("BTMP");
        if (U32() != 0) throw std::runtime_error("reserved word not 0");
        page.width = U16();
        page.height = U16();
        page.pixels = Pixels(page.width, page.height);
        Expect("bKGD");
        page.background = U32();
        while (Peek() != "FEND") page.fields.push_back(Field());
        Expect("FEND");
        // Trailing data is an error: 3 bytes after FEND throw "3 bytes left over".
        if (pos_ != b_.size()) throw std::runtime_error(std::to_string(b_.size() - pos_) + " bytes left over");
        return page;
    }

private:
    WalkedField Field() {
        WalkedField f;
        Expect("bKGD");
        f.back = U32();
        // Only TIME, TMPR and DECN fields carry a rectangle, code and glyph set. For any other tag
        // nothing is consumed here, and the field holds only background and spacing.
        const std::string tag = Peek();
        if (tag == "TIME" || tag == "TMPR" || tag == "DECN") {
            f.tag = tag;
            pos_ += 4;
            f.left = U16();
            f.top = U16();
            f.right = U16();
            f.bottom = U16();
            // The code length is one byte, so a code has at most 255 characters.
            const size_t len = Byte();
            f.code.assign(reinterpret_cast<const char*>(Take(len)), len);
            const uint32_t n = U32();
            f.fontHeight = U16();
            f.ascent = U16();
            f.descent = U16();
            if (U16() != 0) throw std::runtime_error("glyph set reserved word not 0");
            for (uint32_t i = 0; i < n; ++i) {
                WalkedGlyph g;
                g.code = U32();
                g.width = U16();
                g.a = U16();
                g.b = U16();
                g.c = U16();
                // Each glyph bitmap is b columns wide and as tall as the field's fontHeight.
                g.pixels = Pixels(g.b, f.fontHeight);
                f.glyphs.push_back(std::move(g));
            }
        }
        // Spacing is signed: 0xFFFF reads as -1.
        f.charSpacing = static_cast<int16_t>(U16());
        return f;
    }

    // Three bit planes (red, green, blue; rows padded to bytes) below type 3, else RGB bytes.
    std::vector<uint32_t> Pixels(int w, int h) {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0);
        // An empty bitmap takes no bytes from the stream.
        if (w == 0 || h == 0) return px;
        if (type_ < 3) {
            // Rows are padded to whole bytes: w = 10 gives row = 2. Each plane takes row*h bytes;
            // plane 0 sets the red byte, 1 green, 2 blue, and bit 7 of each byte is the leftmost
            // pixel.
            const size_t row = (static_cast<size_t>(w) + 7) / 8;
            for (int plane = 0; plane < 3; ++plane) {
                const uint8_t* p = Take(row * h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (p[y * row + x / 8] & (0x80 >> (x % 8))) px[static_cast<size_t>(y) * w + x] |= 0xFFu << (8 * plane);
            }
        } else {
            const uint8_t* p = Take(static_cast<size_t>(w) * h * 3);
            // Each pixel is stored as R, G, B bytes and packed low byte first, so 0x10, 0x20, 0x30
            // becomes 0x00302010.
            for (size_t i = 0; i < px.size(); ++i) px[i] = p[3 * i] | (p[3 * i + 1] << 8) | (p[3 * i + 2] << 16);
        }
        return px;
    }

    const uint8_t* Take(size_t n) {
        // Comparing the remaining size against n cannot overflow as pos_ + n could; pos_ never
        // passes size.
        if (b_.size() - pos_ < n) throw std::runtime_error("stream ends early at " + std::to_string(pos_));
        const uint8_t* p = b_.data() + pos_;
        pos_ += n;
        return p;
    }
    uint8_t Byte() { return *Take(1); }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    uint32_t U32() {
        const uint8_t* p = Take(4);
        // p[3] is cast so the shift by 24 is done unsigned.
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    std::string Peek() const {
        if (b_.size() - pos_ < 4) throw std::runtime_error("stream ends before a tag");
        return std::string(reinterpret_cast<const char*>(b_.data() + pos_), 4);
    }
    void Expect(const char* tag) {
        if (Peek() != tag) throw std::runtime_error(std::string("expected ") + tag + " at " + std::to_string(pos_));
        pos_ += 4;
    }

    const std::vector<uint8_t>& b_;
    int type_;
    size_t pos_ = 0;
};

}  // namespace testsupport
