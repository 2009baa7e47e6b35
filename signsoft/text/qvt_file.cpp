#include "signsoft/text/qvt_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/exception.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/text/qv_history.h"

using namespace qvcell;
using platform::MemoryStream;
using platform::Stream;

namespace qvt {
namespace {

// The items of one control list that a written range uses, copied in order of first use.
template <class List>
class UsedItems {
public:
    explicit UsedItems(const List& source) : source_(source) { used.Version = source.Version; }

    // The used-list index of the control's item index, appending the item on first use.
    uint32_t Renumber(uint32_t index) {
        if (index >= source_.Count()) throw platform::Exception("List index out of bounds");
        if (map_.size() <= index) map_.resize(index + 1, -1);
        if (map_[index] < 0) map_[index] = static_cast<int>(used.Add(source_.Items(index)));
        return static_cast<uint32_t>(map_[index]);
    }

    List used;

private:
    const List& source_;
    std::vector<int> map_;
};

void WriteChunk(Stream& stream, const char* tag, const MemoryStream& data) {
    stream.Write(tag, 4);
    stream.WriteU32(static_cast<uint32_t>(data.Size()));
    if (data.Size() > 0) stream.Write(data.Data(), data.Size());
}

template <class List>
void WriteListChunk(Stream& stream, const char* tag, const List& list) {
    MemoryStream data;
    list.WriteToStream(data);
    WriteChunk(stream, tag, data);
}

// The typing outline colour of a new control (red).
constexpr uint32_t kNewControlOutlineColor = 255;

[[noreturn]] void BadFormat() { throw platform::Exception(kBadFileFormat); }

// Everything a stream holds, read and checked before any of it reaches the control.
struct Content {
    explicit Content(int32_t version) {
        for (TQVObjectList* list : {static_cast<TQVObjectList*>(&fonts), static_cast<TQVObjectList*>(&pictures),
                                    static_cast<TQVObjectList*>(&timeFormats),
                                    static_cast<TQVObjectList*>(&tempFormats), static_cast<TQVObjectList*>(&counters),
                                    static_cast<TQVObjectList*>(&paraFormats), static_cast<TQVObjectList*>(&colors)})
            list->Version = version;
        page.Width = 100;
        page.Height = 100;
        page.HorzAlignment = 0;
        page.VertAlignment = 0;
        page.WordWrap = 1;
        page.TabWidth = TPageProperties::kDefaultTabWidth;  // what a zero tab width reads as
    }

    TPageProperties page;
    bool hasBackground = false;
    TQVBitmap background;
    TQVFontList fonts;
    TQVBitmapList pictures;
    TQVTimeFormats timeFormats;
    TQVTempFormats tempFormats;
    TQVDecounterList counters;
    TQVParaFormats paraFormats;
    TQVTextColorList colors;
    bool hasText = false;
    std::vector<uint32_t> cells;
};

bool IsLetterTag(const char tag[4]) {
    for (int i = 0; i < 4; ++i) {
        const char c = tag[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

void CheckIndex(uint32_t index, const TQVObjectList& list) {
    if (index >= list.Count()) BadFormat();
}

void CheckColor(uint32_t value, const Content& c) {
    if (value & kCustomColor) CheckIndex(value & 0x7FFF, c.colors);
}

// Every cell must be one the text can hold, and every index must name an item of its list.
void CheckCells(const Content& c) {
    if (!c.hasText) return;
    CheckColor(c.page.InitialColor, c);
    for (const uint32_t cell : c.cells) {
        if (IsCharacter(cell)) {
            if (cell > 0xFFFF) BadFormat();
            continue;
        }
        const uint32_t v = Value(cell);
        switch (Kind(cell)) {
            case 0xFF000000u:
                if (cell != kLineBreak && cell != kPageBreak && cell != kTab) BadFormat();
                break;
            case kFont: CheckIndex(v, c.fonts); break;
            case kColor: CheckColor(v, c); break;
            case kPicture: CheckIndex(v, c.pictures); break;
            case kTime: CheckIndex(v, c.timeFormats); break;
            case kTemperature: CheckIndex(v, c.tempFormats); break;
            case kCounter: CheckIndex(v, c.counters); break;
            case kParagraph: CheckIndex(v, c.paraFormats); break;
            case kOutline:
            case kOutlineColorLow:
            case kOutlineColorHigh: break;
            default: BadFormat();
        }
    }
}

void ParseChunks(Stream& stream, Content& c) {
    bool textRead = false;
    for (;;) {
        char tag[4];
        stream.ReadExact(tag, 4);
        const uint32_t length = stream.ReadU32();
        const std::string name(tag, 4);
        if (name == "FEND") return;
        if (textRead) BadFormat();
        if (length > stream.Remaining()) BadFormat();
        MemoryStream data(stream.ReadBytes(length));
        if (name == "PAGE") {
            c.page.ReadFromStream(data, length);
        } else if (name == "BIMG") {
            c.background.ReadFromStream(data);
            c.hasBackground = true;
        } else if (name == "FONT") {
            c.fonts.ReadFromStream(data);
        } else if (name == "BTMP") {
            c.pictures.ReadFromStream(data);
        } else if (name == "TIME") {
            c.timeFormats.ReadFromStream(data);
        } else if (name == "TMPR") {
            c.tempFormats.ReadFromStream(data);
        } else if (name == "DECN") {
            c.counters.ReadFromStream(data);
        } else if (name == "PARA") {
            c.paraFormats.ReadFromStream(data);
        } else if (name == "COLR") {
            c.colors.ReadFromStream(data);
        } else if (name == "TEXT") {
            if (c.fonts.Count() == 0 || length % 4 != 0) BadFormat();
            c.cells.resize(length / 4);
            for (uint32_t& cell : c.cells) cell = data.ReadU32();
            c.hasText = true;
            textRead = true;
        } else if (!IsLetterTag(tag)) {
            BadFormat();
        }
    }
}

// Reads the whole stream; raises "Bad file format" for anything broken.
std::unique_ptr<Content> Parse(Stream& stream) {
    std::unique_ptr<Content> c;
    try {
        uint8_t magic[8];
        stream.ReadExact(magic, 8);
        if (std::memcmp(magic, kMagic, 8) != 0) BadFormat();
        const uint32_t version = stream.ReadU32();
        if (version > kVersion) throw platform::Exception(kNewerVersion);
        c = std::make_unique<Content>(static_cast<int32_t>(version));
        ParseChunks(stream, *c);
    } catch (const platform::EStreamError&) {
        BadFormat();
    } catch (const platform::EConvertError&) {
        BadFormat();
    }
    CheckCells(*c);
    return c;
}

// A cell numbers an item of its list in 16 bits (0xFFFF stands for no paragraph mark), a
// custom colour pair in 15.
constexpr size_t kMaxListItems = 0xFFFF;
constexpr size_t kMaxColorPairs = 0x8000;

// How many of the stream items marked used are not in the model's list yet (all of them when
// the list is emptied first).
template <class List>
size_t NewItems(const List& model, const List& stream, const std::vector<bool>& used, bool emptied) {
    size_t count = 0;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i] && (emptied || model.IndexOf(stream.Items(i)) < 0)) ++count;
    return count;
}

void CheckListRoom(size_t have, size_t added, size_t most, const char* what) {
    if (have + added > most)
        throw platform::Exception("The text cannot hold more than " + std::to_string(most) + " " + what + ": it has " +
                                  std::to_string(have) + " and would take " + std::to_string(added) + " more.");
}

// Inserting the stream must leave every list within what its cells can number; otherwise a
// cell would name another item. freshFonts: the model's fonts are emptied first, as a file
// that is opened replaces the text.
void CheckRoom(const TQVEditModel& m, const Content& c, bool freshFonts) {
    if (!c.hasText) return;
    std::vector<bool> fonts(c.fonts.Count()), pictures(c.pictures.Count()), times(c.timeFormats.Count()),
        temps(c.tempFormats.Count()), counters(c.counters.Count()), paras(c.paraFormats.Count()),
        colors(c.colors.Count());
    fonts[0] = true;
    if (c.page.InitialColor & kCustomColor) colors[c.page.InitialColor & 0x7FFF] = true;
    for (const uint32_t cell : c.cells) {
        if (IsCharacter(cell)) continue;
        const uint32_t v = Value(cell);
        switch (Kind(cell)) {
            case kFont: fonts[v] = true; break;
            case kColor:
                if (v & kCustomColor) colors[v & 0x7FFF] = true;
                break;
            case kPicture: pictures[v] = true; break;
            case kTime: times[v] = true; break;
            case kTemperature: temps[v] = true; break;
            case kCounter: counters[v] = true; break;
            case kParagraph: paras[v] = true; break;
            default: break;
        }
    }
    // A fresh font list starts with the default font, and the typing font is added after.
    const size_t haveFonts = freshFonts ? 2 : m.Fonts.Count();
    CheckListRoom(haveFonts, NewItems(m.Fonts, c.fonts, fonts, freshFonts), kMaxListItems, "fonts");
    CheckListRoom(m.Pictures.Count(), NewItems(m.Pictures, c.pictures, pictures, false), kMaxListItems, "pictures");
    CheckListRoom(m.TimeFormats.Count(), NewItems(m.TimeFormats, c.timeFormats, times, false), kMaxListItems,
                  "time formats");
    CheckListRoom(m.TempFormats.Count(), NewItems(m.TempFormats, c.tempFormats, temps, false), kMaxListItems,
                  "temperature formats");
    CheckListRoom(m.Counters.Count(), NewItems(m.Counters, c.counters, counters, false), kMaxListItems, "counters");
    CheckListRoom(m.ParaFormats.Count(), NewItems(m.ParaFormats, c.paraFormats, paras, false), kMaxListItems,
                  "paragraph formats");
    CheckListRoom(m.TextColors.Count(), NewItems(m.TextColors, c.colors, colors, false), kMaxColorPairs,
                  "colour pairs");
}

template <class List, class Item>
uint32_t FindOrAdd(List& list, const Item& item) {
    const int i = list.IndexOf(item);
    return static_cast<uint32_t>(i >= 0 ? i : static_cast<int>(list.Add(item)));
}

struct TypingAttributes {
    explicit TypingAttributes(const TQVEditModel& m)
        : font(m.SelectedFont),
          color(m.SelectedColor),
          fore(m.CustomForeColor()),
          back(m.CustomBackColor()),
          outline(m.SelectedOutline),
          outlineColor(m.SelectedOutlineColor) {}

    void Restore(TQVEditModel& m) const {
        m.SelectedFont = font;
        m.SelectedColor = color;
        m.SetCustomColors(fore, back);
        m.SelectedOutline = outline;
        m.SelectedOutlineColor = outlineColor;
    }

    TQVFont font;
    int color;
    uint32_t fore, back;
    uint8_t outline;
    uint32_t outlineColor;
};

void SetTypingColor(TQVEditModel& m, const Content& c, uint32_t value) {
    if (value & kCustomColor) {
        const TQVTextColor& pair = c.colors.Items(value & 0x7FFF);
        m.SelectedColor = TQVEditModel::kCustomColorIndex;
        m.SetCustomColors(pair.ForeColor, pair.BackColor);
        m.CustomPairIndex();  // registers the pair
    } else {
        m.SelectedColor = static_cast<int>(value);
        m.SetCustomColors(255, 0);
    }
}

void InsertCells(TQVEditModel& m, const Content& c) {
    // Text starts without outline, in the typing outline colour of the control it goes into:
    // outlined text before the stream's first outline-colour cells is drawn in that colour.
    m.SelectedFont = c.fonts.Items(0);
    SetTypingColor(m, c, c.page.InitialColor);
    m.SelectedOutline = 0;
    std::u16string run;
    auto flush = [&] {
        m.InsertTyped(run);
        run.clear();
    };
    for (const uint32_t cell : c.cells) {
        if (IsCharacter(cell)) {
            run += static_cast<char16_t>(cell);
            continue;
        }
        flush();
        const uint32_t v = Value(cell);
        switch (Kind(cell)) {
            case kFont: m.SelectedFont = c.fonts.Items(v); break;
            case kColor: SetTypingColor(m, c, v); break;
            case kPicture:
                m.InsertContentCell(Make(kPicture, FindOrAdd(m.Pictures, c.pictures.Items(v))));
                break;
            case kTime: m.InsertContentCell(Make(kTime, FindOrAdd(m.TimeFormats, c.timeFormats.Items(v)))); break;
            case kTemperature:
                m.InsertContentCell(Make(kTemperature, FindOrAdd(m.TempFormats, c.tempFormats.Items(v))));
                break;
            case kCounter: m.InsertContentCell(Make(kCounter, FindOrAdd(m.Counters, c.counters.Items(v)))); break;
            case kParagraph:
                m.InsertContentCell(Make(kParagraph, FindOrAdd(m.ParaFormats, c.paraFormats.Items(v))));
                break;
            case kOutline: m.SelectedOutline = static_cast<uint8_t>(v); break;
            case kOutlineColorLow: m.SelectedOutlineColor = (m.SelectedOutlineColor & 0xFF0000) | v; break;
            case kOutlineColorHigh:
                m.SelectedOutlineColor = (m.SelectedOutlineColor & 0xFFFF) | ((v & 0xFF) << 16);
                break;
            default: m.InsertContentCell(cell); break;  // tab and breaks
        }
    }
    flush();
}

void Apply(TQVEditModel& m, const Content& c, bool wholeFile) {
    const TypingAttributes saved(m);
    try {
        if (c.hasBackground && wholeFile) m.Background.Assign(c.background);
        if (c.hasText) InsertCells(m, c);
        if (wholeFile) m.PageProperties = c.page;
    } catch (...) {
        saved.Restore(m);
        throw;
    }
    saved.Restore(m);
}

// Characters, the tab, the breaks and live fields are drawn in the attributes in force.
bool CarriesAttributes(uint32_t cell) {
    return IsCharacter(cell) || cell == kTab || cell == kLineBreak || cell == kPageBreak || IsLiveField(cell);
}

// The attributes of the range's first cell that carries them, else those at its start.
TCellAttributes StartAttributes(const TQVEditModel& model, int from, int to) {
    const TCellBuffer& buffer = model.Buffer();
    int p = buffer.ToPhysical(from);
    while (buffer.ToLogical(p) < to) {
        const int here = p == buffer.GapStart() ? buffer.GapEnd() : p;
        const uint32_t cell = buffer.NextCell(p);
        if (cell == kSentinel) break;
        if (CarriesAttributes(cell)) return model.AttributesInForce(here);
    }
    return model.GetAttributesAt(buffer.ToPhysical(from)).Attributes;
}

}  // namespace

void SaveToStream(TQVEditModel& model, Stream& stream, bool selectionOnly) {
    const TCellBuffer& buffer = model.Buffer();
    int from = 1, to = INT_MAX;
    if (selectionOnly && model.HasSelection()) {
        const int a = std::clamp(model.Anchor(), 1, model.EndPosition());
        from = std::min(a, model.Caret());
        to = std::max(a, model.Caret());
    } else if (selectionOnly) {
        to = from = model.Caret();
    }

    UsedItems<TQVFontList> fonts(model.Fonts);
    UsedItems<TQVBitmapList> pictures(model.Pictures);
    UsedItems<TQVTimeFormats> times(model.TimeFormats);
    UsedItems<TQVTempFormats> temps(model.TempFormats);
    UsedItems<TQVDecounterList> counters(model.Counters);
    UsedItems<TQVParaFormats> paras(model.ParaFormats);
    UsedItems<TQVTextColorList> colors(model.TextColors);

    // A custom pair is written renumbered, with the custom bit.
    auto colorValue = [&](uint32_t v) { return (v & kCustomColor) ? kCustomColor | colors.Renumber(v & 0x7FFF) : v; };

    // Seeded first: the start's font, paragraph format 0 and the start's custom pair. The
    // values in force at the start are carried over, so a range that starts inside outlined
    // text keeps its outline.
    // Fonts and custom pairs are renumbered when a cell is written with them, so attribute
    // cells that no content follows add no items.
    const TCellAttributes start = StartAttributes(model, from, to);
    uint32_t font = start.Font;
    fonts.Renumber(start.Font);  // item 0
    if (model.ParaFormats.Count() > 0) paras.Renumber(0);
    uint32_t color = start.Color;
    uint32_t outline = start.Outline;
    uint32_t outlineColor = start.OutlineColor;

    TPageProperties page = model.PageProperties;
    page.InitialColor = colorValue(color);

    // A reader starts from its own typing outline colour, which a stream cannot know, so the
    // outline colour is always stated before the first cell that carries attributes (the
    // cells differ from low 255, high 255 anyway unless the colour is magenta).
    uint32_t lastFont = start.Font, lastColor = 0x7FFF, lastOutline = 0, lastLow = 255, lastHigh = 255;
    bool outlineColorWritten = false;
    MemoryStream text;
    int p = buffer.ToPhysical(from);
    while (buffer.ToLogical(p) < to) {
        uint32_t cell = buffer.NextCell(p);
        if (cell == kSentinel) break;
        const uint32_t v = Value(cell);
        switch (Kind(cell)) {
            case kFont: font = v; continue;
            case kColor: color = v; continue;
            case kOutline: outline = v & 0xFF; continue;
            case kOutlineColorLow: outlineColor = (outlineColor & 0xFF0000) | v; continue;
            case kOutlineColorHigh: outlineColor = (outlineColor & 0xFFFF) | ((v & 0xFF) << 16); continue;
            case kPicture: cell = Make(kPicture, pictures.Renumber(v)); break;
            case kTime: cell = Make(kTime, times.Renumber(v)); break;
            case kTemperature: cell = Make(kTemperature, temps.Renumber(v)); break;
            case kCounter: cell = Make(kCounter, counters.Renumber(v)); break;
            case kParagraph: cell = Make(kParagraph, paras.Renumber(v)); break;
            default: break;
        }
        if (!CarriesAttributes(cell)) {
            text.WriteU32(cell);  // pictures and paragraph marks are read back bare
            continue;
        }
        if (font != lastFont) text.WriteU32(Make(kFont, fonts.Renumber(lastFont = font)));
        if (color != lastColor) text.WriteU32(Make(kColor, colorValue(lastColor = color)));
        if (outline != lastOutline) text.WriteU32(Make(kOutline, lastOutline = outline));
        const uint32_t low = outlineColor & 0xFFFF, high = (outlineColor >> 16) & 0xFF;
        if (!outlineColorWritten || low != lastLow || high != lastHigh) {
            outlineColorWritten = true;
            text.WriteU32(Make(kOutlineColorLow, lastLow = low));
            text.WriteU32(Make(kOutlineColorHigh, lastHigh = high));
        }
        text.WriteU32(cell);
    }

    stream.Write(kMagic, 8);
    stream.WriteU32(kVersion);
    MemoryStream record;
    page.WriteToStream(record);
    WriteChunk(stream, "PAGE", record);
    MemoryStream background;
    model.Background.WriteToStream(background);
    WriteChunk(stream, "BIMG", background);
    WriteListChunk(stream, "FONT", fonts.used);
    WriteListChunk(stream, "BTMP", pictures.used);
    WriteListChunk(stream, "TIME", times.used);
    WriteListChunk(stream, "TMPR", temps.used);
    WriteListChunk(stream, "DECN", counters.used);
    WriteListChunk(stream, "PARA", paras.used);
    WriteListChunk(stream, "COLR", colors.used);
    WriteChunk(stream, "TEXT", text);
    WriteChunk(stream, "FEND", MemoryStream());
}

std::vector<uint8_t> SaveToBytes(TQVEditModel& model, bool selectionOnly) {
    MemoryStream s;
    SaveToStream(model, s, selectionOnly);
    return std::move(s.Bytes());
}

void LoadFromStream(TQVEditModel& model, Stream& stream, bool wholeFile) {
    const std::unique_ptr<Content> c = Parse(stream);
    CheckRoom(model, *c, false);
    Apply(model, *c, wholeFile);
}

void SaveToFile(TQVEditModel& model, const std::string& fileName) {
    platform::WriteFileAtomically(fileName, SaveToBytes(model, false));
    model.Modified = false;
}

void LoadFromFile(TQVEditModel& model, const std::string& fileName, TQVHistory* history) {
    MemoryStream stream(platform::ReadFileBytes(fileName));
    std::unique_ptr<Content> c;
    try {
        c = Parse(stream);
        CheckRoom(model, *c, true);
    } catch (const std::exception& e) {
        // "Bad file format" says which file, wherever the load is told.
        throw platform::Exception(NamingFile(fileName, e.what()));
    }
    model.Clear();
    // A file looks the same whatever the control showed before: it is read as a new
    // control reads it.
    model.SelectedOutlineColor = kNewControlOutlineColor;
    Apply(model, *c, true);
    model.PutAttributeCell(Make(kFont, FindOrAdd(model.Fonts, model.SelectedFont)));
    model.MoveCaret(1);
    RefreshTypingAttributes(model);
    if (history) history->Clear();
    model.Modified = false;
}

void RefreshTypingAttributes(TQVEditModel& model) {
    const TCellBuffer& buffer = model.Buffer();
    TAttributesAt at = model.GetAttributesAt(buffer.GapEnd());
    if (IsBreak(at.Cell)) {
        int p = buffer.GapStart();
        for (;;) {
            const uint32_t cell = buffer.PrevCell(p);
            if (cell == kSentinel) break;
            if (IsContent(cell)) {
                if (!IsBreak(cell)) at.Attributes = model.AttributesInForce(p);
                break;
            }
        }
    }
    const TCellAttributes& a = at.Attributes;
    if (a.Font < model.Fonts.Count()) model.SelectedFont = model.Fonts.Items(a.Font);
    if ((a.Color & kCustomColor) && (a.Color & 0x7FFF) < model.TextColors.Count()) {
        const TQVTextColor& pair = model.TextColors.Items(a.Color & 0x7FFF);
        model.SelectedColor = TQVEditModel::kCustomColorIndex;
        model.SetCustomColors(pair.ForeColor, pair.BackColor);
    } else if (!(a.Color & kCustomColor)) {
        model.SelectedColor = static_cast<int>(a.Color);
    }
    model.SelectedOutline = a.Outline;
    model.SelectedOutlineColor = a.OutlineColor;
}

void InsertPlainText(TQVEditModel& model, const std::u16string& text) {
    std::u16string run;
    for (const char16_t ch : text) {
        if (ch > 31) {
            run += ch;
        } else if (ch == u'\r') {
            model.InsertTyped(run);
            run.clear();
            model.Buffer().Store(kLineBreak);
        }
    }
    model.InsertTyped(run);
}

void CheckInsert(const TQVEditModel& model, Stream& stream) { CheckRoom(model, *Parse(stream), false); }

int CountContentCells(Stream& stream) {
    const std::unique_ptr<Content> c = Parse(stream);
    return static_cast<int>(std::count_if(c->cells.begin(), c->cells.end(), [](uint32_t x) { return IsContent(x); }));
}

}  // namespace qvt
