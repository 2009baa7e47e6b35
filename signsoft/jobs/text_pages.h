#pragma once
#include <cstdint>
#include <string>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/text/cell_metrics.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/text/page_properties.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/text_layout.h"

// The pages of a text message as the send job needs them. The text window's editing
// control provides them for an open document; TTextPages for a message without a window.
// Called on the user-interface thread only.
class TSendPages {
public:
    virtual ~TSendPages() = default;
    // The laid-out pages, with the extra page of scrolling mode.
    virtual int GetPageCount() const = 0;
    virtual void GetPageProperties(TPageProperties& record) const = 0;
    virtual bool HasBackground() const = 0;
    // Appends the page stream of page to stream.
    virtual void CompilePage(int page, platform::Stream& stream) = 0;
};

// A text message loaded, laid out and compiled without a window, as the editing control
// does it: a message to send without its window, or a source of a schedule.
class TTextPages : public TSendPages {
public:
    TTextPages();
    TTextPages(const TTextPages&) = delete;
    TTextPages& operator=(const TTextPages&) = delete;

    // Reads a ".qvt" file and lays it out.
    void LoadFromFile(const std::string& fileName);
    // Scrolling mode (direction 0 horizontal, 1 vertical), as a strip of a schedule.
    void SetScrolling(bool on, uint8_t direction);
    // Takes every font from this file whatever its face name (tests pin one).
    void SetFontFile(const std::string& file);

    int GetPageCount() const override { return layout_.GetPageCount(); }
    void GetPageProperties(TPageProperties& record) const override { record = model_.PageProperties; }
    bool HasBackground() const override { return !model_.Background.Picture.empty(); }
    void CompilePage(int page, platform::Stream& stream) override { compiler_.CompilePage(page, stream); }

    TQVEditModel& Model() { return model_; }
    TTextLayout& Layout() { return layout_; }

private:
    TQVEditModel model_;
    platform::Bitmap measureBitmap_{8, 8, 24};
    platform::DeviceContext dc_{measureBitmap_};
    TEditGlyphSource glyphs_{model_, dc_};
    TEditCellMetrics metrics_;
    TTextLayout layout_;
    TQVPageCompiler compiler_;
};
