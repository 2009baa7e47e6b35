/*
 * Compiles one laid-out page into the sign's page stream. CompilePage first checks the page size
 * and index. It then collects the page's live fields from the drawn line cells and draws the page
 * in full colour. It reduces those pixels to what the sign shows and writes a "BTMP" block, the
 * live-field records and "FEND". The stream is assembled in memory and goes to the caller's stream
 * only after every step has succeeded.
 */
#include "signsoft/pages/page_compiler.h"

#include <algorithm>

#include "signsoft/pictures/pixel_streams.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using namespace qvcell;

void CheckPageSize(int32_t width, int32_t height) {
    // Each side must be from 1 to kMaxPageSide and the area at most kMaxPageArea; the product is
    // formed in 64 bits so that two large sides cannot overflow.
    if (width < 1 || height < 1 || width > kMaxPageSide || height > kMaxPageSide ||
        static_cast<int64_t>(width) * height > kMaxPageArea)
        throw platform::EConvertError("The page size " + std::to_string(width) + " x " + std::to_string(height) +
                                      " is not valid for a sign page.");
}

void TQVPageCompiler::CollectLiveFields(int pageIndex, TEmbeddedObjects& fields) {
    const TPageProperties& props = model_.PageProperties;
    const auto& lines = layout_.Pages().at(static_cast<size_t>(pageIndex)).Lines;
    const std::vector<int32_t> tops = layout_.LineTops(pageIndex);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const TLineCell& cell : drawing_.LineCells(pageIndex, static_cast<int>(i))) {
            const uint32_t c = cell.Placed.Cell;
            // Only live-field cells matter here; the cell's kind selects the time, temperature or
            // counter list, and its value is an index into that list.
            if (!IsLiveField(c)) continue;
            const TQVObjectList& list = Kind(c) == kTime ? static_cast<const TQVObjectList&>(model_.TimeFormats)
                                        : Kind(c) == kTemperature ? static_cast<const TQVObjectList&>(model_.TempFormats)
                                                                  : static_cast<const TQVObjectList&>(model_.Counters);
            // A cell whose index lies beyond its list is skipped rather than written.
            if (Value(c) >= list.Count()) continue;
            const TGlyphMetrics& m = cell.Placed.Metrics;
            const TCellAttributes& a = cell.Attributes;
            TEmbeddedObject& field = fields.Add();
            field.Format = &list.Object(Value(c));
            // The box is written as unsigned 16-bit values: a field that starts left of or
            // above the page starts at the edge.
            field.Left = std::max(0, cell.Placed.X);
            // The field's ascent is aligned with the line's baseline: a line top of 10 with line
            // ascent 12 and field ascent 9 puts the top at 13.
            field.Top = std::max(0, tops[i] + lines[i].Ascent - m.Ascent);
            field.Right = field.Left + m.Width;
            field.Bottom = field.Top + m.Height;
            // An out-of-range font index falls back to font 0.
            field.Font = model_.Fonts.Items(a.Font < model_.Fonts.Count() ? a.Font : 0);
            if (a.Color & kCustomColor) {
                field.ColorIndex = TEmbeddedObject::kCustomColorIndex;
                // The bits below the custom flag index a colour pair; an index outside the list
                // keeps the default custom colours.
                const size_t pair = a.Color & ~kCustomColor;
                if (pair < model_.TextColors.Count()) {
                    field.CustomFore = model_.TextColors.Items(pair).ForeColor;
                    field.CustomBack = model_.TextColors.Items(pair).BackColor;
                }
            } else {
                field.ColorIndex = static_cast<int32_t>(a.Color);
            }
            field.Outline = a.Outline != 0;
            field.OutlineColor = a.OutlineColor;
            field.CharSpacing = props.CharSpacing;
            field.DefaultBack = props.BackColor;
        }
    }
}

void TQVPageCompiler::CompilePage(int pageIndex, platform::Stream& stream) {
    const TPageProperties& props = model_.PageProperties;
    CheckPageSize(props.Width, props.Height);
    // The error message gives the page number 1-based.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(layout_.Pages().size()))
        throw platform::Exception("Page " + std::to_string(pageIndex + 1) + " does not exist.");

    TEmbeddedObjects fields;
    fields.PageBackColor = props.BackColor;
    fields.SystemLocale = SystemLocale;
    fields.UserLocale = UserLocale;
    fields.FontFile = fontFile_;
    CollectLiveFields(pageIndex, fields);

    // Drawn in full colour, then reduced to what the sign shows.
    platform::Bitmap bitmap(props.Width, props.Height, 24);
    {
        // The device context is closed at the end of the block, before the pixels are converted.
        platform::DeviceContext dc(bitmap);
        drawing_.DrawPage(kCompileDrawFlags, dc, pageIndex);
    }
    ToSignPixels(bitmap);

    // The stream is built apart so that a failure leaves nothing half written for the caller.
    platform::MemoryStream page;
    page.Write("BTMP", 4);
    // Width and height are written as 16-bit values, which the size check has already bounded.
    page.WriteU32(0);
    page.WriteU16(static_cast<uint16_t>(props.Width));
    page.WriteU16(static_cast<uint16_t>(props.Height));
    if (SignColorType < 3)
        WriteBitPlanes(4, bitmap, page);
    else
        PackPixelRows(24, bitmap, page);
    WriteEmbeddedObjects(fields, page);
    page.Write("FEND", 4);
    // The whole page reaches the caller's stream in one write.
    stream.Write(page.Data(), page.Size());
}
