#pragma once
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"

class TQVEdit;

// A text message used by a schedule, laid out as pages or as a rotating strip: an editing
// control that is never shown. The schedule window counts pages and strip pieces with it,
// the preview renders them.
class TRdfTextSource {
public:
    TRdfTextSource();
    ~TRdfTextSource();
    TRdfTextSource(const TRdfTextSource&) = delete;
    TRdfTextSource& operator=(const TRdfTextSource&) = delete;

    // Loads a ".qvt" file (errors are thrown). With strip the message is laid out in
    // scrolling mode in the direction (0 left, 1 up) with gap pixels between repetitions;
    // the strip's pieces are then its pages, the gap being the last.
    void Load(const std::string& fileName, bool strip = false, int direction = 0, int gap = 0);

    int PageCount() const;
    int PageWidth(int page) const;
    int PageHeight(int page) const;
    // The size of a rendered page (the message's page size).
    int Width() const;
    int Height() const;
    // The message's page colour.
    platform::COLORREF PageColor() const;
    // Renders the page (24 bits, the message's page size) in the sign's colours.
    platform::Bitmap RenderPage(int page);

    // Every font is taken from this file whatever its face name, when set (tests).
    static std::string FontFile;

private:
    std::unique_ptr<TQVEdit> edit_;
};

// The gap between repetitions of a strip in pixels: the stored gap, or that percentage of
// the task's width (left) or height (up). A size of 0 counts as 1.
int StripGapPixels(int gap, int unit, int taskSize);
