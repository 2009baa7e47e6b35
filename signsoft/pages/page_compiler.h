#pragma once
#include <cstdint>

#include "platform/core/stream.h"
#include "signsoft/pages/embedded_objects.h"
#include "signsoft/pages/page_drawing.h"

// The page sizes a page stream can carry: its header holds each side as a u16, and the
// page is drawn into one bitmap, so the area is bounded too.
constexpr int32_t kMaxPageSide = 32767;
constexpr int64_t kMaxPageArea = 16 * 1024 * 1024;
// Raises platform::EConvertError unless both sides lie in 1..kMaxPageSide and the area is
// at most kMaxPageArea.
void CheckPageSize(int32_t width, int32_t height);

// Turns one laid-out page of a message into the page stream the sign plays: "BTMP", the
// page's pixels in the sign's pixel format without its live fields, the live-field section
// and "FEND".
class TQVPageCompiler {
public:
    TQVPageCompiler(TQVEditModel& model, TTextLayout& layout) : model_(model), layout_(layout), drawing_(model, layout) {}

    // Appends the page stream of page pageIndex (0-based, of the current layout) to stream.
    // On an error nothing is appended.
    void CompilePage(int pageIndex, platform::Stream& stream);
    // The live fields of a page as its stream carries them.
    void CollectLiveFields(int pageIndex, TEmbeddedObjects& fields);

    TQVPageDrawing& Drawing() { return drawing_; }
    // Locales of time fields and a pinned font file, handed to the live-field records.
    const platform::LocaleData* SystemLocale = nullptr;
    const platform::LocaleData* UserLocale = nullptr;
    void SetFontFile(const std::string& file) {
        fontFile_ = file;
        drawing_.FontFile = file;
    }

private:
    TQVEditModel& model_;
    TTextLayout& layout_;
    TQVPageDrawing drawing_;
    std::string fontFile_;
};
