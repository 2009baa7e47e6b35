/*
 * Builds one edit model with a single DejaVu Sans font, then the glyph source, cell metrics,
 * layout and compiler on top of it, for the drawing and compiler tests. PageFixture's members are
 * constructed in declaration order, each taking the ones above it, and the helpers add cells to
 * the model's buffer and compile through a fresh layout. SignScope swaps the sign's global colour
 * type, turn flag and shade setting for the length of one test and puts them back.
 */
#pragma once
// A message laid out on a pinned font and compiled, for the drawing and compiler tests.
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/gdi/device_context.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/sign/sign_colors.h"
#include "testsupport/page_stream_walker.h"

using testsupport::PageStreamWalker;
using testsupport::WalkedField;
using testsupport::WalkedGlyph;
using testsupport::WalkedPage;

// Measuring and compiling read glyphs from this one file.
constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets the sign's colour type and turned flag for one test and puts them back.
class SignScope {
public:
    // Saves the three globals before setting them; ColourShades is always reset to
    // kColourShadesNotSet so one test's shade setting does not reach the next.
    SignScope(int type, bool rotate = false) : type_(SignColorType), rotate_(SignRotate), shades_(ColourShades) {
        SignColorType = type;
        SignRotate = rotate;
        ColourShades = kColourShadesNotSet;
    }
    ~SignScope() {
        SignColorType = type_;
        SignRotate = rotate_;
        ColourShades = shades_;
    }

private:
    int type_;
    bool rotate_;
    int shades_;
};

// TEditCellMetrics takes SignRotate when it is built, so a SignScope must be declared before the
// fixture for a turned sign to reach the metrics.
struct PageFixture {
    TQVEditModel model;
    // Text is measured through a device context on this small 24-bit bitmap.
    platform::Bitmap measureBitmap{8, 8, 24};
    platform::DeviceContext dc{measureBitmap};
    TEditGlyphSource glyphs{model, dc};
    TEditCellMetrics metrics{glyphs, SignRotate};
    TTextLayout layout{model, metrics};
    TQVPageCompiler compiler{model, layout};

    explicit PageFixture(int width = 96, int height = 16) {
        model.Fonts.Items(0).FaceName = "DejaVu Sans";
        model.Fonts.Items(0).Size = 9;  // 12 pixels
        model.PageProperties.Width = width;
        model.PageProperties.Height = height;
        // The glyph source and the compiler get the same font file, so measuring and drawing use
        // the same glyphs.
        glyphs.FontFile = kPinnedFont;
        compiler.SetFontFile(kPinnedFont);
        // A fixed sample date gives time and counter fields the same content on every run.
        model.TimeFormats.SampleDateTime = 46000.5;
        model.Counters.SampleDateTime = 46000.5;
    }

    void Cell(uint32_t c) { model.Buffer().Store(c); }
    void Text(const std::string& s) {
        // Each UTF-16 unit becomes one cell.
        for (char16_t ch : platform::Utf8ToUtf16(s)) Cell(ch);
    }
    void Color(uint32_t value) { Cell(qvcell::Make(qvcell::kColor, value)); }

    std::vector<uint8_t> Compile(int page = 0) {
        // Lays out afresh first, so cells added since the last layout are compiled.
        layout.Relayout();
        platform::MemoryStream out;
        compiler.CompilePage(page, out);
        return out.Bytes();
    }
    WalkedPage CompileAndWalk(int page = 0) {
        const auto bytes = Compile(page);
        return PageStreamWalker(bytes, SignColorType).Walk();
    }
};
