/*
 * Reads and writes the schedule file's records for the screen, frames, frame lists and tasks, and
 * each reader takes the optional trailing fields only when the object's Version reaches them. It
 * also turns a frame's entry or exit method into the 12-byte effect block of the sign's play list,
 * built from the masked speed level, the effect kind and the frame's pause. It checks a task's run
 * window for dates that do not exist or an end before its start, and builds the message shown to
 * the user. The client-area getters derive the inside of a task from its margins and border in 64
 * bits, so the sums cannot wrap.
 */
#include "signsoft/schedule/rdf_objects.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/core/file_time.h"
#include "signsoft/base/stream_strings.h"

using platform::Stream;

namespace {

constexpr uint8_t kSpeedLevels[16] = {8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 0};

// Smallest frame record: kind, empty source name, page, two methods, pause.
constexpr uint64_t kMinFrameRecord = 2 + 2 + 2 + 3 + 3 + 4;

// Four bytes in the order second, minute, hour, reserved; ReadTime takes them back in the same
// order.
void WriteTime(Stream& s, const TRdfTime& t) {
    s.WriteU8(t.Second);
    s.WriteU8(t.Minute);
    s.WriteU8(t.Hour);
    s.WriteU8(t.Reserved);
}

TRdfTime ReadTime(Stream& s) {
    TRdfTime t;
    t.Second = s.ReadU8();
    t.Minute = s.ReadU8();
    t.Hour = s.ReadU8();
    t.Reserved = s.ReadU8();
    return t;
}

// Day and month one byte each, then the year as a 16-bit value, matching ReadDate.
void WriteDate(Stream& s, const TRdfDate& d) {
    s.WriteU8(d.Day);
    s.WriteU8(d.Month);
    s.WriteU16(d.Year);
}

TRdfDate ReadDate(Stream& s) {
    TRdfDate d;
    d.Day = s.ReadU8();
    d.Month = s.ReadU8();
    d.Year = s.ReadU16();
    return d;
}

// Stores the low 16 bits of v, low byte first, at at and at + 1; higher bits are dropped.
void PutU16(EffectBlock& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Repeat count of a blinking effect: 0xFFFF for a pause that never ends. A count too large
// for the field stops just short of "for ever" instead of wrapping to a short blink.
uint32_t RepeatCount(int32_t pause, int64_t numeratorExtra, int64_t divisor) {
    // Twinkle passes interval - 1 as the extra, so with interval 20 and a 3000 ms pause (3000 +
    // 19) / 20 = 150, rounded up. Flash divides by twice the interval, so with interval 200 (3000
    // + 200) / 400 = 8, rounded to nearest. A pause of 0 still yields 1.
    if (pause < 0) return 0xFFFF;
    const int64_t n = (static_cast<int64_t>(pause) + numeratorExtra) / divisor;
    return static_cast<uint32_t>(std::clamp<int64_t>(n, 1, 0xFFFE));
}

}  // namespace

// Only the low four bits select an entry, so any byte maps to one of the sixteen levels.
uint8_t GetSpeedLevel(uint8_t speed) { return kSpeedLevels[speed & 15]; }

// Clears the top bit and keeps the other seven as they are.
uint8_t MapEffectDirection(uint8_t param) { return param & 0x7F; }

std::string ReadRdfString(Stream& stream) {
    std::string s;
    ReadWordLenStr(stream, s);
    return s;
}

// ---------------------------------------------------------------------------------------

void TRdfObject::WriteToStream(Stream& stream) const {
    // Only the screen size is stored, and the casts keep the low 16 bits of each, so a size above
    // 65535 does not read back the same.
    stream.WriteU16(static_cast<uint16_t>(Width));
    stream.WriteU16(static_cast<uint16_t>(Height));
}

void TRdfObject::ReadFromStream(Stream& stream) {
    Width = stream.ReadU16();
    Height = stream.ReadU16();
}

// Three bytes in the order kind, speed, param; ReadFromStream takes them in that order.
void TRdfMethod::WriteToStream(Stream& stream) const {
    stream.WriteU8(Kind);
    stream.WriteU8(Speed);
    stream.WriteU8(Param);
}

void TRdfMethod::ReadFromStream(Stream& stream) {
    Kind = stream.ReadU8();
    Speed = stream.ReadU8();
    Param = stream.ReadU8();
}

// ---------------------------------------------------------------------------------------

void TRdfFrame::Assign(const TRdfFrame& other) {
    EntryMethod = other.EntryMethod;
    ExitMethod = other.ExitMethod;
    Duration = other.Duration;
}

// Block layout built here: byte 0 the step, byte 1 the step mark, bytes 2-3 the interval, bytes
// 4-5 a kind-dependent value (a direction, fixed settings or a repeat count) and byte 9 the speed
// level. The callers set byte 8 to the phase. Levels 8 and above take the fast formulas.
EffectBlock TRdfFrame::CompileEffect(const TRdfMethod& method, int32_t pause) {
    EffectBlock b{};
    const int level = GetSpeedLevel(method.Speed);
    const bool fast = level >= 8;
    const uint8_t direction = MapEffectDirection(method.Param);
    b[9] = static_cast<uint8_t>(level);
    int step = 0;
    int stepMark = 0;
    int interval = 0;
    switch (method.Kind) {
        // At level 10 Slide gives step 3, step mark 133 and interval 20; at level 5 it gives step
        // 1, mark 0 and interval 498 - 320 = 178.
        case 4:  // Slide
            step = fast ? level - 7 : 1;
            stepMark = fast ? 143 - level : 0;
            interval = fast ? 20 : 498 - 64 * level;
            PutU16(b, 4, direction);
            break;
        case 5:  // Cover
            step = fast ? level - 7 : 1;
            interval = fast ? 20 : 196 - 22 * level;
            PutU16(b, 4, direction);
            break;
        case 6:  // Roll
            // Directions 2 and 3 (up and down, per TRdfMethod's comment) take the smaller step of
            // 4.
            step = (direction == 2 || direction == 3) ? 4 : 8;
            interval = fast ? 188 - 11 * level : 500 - 50 * level;
            PutU16(b, 4, direction);
            break;
        case 7:  // Interlaced Slide
            step = fast ? level - 7 : 1;
            stepMark = fast ? 143 - level : 0;
            interval = fast ? 20 : 498 - 64 * level;
            b[4] = 2;
            break;
        case 8:  // Interlaced Roll
            step = 8;
            interval = fast ? 188 - 11 * level : 500 - 50 * level;
            b[4] = 2;
            break;
        case 9:  // Shutter
            // At level 8, (8 - 7) / 2 is 0, so max keeps the step at least 1.
            step = fast ? std::max(1, (level - 7) / 2) : 1;
            interval = fast ? 20 : 196 - 22 * level;
            PutU16(b, 4, 16);
            break;
        case 10:  // Jump
            step = 8;
            interval = fast ? 28 - level : 52 - 4 * level;
            b[4] = 16;
            b[5] = 128;
            b[6] = 128;
            break;
        case 11:  // Snow
            interval = fast ? 41 - 2 * level : 105 - 10 * level;
            b[4] = 1;
            break;
        case 12:  // Random
            interval = fast ? 18 - level : 50 - 5 * level;
            break;
        case 13:  // Shoot
            step = 16;
            interval = fast ? 14 - level / 2 : 26 - 2 * level;
            b[4] = 32;
            b[5] = 1;
            break;
        case 14:  // Explode
            interval = fast ? 41 - 2 * level : 57 - 4 * level;
            break;
        case 15:  // Twinkle
            step = 8;
            interval = fast ? 14 - level / 2 : 26 - 2 * level;
            // The repeat count follows the pause; any negative pause gives 0xFFFF.
            PutU16(b, 4, RepeatCount(pause, interval - 1, interval));
            break;
        case 16:  // Flash
            interval = fast ? 394 - 18 * level : 498 - 31 * level;
            PutU16(b, 4, RepeatCount(pause, interval, 2 * static_cast<int64_t>(interval)));
            break;
        case 17:  // PacMan
        case 20:  // Wave
            step = 8;
            interval = fast ? 41 - 2 * level : 105 - 10 * level;
            break;
        // These kinds leave step, mark and interval at 0, so their block carries only the speed
        // level.
        default:  // none, as entry, auto, immediate and unknown kinds
            break;
    }
    // Written after the switch so each case sets only what differs; the interval passes through a
    // 32-bit cast and PutU16 keeps its low 16 bits.
    b[0] = static_cast<uint8_t>(step);
    b[1] = static_cast<uint8_t>(stepMark);
    PutU16(b, 2, static_cast<uint32_t>(interval));
    return b;
}

EffectBlock TRdfFrame::GetEntryEffect() const {
    // The pause handed to the effect is the frame's Duration; byte 8 is 0 for the entry and 1 for
    // the exit.
    EffectBlock b = CompileEffect(EntryMethod, Duration);
    b[8] = 0;
    return b;
}

EffectBlock TRdfFrame::GetExitEffect() const {
    // Kind 1 reuses the entry method's settings while the phase byte still marks the block as the
    // exit.
    EffectBlock b = CompileEffect(ExitMethod.Kind == 1 ? EntryMethod : ExitMethod, Duration);
    b[8] = 1;
    return b;
}

// The frame record does not start with the base size fields. Its width comes last as a 32-bit
// value, and ReadFromStream takes it only from version 0110 on.
void TRdfFrame::WriteToStream(Stream& stream) const {
    stream.WriteU16(FrameKind);
    WriteWordLenStr(stream, SourceFile);
    stream.WriteU16(PageIndex);
    EntryMethod.WriteToStream(stream);
    ExitMethod.WriteToStream(stream);
    stream.WriteI32(Duration);
    stream.WriteI32(Width);
}

void TRdfFrame::ReadFromStream(Stream& stream) {
    FrameKind = stream.ReadU16();
    SourceFile = ReadRdfString(stream);
    PageIndex = stream.ReadU16();
    EntryMethod.ReadFromStream(stream);
    ExitMethod.ReadFromStream(stream);
    Duration = stream.ReadI32();
    // Files before version 0110 hold no frame width, so it becomes 0.
    Width = Version >= kRdfVersion0110 ? stream.ReadI32() : 0;
}

// ---------------------------------------------------------------------------------------

TRdfFrameList& TRdfFrameList::operator=(const TRdfFrameList& other) {
    // Without this guard, self-assignment would clear the list it copies from. The copy is deep:
    // each frame is duplicated through its copy constructor.
    if (this == &other) return *this;
    Version = other.Version;
    Items.clear();
    for (const auto& f : other.Items) Items.push_back(std::make_unique<TRdfFrame>(*f));
    return *this;
}

void TRdfFrameList::WriteToStream(Stream& stream) const {
    stream.WriteU32(static_cast<uint32_t>(Items.size()));
    for (const auto& f : Items) f->WriteToStream(stream);
}

void TRdfFrameList::ReadFromStream(Stream& stream) {
    const uint32_t count = stream.ReadU32();
    // count is widened by the 64-bit constant, so the product cannot wrap before the stream's
    // remaining size is checked against it.
    stream.RequireRemaining(count * kMinFrameRecord);
    // Frames go into a local vector that is moved in only at the end, so when a read throws, Items
    // keeps its old frames.
    std::vector<std::unique_ptr<TRdfFrame>> items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto f = std::make_unique<TRdfFrame>();
        // Each frame takes the list's version, which decides whether its width is read.
        f->Version = Version;
        f->ReadFromStream(stream);
        items.push_back(std::move(f));
    }
    Items = std::move(items);
}

// ---------------------------------------------------------------------------------------

TRdfTask::TRdfTask() {
    // Only the end fields change here; the start fields keep TRdfTime's midnight and TRdfDate's
    // day 1 of month 1.
    EndTime.Hour = 23;
    EndTime.Minute = 59;
    EndTime.Second = 58;
    EndDate.Day = 31;
    EndDate.Month = 12;
    EndDate.Year = 2099;
}

// Border widths come from files unchecked; the sums are kept in range instead of wrapping.
static int32_t ClampToInt32(int64_t v) {
    // Example: Width 128 with BorderWidth 0x80000000 gives 128 - 2^32 in 64 bits, which clamps to
    // INT32_MIN instead of wrapping to a small positive width.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

namespace {

// Whether the date exists with the parts the schedule kind uses: day and month (any
// year: 29 February counts), the day alone (of some month), or the whole date.
bool DateExists(const TRdfDate& d, uint8_t kind) {
    switch (kind) {
        case skEveryYear:  // 2000 has a 29 February
            return d.Month >= 1 && d.Month <= 12 && d.Day >= 1 && d.Day <= platform::DaysInMonth(2000, d.Month);
        case skEveryMonth: return d.Day >= 1 && d.Day <= 31;
        case skDateTime:
        case skTimeInDays:
            // For the kinds that use the whole date, year 0 is rejected as well.
            return d.Year >= 1 && d.Month >= 1 && d.Month <= 12 && d.Day >= 1 &&
                   d.Day <= platform::DaysInMonth(d.Year, d.Month);
        default: return true;
    }
}

std::string DateText(const TRdfDate& d, uint8_t kind) {
    // Names only the parts the kind uses: the day alone for skEveryMonth, day and month otherwise,
    // and the year only for the two kinds that have one.
    std::string text = "day " + std::to_string(d.Day);
    if (kind != skEveryMonth) text += ", month " + std::to_string(d.Month);
    if (kind == skDateTime || kind == skTimeInDays) text += ", year " + std::to_string(d.Year);
    return text;
}

std::string TimeText(const TRdfTime& t) {
    char text[8];
    // The modulo keeps each field at two digits, so the text is at most five characters and fits
    // the 8-byte buffer.
    std::snprintf(text, sizeof text, "%02d:%02d", t.Hour % 100, t.Minute % 100);
    return text;
}

}  // namespace

TRdfTask::TWindowFault TRdfTask::WindowFault() const {
    // Dates are checked before order, so a date that does not exist is named even when the end
    // also lies before the start.
    if (!DateExists(StartDate, ScheduleKind)) return wfStartDate;
    if (!DateExists(EndDate, ScheduleKind)) return wfEndDate;
    if (ScheduleKind != skDateTime && ScheduleKind != skTimeInDays) return wfNone;
    // Packs the date into one ordered integer, with the month below 16 and the day below 32 so
    // neither spills into the next field. Day 29 of month 2 gives (Y*16 + 2)*32 + 29, which is
    // below (Y*16 + 3)*32 + 1 for day 1 of month 3.
    const auto day = [](const TRdfDate& d) { return (d.Year * 16 + d.Month) * 32 + d.Day; };
    // Different days decide on their own; the times matter only when start and end fall on the
    // same day.
    if (day(EndDate) != day(StartDate)) return day(EndDate) < day(StartDate) ? wfEndBeforeStart : wfNone;
    // One continuous span: on its one day the end may not come before the start. A daily
    // window may run over midnight.
    const auto minute = [](const TRdfTime& t) { return t.Hour * 60 + t.Minute; };
    // Example on one day: skDateTime from 10:30 to 09:15 gives 555 < 630 and a fault, while
    // skTimeInDays with the same fields passes.
    return ScheduleKind == skDateTime && minute(EndTime) < minute(StartTime) ? wfEndBeforeStart : wfNone;
}

std::string TRdfTask::WindowFaultText() const {
    const uint8_t kind = ScheduleKind;
    switch (WindowFault()) {
        case wfStartDate: return "The Start date (" + DateText(StartDate, kind) + ") does not exist.";
        case wfEndDate: return "The End date (" + DateText(EndDate, kind) + ") does not exist.";
        case wfEndBeforeStart:
            // Only skDateTime names the times, because it is the one kind whose times can cause
            // this fault.
            if (kind == skDateTime)
                return "The End (" + DateText(EndDate, kind) + ", " + TimeText(EndTime) + ") is before the Start (" +
                       DateText(StartDate, kind) + ", " + TimeText(StartTime) + ").";
            return "The End date (" + DateText(EndDate, kind) + ") is before the Start date (" +
                   DateText(StartDate, kind) + ").";
        default: return {};
    }
}

int32_t TRdfTask::GetClientLeft() const { return ClampToInt32(int64_t(MarginLeft) + BorderWidth); }

int32_t TRdfTask::GetClientTop() const { return ClampToInt32(int64_t(MarginTop) + BorderWidth); }

// Both side margins are taken off, and the border twice, once per side: Width 128, margins 2 and 3
// and border 1 give 121.
int32_t TRdfTask::GetClientWidth() const {
    return ClampToInt32(int64_t(Width) - MarginLeft - MarginRight - 2 * int64_t(BorderWidth));
}

int32_t TRdfTask::GetClientHeight() const {
    return ClampToInt32(int64_t(Height) - MarginTop - MarginBottom - 2 * int64_t(BorderWidth));
}

// The field order defines the record and must match ReadFromStream. Position and size are cut to
// 16 bits, and the fields added by later versions follow the frame list and are always written.
void TRdfTask::WriteToStream(Stream& stream) const {
    stream.WriteU8(TaskKind);
    stream.WriteU8(ScheduleKind);
    WriteTime(stream, StartTime);
    WriteTime(stream, EndTime);
    WriteDate(stream, StartDate);
    WriteDate(stream, EndDate);
    stream.WriteU8(Weekdays);
    stream.WriteU16(static_cast<uint16_t>(Left));
    stream.WriteU16(static_cast<uint16_t>(Top));
    stream.WriteU16(static_cast<uint16_t>(Width));
    stream.WriteU16(static_cast<uint16_t>(Height));
    WriteWordLenStr(stream, SourceFile);
    Frames.WriteToStream(stream);
    stream.WriteU8(Disabled ? 1 : 0);
    stream.WriteU8(Priority);
    stream.WriteU16(GapX);
    stream.WriteU16(GapXUnit);
    stream.WriteU8(MarginLeft);
    stream.WriteU8(MarginTop);
    stream.WriteU8(MarginRight);
    stream.WriteU8(MarginBottom);
    stream.WriteU32(BorderWidth);
    stream.WriteU32(BorderColor);
    stream.WriteU8(ScrollDirection);
    stream.WriteU16(GapY);
    stream.WriteU16(GapYUnit);
}

void TRdfTask::ReadFromStream(Stream& stream) {
    TaskKind = stream.ReadU8();
    ScheduleKind = stream.ReadU8();
    StartTime = ReadTime(stream);
    EndTime = ReadTime(stream);
    StartDate = ReadDate(stream);
    EndDate = ReadDate(stream);
    Weekdays = stream.ReadU8();
    Left = stream.ReadU16();
    Top = stream.ReadU16();
    Width = stream.ReadU16();
    Height = stream.ReadU16();
    SourceFile = ReadRdfString(stream);
    // The list's version is set before the conditional read, so it matches the task's whether or
    // not a list is read.
    Frames.Version = Version;
    // Each guarded group is read only when the file's version reaches it; otherwise the field
    // keeps its default or whatever value it held before.
    if (Version >= kRdfVersion0110) Frames.ReadFromStream(stream);
    if (Version >= kRdfVersion0120) {
        Disabled = stream.ReadU8() != 0;
        Priority = stream.ReadU8();
    }
    if (Version >= kRdfVersion0121) {
        GapX = stream.ReadU16();
        GapXUnit = stream.ReadU16();
    }
    if (Version >= kRdfVersion0122) {
        MarginLeft = stream.ReadU8();
        MarginTop = stream.ReadU8();
        MarginRight = stream.ReadU8();
        MarginBottom = stream.ReadU8();
        BorderWidth = stream.ReadU32();
        BorderColor = stream.ReadU32();
    }
    if (Version >= kRdfVersion0123) {
        ScrollDirection = stream.ReadU8();
        GapY = stream.ReadU16();
        GapYUnit = stream.ReadU16();
    }
}

TRdfNodeKind GetRdfObjectKind(const TRdfObject* object) {
    // Sequence is tested before task because TRdfSequence derives from TRdfTask and would pass the
    // task test too; a null object falls through to nkRoot.
    if (dynamic_cast<const TRdfSequence*>(object)) return nkSequence;
    if (dynamic_cast<const TRdfTask*>(object)) return nkTask;
    if (dynamic_cast<const TRdfFrame*>(object)) return nkFrame;
    return nkRoot;
}
