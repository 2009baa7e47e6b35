/*
 * Wraps a hidden TQVEdit that Load fills from a message file and lays out either as pages or as a
 * scrolling strip. The counts, sizes and colour are read from that edit, and RenderPage draws a
 * page and converts it to sign pixels. FontFile is applied only when a source is constructed.
 */
#include "signsoft/editors/rdf_text_source.h"

#include <algorithm>

#include "signsoft/editors/qv_edit.h"
#include "signsoft/sign/sign_bitmaps.h"

std::string TRdfTextSource::FontFile;

TRdfTextSource::TRdfTextSource() : edit_(std::make_unique<TQVEdit>()) {
    if (!FontFile.empty()) edit_->SetFontFile(FontFile);
}

TRdfTextSource::~TRdfTextSource() = default;

void TRdfTextSource::Load(const std::string& fileName, bool strip, int direction, int gap) {
    edit_->LoadFromFile(fileName);
    TTextLayout& layout = edit_->Layout();
    // Any direction other than 1 (up) becomes 0 (left).
    layout.ScrollDirection = static_cast<uint8_t>(direction == 1 ? 1 : 0);
    if (!strip) {
        if (layout.Scrolling()) layout.SetScrolling(false);
        return;
    }
    layout.SetScrolling(true);
    // The gap is at least 1 pixel, so 0 or a negative gap gives 1.
    if (layout.ScrollDirection == 0)
        layout.SetScrollWidth(std::max(gap, 1));
    else
        layout.SetScrollHeight(std::max(gap, 1));
}

int TRdfTextSource::PageCount() const { return edit_->GetPageCount(); }
int TRdfTextSource::PageWidth(int page) const { return edit_->GetPageWidth(page); }
int TRdfTextSource::PageHeight(int page) const { return edit_->GetPageHeight(page); }
int TRdfTextSource::Width() const { return edit_->Model().PageProperties.Width; }
int TRdfTextSource::Height() const { return edit_->Model().PageProperties.Height; }
platform::COLORREF TRdfTextSource::PageColor() const { return edit_->Model().PageProperties.BackColor; }

platform::Bitmap TRdfTextSource::RenderPage(int page) {
    platform::Bitmap bitmap(1, 1, 24);
    edit_->DrawPageToBitmap(bitmap, page);
    ToSignPixels(bitmap);
    return bitmap;
}

int StripGapPixels(int gap, int unit, int taskSize) {
    if (unit == 1) return gap;
    // Any unit other than 1 is a percentage; for example, gap 25 with taskSize 128 gives 3200 /
    // 100 = 32. The 64-bit product avoids overflow, and the result truncates.
    return static_cast<int>(int64_t(gap) * std::max(taskSize, 1) / 100);
}
