/*
 * Draws the skinned frame's caption-button strip once and hands out that one picture.
 * DrawCaptionButtons fills a 24-bit bitmap with the face colour. It then gives each of the ten
 * cells a rounded face: the normal face for cells 0-4, and a lighter one for 5-9, or red for the
 * close kind. On that face it draws the cell's glyph, through DrawGlyph or, for restore, inline.
 * FillBox and FrameBox draw every glyph part in the glyph colour. CaptionButtonBitmap builds the
 * strip on its first call and returns the same object afterwards.
 */
#include "configtool/shell/caption_buttons.h"

#include <array>

#include "platform/gdi/device_context.h"

namespace configtool {

namespace {

using platform::Brush;
using platform::COLORREF;
using platform::DeviceContext;
using platform::Pen;
using platform::Point;

constexpr COLORREF kFace = 0xD88322;      // the caption band's blue
constexpr COLORREF kHotFace = 0xF0B060;   // lighter under the mouse
constexpr COLORREF kCloseHot = 0x3030D8;  // the close button turns red
constexpr COLORREF kEdge = 0x8A4A12;
constexpr COLORREF kGlyph = 0xFFFFFF;

void FillBox(DeviceContext& dc, int left, int top, int right, int bottom) {
    dc.FillRect({left, top, right, bottom}, Brush::SolidColor(kGlyph));
}

// The outline is one pixel wide; the extra 2-pixel fill along the top edge gives the box a thicker
// top.
void FrameBox(DeviceContext& dc, int left, int top, int right, int bottom) {
    dc.FrameRect({left, top, right, bottom}, Brush::SolidColor(kGlyph));
    dc.FillRect({left, top, right, top + 2}, Brush::SolidColor(kGlyph));  // the window's title bar
}

// Handles kinds 0-3 only; kind 4 (restore) is drawn by the caller because it needs the cell's face
// colour, and any other kind draws nothing.
void DrawGlyph(DeviceContext& dc, int kind, int x) {
    switch (kind) {
        case 0: {  // menu: three lines and a small arrow
            for (int i = 0; i < 3; ++i) FillBox(dc, x + 5, 5 + i * 4, x + 14, 7 + i * 4);
            const std::array<Point, 3> arrow{{{x + 15, 9}, {x + 20, 9}, {x + 17, 12}}};
            dc.SelectPen(Pen{platform::PenStyle::Solid, 1, kGlyph});
            dc.SelectBrush(Brush::SolidColor(kGlyph));
            dc.Polygon(arrow);
            break;
        }
        case 1: FillBox(dc, x + 6, 13, x + 17, 15); break;  // minimise
        case 2: FrameBox(dc, x + 6, 5, x + 17, 16); break;  // maximise
        case 3: {  // close: two crossing strokes, 2 pixels wide
            dc.SelectPen(Pen{platform::PenStyle::Solid, 1, kGlyph});
            // Each stroke is drawn twice, shifted one pixel right, which gives the 2-pixel width.
            for (int d = 0; d < 2; ++d) {
                dc.MoveTo(x + 6 + d, 5);
                dc.LineTo(x + 17 + d, 16);
                dc.MoveTo(x + 16 + d, 5);
                dc.LineTo(x + 5 + d, 16);
            }
            break;
        }
        default: break;
    }
}

platform::Bitmap DrawCaptionButtons() {
    platform::Bitmap bitmap(kCaptionButtonWidth * kCaptionButtonCells, kCaptionButtonHeight, 24);
    DeviceContext dc(bitmap);
    dc.FillRect({0, 0, bitmap.Width(), bitmap.Height()}, Brush::SolidColor(kFace));
    for (int cell = 0; cell < kCaptionButtonCells; ++cell) {
        // Cells repeat the five kinds: cell 8 is kind 3 (close) in the hot look, cell 6 kind 1
        // (minimise) hot.
        const int kind = cell % 5;
        const bool hot = cell >= 5;
        const int x = cell * kCaptionButtonWidth;
        const COLORREF face = !hot ? kFace : kind == 3 ? kCloseHot : kHotFace;
        // Hot cells get an edge in the glyph colour, normal ones the darker edge colour.
        dc.SelectPen(Pen{platform::PenStyle::Solid, 1, hot ? kGlyph : kEdge});
        dc.SelectBrush(Brush::SolidColor(face));
        dc.RoundRect(x + 1, 1, x + kCaptionButtonWidth - 1, kCaptionButtonHeight - 1, 5, 5);
        if (kind == 4) {
            // Restore: two overlapping windows, the front one on the button's own face.
            FrameBox(dc, x + 9, 4, x + 18, 12);
            // Filling the front window with the face colour first hides the back window's lines
            // where they overlap.
            dc.FillRect({x + 5, 8, x + 14, 17}, Brush::SolidColor(face));
            FrameBox(dc, x + 5, 8, x + 14, 17);
        } else {
            DrawGlyph(dc, kind, x);
        }
    }
    return bitmap;
}

}  // namespace

const platform::Bitmap& CaptionButtonBitmap() {
    // A function-local static is initialised only on the first call, so the strip is drawn once
    // and every caller shares it.
    static const platform::Bitmap bitmap = DrawCaptionButtons();
    return bitmap;
}

}  // namespace configtool
