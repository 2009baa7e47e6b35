/*
 * Reads and writes the stream records of the message's fonts, pictures, paragraph formats and
 * colour pairs. It also measures and draws pictures and converts fonts to and from library font
 * descriptions. A list's record is a u32 count followed by each item's record. The list passes its
 * Version to every item before that item is written or read. Reading builds a new item set and
 * puts the old items back if any item fails. Pictures stay as BMP file bytes: their size comes
 * from the header and they are decoded only when drawn.
 */
#include "signsoft/text/qv_objects.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/gdi/bmp_file.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/base/stream_strings.h"

using platform::Stream;

void TQVObjectList::Delete(size_t index) {
    // An out-of-range index raises instead of erasing.
    if (index >= items_.size()) throw platform::Exception("List index out of bounds");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TQVObjectList::WriteToStream(Stream& stream) const {
    stream.WriteU32(static_cast<uint32_t>(items_.size()));
    for (const auto& item : items_) {
        // Items follow the list's Version, so optional fields match what the list's reader
        // expects.
        item->Version = Version;
        item->WriteToStream(stream);
    }
}

void TQVObjectList::ReadFromStream(Stream& stream) {
    const uint32_t count = stream.ReadU32();
    // Rejects an impossible count before creating items: for example, 1000 pictures need at least
    // 8000 bytes.
    stream.RequireRemaining(uint64_t(count) * MinRecordSize());
    // The old items are moved aside so that a failing read can put them back unchanged.
    auto previous = std::move(items_);
    items_.clear();
    try {
        for (uint32_t i = 0; i < count; ++i) {
            TQVObject& item = NewItem();
            item.Version = Version;
            item.ReadFromStream(stream);
        }
    } catch (...) {
        items_ = std::move(previous);
        throw;
    }
}

TGlyphMetrics SelectMetrics(int flags, const TGlyphMetrics& full) {
    TGlyphMetrics m;
    // Asking for the A, B, C parts also fills the width, and asking for the vertical parts also
    // fills the height.
    if (flags & (kMetricsWidth | kMetricsAbc)) m.Width = full.Width;
    if (flags & kMetricsAbc) {
        m.A = full.A;
        m.B = full.B;
        m.C = full.C;
    }
    if (flags & (kMetricsHeight | kMetricsVertical)) m.Height = full.Height;
    if (flags & kMetricsVertical) {
        m.Ascent = full.Ascent;
        m.Descent = full.Descent;
    }
    return m;
}

TGlyphMetrics TQVObjectList::GetItemMetrics(int, TTextMeasurer&, bool, size_t) const { return {}; }

TGlyphMetrics TQVBitmapList::GetItemMetrics(int flags, TTextMeasurer&, bool, size_t index) const {
    const TQVBitmap& b = Items(index);
    const int32_t w = b.PictureWidth();
    // Only width and height come from the BMP header; the picture has no ascent or descent.
    return SelectMetrics(flags, {w, 0, w, 0, b.PictureHeight(), 0, 0});
}

void TQVObjectList::DrawItem(platform::DeviceContext&, int, int, platform::COLORREF, bool, const TGlyphMetrics&,
                             size_t) const {}

void TQVBitmapList::DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF, bool,
                             const TGlyphMetrics&, size_t index) const {
    platform::Bitmap picture;
    try {
        picture = Items(index).LoadBitmap();
    } catch (const platform::Exception&) {
        return;
    }
    // The picture is cut down to the sign's colours before it is copied.
    ReduceToSignColors(picture);
    // An inverse Color copies the inverted source pixels.
    const auto op = Color && Color->Inverse ? platform::RasterOp::NotSrcCopy : platform::RasterOp::SrcCopy;
    dc.BitBlt(x, y, picture.Width(), picture.Height(), picture, 0, 0, op);
}

// ---- TQVFont

TQVFont TQVFont::FromLogFont(const platform::LogFont& font) {
    TQVFont f;
    f.FaceName = font.faceName;
    f.Charset = font.charset;
    f.Style = static_cast<uint8_t>((font.weight >= platform::kFontWeightBold ? 1 : 0) | (font.italic ? 2 : 0) |
                                   (font.underline ? 4 : 0) | (font.strikeOut ? 8 : 0));
    // A negative height is taken by its magnitude, so both sign forms give the same size.
    const int pixels = font.height < 0 ? -font.height : font.height;
    // Converts pixels at 96 dots per inch to points, rounded to nearest: 13 pixels gives (936 +
    // 48) / 96 = 10 points.
    f.Size = static_cast<uint32_t>((pixels * 72 + 48) / 96);
    return f;
}

void TQVFont::AssignTo(platform::LogFont& font) const {
    font.faceName = FaceName;
    font.charset = Charset;
    font.weight = (Style & 1) ? platform::kFontWeightBold : platform::kFontWeightNormal;
    font.italic = Style & 2;
    font.underline = Style & 4;
    font.strikeOut = Style & 8;
    // Sizes above 10000 are capped so the int conversion cannot overflow.
    font.height = platform::PointsToHeight(static_cast<int>(std::min<uint32_t>(Size, 10000)));
}

void TQVFont::WriteToStream(Stream& stream) const {
    // The name is converted to the ANSI code page and cut to 255 bytes so it fits the one-byte
    // length prefix.
    WriteByteLenStr(stream, platform::CutAnsi(platform::Utf8ToAnsi(FaceName), 255));
    stream.WriteU8(Charset);
    stream.WriteU8(Style);
    stream.WriteU32(Size);
}

void TQVFont::ReadFromStream(Stream& stream) {
    std::string name;
    ReadByteLenStr(stream, name);
    // An empty stored name keeps the current face name.
    if (!name.empty()) FaceName = platform::AnsiToUtf8(name);
    Charset = stream.ReadU8();
    Style = stream.ReadU8();
    Size = stream.ReadU32();
}

// ---- TQVBitmap

TQVBitmap TQVBitmap::FromBitmap(const platform::Bitmap& bitmap) {
    platform::MemoryStream bmp;
    platform::BmpFile::Write(bmp, bitmap);
    TQVBitmap b;
    b.Picture = std::move(bmp.Bytes());
    return b;
}

platform::Bitmap TQVBitmap::LoadBitmap() const {
    platform::MemoryStream bmp(Picture);
    return platform::BmpFile::Read(bmp);
}

void TQVBitmap::WriteToStream(Stream& stream) const {
    // Writes a zero count of leading bytes, which the reader skips.
    stream.WriteU32(0);
    stream.WriteU32(static_cast<uint32_t>(Picture.size()));
    stream.WriteBytes(Picture);
}

void TQVBitmap::ReadFromStream(Stream& stream) {
    const uint32_t skip = stream.ReadU32();
    // The skip and size values are checked against the bytes left before seeking or reading.
    stream.RequireRemaining(skip);
    stream.Seek(skip, platform::SeekOrigin::Current);
    const uint32_t size = stream.ReadU32();
    stream.RequireRemaining(size);
    Picture = stream.ReadBytes(size);
}

namespace {
// Reads a little-endian i32 at offset, or 0 when the bytes end first.
int32_t HeaderI32(const std::vector<uint8_t>& bmp, size_t offset) {
    // BITMAPFILEHEADER (14 bytes), then the info header: size u32, width i32, height i32.
    if (bmp.size() < offset + 4) return 0;
    return static_cast<int32_t>(uint32_t(bmp[offset]) | uint32_t(bmp[offset + 1]) << 8 |
                                uint32_t(bmp[offset + 2]) << 16 | uint32_t(bmp[offset + 3]) << 24);
}
}  // namespace

// Offset 18 is the 14-byte file header plus the info header's size field.
int32_t TQVBitmap::PictureWidth() const { return HeaderI32(Picture, 18); }

int32_t TQVBitmap::PictureHeight() const {
    const int32_t h = HeaderI32(Picture, 22);
    // A negative height marks a top-down BMP. INT32_MIN has no positive value, so it gives 0.
    return h == INT32_MIN ? 0 : (h < 0 ? -h : h);
}

// ---- TQVParaFormat

void TQVParaFormat::WriteToStream(Stream& stream) const {
    // Reserved is stored and read back unchanged.
    stream.WriteU32(Reserved);
    stream.WriteI32(FirstIndent);
    stream.WriteI32(Indent);
}

void TQVParaFormat::ReadFromStream(Stream& stream) {
    Reserved = stream.ReadU32();
    FirstIndent = stream.ReadI32();
    Indent = stream.ReadI32();
}

// ---- TQVTextColor

void TQVTextColor::WriteToStream(Stream& stream) const {
    stream.WriteU32(ForeColor);
    stream.WriteU32(BackColor);
}

void TQVTextColor::ReadFromStream(Stream& stream) {
    ForeColor = stream.ReadU32();
    BackColor = stream.ReadU32();
}
