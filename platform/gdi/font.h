#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/font_catalog.h"

namespace platform {

enum class FontQuality {
    NonAntialiased,  // every pixel on or off: what a sign receives
    Antialiased      // smoothed edges, for screen drawing only
};

constexpr int kFontWeightNormal = 400;
constexpr int kFontWeightBold = 700;

// What a font is asked for. height is in pixels by the usual rule: negative, the
// character height (the em size); positive, the cell height (ascent + descent); 0, the
// default of 16 pixels of character height. escapement turns the text anticlockwise, in
// tenths of a degree: quarter turns (900, 1800, 2700 and their equals such as -900) are
// drawn turned, other angles level. Measurements are those of the level text.
struct LogFont {
    std::string faceName;
    int height = 0;
    int escapement = 0;
    int weight = kFontWeightNormal;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charset = 1;  // kept with the description; the face's own tables map 8-bit text
    FontQuality quality = FontQuality::NonAntialiased;

    bool operator==(const LogFont&) const = default;
    // The quarter turns of the escapement: 0 (level), 1, 2 or 3; 0 for other angles.
    int QuarterTurns() const;
};

// Font points to a LogFont height at 96 dots per inch (negative: character height).
int PointsToHeight(int points);

struct TextMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// The three parts of a character's advance: space before the glyph (a), the glyph's
// black box (b), space after it (c). a and c may be negative.
struct AbcWidth {
    int a = 0;
    int b = 0;
    int c = 0;
    bool operator==(const AbcWidth&) const = default;
};

// One rendered character. The black box is width x height pixels of coverage (0..255;
// only 0 and 255 without smoothing); left is its offset from the pen position, top the
// rows from its top to the base line.
struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;

    bool Lit(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x] >= 128; }
    AbcWidth Abc() const { return {left, width, advance - left - width}; }
    // The black box as a 1-bit bitmap, lit pixels 1 (white).
    Bitmap Mask() const;
};

// A sized face rasterised by FreeType. Bold and italic that the face lacks are
// synthesised (1 pixel wider strokes and advance; a slant of about 12 degrees).
// Rendered glyphs are cached; a font is used by one thread at a time.
class Font {
public:
    // Finds the face through the font catalog; raises EFontError.
    explicit Font(const LogFont& description);
    // Uses the given font file whatever the face name says.
    Font(const LogFont& description, const std::string& fontFile, int faceIndex = 0);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    static std::shared_ptr<Font> Create(const LogFont& description) { return std::make_shared<Font>(description); }

    const LogFont& Description() const;
    const TextMetrics& Metrics() const;
    // The em size in pixels.
    int PixelSize() const;
    const std::string& FilePath() const;
    const std::string& FamilyName() const;
    bool IsSynthesizedBold() const;
    bool IsSynthesizedItalic() const;

    // The glyph of a Unicode character (the face's missing-character glyph when it has none).
    const Glyph& GlyphFor(char32_t ch);
    // The glyph of an 8-bit character: through the face's symbol table when it has one
    // and it holds the character, else through the ANSI code page (platform/core/text.h).
    const Glyph& GlyphForAnsi(uint8_t ch);
    // Whether the face has a symbol table, which 8-bit text uses byte by byte.
    bool HasSymbolMap() const;
    bool HasGlyph(char32_t ch) const;

    // Base-line relative positions (rows below the base line) and thicknesses of the lines.
    int UnderlinePosition() const;
    int UnderlineThickness() const;
    int StrikeoutPosition() const;  // rows above the base line
    int StrikeoutThickness() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    void Open(const LogFont& description, const FontFace& face);
};

}  // namespace platform
