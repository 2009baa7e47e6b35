// The sign configuration dialog: reading and writing \Config, the control rules, the
// daylight-saving presets, "Defaults", and OK from the main window configuring a sign.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/core/file_time.h"
#include "platform/core/locale_table.h"
#include "signsoft/shell/dst_presets.h"
#include "signsoft/shell/install_os_dlg.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/picker_formats.h"
#include "signsoft/shell/sign_config_dlg.h"
#include "signsoft/shell/tests/job_window_rig.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"
#include "testsupport/scoped_environment.h"

using namespace shelltest;

namespace {

// Registry subkey under RegistryRoot where the dialog reads and writes all of its values.
const std::string kConfig = "\\Config";

void WriteConfigInt(const std::string& name, int value) { ShellEnvironment::WriteRoot(name, value, kConfig); }

// Opens \Config, creating it when needed, and stores a date-time as a day count with the time as
// its fraction.
void WriteConfigDateTime(const std::string& name, double value) {
    platform::Registry registry;
    registry.OpenKey(std::string(RegistryRoot) + kConfig, true);
    registry.WriteDateTime(name, value);
}

// Returns nullopt both when the key cannot be opened and when the value is absent. Tests can then
// tell "not written" from "written as 0".
std::optional<double> ReadConfigDateTime(const std::string& name) {
    platform::Registry registry;
    if (!registry.OpenKeyReadOnly(std::string(RegistryRoot) + kConfig) || !registry.ValueExists(name))
        return std::nullopt;
    return registry.ReadDateTime(name);
}

// Names come in the registry's own order. OkWritesEveryValueInItsOrder relies on that order
// following the order of the writes.
std::vector<std::string> ConfigValueNames() {
    platform::Registry registry;
    if (!registry.OpenKeyReadOnly(std::string(RegistryRoot) + kConfig)) return {};
    return registry.GetValueNames();
}

// A date plus a time of day as one day-count value; for example, At(2024, 3, 31, 2) is that date's
// serial plus 2/24.
double At(int year, int month, int day, int hour, int minute = 0) {
    return platform::EncodeDate(year, month, day) + platform::EncodeTime(hour, minute, 0, 0);
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Text(const QComboBox* list) { return list->currentText().toStdString(); }

// One entry per day box, in box order, true when the box is checked.
std::vector<bool> Week(const TSignConfigDlg& d) {
    std::vector<bool> days;
    for (QCheckBox* day : d.cbScheduleOnWeek) days.push_back(day->isChecked());
    return days;
}

// Titles of the visible tabs in tab order; hidden tabs stay in the widget but are skipped.
std::vector<std::string> VisiblePages(const TSignConfigDlg& d) {
    std::vector<std::string> pages;
    for (int i = 0; i < d.PageControl1->count(); ++i)
        if (d.PageControl1->isTabVisible(i)) pages.push_back(d.PageControl1->tabText(i).toStdString());
    return pages;
}

// The clock stands at a moment of a test's choosing while it lives.
class ClockAt {
public:
    // Installs the fixed clock as the platform's current clock, and the destructor puts nullptr
    // back. So the object must outlive every call that reads the time.
    explicit ClockAt(std::chrono::sys_seconds moment) : clock_(moment) { platform::SetCurrentClock(&clock_); }
    ~ClockAt() { platform::SetCurrentClock(nullptr); }

private:
    platform::FixedClock clock_;
};

// The local time zone of a test.
struct TimeZone {
    // Sets TZ for the object's lifetime; ScopedEnvironment puts the earlier value back afterwards.
    explicit TimeZone(const char* zone) : variable("TZ", zone) {}
    testsupport::ScopedEnvironment variable;
};

}  // namespace

TEST(TSignConfigDlg, NothingStoredShowsTheFormsDefaults) {
    ShellEnvironment env;
    // ProductLevel is global: this dealer level shows six pages and is reset to end user at the
    // end.
    ProductLevel = plDealer;
    TSignConfigDlg d;
    d.LoadFromRegistry();
    d.PrepareToShow();
    EXPECT_EQ(d.windowTitle().toStdString(), "Sign Config");
    EXPECT_EQ(Text(d.edSignAddress), "1");
    EXPECT_EQ(Text(d.edSignGroup), "1");
    EXPECT_EQ(Text(d.edSignWidth), "128");
    EXPECT_EQ(Text(d.edSignHeight), "32");
    // The form's own default colour is Bi-Colour, while DefaultsClick gives Tri-Colour 512. The
    // form default and the factory default differ.
    EXPECT_EQ(Text(d.cbColorType), "Bi-Colour");
    EXPECT_EQ(d.cbColorType->count(), 9);
    EXPECT_FALSE(d.cbBrightValue->isChecked());
    EXPECT_EQ(Text(d.edBrightValue), "1000");
    // The brightness edit stays disabled until its box is clicked.
    EXPECT_FALSE(d.edBrightValue->isEnabled());
    EXPECT_EQ(Text(d.cbTextASize), "256");
    // With the EDV tradition checked, the A size lists stay at 256 and 0 and are disabled.
    EXPECT_FALSE(d.cbTextASize->isEnabled());
    EXPECT_EQ(Text(d.cbVarASize), "0");
    EXPECT_EQ(Text(d.edMCSTimeout), "0");
    EXPECT_TRUE(d.chkEDVTradition->isChecked());
    EXPECT_EQ(Text(d.cbChecksum), "auto");
    EXPECT_EQ(Text(d.cbChecksumMode), "Sum");
    EXPECT_EQ(Text(d.cbConfiguration), "Configuration A");
    EXPECT_FALSE(d.cbConfiguration->isEnabled());
    EXPECT_EQ(Text(d.cbScanMode), "1/16");
    EXPECT_EQ(Text(d.cbMaxENDuty), "70%");
    EXPECT_TRUE(d.labProductSN->isHidden());
    EXPECT_TRUE(d.pnHiddenBoard->isHidden());
    EXPECT_EQ(Week(d), std::vector<bool>(7, true));
    EXPECT_FALSE(d.dtpStartTime->isEnabled());
    EXPECT_FALSE(d.cbScheduleOnWeek[3]->isEnabled());
    EXPECT_EQ(d.cbDSTType->count(), 10);
    // No DST preset is chosen (-1), and with DST off the list is disabled.
    EXPECT_EQ(d.cbDSTType->currentIndex(), -1);
    EXPECT_FALSE(d.cbDSTType->isEnabled());
    EXPECT_FALSE(d.dtpDSTEndDate->isEnabled());
    EXPECT_TRUE(d.ckShowBaud->isChecked());
    EXPECT_TRUE(d.ckShowAddress->isChecked());
    EXPECT_FALSE(d.ckShowGroup->isChecked());
    EXPECT_FALSE(d.ckShowSize->isChecked());
    // The caption is compared exactly as the form has it, spelling included.
    EXPECT_EQ(d.chkENPowerondelay->text().toStdString(), "Enable Power on dealy");
    EXPECT_EQ(VisiblePages(d),
              (std::vector<std::string>{"General", "MCS", "Display Board", "Auto ON/OFF", "Date && Time", "Others"}));
    EXPECT_EQ(d.PageControl1->currentWidget(), d.tsGeneral);
    // Puts the global level back to end user, so later tests in the process start from that level.
    ProductLevel = plEndUser;
}

TEST(TSignConfigDlg, StoredValuesOpenEachControl) {
    ShellEnvironment env;
    ProductLevel = plManufacturer;
    // At manufacturer level every control is present, so each stored value can be checked on
    // screen.
    const std::map<std::string, int> integers = {
        {"ColorType", 6},  {"Address", 17},   {"Group", 4},          {"Width", 96},       {"Height", 16},
        {"BrightValue", 640}, {"Timeout", 30}, {"EDVTradition", 0},  {"TextASize", 4096}, {"VarASize", 65536},
        {"MCSQuickMode", 1}, {"Checksum", 1}, {"ChecksumMode", 1},  {"DisplayConfiguration", 1},
        {"ENInverted", 1}, {"Outdoor", 1},    {"ScanMode", 2},       {"MaxENDuty", 10},   {"ScheduleEnableAutoOn", 1},
        {"ScheduleAutoOnWeek", 0b0100010},    {"EnableDST", 1},      {"DSTSchedule", 3},  {"ShowOnStartup", 0},
        {"DisSysBeep", 1}, {"ENPoweronDelay", 1}, {"ShowHiddens", 1}, {"ChangeBoardSettings", 1},
        {"ChangeBrightValue", 1}};
    for (const auto& [name, value] : integers) WriteConfigInt(name, value);
    // The spaces around the name are trimmed on load.
    ShellEnvironment::WriteRootString("RunOnPowerUp", "  boot.rdf ", kConfig);
    ShellEnvironment::WriteRootString("ProductSN", "SN-0042", kConfig);
    // Only the time of day of a stored date-time reaches the picker; the 2001 date part is
    // dropped.
    WriteConfigDateTime("ScheduleAutoOnStartTime", At(2001, 1, 1, 7, 30));
    WriteConfigDateTime("ScheduleAutoOnStopTime", platform::EncodeTime(22, 15, 0, 0));
    WriteConfigDateTime("DSTStart", At(2024, 3, 31, 2));
    WriteConfigDateTime("DSTEnd", At(2024, 10, 27, 3));

    TSignConfigDlg d;
    d.LoadFromRegistry();
    d.PrepareToShow();
    EXPECT_EQ(Text(d.cbColorType), "Single-Colour 256");
    EXPECT_EQ(Text(d.edSignAddress), "17");
    EXPECT_EQ(Text(d.edSignGroup), "4");
    EXPECT_EQ(Text(d.edSignWidth), "96");
    EXPECT_EQ(Text(d.edSignHeight), "16");
    EXPECT_EQ(Text(d.edBrightValue), "640");
    EXPECT_EQ(Text(d.edMCSTimeout), "30");
    EXPECT_FALSE(d.chkEDVTradition->isChecked());
    EXPECT_EQ(Text(d.cbTextASize), "4096");
    EXPECT_EQ(Text(d.cbVarASize), "65536");
    // EDVTradition is stored as 0 here, so the A size lists are enabled and show the stored sizes.
    EXPECT_TRUE(d.cbTextASize->isEnabled());
    EXPECT_TRUE(d.chkMCSQuickMode->isChecked());
    EXPECT_EQ(Text(d.edRunOnPowerUp), "boot.rdf");
    EXPECT_EQ(Text(d.cbChecksum), "strict");
    EXPECT_EQ(Text(d.cbChecksumMode), "Crc16");
    EXPECT_EQ(Text(d.cbConfiguration), "Configuration B");
    EXPECT_TRUE(d.IgConfigurationA->isHidden());
    EXPECT_FALSE(d.IgConfigurationB->isHidden());
    EXPECT_TRUE(d.chkENInverted->isChecked());
    EXPECT_FALSE(d.chkRGBInverted->isChecked());
    EXPECT_TRUE(d.chkOutdoor->isChecked());
    EXPECT_EQ(Text(d.cbScanMode), "1/4");
    EXPECT_EQ(Text(d.cbMaxENDuty), "100%");
    // The two "I want to change" boxes are never read: they start cleared.
    EXPECT_FALSE(d.chkChangeBoardSettings->isChecked());
    // With the board box cleared, the configuration list stays disabled even though its stored
    // value was read.
    EXPECT_FALSE(d.cbConfiguration->isEnabled());
    EXPECT_FALSE(d.cbBrightValue->isChecked());
    EXPECT_TRUE(d.chkEnableScheduleAutoOn->isChecked());
    EXPECT_TRUE(d.dtpStartTime->isEnabled());
    EXPECT_EQ(d.dtpStartTime->time(), QTime(7, 30));
    EXPECT_EQ(d.dtpStopTime->time(), QTime(22, 15));
    // Matches bits 1 and 5 of the stored week.
    EXPECT_EQ(Week(d), (std::vector<bool>{false, true, false, false, false, true, false}));
    EXPECT_TRUE(d.chkEnableDST->isChecked());
    EXPECT_TRUE(d.cbDSTType->isEnabled());
    // A stored preset is shown as it is; its dates are the stored ones, not the preset's.
    EXPECT_EQ(d.cbDSTType->currentIndex(), 3);
    EXPECT_EQ(d.DSTStart(), At(2024, 3, 31, 2));
    EXPECT_EQ(d.DSTEnd(), At(2024, 10, 27, 3));
    EXPECT_EQ(d.dtpDSTStartDate->date(), QDate(2024, 3, 31));
    // "ShowOnStartup" 0: every box checked.
    for (QCheckBox* box : {d.ckShowBaud, d.ckShowAddress, d.ckShowGroup, d.ckShowSize}) EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(d.chkDisSysBeep->isChecked());
    EXPECT_TRUE(d.chkENPowerondelay->isChecked());
    EXPECT_FALSE(d.chkNoSaveContent->isChecked());
    // The manufacturer with "ShowHiddens" sees the product number.
    EXPECT_FALSE(d.labProductSN->isHidden());
    EXPECT_FALSE(d.edProductSN->isHidden());
    EXPECT_EQ(Text(d.edProductSN), "SN-0042");
    ProductLevel = plEndUser;
}

TEST(TSignConfigDlg, TheProductNumberNeedsTheManufacturerAndShowHiddens) {
    struct Case {
        int level;
        bool showHiddens;
        bool shown;
    };
    // Only the manufacturer with ShowHiddens set sees the product number; either condition alone
    // keeps it hidden.
    for (const Case c : {Case{plManufacturer, false, false}, Case{plDealer, true, false}, Case{plManufacturer, true, true}}) {
        SCOPED_TRACE(std::to_string(c.level) + (c.showHiddens ? " hiddens" : ""));
        // Each case gets its own environment, so \Config starts empty and ShowHiddens is the only
        // stored value.
        ShellEnvironment env;
        ProductLevel = c.level;
        WriteConfigInt("ShowHiddens", c.showHiddens);
        TSignConfigDlg d;
        d.LoadFromRegistry();
        d.PrepareToShow();
        EXPECT_EQ(!d.edProductSN->isHidden(), c.shown);
        EXPECT_EQ(!d.labProductSN->isHidden(), c.shown);
    }
    ProductLevel = plEndUser;
}

// The values go to \Config in their order; "ProductSN" only with "ShowHiddens", the A sizes
// only without "EDV tradition".
TEST(TSignConfigDlg, OkWritesEveryValueInItsOrder) {
    ShellEnvironment env;
    ProductLevel = plDealer;
    TSignConfigDlg d;
    d.LoadFromRegistry();
    d.PrepareToShow();
    d.cbColorType->setCurrentIndex(4);
    d.edSignAddress->setText("12");
    d.edSignGroup->setText("3");
    // The spaces around " 160 " are trimmed, so 160 is stored.
    d.edSignWidth->setText(" 160 ");
    d.edSignHeight->setText("24");
    d.edBrightValue->setText("800");
    d.ckShowBaud->setChecked(false);
    d.ckShowSize->setChecked(true);
    d.edMCSTimeout->setText("45");
    d.edRunOnPowerUp->setText("  start.rdf  ");
    d.cbChecksumMode->setCurrentIndex(1);
    d.cbScanMode->setCurrentIndex(1);
    d.cbMaxENDuty->setCurrentIndex(0);
    d.chkEnableScheduleAutoOn->setChecked(true);
    d.dtpStartTime->setTime(QTime(6, 45));
    d.dtpStopTime->setTime(QTime(23, 5));
    d.cbScheduleOnWeek[0]->setChecked(false);
    d.cbScheduleOnWeek[6]->setChecked(false);
    d.chkEnableDST->setChecked(true);
    d.SetDSTStart(At(2030, 3, 31, 2));
    d.SetDSTEnd(At(2030, 10, 27, 1));
    std::string error;
    // CheckValues checks every field and puts the first problem into error; StoreToRegistry then
    // writes.
    ASSERT_TRUE(d.CheckValues(error)) << error;
    ASSERT_TRUE(d.StoreToRegistry(error)) << error;

    // With the tradition on and ShowHiddens off there are 37 names, with no A sizes and no
    // ProductSN.
    EXPECT_EQ(ConfigValueNames(),
              (std::vector<std::string>{
                  "ColorType", "Address", "Group", "Width", "Height", "BrightValue", "ShowOnStartup", "Timeout",
                  "RunOnPowerUp", "Checksum", "ChecksumMode", "DisSysBeep", "EDVTradition", "ChangeBoardSettings",
                  "ChangeBrightValue", "ENInverted", "RGBInverted", "Outdoor", "EnableLEN", "NoSaveContent",
                  "MCSQuickMode", "ENNoCommsWarning", "ENModeminitstring", "ENPoweronDelay", "DI40FullLines",
                  "MaxCompatibility", "ScanMode", "DisplayConfiguration", "MaxENDuty", "ScheduleAutoOnStartTime",
                  "ScheduleAutoOnStopTime", "ScheduleAutoOnWeek", "ScheduleEnableAutoOn", "EnableDST", "DSTStart",
                  "DSTEnd", "DSTSchedule"}));
    // -999 marks a missing value, so it cannot pass for a written 0.
    const auto value = [](const char* name) { return ShellEnvironment::ReadRoot(name, kConfig).value_or(-999); };
    EXPECT_EQ(value("ColorType"), 4);
    EXPECT_EQ(value("Address"), 12);
    EXPECT_EQ(value("Group"), 3);
    EXPECT_EQ(value("Width"), 160);
    EXPECT_EQ(value("Height"), 24);
    EXPECT_EQ(value("BrightValue"), 800);
    // A set bit marks an unchecked box. Baud is bit 0 and group is bit 2, so 0b0101 = 5.
    EXPECT_EQ(value("ShowOnStartup"), 0b0101);  // baud and group not shown
    EXPECT_EQ(value("Timeout"), 45);
    EXPECT_EQ(ShellEnvironment::ReadRootString("RunOnPowerUp", kConfig), "start.rdf");
    EXPECT_EQ(value("ChecksumMode"), 1);
    EXPECT_EQ(value("EDVTradition"), 1);
    EXPECT_EQ(value("ScanMode"), 1);
    EXPECT_EQ(value("MaxENDuty"), 0);
    // Days 0 and 6 were cleared, leaving bits 1 to 5: 0b0111110 = 62.
    EXPECT_EQ(value("ScheduleAutoOnWeek"), 0b0111110);
    EXPECT_EQ(value("ScheduleEnableAutoOn"), 1);
    // Only the time of day is stored, with no date part.
    EXPECT_EQ(ReadConfigDateTime("ScheduleAutoOnStartTime"), platform::EncodeTime(6, 45, 0, 0));
    EXPECT_EQ(ReadConfigDateTime("ScheduleAutoOnStopTime"), platform::EncodeTime(23, 5, 0, 0));
    EXPECT_EQ(ReadConfigDateTime("DSTStart"), At(2030, 3, 31, 2));
    EXPECT_EQ(ReadConfigDateTime("DSTEnd"), At(2030, 10, 27, 1));
    // After SetDSTStart and SetDSTEnd no preset is chosen, and that is stored as -1.
    EXPECT_EQ(value("DSTSchedule"), -1);

    // With "ShowHiddens" the product number follows "EnableLEN"; without the tradition the
    // A sizes follow "ShowOnStartup".
    WriteConfigInt("ShowHiddens", 1);
    TSignConfigDlg second;
    second.LoadFromRegistry();
    second.PrepareToShow();
    second.chkEDVTradition->setChecked(false);
    second.cbTextASize->setEditText("1024");
    second.cbVarASize->setEditText("2048");
    platform::Registry registry;
    // The key is deleted, so the next name list holds only what this store writes.
    registry.DeleteKey(std::string(RegistryRoot) + kConfig);
    ASSERT_TRUE(second.StoreToRegistry(error)) << error;
    const std::vector<std::string> names = ConfigValueNames();
    // Without the A sizes, EnableLEN was name 18. The two sizes after ShowOnStartup move it to 20,
    // and ProductSN follows at 21.
    ASSERT_GE(names.size(), 22u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.begin() + 9),
              (std::vector<std::string>{"ShowOnStartup", "TextASize", "VarASize"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 20, names.begin() + 22),
              (std::vector<std::string>{"EnableLEN", "ProductSN"}));
    EXPECT_EQ(value("TextASize"), 1024);
    EXPECT_EQ(value("VarASize"), 2048);
    ProductLevel = plEndUser;
}

TEST(TSignConfigDlg, EdvTraditionKeepsTheStoredASizes) {
    ShellEnvironment env;
    ProductLevel = plDealer;
    WriteConfigInt("TextASize", 1024);
    WriteConfigInt("VarASize", 512);
    TSignConfigDlg d;
    d.LoadFromRegistry();
    d.PrepareToShow();
    // With the tradition on, the lists show 256 and 0 whatever is stored.
    EXPECT_EQ(Text(d.cbTextASize), "256");
    EXPECT_EQ(Text(d.cbVarASize), "0");
    EXPECT_FALSE(d.cbVarASize->isEnabled());
    // Unchecked: the stored sizes come back, enabled.
    d.chkEDVTradition->click();
    EXPECT_EQ(Text(d.cbTextASize), "1024");
    EXPECT_EQ(Text(d.cbVarASize), "512");
    EXPECT_TRUE(d.cbTextASize->isEnabled());
    EXPECT_TRUE(d.cbVarASize->isEnabled());
    // Checked again before OK: the stored 1024 and 512 stay in the registry rather than being
    // overwritten by the fixed 256 and 0, while EDVTradition is written as 1.
    d.chkEDVTradition->click();
    std::string error;
    ASSERT_TRUE(d.StoreToRegistry(error)) << error;
    EXPECT_EQ(ShellEnvironment::ReadRoot("TextASize", kConfig), 1024);
    EXPECT_EQ(ShellEnvironment::ReadRoot("VarASize", kConfig), 512);
    EXPECT_EQ(ShellEnvironment::ReadRoot("EDVTradition", kConfig), 1);
    ProductLevel = plEndUser;

    // With nothing stored, leaving the tradition offers 65536 and 256.
    ShellEnvironment empty;
    TSignConfigDlg fresh;
    fresh.chkEDVTradition->click();
    EXPECT_EQ(Text(fresh.cbTextASize), "65536");
    EXPECT_EQ(Text(fresh.cbVarASize), "256");
}

TEST(TSignConfigDlg, LeavingAFieldClampsItsValue) {
    ShellEnvironment env;
    TSignConfigDlg d;
    // The tradition is off, so the A size lists hold the typed text instead of the fixed 256 and
    // 0.
    d.chkEDVTradition->setChecked(false);
    struct Case {
        const char* field;
        const char* typed;
        const char* left;
    };
    // TextASize is clamped to 256..65536, and a non-number becomes 256. VarASize is clamped to
    // 0..65536, and a non-number becomes 0. A Timeout outside 0..32767, or not a number, becomes 0
    // rather than the nearer bound. Address and Group trim spaces and turn a non-number or an
    // empty field into 1, but keep out-of-range numbers such as 300 and -2.
    const Case cases[] = {
        {"TextASize", "100", "256"},    {"TextASize", "70000", "65536"}, {"TextASize", "x", "256"},
        {"TextASize", "4096", "4096"},  {"VarASize", "-3", "0"},         {"VarASize", "65537", "65536"},
        {"VarASize", "abc", "0"},       {"VarASize", "300", "300"},      {"Timeout", "-1", "0"},
        {"Timeout", "32768", "0"},      {"Timeout", "ten", "0"},         {"Timeout", "32767", "32767"},
        {"Address", "abc", "1"},        {"Address", "300", "300"},       {"Address", " 7 ", "7"},
        {"Group", "", "1"},             {"Group", "-2", "-2"},           {"Group", "9", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        const std::string field = c.field;
        std::string left;
        if (field == "TextASize") {
            d.cbTextASize->setEditText(c.typed);
            // The exit handler is called directly, as losing focus would call it.
            d.TextASizeExit();
            left = Text(d.cbTextASize);
        } else if (field == "VarASize") {
            d.cbVarASize->setEditText(c.typed);
            d.VarASizeExit();
            left = Text(d.cbVarASize);
        } else if (field == "Timeout") {
            d.edMCSTimeout->setText(c.typed);
            d.MCSTimeoutExit();
            left = Text(d.edMCSTimeout);
        } else if (field == "Address") {
            d.edSignAddress->setText(c.typed);
            d.SignAddressExit();
            left = Text(d.edSignAddress);
        } else {
            d.edSignGroup->setText(c.typed);
            d.SignGroupExit();
            left = Text(d.edSignGroup);
        }
        EXPECT_EQ(left, c.left);
    }
    // Leaving by the keyboard runs the same rule.
    d.show();
    d.PageControl1->setCurrentWidget(d.tsMCS);
    d.edMCSTimeout->setText("99999");
    // Return leaves the field; 99999 is above 32767, so it becomes 0.
    QTest::keyClick(d.edMCSTimeout, Qt::Key_Return);
    EXPECT_EQ(Text(d.edMCSTimeout), "0");
}

// Every value is checked before anything is written: a bad one is reported, the dialog's
// result is false and \Config stays as it was.
TEST(TSignConfigDlg, ABadValueWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(TSignConfigDlg&)> set;
        const char* message;
    };
    // One message covers 0, values above 255, negatives and non-numbers.
    const char* address = "The address can not be 0 or more than 255";
    const std::vector<Case> cases = {
        {"address 256", [](TSignConfigDlg& d) { d.edSignAddress->setText("256"); }, address},
        {"address 0", [](TSignConfigDlg& d) { d.edSignAddress->setText("0"); }, address},
        {"address -4", [](TSignConfigDlg& d) { d.edSignAddress->setText("-4"); }, address},
        {"address text", [](TSignConfigDlg& d) { d.edSignAddress->setText("x"); }, address},
        {"width 0", [](TSignConfigDlg& d) { d.edSignWidth->setText("0"); },
         "The width must be a whole number from 1 to 32767."},
        {"height 40000", [](TSignConfigDlg& d) { d.edSignHeight->setText("40000"); },
         "The height must be a whole number from 1 to 32767."},
        {"brightness 1.5", [](TSignConfigDlg& d) { d.edBrightValue->setText("1.5"); },
         "The maximal brightness must be a whole number."},
        {"group text", [](TSignConfigDlg& d) { d.edSignGroup->setText("g"); }, "The group must be a whole number."},
        {"text size 12", [](TSignConfigDlg& d) {
             // With the tradition off, the typed size is checked; 12 is below 256.
             d.chkEDVTradition->setChecked(false);
             d.cbTextASize->setEditText("12");
         },
         "Text A Size must be a whole number from 256 to 65536."},
        {"run on power up with a pasted line break", [](TSignConfigDlg& d) {
             // The pasted text holds a CR LF followed by a second setting, and OK must refuse it.
             QApplication::clipboard()->setText("run.rdf\r\naddress=77");
             d.edRunOnPowerUp->paste();
         },
         "\"Run on power up\" can not hold a line break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own environment, so \Config starts with only the Width written next.
        ShellEnvironment env;
        // Width is stored as 64 and the edit is set to 100. Any write would then show as a changed
        // value or an extra name.
        WriteConfigInt("Width", 64);
        // DialogScript records the message boxes instead of showing them.
        platform::DialogScript script;
        TSignConfigDlg dialog;
        WhenShown<TSignConfigDlg>([&](TSignConfigDlg& d) {
            d.edSignWidth->setText("100");
            c.set(d);
            // OK with a bad value shows one error box, and the dialog stays open rather than
            // accepting, so Execute returns false.
            d.OKButton->click();
        });
        EXPECT_FALSE(dialog.Execute());
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
        EXPECT_EQ(script.MessageBoxes()[0].text, c.message);
        // \Config still holds only the Width written before the dialog opened.
        EXPECT_EQ(ConfigValueNames(), std::vector<std::string>{"Width"});
        EXPECT_EQ(ShellEnvironment::ReadRoot("Width", kConfig), 64);
    }
}

// At the end user's level only the power and clock pages show; OK still writes every value,
// the hidden ones as they were read.
TEST(TSignConfigDlg, TheEndUserSeesTwoPagesAndOkWritesAll) {
    ShellEnvironment env;
    // The end-user level hides every page but two, yet OK still writes the whole set.
    ProductLevel = plEndUser;
    WriteConfigInt("Address", 42);
    WriteConfigInt("Width", 200);
    WriteConfigInt("DisSysBeep", 1);
    TSignConfigDlg dialog;
    std::vector<std::string> pages;
    QWidget* current = nullptr;
    WhenShown<TSignConfigDlg>([&](TSignConfigDlg& d) {
        pages = VisiblePages(d);
        current = d.PageControl1->currentWidget();
        d.chkEnableScheduleAutoOn->click();
        d.OKButton->click();
    });
    ASSERT_TRUE(dialog.Execute());
    // Only two pages are visible, and the current page moves to the first of them.
    EXPECT_EQ(pages, (std::vector<std::string>{"Auto ON/OFF", "Date && Time"}));
    EXPECT_EQ(current, dialog.tsAutoOnOff);
    // All 37 values are written even though most pages are hidden. Stored values are written as
    // read (42, 200, 1) and unstored ones as the form's defaults, such as a Height of 32.
    EXPECT_EQ(ConfigValueNames().size(), 37u);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Address", kConfig), 42);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Width", kConfig), 200);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Height", kConfig), 32);
    EXPECT_EQ(ShellEnvironment::ReadRoot("DisSysBeep", kConfig), 1);
    EXPECT_EQ(ShellEnvironment::ReadRoot("ScheduleEnableAutoOn", kConfig), 1);
}

TEST(TSignConfigDlg, CancelWritesNothing) {
    ShellEnvironment env;
    TSignConfigDlg dialog;
    WhenShown<TSignConfigDlg>([](TSignConfigDlg& d) {
        d.edSignAddress->setText("9");
        d.CancelButton->click();
    });
    // Cancel leaves \Config without a single value, even though the address edit changed.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(ConfigValueNames().empty());
}

TEST(TSignConfigDlg, TheBoxesEnableTheirControls) {
    ShellEnvironment env;
    TSignConfigDlg d;
    // PrepareToShow applies the enable rules before any click.
    d.PrepareToShow();
    // Board settings: every board control and both pictures.
    d.chkChangeBoardSettings->click();
    for (QWidget* w : std::initializer_list<QWidget*>{d.cbConfiguration, d.IgConfigurationA, d.IgConfigurationB,
                                                      d.edProductSN, d.chkOutdoor, d.cbScanMode, d.cbMaxENDuty})
        EXPECT_TRUE(w->isEnabled());
    d.chkChangeBoardSettings->click();
    EXPECT_FALSE(d.cbConfiguration->isEnabled());
    EXPECT_FALSE(d.IgConfigurationB->isEnabled());
    // The configuration shows its own picture only.
    d.cbConfiguration->setCurrentIndex(1);
    EXPECT_TRUE(d.IgConfigurationA->isHidden());
    EXPECT_FALSE(d.IgConfigurationB->isHidden());
    d.cbConfiguration->setCurrentIndex(0);
    EXPECT_FALSE(d.IgConfigurationA->isHidden());
    EXPECT_TRUE(d.IgConfigurationB->isHidden());
    EXPECT_FALSE(d.IgConfigurationA->pixmap().isNull());
    // Brightness: every click enables the edit, a second one does not disable it.
    d.cbBrightValue->click();
    EXPECT_TRUE(d.edBrightValue->isEnabled());
    d.cbBrightValue->click();
    EXPECT_FALSE(d.cbBrightValue->isChecked());
    EXPECT_TRUE(d.edBrightValue->isEnabled());
    // Auto power on: the two times and the seven days.
    d.chkEnableScheduleAutoOn->click();
    EXPECT_TRUE(d.dtpStopTime->isEnabled());
    for (QCheckBox* day : d.cbScheduleOnWeek) EXPECT_TRUE(day->isEnabled());
    d.chkEnableScheduleAutoOn->click();
    EXPECT_FALSE(d.dtpStartTime->isEnabled());
    // Daylight saving: the group, the list and the four pickers.
    d.chkEnableDST->click();
    for (QWidget* w : std::initializer_list<QWidget*>{d.gbDSTSchedule, d.cbDSTType, d.dtpDSTStartDate,
                                                      d.dtpDSTStartTime, d.dtpDSTEndDate, d.dtpDSTEndTime})
        EXPECT_TRUE(w->isEnabled());
    d.chkEnableDST->click();
    EXPECT_FALSE(d.gbDSTSchedule->isEnabled());
    EXPECT_FALSE(d.dtpDSTEndTime->isEnabled());
}

TEST(TSignConfigDlg, DefaultsGiveTheFactoryValuesThenTheStoredSign) {
    ShellEnvironment env;
    ProductLevel = plDealer;
    TSignConfigDlg d;
    // Every control is moved off its default first, so DefaultsClick has to set each one back.
    d.edSignAddress->setText("77");
    d.edSignGroup->setText("5");
    d.chkEDVTradition->setChecked(false);
    d.edMCSTimeout->setText("12");
    d.edRunOnPowerUp->setText("x.rdf");
    d.chkMCSQuickMode->setChecked(true);
    d.cbChecksum->setCurrentIndex(1);
    d.chkChangeBoardSettings->setChecked(true);
    d.cbBrightValue->setChecked(true);
    d.chkOutdoor->setChecked(true);
    d.edProductSN->setText("SN");
    d.cbConfiguration->setCurrentIndex(1);
    d.cbScanMode->setCurrentIndex(2);
    d.ckShowGroup->setChecked(true);
    d.ckShowBaud->setChecked(false);
    d.chkNoSaveContent->setChecked(true);
    d.chkEnableScheduleAutoOn->setChecked(true);
    d.chkEnableDST->setChecked(true);
    d.cbDSTType->setCurrentIndex(2);

    d.DefaultsClick();
    EXPECT_TRUE(d.isHidden());  // the button does not close (nor show) the dialog
    EXPECT_EQ(Text(d.cbColorType), "Tri-Colour 512");
    EXPECT_EQ(Text(d.edSignAddress), "1");
    EXPECT_EQ(Text(d.edSignGroup), "1");
    EXPECT_EQ(Text(d.edSignWidth), "128");
    EXPECT_EQ(Text(d.edSignHeight), "32");
    EXPECT_EQ(Text(d.edBrightValue), "1000");
    EXPECT_TRUE(d.chkEDVTradition->isChecked());
    EXPECT_EQ(Text(d.cbTextASize), "256");
    EXPECT_EQ(Text(d.cbVarASize), "0");
    EXPECT_EQ(Text(d.edMCSTimeout), "0");
    EXPECT_EQ(Text(d.edRunOnPowerUp), "");
    EXPECT_FALSE(d.chkMCSQuickMode->isChecked());
    EXPECT_EQ(Text(d.cbChecksum), "auto");
    EXPECT_FALSE(d.chkChangeBoardSettings->isChecked());
    EXPECT_FALSE(d.cbBrightValue->isChecked());
    EXPECT_FALSE(d.chkOutdoor->isChecked());
    EXPECT_EQ(Text(d.edProductSN), "");
    EXPECT_EQ(Text(d.cbConfiguration), "Configuration A");
    EXPECT_EQ(Text(d.cbScanMode), "1/16");
    EXPECT_EQ(Text(d.cbMaxENDuty), "75%");
    EXPECT_TRUE(d.ckShowBaud->isChecked());
    EXPECT_TRUE(d.ckShowAddress->isChecked());
    EXPECT_FALSE(d.ckShowGroup->isChecked());
    EXPECT_FALSE(d.ckShowSize->isChecked());
    EXPECT_FALSE(d.chkNoSaveContent->isChecked());
    EXPECT_FALSE(d.chkEnableScheduleAutoOn->isChecked());
    EXPECT_FALSE(d.chkEnableDST->isChecked());
    // The factory DST dates: 29 March and 25 October 2009, both at 02:00.
    EXPECT_EQ(d.DSTStart(), At(2009, 3, 29, 2));
    EXPECT_EQ(d.DSTEnd(), At(2009, 10, 25, 2));

    // The sign of the default sign dialog replaces the factory size, type and brightness.
    ShellEnvironment::WriteRoot("ColorType", 2);
    ShellEnvironment::WriteRoot("SignWidth", 192);
    ShellEnvironment::WriteRoot("SignHeight", 48);
    ShellEnvironment::WriteRoot("BrightValue", 700);
    d.DefaultsClick();
    EXPECT_EQ(Text(d.cbColorType), "Tri-Colour");
    EXPECT_EQ(Text(d.edSignWidth), "192");
    EXPECT_EQ(Text(d.edSignHeight), "48");
    EXPECT_EQ(Text(d.edBrightValue), "700");
    ProductLevel = plEndUser;
}

TEST(TSignConfigDlg, TheColourListFollowsTheInstallation) {
    ShellEnvironment env;
    {
        // Shades configured: three base types; a stored 5 shows as Tri-Colour and goes back as 5.
        ColourShades = 8;
        WriteConfigInt("ColorType", 5);
        TSignConfigDlg d;
        EXPECT_EQ(d.cbColorType->count(), 3);
        // Before LoadFromRegistry no item is chosen.
        EXPECT_EQ(d.cbColorType->currentIndex(), -1);
        d.LoadFromRegistry();
        EXPECT_EQ(Text(d.cbColorType), "Tri-Colour");
        std::string error;
        // The stored 5 is written back as 5, although the list shows only the base type.
        ASSERT_TRUE(d.StoreToRegistry(error));
        EXPECT_EQ(ShellEnvironment::ReadRoot("ColorType", kConfig), 5);
        d.DefaultsClick();
        EXPECT_EQ(Text(d.cbColorType), "Tri-Colour");
    }
    {
        // A fixed colour type: shown, not to be changed, stored.
        ColourShades = kColourShadesNotSet;
        // With ConfigColourType fixed at 4 the list is disabled and shows Bi-Colour 64.
        // DefaultsClick brings the fixed type back even after the index has been moved.
        ConfigColourType = 4;
        TSignConfigDlg d;
        d.LoadFromRegistry();
        EXPECT_FALSE(d.cbColorType->isEnabled());
        EXPECT_EQ(Text(d.cbColorType), "Bi-Colour 64");
        d.cbColorType->setCurrentIndex(0);
        d.DefaultsClick();
        EXPECT_EQ(Text(d.cbColorType), "Bi-Colour 64");
    }
    // Puts the global back to -1, so later tests see no fixed colour type.
    ConfigColourType = -1;
}

// The presets against the calendar module's own walk, for every year from 2000 to 2100,
// with preset 7 at an offset it follows (1) and one it does not (5).
TEST(TSignConfigDlg, DstPresetsAgreeWithACalendarWalk) {
    // For each offset, the script walks 2000 to 2100, and every line it prints is compared with
    // DstPresetDates.
    for (int offset : {1, 5}) {
        SCOPED_TRACE(offset);
        const std::string command = std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/dst_presets.py 2000 2100 " +
                                    std::to_string(offset);
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // A non-zero exit status fails the test, so a broken script cannot pass as an empty walk.
        ASSERT_EQ(pclose(pipe), 0);
        std::istringstream lines(output);
        int preset, year, sy, sm, sd, sh, ey, em, ed, eh;
        int count = 0;
        // Each line holds a preset and a year, then the start's year, month, day and hour, then
        // the end's.
        while (lines >> preset >> year >> sy >> sm >> sd >> sh >> ey >> em >> ed >> eh) {
            const TDstDates dates = DstPresetDates(preset, year, offset);
            ASSERT_EQ(dates.Start, At(sy, sm, sd, sh)) << "preset " << preset << " " << year;
            ASSERT_EQ(dates.End, At(ey, em, ed, eh)) << "preset " << preset << " " << year;
            ++count;
        }
        // Ten presets over the 101 years from 2000 to 2100 make 1010 lines, so a short output
        // fails.
        EXPECT_EQ(count, 10 * 101);
    }
    // Presets run from 0 to 9; 10 throws.
    EXPECT_THROW(DstPresetDates(10, 2026, 0), platform::EConvertError);
    // February 2026 begins on a Sunday and has only the Sundays 1, 8, 15 and 22, so asking for a
    // fifth throws. March 2026 also begins on a Sunday, and its fifth Sunday is the 29th.
    EXPECT_THROW(NthSunday(2026, 2, 5), platform::EConvertError);
    EXPECT_EQ(NthSunday(2026, 3, 5), platform::EncodeDate(2026, 3, 29));
}

// Choosing a preset fills the pickers for the year of the clock's UTC date; a date changed
// by hand then clears the choice.
TEST(TSignConfigDlg, APresetFillsThePickersForTheClocksYear) {
    ShellEnvironment env;
    using namespace std::chrono;
    // 31 December 2026 23:30 UTC is already 2027 at UTC+2: the UTC year counts.
    TimeZone zone("XXX-2");
    ClockAt clock(sys_days(year(2026) / 12 / 31) + hours(23) + minutes(30));
    TSignConfigDlg d;
    d.chkEnableDST->setChecked(true);
    d.cbDSTType->setCurrentIndex(3);
    // Preset 3 starts in October and ends in March, so its end falls in the following year, 2027.
    EXPECT_EQ(d.DSTStart(), At(2026, 10, 25, 2));
    EXPECT_EQ(d.DSTEnd(), At(2027, 3, 28, 1));
    EXPECT_EQ(d.dtpDSTEndDate->date(), QDate(2027, 3, 28));
    EXPECT_EQ(d.dtpDSTEndTime->time(), QTime(1, 0));
    EXPECT_EQ(d.cbDSTType->currentIndex(), 3);
    // Changing a date by hand clears the preset to -1.
    d.dtpDSTEndDate->setDate(QDate(2027, 3, 21));
    EXPECT_EQ(d.cbDSTType->currentIndex(), -1);
    // The time alone is no date change.
    d.cbDSTType->setCurrentIndex(6);
    d.dtpDSTStartTime->setTime(QTime(3, 0));
    EXPECT_EQ(d.cbDSTType->currentIndex(), 6);
    // The end that preset 6 filled for 2026 stays as it was.
    EXPECT_EQ(d.DSTEnd(), At(2026, 9, 30, 2));
}

TEST(TSignConfigDlg, PresetSevenFollowsTheComputersOffset) {
    ShellEnvironment env;
    using namespace std::chrono;
    // On 1 July the CET and EET zones are on summer time, yet the expected hours are their
    // standard 1 and 2.
    ClockAt clock(sys_days(year(2026) / 7 / 1));  // summer: the standard offset still counts
    struct Case {
        const char* zone;
        int hours;
    };
    // "IST-5:30" gives 5, dropping the half hour; "EST5EDT" lies west of UTC, so it gives -5.
    for (const Case c : {Case{"UTC0", 0}, Case{"XXX-1", 1}, Case{"CET-1CEST,M3.5.0,M10.5.0/3", 1},
                         Case{"EET-2EEST,M3.5.0/3,M10.5.0/4", 2}, Case{"IST-5:30", 5}, Case{"EST5EDT", -5}}) {
        SCOPED_TRACE(c.zone);
        TimeZone zone(c.zone);
        EXPECT_EQ(LocalUtcOffsetHours(), c.hours);
        TSignConfigDlg d;
        d.cbDSTType->setCurrentIndex(7);
        // Preset 7 takes the offset as its change hour only from 0 to 2. Outside that range, as
        // with 5 and -5, it falls back to a 02:00 start and a 01:00 end.
        const int expected = c.hours >= 0 && c.hours <= 2 ? c.hours : -1;
        EXPECT_EQ(d.DSTStart(), At(2026, 3, 29, expected >= 0 ? expected : 2));
        EXPECT_EQ(d.DSTEnd(), At(2026, 10, 25, expected >= 0 ? expected : 1));
    }
}

TEST(TSignConfigDlg, PickersShowTheLocalesPatterns) {
    const platform::LocaleData& us = platform::GetLocaleData(platform::kLocaleEnUs);
    // Separators are quoted as literals in Qt's pattern, so they print as the locale has them.
    EXPECT_EQ(QtDatePickerFormat(us), "M'/'d'/'yyyy");
    EXPECT_EQ(QtTimePickerFormat(us), "h':'mm' 'AP");
    const platform::LocaleData& de = platform::GetLocaleData(platform::kLocaleDeDe);
    EXPECT_EQ(QtDatePickerFormat(de), "dd'.'MM'.'yyyy");
    EXPECT_EQ(QtTimePickerFormat(de), "hh':'mm");
    const platform::LocaleData& cn = platform::GetLocaleData(platform::kLocaleZhCn);
    EXPECT_EQ(QtDatePickerFormat(cn), "yyyy'/'M'/'d");
    ShellEnvironment env;
    // LC_ALL is set before the dialog is built, so its pickers take the German day.month.year
    // pattern and the 24-hour clock.
    env.Set("LC_ALL", "de_DE.UTF-8");
    TSignConfigDlg d;
    d.SetDSTStart(At(2026, 3, 29, 2));
    EXPECT_EQ(d.dtpDSTStartDate->text().toStdString(), "29.03.2026");
    EXPECT_EQ(d.dtpDSTStartTime->text().toStdString(), "02:00");
}

// Sign Config from the main window: the dialog's values reach the simulated sign in the
// "$CFG$" that maintenance job 0 writes.
TEST(TSignConfigDlg, OkFromTheMainWindowConfiguresTheSign) {
    // The rig runs at manufacturer level, with the shell services wired to the real dialog.
    JobWindowRig rig("manufacturer", [](TShellServices& s) { s.SignConfigDialog = ExecuteSignConfigDlg; });
    jobtest::SignPeer peer(jobtest::SignPeer::Serial, 3);
    testsupport::UseProtocolVersion(3);
    peer.UseAsSettings(rig.env);
    ASSERT_TRUE(rig.form->miSignConfig->isEnabled());
    WhenShown<TSignConfigDlg>([](TSignConfigDlg& d) {
        d.cbColorType->setCurrentIndex(2);
        d.edSignAddress->setText("9");
        d.edSignGroup->setText("2");
        d.edSignWidth->setText("96");
        d.edSignHeight->setText("16");
        d.cbBrightValue->click();
        d.cbBrightValue->click();
        // Three clicks on the unchecked box leave it checked, so brightvalue=750 is sent.
        d.cbBrightValue->click();  // checked
        d.edBrightValue->setText("750");
        d.ckShowAddress->setChecked(false);
        // One click clears the default-checked tradition and enables the A size lists; the sign
        // then gets edvtradition=0.
        d.chkEDVTradition->click();
        d.cbTextASize->setEditText("4096");
        d.cbVarASize->setEditText("1024");
        d.edMCSTimeout->setText("20");
        d.edRunOnPowerUp->setText("run.rdf");
        d.cbChecksum->setCurrentIndex(1);
        d.cbChecksumMode->setCurrentIndex(1);
        d.chkDisSysBeep->setChecked(true);
        d.chkMCSQuickMode->setChecked(true);
        d.chkChangeBoardSettings->click();
        d.cbConfiguration->setCurrentIndex(1);
        d.chkENModeminitstring->setChecked(true);
        d.chkEnableScheduleAutoOn->click();
        d.dtpStartTime->setTime(QTime(6, 30));
        d.dtpStopTime->setTime(QTime(22, 0));
        d.cbScheduleOnWeek[0]->setChecked(false);
        d.chkEnableDST->click();
        d.SetDSTStart(At(2026, 3, 29, 2));
        d.SetDSTEnd(At(2026, 10, 25, 3));
        d.OKButton->click();
    });
    rig.form->miSignConfig->trigger();  // returns when the job ended
    // schedulestarttime is 6 × 3600 + 30 × 60 = 23400 seconds, and schedulestoptime is 22 × 3600 =
    // 79200. scheduleautoweek has day 0 cleared, leaving bits 1 to 6 = 126. showonstartup has
    // address, group and size unchecked, which sets bits 1 to 3 = 14.
    const std::string expected =
        "colortype=2\r\naddress=9\r\ngroup=2\r\nwidth=96\r\nheight=16\r\nbrightvalue=750\r\nshowonstartup=14\r\n"
        "textasize=4096\r\nvarasize=1024\r\ntimeout=20\r\nrunonpowerup=run.rdf\r\nchecksum=1\r\nchecksummode=1\r\n"
        "nosysbeep=1\r\nedvtradition=0\r\noutdoor=1\r\nenablelen=1\r\ndi40fulllines=1\r\nmaxcompatibility=1\r\n"
        "nosavecontent=0\r\nmcsnoresponse=1\r\nennocommswarning=0\r\nenmodeminitstring=1\r\nenpowerondelay=0\r\n"
        "enableautoon=0\r\nenableautooff=0\r\nenablescheduleautoon=1\r\nschedulestarttime=23400\r\n"
        "schedulestoptime=79200\r\nscheduleautoweek=126\r\nenabledst=1\r\ndststart=52232704\r\n"
        "dstend=169411328\r\ndstschedule=-1\r\n\r\n";
    EXPECT_EQ(peer.server.Configuration(), expected);
    // The job ends without the progress window ever showing.
    EXPECT_FALSE(rig.ProgressShown());
}

// With a group as the target signs the configuration goes to the group's first sign
// alone: the dialog says which.
TEST(TSignConfigDlg, WithAGroupAsTargetItNamesTheOneSignItConfigures) {
    JobWindowRig rig("manufacturer", [](TShellServices& s) { s.SignConfigDialog = ExecuteSignConfigDlg; });
    signdlgtest::GroupOfThree group(rig.env);
    std::string notice;
    WhenShown<TSignConfigDlg>([&notice](TSignConfigDlg& d) {
        if (d.lbTargetSign->isVisible()) notice = d.lbTargetSign->text().toStdString();
        d.OKButton->click();
    });
    rig.form->miSignConfig->trigger();  // returns when the job ended
    EXPECT_EQ(notice, signdlgtest::GroupOfThree::Notice());
    // The group's first sign receives the configuration, and the other two receive nothing at all.
    EXPECT_NE(group.peers[0]->server.Configuration().find("address=1\r\n"), std::string::npos);
    for (int i : {1, 2}) EXPECT_TRUE(group.peers[i]->Delivered().empty()) << i;
    EXPECT_FALSE(rig.ProgressShown());

    // Without a group as the target the dialog says nothing of it.
    rig.env.UseTargetGroup("");
    // Starts true, so a callback that never runs fails the check below.
    bool shown = true;
    WhenShown<TSignConfigDlg>([&shown](TSignConfigDlg& d) {
        shown = d.lbTargetSign->isVisible();
        d.CancelButton->click();
    });
    rig.form->miSignConfig->trigger();
    EXPECT_FALSE(shown);
}

// A refused address starts no job.
TEST(TSignConfigDlg, ARefusedAddressStartsNoJob) {
    ShellEnvironment env;
    RecordingServices recorded;
    TShellServices services = recorded.Make();
    services.SignConfigDialog = ExecuteSignConfigDlg;
    TMainForm form(std::move(services));
    platform::DialogScript script;
    WhenShown<TSignConfigDlg>([](TSignConfigDlg& d) {
        // Address 256 is above 255.
        d.edSignAddress->setText("256");
        d.OKButton->click();
    });
    form.miSignConfig->trigger();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "The address can not be 0 or more than 255");
    // The refusal comes before any job: no maintenance job is recorded and \Config stays empty.
    EXPECT_TRUE(recorded.maintenanceJobs.empty());
    EXPECT_TRUE(ConfigValueNames().empty());
}

// The program's own services offer both sign dialogs on the Comm menu.
TEST(TMainForm, SignConfigAndInstallOSOpenTheirDialogs) {
    ShellEnvironment env;
    // The dealer product target, read from the ini, governs the Comm menu items checked below.
    env.WriteConfigIni("[Settings]\nProductTarget=dealer\n");
    ShellEnvironment::WriteRoot("SignAddress", 4);
    TMainForm form(ProgramServices());
    // The menu's enabled and visible states are computed here, before the checks read them.
    form.RefreshCommMenu();
    ASSERT_TRUE(form.miSignConfig->isEnabled());
    ASSERT_TRUE(form.miInstallOS->isEnabled());
    ASSERT_TRUE(form.miInstallOS->isVisible());
    std::vector<std::string> shown;
    WhenShown<TSignConfigDlg>([&shown](TSignConfigDlg& d) {
        shown.push_back(d.windowTitle().toStdString());
        d.reject();
    });
    form.miSignConfig->trigger();
    WhenShown<TInstallOSDlg>([&shown](TInstallOSDlg& d) {
        shown.push_back(d.windowTitle().toStdString());
        d.reject();
    });
    form.miInstallOS->trigger();
    // Each dialog showed once, in trigger order, and was rejected.
    EXPECT_EQ(shown, (std::vector<std::string>{"Sign Config", "Update Firmware & MCS Fonts"}));
}
