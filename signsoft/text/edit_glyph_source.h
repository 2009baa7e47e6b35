#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/gdi/device_context.h"
#include "signsoft/text/cell_metrics.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/text_measurer.h"

// A text measurer over a device context with its selected font.
class TDCTextMeasurer : public TTextMeasurer {
public:
    explicit TDCTextMeasurer(platform::DeviceContext& dc) : dc_(dc) {}
    int32_t TextWidth(const std::u16string& text) override;
    TGlyphMetrics CharWidths(char16_t ch) override;
    TGlyphMetrics FontMetrics() override;

private:
    platform::DeviceContext& dc_;
};

// The glyphs and items of a message measured on a device context: each font of the
// message's font list is created once (without smoothing, sizes at 96 dots per inch) and
// selected for its cells; live fields are measured with the page's character spacing.
class TEditGlyphSource : public TGlyphSource {
public:
    TEditGlyphSource(TQVEditModel& model, platform::DeviceContext& dc) : model_(model), dc_(dc) {}

    TGlyphMetrics GlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) override;
    TGlyphMetrics RotatedGlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) override;
    TGlyphMetrics ItemMetrics(uint32_t cell, uint32_t font, uint8_t outline) override;

    // Selects font index of the message's font list (font 0 for an index past the list).
    void SelectFont(uint32_t font);
    // Forgets the created fonts, after the font list changed.
    void ClearFonts() { fonts_.clear(); }
    // A font file that every font is taken from whatever its face name (for tests that
    // pin a font).
    std::string FontFile;

private:
    TQVEditModel& model_;
    platform::DeviceContext& dc_;
    std::map<std::pair<std::string, std::tuple<uint8_t, uint8_t, uint32_t>>, std::shared_ptr<platform::Font>> fonts_;
};
