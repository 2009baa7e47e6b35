/*
 * Plays a sign schedule inside a preview widget. TAdvPreview draws the sign's screen area and
 * builds one TRdfPreview player for each shown task, sequence or frame, placing it by scaling the
 * task's rectangle into that screen area. Each player runs on a QTimer: every tick calls Step,
 * which finds the current task and frame and then either plays an animation frame or runs an entry
 * effect, a pause and an exit effect in turn, setting the next delay from what the step returned.
 * A player keeps the screen bitmap it paints, the picture the next effect moves toward, and a
 * loaded GIF and text source that it reuses while their path and options stay the same. The
 * owner's update count and pause flag hold back steps, and a step that throws stops its player.
 */
#include "signsoft/editors/rdf_preview.h"

#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>

#include "platform/core/file_time.h"
#include "platform/io/synchronize.h"
#include "platform/core/exception.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/qv_image.h"
#include "signsoft/editors/rdf_text_source.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::COLORREF;
using platform::Rect;

namespace {

constexpr COLORREF kPlayerColor = 0x808080;   // RGB 128, 128, 128
// Fills the scaled sign area in TAdvPreview::Paint.
constexpr COLORREF kScreenColor = 0x808080;
constexpr COLORREF kControlColor = 0x8000000F;  // button face

// One byte per field below the hours, so numeric order is clock order; e.g. 10:05:30 gives 30 +
// 256*5 + 65536*10 = 656670.
uint32_t TimeValue(const TRdfTime& t) { return t.Second + 256u * t.Minute + 65536u * t.Hour; }
// Day in the low byte and month in the next, so masking with 0xFF keeps the day only and 0xFFFF
// keeps day and month.
uint32_t DateValue(const TRdfDate& d) { return d.Day + 256u * d.Month + 65536u * d.Year; }
uint32_t DateValue(int year, int month, int day) { return uint32_t(day) + 256u * uint32_t(month) + 65536u * uint32_t(year); }

// Copies src centred onto dst (either may be the larger).
void CopyCentred(Bitmap& dst, const Bitmap& src) {
    platform::DeviceContext dc(dst);
    dc.BitBlt((dst.Width() - src.Width()) / 2, (dst.Height() - src.Height()) / 2, src.Width(), src.Height(), src, 0, 0);
}

// A picture in the sign's colours, 24 bits.
Bitmap ToSignPicture(const Bitmap& picture) {
    Bitmap b = picture.BitsPerPixel() == 24 ? picture : picture.ConvertTo(24);
    ToSignPixels(b);
    return b;
}

// Only these two kinds load their text as a strip and give their frames a scroll distance.
bool IsStrip(const TRdfTask& t) { return t.TaskKind == tkTextScrollLeft || t.TaskKind == tkTextScrollUp; }

// The frames of a task; a file may have put other nodes among them, which do not play.
int FrameCountOf(const TRdfNode& task) {
    return static_cast<int>(std::count_if(task.Children().begin(), task.Children().end(),
                                          [](const auto& c) { return c->Kind() == nkFrame; }));
}

// The index counts frames only; e.g. index 1 over children frame, text, frame returns the third
// child. Returns null when there are too few frames.
TRdfNode* FrameAt(const TRdfNode& task, int index) {
    for (const auto& c : task.Children())
        if (c->Kind() == nkFrame && index-- == 0) return c.get();
    return nullptr;
}

}  // namespace

// ---- run windows

bool TaskActiveNow(const TRdfTask& task, double now) {
    // Decides whether a task's schedule window covers the moment now, checking the date, the time
    // and the weekday.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    platform::DecodeDate(now, year, month, day);
    platform::DecodeTime(now, hour, minute, second, ms);
    const uint32_t today = DateValue(year, month, day);
    const uint32_t time = uint32_t(second) + 256u * uint32_t(minute) + 65536u * uint32_t(hour);
    // Bit 0 of Weekdays stands for DayOfWeek 1; e.g. DayOfWeek 3 tests the value 4.
    const bool weekday = task.Weekdays & (1u << (platform::DayOfWeek(now) - 1));

    if (task.ScheduleKind == skDateTime) {
        // Date sits above the 24-bit time, so the window runs inclusively from the start date and
        // time to the end date and time, across days.
        const uint64_t at = uint64_t(today) << 24 | time;
        const uint64_t from = uint64_t(DateValue(task.StartDate)) << 24 | TimeValue(task.StartTime);
        const uint64_t to = uint64_t(DateValue(task.EndDate)) << 24 | TimeValue(task.EndTime);
        return from <= at && at <= to && weekday;
    }
    uint32_t dateMask = 0;
    // Every year compares day and month, every month the day only, time-in-days the whole date;
    // other kinds mask to 0, so any date passes.
    switch (task.ScheduleKind) {
        case skEveryYear: dateMask = 0xFFFF; break;
        case skEveryMonth: dateMask = 0xFF; break;
        case skTimeInDays: dateMask = 0x7FFFFFFF; break;
        default: dateMask = 0; break;
    }
    const uint32_t d = today & dateMask;
    if (d < (DateValue(task.StartDate) & dateMask) || d > (DateValue(task.EndDate) & dateMask)) return false;
    // Always masks the time to 0, so every time passes; every hour keeps minutes and seconds;
    // other kinds also keep the hour.
    const uint32_t timeMask = task.ScheduleKind == skAlways ? 0 : task.ScheduleKind == skEveryHour ? 0xFFFF : 0xFFFFFF;
    const uint32_t s = TimeValue(task.StartTime) & timeMask, e = TimeValue(task.EndTime) & timeMask, n = time & timeMask;
    // An end before the start wraps past midnight (or the hour); e.g. 22:00 to 02:00 accepts 23:00
    // and 01:00 but not 12:00. The date check never wraps.
    const bool inTime = e < s ? (n >= s || n <= e) : (s <= n && n <= e);
    return inTime && weekday;
}

bool TaskActiveNow(const TRdfTask& task) { return TaskActiveNow(task, platform::NowDateTime()); }

// ---- TRdfPreview

TRdfPreview::TRdfPreview(TAdvPreview& owner, TRdfNode* node, bool ranked)
    : CustomDrawnWidget(&owner), owner_(owner), node_(node), ranked_(ranked), timer_(new QTimer(this)) {
    setFocusPolicy(Qt::NoFocus);
    // Each timeout runs one step, and the interval that step sets decides when the next tick
    // comes.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (paused_ || owner_.IsUpdating()) return;
        Step();
    });
}

TRdfPreview::~TRdfPreview() = default;

// A frame node plays within its parent, a task plays itself, and a sequence plays the member at
// memberIndex_, or null past the end.
TRdfNode* TRdfPreview::CurrentTask() const {
    if (!node_) return nullptr;
    switch (node_->Kind()) {
        case nkFrame: return node_->Parent();
        case nkTask: return node_;
        case nkSequence:
            return memberIndex_ < static_cast<int>(node_->Count()) ? node_->Child(static_cast<size_t>(memberIndex_))
                                                                    : nullptr;
        default: return nullptr;
    }
}

// A frame node is its own only frame; otherwise the frameIndex_th frame, and only when the current
// task is a task node.
TRdfNode* TRdfPreview::CurrentFrame() const {
    if (!node_) return nullptr;
    if (node_->Kind() == nkFrame) return node_;
    TRdfNode* task = CurrentTask();
    return task && task->Kind() == nkTask ? FrameAt(*task, frameIndex_) : nullptr;
}

platform::Size TRdfPreview::ClientSize(const TRdfNode& task) const {
    const auto* t = task.As<TRdfTask>();
    if (!t) return {1, 1};
    // Sizes below 1 become 1 so a bitmap can always be made; e.g. width 0 and height 32 give 1 x
    // 32.
    const platform::Size size{std::max(t->GetClientWidth(), 1), std::max(t->GetClientHeight(), 1)};
    // A file may name any size; the pictures of an area beyond the raster's limits are not made.
    if (!FitsRaster(size.cx, size.cy)) throw platform::Exception(RasterLimitMessage());
    return size;
}

void TRdfPreview::SetInterval(int ms) {
    // A delay of zero or less stops the timer. A positive one starts it again only while unpaused,
    // so a paused player never ticks.
    interval_ = std::max(ms, 0);
    if (interval_ > 0 && !paused_)
        timer_->start(interval_);
    else
        timer_->stop();
}

void TRdfPreview::Restart() {
    // Goes back to the first frame of the first member. Clearing gifPath_ makes the next animation
    // step reload its GIF.
    frameIndex_ = 0;
    memberIndex_ = 0;
    phase_ = phNone;
    position_ = 0;
    gifPath_.clear();
    if (!node_) {
        frameCount_ = 0;
        SetInterval(0);
        return;
    }
    TRdfNode* task = CurrentTask();
    // A frame node plays just one frame; a missing task has none.
    frameCount_ = node_->Kind() == nkFrame ? 1 : task ? FrameCountOf(*task) : 0;
    try {
        const platform::Size size = task ? ClientSize(*task) : platform::Size{1, 1};
        screen_ = MakeScreenBitmap(size.cx, size.cy);
    } catch (const std::exception&) {
        // An area beyond the raster limits leaves a 1 x 1 screen and stops the player, so it shows
        // only its background.
        screen_ = MakeScreenBitmap(1, 1);
        StopPlaying();  // as a step that fails
        Invalidate();
        return;
    }
    SetInterval(10);
    Invalidate();
}

void TRdfPreview::Clear() {
    // Steps run on this thread only: none can run while the screen is cleared.
    screen_ = MakeScreenBitmap(screen_.Width(), screen_.Height());
    Invalidate();
}

// Replays the current frame from its entry without moving the frame or member index.
void TRdfPreview::RestartFrame() {
    Clear();
    phase_ = phNone;
    position_ = 0;
    SetInterval(node_ ? 10 : 0);
}

void TRdfPreview::SetPaused(bool paused) {
    // The phase reset means that on resume the frame plays again from its entry; the timer stays
    // stopped while paused.
    paused_ = paused;
    phase_ = phNone;
    position_ = 0;
    // A step runs on this thread only, so none is running now (busy_ is clear).
    SetInterval(node_ ? 10 : 0);
}

void TRdfPreview::StopPlaying() {
    // With node_ null, Step returns at once, CurrentTask is null and Paint only fills the
    // background.
    node_ = nullptr;
    frameCount_ = 0;
    phase_ = phNone;
    position_ = 0;
    SetInterval(0);
}

bool TRdfPreview::MayShow(const TRdfNode* taskNode) const {
    const auto* task = taskNode ? taskNode->As<TRdfTask>() : nullptr;
    if (!task) return false;
    // An unranked player shows every task. In a ranked player a disabled task is hidden, a task
    // outside a sequence is shown, and a sequence member gives way to another member of strictly
    // higher priority that is active now; e.g. active members of priority 2 and 5 hide the 2,
    // while equal priorities hide neither.
    if (!ranked_) return true;
    if (task->Disabled) return false;
    const TRdfNode* parent = taskNode->Parent();
    if (!parent || parent->Kind() != nkSequence) return true;
    for (const auto& member : parent->Children()) {
        if (member.get() == taskNode) continue;
        const auto* other = member->As<TRdfTask>();
        // A disabled member never plays, so it cannot take the place of another.
        if (other && !other->Disabled && other->Priority > task->Priority && TaskActiveNow(*other)) return false;
    }
    return true;
}

void TRdfPreview::ShowSize(int width, int height) {
    // Reports a size only when the owner has a size callback.
    if (owner_.OnSizeLabel) owner_.OnSizeLabel("Size: " + std::to_string(width) + " x " + std::to_string(height));
}

void TRdfPreview::Step() {
    // busy_ blocks a nested step while the hold exists; the hold is released before Invalidate,
    // also after a failure.
    if (paused_ || busy_ || !node_ || owner_.IsUpdating()) return;
    std::optional<TFlagHold> busy(std::in_place, busy_);
    try {
        TRdfNode* task = CurrentTask();
        TRdfNode* frame = CurrentFrame();
        int interval = 0;
        if (!task) {
            interval = 0;
        } else if (!frame) {
            // A task without frames shows nothing; a sequence goes on to its next member.
            if (node_->Kind() == nkSequence) NextFrame();
            // A sequence skips a frameless member every 10 ms; a lone frameless task stops the
            // timer.
            interval = node_->Kind() == nkSequence ? 10 : 0;
        } else if (task->As<TRdfTask>()->TaskKind == tkAnimation) {
            interval = StepAnimation(*task, *frame);
        } else {
            // A frame goes through entry, pause and exit. Each step function sets position_
            // negative when its phase is done; the phase then moves on through ++phase_, which
            // relies on that enum order, and after the exit comes the next frame.
            if (phase_ == phNone) {
                phase_ = phEntry;
                position_ = 0;
            }
            switch (phase_) {
                case phEntry: interval = StepEntry(*task, *frame); break;
                case phPause: interval = StepPause(*task, *frame); break;
                default: interval = StepExit(*task, *frame); break;
            }
            if (position_ < 0) {
                if (phase_ == phExit) {
                    NextFrame();
                } else {
                    ++phase_;
                    position_ = 0;
                }
            }
        }
        // An interval of 0, as from a still animation frame or a missing task, stops the timer.
        SetInterval(interval);
    } catch (const std::exception&) {
        // Any failure while loading a picture, text or GIF, or with an oversize area, stops the
        // player.
        StopPlaying();
    }
    busy.reset();
    Invalidate();
}

// A frame node stays on its frame and replays it. Otherwise the frame index wraps to 0; in a
// sequence the member moves on modulo the count, e.g. member 2 of 3 goes to 0, and gets a fresh
// screen of its own size and a reloaded GIF. A lone task keeps its screen when it wraps.
void TRdfPreview::NextFrame() {
    phase_ = phNone;
    position_ = 0;
    if (node_->Kind() == nkFrame) return;
    if (++frameIndex_ < frameCount_) return;
    frameIndex_ = 0;
    if (node_->Kind() == nkSequence && node_->Count() > 0) {
        memberIndex_ = (memberIndex_ + 1) % static_cast<int>(node_->Count());
        TRdfNode* member = CurrentTask();
        frameCount_ = member ? FrameCountOf(*member) : 0;
        // May throw for an oversize member; Step catches it and stops the player.
        const platform::Size size = member ? ClientSize(*member) : platform::Size{1, 1};
        screen_ = MakeScreenBitmap(size.cx, size.cy);
        gifPath_.clear();
    }
}

int TRdfPreview::StepAnimation(TRdfNode& task, TRdfNode& frame) {
    const auto& t = *task.As<TRdfTask>();
    const auto& f = *frame.As<TRdfFrame>();
    const std::string path = owner_.Schedule().Sources().GetMessagePath(t.SourceFile, false, 0);
    // The GIF loads again only when none is loaded or the task's source path has changed.
    if (!gif_ || path != gifPath_) {
        gif_ = std::make_unique<TGif89a>();
        gif_->FrameDataInMemory = true;
        if (!gif_->LoadFromFile(path)) throw platform::Exception(gif_->FileFailure());
        gif_->BackgroundColor = 0;
        gifCanvas_ = MakeScreenBitmap(gif_->GetWidth(), gif_->GetHeight());
        gifPath_ = path;
        // -1 marks an empty canvas, so nothing is disposed before the first draw.
        gifShown_ = -1;
    }
    // PageIndex is clamped to the GIF's frames; e.g. PageIndex 7 with 5 frames shows frame 4.
    const int index = std::clamp(int(f.PageIndex), 0, std::max(gif_->FrameCount() - 1, 0));
    const bool still = node_->Kind() == nkFrame;
    // A frame node renders its one frame whole. Playing disposes the frame shown last and then
    // draws the next, so GIF frames build on the same canvas.
    if (still) {
        gif_->RenderFrame(index, gifCanvas_);
    } else {
        if (gifShown_ >= 0) gif_->DisposeFrame(gifShown_, gifCanvas_);
        gif_->DrawFrame(index, gifCanvas_);
        gifShown_ = index;
    }
    // A hidden task keeps its last screen but still moves through its frames.
    if (MayShow(&task)) {
        const platform::Size size = ClientSize(task);
        screen_ = MakeScreenBitmap(size.cx, size.cy);
        CopyCentred(screen_, ToSignPicture(gifCanvas_));
    }
    ShowSize(gif_->GetWidth(), gif_->GetHeight());
    // A still frame stops the timer; a playing one moves on and waits the frame's Duration.
    if (still) return 0;
    NextFrame();
    return f.Duration;
}

// Builds next_, the picture the entry effect moves toward, and sets stripDistance_ and pageColor_
// for the effect and for the exit.
void TRdfPreview::LoadFramePicture(TRdfNode& task, TRdfNode& frame) {
    const auto& t = *task.As<TRdfTask>();
    const auto& f = *frame.As<TRdfFrame>();
    TRdfSources& sources = owner_.Schedule().Sources();
    const platform::Size client = ClientSize(task);
    stripDistance_ = 0;
    // Pictures are centred on black, so an exit later blanks to black.
    if (f.FrameKind == fkPicture || t.TaskKind == tkPictures) {
        TQVImage image;
        image.SetPicture(sources.GetMessagePath(f.SourceFile, false, 0));
        const Bitmap picture = ToSignPicture(image.Bitmap());
        pageColor_ = 0;
        next_ = MakeScreenBitmap(client.cx, client.cy);
        CopyCentred(next_, picture);
        ShowSize(picture.Width(), picture.Height());
        return;
    }
    const bool strip = IsStrip(t);
    // Upward scrolling takes its gap from the Y settings and the task height, sideways scrolling
    // from the X settings and the width.
    const int direction = t.TaskKind == tkTextScrollUp ? 1 : 0;
    const int gap = direction ? StripGapPixels(t.GapY, t.GapYUnit, t.Height) : StripGapPixels(t.GapX, t.GapXUnit, t.Width);
    TRdfTextSource& text = TextSource(sources.GetMessagePath(t.SourceFile, strip, t.ScrollDirection), strip, direction, gap);
    const Bitmap page = text.RenderPage(f.PageIndex);
    pageColor_ = ToSignPixel(text.PageColor());
    if (!strip) {
        next_ = MakeScreenBitmap(client.cx, client.cy, pageColor_);
        CopyCentred(next_, page);
        ShowSize(text.Width(), text.Height());
        return;
    }
    // A piece of a strip enters whole from the edge the strip moves from: it is kept at the
    // start of the picture the slide takes its columns (or rows) from.
    platform::DeviceContext dc;
    if (direction == 0) {
        stripDistance_ = std::max(text.PageWidth(f.PageIndex), 1);
        // e.g. client 96 wide with a piece 300 wide: next_ is 300 wide and the effect gets a
        // distance of 300.
        next_ = MakeScreenBitmap(std::max(client.cx, stripDistance_), client.cy, pageColor_);
        dc.SelectBitmap(&next_);
        dc.BitBlt(0, (client.cy - page.Height()) / 2, stripDistance_, page.Height(), page, 0, 0);
        ShowSize(stripDistance_, t.Height);
    } else {
        stripDistance_ = std::max(text.PageHeight(f.PageIndex), 1);
        next_ = MakeScreenBitmap(client.cx, std::max(client.cy, stripDistance_), pageColor_);
        dc.SelectBitmap(&next_);
        dc.BitBlt((client.cx - page.Width()) / 2, 0, page.Width(), stripDistance_, page, 0, 0);
        ShowSize(t.Width, stripDistance_);
    }
}

TRdfTextSource& TRdfPreview::TextSource(const std::string& path, bool strip, int direction, int gap) {
    // Any change in path, strip flag, direction or gap loads a new source.
    const std::string key = path + "|" + std::to_string(strip) + "|" + std::to_string(direction) + "|" + std::to_string(gap);
    if (!text_ || key != textKey_) {
        text_ = std::make_unique<TRdfTextSource>();
        // Cleared before Load, so a Load that throws leaves a key that matches nothing and the
        // next call loads again.
        textKey_.clear();
        text_->Load(path, strip, direction, gap);
        textKey_ = key;
    }
    return *text_;
}

int TRdfPreview::RunEffect(TRdfNode& task, const TRdfMethod& method, bool exit, int distance) {
    // The effect is chosen at the start of a phase only: immediate for a hidden task, a random
    // choice for auto. effectInUse_ keeps the choice for the pause step.
    if (position_ == 0) {
        int kind = method.Kind;
        int direction = MapEffectDirection(method.Param);
        if (!MayShow(&task))
            kind = ekImmediate;
        else if (kind == ekAuto)
            ChooseAutoEffect(exit, owner_.Random(), kind, direction);
        effectInUse_ = kind;
        effect_.Start(kind, GetSpeedLevel(method.Speed), direction, distance, owner_.Random());
    }
    // Each step moves screen_ toward next_; Step ends the phase when the copied position is
    // negative.
    const int interval = effect_.Step(screen_, next_);
    position_ = effect_.Position();
    return interval;
}

int TRdfPreview::StepEntry(TRdfNode& task, TRdfNode& frame) {
    if (position_ == 0) {
        // method_ keeps the entry method for the pause and exit steps of this frame.
        method_ = frame.As<TRdfFrame>()->EntryMethod;
        LoadFramePicture(task, frame);
    }
    return RunEffect(task, method_, false, stripDistance_);
}

int TRdfPreview::StepPause(TRdfNode& task, TRdfNode& frame) {
    const int32_t pause = frame.As<TRdfFrame>()->Duration;
    const int level = GetSpeedLevel(method_.Speed);
    if (position_ == 0) {
        // picture_ is what the pause shows and what non-moving exits keep.
        picture_ = screen_;  // the picture as the entry left it
        // Only flash and twinkle entries count pause steps; any other effect pauses in one step.
        pauseSteps_ = effectInUse_ == ekFlash     ? FlashToggles(pause, level)
                      : effectInUse_ == ekTwinkle ? TwinkleSteps(pause, level)
                                                  : 0;
    }
    // A hidden task ends its pause at once.
    if (!MayShow(&task)) {
        position_ = -1;
        return 10;
    }
    auto advance = [&] {
        ++position_;
        if (pauseSteps_ >= 0 && position_ >= pauseSteps_) position_ = -1;
    };
    if (effectInUse_ == ekFlash) {
        // Even positions show the picture and odd ones a blank; e.g. positions 0, 1 and 2 show
        // picture, blank, picture.
        screen_ = position_ % 2 == 0 ? picture_ : MakeScreenBitmap(picture_.Width(), picture_.Height());
        advance();
        return FlashInterval(level);
    }
    if (effectInUse_ == ekTwinkle) {
        DrawTwinkle(screen_, picture_, position_);
        advance();
        return TwinkleInterval(level);
    }
    screen_ = picture_;
    position_ = -1;
    // Waits the frame's Duration, at least 10 ms; e.g. 3 waits 10 and 2000 waits 2000.
    return pause < 10 ? 10 : pause;
}

int TRdfPreview::StepExit(TRdfNode& task, TRdfNode& frame) {
    const auto& f = *frame.As<TRdfFrame>();
    if (position_ == 0) {
        // ekAsMethodIn repeats the entry method on the way out.
        method_ = f.ExitMethod.Kind == ekAsMethodIn ? f.EntryMethod : f.ExitMethod;
        const platform::Size client = ClientSize(task);
        // The exit moves toward a blank in the page colour.
        next_ = MakeScreenBitmap(client.cx, client.cy, pageColor_);
        switch (method_.Kind) {
            // These exits keep the picture and end at once; immediate blanks the screen at once;
            // every other kind runs as an effect with distance 0.
            case ekNone:
            case ekTwinkle:
            case ekFlash:
                screen_ = picture_;
                position_ = -1;
                return 10;
            case ekImmediate:
                screen_ = MakeScreenBitmap(client.cx, client.cy);
                position_ = -1;
                return 10;
            default: break;
        }
    }
    return RunEffect(task, method_, true, 0);
}

void TRdfPreview::Paint(platform::DeviceContext& dc, const Rect&) {
    const Rect all = ClientRect();
    // The whole widget is grey first, so a player without a task shows only grey.
    dc.FillRect(all, platform::Brush::SolidColor(kPlayerColor));
    TRdfNode* task = CurrentTask();
    if (!task || !task->As<TRdfTask>()) return;
    Rect area = all;
    // A sequence paints black and places its member by the member's rectangle relative to its own,
    // both scaled by the owner.
    if (node_->Kind() == nkSequence) {
        dc.FillRect(all, platform::Brush::SolidColor(0));
        const Rect own = owner_.TaskRect(*node_->Data);
        const Rect member = owner_.TaskRect(*task->Data);
        area = member.Offset(-own.left, -own.top);
    }
    if (node_->Kind() == nkFrame) {
        dc.StretchBlt(area.left, area.top, area.Width(), area.Height(), screen_, 0, 0, screen_.Width(), screen_.Height());
        return;
    }
    if (!MayShow(task)) return;
    const TRdfTask& t = *task->As<TRdfTask>();
    // The border colour fills the area, the margins inset it to a black rectangle, and the border
    // width insets it again; e.g. an area 100 wide with margins of 2 and a border of 3 leaves 90
    // pixels for the screen.
    dc.FillRect(area, platform::Brush::SolidColor(ColorToRGB(t.BorderColor)));
    const Rect inner{area.left + t.MarginLeft, area.top + t.MarginTop, area.right - t.MarginRight,
                     area.bottom - t.MarginBottom};
    if (inner.IsEmpty()) return;
    dc.FillRect(inner, platform::Brush::SolidColor(0));
    // Clamped before the cast so a huge unsigned width cannot turn negative.
    const int margin = static_cast<int>(std::min<uint32_t>(t.BorderWidth, 0xFFFF));
    const Rect client{inner.left + margin, inner.top + margin, inner.right - margin, inner.bottom - margin};
    if (client.IsEmpty()) return;
    dc.StretchBlt(client.left, client.top, client.Width(), client.Height(), screen_, 0, 0, screen_.Width(), screen_.Height());
}

platform::LRESULT TRdfPreview::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    // A double-click goes to the owner's callback when one is set; other messages get the default
    // handling.
    if (message == platform::WM_LBUTTONDBLCLK && owner_.OnDblClick) {
        owner_.OnDblClick();
        return 0;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}

// ---- TAdvPreview

TAdvPreview::TAdvPreview(TRdfSchedule& schedule, QWidget* parent) : CustomDrawnWidget(parent), schedule_(schedule) {
    setFocusPolicy(Qt::NoFocus);
}

TAdvPreview::~TAdvPreview() { ClearPlayers(); }

// At least 1, so the scaling below never divides by zero.
int TAdvPreview::ScreenWidth() const { return std::max(schedule_.Root().Data->Width, 1); }
int TAdvPreview::ScreenHeight() const { return std::max(schedule_.Root().Data->Height, 1); }

// The largest rectangle with the sign's aspect ratio that fits, centred, one pixel in and at least
// 2 pixels each way; e.g. 400 x 300 for a 192 x 64 sign gives h = 133 and the rectangle 1, 84 to
// 400, 216. The products are 64-bit so they cannot overflow.
Rect TAdvPreview::ScreenRect(int width, int height, int sw, int sh) {
    sw = std::max(sw, 1);
    sh = std::max(sh, 1);
    int w = width;
    int h = static_cast<int>(int64_t(sh) * width / sw);
    if (h > height) {
        w = static_cast<int>(int64_t(sw) * height / sh);
        h = height;
    }
    w = std::max(w, 2);
    h = std::max(h, 2);
    const int left = (width - w) / 2 + 1, top = (height - h) / 2 + 1;
    return {left, top, left + w - 1, top + h - 1};
}

Rect TAdvPreview::ScreenRect() const { return ScreenRect(width(), height(), ScreenWidth(), ScreenHeight()); }

// Scales the task's place from sign pixels into ScreenRect with integer division; e.g. Left 96 on
// a sign 192 wide in a screen 400 wide lies 200 pixels in. Width and height are at least 1.
Rect TAdvPreview::TaskRect(const TRdfObject& task) const {
    const Rect s = ScreenRect();
    const int64_t sw = ScreenWidth(), sh = ScreenHeight();
    const int left = s.left + static_cast<int>(task.Left * int64_t(s.Width()) / sw);
    const int top = s.top + static_cast<int>(task.Top * int64_t(s.Height()) / sh);
    const int w = std::max(1, static_cast<int>(task.Width * int64_t(s.Width()) / sw));
    const int h = std::max(1, static_cast<int>(task.Height * int64_t(s.Height()) / sh));
    return {left, top, left + w, top + h};
}

void TAdvPreview::ClearPlayers() {
    // The players are owned through raw pointers and freed only here, which the destructor also
    // calls.
    for (TRdfPreview* p : players_) delete p;
    players_.clear();
}

// Skipped while updating. Without a selection callback or selection, the whole root plays.
void TAdvPreview::Rebuild() {
    if (IsUpdating()) return;
    TRdfNode* selected = SelectedNode ? SelectedNode() : nullptr;
    if (!selected) selected = &schedule_.Root();
    ClearPlayers();
    auto add = [&](TRdfNode* node, const TRdfObject& place, bool ranked) {
        auto* player = new TRdfPreview(*this, node, ranked);
        const Rect r = TaskRect(place);
        player->setGeometry(r.left, r.top, r.Width(), r.Height());
        players_.push_back(player);
        // Set before Restart so that Restart's 10 ms start does not run a paused player.
        player->SetPaused(paused_);
        player->show();
        player->Restart();
    };
    // Each task child of the root gets a player, ranked when the root has several children or the
    // child is a sequence.
    if (selected->Kind() == nkRoot) {
        const bool several = selected->Count() > 1;
        for (const auto& child : selected->Children())
            if (child->As<TRdfTask>()) add(child.get(), *child->Data, several || child->Kind() == nkSequence);
    } else if (selected->Kind() == nkFrame) {
        // A frame that a file put outside a task has no area to play in.
        if (selected->Parent() && selected->Parent()->Kind() == nkTask) add(selected, *selected->Parent()->Data, false);
    } else {
        // A single task is unranked, so it shows even when disabled; a sequence is ranked.
        add(selected, *selected->Data, selected->Kind() == nkSequence);
    }
    Invalidate();
}

void TAdvPreview::SetPaused(bool paused) {
    // The send job pauses the preview from its worker: the players belong to this thread.
    if (QThread::currentThread() != thread()) {
        platform::Synchronize([this, paused] { SetPaused(paused); });
        return;
    }
    paused_ = paused;
    for (TRdfPreview* p : players_) p->SetPaused(paused);
}

void TAdvPreview::RestartAll() {
    for (TRdfPreview* p : players_) p->RestartFrame();
}

// Updates nest: while the count is above zero, steps and Rebuild are skipped. EndUpdate never goes
// below zero and does not rebuild.
void TAdvPreview::BeginUpdate() { ++updating_; }

void TAdvPreview::EndUpdate() {
    if (updating_ > 0) --updating_;
}

void TAdvPreview::Paint(platform::DeviceContext& dc, const Rect&) {
    // The control colour surrounds the grey sign area.
    dc.FillRect(ClientRect(), platform::Brush::SolidColor(ColorToRGB(kControlColor)));
    dc.FillRect(ScreenRect(), platform::Brush::SolidColor(kScreenColor));
}

void TAdvPreview::resizeEvent(QResizeEvent* event) {
    CustomDrawnWidget::resizeEvent(event);
    // The players' rectangles depend on the widget size, so a resize makes new players and
    // playback starts over.
    Rebuild();
}

platform::LRESULT TAdvPreview::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    if (message == platform::WM_LBUTTONDBLCLK && OnDblClick) {
        OnDblClick();
        return 0;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}
