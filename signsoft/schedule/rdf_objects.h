#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"

// Format versions of the schedule file. Newer fields are appended to the records and read
// only when the file's version allows.
constexpr uint32_t kRdfVersion0100 = 0x01000000;
constexpr uint32_t kRdfVersion0110 = 0x01100000;  // frame lists, frame width, sequences, scrolling sources
constexpr uint32_t kRdfVersion0120 = 0x01200000;  // disabled flag and priority
constexpr uint32_t kRdfVersion0121 = 0x01210000;  // horizontal strip gap
constexpr uint32_t kRdfVersion0122 = 0x01220000;  // margins and border
constexpr uint32_t kRdfVersion0123 = 0x01230000;  // scroll direction, vertical strip gap
constexpr uint32_t kRdfCurrentVersion = kRdfVersion0123;

// The 12-byte effect description of a frame's entry or exit in the sign's play list.
using EffectBlock = std::array<uint8_t, 12>;

// Speed level 0 (slowest) to 15 (fastest) of a speed byte; the byte is masked to the table.
uint8_t GetSpeedLevel(uint8_t speed);
// Direction byte as the sign takes it.
uint8_t MapEffectDirection(uint8_t param);

// Base of the schedule's objects: the root object itself (the sign's screen) and the
// tasks and frames shown on it.
class TRdfObject {
public:
    TRdfObject() = default;
    virtual ~TRdfObject() = default;
    TRdfObject(const TRdfObject&) = default;
    TRdfObject& operator=(const TRdfObject&) = default;

    // Version of the file the object was read from; selects the optional parts of its record.
    uint32_t Version = kRdfCurrentVersion;
    std::string SourceFile;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 128;
    int32_t Height = 32;

    // The root's record: u16 Width, u16 Height.
    virtual void WriteToStream(platform::Stream& stream) const;
    virtual void ReadFromStream(platform::Stream& stream);
};

// One entry or exit effect of a frame.
class TRdfMethod {
public:
    uint8_t Kind = 0;
    uint8_t Speed = 0;  // 0-15, see GetSpeedLevel
    uint8_t Param = 0;  // direction: 0 left, 1 right, 2 up, 3 down

    void WriteToStream(platform::Stream& stream) const;
    void ReadFromStream(platform::Stream& stream);
};

enum TRdfFrameKind : uint16_t { fkPicture = 0, fkAnimation = 1, fkTextPage = 2 };

// One page of a source shown with an entry effect, an exit effect and a pause.
class TRdfFrame : public TRdfObject {
public:
    uint16_t FrameKind = fkPicture;
    uint16_t PageIndex = 0;
    TRdfMethod EntryMethod;
    TRdfMethod ExitMethod;
    int32_t Duration = 3000;  // pause after the page in ms; -1 stays until the next task

    // Copies the two methods and the pause.
    void Assign(const TRdfFrame& other);

    // Effect block of an effect with the given pause (phase byte 0).
    static EffectBlock CompileEffect(const TRdfMethod& method, int32_t pause);
    EffectBlock GetEntryEffect() const;
    // Of ExitMethod, or of EntryMethod when ExitMethod is "As method in" (kind 1).
    EffectBlock GetExitEffect() const;

    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
};

// The frames kept in a task's record.
class TRdfFrameList {
public:
    uint32_t Version = kRdfCurrentVersion;
    std::vector<std::unique_ptr<TRdfFrame>> Items;

    TRdfFrameList() = default;
    TRdfFrameList(const TRdfFrameList& other) { *this = other; }
    TRdfFrameList& operator=(const TRdfFrameList& other);

    size_t Count() const { return Items.size(); }
    void WriteToStream(platform::Stream& stream) const;
    void ReadFromStream(platform::Stream& stream);
};

struct TRdfTime {
    uint8_t Second = 0;
    uint8_t Minute = 0;
    uint8_t Hour = 0;
    uint8_t Reserved = 0;
};

struct TRdfDate {
    uint8_t Day = 1;
    uint8_t Month = 1;
    uint16_t Year = 2000;
};

enum TRdfTaskKind : uint8_t {
    tkPictures = 0,
    tkAnimation = 1,
    tkTextPages = 2,
    tkTextScrollLeft = 3,
    tkTextScrollUp = 4,
};

enum TRdfScheduleKind : uint8_t {
    skAlways = 0,
    skEveryYear = 1,
    skEveryMonth = 2,
    skEveryDay = 3,
    skEveryHour = 4,
    skDateTime = 5,
    skTimeInDays = 6,
};

// A window of the screen that shows its frames within a date, time and weekday window.
class TRdfTask : public TRdfObject {
public:
    TRdfTask();

    uint8_t TaskKind = tkPictures;
    uint8_t ScheduleKind = skAlways;
    TRdfTime StartTime;
    TRdfTime EndTime;
    TRdfDate StartDate;
    TRdfDate EndDate;
    uint8_t Weekdays = 127;  // bit 0 Sunday ... bit 6 Saturday
    TRdfFrameList Frames;
    bool Disabled = false;
    uint8_t Priority = 1;  // 0 low, 1 normal, 2 high
    uint16_t GapX = 50;
    uint16_t GapXUnit = 0;  // 0 percent of the width, 1 pixels
    uint8_t MarginLeft = 0;
    uint8_t MarginTop = 0;
    uint8_t MarginRight = 0;
    uint8_t MarginBottom = 0;
    uint32_t BorderWidth = 0;
    uint32_t BorderColor = 0;
    uint8_t ScrollDirection = 0;  // 0 left, 1 up
    uint16_t GapY = 50;
    uint16_t GapYUnit = 0;

    // What keeps the run window from being one the sign can follow, for the schedule kind's
    // fields: a start or end date that does not exist, or (for the kinds with a year) an
    // end before its start; the other kinds may run over the year's, month's or day's end.
    enum TWindowFault { wfNone, wfStartDate, wfEndDate, wfEndBeforeStart };
    TWindowFault WindowFault() const;
    // The fault told the user, naming the field: "The Start date (day 31, month 2, year
    // 2000) does not exist."; empty for none.
    std::string WindowFaultText() const;

    int32_t GetClientLeft() const;
    int32_t GetClientTop() const;
    int32_t GetClientWidth() const;
    int32_t GetClientHeight() const;

    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
};

// A task that plays its child tasks in turn.
class TRdfSequence : public TRdfTask {};

// Node kind of an object: 3 sequence, 1 task, 2 frame, 0 anything else (the root).
enum TRdfNodeKind : uint16_t { nkRoot = 0, nkTask = 1, nkFrame = 2, nkSequence = 3 };
TRdfNodeKind GetRdfObjectKind(const TRdfObject* object);

// A length-prefixed (u16) name or path of the schedule file; an empty one reads as "".
std::string ReadRdfString(platform::Stream& stream);
