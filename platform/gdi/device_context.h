#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/pen.h"

namespace platform {

enum class BackgroundMode { Transparent, Opaque };

// How a pen's colour combines with what is there (lines, outlines and brush fills).
enum class MixMode { CopyPen, XorPen, Not };

enum class PolyFillMode { Alternate, Winding };

enum class FloodFillType {
    Border,  // fill up to the given colour
    Surface  // fill the area of the given colour
};

// How a blit combines the source (S) with the destination (D).
enum class RasterOp {
    SrcCopy,     // S
    SrcAnd,      // S and D
    SrcPaint,    // S or D
    SrcInvert,   // S xor D
    NotSrcCopy,  // not S
    DstInvert,   // not D
    Blackness,   // 0
    Whiteness    // all ones
};

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;  // single line only, as DT_BOTTOM
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

// DrawEdge borders: the outer and inner line, each raised or sunken.
constexpr uint32_t BDR_RAISEDOUTER = 0x0001;
constexpr uint32_t BDR_SUNKENOUTER = 0x0002;
constexpr uint32_t BDR_RAISEDINNER = 0x0004;
constexpr uint32_t BDR_SUNKENINNER = 0x0008;
constexpr uint32_t EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr uint32_t EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
// DrawEdge sides and options.
constexpr uint32_t BF_LEFT = 0x0001;
constexpr uint32_t BF_TOP = 0x0002;
constexpr uint32_t BF_RIGHT = 0x0004;
constexpr uint32_t BF_BOTTOM = 0x0008;
constexpr uint32_t BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr uint32_t BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr uint32_t BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr uint32_t BF_MIDDLE = 0x0800;  // fill the inside with the button face colour
constexpr uint32_t BF_ADJUST = 0x2000;  // leave the rectangle as the inside

// Learns of the text drawn through a context, as text: a printer puts it into its
// document beside the pixels, so that the words can be found and copied.
class TextSink {
public:
    virtual ~TextSink() = default;
    // (left, top): the text cell's top-left corner in the bitmap; clip: the part of the
    // bitmap that the drawing reached.
    virtual void OnText(int left, int top, std::u16string_view text, Font& font, COLORREF color, const Rect& clip) = 0;
};

// Draws into the bitmap selected into it. Coordinates are logical: device = logical +
// the viewport origin. Everything drawn is cut to the clip rectangle and the bitmap.
// Colours map to a palette bitmap's nearest entry. Raster operations on two bitmaps
// with the same palette work on the pixel values (so masks stay exact); otherwise on
// the colours.
class DeviceContext {
public:
    DeviceContext() = default;
    explicit DeviceContext(Bitmap& bitmap) { SelectBitmap(&bitmap); }

    // Selects a bitmap (nullptr: none) and returns the one selected before. The clip
    // rectangle is reset; the other state stays.
    Bitmap* SelectBitmap(Bitmap* bitmap);
    Bitmap* GetBitmap() const { return bitmap_; }
    // The sink that hears of every text drawn from now on (nullptr: none).
    void SetTextSink(TextSink* sink) { textSink_ = sink; }

    Pen SelectPen(const Pen& pen);
    const Pen& GetPen() const { return s_.pen; }
    Brush SelectBrush(const Brush& brush);
    const Brush& GetBrush() const { return s_.brush; }
    // Returns the font selected before (null when it was the default font).
    std::shared_ptr<Font> SelectFont(std::shared_ptr<Font> font);
    // The selected font, or a default 16-pixel sans-serif face when none is.
    Font& GetFont();

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return s_.textColor; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return s_.bkColor; }
    BackgroundMode SetBkMode(BackgroundMode mode);
    BackgroundMode GetBkMode() const { return s_.bkMode; }
    MixMode SetROP2(MixMode mode);
    MixMode GetROP2() const { return s_.mix; }
    PolyFillMode SetPolyFillMode(PolyFillMode mode);

    // Where logical (0, 0) lies in the bitmap. Returns the previous origin.
    Point SetViewportOrg(int x, int y);
    Point GetViewportOrg() const { return s_.origin; }

    // The clip rectangle, in logical coordinates at the time of the call.
    void SetClipRect(const Rect& rect);
    void IntersectClipRect(const Rect& rect);
    void ResetClip();
    // The part of the bitmap that drawing reaches, in logical coordinates.
    Rect GetClipBox() const;

    // Saves the whole state (objects, colours, modes, origin, clip, current position)
    // and returns its level, counting from 1.
    int SaveDC();
    // Restores the state saved at a level (negative: that many levels back, -1 the
    // last) and drops it and every later one. False when there is no such level.
    bool RestoreDC(int level = -1);

    // Pixels.
    COLORREF GetPixel(int x, int y) const;  // kClrInvalid outside the clip
    void SetPixel(int x, int y, COLORREF color);

    // Lines with the pen; LineTo leaves out its end point, as Polyline leaves out its last.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    Point GetCurrentPosition() const { return s_.current; }
    void Polyline(std::span<const Point> points);

    // Shapes: the outline with the pen (inside the box), the inside with the brush.
    // Boxes leave out their right and bottom edges; with a null pen the brush fills the
    // whole box. Only Rectangle draws dashes; the rounded shapes draw any pen solid.
    void Rectangle(int left, int top, int right, int bottom);
    void RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    void Ellipse(int left, int top, int right, int bottom);
    void Polygon(std::span<const Point> points);

    // Rectangles with a given brush (pen and mix mode play no part).
    void FillRect(const Rect& rect, const Brush& brush);
    void FrameRect(const Rect& rect, const Brush& brush);  // a 1-pixel frame
    void InvertRect(const Rect& rect);

    // Fills with the brush from (x, y); false when nothing was filled (start outside
    // the clip, on the border colour, or not on the surface colour, or a null brush).
    bool FloodFill(int x, int y, COLORREF color, FloodFillType type);

    // Blits. Source coordinates are in the source bitmap's pixels (or the source context's
    // logical coordinates). Parts of the source outside its bitmap are left out.
    void BitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy,
                RasterOp op = RasterOp::SrcCopy);
    void BitBlt(int x, int y, int width, int height, const DeviceContext& source, int sx, int sy,
                RasterOp op = RasterOp::SrcCopy);
    // Stretches by taking the nearest source pixel.
    void StretchBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, int sWidth,
                    int sHeight, RasterOp op = RasterOp::SrcCopy);
    void StretchBlt(int x, int y, int width, int height, const DeviceContext& source, int sx, int sy,
                    int sWidth, int sHeight, RasterOp op = RasterOp::SrcCopy);
    // Copies (stretching) every source pixel except those of the transparent colour.
    void TransparentBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, int sWidth,
                        int sHeight, COLORREF transparent);
    // Copies the source pixels whose mask pixel is lit (not black); the others keep
    // what is there.
    void MaskBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, const Bitmap& mask,
                 int mx, int my);

    // Text with the selected font, (x, y) the top-left corner of the text cell. Opaque
    // background mode fills the cell with the background colour first. A font turned by
    // a quarter turn (LogFont::escapement) turns the text about (x, y); extents and
    // metrics stay those of the level text.
    void TextOut(int x, int y, std::u16string_view text);
    // 8-bit text: in the ANSI code page, or byte by byte through a symbol font's table
    // (see Font::GlyphForAnsi).
    void TextOutA(int x, int y, std::string_view text);
    Size GetTextExtent(std::u16string_view text);
    Size GetTextExtentA(std::string_view text);
    TextMetrics GetTextMetrics();
    // Text formatted in a rectangle by the DT_ flags: left, centred or right; top, or
    // (single line only) vertically centred or at the bottom; lines broken at line feeds
    // and, with DT_WORDBREAK, between words (a word longer than the line stays whole);
    // lines too wide end in "..." with DT_END_ELLIPSIS; drawing is cut to the rectangle
    // unless DT_NOCLIP. Without DT_NOPREFIX "&" underlines the next character and "&&" is
    // one "&". With DT_CALCRECT nothing is drawn: the rectangle's right and bottom are set
    // to fit the text. Returns the height of the text. Turned text is laid out along the
    // turned rectangle: with a quarter turn anticlockwise it reads upwards from the bottom
    // left corner, "left" meaning the bottom and "top" the left side.
    int DrawText(std::u16string_view text, Rect& rect, uint32_t format);
    // The 3-D border lines of a rectangle in the system's 3-D colours (platform/gdi/sys_color.h):
    // an outer and an inner line (BDR_ flags) on the sides BF_ names; the bottom and right
    // lines own the corners they share with the others. With BF_ADJUST the rectangle
    // becomes the inside.
    void DrawEdge(Rect& rect, uint32_t edge, uint32_t flags);
    std::vector<AbcWidth> GetCharABCWidths(char32_t first, char32_t last);
    std::vector<AbcWidth> GetCharABCWidthsA(uint8_t first, uint8_t last);

private:
    struct State {
        Pen pen;
        Brush brush;
        std::shared_ptr<Font> font;
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        BackgroundMode bkMode = BackgroundMode::Opaque;
        MixMode mix = MixMode::CopyPen;
        PolyFillMode polyFill = PolyFillMode::Alternate;
        Point origin;
        bool clipped = false;
        Rect clip;  // device coordinates, when clipped
        Point current;
    };
    friend class LinePainter;

    Rect DeviceClip() const;
    void Plot(const Rect& clip, int x, int y, uint32_t raw);  // with the mix mode
    void FillDeviceRect(const Rect& rect, uint32_t raw, bool useMix);
    void DrawShape(int left, int top, int right, int bottom, int ew, int eh, bool ellipse);
    void StretchCore(int x, int y, int width, int height, const Bitmap& source, int sx, int sy, int sWidth,
                     int sHeight, RasterOp op, const Bitmap* mask, int mx, int my, const COLORREF* transparent);
    // Draws glyphs with the selected font, turned as its escapement says about (x, y).
    void DrawGlyphs(int x, int y, const std::vector<const Glyph*>& glyphs);
    // The device pixels that the text cell of glyphs drawn at (x, y) covers.
    Rect TextBox(int x, int y, const std::vector<const Glyph*>& glyphs);
    void TellSink(int x, int y, const std::vector<const Glyph*>& glyphs, std::u16string_view text);
    std::vector<const Glyph*> GlyphsOf(std::u16string_view text);
    std::vector<const Glyph*> GlyphsOfAnsi(std::string_view text);

    Bitmap* bitmap_ = nullptr;
    State s_;
    std::vector<State> saved_;
    std::shared_ptr<Font> defaultFont_;
    TextSink* textSink_ = nullptr;
};

}  // namespace platform
