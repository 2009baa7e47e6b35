#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/device_context.h"
#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/text/text_measurer.h"

// The objects a text message refers to by index from its cells (fonts, pictures, paragraph
// formats, custom colour pairs; the live-field formats are in qv_live_fields.h), each with
// its little-endian stream record and its equality, and the owning lists of them.

// One item of a message list. Version is set by the owning list before every write and
// read; optional fields are written and read only when it is greater than 0.
class TQVObject {
public:
    virtual ~TQVObject() = default;
    virtual void WriteToStream(platform::Stream& stream) const = 0;
    virtual void ReadFromStream(platform::Stream& stream) = 0;

    int32_t Version = 0;
};

// An owning list of items. Its record is a u32 item count followed by each item's record.
// Fills the parts of metrics that flags ask for from full; the others stay 0.
TGlyphMetrics SelectMetrics(int flags, const TGlyphMetrics& full);

class TQVColor;

class TQVObjectList {
public:
    virtual ~TQVObjectList() = default;

    size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    void Delete(size_t index);
    TQVObject& Object(size_t index) { return *items_.at(index); }
    const TQVObject& Object(size_t index) const { return *items_.at(index); }

    // Appends an item with default values.
    virtual TQVObject& NewItem() = 0;
    virtual void WriteToStream(platform::Stream& stream) const;
    // Replaces the items by those of the record. A count that the bytes left cannot hold or
    // a broken item raises platform::EStreamError and leaves the list as it was.
    virtual void ReadFromStream(platform::Stream& stream);
    // The measure of item index drawn with the font selected in dc; flags are the
    // kMetrics* bits of glyph_metrics.h. Here every asked part is 0.
    virtual TGlyphMetrics GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const;
    // Draws item index at (x, y) in the box that metrics (from GetItemMetrics) give, in
    // Color. Here nothing is drawn.
    virtual void DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                          const TGlyphMetrics& metrics, size_t index) const;

    int32_t Version = 0;      // the editing control sets 1, the current format
    TQVColor* Color = nullptr;  // borrowed; the colour items are drawn in
    int32_t CharSpacing = 0;  // extra pixels between the characters of a drawn item

protected:
    // The fewest bytes an item's record can take.
    virtual size_t MinRecordSize() const = 0;

    std::vector<std::unique_ptr<TQVObject>> items_;
};

// The typed access shared by every concrete list.
template <class T>
class TQVObjectListOf : public TQVObjectList {
public:
    T& Items(size_t index) { return static_cast<T&>(*items_.at(index)); }
    const T& Items(size_t index) const { return static_cast<const T&>(*items_.at(index)); }

    T& NewItem() override {
        items_.push_back(std::make_unique<T>());
        return static_cast<T&>(*items_.back());
    }
    // Appends a copy of item and returns its index.
    size_t Add(const T& item) {
        items_.push_back(std::make_unique<T>(item));
        return items_.size() - 1;
    }
    // The index of the first item equal to item, or -1.
    int IndexOf(const T& item) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (Items(i) == item) return static_cast<int>(i);
        return -1;
    }
};

// A font by face name, charset, style (bold 1, italic 2, underline 4, strike-out 8) and size
// in points. The face name is held in UTF-8 and stored in the ANSI code page.
class TQVFont : public TQVObject {
public:
    static constexpr const char* kDefaultFaceName = "Times New Roman";

    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVFont& other) { *this = other; }
    // Face names compare exactly: "Arial" and "arial" are two fonts.
    bool operator==(const TQVFont& other) const {
        return FaceName == other.FaceName && Charset == other.Charset && Style == other.Style &&
               Size == other.Size;
    }

    // The font of a library font description (its height taken as pixels at 96 dots per
    // inch), and this font applied to one.
    static TQVFont FromLogFont(const platform::LogFont& font);
    void AssignTo(platform::LogFont& font) const;

    std::string FaceName = kDefaultFaceName;
    uint8_t Charset = 1;
    uint8_t Style = 0;
    uint32_t Size = 8;
};

// A picture held as the bytes of a BMP file.
class TQVBitmap : public TQVObject {
public:
    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVBitmap& other) { Picture = other.Picture; }
    bool operator==(const TQVBitmap& other) const { return Picture == other.Picture; }

    // The picture of a bitmap in BMP form, and the picture loaded into a bitmap (raises
    // platform::EBitmapError for bytes that are no BMP file).
    static TQVBitmap FromBitmap(const platform::Bitmap& bitmap);
    platform::Bitmap LoadBitmap() const;

    // The size from the BMP header (the height without its sign); 0 for a picture too short
    // to hold a header.
    int32_t PictureWidth() const;
    int32_t PictureHeight() const;

    std::vector<uint8_t> Picture;
};

// Indents of a paragraph in pixels. Reserved is stored but never set or compared.
class TQVParaFormat : public TQVObject {
public:
    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVParaFormat& other) {
        FirstIndent = other.FirstIndent;
        Indent = other.Indent;
    }
    bool operator==(const TQVParaFormat& other) const {
        return FirstIndent == other.FirstIndent && Indent == other.Indent;
    }

    uint32_t Reserved = 0;
    int32_t FirstIndent = 0;  // first line of the paragraph
    int32_t Indent = 0;       // the lines after it
};

// A custom fore and back colour pair (0x00BBGGRR).
class TQVTextColor : public TQVObject {
public:
    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVTextColor& other) { *this = other; }
    bool operator==(const TQVTextColor& other) const {
        return ForeColor == other.ForeColor && BackColor == other.BackColor;
    }

    uint32_t ForeColor = 255;
    uint32_t BackColor = 0;
};

class TQVFontList : public TQVObjectListOf<TQVFont> {
public:
    using TQVObjectListOf<TQVFont>::IndexOf;
    int IndexOf(const platform::LogFont& font) const { return IndexOf(TQVFont::FromLogFont(font)); }

protected:
    size_t MinRecordSize() const override { return 7; }
};

class TQVBitmapList : public TQVObjectListOf<TQVBitmap> {
public:
    using TQVObjectListOf<TQVBitmap>::IndexOf;
    int IndexOf(const platform::Bitmap& bitmap) const { return IndexOf(TQVBitmap::FromBitmap(bitmap)); }
    // The picture's size from its BMP header.
    TGlyphMetrics GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const override;
    // Copies the picture in the sign's colours, inverted when Color is inverse. A picture
    // that is no readable BMP draws nothing.
    void DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                  const TGlyphMetrics& metrics, size_t index) const override;

protected:
    size_t MinRecordSize() const override { return 8; }
};

class TQVParaFormats : public TQVObjectListOf<TQVParaFormat> {
protected:
    size_t MinRecordSize() const override { return 12; }
};

class TQVTextColorList : public TQVObjectListOf<TQVTextColor> {
protected:
    size_t MinRecordSize() const override { return 8; }
};
