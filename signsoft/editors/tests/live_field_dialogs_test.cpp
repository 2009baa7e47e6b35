/*
 * Tests for the three live-field dialogs, which build a format string for a time, a sensor reading
 * or a countdown and preview it against the fixture's fixed clock. That clock reads 2024-03-05
 * 14:07:09, so every preview in these tests is exact. Each dialog loads its last choices from the
 * settings store and writes them back only when OK is pressed. Several tests drive the modal
 * Execute loop with a zero-delay timer, which fires once the loop is running and then presses OK
 * or Cancel. A shared helper checks that a preview wider than the screen leaves the dialog and its
 * two buttons on the screen.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QPushButton>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include "platform/core/locale_table.h"
#include "signsoft/editors/insert_dec_dlg.h"
#include "signsoft/editors/insert_temp_dlg.h"
#include "signsoft/editors/insert_time_dlg.h"
#include "signsoft/editors/live_field_locales.h"
#include "signsoft/editors/tests/editor_test_support.h"

using namespace platform;

namespace {

// While the user makes the preview longer than the screen is wide, the dialog keeps to the
// screen: the preview is wrapped or cut, and OK and Cancel stay where they can be pressed.
void ExpectTheDialogOnTheScreen(QDialog& dialog, const QWidget* ok, const QWidget* cancel, const QLabel* preview) {
    // The available geometry excludes task bars, so the button rectangles are checked against the
    // part of the screen that can really be used.
    const QRect screen = dialog.screen()->availableGeometry();
    // Guards the test itself: if the preview text were not wider than the screen, the checks after
    // it would prove nothing.
    EXPECT_GT(preview->fontMetrics().horizontalAdvance(preview->text()), screen.width()) << "a preview this long";
    EXPECT_LE(dialog.frameGeometry().width(), screen.width());
    for (const QWidget* button : {ok, cancel}) {
        // Each button's rectangle is mapped to global coordinates, and it must lie wholly inside
        // the screen area to count as pressable.
        EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint()), button->size()))) << button->objectName().toStdString();
    }
}

// ---- TInsertTimeDlg

class TInsertTimeDlgTest : public IsolatedSettingsTest {};

// Each case gives the text before, a one-based element tag (the combo and its add button) and the
// item chosen in that combo. When the new token would run into a like letter at the cursor, an
// empty quote pair '' is put between them.
TEST_F(TInsertTimeDlgTest, ElementAddsKeepLikeTokensApart) {
    struct Case {
        const char* before;
        int tag;
        int item;
        const char* after;
    } cases[] = {
        {"yyyy.m", 2, 1, "yyyy.m''mm"},   // mm after m: two fields, not one
        {"yyyy.", 2, 1, "yyyy.mm"},
        {"h", 4, 1, "h''hh"},
        {"", 1, 1, "yyyy"},
        {"hh:nn", 7, 0, "hh:nnAM/PM"},    // am/pm has no fields to merge with
        {"d", 8, 2, "d "},                 // the blank separator
        {"d", 8, 0, "d/"},
        {"ss", 6, 0, "ss''s"},
    };
    // The en-US locale gives known proposals and separators for every case.
    TInsertTimeDlg dialog(nullptr, kLocaleEnUs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        dialog.Edit1->setText(c.before);
        // The cursor is put at the end so that the token is appended, and after the insert it must
        // again be at the end.
        dialog.Edit1->setCursorPosition(dialog.Edit1->text().size());
        dialog.ElementCombos[c.tag - 1]->setCurrentIndex(c.item);
        dialog.AddButtons[c.tag - 1]->click();
        EXPECT_EQ(dialog.Edit1->text().toStdString(), c.after);
        EXPECT_EQ(dialog.Edit1->cursorPosition(), dialog.Edit1->text().size());
    }
    // The month and its minutes-looking twin stay two fields in the preview: 2024.3 and 03.
    dialog.Edit1->setText("yyyy.m''mm");
    // The preview reads 2024 . 3 03: the '' pair adds no text, and m and mm print 3 and 03 for
    // March.
    EXPECT_EQ(dialog.Panel1->text(), "2024.303");
    // A selection is replaced by the token.
    dialog.Edit1->setText("d/m/yy");
    // The selection starts at offset 4 and is two characters long, so it covers "yy"; choosing
    // yyyy replaces it.
    dialog.Edit1->setSelection(4, 2);
    dialog.ElementCombos[0]->setCurrentIndex(1);
    dialog.AddButtons[0]->click();
    EXPECT_EQ(dialog.Edit1->text(), "d/m/yyyy");
}

// QuoteLiteral wraps text in single quotes and doubles any quote inside it, for example it's
// becomes 'it''s'. Some single punctuation marks such as -, [ and ~ go in bare, while / is quoted.
// The Other button inserts that result at the cursor.
TEST_F(TInsertTimeDlgTest, OtherQuotesLiteralsButNotPlainPunctuation) {
    struct Case {
        const char* text;
        const char* inserted;
    } cases[] = {{"/", "'/'"}, {"-", "-"}, {"at", "'at'"}, {" ", " "}, {"'", "''''"},
                 {"\"", "'\"'"}, {"[", "["}, {"~", "~"}, {"it's", "'it''s'"}, {"x", "'x'"}};
    TInsertTimeDlg dialog(nullptr, kLocaleEnUs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TInsertTimeDlg::QuoteLiteral(c.text), c.inserted);
        dialog.Edit1->setText("hh");
        dialog.Edit1->setCursorPosition(2);
        dialog.Edit2->setText(c.text);
        dialog.OtherAddButton->click();
        EXPECT_EQ(dialog.Edit1->text().toStdString(), std::string("hh") + c.inserted);
    }
}

// The language combo always has two entries: the alternate English locale first and the system's
// locale second, with the second selected. Each entry picks the proposal table that fills Edit1.
TEST_F(TInsertTimeDlgTest, LanguagesChooseTheProposalTables) {
    struct Case {
        uint32_t system;
        const char* first;   // the alternate English locale
        const char* second;  // the system's
        const char* systemProposal;
        const char* alternateProposal;
    } cases[] = {
        {kLocaleEnUs, "English (United Kingdom)", "English (United States)", "m/d/yyyy", "dd/mm/yyyy"},
        {kLocaleDeDe, "English (United States)", "German (Germany)", "dd/mm/yyyy", "m/d/yyyy"},
        {kLocaleZhCn, "English (United States)", "Chinese (China)", "yyyy/m/d", "m/d/yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        TInsertTimeDlg dialog(nullptr, c.system);
        ASSERT_EQ(dialog.ComboBox9->count(), 2);
        EXPECT_EQ(dialog.ComboBox9->itemText(0).toStdString(), c.first);
        EXPECT_EQ(dialog.ComboBox9->itemText(1).toStdString(), c.second);
        EXPECT_EQ(dialog.ComboBox9->currentIndex(), 1);
        EXPECT_EQ(dialog.Locale(), c.system);
        EXPECT_EQ(dialog.Edit1->text().toStdString(), c.systemProposal);
        dialog.ComboBox9->setCurrentIndex(0);
        // LanguageChange is called by hand after setCurrentIndex, so that the reload of the
        // proposals is checked whether or not a signal also triggers it.
        dialog.LanguageChange();
        EXPECT_EQ(dialog.Edit1->text().toStdString(), c.alternateProposal);
        dialog.ComboBox9->setCurrentIndex(1);
        dialog.LanguageChange();
        EXPECT_EQ(dialog.Edit1->text().toStdString(), c.systemProposal);
    }
    EXPECT_EQ(TInsertTimeDlg::ProposalsFor(kLocaleZhTw)[7], std::string("ampmh'點'nn'分'"));
    EXPECT_EQ(TInsertTimeDlg::ProposalsFor(kLocaleZhCn)[7], std::string("ampmh'点'nn'分'"));
    EXPECT_EQ(TInsertTimeDlg::ProposalsFor(kLocaleEnGb)[0], std::string("dd/mm/yyyy"));
}

// The proposals list shows each format rendered at the fixed clock time; index 9 gives the 12-hour
// form 2:07 PM of 14:07.
TEST_F(TInsertTimeDlgTest, PreviewAndProposalsShowTheClocksTime) {
    TInsertTimeDlg dialog(nullptr, kLocaleEnUs);
    ASSERT_EQ(dialog.ListBox1->count(), 15);  // table A has 15 proposals
    EXPECT_EQ(dialog.ListBox1->item(0)->text(), "3/5/2024");
    EXPECT_EQ(dialog.ListBox1->item(8)->text(), "14:07:09");
    EXPECT_EQ(dialog.ListBox1->item(9)->text(), "2:07 PM");
    EXPECT_EQ(dialog.Panel1->text(), "3/5/2024");
    dialog.ComboBox9->setCurrentIndex(0);  // table B, 16 proposals, English (United Kingdom)
    dialog.LanguageChange();
    ASSERT_EQ(dialog.ListBox1->count(), 16);
    EXPECT_EQ(dialog.ListBox1->item(4)->text(), "Tue 05 Mar");
    dialog.ComboBox9->setCurrentIndex(1);
    dialog.LanguageChange();
    // Switching back to table A gives 15 rows again, so the list is cleared before it is filled
    // rather than appended to.
    EXPECT_EQ(dialog.ListBox1->count(), 15);  // no line of table B is left behind

    // Moving the clock on 60 seconds shows that the preview reads the clock on each change rather
    // than once at start: 14:07:09 becomes 14:08:09.
    clock_.Advance(std::chrono::seconds(60));
    dialog.Edit1->setText("hh:nn:ss");
    EXPECT_EQ(dialog.Panel1->text(), "14:08:09");
    // ListClick copies proposal 4 into Edit1, and the preview follows.
    dialog.ListClick(4);
    EXPECT_EQ(dialog.Edit1->text(), "d mmm yy");
    EXPECT_EQ(dialog.Panel1->text(), "5 Mar 24");
    EXPECT_TRUE(dialog.OKButton->isEnabled());
    // A format that is only blanks previews as empty, and OK is then disabled.
    dialog.Edit1->setText("  ");  // nothing to show: nothing to insert
    EXPECT_EQ(dialog.Panel1->text(), "");
    EXPECT_FALSE(dialog.OKButton->isEnabled());
}

TEST_F(TInsertTimeDlgTest, TheFormatIsRememberedOnOkOnly) {
    {
        TInsertTimeDlg dialog(nullptr, kLocaleEnUs);
        // The zero-delay timer fires inside Execute's loop, so the dialog is already showing when
        // the text is set and OK is clicked.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.Edit1->setText("dddd hh:nn ");
            dialog.OKButton->click();
        });
        EXPECT_TRUE(dialog.Execute());
    }
    Registry registry;
    // The trailing blank is kept: the stored format is exactly what was typed.
    EXPECT_EQ(Key(registry, "Time").ReadString("Format"), "dddd hh:nn ");  // untrimmed
    {
        TInsertTimeDlg dialog(nullptr, kLocaleEnUs);
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_EQ(dialog.Edit1->text(), "dddd hh:nn ");
            dialog.Edit1->setText("yy");
            dialog.CancelButton->click();
        });
        EXPECT_FALSE(dialog.Execute());
    }
    // The registry is still open on the Time key, and Cancel has left the stored format as it was.
    EXPECT_EQ(registry.ReadString("Format"), "dddd hh:nn ");
}

TEST_F(TInsertTimeDlgTest, ALongFormatIsWrappedOrCutInThePreviewAndTheDialogStaysOnTheScreen) {
    std::string words;  // "Tuesday 05 March 2024 14:07:09 " again and again
    std::string word;   // one long word
    // Eight repeats give a preview far wider than any screen: one version has blanks where it can
    // wrap, the other is a single unbroken word that has to be cut.
    for (int i = 0; i < 8; ++i) {
        words += "dddd dd mmmm yyyy hh:nn:ss ";
        word += "ddddmmmmyyyy";
    }
    for (const std::string& format : {words, word}) {
        SCOPED_TRACE(format);
        TInsertTimeDlg dialog(nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.Edit1->setText(QString::fromStdString(format));
        // A zero wait lets the posted layout and resize events run before the sizes are measured.
        QTest::qWait(0);
        ExpectTheDialogOnTheScreen(dialog, dialog.OKButton, dialog.CancelButton, dialog.Panel1);
    }
}

// ---- TInsertTempDlg

class TInsertTempDlgTest : public IsolatedSettingsTest {};

// Each case gives the sensor type position, whether the unit choice is shown, the Display Unit
// box's state and whether it can be used, and the preview text at the default reading of 20 (60
// for humidity).
TEST_F(TInsertTempDlgTest, SensorTypesDecideUnitAndDisplayUnit) {
    struct Case {
        int type;
        bool unitShown;
        bool displayUnit;
        bool displayUnitEnabled;
        const char* preview;
    } cases[] = {
        {0, true, true, true, " 20°C"},
        {1, false, true, true, " 60%"},   // humidity previews 60
        {2, true, true, true, " 20°C"},
        {5, false, false, false, " 20"},  // speed has no unit
    };
    TInsertTempDlg dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        dialog.cbSensorType->setCurrentIndex(c.type);
        EXPECT_EQ(!dialog.rgTempUnit->isHidden(), c.unitShown);
        EXPECT_EQ(dialog.chkDisplayUnit->isChecked(), c.displayUnit);
        EXPECT_EQ(dialog.chkDisplayUnit->isEnabled(), c.displayUnitEnabled);
        EXPECT_EQ(dialog.pnPreview->text().toStdString(), c.preview);
        EXPECT_EQ(dialog.Format.SensorType, c.type);
    }
    dialog.cbSensorType->setCurrentIndex(0);
    // Unit 2 shows 20 as 293.0K, that is 20 + 273 with the one decimal of the ###.# precision at
    // position 4.
    dialog.SetUnitIndex(2);
    dialog.cbPrecision->setCurrentIndex(4);  // ###.#
    dialog.FormatChange();
    EXPECT_EQ(dialog.pnPreview->text(), "293.0K");
    EXPECT_EQ(dialog.Format.Digits, 3u);
    EXPECT_EQ(dialog.Format.Decimals, 1u);
    EXPECT_EQ(dialog.Format.Unit, 2);
    dialog.SetUnitIndex(1);
    dialog.chkDisplayUnit->setChecked(false);
    // Unit 1 turns 20 into 68.0 (20 × 9/5 + 32); with Display Unit off, no unit is shown and Flags
    // is 0.
    EXPECT_EQ(dialog.pnPreview->text(), "68.0");
    EXPECT_EQ(dialog.Format.Flags, 0);
}

TEST_F(TInsertTempDlgTest, ChoicesRoundTripThroughTheRegistry) {
    {
        TInsertTempDlg dialog;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.cbSensorType->setCurrentIndex(3);
            dialog.cbPrecision->setCurrentIndex(5);
            dialog.SetUnitIndex(1);
            dialog.OKButton->click();
        });
        ASSERT_TRUE(dialog.Execute());
    }
    Registry registry;
    Key(registry, "Temperature");
    EXPECT_EQ(registry.ReadInteger("SensorType"), 3);
    EXPECT_EQ(registry.ReadInteger("Precision"), 5);
    EXPECT_EQ(registry.ReadInteger("Unit"), 1);
    // Flags 1 is what is stored while Display Unit is checked, as it is by default.
    EXPECT_EQ(registry.ReadInteger("Flags"), 1);
    // An out-of-range precision is ignored on load, and the combo keeps position 3.
    registry.WriteInteger("Precision", 17);  // no such position: passed over
    TInsertTempDlg dialog;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.cbSensorType->currentIndex(), 3);
        EXPECT_EQ(dialog.cbPrecision->currentIndex(), 3);
        EXPECT_EQ(dialog.UnitIndex(), 1);
        EXPECT_EQ(dialog.Format.SensorType, 3);
        dialog.CancelButton->click();
    });
    EXPECT_FALSE(dialog.Execute());
}

// ---- TInsertDecDlg

class TInsertDecDlgTest : public IsolatedSettingsTest {};

// The default reference is the next 1 January after the clock's date. The picker's date order
// follows the locale, as the zh-CN and en-GB checks show.
TEST_F(TInsertDecDlgTest, StartsAsADayCountDownToNextNewYear) {
    TInsertDecDlg dialog(nullptr, kLocaleEnUs);
    EXPECT_EQ(dialog.DateTimePicker1->date(), QDate(2025, 1, 1));
    EXPECT_EQ(dialog.DateTimePicker1->displayFormat(), "MM-dd-yyyy");
    EXPECT_EQ(dialog.DateTimePicker2->time(), QTime(0, 0, 0));
    EXPECT_EQ(dialog.cbCountFormat->currentText(), "days");
    EXPECT_EQ(dialog.ComboBox1->currentText(), "3");
    EXPECT_EQ(dialog.labCountBase->text(), "Count down to");
    // 2024-03-05 14:07:09 to 2025-01-01: 301 days and a part, counted whole.
    EXPECT_EQ(dialog.Panel1->text(), "302 days");
    EXPECT_EQ(TInsertDecDlg(nullptr, kLocaleZhCn).DateTimePicker1->displayFormat(), "yyyy-MM-dd");
    EXPECT_EQ(TInsertDecDlg(nullptr, kLocaleEnGb).DateTimePicker1->displayFormat(), "dd-MM-yyyy");
}

// Each case maps a combo position to the unit code stored in Counter.Mode and lists which controls
// that unit enables. Positions 7 and 8 carry codes 9 and 10, and Custom at position 9 carries code
// 7. Only Custom enables the origin, step and interval edits, and it disables the custom-words
// box.
TEST_F(TInsertDecDlgTest, TheUnitDecidesWhichControlsApply) {
    struct Case {
        int position;
        int code;
        bool unitControls;  // Display Unit, fraction
        bool widthControls;  // leading zeros, width
        bool custom;
    } cases[] = {
        {0, 0, true, true, false}, {3, 3, true, true, false},  {4, 4, false, false, false},
        {6, 6, false, false, false}, {7, 9, true, true, false}, {8, 10, true, true, false},
        {9, 7, false, true, true},
    };
    TInsertDecDlg dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        dialog.cbCountFormat->setCurrentIndex(c.position);
        EXPECT_EQ(dialog.UnitCode(), c.code);
        EXPECT_EQ(dialog.Counter.Mode, c.code);
        EXPECT_EQ(dialog.CheckBox1->isEnabled(), c.unitControls);
        EXPECT_EQ(dialog.CheckBox2->isEnabled(), c.unitControls);
        EXPECT_EQ(dialog.CheckBox3->isEnabled(), c.widthControls);
        EXPECT_EQ(dialog.ComboBox1->isEnabled(), c.widthControls);
        EXPECT_EQ(dialog.edCountOrigin->isEnabled(), c.custom);
        EXPECT_EQ(dialog.edCountStep->isEnabled(), c.custom);
        EXPECT_EQ(dialog.edCountInterval->isEnabled(), c.custom);
        EXPECT_EQ(dialog.chkCustomUnit->isEnabled(), !c.custom);
    }
    // Codes that no position carries, such as 8 or anything outside 0 to 10, map to position 0,
    // which is days.
    for (const int code : {-1, 8, 11, 200}) EXPECT_EQ(TInsertDecDlg::PositionOfUnitCode(code), 0) << code;
}

// Custom is stored as unit 7. A stored 8 matches no position and so loads as days.
TEST_F(TInsertDecDlgTest, CustomRoundTripsAsSevenAndAStoredEightShowsDays) {
    {
        TInsertDecDlg dialog;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.cbCountFormat->setCurrentIndex(9);
            dialog.edCountOrigin->setText("123456789012");
            dialog.edCountStep->setText("5");
            dialog.edCountInterval->setText("60");
            dialog.cbCountType->setCurrentIndex(1);
            dialog.OKButton->click();
        });
        // After OK the Counter holds the parsed edits. Count type 1 sets the count-up flag.
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Counter.Mode, TQVDecounter::dmCustom);
        EXPECT_EQ(dialog.Counter.Origin, 123456789012);
        EXPECT_EQ(dialog.Counter.Step, 5u);
        EXPECT_EQ(dialog.Counter.Interval, 60u);
        EXPECT_TRUE(dialog.Counter.Flags & TQVDecounter::dfCountUp);
    }
    Registry registry;
    Key(registry, "Counter");
    EXPECT_EQ(registry.ReadInteger("Unit"), 7);
    EXPECT_EQ(registry.ReadInteger("Type"), 1);
    // The origin is stored as eight bytes of binary data rather than as an integer value.
    EXPECT_EQ(registry.ReadBinaryData("CountOrigin"), (std::vector<uint8_t>{0x14, 0x1A, 0x99, 0xBE, 0x1C, 0, 0, 0}));
    {
        TInsertDecDlg dialog;
        dialog.LoadSettings();
        // TypeChange is called after LoadSettings so that the base label follows the loaded count
        // type.
        dialog.TypeChange();
        EXPECT_EQ(dialog.cbCountFormat->currentText(), "Custom");
        EXPECT_EQ(dialog.edCountOrigin->text(), "123456789012");
        EXPECT_EQ(dialog.edCountInterval->text(), "60");
        EXPECT_EQ(dialog.labCountBase->text(), "Count up from");
    }
    registry.WriteInteger("Unit", 8);
    // Origin data that is not eight bytes long and a step stored as a string are both ignored.
    // They fall back to 10000 and 1, while the interval keeps its stored 60.
    registry.WriteBinaryData("CountOrigin", {1, 2, 3, 4});  // not a 64-bit number: passed over
    registry.WriteString("CountStep", "x");
    TInsertDecDlg dialog;
    dialog.LoadSettings();
    EXPECT_EQ(dialog.cbCountFormat->currentText(), "days");
    EXPECT_EQ(dialog.edCountOrigin->text(), "10000");
    EXPECT_EQ(dialog.edCountStep->text(), "1");
    EXPECT_EQ(dialog.edCountInterval->text(), "60");
}

TEST_F(TInsertDecDlgTest, AnIntervalOfNoSecondsIsRefusedAndNothingIsStored) {
    // The sign would divide by it; the preview and a reloaded file would count every 10 seconds.
    DialogScript script;
    {
        TInsertDecDlg dialog;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.cbCountFormat->setCurrentIndex(9);
            // Setting 30 before 0 makes sure the edit really changes to zero, whatever its start
            // value.
            dialog.edCountInterval->setText("30");
            dialog.edCountInterval->setText("0");
            dialog.OKButton->click();
            // The refused OK leaves the dialog open, so Cancel has to end it and Execute returns
            // false.
            EXPECT_TRUE(dialog.isVisible());
            dialog.CancelButton->click();
        });
        EXPECT_FALSE(dialog.Execute());
    }
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "The interval in seconds must be a whole number from 1 to 2147483647.");
    Registry registry;
    // Passes either when the Counter key cannot be opened or when it holds no interval at all.
    EXPECT_FALSE(registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Counter") &&
                 registry.ValueExists("CountInterval"));
}

TEST_F(TInsertDecDlgTest, ChoicesAndWordsRoundTripThroughTheRegistry) {
    {
        TInsertDecDlg dialog;
        QTimer::singleShot(0, &dialog, [&] {
            // Hours is at position 1. Unchecking Display Unit (CheckBox1) and leading zeros
            // (CheckBox3) leaves only the fraction box of the two stored flags on.
            dialog.cbCountFormat->setCurrentIndex(1);  // hours
            dialog.CheckBox1->setChecked(false);
            dialog.CheckBox3->setChecked(false);
            dialog.chkCustomUnit->setChecked(true);
            // The unit edits alternate singular and plural for each unit, so edit 2 is the
            // singular of hours, stored as CustomUnitHour and loaded into SingularWords[1].
            dialog.UnitEdits[2]->setText(" Stunde");
            dialog.SetReferenceTime(EncodeDate(2030, 6, 7) + EncodeTime(8, 9, 10, 0));
            // The width combo's items start at 2, so index 5 is 7. It is set after the date
            // because a new reference date resets the width.
            dialog.ComboBox1->setCurrentIndex(5);  // 7, after the date fitted it
            dialog.OKButton->click();
        });
        ASSERT_TRUE(dialog.Execute());
    }
    Registry registry;
    Key(registry, "Counter");
    EXPECT_EQ(registry.ReadInteger("Unit"), 1);
    // 2 | 8 is 10: the fraction bit and the customised-words bit.
    EXPECT_EQ(registry.ReadInteger("Flags"), 2 | 8);  // fraction, customised words
    EXPECT_EQ(registry.ReadString("CustomUnitHour"), " Stunde");
    EXPECT_DOUBLE_EQ(registry.ReadDateTime("Time"), EncodeDate(2030, 6, 7) + EncodeTime(8, 9, 10, 0));
    TInsertDecDlg dialog;
    dialog.LoadSettings();
    // CountInChange brings the enabled state of the controls up to date with the loaded unit,
    // which is why the hour edit is enabled afterwards.
    dialog.CountInChange();
    EXPECT_EQ(dialog.cbCountFormat->currentText(), "hours");
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.CheckBox2->isChecked());
    EXPECT_FALSE(dialog.CheckBox3->isChecked());
    EXPECT_TRUE(dialog.chkCustomUnit->isChecked());
    EXPECT_TRUE(dialog.UnitEdits[2]->isEnabled());
    EXPECT_EQ(dialog.UnitEdits[2]->text(), " Stunde");
    EXPECT_EQ(dialog.NumberWidth, 7);
    EXPECT_EQ(dialog.DateTimePicker1->date(), QDate(2030, 6, 7));
    EXPECT_EQ(dialog.DateTimePicker2->time(), QTime(8, 9, 10));
    EXPECT_EQ(dialog.Counter.SingularWords[1], " Stunde");
    EXPECT_TRUE(dialog.Counter.Flags & TQVDecounter::dfCustomWords);
}

TEST_F(TInsertDecDlgTest, AReferenceFarAheadWidensTheNumber) {
    TInsertDecDlg dialog;
    ASSERT_EQ(dialog.NumberWidth, 3);
    // Three years from 2024-03-05 14:07:09 to midnight is 1094 days and a part, counted whole as
    // 1095, which needs four digits.
    dialog.DateTimePicker1->setDate(QDate(2027, 3, 5));  // three years ahead: 1095 days
    EXPECT_EQ(dialog.NumberWidth, 4);
    EXPECT_EQ(dialog.ComboBox1->currentText(), "4");
    EXPECT_EQ(dialog.Counter.Digits, 4u);
    EXPECT_EQ(dialog.Panel1->text(), "1095 days");
    dialog.DateTimePicker2->setTime(QTime(23, 0, 0));  // the time picker fits nothing
    // The same day at 23:00 is zero days away, yet the width never drops below two digits.
    dialog.DateTimePicker1->setDate(QDate(2024, 3, 5));  // hours away: at least two digits
    EXPECT_EQ(dialog.NumberWidth, 2);
    // In hh:nn:ss form the width is left alone, so a date ten years ahead still leaves it at 2.
    dialog.cbCountFormat->setCurrentIndex(4);  // hh:nn:ss never fits the width
    dialog.DateTimePicker1->setDate(QDate(2034, 3, 5));
    EXPECT_EQ(dialog.NumberWidth, 2);
}

TEST_F(TInsertDecDlgTest, ALongUnitWordIsWrappedOrCutInThePreviewAndTheDialogStaysOnTheScreen) {
    // Sixty repeats of " days" make a 300-character plural with blanks to wrap at; the other value
    // is a single 251-character word that has to be cut.
    const QString words = QString(" days").repeated(60);
    const QString word = " " + QString("d").repeated(250);
    for (const QString& plural : {words, word}) {
        SCOPED_TRACE(plural.size());
        TInsertDecDlg dialog(nullptr, kLocaleEnUs);
        dialog.CheckBox1->setChecked(true);  // Display Unit
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.chkCustomUnit->setChecked(true);
        // The plural is typed key by key so that each keystroke runs the preview update, as a
        // user's typing would.
        QTest::keyClicks(dialog.UnitEdits[1], plural);
        QTest::qWait(0);
        ExpectTheDialogOnTheScreen(dialog, dialog.OKButton, dialog.CancelButton, dialog.Panel1);
    }
}

TEST_F(TInsertDecDlgTest, SingularWordsAreCopiedToTheirPlurals) {
    TInsertDecDlg dialog;
    dialog.chkCustomUnit->setChecked(true);
    dialog.UnitEdits[0]->setFocus();
    dialog.UnitEdits[0]->selectAll();
    // While the plural matches the singular, typing in the singular copies it over.
    QTest::keyClicks(dialog.UnitEdits[0], " Tag");
    EXPECT_EQ(dialog.UnitEdits[1]->text(), " Tag");
    // Typing in the plural changes only the plural and is kept in the Counter's plural words.
    QTest::keyClicks(dialog.UnitEdits[1], "e");
    EXPECT_EQ(dialog.UnitEdits[1]->text(), " Tage");
    EXPECT_EQ(dialog.Counter.PluralWords[0], " Tage");
    // The number edits take digits only.
    dialog.cbCountFormat->setCurrentIndex(9);
    dialog.edCountStep->clear();
    // The step edit takes only digits, so the letter and the minus sign are dropped.
    QTest::keyClicks(dialog.edCountStep, "4a-2");
    EXPECT_EQ(dialog.edCountStep->text(), "42");
}

}  // namespace
