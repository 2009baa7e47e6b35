/*
 * Tests the schedule preview. TAdvPreview turns the selected node into one TRdfPreview player per
 * shown item, and each player steps through a frame's entry, pause and exit phases, giving an
 * interval for each step. The Preview fixture owns an isolated environment, a schedule and a 256 x
 * 64 preview. The preview's selection callback reads `selected`, so a test sets that field and
 * calls Rebuild to choose what plays. Tests call Step directly and read Phase, Interval,
 * FrameIndex and ScreenBitmap after each call. The captured size label shows what each step
 * reported.
 */
#include "signsoft/editors/rdf_preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <thread>

#include "platform/io/synchronize.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/editors/tests/rdf_test_support.h"

using platform::Bitmap;
using platform::Rect;
using namespace rdftest;

namespace {

// A schedule with its preview, 256 x 64 pixels, showing what `selected` names.
struct Preview {
    // Declared first so the registry, folders and pinned font are in place before the schedule and
    // preview are built. Members are destroyed in reverse order, so the environment is restored
    // after both are gone.
    Environment env;
    TRdfSchedule schedule;
    // The preview is built from a reference to `schedule`, so `schedule` must be declared above
    // it.
    TAdvPreview preview{schedule};
    TRdfNode* selected = nullptr;

    Preview() {
        preview.resize(256, 64);
        // Rebuild asks this callback what to play. A test changes `selected` and then rebuilds; a
        // null selection plays the root's top-level items.
        preview.SelectedNode = [this] { return selected; };
        // Seeds the preview's random source with a fixed value so that runs repeat.
        preview.Random().Seed(1);
        preview.OnSizeLabel = [this](const std::string& s) { sizeLabel = s; };
    }
    TRdfNode& Root() { return schedule.Root(); }
    // An image task over the whole screen with one frame per picture.
    TRdfNode* ImageTask(const std::string& name, const std::vector<std::string>& pictures) {
        // AddTask's defaults place the task at (0, 0) with a size of 128 x 32. Tests shrink it
        // through Task() when the picture sizes matter.
        TRdfNode* task = AddTask(Root(), name);
        int i = 0;
        for (const std::string& p : pictures) {
            // Each picture is registered with the schedule's sources before a frame names it, so
            // the player can find it.
            schedule.Sources().AddFile(p, false);
            // The pre-increment numbers the frames from "Frame1".
            AddFrame(*task, "Frame" + std::to_string(++i), p);
        }
        return task;
    }
    TRdfPreview& Only() {
        // EXPECT_EQ records a failure but does not stop the test; the first player is returned
        // anyway.
        EXPECT_EQ(preview.Players().size(), 1u);
        return *preview.Players().front();
    }
    // Steps until the phase changes; the steps taken.
    int StepThroughPhase(TRdfPreview& p, std::vector<int>* intervals = nullptr) {
        // A player that has not started yet counts as being in its entry. The loop therefore runs
        // until the entry ends, not just for the first step that starts it.
        const int phase = p.Phase() == TRdfPreview::phNone ? TRdfPreview::phEntry : p.Phase();
        int steps = 0;
        do {
            p.Step();
            ++steps;
            if (intervals) intervals->push_back(p.Interval());
        } while (p.Phase() == phase && steps < 10000);
        return steps;
    }
    // Written by the OnSizeLabel callback set in the constructor; it holds the label of the last
    // picture shown.
    std::string sizeLabel;
};

bool AllPixels(const Bitmap& b, platform::COLORREF c) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.GetPixel(x, y) != c) return false;
    // An empty bitmap counts as all one colour.
    return true;
}

TEST(TAdvPreview, ScreenRectCentresTheSignKeepingItsProportions) {
    // Each case gives the preview's w x h, the sign's sw x sh and the expected rectangle as left,
    // top, right, bottom. On the 200 x 200 preview the 4:1 sign spans columns 1 to 200 and 49 rows
    // from 76 to 125. On 200 x 40 the 39 rows limit it, giving 159 columns from 21 to 180.
    struct Case {
        int w, h, sw, sh;
        Rect expected;
    } cases[] = {
        {200, 200, 128, 32, {1, 76, 200, 125}},  // 199 x 49 at (1, 76)
        {200, 40, 128, 32, {21, 1, 180, 40}},    // too low: the height decides
        {100, 100, 0, 0, {1, 1, 100, 100}},      // a size of 0 counts as 1
        {1, 1, 128, 32, {1, 1, 2, 2}},           // at least 2 x 2
    };
    for (const Case& c : cases) {
        // Labels a failure with the preview size of its case.
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(TAdvPreview::ScreenRect(c.w, c.h, c.sw, c.sh), c.expected);
    }
}

TEST(TAdvPreview, RebuildMakesOnePlayerPerTopLevelItemAtItsScaledPlace) {
    Preview p;
    TRdfNode* a = AddTask(p.Root(), "A", 0, 0, 64, 32);
    TRdfNode* seq = AddTask(p.Root(), "S", 64, 16, 64, 16, true);
    TRdfNode* member = AddTask(*seq, "M", 64, 16, 32, 16);
    AddFrame(*a, "Frame1");
    p.preview.Rebuild();
    ASSERT_EQ(p.preview.Players().size(), 2u);
    EXPECT_TRUE(p.preview.Players()[0]->Ranked());  // several top-level items
    // The preview is twice the sign's size. A's 64 x 32 at (0, 0) becomes x 1 with width 127, and
    // S at (64, 16) starts at (128, 32). Each width and height comes out one less than twice the
    // task's.
    EXPECT_EQ(p.preview.Players()[0]->geometry(), QRect(1, 1, 127, 63));
    EXPECT_EQ(p.preview.Players()[1]->geometry(), QRect(128, 32, 127, 31));

    // With the frame selected there is a single player. It uses the parent task's rectangle, as
    // the geometry check below shows.
    p.selected = a->Child(0);  // a frame plays at its task's place, unranked
    p.preview.Rebuild();
    EXPECT_EQ(p.Only().Node(), a->Child(0));
    EXPECT_FALSE(p.Only().Ranked());
    EXPECT_EQ(p.Only().geometry(), QRect(1, 1, 127, 63));

    p.selected = seq;
    p.preview.Rebuild();
    // A sequence on its own is ranked, because its members compete by priority; one member chosen
    // alone is not.
    EXPECT_TRUE(p.Only().Ranked());
    p.selected = member;
    p.preview.Rebuild();
    EXPECT_FALSE(p.Only().Ranked());

    // Between BeginUpdate and EndUpdate, Rebuild leaves the players alone, so the member's player
    // survives the change of selection.
    p.preview.BeginUpdate();  // held: nothing happens
    p.selected = nullptr;
    p.preview.Rebuild();
    EXPECT_EQ(p.Only().Node(), member);
    p.preview.EndUpdate();
    p.preview.Rebuild();
    EXPECT_EQ(p.preview.Players().size(), 2u);
}

TEST(TRdfPreview, TaskActiveNowFollowsKindDatesTimesAndWeekDays) {
    // TRdfTime is written second, minute, hour, and TRdfDate day, month, year: {0, 0, 22} is
    // 22:00:00 and {31, 12, 2099} is 31 December 2099. Weekdays is a bit set where 127 means all
    // seven days; clearing bit 0 drops Sunday.
    auto task = [](uint8_t kind, TRdfTime start, TRdfTime end, TRdfDate from = {1, 1, 2000}, TRdfDate to = {31, 12, 2099},
                   uint8_t weekdays = 127) {
        TRdfTask t;
        t.ScheduleKind = kind;
        t.StartTime = start;
        t.EndTime = end;
        t.StartDate = from;
        t.EndDate = to;
        t.Weekdays = weekdays;
        return t;
    };
    // 2024-06-02 is a Sunday.
    struct Case {
        const char* name;
        TRdfTask task;
        double at;
        bool active;
    } cases[] = {
        {"every hour 10-20 at 14:15:30", task(skEveryHour, {0, 10, 0}, {58, 20, 0}), At(2024, 6, 3, 14, 15, 30), true},
        {"every hour 10-20 at 14:25", task(skEveryHour, {0, 10, 0}, {58, 20, 0}), At(2024, 6, 3, 14, 25, 0), false},
        {"every hour ends on second 58", task(skEveryHour, {0, 10, 0}, {58, 20, 0}), At(2024, 6, 3, 14, 20, 58), true},
        {"always without Sunday on a Sunday", task(skAlways, {}, {}, {}, {}, 127 & ~1), At(2024, 6, 2, 12, 0, 0), false},
        {"always without Sunday on a Monday", task(skAlways, {}, {}, {}, {}, 127 & ~1), At(2024, 6, 3, 12, 0, 0), true},
        {"every day 22:00-02:00 at 01:00", task(skEveryDay, {0, 0, 22}, {58, 0, 2}), At(2024, 6, 3, 1, 0, 0), true},
        {"every day 22:00-02:00 at 12:00", task(skEveryDay, {0, 0, 22}, {58, 0, 2}), At(2024, 6, 3, 12, 0, 0), false},
        {"every year 1 Dec - 31 Dec", task(skEveryYear, {0, 0, 0}, {58, 59, 23}, {1, 12, 2000}, {31, 12, 2000}),
         At(2031, 12, 24, 9, 0, 0), true},
        {"every year 1 Dec - 31 Dec in June", task(skEveryYear, {0, 0, 0}, {58, 59, 23}, {1, 12, 2000}, {31, 12, 2000}),
         At(2031, 6, 24, 9, 0, 0), false},
        {"every month days 5-9", task(skEveryMonth, {0, 0, 0}, {58, 59, 23}, {5, 1, 2000}, {9, 1, 2000}),
         At(2024, 7, 7, 9, 0, 0), true},
        {"given days 2024-06-01..03 09-10 at 09:30", task(skTimeInDays, {0, 0, 9}, {58, 0, 10}, {1, 6, 2024}, {3, 6, 2024}),
         At(2024, 6, 3, 9, 30, 0), true},
        {"given days 2024-06-01..03 at 2024-06-04", task(skTimeInDays, {0, 0, 9}, {58, 0, 10}, {1, 6, 2024}, {3, 6, 2024}),
         At(2024, 6, 4, 9, 30, 0), false},
        {"date-time span over midnight", task(skDateTime, {0, 0, 22}, {58, 0, 2}, {1, 6, 2024}, {2, 6, 2024}),
         At(2024, 6, 1, 23, 0, 0), true},
        {"date-time span after its end", task(skDateTime, {0, 0, 22}, {58, 0, 2}, {1, 6, 2024}, {2, 6, 2024}),
         At(2024, 6, 2, 2, 1, 0), false},
    };
    // Every hour compares only minute and second, so 14:25 falls outside 10:00–20:58 while
    // 14:20:58 falls inside. Every day wraps past midnight. Every year compares day and month but
    // not the year, so the 2000 dates match in 2031.
    for (const Case& c : cases) EXPECT_EQ(TaskActiveNow(c.task, c.at), c.active) << c.name;
}

TEST(TRdfPreview, InASequenceOnlyTheHighestActivePriorityShows) {
    Preview p;
    ClockAt clock(2024, 6, 3, 12, 0, 0);
    TRdfNode* seq = AddTask(p.Root(), "S", 0, 0, 128, 32, true);
    TRdfNode* normal = AddTask(*seq, "Normal");
    TRdfNode* high = AddTask(*seq, "High");
    // Priority 2 ranks above the default of the other member.
    Task(high).Priority = 2;
    p.selected = seq;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    // While the higher-priority member is active, the other member may not show.
    EXPECT_FALSE(player.MayShow(normal));
    EXPECT_TRUE(player.MayShow(high));

    // An end of 11:00 every day makes the high member inactive at the clock's 12:00, so the normal
    // one may show again.
    Task(high).EndTime = {0, 0, 11};  // the high one is not running now
    Task(high).ScheduleKind = skEveryDay;
    EXPECT_TRUE(player.MayShow(normal));
    Task(high).ScheduleKind = skAlways;
    Task(high).Disabled = true;  // nor is a disabled one
    EXPECT_TRUE(player.MayShow(normal));
    EXPECT_FALSE(player.MayShow(high));

    p.selected = high;  // alone and unranked, it shows whatever its settings
    p.preview.Rebuild();
    EXPECT_TRUE(p.Only().MayShow(high));
}

TEST(TRdfPreview, AnImageFramePlaysEntryPauseAndExitThenTheNext) {
    Preview p;
    const std::string red = p.env.Picture("red.bmp", 8, 4, 0x0000FF);
    const std::string green = p.env.Picture("green.bmp", 200, 40, 0x00FF00);
    TRdfNode* task = p.ImageTask("T", {red, green});
    // The task is 16 x 8, so the 8 x 4 red picture sits centred at columns 4 to 11 and rows 2 to
    // 5. The pixel checks below test both corners and the black just outside them.
    Task(task).Width = 16;
    Task(task).Height = 8;
    TRdfFrame& f1 = Frame(task->Child(0));
    f1.EntryMethod = {ekSlide, 0, edLeft};  // speed byte 0: level 8, 1 pixel every 20 ms
    f1.ExitMethod = {ekImmediate, 0, 0};
    f1.Duration = 1500;
    p.selected = task;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    EXPECT_EQ(player.FrameCount(), 2);

    std::vector<int> intervals;
    // Sliding in from the left moves one pixel per step across the task's 16 columns, giving 16
    // steps of 20 ms each.
    EXPECT_EQ(p.StepThroughPhase(player, &intervals), 16);
    EXPECT_EQ(intervals, std::vector<int>(16, 20));
    EXPECT_EQ(p.sizeLabel, "Size: 8 x 4");
    // The picture is centred on black.
    EXPECT_EQ(player.ScreenBitmap().GetPixel(4, 2), 0x0000FFu);
    EXPECT_EQ(player.ScreenBitmap().GetPixel(3, 2), 0u);
    EXPECT_EQ(player.ScreenBitmap().GetPixel(11, 5), 0x0000FFu);
    EXPECT_EQ(player.ScreenBitmap().GetPixel(12, 6), 0u);

    intervals.clear();
    // The pause is a single step whose interval is the frame's Duration of 1500 ms.
    EXPECT_EQ(p.StepThroughPhase(player, &intervals), 1);
    EXPECT_EQ(intervals, std::vector<int>{1500});
    EXPECT_EQ(player.Phase(), TRdfPreview::phExit);
    player.Step();  // Immediate: black at once, then the next frame
    EXPECT_TRUE(AllPixels(player.ScreenBitmap(), 0));
    EXPECT_EQ(player.FrameIndex(), 1);
    EXPECT_EQ(player.Phase(), TRdfPreview::phNone);

    // Frame 2 (entry and exit 0): a picture larger than the task is cut, centred.
    while (player.Phase() != TRdfPreview::phPause) player.Step();
    // The 200 x 40 green picture is larger than the 16 x 8 task, so its centred cut fills every
    // pixel.
    EXPECT_TRUE(AllPixels(player.ScreenBitmap(), 0x00FF00));
    EXPECT_EQ(p.sizeLabel, "Size: 200 x 40");
    while (player.FrameIndex() == 1) player.Step();
    // After the last frame the player wraps round to frame 0.
    EXPECT_EQ(player.FrameIndex(), 0);  // round again
}

TEST(TRdfPreview, FlashAtButtonFiveWithAThreeSecondPauseTogglesTwelveTimes) {
    Preview p;
    TRdfNode* task = p.ImageTask("T", {p.env.Picture("red.bmp", 4, 4, 0x0000FF)});
    Task(task).Width = 4;
    Task(task).Height = 4;
    Frame(task->Child(0)).EntryMethod = {ekFlash, 0, 0};
    Frame(task->Child(0)).Duration = 3000;
    p.selected = task;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    // The flash entry takes a single step, which the ASSERT confirms by finding the player already
    // in the pause.
    p.StepThroughPhase(player);  // the entry shows the picture at once
    ASSERT_EQ(player.Phase(), TRdfPreview::phPause);
    std::vector<bool> lit;
    std::vector<int> intervals;
    while (player.Phase() == TRdfPreview::phPause) {
        player.Step();
        lit.push_back(player.ScreenBitmap().GetPixel(0, 0) != 0);
        intervals.push_back(player.Interval());
    }
    // A 3000 ms pause at 250 ms per toggle gives 12 steps, starting lit and alternating.
    EXPECT_EQ(lit, (std::vector<bool>{true, false, true, false, true, false, true, false, true, false, true, false}));
    EXPECT_EQ(intervals, std::vector<int>(12, 250));
}

TEST(TRdfPreview, TwinkleBlanksADiagonalInTheUsualPause) {
    Preview p;
    TRdfNode* task = p.ImageTask("T", {p.env.Picture("red.bmp", 16, 4, 0x0000FF)});
    Task(task).Width = 16;
    Task(task).Height = 4;
    Frame(task->Child(0)).EntryMethod = {ekTwinkle, 15, 0};  // button "1": level 0, 26 ms
    Frame(task->Child(0)).Duration = 100;
    p.selected = task;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    // Runs the entry so that the next call measures only the pause.
    p.StepThroughPhase(player);
    std::vector<int> intervals;
    EXPECT_EQ(p.StepThroughPhase(player, &intervals), 4);  // (100 + 25) / 26
    EXPECT_EQ(intervals, std::vector<int>(4, 26));
}

TEST(TRdfPreview, AHiddenTaskRunsItsEffectsAtOnce) {
    Preview p;
    TRdfNode* a = p.ImageTask("A", {p.env.Picture("red.bmp", 4, 4, 0x0000FF)});
    TRdfNode* b = p.ImageTask("B", {p.env.Picture("blue.bmp", 4, 4, 0xFF0000)});
    Task(a).Disabled = true;
    Frame(a->Child(0)).EntryMethod = {ekSlide, 15, 0};
    Frame(a->Child(0)).Duration = 5000;
    (void)b;
    p.preview.Rebuild();  // the root: two ranked players
    // Player 0 belongs to A, the first and disabled task.
    TRdfPreview& player = *p.preview.Players()[0];
    std::vector<int> intervals;
    // Because the task is hidden, its slide entry is replaced by an immediate one lasting a single
    // step. The following pause also takes one 10 ms step instead of 5000 ms.
    EXPECT_EQ(p.StepThroughPhase(player, &intervals), 1);
    EXPECT_EQ(player.EffectInUse(), ekImmediate);
    EXPECT_EQ(p.StepThroughPhase(player, &intervals), 1);
    EXPECT_EQ(intervals, (std::vector<int>{10, 10}));
}

TEST(TRdfPreview, AnAnimationShowsItsFramesAtTheirPauses) {
    Preview p;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    const std::string gif = gifs / "timed.gif";  // 12 x 6, frames red, green, blue at (0, 0)
    TRdfNode* task = AddTask(p.Root(), "Anim", 0, 0, 12, 6);
    Task(task).TaskKind = tkAnimation;
    Task(task).SourceFile = gif;
    p.schedule.Sources().AddFile(gif, false);
    for (int i = 0; i < 3; ++i) {
        TRdfNode* f = AddFrame(*task, "Frame" + std::to_string(i + 1), "", fkAnimation, static_cast<uint16_t>(i));
        // The third frame's Duration is 0, which is why its interval below is 0.
        Frame(f).Duration = i == 2 ? 0 : 120;
    }
    p.selected = task;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    const platform::COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
        // Each step shows the next animation frame, and its colour at (0, 0) is checked against
        // the frame's colour in order.
        player.Step();
        EXPECT_EQ(player.ScreenBitmap().GetPixel(0, 0), colours[i]) << i;
        EXPECT_EQ(player.Interval(), i == 2 ? 0 : 120) << i;  // a pause of 0 stops the timer
    }
    EXPECT_EQ(p.sizeLabel, "Size: 12 x 6");

    // With a single frame chosen, the animation is not played through; the chosen picture stays,
    // with no timer interval.
    p.selected = task->Child(1);  // one frame: drawn still
    p.preview.Rebuild();
    p.Only().Step();
    EXPECT_EQ(p.Only().ScreenBitmap().GetPixel(0, 0), 0x00FF00u);
    EXPECT_EQ(p.Only().Interval(), 0);
}

TEST(TRdfPreview, TextPagesAndStripPiecesComeFromTheMessage) {
    Preview p;
    // The message is laid out on a 60 x 16 page whose background is red.
    const std::string message = p.env.Message("msg.qvt", u"Hello", 60, 16, 0x0000FF);
    TRdfNode* task = AddTask(p.Root(), "Text", 0, 0, 60, 16);
    Task(task).TaskKind = tkTextPages;
    Task(task).SourceFile = message;
    p.schedule.Sources().AddMessage(message, false, 0);
    AddFrame(*task, "Page1", "", fkTextPage, 0);
    Frame(task->Child(0)).EntryMethod = {ekImmediate, 0, 0};
    Frame(task->Child(0)).ExitMethod = {ekSlide, 15, edUp};
    p.selected = task;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    // The entry is immediate, so one step draws the whole page, including its right-most column in
    // the page colour.
    player.Step();
    EXPECT_EQ(p.sizeLabel, "Size: 60 x 16");
    EXPECT_EQ(player.ScreenBitmap().GetPixel(59, 0), 0x0000FFu);  // the page colour
    p.StepThroughPhase(player);  // pause
    while (player.Phase() == TRdfPreview::phExit) player.Step();
    EXPECT_TRUE(AllPixels(player.ScreenBitmap(), 0x0000FF));  // the exit goes to the page colour

    // As a strip rotating left, each piece slides in by its own width.
    Task(task).TaskKind = tkTextScrollLeft;
    // Registers the message again with the strip flag set. The player then loads it as pieces for
    // the left-scrolling task.
    p.schedule.Sources().AddMessage(message, true, 0);
    Frame(task->Child(0)).EntryMethod = {ekSlide, 0, edLeft};
    Frame(task->Child(0)).ExitMethod = {ekNone, 0, 0};
    p.preview.Rebuild();
    TRdfPreview& strip = p.Only();
    TRdfTextSource text;
    // Loads the message separately, the same way, to learn how wide the first piece is.
    text.Load(message, true, 0, 30);  // 50 percent of 60 pixels
    const int piece = text.PageWidth(0);
    ASSERT_GT(piece, 1);
    // The slide entry moves one pixel a step, so it takes as many steps as the piece is wide.
    EXPECT_EQ(p.StepThroughPhase(strip), piece);
    EXPECT_EQ(p.sizeLabel, "Size: " + std::to_string(piece) + " x 16");
}

TEST(TRdfPreview, PaintsTheBorderItsMarginAndThePictureInside) {
    Preview p;
    TRdfNode* task = p.ImageTask("T", {p.env.Picture("red.bmp", 64, 16, 0x0000FF)});
    TRdfTask& t = Task(task);
    t.Width = 64;
    t.Height = 16;
    t.MarginLeft = 3;   // border thickness, in the preview's pixels
    t.MarginTop = 1;
    t.BorderWidth = 2;  // the margin inside it stays black
    t.BorderColor = 0x00FF00;
    Frame(task->Child(0)).EntryMethod = {ekImmediate, 0, 0};
    p.selected = task;
    p.preview.Rebuild();
    TRdfPreview& player = p.Only();
    // The entry is immediate, so one step puts the picture in place before painting.
    player.Step();
    // PaintToBitmap returns the player widget's whole drawing. The checks mask it to 24 bits so
    // any alpha byte is ignored.
    const Bitmap shown = player.PaintToBitmap();
    EXPECT_EQ(shown.GetPixel(0, 0) & 0xFFFFFF, 0x00FF00u);   // border
    // With a 2-pixel border from column 0, column 2 is still border and the black margin starts at
    // column 3.
    EXPECT_EQ(shown.GetPixel(2, 8) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(shown.GetPixel(3, 8) & 0xFFFFFF, 0u);          // margin
    EXPECT_EQ(shown.GetPixel(4, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.GetPixel(5, 8) & 0xFFFFFF, 0x0000FFu);   // the picture
    EXPECT_EQ(shown.GetPixel(shown.Width() - 3, shown.Height() - 3) & 0xFFFFFF, 0x0000FFu);

    t.Disabled = true;  // hidden in a ranked player: the player's grey only
    p.ImageTask("U", {p.env.Picture("blue.bmp", 4, 4, 0xFF0000)});
    p.selected = nullptr;
    p.preview.Rebuild();
    // Adding a second task makes the root's players ranked, so the disabled T's player paints only
    // its grey.
    EXPECT_EQ(p.preview.Players()[0]->PaintToBitmap().GetPixel(10, 8) & 0xFFFFFF, 0x808080u);
}

TEST(TRdfPreview, AStepThatFailsStopsThePlayerUntilTheNextRebuild) {
    Preview p;
    const std::string bad = p.env / "bad.png";
    // The file's content cannot be decoded as a picture, so loading the frame fails on the first
    // step.
    WriteText(bad, "\x89PNG\r\n\x1a\nnot really a picture");
    p.schedule.Sources().AddFile(bad, false);
    TRdfNode* task = AddTask(p.Root(), "T");
    AddFrame(*task, "Frame1", bad);
    p.selected = task;
    p.preview.Rebuild();
    p.Only().Step();
    // A failed step leaves the player with no node and a zero interval, which stops its timer.
    EXPECT_EQ(p.Only().Node(), nullptr);
    EXPECT_EQ(p.Only().Interval(), 0);
    // Rebuilding creates the player afresh, so it takes the task again.
    p.preview.Rebuild();
    EXPECT_EQ(p.Only().Node(), task);
}

// A file may name a screen far larger than any sign: a task whose area the raster cannot
// hold is not played, instead of taking gigabytes for its pictures.
TEST(TRdfPreview, ATaskTooLargeToDrawIsNotPlayed) {
    Preview p;
    // The root is given the same huge size, so the task fits within it yet is still too large to
    // draw.
    p.Root().Data->Width = 5000;
    p.Root().Data->Height = 5000;
    const std::string picture = p.env.Picture("p.bmp", 4, 4, 0x0000FF);
    TRdfNode* huge = p.ImageTask("Huge", {picture});
    huge->Data->Width = 5000;
    huge->Data->Height = 5000;
    p.selected = huge;
    p.preview.Rebuild();
    EXPECT_EQ(p.Only().Node(), nullptr);
    EXPECT_EQ(p.Only().Interval(), 0);
    // No raster was allocated for the task; the screen bitmap stays at a width of at most 1.
    EXPECT_LE(p.Only().ScreenBitmap().Width(), 1);

    // In a sequence the member that cannot be drawn stops the player when its turn comes.
    TRdfNode* sequence = AddTask(p.Root(), "S", 0, 0, 5000, 5000, true);
    // The small member comes first, so the sequence starts normally and only fails once the big
    // member's turn comes.
    TRdfNode* small = AddTask(*sequence, "Small");
    AddFrame(*small, "Frame1", picture);
    TRdfNode* big = AddTask(*sequence, "Big", 0, 0, 5000, 5000);
    AddFrame(*big, "Frame1", picture);
    p.selected = sequence;
    p.preview.Rebuild();
    ASSERT_EQ(p.Only().Node(), sequence);
    // Steps until the player stops, within a bound so the test cannot hang if it never stops.
    for (int i = 0; i < 10000 && p.Only().Node(); ++i) p.Only().Step();
    EXPECT_EQ(p.Only().Node(), nullptr);
    EXPECT_EQ(p.Only().Interval(), 0);
}

TEST(TAdvPreview, PausingFromAWorkerRunsOnTheUserInterfaceThread) {
    Preview p;
    p.ImageTask("T", {p.env.Picture("red.bmp", 4, 4, 0x0000FF)});
    p.preview.Rebuild();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Called off the user-interface thread. `done` is set only after SetPaused returns.
        p.preview.SetPaused(true);
        done = true;
        // Wakes the waiting call on the main thread so it checks `done` again.
        platform::NotifyWaiters();
    });
    // WaitServing keeps serving the user-interface thread while it waits, up to 10 seconds. Work
    // handed to that thread can run, and SetPaused can return.
    EXPECT_TRUE(platform::WaitServing([&] { return done.load(); }, std::chrono::seconds(10)));
    worker.join();
    EXPECT_TRUE(p.preview.Paused());
    // Pausing the preview also pauses each of its players.
    EXPECT_TRUE(p.preview.Players()[0]->Paused());
    p.preview.Players()[0]->Step();  // paused: nothing happens
    EXPECT_EQ(p.preview.Players()[0]->Phase(), TRdfPreview::phNone);
}

}  // namespace
