/*
 * Measures text on a device context. TDCTextMeasurer asks whatever font is currently selected.
 * TEditGlyphSource first selects the message font that a cell's font index names, creating each
 * distinct font once and keeping it in a cache. Item metrics come from the picture or format list
 * named by the cell's kind, indexed by the cell's value.
 */
#include "signsoft/text/edit_glyph_source.h"

#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/text/text_cell.h"

using namespace qvcell;

// Adds up the horizontal extent of each prepared character, so an empty string measures 0.
int32_t TDCTextMeasurer::TextWidth(const std::u16string& text) {
    int32_t width = 0;
    for (char16_t ch : text) width += GlyphExtent(dc_, PrepareGlyphChar(dc_, ch)).cx;
    return width;
}

TGlyphMetrics TDCTextMeasurer::CharWidths(char16_t ch) {
    TGlyphMetrics m;
    GetGlyphMetrics(kMetricsAbc, dc_, ch, false, m);
    return m;
}

TGlyphMetrics TDCTextMeasurer::FontMetrics() {
    const platform::TextMetrics tm = dc_.GetTextMetrics();
    TGlyphMetrics m;
    m.Height = tm.height;
    m.Ascent = tm.ascent;
    m.Descent = tm.descent;
    return m;
}

void TEditGlyphSource::SelectFont(uint32_t index) {
    // An index past the list falls back to font 0.
    const TQVFont& item = model_.Fonts.Items(index < model_.Fonts.Count() ? index : 0);
    // The cache key is face name, charset, style and size, so list entries that agree on all four
    // share one font object.
    const auto key = std::make_pair(item.FaceName, std::make_tuple(item.Charset, item.Style, item.Size));
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        platform::LogFont lf;
        item.AssignTo(lf);
        lf.quality = platform::FontQuality::NonAntialiased;
        // A set FontFile makes every font come from that file.
        auto font = FontFile.empty() ? std::make_shared<platform::Font>(lf)
                                     : std::make_shared<platform::Font>(lf, FontFile);
        it = fonts_.emplace(key, std::move(font)).first;
    }
    dc_.SelectFont(it->second);
}

TGlyphMetrics TEditGlyphSource::GlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) {
    SelectFont(font);
    TGlyphMetrics m;
    GetGlyphMetrics(kMetricsAbc | kMetricsVertical, dc_, ch, outline != 0, m);
    return m;
}

TGlyphMetrics TEditGlyphSource::RotatedGlyphMetrics(char16_t ch, uint32_t font, uint8_t) {
    SelectFont(font);
    TGlyphMetrics m;
    GetRotatedGlyphMetrics(dc_, ch, m);
    return m;
}

TGlyphMetrics TEditGlyphSource::ItemMetrics(uint32_t cell, uint32_t font, uint8_t outline) {
    SelectFont(font);
    TDCTextMeasurer measurer(dc_);
    // The cell's value indexes the list, and an index past its end measures zero.
    const size_t index = Value(cell);
    const int flags = kMetricsAbc | kMetricsVertical;
    auto measure = [&](TQVObjectList& list) -> TGlyphMetrics {
        if (index >= list.Count()) return {};
        // The page's spacing is copied into the list before each measurement, so a change to it
        // shows on the next call.
        list.CharSpacing = model_.PageProperties.CharSpacing;
        return list.GetItemMetrics(flags, measurer, outline != 0, index);
    };
    switch (Kind(cell)) {
        case kPicture: return measure(model_.Pictures);
        case kTime: return measure(model_.TimeFormats);
        case kTemperature: return measure(model_.TempFormats);
        case kCounter: return measure(model_.Counters);
        default: return {};
    }
}
