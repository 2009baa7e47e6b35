/*
 * Loads, lays out and compiles a text message without a window. Each setter updates the model,
 * glyph source or compiler and then relays out the pages.
 */
#include "signsoft/jobs/text_pages.h"

#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/qvt_file.h"

TTextPages::TTextPages() : metrics_(glyphs_, SignRotate), layout_(model_, metrics_), compiler_(model_, layout_) {}

void TTextPages::LoadFromFile(const std::string& fileName) {
    qvt::LoadFromFile(model_, fileName);
    // The fonts cached for the old message are dropped before relayout measures the new one.
    glyphs_.ClearFonts();
    layout_.Relayout();
}

void TTextPages::SetScrolling(bool on, uint8_t direction) {
    // The direction is stored before scrolling is switched on.
    layout_.ScrollDirection = direction;
    layout_.SetScrolling(on);
}

void TTextPages::SetFontFile(const std::string& file) {
    glyphs_.FontFile = file;
    glyphs_.ClearFonts();
    compiler_.SetFontFile(file);
    layout_.Relayout();
}
