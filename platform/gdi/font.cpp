/*
 * Opens a FreeType face for a font description, works out its pixel size and text metrics once in
 * Open, and renders glyphs on demand into trimmed coverage boxes held in a per-font cache.
 * Characters are looked up in the face's Unicode table first and then, when the face has one, its
 * symbol table. 8-bit text goes through the symbol table when it holds the byte, otherwise through
 * an ANSI table that is built on first use. Synthetic bold and italic are applied to outlines at
 * render time. Creating or releasing a face always takes the shared library mutex.
 */
#include "platform/gdi/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/gdi/freetype_library.h"

namespace platform {

namespace {

constexpr int kDefaultPixelSize = 16;
// The slant of synthesised italics: tan(12 degrees) in 16.16 fixed point.
constexpr FT_Fixed kItalicShear = 0x3666;

// Rounds value * num / den to the nearest integer (halves away from zero).
int ScaleRound(long value, long num, long den) {
    // Widens to long long before multiplying, and den must be positive. Example: value 7, num 3,
    // den 2 gives p 21 and (21 + 1) / 2 = 11; value -7 gives -11, where truncating division would
    // give -10.
    long long p = static_cast<long long>(value) * num;
    if (p >= 0) return static_cast<int>((p + den / 2) / den);
    return -static_cast<int>((-p + den / 2) / den);
}

}  // namespace

// Converts at 96/72 pixels per point, adding 36 (half of 72) to round to the nearest pixel, and
// drops the sign of points. Example: 12 points gives (1152 + 36) / 72 = 16, so -16; 0 points gives
// 0.
int PointsToHeight(int points) { return -((std::abs(points) * 96 + 36) / 72); }

int LogFont::QuarterTurns() const {
    // The double modulo brings negative escapements into 0..3599: -900 becomes 2700, giving 3;
    // 4500 becomes 900, giving 1; 450 is not a multiple of 900 and gives 0.
    const int angle = ((escapement % 3600) + 3600) % 3600;
    return angle % 900 == 0 ? angle / 900 : 0;
}

Bitmap Glyph::Mask() const {
    // The mask has the black box's size and uses Lit's threshold of 128, so antialiased edges
    // below half coverage drop out.
    Bitmap mask(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Lit(x, y)) mask.SetRaw(x, y, 1);
    return mask;
}

// Per-font state behind Font. ftFace is owned here and released in the destructor, and the two
// character tables are the first of each encoding that Open finds.
struct Font::Impl {
    LogFont description;
    FontFace face;
    FT_Face ftFace = nullptr;
    FT_CharMap unicodeMap = nullptr;
    FT_CharMap symbolMap = nullptr;
    bool synthBold = false;
    bool synthItalic = false;
    int boldPixels = 0;
    int ppem = 0;
    TextMetrics metrics;
    int underlinePosition = 0;
    int underlineThickness = 1;
    int strikeoutPosition = 0;
    int strikeoutThickness = 1;
    // Keys are Unicode code points, or the byte with bit 31 set for glyphs reached through the
    // symbol table, so the two kinds never collide.
    std::unordered_map<uint32_t, Glyph> cache;
    bool ansiMapped = false;
    std::array<char32_t, 256> ansi{};  // byte -> character in the ANSI code page

    ~Impl() {
        if (ftFace) {
            std::lock_guard lock(FreeTypeLibrary::Mutex());
            FT_Done_Face(ftFace);
        }
    }

    FT_UInt Lookup(FT_CharMap map, FT_ULong code) const {
        if (!map) return 0;
        // The face has one active table, so each lookup selects its own first; this changes the
        // face even from const methods. A null map yields 0, FreeType's missing-glyph index.
        FT_Set_Charmap(ftFace, map);
        return FT_Get_Char_Index(ftFace, code);
    }

    FT_UInt IndexForUnicode(char32_t ch) const {
        FT_UInt index = Lookup(unicodeMap, ch);
        if (index == 0 && symbolMap) {
            index = Lookup(symbolMap, ch);
            // Symbol tables commonly keep their characters at 0xF000 plus the byte, so a code
            // below 0x100 that fails as is gets a second try there.
            if (index == 0 && ch < 0x100) index = Lookup(symbolMap, 0xF000 + ch);
        }
        return index;
    }

    FT_UInt IndexForSymbol(uint8_t ch) const {
        FT_UInt index = Lookup(symbolMap, 0xF000 + ch);
        return index != 0 ? index : Lookup(symbolMap, ch);
    }

    char32_t AnsiCharacter(uint8_t ch) {
        if (!ansiMapped) {
            // Built once, on first use, by converting each byte on its own; any byte whose
            // conversion is not exactly one UTF-16 unit maps to U+FFFD.
            for (int b = 0; b < 256; ++b) {
                std::u16string u = AnsiToUtf16(std::string(1, static_cast<char>(b)));
                ansi[static_cast<size_t>(b)] = u.size() == 1 ? u[0] : 0xFFFD;
            }
            ansiMapped = true;
        }
        return ansi[ch];
    }

    Glyph Render(FT_UInt index) {
        bool mono = description.quality == FontQuality::NonAntialiased;
        FT_Int32 flags = FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        // Embedded bitmaps cannot be emboldened or sheared, so synthetic styles force an outline
        // load.
        if (synthBold || synthItalic) flags |= FT_LOAD_NO_BITMAP;
        Glyph g;
        // A load failure yields an empty glyph with zero advance; a render failure below keeps the
        // advance but has no box.
        if (FT_Load_Glyph(ftFace, index, flags) != 0) return g;
        FT_GlyphSlot slot = ftFace->glyph;
        // The advance is in 26.6 fixed point, rounded to whole pixels: 650 gives (650 + 32) >> 6 =
        // 10.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (synthBold) {
                // Strokes thicken horizontally by boldPixels whole pixels (64 units each in 26.6),
                // and the advance grows by the same amount.
                FT_Outline_EmboldenXY(&slot->outline, boldPixels * 64, 0);
                g.advance += boldPixels;
            }
            if (synthItalic) {
                // x' = x + shear * y with y unchanged, so points lean right in proportion to their
                // height above the base line.
                FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;

        const FT_Bitmap& bm = slot->bitmap;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        std::vector<uint8_t> cov(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < w; ++x) {
                uint8_t v = 0;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // Mono rows pack 8 pixels per byte, most significant bit first: x 10 reads
                    // byte 1 with mask 0x20.
                    v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    v = row[x];
                    // Gray bitmaps with fewer levels are stretched to 0..255: with 16 levels, 15
                    // becomes 255. Other pixel modes stay 0.
                    if (bm.num_grays != 256 && bm.num_grays > 1) v = static_cast<uint8_t>(v * 255 / (bm.num_grays - 1));
                    if (mono) v = v >= 128 ? 255 : 0;
                }
                cov[static_cast<size_t>(y) * w + x] = v;
            }
        }
        // Trim to the black box, so that the b width is exactly the lit columns.
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (cov[static_cast<size_t>(y) * w + x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // Nothing is lit, as for a space: the glyph keeps its advance and has an empty box at
        // offset 0.
        if (x1 < 0) {
            g.left = 0;
            g.top = 0;
            return g;
        }
        g.left = slot->bitmap_left + x0;
        // bitmap_top counts rows from the base line up to the bitmap's first row, so skipped blank
        // rows lower the top: bitmap_top 12 with first lit row 2 gives top 10.
        g.top = slot->bitmap_top - y0;
        g.width = x1 - x0 + 1;
        g.height = y1 - y0 + 1;
        g.coverage.resize(static_cast<size_t>(g.width) * g.height);
        for (int y = 0; y < g.height; ++y)
            std::copy_n(cov.begin() + static_cast<ptrdiff_t>(y0 + y) * w + x0, g.width,
                        g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
        return g;
    }

    // Returns a reference into the map. unordered_map keeps element references valid across later
    // insertions, so glyphs returned earlier stay usable.
    const Glyph& Cached(uint32_t key, FT_UInt index) {
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        return cache.emplace(key, Render(index)).first->second;
    }
};

Font::Font(const LogFont& description) : impl_(std::make_unique<Impl>()) {
    bool bold = description.weight >= 600;
    Open(description, FontCatalog::Instance().Find(description.faceName, bold, description.italic));
}

Font::Font(const LogFont& description, const std::string& fontFile, int faceIndex) : impl_(std::make_unique<Impl>()) {
    FontFace face;
    face.path = fontFile;
    face.index = faceIndex;
    Open(description, face);
}

Font::~Font() = default;

void Font::Open(const LogFont& description, const FontFace& found) {
    Impl& d = *impl_;
    d.description = description;
    d.face = found;
    {
        std::lock_guard lock(FreeTypeLibrary::Mutex());
        // impl_ is already built, so if Open throws, Impl is destroyed and its destructor skips
        // the null ftFace.
        if (FT_New_Face(FreeTypeLibrary::Get(), found.path.c_str(), found.index, &d.ftFace) != 0) {
            d.ftFace = nullptr;
            throw EFontError("The font file cannot be opened: " + found.path);
        }
    }
    FT_Face f = d.ftFace;
    // The opened face's own family and style flags replace what the catalog reported, so synthesis
    // applies only to a requested style that the face lacks.
    if (f->family_name) d.face.family = f->family_name;
    d.face.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    d.face.italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    d.synthBold = description.weight >= 600 && !d.face.bold;
    d.synthItalic = description.italic && !d.face.italic;
    for (int i = 0; i < f->num_charmaps; ++i) {
        if (f->charmaps[i]->encoding == FT_ENCODING_UNICODE && !d.unicodeMap) d.unicodeMap = f->charmaps[i];
        if (f->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL && !d.symbolMap) d.symbolMap = f->charmaps[i];
    }

    TextMetrics& m = d.metrics;
    if (FT_IS_SCALABLE(f)) {
        const long upem = f->units_per_EM;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
        long winAscent = f->ascender, winDescent = -f->descender;
        // FreeType marks an absent OS/2 table with version 0xFFFF. The OS/2 Windows extents are
        // used only when the table is present and they are not both zero; otherwise the face's
        // ascender and descender are used.
        if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        // At least 1, so a degenerate font cannot divide by zero below.
        long cell = std::max(1L, winAscent + winDescent);
        // A positive height is a cell height and is scaled to the em: height 20, upem 2048 and
        // cell 2400 give 20 * 2048 / 2400, about 17 pixels.
        int ppem = description.height < 0   ? -description.height
                   : description.height > 0 ? ScaleRound(description.height, upem, cell)
                                            : kDefaultPixelSize;
        ppem = std::clamp(ppem, 1, 2000);
        if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(ppem)) != 0)
            throw EFontError("The font cannot be sized: " + found.path);
        d.ppem = ppem;
        m.ascent = ScaleRound(winAscent, ppem, upem);
        m.descent = ScaleRound(winDescent, ppem, upem);
        // For a positive height the descent takes the rest of the requested cell, so the height
        // matches it unless the ascent alone is larger. Continuing the example, winAscent 1900
        // scales to 16, giving descent 4, height 20 and internal leading 3.
        if (description.height > 0) m.descent = std::max(0, description.height - m.ascent);
        m.height = m.ascent + m.descent;
        m.internalLeading = std::max(0, m.height - ppem);
        if (hhea) {
            // The hhea line gap, less the amount by which the Windows extent exceeds the hhea
            // extent, and never below 0.
            long gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
            m.externalLeading = std::max(0, ScaleRound(gap, ppem, upem));
        }
        m.aveCharWidth = os2 && os2->version != 0xFFFF ? ScaleRound(os2->xAvgCharWidth, ppem, upem)
                                                       : ScaleRound(f->max_advance_width, ppem, upem) / 2;
        m.maxCharWidth = ScaleRound(f->max_advance_width, ppem, upem);
        // FreeType gives the underline position as negative below the base line; negated, it
        // becomes rows below, at least 1.
        d.underlinePosition = std::max(1, ScaleRound(-f->underline_position, ppem, upem));
        d.underlineThickness = std::max(1, ScaleRound(f->underline_thickness, ppem, upem));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            d.strikeoutPosition = ScaleRound(os2->yStrikeoutPosition, ppem, upem);
            d.strikeoutThickness = std::max(1, ScaleRound(os2->yStrikeoutSize, ppem, upem));
        } else {
            // Without OS/2 strikeout data the line sits a third of the ascent up and is as thick
            // as the underline.
            d.strikeoutPosition = m.ascent / 3;
            d.strikeoutThickness = d.underlineThickness;
        }
    } else if (f->num_fixed_sizes > 0) {
        // A bitmap font: the strike nearest to the asked height.
        int wanted = description.height < 0 ? -description.height
                     : description.height > 0 ? description.height
                                              : kDefaultPixelSize;
        int best = 0;
        // Strict comparison keeps the earlier strike when two are equally close.
        for (int i = 1; i < f->num_fixed_sizes; ++i)
            if (std::abs(f->available_sizes[i].height - wanted) < std::abs(f->available_sizes[best].height - wanted))
                best = i;
        if (FT_Select_Size(f, best) != 0) throw EFontError("The font cannot be sized: " + found.path);
        m.ascent = static_cast<int>((f->size->metrics.ascender + 32) >> 6);
        m.descent = static_cast<int>((-f->size->metrics.descender + 32) >> 6);
        m.height = m.ascent + m.descent;
        d.ppem = f->available_sizes[best].height;
        m.internalLeading = std::max(0, m.height - d.ppem);
        m.maxCharWidth = static_cast<int>((f->size->metrics.max_advance + 32) >> 6);
        m.aveCharWidth = m.maxCharWidth;
        // Bitmap fonts keep the default thicknesses of 1 and an external leading of 0.
        d.underlinePosition = 1;
        d.strikeoutPosition = m.ascent / 3;
    } else {
        throw EFontError("The font has no usable size: " + found.path);
    }
    // Synthetic bold width scales with size and is at least 1: ppem 16 gives 1, ppem 48 gives 2.
    d.boldPixels = std::max(1, d.ppem / 24);
    if (d.synthBold) {
        m.aveCharWidth += d.boldPixels;
        m.maxCharWidth += d.boldPixels;
    }
}

const LogFont& Font::Description() const { return impl_->description; }
const TextMetrics& Font::Metrics() const { return impl_->metrics; }
int Font::PixelSize() const { return impl_->ppem; }
const std::string& Font::FilePath() const { return impl_->face.path; }
const std::string& Font::FamilyName() const { return impl_->face.family; }
bool Font::IsSynthesizedBold() const { return impl_->synthBold; }
bool Font::IsSynthesizedItalic() const { return impl_->synthItalic; }
int Font::UnderlinePosition() const { return impl_->underlinePosition; }
int Font::UnderlineThickness() const { return impl_->underlineThickness; }
int Font::StrikeoutPosition() const { return impl_->strikeoutPosition; }
int Font::StrikeoutThickness() const { return impl_->strikeoutThickness; }

const Glyph& Font::GlyphFor(char32_t ch) {
    // On a cache hit no table lookup is made. On a miss the index is resolved, and index 0 renders
    // the face's missing-character glyph.
    auto it = impl_->cache.find(ch);
    if (it != impl_->cache.end()) return it->second;
    return impl_->Cached(ch, impl_->IndexForUnicode(ch));
}

const Glyph& Font::GlyphForAnsi(uint8_t ch) {
    // Symbol-table hits are cached under the byte with bit 31 set; otherwise the byte goes through
    // the ANSI table to a Unicode glyph.
    if (impl_->symbolMap) {
        FT_UInt index = impl_->IndexForSymbol(ch);
        if (index != 0) return impl_->Cached(0x80000000u | ch, index);
    }
    return GlyphFor(impl_->AnsiCharacter(ch));
}

bool Font::HasSymbolMap() const { return impl_->symbolMap != nullptr; }

// Only looks the character up; nothing is rendered or cached.
bool Font::HasGlyph(char32_t ch) const { return impl_->IndexForUnicode(ch) != 0; }

}  // namespace platform
