/*
 * Tests the picture control: which files it decodes, frame selection, load failures, auto-size,
 * where painting puts the picture, and the animation player. Player tests install ManualClock
 * through SetPlayClock, so frame time moves only when a test calls Advance. They poll with
 * PumpUntil because frames reach the control through the message loop. WakeWatch replaces the
 * process dispatcher while it lives, so a test can wait until the player has handed a call over
 * and then act with no loop running.
 */
#include "signsoft/editors/qv_image.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "platform/core/exception.h"
#include "platform/gdi/bmp_file.h"
#include "platform/io/event.h"
#include "platform/io/synchronize.h"
#include "platform/ui/application.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using namespace platform;
using std::chrono::milliseconds;

namespace {

// COLORREF keeps red in the low byte and blue in the third, so these are pure red, green and blue
// as GetPixel returns them.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;

// Runs the message loop until done holds or 30 seconds pass; the final call to done decides, so
// false means the wait timed out.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) Application::ProcessMessages();
    return done();
}

// A clock that moves only when the test says so. It remembers how long the player last
// asked to wait and whether it waits now.
class ManualClock : public TPlayClock {
public:
    // Time is start_ plus what Advance has added, so it never moves by itself.
    TimePoint Now() const override {
        std::lock_guard guard(mutex_);
        return start_ + elapsed_;
    }
    // The player calls this with its own mutex held in lock. It records which variable and mutex
    // Advance must use and how far ahead the deadline lies, then waits with no timeout, so only a
    // notify ends the wait; a deadline 1000 ms ahead leaves remaining_ at 1000, which
    // WaitsFor(1000) matches.
    void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, TimePoint deadline) override {
        {
            std::lock_guard guard(mutex_);
            changed_ = &changed;
            playerMutex_ = lock.mutex();
            remaining_ = std::chrono::duration_cast<milliseconds>(deadline - (start_ + elapsed_));
            waiting_ = true;
        }
        // The wait releases the player's lock while blocked and takes it back before returning.
        changed.wait(lock);
        std::lock_guard guard(mutex_);
        waiting_ = false;
    }
    // The pointers are copied under mutex_ and mutex_ is released before the player's mutex is
    // locked: WaitUntil takes the player's mutex first and mutex_ second, and holding mutex_ here
    // while waiting for the player's mutex would invert that order.
    void Advance(int ms) {
        std::mutex* player;
        std::condition_variable* changed;
        {
            std::lock_guard guard(mutex_);
            player = playerMutex_;
            changed = changed_;
        }
        // Under the player's lock, so that it cannot miss the change between its check
        // of the time and its wait.
        std::unique_lock<std::mutex> lock;
        // Before the player's first wait both pointers are null, and only the time moves.
        if (player) lock = std::unique_lock(*player);
        {
            std::lock_guard guard(mutex_);
            elapsed_ += milliseconds(ms);
        }
        if (lock) lock.unlock();
        if (changed) changed->notify_all();
    }
    // True when the player waits with that much of its wait left.
    bool WaitsFor(int ms) const {
        std::lock_guard guard(mutex_);
        return waiting_ && remaining_ == milliseconds(ms);
    }

private:
    mutable std::mutex mutex_;
    const TimePoint start_ = std::chrono::steady_clock::now();
    milliseconds elapsed_{0};
    // Owned by the player; set by the latest WaitUntil and never cleared.
    std::mutex* playerMutex_ = nullptr;
    std::condition_variable* changed_ = nullptr;
    // Recomputed on each WaitUntil, so after Advance(delay - 1) a value of 1 proves the player
    // woke, found its time not due and waited again.
    milliseconds remaining_{0};
    bool waiting_ = false;
};

// Stands between workers and the Qt dispatcher to show that a call was handed over.
class WakeWatch : public Dispatcher {
public:
    // SetDispatcher installs this watch and returns the dispatcher it replaced, which the
    // destructor puts back, so nested watches must end in reverse order.
    WakeWatch() : qt_(SetDispatcher(this)) {}
    ~WakeWatch() override { SetDispatcher(qt_); }
    bool IsDispatchThread() const override { return qt_->IsDispatchThread(); }
    // Passes the wake on so the Qt loop still runs the handed call.
    void Wake() override {
        woken.Set();
        qt_->Wake();
    }
    Event woken;

private:
    Dispatcher* qt_;
};

class TQVImageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixtures.Made()); }

    // The fixture frames are single colours, so the top-left pixel tells which frame shows.
    COLORREF Shown() const { return image.Bitmap().GetPixel(0, 0); }

    PictureFixtures fixtures;
    ColorTypeScope colorType{5};  // 24-bit pictures: colours stay exact
    // Declared last, so it is built after the fixture files and colour scope and destroyed before
    // them.
    TQVImage image;
};

TEST_F(TQVImageTest, LoadsByTheExtensionInLowerCaseWithThePixelsPilDecodes) {
    // Same bytes under other extensions: these copies expect a 0 x 0 bitmap and no exception, so
    // the decoder is chosen by extension, not by content.
    std::filesystem::copy_file(fixtures / "photo.JPG", fixtures / "photo.jpeg");
    std::filesystem::copy_file(fixtures / "pic.png", fixtures / "x.tif");
    struct Case {
        const char* name;
        int width, height;
        int tolerance;  // JPEG: the same library, perhaps another IDCT choice
        bool gif;
    } cases[] = {{"photo.JPG", 23, 11, 2, false}, {"photo.jpeg", 0, 0, 0, false}, {"x.tif", 0, 0, 0, false},
                 {"pic.png", 19, 9, 0, false},    {"pic.bmp", 17, 5, 0, false},   {"banner.gif", 160, 32, 0, true},
                 {"anim3.gif", 12, 6, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image.SetPicture(fixtures / c.name);
        EXPECT_EQ(image.Picture(), fixtures / c.name);
        ASSERT_EQ(image.Bitmap().Width(), c.width);
        ASSERT_EQ(image.Bitmap().Height(), c.height);
        // Only anim3.gif has several frames; every other file, including those that load nothing,
        // counts 1.
        EXPECT_EQ(image.GetFrameCount(), std::string(c.name) == "anim3.gif" ? 3 : 1);
        // An empty bitmap has no pixels to compare with the reference pixels.
        if (c.width == 0) continue;
        EXPECT_LE(PictureFixtures::MaxDifference(image.Bitmap(), fixtures.PilPixels(c.name)), c.tolerance);
    }
}

TEST_F(TQVImageTest, ImageIndexShowsThatFrameAloneAndIgnoresFramesBeyondTheLast) {
    image.SetPicture(fixtures / "anim3.gif");
    EXPECT_EQ(image.ImageIndex(), 0);
    // anim3.gif stores no delay, which is why the player gives its frames a second each.
    EXPECT_EQ(image.FrameDelay(), 0);
    image.SetImageIndex(2);
    EXPECT_EQ(image.ImageIndex(), 2);
    EXPECT_EQ(PictureFixtures::MaxDifference(image.Bitmap(), fixtures.PilPixels("anim3.gif", 2)), 0);
    // Past the last frame or negative, the index and the shown frame stay at 2, blue.
    for (int ignored : {5, 3, -1}) {
        image.SetImageIndex(ignored);
        EXPECT_EQ(image.ImageIndex(), 2);
        EXPECT_EQ(Shown(), kBlue);
    }
    image.SetPicture(fixtures / "timed.gif");  // a new picture starts at frame 0
    EXPECT_EQ(image.ImageIndex(), 0);
    EXPECT_EQ(image.FrameDelay(), 120);
}

TEST_F(TQVImageTest, LoadErrorsReachTheCallerAndLeaveAnEmptyPicture) {
    for (const char* name : {"corrupt.png", "corrupt.gif", "missing.bmp", "missing.jpg"}) {
        SCOPED_TRACE(name);
        // A good picture first shows that a failed load clears it rather than keeping the old one.
        image.SetPicture(fixtures / "pic.png");
        EXPECT_THROW(image.SetPicture(fixtures / name), std::exception);
        EXPECT_TRUE(image.Bitmap().IsEmpty());
        EXPECT_EQ(image.GetFrameCount(), 1);
    }
}

TEST_F(TQVImageTest, AutoSizeTakesThePictureSize) {
    int w = -1, h = -1;
    // With no picture there is no size to take.
    EXPECT_FALSE(image.CanAutoSize(w, h));
    image.SetAutoSize(true);
    image.SetPicture(fixtures / "banner.gif");
    ASSERT_TRUE(image.CanAutoSize(w, h));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 32);
    // With auto-size on, loading the picture resized the control itself.
    EXPECT_EQ(image.width(), 160);
    EXPECT_EQ(image.height(), 32);
}

// A picture whose column x is grey level x, painted into a 60 x 60 control.
TEST_F(TQVImageTest, PaintsStretchedProportionalAndCentredThroughItsBitmap) {
    TempDir dir;
    // Writes a w x h 24-bit BMP whose red channel is its column and returns its path; the name
    // carries the size, so each case has its own file.
    auto picture = [&](int w, int h) {
        Bitmap bmp(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bmp.SetPixel(x, y, RGB(static_cast<uint8_t>(x), 200, 100));
        const std::string path = dir / (std::to_string(w) + "x" + std::to_string(h) + ".bmp");
        BmpFile::Save(path, bmp);
        return path;
    };
    // Its green byte differs from the pictures' 200, so any picture pixel outside drawn fails the
    // check.
    constexpr COLORREF kBack = 0x123456;
    image.SetColor(kBack);
    image.resize(60, 60);
    // drawn follows from the 60 x 60 control: 100 x 50 stretched proportionally scales by 0.6 to
    // 60 x 30, centred with (60 - 30) / 2 = 15 rows above; 20 x 10 unscaled and centred sits at
    // ((60 - 20) / 2, (60 - 10) / 2) = (20, 25); 100 x 70 centred starts (100 - 60) / 2 = 20
    // columns and 5 rows into the picture.
    struct Case {
        int w, h;
        bool stretch, proportional, center;
        Rect drawn;      // where the picture lands
        int firstColumn; // the picture's column at drawn.left
    } cases[] = {
        {100, 50, true, true, true, {0, 15, 60, 45}, 0},    // 60 x 30 at (0, 15)
        {50, 100, true, true, true, {15, 0, 45, 60}, 0},    // 30 x 60 at (15, 0)
        {100, 50, true, true, false, {0, 0, 60, 30}, 0},
        {100, 50, true, false, false, {0, 0, 60, 60}, 0},
        {20, 10, false, false, false, {0, 0, 20, 10}, 0},
        {20, 10, false, false, true, {20, 25, 40, 35}, 0},
        {100, 70, false, false, true, {0, 0, 60, 60}, 20},  // cropped 20 columns on each side, 5 rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stretch " << c.stretch << " proportional "
                                        << c.proportional << " centre " << c.center);
        image.SetPicture(picture(c.w, c.h));
        image.SetStretch(c.stretch);
        image.SetProportional(c.proportional);
        image.SetCenter(c.center);
        const Bitmap shot = image.PaintToBitmap();
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                // Only the three colour bytes are compared.
                const COLORREF got = shot.GetPixel(x, y) & 0xFFFFFF;
                if (!c.drawn.Contains(x, y)) {
                    ASSERT_EQ(got, kBack) << x << "," << y;
                } else if (!c.stretch) {
                    ASSERT_EQ(got, RGB(static_cast<uint8_t>(x - c.drawn.left + c.firstColumn), 200, 100)) << x << "," << y;
                } else {
                    ASSERT_EQ(GetGValue(got), 200) << x << "," << y;
                }
            }
    }
}

TEST_F(TQVImageTest, AOneFrameGifNeverStartsAPlayer) {
    image.SetPicture(fixtures / "still.gif");
    // One frame has nothing to animate; a PNG neither.
    image.SetPlay(true);
    EXPECT_FALSE(image.IsPlaying());
    image.SetPicture(fixtures / "pic.png");
    image.SetPlay(true);
    EXPECT_FALSE(image.IsPlaying());
}

TEST_F(TQVImageTest, PlayerShowsEachFrameForItsDelayOrASecondAndLoops) {
    struct Case {
        const char* name;
        int delay;
    } cases[] = {{"anim3.gif", 1000}, {"timed.gif", 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        image.SetPlayClock(&clock);
        image.SetPicture(fixtures / c.name);
        image.SetPlay(true);
        ASSERT_TRUE(image.IsPlaying());
        // The player is in its first wait, a full delay ahead, with frame 0, red, shown.
        ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(c.delay) && Shown() == kRed; }));
        // One millisecond short: the player wakes, finds its time not due and waits for the last 1
        // ms, still on red.
        clock.Advance(c.delay - 1);
        ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1); }));
        EXPECT_EQ(Shown(), kRed);
        // Each full delay moves one frame; the third step wraps from blue back to red.
        const COLORREF next[] = {kGreen, kBlue, kRed, kGreen};
        for (COLORREF colour : next) {
            clock.Advance(c.delay);
            ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(c.delay) && Shown() == colour; }));
        }
        image.StopPlay();
        EXPECT_FALSE(image.IsPlaying());
        EXPECT_FALSE(image.Play());
        EXPECT_EQ(image.ImageIndex(), 1);  // green: the frame it was showing
        // Cleared before clock leaves scope at the end of this iteration.
        image.SetPlayClock(nullptr);
    }
}

TEST_F(TQVImageTest, StopPlayOfAPausedPlayerEndsItAtItsFrame) {
    ManualClock clock;
    image.SetPlayClock(&clock);
    image.SetPicture(fixtures / "anim3.gif");
    image.SetPlay(true);
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000); }));
    clock.Advance(1000);
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000) && Shown() == kGreen; }));
    image.SetPlay(false);
    EXPECT_TRUE(image.IsPlaying());
    clock.Advance(5000);  // time passes, but a paused player shows no new frame
    // A paused player waits a day ahead, so only a resume or stop ends its wait.
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(24 * 3600 * 1000); }));
    EXPECT_EQ(Shown(), kGreen);
    image.SetPlay(true);  // resumed after its time ran out: the next frame at once
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000) && Shown() == kBlue; }));
    image.SetPlay(false);
    // Stopping a paused player keeps the frame it showed, 2, blue.
    image.StopPlay();
    EXPECT_EQ(image.ImageIndex(), 2);
    EXPECT_FALSE(image.IsPlaying());
}

TEST_F(TQVImageTest, StopPlayWhileThePlayerWaitsInSynchronizeServesItAndEnds) {
    ManualClock clock;
    image.SetPlayClock(&clock);
    image.SetPicture(fixtures / "anim3.gif");
    image.SetPlay(true);
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000) && Shown() == kRed; }));
    // Installed only now, so woken marks the first hand-over after this point.
    WakeWatch watch;
    clock.Advance(1000);  // the player now hands over the disposal of frame 0 and waits
    ASSERT_TRUE(watch.woken.Wait(milliseconds(10000)));
    image.StopPlay();  // no message loop runs meanwhile
    // StopPlay ran the pending call itself: frame 1 shows although no loop ran.
    EXPECT_EQ(image.ImageIndex(), 1);
    EXPECT_EQ(Shown(), kGreen);
}

TEST_F(TQVImageTest, DestroyingAPlayingControlStopsItsPlayer) {
    ManualClock clock;
    auto playing = std::make_unique<TQVImage>();
    playing->SetPlayClock(&clock);
    playing->SetPicture(fixtures / "anim3.gif");
    playing->SetPlay(true);
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000); }));
    WakeWatch watch;
    clock.Advance(1000);
    ASSERT_TRUE(watch.woken.Wait(milliseconds(10000)));
    // Destroying the control while its player waits on a hand-over must return; reaching SUCCEED
    // is the whole check.
    playing.reset();
    SUCCEED();
}

TEST_F(TQVImageTest, NewPictureOrFrameStopsThePlayerFirst) {
    ManualClock clock;
    image.SetPlayClock(&clock);
    image.SetPicture(fixtures / "anim3.gif");
    image.SetPlay(true);
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000); }));
    // Choosing a frame stops the player before switching.
    image.SetImageIndex(2);
    EXPECT_FALSE(image.IsPlaying());
    EXPECT_EQ(image.ImageIndex(), 2);
    image.SetPlay(true);
    ASSERT_TRUE(PumpUntil([&] { return clock.WaitsFor(1000); }));
    image.SetPicture(fixtures / "still.gif");
    EXPECT_FALSE(image.IsPlaying());
    EXPECT_EQ(image.ImageIndex(), 0);
}

}  // namespace
