#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/locale_table.h"
#include "platform/core/stream.h"
#include "platform/gdi/font.h"
#include "signsoft/text/qv_live_fields.h"
#include "signsoft/text/qv_objects.h"

// The live fields of a compiled page: each one becomes a record of the page stream with a
// code string that tells the sign what to show and the pictures of every character the
// field can need, so that the sign composes the field itself while it shows the page.

// Chunk tags of the live-field section.
constexpr char kBackgroundTag[] = "bKGD";
constexpr char kTimeTag[] = "TIME";
constexpr char kTemperatureTag[] = "TMPR";
constexpr char kCounterTag[] = "DECN";

// One live field of a compiled page.
class TEmbeddedObject {
public:
    static constexpr int32_t kCustomColorIndex = 26;

    // TQVTimeFormat, TQVTempFormat or TQVDecounter, borrowed from the message.
    const TQVObject* Format = nullptr;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t ColorIndex = 0;  // 0-32; kCustomColorIndex takes CustomFore and CustomBack
    uint32_t CustomFore = 0x0000FF;
    uint32_t CustomBack = 0;
    uint32_t DefaultBack = 0;  // the page background colour
    TQVFont Font;
    bool Outline = false;
    uint32_t OutlineColor = 0;
    int32_t CharSpacing = 0;
};

// The live fields of one page in page order, with the page background colour.
class TEmbeddedObjects {
public:
    uint32_t PageBackColor = 0;
    std::vector<std::unique_ptr<TEmbeddedObject>> Items;

    TEmbeddedObject& Add() {
        Items.push_back(std::make_unique<TEmbeddedObject>());
        return *Items.back();
    }

    // Locales of time fields (Flags bit 0: system default, else the user's); en-US when null.
    const platform::LocaleData* SystemLocale = nullptr;
    const platform::LocaleData* UserLocale = nullptr;
    // A font file that every field font is taken from whatever its face name (tests pin one).
    std::string FontFile;
};

// What a time format needs from the sign: its code and the texts of its extra glyphs.
struct TTimeCode {
    std::string Code;                   // one character a token; literals 128, 129, ...
    std::vector<std::string> Literals;  // the text of literal i (glyph 128 + i)
    bool HasAmPm = false;
    std::string AmText, PmText;         // the texts of glyphs "a" and "p"
};

// The most literal texts a time code can hold: their glyph codes run from 128 up to the
// first day-name glyph, 208.
constexpr size_t kMaxTimeLiterals = 80;

// The code of a time format in a locale. A format with more literals than kMaxTimeLiterals,
// or whose code would not fit its one-byte length, raises platform::Exception.
TTimeCode TimeCode(const TQVTimeFormat& format, const platform::LocaleData& locale);
std::string TempCode(const TQVTempFormat& format);
std::string CounterCode(const TQVDecounter& format);

// A font of a message's font list created for the sign: without smoothing, the size in
// points at 96 dots per inch; from fontFile when it is not empty.
std::shared_ptr<platform::Font> CreateSignTextFont(const TQVFont& item, const std::string& fontFile);

// Writes "bKGD" with the page background colour, then the record of every field in order.
// Each field's DefaultBack is set to the page background colour first.
void WriteEmbeddedObjects(TEmbeddedObjects& objects, platform::Stream& stream);
