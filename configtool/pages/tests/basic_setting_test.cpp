// The basic page: its conversions between the record and the controls, its enable rules,
// and its change handlers against a recording control and the simulated card.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "configtool/controls/bit_slider.h"
#include "configtool/core/firmware_numbers.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_pages.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/play_wnd.h"
#include "configtool/pages/spin_button.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/ui/bitmap_image.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

// Fixture for the basic page alone. Each test gets a state whose maximum brightness is 1000 and
// whose communication mode is 1; the page itself is made on first use.
class CDlgBasicSettingTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        // The brightness edits show stored levels scaled to this maximum, and a zero maximum stops
        // a store with a message (see AZeroMaximumBrightnessStopsTheStoreWithAMessage), so every
        // test starts with a usable one.
        state_->m_Config.param.MaxBrightnessValue = 1000;
        state_->m_nCommMode = 1;
    }
    void TearDown() override {
        // The page was built over *state_, so it is destroyed before the base class's teardown
        // runs.
        page_.reset();
        CardTest::TearDown();
    }

    // Builds and shows the page on first call and returns the same page after that. A test can
    // reset page_ to get a fresh page over the current state, as
    // TheSamplingSizeTypedIsTheSizeTheCardKeeps does.
    CDlgBasicSetting& Page() {
        if (!page_) {
            page_ = std::make_unique<CDlgBasicSetting>(*state_, &firmware_);
            page_->show();
        }
        return *page_;
    }
    QLineEdit* Edit(int id) { return ControlAs<QLineEdit>(&Page(), id); }
    // Looks a control up by its id under the page. Button and Slider cast it to the type the
    // caller expects.
    QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(platform::FindControl(&Page(), id)); }
    CBitSlider* Slider(int id) { return dynamic_cast<CBitSlider*>(platform::FindControl(&Page(), id)); }
    bool Enabled(int id) { return platform::FindControl(&Page(), id)->isEnabled(); }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    // The record as a send packs it.
    ConfigRecord Sent() {
        // Unpacks m_ConfigImage rather than reading m_Config, so the expectations see what the
        // last send packed and not just what the page stored.
        ConfigRecord record{};
        UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &record);
        return record;
    }
    // Base sends (two blocks each) and extended sends (a protocol version each) so far.
    static int BaseSends(const RecordingControl& c) { return (c.Count(35) - ExtendedSends(c) * 7) / 2; }
    // One protocol-version call (id 54) goes with each extended send, so this count is the number
    // of extended sends.
    static int ExtendedSends(const RecordingControl& c) { return c.Count(54); }

    // In the restriction table below, 15/13/0 with no order number leaves the white-balance
    // presets enabled, so these are the default firmware numbers.
    FirmwareNumbers firmware_{15, 13, 0};
    std::unique_ptr<CDlgBasicSetting> page_;
};

TEST_F(CDlgBasicSettingTest, SizesAndBrightnessValuesConvertBetweenRecordAndControls) {
    // With the setting off, typing only changes the edit; SaveToConfig is the single step that
    // stores.
    state_->m_bSendChangedImmediately = 0;
    struct Case {
        int width;
        int signWidth;
        int multiple;
    };
    // Widths above 4096 are kept as SignWidth with a DisplayPositionMultiple shift. For 5000 that
    // is 2500 with multiple 1, shown again as 2500 << 1 = 5000. For 4097 it is only 2048 << 1 =
    // 4096, and 16385 gives 2048 << 3 = 16384.
    for (const Case c : {Case{5000, 2500, 1}, Case{4096, 4096, 0}, Case{4097, 2048, 1}, Case{8193, 2048, 2},
                         Case{16385, 2048, 3}, Case{1, 1, 0}}) {
        SCOPED_TRACE(c.width);
        Edit(1021)->setText(QString::number(c.width));
        ASSERT_TRUE(Page().SaveToConfig());
        EXPECT_EQ(state_->m_Config.param.SignWidth, c.signWidth);
        EXPECT_EQ(state_->m_Config.param.DisplayPositionMultiple, c.multiple);
        // A different text goes in first, so the check after the load proves the load rewrote the
        // edit.
        Edit(1021)->setText("7");
        Page().LoadFromConfig();
        EXPECT_EQ(Edit(1021)->text().toInt(), c.signWidth << c.multiple);
    }

    // With a maximum of 1000 a stored 127 shows as 500 and goes back as 127.
    struct Level {
        int stored;
        int shown;
    };
    // With a maximum of 1000, each pair fits (stored + 1) × 1000 / 256, rounded: (0 + 1) × 1000 /
    // 256 ≈ 4 and (20 + 1) × 1000 / 256 ≈ 82. Saving the shown value must still give the stored
    // one back.
    for (const Level l : {Level{127, 500}, Level{0, 4}, Level{255, 1000}, Level{20, 82}}) {
        SCOPED_TRACE(l.stored);
        state_->m_Config.param.AutoBrightnessMinValue = static_cast<uint8_t>(l.stored);
        // The maximum is at the top, so the save's rule that the minimum may not exceed the
        // maximum never changes these levels.
        state_->m_Config.param.AutoBrightnessMaxValue = 255;
        state_->m_Config.param.ManualBrightnessValue = static_cast<uint8_t>(l.stored);
        Page().LoadFromConfig();
        EXPECT_EQ(Edit(1052)->text().toInt(), l.shown);
        EXPECT_EQ(Edit(1056)->text().toInt(), l.shown);
        // The record is spoiled first, so the save has to write the edit's value back for the
        // check to pass.
        state_->m_Config.param.AutoBrightnessMinValue = 99;
        state_->m_Config.param.ManualBrightnessValue = 99;
        ASSERT_TRUE(Page().SaveToConfig());
        EXPECT_EQ(state_->m_Config.param.AutoBrightnessMinValue, l.stored);
        EXPECT_EQ(state_->m_Config.param.ManualBrightnessValue, l.stored);
    }
    Edit(1052)->setText("0");
    ASSERT_TRUE(Page().SaveToConfig());
    EXPECT_EQ(state_->m_Config.param.AutoBrightnessMinValue, 0);
    // A minimum above the maximum becomes the maximum.
    Edit(1054)->setText("300");
    Edit(1052)->setText("600");
    ASSERT_TRUE(Page().SaveToConfig());
    EXPECT_EQ(Edit(1052)->text(), "300");
    EXPECT_EQ(state_->m_Config.param.AutoBrightnessMinValue, state_->m_Config.param.AutoBrightnessMaxValue);
}

TEST_F(CDlgBasicSettingTest, ALoadShowsTheRecordAndUserWhateverTheColourTemperature) {
    auto& p = state_->m_Config.param;
    // A stored colour temperature of 1 still loads as the User preset (1083), not as the preset
    // button 1081.
    p.BrightColorTemperature = 1;
    p.SignWidth = 64;
    p.SignHeight = 96;
    p.SamplingPosX = 40;
    p.SamplingPosY = 30;
    p.SamplingWidth = 200;
    p.BrightnessRed = 10;
    p.BrightnessGreen = 20;
    p.BrightnessBlue = 30;
    p.Locked = 1;
    p.BrightnessManual = 1;
    p.AutoBrightnessEmptyValue = 7;
    p.MaxFactoryBrightnessRed = 300;
    p.MaxFactoryBrightnessGreen = 400;
    p.MaxBrightness31Value = 10;
    p.MaxFactoryBrightness31Red = 20;
    Page().LoadFromConfig();
    EXPECT_EQ(Page().m_nPreset, CDlgBasicSetting::kUser);
    EXPECT_TRUE(Button(1083)->isChecked());
    EXPECT_FALSE(Button(1081)->isChecked());
    EXPECT_EQ(Edit(1023)->text(), "96");
    EXPECT_EQ(Edit(1025)->text(), "40");
    EXPECT_EQ(Edit(1027)->text(), "30");
    EXPECT_EQ(Edit(1029)->text(), "200");
    EXPECT_EQ(Edit(1066)->text(), "7");
    EXPECT_EQ(Slider(1042)->value(), 20);
    EXPECT_EQ(Edit(1046)->text(), "30");
    EXPECT_TRUE(Button(1077)->isChecked());
    EXPECT_TRUE(Button(1064)->isChecked());
    // BrightnessManual = 1 enables the manual level edit (1056) and disables the automatic minimum
    // (1052).
    EXPECT_FALSE(Enabled(1052));
    EXPECT_TRUE(Enabled(1056));
    EXPECT_EQ(Page().m_nBlueLimits, (std::array<int, 4>{300, 0, 0, 0}));
    // The sign rectangle is the sampling position (40, 30) with the sign's size (64 × 96).
    EXPECT_EQ(Page().SignRect(), QRect(40, 30, 64, 96));
}

TEST_F(CDlgBasicSettingTest, CoolStoresItsColoursUnlessTheCardRestrictsThePresets) {
    RecordingControl* control = AttachRecordingControl(*state_);
    Page().LoadFromConfig();
    // Choosing Cool makes one extended send that carries temperature 2 and the colours
    // 255/240/255. It also disables the colour edits, spin buttons and the sync box.
    Click(1082);
    EXPECT_EQ(Page().m_nPreset, CDlgBasicSetting::kCool);
    EXPECT_EQ(ExtendedSends(*control), 1);
    const auto& p = Sent().param;
    EXPECT_EQ(p.BrightColorTemperature, 2);
    const std::array<int, 3> colours{p.BrightnessRed, p.BrightnessGreen, p.BrightnessBlue};
    EXPECT_EQ(colours, (std::array<int, 3>{255, 240, 255}));
    EXPECT_EQ(Edit(1045)->text(), "240");
    for (int id : {1038, 1041, 1044, 1072, 1047}) EXPECT_FALSE(Enabled(id)) << id;
    // Choosing it again sends nothing.
    Click(1082);
    EXPECT_EQ(ExtendedSends(*control), 1);
    // User brings back the colours last typed (none yet: 255 each).
    Click(1083);
    EXPECT_TRUE(Enabled(1044));
    EXPECT_EQ(Edit(1045)->text(), "255");

    struct Case {
        FirmwareNumbers firmware;
        const char* order;
        bool restricted;
    };
    // Each row gives the PLD/MCU/program numbers and an order number, and says whether the card
    // restricts the presets. Whatever the row, User stays enabled and chosen, and so does the red
    // edit.
    const Case cases[] = {
        {{0, 0, 47}, "", true},          {{0, 0, 48}, "", false},         {{14, 13, 0}, "RT1610-032", true},
        {{15, 12, 0}, "", true},         {{15, 13, 0}, "", false},        {{0, 0, 0}, "RT1610-033", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firmware.pld) + "/" + std::to_string(c.firmware.mcu) + "/" +
                     std::to_string(c.firmware.pro) + " " + c.order);
        // The page holds a pointer to firmware_, so the new numbers take effect at the next
        // LoadFromConfig without a new page.
        firmware_ = c.firmware;
        // The order field is zeroed first. Copying the characters without a terminator then leaves
        // no bytes from the previous row's longer order.
        std::fill(std::begin(state_->m_Config.param.OrderNumber), std::end(state_->m_Config.param.OrderNumber), 0);
        std::copy_n(c.order, std::strlen(c.order), state_->m_Config.param.OrderNumber);
        Page().LoadFromConfig();
        EXPECT_EQ(Page().WhiteBalanceRestricted(), c.restricted);
        for (int id : {1080, 1081, 1082}) EXPECT_EQ(Enabled(id), !c.restricted) << id;
        EXPECT_TRUE(Enabled(1083));
        EXPECT_TRUE(Button(1083)->isChecked());
        EXPECT_TRUE(Enabled(1044));
    }
}

TEST_F(CDlgBasicSettingTest, SyncMovesTheOtherColoursWithinTheSliderRange) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_Config.param.BrightnessRed = 200;
    state_->m_Config.param.BrightnessGreen = 250;
    state_->m_Config.param.BrightnessBlue = 100;
    Page().LoadFromConfig();
    // Turns Sync on. A typed colour then moves the other two by the same step.
    Click(1047);
    ASSERT_EQ(Page().m_bSync, 1);
    // Red goes from 200 to 210, a step of +10. Green's 250 + 10 = 260 is held at the slider's 255,
    // and blue becomes 100 + 10 = 110. The whole change is one extended send.
    Edit(1044)->setText("210");
    EXPECT_EQ(Page().m_nColor, (std::array<int, 3>{210, 255, 110}));
    EXPECT_EQ(Edit(1045)->text(), "255");
    EXPECT_EQ(Slider(1043)->value(), 110);
    EXPECT_EQ(ExtendedSends(*control), 1);
    const auto& p = Sent().param;
    EXPECT_EQ(p.BrightnessGreen, 255);
    EXPECT_EQ(p.BrightnessBlue, 110);
    // A colour above 255 is corrected in the edit and that correction is the one change sent.
    Click(1047);
    Edit(1046)->setText("300");
    EXPECT_EQ(Edit(1046)->text(), "255");
    EXPECT_EQ(ExtendedSends(*control), 2);
    EXPECT_EQ(Page().m_nColor, (std::array<int, 3>{210, 255, 255}));
    EXPECT_EQ(Page().m_nUserColor, Page().m_nColor);
}

TEST_F(CDlgBasicSettingTest, ASliderMovedWhileBusyWaitsAsThePendingSendAndOtherwiseSendsTheBaseBlock) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_Config.param.BrightnessRed = 120;
    Page().LoadFromConfig();
    // While busy, the slider still updates the colour and its edit. Nothing is sent, and the
    // change is only marked pending.
    state_->m_bBusy = 1;
    Slider(1041)->setValue(60);
    EXPECT_EQ(Slider(1041)->value(), 60);
    EXPECT_EQ(Page().m_nColor[0], 60);
    EXPECT_EQ(Edit(1044)->text(), "60");
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(state_->m_bSendPending, 1);

    state_->m_bBusy = 0;
    // Page Down steps the slider by 5, from 60 to 55. With the busy flag clear this sends the base
    // block once (two id-35 calls) and no extended send.
    QTest::keyClick(Slider(1041), Qt::Key_PageDown);
    EXPECT_EQ(Page().m_nColor[0], 55);
    EXPECT_EQ(Edit(1044)->text(), "55");
    EXPECT_EQ(control->Count(35), 2);
    EXPECT_EQ(ExtendedSends(*control), 0);
    EXPECT_EQ(Sent().param.BrightnessRed, 55);
    EXPECT_EQ(state_->m_bBusy, 0);
    // The slider does not change what User restores.
    EXPECT_EQ(Page().m_nUserColor[0], 255);
}

// A load while the page is hidden (the wizard's read before the user opens the page), then
// the page shown, then colours typed: each colour slider shows its thumb where its value puts
// it and nowhere else, at once and after the page has painted.
TEST_F(CDlgBasicSettingTest, TheColourSlidersShowTheirThumbsWhereTheirValuesPutThem) {
    // Formats a rectangle as text, so a mismatch shows both places in the failure message.
    const auto place = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    const auto check = [&](const char* when) {
        for (int id : {1041, 1042, 1043}) {
            SCOPED_TRACE(testing::Message() << "slider " << id << " " << when);
            CBitSlider* slider = Slider(id);
            const platform::Rect t = slider->GetThumbRect();
            // The thumb is a separate window, and it must sit exactly at the slider's computed
            // thumb rectangle.
            EXPECT_EQ(place(slider->ThumbWindow()->geometry()), place(QRect(t.left, t.top, t.Width(), t.Height())));
            // What it should show: its channel split at the thumb's right edge, the thumb over it.
            platform::Bitmap expected(slider->width(), slider->height(), 32);
            {
                platform::DeviceContext dc(expected);
                slider->DrawChannel(dc, true);
                dc.BitBlt(t.left, t.top, t.Width(), t.Height(), slider->ThumbWindow()->PaintToBitmap(), 0, 0);
            }
            const QImage shown = slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage want = platform::ToQImage(expected).convertToFormat(QImage::Format_RGB32);
            // Counts differing pixels, so any stray thumb or wrong split of the channel fails the
            // check.
            int wrong = 0;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x) wrong += shown.pixel(x, y) != want.pixel(x, y);
            EXPECT_EQ(wrong, 0);
        }
    };
    // Loading while hidden, then showing, checks that geometry computed before the first show
    // still ends up right.
    Page().hide();
    auto& p = state_->m_Config.param;
    p.BrightnessRed = 0;
    p.BrightnessGreen = 128;
    p.BrightnessBlue = 250;
    Page().LoadFromConfig();
    Page().show();
    // Checked once before and once after pending events run, so both the immediate layout and the
    // painted result count.
    check("at once");
    QApplication::processEvents();
    check("after the paint");
    // With the setting off, typing the three colours sends nothing; only the page's colours and
    // sliders change.
    state_->m_bSendChangedImmediately = 0;
    Edit(1044)->setText("200");
    Edit(1045)->setText("20");
    Edit(1046)->setText("130");
    ASSERT_EQ(Page().m_nColor, (std::array<int, 3>{200, 20, 130}));
    check("typed");
    QApplication::processEvents();
    check("typed, after the paint");
}

TEST_F(CDlgBasicSettingTest, AZeroMaximumBrightnessStopsTheStoreWithAMessage) {
    // (With the setting on, every change would ask too.)
    state_->m_bSendChangedImmediately = 0;
    state_->m_Config.param.MaxBrightnessValue = 0;
    state_->m_Config.param.SignHeight = 50;
    Page().LoadFromConfig();
    Edit(1023)->setText("70");
    // The answer is queued before the save, so the message box the save shows returns at once.
    script_.AnswerMessageBox(platform::IDOK);
    EXPECT_FALSE(Page().SaveToConfig());
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Max brightness value must not be zero, please check and input again!");
    // The typed 70 is not stored, so the store stopped before writing anything.
    EXPECT_EQ(state_->m_Config.param.SignHeight, 50);
}

TEST_F(CDlgBasicSettingTest, LoadingSendsNothingAndTheEditsKeepTheirRanges) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_Config.param.SignWidth = 100;
    // The image is packed from the record, so the read sees a width of 100. The only card call is
    // the read itself (id 36).
    PackSystemConfigureParam(&state_->m_Config, state_->m_ConfigImage.data());
    Page().LoadFromConfig();
    Page().ReadFromLed();
    EXPECT_EQ(control->Ids(), (std::vector<DispId>{36}));
    EXPECT_EQ(state_->m_bSendPending, 0);
    EXPECT_EQ(state_->identified, 1);

    struct Case {
        int id;
        const char* typed;
        const char* shown;
    };
    // Each typed value outside its range is corrected in the edit, and that correction is the one
    // change sent. For example, a width of 40000 becomes 32768, an empty width becomes 1, and a
    // manual level of 1200 is held at the maximum brightness of 1000.
    const Case cases[] = {
        {1021, "40000", "32768"}, {1021, "", "1"},       {1023, "5000", "4096"}, {1025, "70000", "65535"},
        {1027, "", "0"},          {1029, "0", "1"},      {1066, "5000", "4095"}, {1056, "1200", "1000"},
        {1044, "", "0"},          {1045, "256", "255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        control->calls.clear();
        Edit(c.id)->setText(c.typed);
        EXPECT_EQ(Edit(c.id)->text(), c.shown);
        EXPECT_EQ(ExtendedSends(*control), 1);
    }
    // The page's members keep the last corrected values, not what was typed.
    EXPECT_EQ(Page().m_nSignWidth, 1);
    EXPECT_EQ(Page().m_nSamplingWidth, 1);
    EXPECT_EQ(Page().m_nEmptyLevel, 4095);
    EXPECT_EQ(Page().m_nManualValue, 1000);
    // The level and sampling edits only show their value again while a transaction runs.
    state_->m_bBusy = 1;
    Edit(1066)->setText("12");
    EXPECT_EQ(Edit(1066)->text(), "4095");
    EXPECT_EQ(state_->m_bSendPending, 0);
    // The size edits mark the change pending.
    Edit(1023)->setText("12");
    EXPECT_EQ(Page().m_nSignHeight, 12);
    EXPECT_EQ(state_->m_bSendPending, 1);
}

TEST_F(CDlgBasicSettingTest, TheVirtualPixelBoxFixesTheSamplingSizeForVirtualPixelModes) {
    RecordingControl* control = AttachRecordingControl(*state_);
    auto& p = state_->m_Config.param;
    p.SamplingWidth = 320;
    p.SamplingHeight = 160;
    // Modes 1 and 3 are virtual-pixel modes. Ticking the box there sends a sampling size of twice
    // the size plus one: 320 × 2 + 1 = 641 and 160 × 2 + 1 = 321. Mode 0 sends the size unchanged.
    // Unticking returns to 320 either way.
    for (int mode : {1, 3, 0}) {
        SCOPED_TRACE(mode);
        p.ScanningPixelMode = static_cast<uint8_t>(mode);
        p.SamplingWidth = 320;
        p.SamplingHeight = 160;
        p.VirtualPixel = 0;
        Page().LoadFromConfig();
        Click(1078);
        const bool virtualMode = mode != 0;
        EXPECT_EQ(Sent().param.SamplingWidth, virtualMode ? 641u : 320u);
        EXPECT_EQ(Sent().param.SamplingHeight, virtualMode ? 321u : 160u);
        EXPECT_EQ(Sent().param.VirtualPixel, 1);
        Click(1078);
        EXPECT_EQ(Sent().param.SamplingWidth, 320u);
        EXPECT_EQ(Edit(1029)->text(), virtualMode ? "320" : "320");
        // The handler's re-entry flag must be clear once each click is done.
        EXPECT_FALSE(Page().m_bInVirtualPixelHandler);
    }
    EXPECT_GT(control->Count(54), 0);
}

TEST_F(CDlgBasicSettingTest, SizeAndPositionEditsMoveTheDisplayAreaFrame) {
    AttachRecordingControl(*state_);
    QWidget owner;
    auto* frame = new CPlayWnd(*state_, &owner);
    // The frame is made 5 pixels outside the sampling area on every side. After the load, the area
    // at (20, 30), 100 × 50, gives a frame at (15, 25) that is 110 × 60.
    frame->Create(QRect(-5, -5, 330, 170), "SampleWnd");
    Page().SetPlayWnd(frame);
    state_->m_Config.param.SignWidth = 100;
    state_->m_Config.param.SignHeight = 50;
    state_->m_Config.param.SamplingPosX = 20;
    state_->m_Config.param.SamplingPosY = 30;
    Page().LoadFromConfig();
    EXPECT_EQ(frame->geometry(), QRect(15, 25, 110, 60));
    EXPECT_TRUE(frame->isVisible());
    Edit(1021)->setText("200");
    // A width of 200 makes the frame 210 wide. A y of 70 moves its top to 70 - 5 = 65.
    Edit(1027)->setText("70");
    EXPECT_EQ(frame->geometry(), QRect(15, 65, 210, 60));
    // The mask keeps only the 5-pixel ring, so the display area inside it stays visible.
    EXPECT_EQ(frame->mask(), QRegion(0, 0, 210, 60).subtracted(QRegion(5, 5, 200, 50)));
}

// The advanced pages as the basic page sees them: a log of what it asks of them.
class LoggingAdvancedPages : public AdvancedPages {
public:
    // Logs each call the basic page makes on the advanced pages, in order. The log vector belongs
    // to the test and must outlive this object.
    explicit LoggingAdvancedPages(std::vector<std::string>& log) : log_(log) {}
    void LoadFromConfig() override { log_.push_back("advanced load"); }
    void SaveToConfig() override { log_.push_back("advanced save"); }
    int ScanningPixelMode() const override { return pixelMode; }
    void UpdatePixelTypeControls() override { log_.push_back("pixel type"); }
    void SetDisplayPositionMultiple(int multiple) override { log_.push_back("multiple " + std::to_string(multiple)); }
    // Mode 3 is one of the virtual-pixel modes in the test above, so ticking the virtual-pixel box
    // doubles the sampling size here.
    int pixelMode = 3;

private:
    std::vector<std::string>& log_;
};

TEST_F(CDlgBasicSettingTest, TheAdvancedPagesReloadStoreAndFollowTheBasicPage) {
    RecordingControl* control = AttachRecordingControl(*state_);
    std::vector<std::string> log;
    LoggingAdvancedPages advanced(log);
    Page().SetAdvancedPages(&advanced);
    state_->m_Config.param.SamplingWidth = 100;
    state_->m_Config.param.SamplingHeight = 50;
    state_->m_Config.param.ScanningPixelMode = 0;  // the page's mode counts, not the record's
    PackSystemConfigureParam(&state_->m_Config, state_->m_ConfigImage.data());

    Page().ReadFromLed();
    EXPECT_EQ(log, (std::vector<std::string>{"advanced load"}));
    EXPECT_EQ(state_->identified, 1);
    log.clear();
    {
        const QSignalBlocker quiet(Edit(1021));  // shown, not yet sent
        Edit(1021)->setText("9000");
    }
    // Because the width typed is 9000, the virtual-pixel click asks the pages to update their
    // pixel type and to take multiple 2. It also sends a sampling width of 100 × 2 + 1 = 201.
    Click(1078);
    EXPECT_EQ(log, (std::vector<std::string>{"pixel type", "multiple 2"}));
    EXPECT_EQ(Sent().param.SamplingWidth, 201u);
    EXPECT_EQ(Sent().param.DisplayPositionMultiple, 2);

    // The idle pass's send stores every page, so a change of an advanced page made while a
    // transaction ran is not lost.
    log.clear();
    control->calls.clear();
    Page().SendPendingChange();
    EXPECT_EQ(log, (std::vector<std::string>{"advanced save", "multiple 2"}));
    EXPECT_EQ(control->Count(35), 9);
}

// Through the real card control: the change rule and the pending send.
TEST_F(CDlgBasicSettingTest, WithTheSettingOffAChangeWaitsForSendToLed) {
    // Runs through the card control over TCP against the simulated card instead of the recording
    // control.
    ConnectTcp();
    state_->m_bSendChangedImmediately = 0;
    Page().LoadFromConfig();
    card_.ClearLogs();
    // Black Screen changes the page only. The card sees no frame until Send To LED (1050) writes
    // the image, after which the status shows text 535.
    Click(1076);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(Page().m_bBlackScreen, 1);
    Click(1050);
    ConfigRecord record{};
    const auto working = card_.WorkingImage();
    UnpackSystemConfigureParam(working.data(), &record);
    EXPECT_EQ(record.param.BlackScreen, 1);
    EXPECT_EQ(state_->Status(), state_->Text(535));
}

// A number typed into an edit reaches the card once, whole: when typing pauses, on Enter,
// or when the focus leaves the edit. A spin button's step goes at once.
TEST_F(CDlgBasicSettingTest, ATypedNumberIsSentOnceWhenTypingPausesOrEnds) {
    ConnectTcp();
    Page().LoadFromConfig();
    // The window must be active for the focus change and the key presses below to reach the edits.
    Page().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Page()));
    // Base-block writes so far, with the width each of them carried.
    const auto widths = [&] {
        std::vector<int> sent;
        for (const auto& frame : card_.Frames()) {
            // Keeps only base-block writes. These have command 'f' and a zero start address, built
            // from byte 7 and the high four bits of byte 8. The image starts at byte 10 and ends
            // one byte before the frame's end.
            if (frame[6] != 'f' || ((frame[7] << 4) | (frame[8] >> 4)) != 0) continue;
            ConfigRecord record{};
            ConfigMemoryImage image{};
            std::copy(frame.begin() + 10, frame.end() - 1, image.begin());
            UnpackSystemConfigureParam(image.data(), &record);
            // Rebuilds the width the frame stands for, as the page shows it: SignWidth <<
            // multiple.
            sent.push_back(static_cast<int>(record.param.SignWidth) << record.param.DisplayPositionMultiple);
        }
        return sent;
    };
    const auto type = [&](int id, const char* text) {
        Edit(id)->setFocus();
        Edit(id)->selectAll();
        QTest::keyClicks(Edit(id), text);
    };

    // Puts the default delay back even when an assertion ends the test early, so later tests keep
    // the normal pause.
    struct DelayBack {
        ~DelayBack() { EditCommitter::SetDelayMs(EditCommitter::kDefaultDelayMs); }
    } delayBack;
    EditCommitter::SetDelayMs(50);
    card_.ClearLogs();
    type(1021, "5000");
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card_.Frames().empty(); }, 30000));
    // Four keys typed give one write carrying 5000, not one write per key.
    EXPECT_EQ(widths(), (std::vector<int>{5000}));
    EXPECT_EQ(Page().m_nSignWidth, 5000);

    // With a pause longer than the test: only Enter or the focus moving on sends.
    EditCommitter::SetDelayMs(60 * 1000);
    card_.ClearLogs();
    type(1021, "640");
    EXPECT_TRUE(card_.Frames().empty());
    QTest::keyClick(Edit(1021), Qt::Key_Return);
    EXPECT_EQ(widths(), (std::vector<int>{640}));
    QTest::keyClick(Edit(1021), Qt::Key_Return);  // nothing typed since: nothing sent
    EXPECT_EQ(widths(), (std::vector<int>{640}));

    card_.ClearLogs();
    type(1021, "720");
    // Moving the focus to the height edit commits the width typed before it.
    Edit(1023)->setFocus();
    EXPECT_EQ(widths(), (std::vector<int>{720}));

    card_.ClearLogs();
    type(1044, "100");
    EXPECT_TRUE(card_.Frames().empty());
    // One step of the spin button commits the typed 100 as 101 and writes the base block at once,
    // without waiting for the pause.
    dynamic_cast<SpinButton*>(platform::FindControl(&Page(), 1072))->Step(1);
    EXPECT_EQ(Edit(1044)->text(), "101");
    EXPECT_EQ(Page().m_nColor[0], 101);
    EXPECT_EQ(CardRequests(card_).front(), (CardRequest{'f', 0, 512}));
}

// The sampling size edits show what the card gets: a clamped value is the one sent, and
// once saved a read from the card shows it again.
TEST_F(CDlgBasicSettingTest, TheSamplingSizeTypedIsTheSizeTheCardKeeps) {
    ConnectTcp();
    ConfigRecord onCard{};
    onCard.param.MaxBrightnessValue = 1000;
    onCard.param.SamplingWidth = 320;
    onCard.param.SamplingHeight = 160;
    ConfigMemoryImage image{};
    PackSystemConfigureParam(&onCard, image.data());
    card_.SetStoredImage(image);
    card_.SetWorkingImage(image);
    Page().ReadFromLed();
    ASSERT_EQ(Edit(1029)->text(), "320");
    const auto cardSize = [&] {
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        return std::pair{record.param.SamplingWidth, record.param.SamplingHeight};
    };
    struct Case {
        int id;
        const char* typed;
        const char* shown;
        std::pair<uint32_t, uint32_t> kept;
    };
    // The sampling width is held at 65536, unlike the position edit's 65535, and a height of 0
    // becomes 1. Each row checks the corrected value that the card's working image keeps.
    const Case cases[] = {{1029, "70000", "65536", {65536, 160}},
                          {1031, "1000", "1000", {65536, 1000}},
                          {1029, "640", "640", {640, 1000}},
                          {1031, "0", "1", {640, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        Edit(c.id)->setText(c.typed);
        EXPECT_EQ(Edit(c.id)->text(), c.shown);
        EXPECT_EQ(cardSize(), c.kept);
        EXPECT_EQ(state_->Status(), state_->Text(535));
    }
    Edit(1029)->setText("123");
    EXPECT_EQ(cardSize(), (std::pair<uint32_t, uint32_t>{123, 1}));
    // Saved to the card's flash, a new page over an empty record reads it back.
    Click(1051);
    ASSERT_EQ(card_.StoredImage(), card_.WorkingImage());
    // A fresh page over an empty record shows 123 and 1 only if the read really brings them back
    // from the card's stored image.
    page_.reset();
    state_->m_Config = ConfigRecord{};
    Page().ReadFromLed();
    EXPECT_EQ(Edit(1029)->text(), "123");
    EXPECT_EQ(Edit(1031)->text(), "1");
}

TEST_F(CDlgBasicSettingTest, AChangeDuringADelayedTransactionIsSentByThePendingSend) {
    ConnectTcp();
    Page().LoadFromConfig();
    // Delays the card's replies by 300 ms, so the Locked click (1077) can come while the Send To
    // LED transaction waits.
    card_.Faults().delayMs = 300;
    QTimer change;
    pagestest::WhilePeerWaits(change, card_.Faults(), [&] { return !card_.Frames().empty(); }, [&] { Click(1077); });
    Click(1050);
    card_.Faults().delayMs = 0;
    // The change reached the page and was left pending, but the card still has Locked = 0.
    EXPECT_EQ(Page().m_bLocked, 1);
    EXPECT_EQ(state_->m_bSendPending, 1);
    ConfigRecord record{};
    UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
    EXPECT_EQ(record.param.Locked, 0);

    // The main dialog's idle pass, as it sends a pending change.
    {
        // Holds the card operation and the change-send guard as the idle pass does. Leaving the
        // braces releases both.
        const CardOperation operation(*state_);
        ASSERT_TRUE(operation.Taken());
        const ChangeSend changeSend(*state_);
        Page().SendPendingChange();
    }
    UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
    EXPECT_EQ(record.param.Locked, 1);
}

}  // namespace

namespace {

TEST_F(CDlgBasicSettingTest, WhatSetManualTriedStaysOnThePageAndTheCard) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_Config.param.BrightnessManual = 0;
    state_->m_Config.param.ManualBrightnessValue = 0;
    Page().LoadFromConfig();
    ASSERT_TRUE(Button(1063)->isChecked());
    // In the test-brightness dialog: Manual, level 127, then Cancel.
    QTimer act;
    // Drives the modal test-brightness dialog once it shows: it chooses Manual (1446), types 127
    // (1373), then cancels. Click(1079) returns only after that.
    QObject::connect(&act, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CDlg_Inner*>(QApplication::activeModalWidget());
        if (!dialog) return;
        act.stop();
        QTest::mouseClick(ControlAs<QRadioButton>(dialog, 1446), Qt::LeftButton);
        ControlAs<QLineEdit>(dialog, 1373)->setText("127");
        dialog->reject();
    });
    act.start(10);
    Click(1079);
    // Even after Cancel, the record keeps the manual mode that the dialog tried.
    EXPECT_EQ(state_->m_Config.param.BrightnessManual, 1);
    // The page shows what the card now has: Manual, 127 of 255 as 500 of 1000.
    EXPECT_TRUE(Button(1064)->isChecked());
    EXPECT_FALSE(Button(1063)->isChecked());
    EXPECT_TRUE(Enabled(1056));
    EXPECT_FALSE(Enabled(1052));
    // Manual level 127 of 255 shows as 500 of 1000, the same as in the conversion table above.
    EXPECT_EQ(Edit(1056)->text(), "500");
    // The page's next change keeps them.
    const int writes = control->Count(35);
    // The next change writes the base block, and the manual mode and level of 127 go out with the
    // new red.
    Edit(1044)->setText("200");
    EXPECT_GT(control->Count(35), writes);
    EXPECT_EQ(Sent().param.BrightnessManual, 1);
    EXPECT_EQ(Sent().param.ManualBrightnessValue, 127);
    EXPECT_EQ(Sent().param.BrightnessRed, 200);
}

}  // namespace
