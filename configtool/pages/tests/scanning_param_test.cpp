// The scanning parameters page in the advanced container over the simulated card: every
// control against its field on the card, the rules it applies to the basic and OtherSettings
// pages, the rotation group, the More dialog and the editor buttons.

#include <gtest/gtest.h>


#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/scanning_param.h"
#include "configtool/pages/scanning_param_ex.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/pages/tests/advanced_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

// Drives the scanning parameters page of the advanced container against a simulated card and
// checks what lands in the card's working image after each user action. The fixture opens the page
// in SetUp and finds its controls by id. It reads the card back through the record codec, so most
// assertions test the packed record rather than the page's own members. Cross-page rules are
// checked through the OtherSettings and basic pages, which share the same configuration state. The
// More dialog is driven through scripted modal handlers and the editor buttons through registered
// openers, and every test calls Start first, sometimes with a function that alters the record
// beforehand.
constexpr int kScan = CDlgAdvancedSetting::kScanningParams;

class CDlgAdvanced_ScanningParamTest : public AdvancedTest {
protected:
    // SetUp must leave the scanning page shown, because Page() and Scan() both look it up through
    // kScan.
    void SetUp() override {
        AdvancedTest::SetUp();
        OnPage(kScan);
    }
    // The reference relies on the page shown at kScan being a CDlgAdvanced_ScanningParam.
    CDlgAdvanced_ScanningParam& Page() { return *dynamic_cast<CDlgAdvanced_ScanningParam*>(ShownPage(kScan)); }
    CDlgAdvanced_OtherSettings& Other() { return *Container().OtherSettingsPage(); }
    template <class W>
    W* Scan(int id) {
        return Control<W>(kScan, id);
    }
    // The user types text over the edit's whole text and confirms it with Enter.
    void TypeOver(int id, const QString& text) {
        QLineEdit* edit = Scan<QLineEdit>(id);
        edit->setFocus();
        // Selecting everything first makes the typed text replace the old value instead of adding
        // to it.
        edit->selectAll();
        // keyClicks with an empty string would type nothing and leave the old text in place, so an
        // empty value is entered as a Backspace over the selection.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
        // Return confirms the entry, which is the point where the page takes the value and writes
        // it.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Unpacks the card's working image into a fresh record, so checks see what the card holds and
    // not what the page believes it sent.
    configtool::ConfigRecord OnCard() const {
        configtool::ConfigRecord record{};
        const auto image = card_.WorkingImage();
        configtool::UnpackSystemConfigureParam(image.data(), &record);
        return record;
    }
};

TEST_F(CDlgAdvanced_ScanningParamTest, EveryControlReachesItsFieldOnTheCard) {
    Start();
    // Each row gives a label, an action and the numbers RunSteps checks on the card afterwards;
    // rows with an empty action check the card again without a new change. "1/32 scanning" is list
    // item 5 but is stored as 6, while "1/2 scanning" at item 4 is stored as 4.
    RunSteps({
        {"1/32 scanning", Pick(4617, 5), 44, 7, 7, 1},
        {"... stored as 6", [] {}, 26, 5, 4, 2},
        {"1/2 scanning", Pick(4617, 4), 26, 5, 4, 0},
        {"... stored as 4", [] {}, 44, 7, 7, 1},
        {"asynchronous", Pick(4629, 1), 26, 7, 7, 1},
        {"counting", Pick(4616, 1), 26, 6, 6, 1},
        {"large pixel", Pick(4618, 2), 26, 3, 2, 2},
        {"high grayscale", Pick(4619, 3), 26, 1, 0, 3},
        {"high row scanning", Pick(4620, 1), 27, 7, 7, 1},
        {"ICN2038S", Pick(4621, 6), 27, 5, 0, 6},
        {"vertical return", Pick(4623, 1), 30, 7, 7, 1},
        {"return 16 pixels", Pick(4624, 3), 29, 1, 0, 3},
        {"brightness highten", Tick(4600), 27, 6, 6, 1},
        {"data reverse (a negated bit)", Tick(4601), 30, 6, 6, 0},
    });
    // The rest by the record the card took: their places are the codec's business.
    struct Field {
        const char* what;
        std::function<void()> act;
        std::function<int(const cardparams::SystemConfigureParam&)> field;
        int value;
    };
    using P = cardparams::SystemConfigureParam;
    // Each entry acts on one control and then reads its field from the unpacked record, e.g.
    // Type(1454, "77") must leave RedundancyUnitLength at 77.
    const Field fields[] = {
        {"20MHz", Pick(4626, 7), [](const P& p) { return p.DotClockFrequency; }, 7},
        {"80%", Pick(4627, 7), [](const P& p) { return p.DotClockDutyCycle; }, 7},
        {"delay 2", Pick(4628, 2), [](const P& p) { return p.BadDetectionCurrentLevel; }, 2},
        {"green from blue", Pick(4633, 2), [](const P& p) { return p.MappingGreen; }, 2},
        {"low bright green 64", Pick(4639, 63), [](const P& p) { return p.LowBrightCompensationGreen; }, 63},
        {"1/64 scanning type", Pick(4645, 63), [](const P& p) { return p.ScanType; }, 63},
        {"256 columns", Pick(4647, 255), [](const P& p) { return p.DisplayUnitWidth; }, 255},
        {"7 rows", Pick(4649, 6), [](const P& p) { return p.DisplayUnitHeight; }, 6},
        {"reverse 8 pixel", Tick(4603), [](const P& p) { return p._8PixelReverse; }, 1},
        {"reverse 2 row", Tick(4609), [](const P& p) { return p._2RowReverse; }, 1},
        {"reverse 16 output", Tick(4610), [](const P& p) { return p._16KouReverse; }, 1},
        {"reverse 32 row", Tick(4636), [](const P& p) { return p.Scanning32RowReverse; }, 1},
        {"PWM gamma", Tick(4637), [](const P& p) { return p.GammaTableStyle; }, 1},
        {"redundancy length", Type(1454, "77"), [](const P& p) { return p.RedundancyUnitLength; }, 77},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        // Clearing the logs for each field makes BaseSends count only the send caused by this one
        // action, which must be exactly one, followed by status text 535.
        card_.ClearLogs();
        f.act();
        EXPECT_EQ(BaseSends(), 1);
        EXPECT_EQ(f.field(OnCard().param), f.value);
        EXPECT_EQ(state_->Status(), state_->Text(535));
    }
    // A record holding 6 shows "1/32 scanning".
    state_->m_Config.param.ScanningMode = 6;
    Page().LoadFromConfig();
    EXPECT_EQ(Scan<QComboBox>(4617)->currentText().toStdString(), state_->Text(432));
    EXPECT_EQ(state_->m_bBusy, 0);
    EXPECT_EQ(state_->m_bExplicitSend, 1);
}

TEST_F(CDlgAdvanced_ScanningParamTest, Output32RowsSetsOnlyItsOwnFlag) {
    // DataOutputRow starts at 1 so the test can see it survive the choice of item 4.
    Start([](configtool::ConfigRecord& r) { r.param.DataOutputRow = 1; });
    // Item 4 sets only Scanning32OutputRow and leaves DataOutputRow at its 1.
    Choose(Scan<QComboBox>(4622), 4);
    EXPECT_EQ(OnCard().param.Scanning32OutputRow, 1);
    EXPECT_EQ(OnCard().param.DataOutputRow, 1);
    // After a reload the page shows item 4 again from the flag, with the text Text(433).
    Page().LoadFromConfig();
    EXPECT_EQ(Scan<QComboBox>(4622)->currentText().toStdString(), state_->Text(433));
    Choose(Scan<QComboBox>(4622), 2);  // "Output 8 rows"
    // Choosing item 2 clears the flag and stores 2 in DataOutputRow.
    EXPECT_EQ(OnCard().param.Scanning32OutputRow, 0);
    EXPECT_EQ(OnCard().param.DataOutputRow, 2);
}

TEST_F(CDlgAdvanced_ScanningParamTest, AScanModeTheListDoesNotOfferSurvivesAnotherChange) {
    // Three bits hold the scan mode; the list offers 0-4 and 6. The others show no item and go
    // back to the card as they came, like every combo's unlisted value.
    const struct {
        int stored;
        int shown;
    } cases[] = {{5, -1}, {7, -1}, {6, 5}, {3, 3}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case writes a changed record into both the stored and the working image and then
        // reads from the card, as a real read would.
        configtool::ConfigRecord record = OnCard();
        record.param.ScanningMode = static_cast<uint8_t>(c.stored);
        // Gray mode is reset to 0 so the later choice of 2 is always a real change that sends.
        record.param.ScanningGrayMode = 0;
        configtool::ConfigMemoryImage image{};
        configtool::PackSystemConfigureParam(&record, image.data());
        card_.SetStoredImage(image);
        card_.SetWorkingImage(image);
        Container().OnReadFromLed();
        EXPECT_EQ(Scan<QComboBox>(4617)->currentIndex(), c.shown);
        // Changing an unrelated combo sends the pages, and the unlisted scan mode must come back
        // unchanged both on the card and in the state record.
        Choose(Scan<QComboBox>(4619), 2);
        EXPECT_EQ(OnCard().param.ScanningGrayMode, 2);
        EXPECT_EQ(OnCard().param.ScanningMode, c.stored);
        EXPECT_EQ(state_->m_Config.param.ScanningMode, c.stored);
    }
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheScanningRangeCorrectsWhatIsTyped) {
    Start();
    // The card keeps the range as (range - 1) / 16 in byte 25.
    TypeOver(4615, "5000");
    EXPECT_EQ(Scan<QLineEdit>(4615)->text(), "4096");
    EXPECT_EQ(state_->m_Config.param.ScanningRange, 4096);
    EXPECT_EQ(card_.WorkingImage()[25], 255);
    // An empty entry becomes the minimum 1, stored as (1 - 1) / 16 = 0.
    TypeOver(4615, "");
    EXPECT_EQ(Scan<QLineEdit>(4615)->text(), "1");
    EXPECT_EQ(state_->m_Config.param.ScanningRange, 1);
    EXPECT_EQ(card_.WorkingImage()[25], 0);
    // 200 is in range and is stored as (200 - 1) / 16 = 12 by integer division.
    TypeOver(4615, "200");
    EXPECT_EQ(card_.WorkingImage()[25], 12);
    // The redundancy length is capped at 255, so 300 is both shown and sent as 255.
    TypeOver(1454, "300");
    EXPECT_EQ(Scan<QLineEdit>(1454)->text(), "255");
    EXPECT_EQ(OnCard().param.RedundancyUnitLength, 255);
}

TEST_F(CDlgAdvanced_ScanningParamTest, AVirtualPixelModeLocksTheOtherPagesMultiplesAtZero) {
    // The basic page's virtual pixel box starts on and the scanning range multiple starts at 2, so
    // the test can watch the multiple forced to zero.
    Start([](configtool::ConfigRecord& r) {
        r.param.VirtualPixel = 1;
        r.param.ScanningRangeMultiple = 2;
    });
    auto& p = state_->m_Config.param;
    // A virtual pixel mode disables both OtherSettings multiples, zeroes them on that page and
    // sends zero to the card.
    Choose(Scan<QComboBox>(4618), 3);  // "Virtual Pixel(1R1G1B)"
    EXPECT_FALSE(platform::FindControl(&Other(), 5210)->isEnabled());
    EXPECT_FALSE(platform::FindControl(&Other(), 5212)->isEnabled());
    EXPECT_EQ(Other().m_nScanningRangeMultiple, 0);
    EXPECT_EQ(Other().m_nDisplayPositionMultiple, 0);
    EXPECT_EQ(OnCard().param.ScanningRangeMultiple, 0);
    EXPECT_EQ(OnCard().param.ScanningPixelMode, 3);
    // The page's pixel-type-change flag is down again once the change has finished.
    EXPECT_FALSE(Page().InPixelTypeChange());
    EXPECT_EQ(state_->identified, 2);  // the read, then the change

    // "Overlay Pixel" frees them again, without the old values.
    Choose(Scan<QComboBox>(4618), 0);
    EXPECT_TRUE(platform::FindControl(&Other(), 5210)->isEnabled());
    EXPECT_TRUE(platform::FindControl(&Other(), 5212)->isEnabled());
    EXPECT_EQ(p.ScanningRangeMultiple, 0);
    // Without the basic page's box a virtual pixel mode leaves them free.
    ClickBox(ControlAs<QCheckBox>(&Basic(), 1078));
    EXPECT_EQ(Basic().m_bVirtualPixel, 0);
    Choose(Scan<QComboBox>(4618), 1);
    EXPECT_TRUE(platform::FindControl(&Other(), 5210)->isEnabled());
    // The basic page's box asks the page for its rule again.
    ClickBox(ControlAs<QCheckBox>(&Basic(), 1078));
    EXPECT_FALSE(platform::FindControl(&Other(), 5210)->isEnabled());
}

TEST_F(CDlgAdvanced_ScanningParamTest, ThePixelTypeChangeHasTheBasePagesSamplingSizeFixedUp) {
    Start([](configtool::ConfigRecord& r) {
        r.param.VirtualPixel = 1;
        r.param.SamplingWidth = 100;
        r.param.SamplingHeight = 50;
    });
    // Item 1 is a virtual pixel type, so during the change the base page's sampling size becomes 2
    // × 100 + 1 = 201 wide and 2 × 50 + 1 = 101 high.
    Choose(Scan<QComboBox>(4618), 1);
    // Doubled plus one while the pixel type changes to a virtual one.
    EXPECT_EQ(OnCard().param.SamplingWidth, 201u);
    EXPECT_EQ(OnCard().param.SamplingHeight, 101u);
    // Other changes of the page leave the size.
    Choose(Scan<QComboBox>(4619), 2);
    EXPECT_EQ(OnCard().param.SamplingWidth, 201u);
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheMy9868DriverChipRulesOutLineScanningIncrease) {
    // LineScanningIncrease starts at 1 so the test can see the chip choice clear it.
    Start([](configtool::ConfigRecord& r) { r.param.LineScanningIncrease = 1; });
    QCheckBox* increase = ControlAs<QCheckBox>(&Other(), 5244);
    EXPECT_TRUE(increase->isChecked());
    // Item 4, shown as "MY9868", disables the OtherSettings box, unchecks it and sends 0 for the
    // field.
    Choose(Scan<QComboBox>(4621), 4);
    EXPECT_EQ(Scan<QComboBox>(4621)->currentText(), "MY9868");
    EXPECT_FALSE(increase->isEnabled());
    EXPECT_FALSE(increase->isChecked());
    EXPECT_EQ(Other().m_bLineScanningIncrease, 0);
    EXPECT_EQ(OnCard().param.LineScanningIncrease, 0);
    // Item 5 enables the box again but does not restore its check.
    Choose(Scan<QComboBox>(4621), 5);
    EXPECT_TRUE(increase->isEnabled());
    EXPECT_FALSE(increase->isChecked());
    // A read applies the rule too, before the OtherSettings page loads the record.
    Start([](configtool::ConfigRecord& r) {
        r.param.ConstantCurrentStyle = 4;
        r.param.LineScanningIncrease = 1;
    });
    // The second Start reads a record already naming chip 4, so the read alone disables and
    // unchecks the box.
    EXPECT_FALSE(increase->isEnabled());
    EXPECT_FALSE(increase->isChecked());
}

TEST_F(CDlgAdvanced_ScanningParamTest, AChangeWhileBusyIsPendingAndStillIdentifiesTheModule) {
    Start();
    // The count is taken after Start so the checks below measure only this test's changes.
    const int identified = state_->identified;
    // With m_bBusy set, a change is held as pending instead of being sent.
    state_->m_bBusy = 1;
    Tick(4605)();  // "Reverse 2 pixel", one of the module's values
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(state_->m_bSendPending, 1);
    EXPECT_EQ(state_->identified, identified + 1);
    // The module is identified from the record, which holds the change already.
    EXPECT_EQ(state_->m_Config.param._2PixelReverse, 1);
    state_->m_bBusy = 0;
    // Settings that are no module value identify nothing.
    Pick(4626, 3)();
    EXPECT_EQ(state_->identified, identified + 1);
    // Choosing the item shown sends nothing.
    card_.ClearLogs();
    Pick(4626, 3)();
    EXPECT_TRUE(card_.Frames().empty());
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheRotationGroupWritesTheBaseBlockAtOnce) {
    Start([](configtool::ConfigRecord& r) { r.param.CabinetWidth = 100; });
    EXPECT_EQ(Scan<QLineEdit>(1443)->text(), "100");
    // The rotation box writes the base block alone, one 'A' request, with status text 215 instead
    // of the full send's 535.
    ClickBox(Scan<QCheckBox>(1440));
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'A'}}));
    EXPECT_EQ(OnCard().param.ScanningBoardClockwise90Degree, 1);
    EXPECT_EQ(state_->Status(), state_->Text(215));

    // The group's edits clamp too: 5000 to 4096, empty to 1, and 999 to 255 for the threshold
    // source.
    TypeOver(1443, "5000");
    EXPECT_EQ(Scan<QLineEdit>(1443)->text(), "4096");
    EXPECT_EQ(OnCard().param.CabinetWidth, 4096);
    TypeOver(1444, "");
    EXPECT_EQ(Scan<QLineEdit>(1444)->text(), "1");
    EXPECT_EQ(OnCard().param.CabinetHeight, 1);
    TypeOver(1448, "999");
    EXPECT_EQ(Scan<QLineEdit>(1448)->text(), "255");
    EXPECT_EQ(OnCard().param.AdjustBrightThresholdDataSource, 255);
    Choose(Scan<QComboBox>(1446), 1);
    EXPECT_EQ(OnCard().param.AdustBrightSetDataSource, 1);
    // Never the full send of the pages.
    for (const CardRequest& request : CardRequests(card_)) EXPECT_EQ(request.command, 'A');
    // The next full send carries them as the page shows them.
    Container().OnSendToLed();
    EXPECT_EQ(OnCard().param.CabinetWidth, 4096);
    EXPECT_EQ(OnCard().param.ScanningBoardClockwise90Degree, 1);
}

TEST_F(CDlgAdvanced_ScanningParamTest, AfterTheMoreDialogsOkThePageSendsTheDialogsValues) {
    Start([](configtool::ConfigRecord& r) {
        r.param.CabinetWidth = 100;
        r.param.CabinetHeight = 50;
    });
    // The handler runs when the More dialog opens modally and ends it with OK.
    WhenModal([](QWidget* dialog) {
        ASSERT_NE(dynamic_cast<CDlgAdvanced_ScanningParamEx*>(dialog), nullptr);
        EXPECT_EQ(dialog->windowTitle(), "More scanning parameters");
        // Shown, not yet written: OK takes what the dialog shows.
        {
            // The blocker keeps the edit from writing at once, so 640 reaches the card only
            // through OK.
            const QSignalBlocker quiet(ControlAs<QLineEdit>(dialog, 1443));
            ControlAs<QLineEdit>(dialog, 1443)->setText("640");
        }
        ControlAs<QCheckBox>(dialog, 1445)->setChecked(true);
        // Item 4 of combo 1380 lands in ScanningPortOffsetVert[9] as 4.
        ControlAs<QComboBox>(dialog, 1380)->setCurrentIndex(4);
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(Scan<QPushButton>(1374), Qt::LeftButton);
    // No modal dialog appeared that the script did not expect.
    EXPECT_EQ(script_.Unexpected(), 0);
    // OK causes one base send, and the page takes the dialog's values into its own controls.
    EXPECT_EQ(BaseSends(), 1);
    EXPECT_EQ(state_->Status(), state_->Text(535));
    EXPECT_EQ(Scan<QLineEdit>(1443)->text(), "640");
    EXPECT_TRUE(Scan<QCheckBox>(1445)->isChecked());
    const auto p = OnCard().param;
    EXPECT_EQ(p.CabinetWidth, 640);
    EXPECT_EQ(p.DM5958RowControl, 1);
    EXPECT_EQ(p.ScanningPortOffsetVert[9], 4);

    // Cancel sends nothing more.
    card_.ClearLogs();
    // The second run only cancels, and cancelling writes nothing.
    WhenModal([](QWidget* dialog) {
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDCANCEL), Qt::LeftButton);
    });
    QTest::mouseClick(Scan<QPushButton>(1374), Qt::LeftButton);
    EXPECT_TRUE(card_.Frames().empty());
}

TEST_F(CDlgAdvanced_ScanningParamTest, WhatTheMoreDialogWroteBeforeCancelStaysOnTheCard) {
    Start([](configtool::ConfigRecord& r) { r.param.CabinetWidth = 100; });
    WhenModal([](QWidget* dialog) {
        // Each change is written at once; Cancel undoes none of them.
        QTest::mouseClick(ControlAs<QCheckBox>(dialog, 1439), Qt::LeftButton);
        auto* width = ControlAs<QLineEdit>(dialog, 1443);
        // Selecting everything first makes 640 replace 100 instead of being appended to it.
        width->selectAll();
        QTest::keyClicks(width, "640");
        QTest::keyClick(width, Qt::Key_Return);
        QTest::mouseClick(ControlAs<QPushButton>(dialog, platform::IDCANCEL), Qt::LeftButton);
    });
    QTest::mouseClick(Scan<QPushButton>(1374), Qt::LeftButton);
    EXPECT_EQ(OnCard().param.ScanningBoardMirrorHorz, 1);
    EXPECT_EQ(OnCard().param.CabinetWidth, 640);
    // The page shows them, and its next send does not take them back.
    EXPECT_TRUE(Scan<QCheckBox>(1439)->isChecked());
    EXPECT_EQ(Scan<QLineEdit>(1443)->text(), "640");
    // A later full send from the page keeps both values, because the page already shows them.
    Choose(Scan<QComboBox>(4619), 2);
    EXPECT_EQ(OnCard().param.ScanningGrayMode, 2);
    EXPECT_EQ(OnCard().param.ScanningBoardMirrorHorz, 1);
    EXPECT_EQ(OnCard().param.CabinetWidth, 640);
}

TEST_F(CDlgAdvanced_ScanningParamTest, EditorButtonsAskTheProgramForTheirEditors) {
    Start();
    std::vector<std::pair<int, QWidget*>> opened;
    // Each opener records its id and the widget it receives, so the check confirms the page passes
    // itself.
    for (int id : {1375, 1376, 1382})
        SetTableEditorOpener(id, [&opened, id](QWidget* page) { opened.push_back({id, page}); });
    for (int id : {1375, 1376, 1382}) QTest::mouseClick(Scan<QPushButton>(id), Qt::LeftButton);
    // The openers are removed again so these registrations do not reach other tests.
    for (int id : {1375, 1376, 1382}) SetTableEditorOpener(id, nullptr);
    QWidget* page = &Page();
    EXPECT_EQ(opened, (std::vector<std::pair<int, QWidget*>>{{1375, page}, {1376, page}, {1382, page}}));
    // Opening editors sends nothing to the card.
    EXPECT_TRUE(card_.Frames().empty());
}

TEST_F(CDlgAdvanced_ScanningParamTest, TheComboBoxesShowTheLanguageTexts) {
    // DotClockFrequency 5 gives the language switch a known selection to keep.
    Start([](configtool::ConfigRecord& r) { r.param.DotClockFrequency = 5; });
    QComboBox* chips = Scan<QComboBox>(4621);
    // The chip list holds 7 items, the scanning type list 64 from static to 1/64, and the width
    // list 256, one per column count.
    ASSERT_EQ(chips->count(), 7);
    EXPECT_EQ(chips->itemText(0), "MBI5026/HC595(common)");
    EXPECT_EQ(chips->itemText(6), "ICN2038S");
    QComboBox* types = Scan<QComboBox>(4645);
    ASSERT_EQ(types->count(), 64);
    EXPECT_EQ(types->itemText(0), "Static scanning");
    EXPECT_EQ(types->itemText(1), "1/2 scanning");
    EXPECT_EQ(types->itemText(63), "1/64 scanning");
    ASSERT_EQ(Scan<QComboBox>(4647)->count(), 256);
    EXPECT_EQ(Scan<QComboBox>(4647)->itemText(0), "1 column");
    EXPECT_EQ(Scan<QComboBox>(4649)->itemText(255), "256 row");
    EXPECT_EQ(Scan<QComboBox>(4617)->count(), 6);
    EXPECT_EQ(Scan<QComboBox>(4622)->count(), 5);
    EXPECT_EQ(Scan<QComboBox>(4640)->itemText(31), "32");
    // These four combos exist on the page but are not visible.
    for (int id : {4617, 4622, 4623, 4624}) EXPECT_FALSE(Scan<QComboBox>(id)->isVisible());
    // A language switch refills them and keeps the selections.
    Container().ApplyLanguage();
    EXPECT_EQ(Scan<QComboBox>(4626)->currentText(), "15MHz");
    EXPECT_TRUE(card_.Frames().empty());
}

}  // namespace
