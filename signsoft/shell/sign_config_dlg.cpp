/*
 * Runs the "Sign Config" dialog, six tabs that edit the sign's configuration values kept under
 * RegistryConfigKey. Execute chains LoadFromRegistry, then PrepareToShow, then exec, and after OK
 * calls CheckValues and StoreToRegistry; any error is shown in a message box and nothing more
 * happens. The "rules" slots connected in the constructor keep dependent controls in step: enabled
 * states, clamped sizes and the choice of DST preset. fillingDates_ separates DST dates set by
 * code from user edits, so that only user edits clear the chosen preset. ProductLevel decides
 * which tabs appear and whether the serial number field shows. "Defaults" resets every control,
 * then takes a few values from RegistryRoot.
 */
#include "signsoft/shell/sign_config_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "platform/core/exception.h"
#include "platform/core/file_time.h"
#include "platform/core/locale_table.h"
#include "platform/core/registry.h"
#include "platform/ui/date_time_guard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/dialog_parts.h"
#include "signsoft/editors/live_field_locales.h"
#include "signsoft/shell/dst_presets.h"
#include "signsoft/shell/picker_formats.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/default_sign_dlg.h"
#include "signsoft/shell/registry_reads.h"
#include "signsoft/shell/target_sign_notice.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// Bit d of the stored week mask belongs to kWeekDays[d], so bit 0 is Sunday.
const char* const kWeekDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Both are item indexes into cbMaxENDuty's list, which starts at "50%" and rises in steps of 5.
constexpr int kDefaultMaxENDuty = 4;   // "70%", the form's
constexpr int kFactoryMaxENDuty = 5;   // "75%", the "Defaults" button's

// A key that throws on opening is treated like a key that is missing.
bool OpenKeyToRead(platform::Registry& registry, const std::string& key) {
    try {
        return registry.OpenKeyReadOnly(key);
    } catch (const platform::Exception&) {
        return false;
    }
}

// For example, Number(256) gives "256".
QString Number(int value) { return QString::number(value); }

// The text as a whole number; fallback when it is none.
int IntOr(const QString& text, int fallback) {
    int value = 0;
    return ParseDecimal(text.toStdString(), value) ? value : fallback;
}

// Only the time-of-day part is used, and milliseconds are dropped.
void SetTimePicker(QTimeEdit* picker, double dateTime) {
    int hour, minute, second, ms;
    platform::DecodeTime(dateTime, hour, minute, second, ms);
    picker->setTime(QTime(hour, minute, second));
}

// The picker's time as a fraction of a day, with milliseconds always 0.
double TimeOf(const QTimeEdit* picker) {
    const QTime t = picker->time();
    double value = 0;
    platform::TryEncodeTime(t.hour(), t.minute(), t.second(), 0, value);
    return value;
}

// Sets the picker from the date part of a stored date-time value.
void SetDatePicker(QDateEdit* picker, double dateTime) {
    int year, month, day;
    platform::DecodeDate(dateTime, year, month, day);
    picker->setDate(QDate(year, month, day));
}

// Only the whole-day part is returned. DSTStart and DSTEnd add the time separately.
double DateOf(const QDateEdit* picker) {
    const QDate d = picker->date();
    double value = 0;
    platform::TryEncodeDate(d.year(), d.month(), d.day(), value);
    return value;
}

// The pictures of the two board configurations: a chain of modules fed from the left (A)
// or from the right (B).
QPixmap ConfigurationPicture(bool fromRight) {
    // Draws three 34-pixel modules at x = 20, 60 and 100, each with a 3×3 grid of red dots, then
    // the feed arrow below them.
    QPixmap pixmap(150, 70);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    for (int i = 0; i < 3; ++i) {
        const QRectF module(20 + i * 40, 15, 34, 34);
        p.setBrush(QColor(235, 235, 225));
        p.drawRect(module);
        p.setBrush(QColor(210, 30, 30));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) p.drawEllipse(module.topLeft() + QPointF(8 + col * 9, 8 + row * 9), 2.5, 2.5);
    }
    p.setPen(QPen(QColor(30, 90, 200), 2));
    const double y = 58;
    // For A the line runs from x 10 to 130, and the head's strokes go back 6 pixels, so the arrow
    // points right. For B it runs from 140 to 20 and points left.
    const double from = fromRight ? 140 : 10;
    const double to = fromRight ? 20 : 130;
    p.drawLine(QPointF(from, y), QPointF(to, y));
    const double head = fromRight ? 6 : -6;
    p.drawLine(QPointF(to, y), QPointF(to + head, y - 4));
    p.drawLine(QPointF(to, y), QPointF(to + head, y + 4));
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRectF(0, 0, 150, 14), Qt::AlignCenter, fromRight ? "B" : "A");
    return pixmap;
}

// A fixed list with the item at position already chosen.
QComboBox* List(QWidget* parent, const QStringList& items, int position) {
    auto* list = new QComboBox(parent);
    list->addItems(items);
    list->setCurrentIndex(position);
    return list;
}

// An editable list: the user may type any value. NoInsert keeps typed text out of the items, and
// the text is then checked by the Exit slots and CheckValues.
QComboBox* SizeList(QWidget* parent, const QStringList& items, const QString& text) {
    auto* list = new QComboBox(parent);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems(items);
    list->setEditText(text);
    return list;
}

// The initial DST start and end of the form and of "Defaults".
double FactoryDSTStart() { return platform::EncodeDate(2009, 3, 29) + 2.0 / 24; }
// Adding 2.0/24 of a day to the date sets the time to 02:00.
double FactoryDSTEnd() { return platform::EncodeDate(2009, 10, 25) + 2.0 / 24; }

}  // namespace

// Builds all six tabs with their initial values, then connects the rules. Because the rules are
// connected last, setting those initial values does not fire them.
TSignConfigDlg::TSignConfigDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Sign Config");
    PageControl1 = new QTabWidget(this);
    // Keeps every page caption visible with no scroll buttons.
    PageControl1->setUsesScrollButtons(false);  // every page caption in sight
    auto page = [this](const char* caption) {
        auto* widget = new QWidget(PageControl1);
        PageControl1->addTab(widget, caption);
        return widget;
    };
    tsGeneral = page("General");
    tsMCS = page("MCS");
    tsDisplayBoard = page("Display Board");
    tsAutoOnOff = page("Auto ON/OFF");
    tsDateTime = page("Date && Time");
    tsOthers = page("Others");

    // "General"
    edSignAddress = new QLineEdit("1", tsGeneral);
    edSignGroup = new QLineEdit("1", tsGeneral);
    edSignWidth = new QLineEdit("128", tsGeneral);
    edSignHeight = new QLineEdit("32", tsGeneral);
    cbColorType = new QComboBox(tsGeneral);
    // The 1 passed here is the list's starting choice. LoadFromRegistry and DefaultsClick can
    // change it through SetColorTypeCode.
    FillColorTypeList(cbColorType, 1);
    cbBrightValue = new QCheckBox("I want to change maximal brightness", tsGeneral);
    edBrightValue = new QLineEdit("1000", tsGeneral);
    // Disabled until the user clicks cbBrightValue.
    edBrightValue->setEnabled(false);
    {
        auto* form = new QFormLayout(tsGeneral);
        form->addRow("Address", edSignAddress);
        form->addRow("Group", edSignGroup);
        form->addRow("Width", edSignWidth);
        form->addRow("Height", edSignHeight);
        form->addRow("Colour Type", cbColorType);
        form->addRow(cbBrightValue);
        form->addRow("Maximal brightness:", edBrightValue);
    }

    // "MCS"
    cbTextASize = SizeList(tsMCS, {"256", "65536"}, "256");
    // Disabled because EDV tradition starts checked. EDVTraditionClick keeps the two sizes in step
    // with that box after this.
    cbTextASize->setEnabled(false);
    cbVarASize = SizeList(tsMCS, {"0", "256", "65536"}, "0");
    edMCSTimeout = new QLineEdit("0", tsMCS);
    chkEDVTradition = new QCheckBox("EDV tradition", tsMCS);
    chkEDVTradition->setChecked(true);
    chkMCSQuickMode = new QCheckBox("quick mode (no shakehands)", tsMCS);
    edRunOnPowerUp = new QLineEdit(tsMCS);
    cbChecksum = List(tsMCS, {"auto", "strict"}, 0);
    cbChecksumMode = List(tsMCS, {"Sum", "Crc16"}, 0);
    {
        auto* form = new QFormLayout(tsMCS);
        form->addRow(chkEDVTradition);
        form->addRow("Text A Size", cbTextASize);
        form->addRow("Var A Size", cbVarASize);
        auto* timeout = new QHBoxLayout;
        timeout->addWidget(edMCSTimeout);
        timeout->addWidget(new QLabel("seconds", tsMCS));
        form->addRow("Timeout", timeout);
        form->addRow(chkMCSQuickMode);
        form->addRow("Run on power up", edRunOnPowerUp);
        form->addRow("Checksum protecting", cbChecksum);
        form->addRow("Checksum Mode", cbChecksumMode);
    }

    // "Display Board"
    chkChangeBoardSettings = new QCheckBox("I want to change display board settings", tsDisplayBoard);
    // The picture for B starts hidden. ConfigurationChange shows the picture that matches the
    // choice.
    cbConfiguration = List(tsDisplayBoard, {"Configuration A", "Configuration B"}, 0);
    IgConfigurationA = new QLabel(tsDisplayBoard);
    IgConfigurationA->setPixmap(ConfigurationPicture(false));
    IgConfigurationB = new QLabel(tsDisplayBoard);
    IgConfigurationB->setPixmap(ConfigurationPicture(true));
    IgConfigurationB->setVisible(false);
    labProductSN = new QLabel("Product S/N", tsDisplayBoard);
    edProductSN = new QLineEdit(tsDisplayBoard);
    // Shown only for the manufacturer level with ShowHiddens stored, as decided in PrepareToShow.
    labProductSN->setVisible(false);
    edProductSN->setVisible(false);
    pnHiddenBoard = new QWidget(tsDisplayBoard);
    chkENInverted = new QCheckBox("EN signal inverted", pnHiddenBoard);
    chkRGBInverted = new QCheckBox("RGB signal inverted", pnHiddenBoard);
    chkOutdoor = new QCheckBox("Outdoor (QDF-TP-SCAN-C board)", pnHiddenBoard);
    chkEnableLEN = new QCheckBox("Enable LEN Control (non-K738 board)", pnHiddenBoard);
    chkDI40FullLines = new QCheckBox("DI40 display interface full lines output", pnHiddenBoard);
    chkMaxCompatibility = new QCheckBox("Max Compatibility", pnHiddenBoard);
    cbScanMode = List(pnHiddenBoard, {"1/16", "1/8", "1/4"}, 0);
    cbMaxENDuty = List(pnHiddenBoard, {"50%", "55%", "60%", "65%", "70%", "75%", "80%", "85%", "90%", "95%", "100%"},
                       kDefaultMaxENDuty);
    {
        auto* hidden = new QFormLayout(pnHiddenBoard);
        for (QCheckBox* box :
             {chkENInverted, chkRGBInverted, chkOutdoor, chkEnableLEN, chkDI40FullLines, chkMaxCompatibility})
            hidden->addRow(box);
        hidden->addRow("Scan Mode", cbScanMode);
        hidden->addRow("Maximum EN duty", cbMaxENDuty);
        // This panel is hidden here, and no code shown here makes it visible again.
        pnHiddenBoard->setVisible(false);
        auto* layout = new QVBoxLayout(tsDisplayBoard);
        auto* warning = new QLabel(
            "WARNING: do not change display board settings, it should be done in factory.", tsDisplayBoard);
        warning->setWordWrap(true);
        layout->addWidget(warning);
        layout->addWidget(chkChangeBoardSettings);
        auto* form = new QFormLayout;
        form->addRow("Display Board configuration", cbConfiguration);
        layout->addLayout(form);
        auto* pictures = new QHBoxLayout;
        pictures->addWidget(IgConfigurationA);
        pictures->addWidget(IgConfigurationB);
        pictures->addStretch();
        layout->addLayout(pictures);
        auto* product = new QHBoxLayout;
        product->addWidget(labProductSN);
        product->addWidget(edProductSN);
        layout->addLayout(product);
        layout->addWidget(pnHiddenBoard);
        layout->addStretch();
    }

    // Pickers show dates and times as the user's locale writes them.
    const platform::LocaleData& locale = platform::GetLocaleData(SystemDefaultLocaleId());
    const QString dateFormat = QString::fromStdString(QtDatePickerFormat(locale));
    const QString timeFormat = QString::fromStdString(QtTimePickerFormat(locale));
    auto timePicker = [&](QWidget* parent) {
        auto* picker = new QTimeEdit(parent);
        picker->setDisplayFormat(timeFormat);
        return picker;
    };
    auto datePicker = [&](QWidget* parent) {
        auto* picker = new QDateEdit(parent);
        picker->setDisplayFormat(dateFormat);
        picker->setCalendarPopup(true);
        // The calendar cannot go before 1900.
        picker->setMinimumDate(QDate(1900, 1, 1));
        return picker;
    };

    // "Auto ON/OFF"
    chkEnableScheduleAutoOn = new QCheckBox("Enable Auto Power On", tsAutoOnOff);
    dtpStartTime = timePicker(tsAutoOnOff);
    dtpStopTime = timePicker(tsAutoOnOff);
    {
        auto* layout = new QVBoxLayout(tsAutoOnOff);
        layout->addWidget(chkEnableScheduleAutoOn);
        auto* times = new QHBoxLayout;
        times->addWidget(new QLabel("from", tsAutoOnOff));
        times->addWidget(dtpStartTime);
        times->addWidget(new QLabel("to", tsAutoOnOff));
        times->addWidget(dtpStopTime);
        times->addStretch();
        layout->addLayout(times);
        auto* days = new QHBoxLayout;
        for (int day = 0; day < 7; ++day) {
            cbScheduleOnWeek[day] = new QCheckBox(kWeekDays[day], tsAutoOnOff);
            // Every day starts checked, which matches a missing week value in LoadFromRegistry.
            cbScheduleOnWeek[day]->setChecked(true);
            days->addWidget(cbScheduleOnWeek[day]);
        }
        layout->addLayout(days);
        layout->addStretch();
    }

    // "Date && Time"
    chkEnableDST = new QCheckBox("Enable Daylight Saving Time", tsDateTime);
    gbDSTSchedule = new QGroupBox("DST Schedule", tsDateTime);
    cbDSTType = new QComboBox(gbDSTSchedule);
    for (int preset = 0; preset < kDstPresetCount; ++preset) cbDSTType->addItem(DstPresetName(preset));
    // No preset is chosen at first, and the dates below are the factory ones. Because the rule is
    // connected later, this fires nothing.
    cbDSTType->setCurrentIndex(-1);
    dtpDSTStartDate = datePicker(tsDateTime);
    dtpDSTStartTime = timePicker(tsDateTime);
    dtpDSTEndDate = datePicker(tsDateTime);
    dtpDSTEndTime = timePicker(tsDateTime);
    SetDSTStart(FactoryDSTStart());
    SetDSTEnd(FactoryDSTEnd());
    {
        auto* group = new QVBoxLayout(gbDSTSchedule);
        group->addWidget(new QLabel("Please select", gbDSTSchedule));
        group->addWidget(cbDSTType);
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel("DST    Start", tsDateTime), 0, 0);
        grid->addWidget(dtpDSTStartDate, 0, 1);
        grid->addWidget(dtpDSTStartTime, 0, 2);
        grid->addWidget(new QLabel("DST    End", tsDateTime), 1, 0);
        grid->addWidget(dtpDSTEndDate, 1, 1);
        grid->addWidget(dtpDSTEndTime, 1, 2);
        auto* layout = new QVBoxLayout(tsDateTime);
        layout->addWidget(chkEnableDST);
        layout->addWidget(gbDSTSchedule);
        layout->addLayout(grid);
        layout->addStretch();
    }

    // "Others"
    auto* showGroup = new QGroupBox("Show On Startup ", tsOthers);
    ckShowBaud = new QCheckBox("Show Baudrate", showGroup);
    ckShowAddress = new QCheckBox("Show Sign Address", showGroup);
    ckShowGroup = new QCheckBox("Show Sign Group", showGroup);
    ckShowSize = new QCheckBox("Show Sign Size", showGroup);
    ckShowBaud->setChecked(true);
    ckShowAddress->setChecked(true);
    chkDisSysBeep = new QCheckBox("Disable System Beep", tsOthers);
    chkNoSaveContent = new QCheckBox("No data retention during power down", tsOthers);
    chkENNoCommsWarning = new QCheckBox("Enable No COMMS warning", tsOthers);
    chkENModeminitstring = new QCheckBox("Enable Modem init string", tsOthers);
    chkENPowerondelay = new QCheckBox("Enable Power on dealy", tsOthers);
    {
        auto* group = new QVBoxLayout(showGroup);
        for (QCheckBox* box : {ckShowBaud, ckShowAddress, ckShowGroup, ckShowSize}) group->addWidget(box);
        auto* layout = new QVBoxLayout(tsOthers);
        layout->addWidget(showGroup);
        for (QCheckBox* box : {chkDisSysBeep, chkNoSaveContent, chkENNoCommsWarning, chkENModeminitstring,
                               chkENPowerondelay})
            layout->addWidget(box);
        layout->addStretch();
    }

    // The shared OK and Cancel row. Defaults is added to the same row.
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;
    DefaultsButton = new QPushButton("Defaults", this);
    buttons.row->addWidget(DefaultsButton);
    connect(DefaultsButton, &QPushButton::clicked, this, [this] { DefaultsClick(); });
    lbTargetSign = NewTargetSignNotice(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbTargetSign);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons.row);

    // The rules.
    connect(chkEDVTradition, &QCheckBox::toggled, this, [this] { EDVTraditionClick(); });
    // The size and number edits are tidied when editing finishes. CheckValues still checks the
    // final text on OK.
    connect(cbTextASize->lineEdit(), &QLineEdit::editingFinished, this, [this] { TextASizeExit(); });
    connect(cbVarASize->lineEdit(), &QLineEdit::editingFinished, this, [this] { VarASizeExit(); });
    connect(edMCSTimeout, &QLineEdit::editingFinished, this, [this] { MCSTimeoutExit(); });
    connect(edSignAddress, &QLineEdit::editingFinished, this, [this] { SignAddressExit(); });
    connect(edSignGroup, &QLineEdit::editingFinished, this, [this] { SignGroupExit(); });
    connect(chkChangeBoardSettings, &QCheckBox::toggled, this, [this] { ChangeBoardSettingsClick(); });
    connect(cbBrightValue, &QCheckBox::clicked, this, [this] { BrightValueClick(); });
    connect(chkEnableScheduleAutoOn, &QCheckBox::toggled, this, [this] { EnableScheduleAutoOnClick(); });
    connect(chkEnableDST, &QCheckBox::toggled, this, [this] { EnableDSTClick(); });
    connect(cbDSTType, &QComboBox::currentIndexChanged, this, [this] { DSTTypeChange(); });
    connect(dtpDSTStartDate, &QDateEdit::dateChanged, this, [this] { DSTDateChange(); });
    connect(dtpDSTEndDate, &QDateEdit::dateChanged, this, [this] { DSTDateChange(); });
    connect(cbConfiguration, &QComboBox::currentIndexChanged, this, [this] { ConfigurationChange(); });
    // These three calls align the enabled states with the boxes' initial check states. The EDV
    // rule waits for PrepareToShow.
    ChangeBoardSettingsClick();
    EnableScheduleAutoOnClick();
    EnableDSTClick();
    platform::DateTimeGuard::GuardEvery(this);
}

// A result of 1 is QDialog::Accepted. A refusal leaves the dialog open, and any other result, such
// as Cancel, passes straight through.
void TSignConfigDlg::done(int result) {
    // OK goes on only with the times and dates the pickers show.
    if (result == 1 && platform::DateTimeGuard::RefuseAny(this)) return;
    QDialog::done(result);
}

// ---- the rules

void TSignConfigDlg::EDVTraditionClick() {
    // EDV tradition uses the fixed sizes 256 and 0. Otherwise the sizes come from the stored
    // TextASize and VarASize, or 65536 and 256 when none are stored. StoreToRegistry writes these
    // two only while EDV is off, so custom sizes survive a period with EDV on.
    if (chkEDVTradition->isChecked()) {
        cbTextASize->setEditText("256");
        cbVarASize->setEditText("0");
    } else {
        QString textSize = "65536";
        QString varSize = "256";
        platform::Registry registry;
        if (OpenKeyToRead(registry, RegistryConfigKey)) {
            ReadIfPresent(registry, "TextASize", [&] { textSize = Number(registry.ReadInteger("TextASize")); });
            ReadIfPresent(registry, "VarASize", [&] { varSize = Number(registry.ReadInteger("VarASize")); });
        }
        cbTextASize->setEditText(textSize);
        cbVarASize->setEditText(varSize);
    }
    // The sizes can be edited only without EDV tradition.
    cbTextASize->setEnabled(!chkEDVTradition->isChecked());
    cbVarASize->setEnabled(!chkEDVTradition->isChecked());
}

void TSignConfigDlg::TextASizeExit() {
    // Text that is not a number counts as 0, and the value is then clamped. For example, "abc"
    // gives 256 and "70000" gives 65536.
    cbTextASize->setEditText(Number(std::clamp(IntOr(cbTextASize->currentText(), 0), 256, 65536)));
}

void TSignConfigDlg::VarASizeExit() {
    // For example, "-5" gives 0.
    cbVarASize->setEditText(Number(std::clamp(IntOr(cbVarASize->currentText(), 0), 0, 65536)));
}

void TSignConfigDlg::MCSTimeoutExit() {
    const int value = IntOr(edMCSTimeout->text(), 0);
    // A value outside 0..kMaxTimeout is not clamped. It becomes 0, so 40000 gives 0.
    edMCSTimeout->setText(Number(value >= 0 && value <= kMaxTimeout ? value : 0));
}

// Only non-numbers are replaced, by 1. The range 1..kMaxAddress is enforced by CheckValues on OK.
void TSignConfigDlg::SignAddressExit() { edSignAddress->setText(Number(IntOr(edSignAddress->text(), 1))); }

void TSignConfigDlg::SignGroupExit() { edSignGroup->setText(Number(IntOr(edSignGroup->text(), 1))); }

// The board controls can be edited only while the "change display board settings" box is checked.
// PrepareToShow and DefaultsClick clear that box.
void TSignConfigDlg::ChangeBoardSettingsClick() {
    const bool on = chkChangeBoardSettings->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{
             cbConfiguration, IgConfigurationA, IgConfigurationB, labProductSN, edProductSN, chkENInverted,
             chkRGBInverted, chkOutdoor, chkEnableLEN, chkDI40FullLines, chkMaxCompatibility, cbScanMode, cbMaxENDuty})
        control->setEnabled(on);
}

// Every click enables the edit; clearing the box again leaves it enabled.
void TSignConfigDlg::BrightValueClick() { edBrightValue->setEnabled(true); }

// The times and days can be edited only while auto power-on is enabled.
void TSignConfigDlg::EnableScheduleAutoOnClick() {
    const bool on = chkEnableScheduleAutoOn->isChecked();
    dtpStartTime->setEnabled(on);
    dtpStopTime->setEnabled(on);
    for (QCheckBox* day : cbScheduleOnWeek) day->setEnabled(on);
}

// Without DST the preset list and all four pickers are disabled.
void TSignConfigDlg::EnableDSTClick() {
    const bool on = chkEnableDST->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{gbDSTSchedule, cbDSTType, dtpDSTStartDate, dtpDSTStartTime,
                                                            dtpDSTEndDate, dtpDSTEndTime})
        control->setEnabled(on);
}

void TSignConfigDlg::DSTTypeChange() {
    // When dates are set by code, or when no preset is chosen, the pickers keep their values.
    if (fillingDates_ || cbDSTType->currentIndex() < 0) return;
    // Calculates the preset's start and end for the current UTC year and the local UTC offset.
    const TDstDates dates = DstPresetDates(cbDSTType->currentIndex(), CurrentUtcYear(), LocalUtcOffsetHours());
    SetDSTStart(dates.Start);
    SetDSTEnd(dates.End);
}

void TSignConfigDlg::DSTDateChange() {
    // A date the user changes means the dates no longer follow a preset, so the choice is cleared.
    // Time changes are not connected and keep the preset.
    if (!fillingDates_) cbDSTType->setCurrentIndex(-1);
}

void TSignConfigDlg::ConfigurationChange() {
    // Only the picture of the chosen configuration is shown. Index -1 hides both.
    IgConfigurationA->setVisible(cbConfiguration->currentIndex() == 0);
    IgConfigurationB->setVisible(cbConfiguration->currentIndex() == 1);
}

// Date serial plus the fraction of the day. For example, a day plus 02:00 is that day's number
// plus 0.0833.
double TSignConfigDlg::DSTStart() const { return DateOf(dtpDSTStartDate) + TimeOf(dtpDSTStartTime); }
double TSignConfigDlg::DSTEnd() const { return DateOf(dtpDSTEndDate) + TimeOf(dtpDSTEndTime); }

void TSignConfigDlg::SetDSTStart(double dateTime) {
    // Both pickers are set with fillingDates_ held, so the date change does not clear the chosen
    // preset.
    const TFlagHold filling(fillingDates_);
    SetDatePicker(dtpDSTStartDate, dateTime);
    SetTimePicker(dtpDSTStartTime, dateTime);
}

void TSignConfigDlg::SetDSTEnd(double dateTime) {
    const TFlagHold filling(fillingDates_);
    SetDatePicker(dtpDSTEndDate, dateTime);
    SetTimePicker(dtpDSTEndTime, dateTime);
}

// ---- bits of the boxes

int TSignConfigDlg::ShowOnStartupBits() const {
    // The bits are inverted: a bit is set when its box is cleared. With baud and address shown and
    // group and size hidden, the result is 0b1100 = 12.
    int bits = 0;
    const QCheckBox* boxes[] = {ckShowBaud, ckShowAddress, ckShowGroup, ckShowSize};
    for (int bit = 0; bit < 4; ++bit)
        if (!boxes[bit]->isChecked()) bits |= 1 << bit;
    return bits;
}

void TSignConfigDlg::SetShowOnStartupBits(int bits) {
    QCheckBox* boxes[] = {ckShowBaud, ckShowAddress, ckShowGroup, ckShowSize};
    for (int bit = 0; bit < 4; ++bit) boxes[bit]->setChecked((bits & (1 << bit)) == 0);
}

int TSignConfigDlg::WeekBits() const {
    // Bit d is set for each checked day. For example, Monday to Friday gives 0b0111110 = 62.
    int bits = 0;
    for (int day = 0; day < 7; ++day)
        if (cbScheduleOnWeek[day]->isChecked()) bits |= 1 << day;
    return bits;
}

void TSignConfigDlg::SetWeekBits(int bits) {
    // -1 has every bit set and checks all seven days. 0 clears them all.
    for (int day = 0; day < 7; ++day) cbScheduleOnWeek[day]->setChecked((bits & (1 << day)) != 0);
}

void TSignConfigDlg::SetColorTypeCode(int code) {
    // BaseColorType maps a stored code to a list position. A position outside the list leaves the
    // current choice.
    const int position = BaseColorType(code);
    if (position >= 0 && position < cbColorType->count()) cbColorType->setCurrentIndex(position);
}

// ---- reading and writing

void TSignConfigDlg::LoadFromRegistry() {
    // A ColourType in config.ini takes the place of the stored one. When it is set, the registry's
    // ColorType is never read.
    if (ConfigColourType >= 0) SetColorTypeCode(ConfigColourType);
    platform::Registry registry;
    if (!OpenKeyToRead(registry, RegistryConfigKey)) return;
    const auto text = [&](const char* name, QLineEdit* edit) {
        ReadIfPresent(registry, name, [&] { edit->setText(Number(registry.ReadInteger(name))); });
    };
    const auto editText = [&](const char* name, QComboBox* list) {
        ReadIfPresent(registry, name, [&] { list->setEditText(Number(registry.ReadInteger(name))); });
    };
    const auto position = [&](const char* name, QComboBox* list) {
        ReadIfPresent(registry, name, [&] {
            const int value = registry.ReadInteger(name);
            // -1 is accepted and clears the list's choice. Other values outside the list are
            // ignored.
            if (value >= -1 && value < list->count()) list->setCurrentIndex(value);
        });
    };
    const auto box = [&](const char* name, QCheckBox* check) {
        ReadIfPresent(registry, name, [&] { check->setChecked(registry.ReadBool(name)); });
    };
    const auto time = [&](const char* name, QTimeEdit* picker) {
        ReadIfPresent(registry, name, [&] { SetTimePicker(picker, registry.ReadDateTime(name)); });
    };

    if (ConfigColourType < 0) ReadIfPresent(registry, "ColorType", [&] { SetColorTypeCode(registry.ReadInteger("ColorType")); });
    text("Address", edSignAddress);
    text("Group", edSignGroup);
    text("Width", edSignWidth);
    text("Height", edSignHeight);
    text("BrightValue", edBrightValue);
    editText("TextASize", cbTextASize);
    editText("VarASize", cbVarASize);
    text("Timeout", edMCSTimeout);
    box("EDVTradition", chkEDVTradition);
    box("MCSQuickMode", chkMCSQuickMode);
    ReadIfPresent(registry, "RunOnPowerUp",
            [&] { edRunOnPowerUp->setText(QString::fromStdString(TrimText(registry.ReadString("RunOnPowerUp")))); });
    position("Checksum", cbChecksum);
    position("ChecksumMode", cbChecksumMode);
    position("DisplayConfiguration", cbConfiguration);
    box("ENInverted", chkENInverted);
    box("RGBInverted", chkRGBInverted);
    box("Outdoor", chkOutdoor);
    box("EnableLEN", chkEnableLEN);
    box("DI40FullLines", chkDI40FullLines);
    box("MaxCompatibility", chkMaxCompatibility);
    position("ScanMode", cbScanMode);
    position("MaxENDuty", cbMaxENDuty);
    box("ScheduleEnableAutoOn", chkEnableScheduleAutoOn);
    time("ScheduleAutoOnStartTime", dtpStartTime);
    time("ScheduleAutoOnStopTime", dtpStopTime);
    // Week bits start at "every day" before the optional stored mask is read.
    SetWeekBits(-1);  // a missing value counts as every day
    ReadIfPresent(registry, "ScheduleAutoOnWeek", [&] { SetWeekBits(registry.ReadInteger("ScheduleAutoOnWeek")); });
    box("EnableDST", chkEnableDST);
    {
        // Restoring the preset index must not replace the stored dates with the preset's
        // current-year dates. The stored DSTStart and DSTEnd are read next.
        const TFlagHold filling(fillingDates_);
        position("DSTSchedule", cbDSTType);
    }
    ReadIfPresent(registry, "DSTStart", [&] { SetDSTStart(registry.ReadDateTime("DSTStart")); });
    ReadIfPresent(registry, "DSTEnd", [&] { SetDSTEnd(registry.ReadDateTime("DSTEnd")); });
    ReadIfPresent(registry, "ShowOnStartup", [&] { SetShowOnStartupBits(registry.ReadInteger("ShowOnStartup")); });
    box("DisSysBeep", chkDisSysBeep);
    box("NoSaveContent", chkNoSaveContent);
    box("ENNoCommsWarning", chkENNoCommsWarning);
    box("ENModeminitstring", chkENModeminitstring);
    box("ENPoweronDelay", chkENPowerondelay);
    // When ShowHiddens is true, PrepareToShow shows the serial field to manufacturers, and
    // StoreToRegistry writes ProductSN back.
    ReadIfPresent(registry, "ShowHiddens", [&] { showHiddens_ = registry.ReadBool("ShowHiddens"); });
    if (showHiddens_)
        ReadIfPresent(registry, "ProductSN", [&] {
            const std::string serial = registry.ReadString("ProductSN");
            // An empty stored serial leaves the field as it is.
            if (!serial.empty()) edProductSN->setText(QString::fromStdString(serial));
        });
}

void TSignConfigDlg::PrepareToShow() {
    ConfigurationChange();
    const bool serialShown = ProductLevel == plManufacturer && showHiddens_;
    labProductSN->setVisible(serialShown);
    edProductSN->setVisible(serialShown);
    // Overrides the loaded sizes with the rule: with EDV tradition on, the sizes are 256 and 0.
    EDVTraditionClick();
    chkChangeBoardSettings->setChecked(false);
    cbBrightValue->setChecked(false);
    ChangeBoardSettingsClick();
    EnableScheduleAutoOnClick();
    EnableDSTClick();
    // End users see only the "Auto ON/OFF" and "Date && Time" pages, and the dialog opens on Auto
    // ON/OFF.
    const bool dealer = ProductLevel != plEndUser;
    for (QWidget* page : {tsGeneral, tsMCS, tsDisplayBoard, tsOthers})
        PageControl1->setTabVisible(PageControl1->indexOf(page), dealer);
    PageControl1->setCurrentWidget(dealer ? tsGeneral : tsAutoOnOff);
    UpdateTargetSignNotice(lbTargetSign);
}

// Checks the fields in a fixed order and stops at the first failure, leaving its message in error.
bool TSignConfigDlg::CheckValues(std::string& error) const {
    int value = 0;
    const auto whole = [&](const QString& text, int low, int high) {
        return ParseDecimal(text.toStdString(), value) && value >= low && value <= high;
    };
    // The bounds -kAny..kAny accept any int ParseDecimal gives except INT_MIN.
    constexpr int kAny = 0x7FFFFFFF;
    if (!whole(edSignAddress->text(), 1, kMaxAddress)) {
        error = "The address can not be 0 or more than 255";
        return false;
    }
    struct TCheck {
        QString text;
        int low, high;
        const char* message;
    };
    std::vector<TCheck> checks = {
        {edSignGroup->text(), -kAny, kAny, "The group must be a whole number."},
        {edSignWidth->text(), 1, kMaxSignSize, "The width must be a whole number from 1 to 32767."},
        {edSignHeight->text(), 1, kMaxSignSize, "The height must be a whole number from 1 to 32767."},
        {edBrightValue->text(), -kAny, kAny, "The maximal brightness must be a whole number."},
        {edMCSTimeout->text(), 0, kMaxTimeout, "The timeout must be a whole number of seconds from 0 to 32767."},
    };
    // The sizes are checked only when they can be edited and will be stored, that is, without EDV
    // tradition.
    if (!chkEDVTradition->isChecked()) {
        checks.push_back({cbTextASize->currentText(), 256, 65536, "Text A Size must be a whole number from 256 to 65536."});
        checks.push_back({cbVarASize->currentText(), 0, 65536, "Var A Size must be a whole number from 0 to 65536."});
    }
    for (const TCheck& check : checks)
        if (!whole(check.text, check.low, check.high)) {
            error = check.message;
            return false;
        }
    // A pasted line break would split the line the sign reads.
    if (edRunOnPowerUp->text().contains('\r') || edRunOnPowerUp->text().contains('\n')) {
        error = "\"Run on power up\" can not hold a line break.";
        return false;
    }
    return true;
}

// Writes the values under RegistryConfigKey. A platform::Exception from opening or writing is
// turned into a message in error and false.
bool TSignConfigDlg::StoreToRegistry(std::string& error) {
    try {
        platform::Registry registry;
        registry.OpenKeyForWriting(RegistryConfigKey);
        const auto integer = [&](const char* name, const QString& text) {
            // CheckValues has already passed these fields, so the fallback 0 is reached only for
            // text it did not check.
            registry.WriteInteger(name, IntOr(text, 0));
        };
        // With the shades configured and nothing chosen, the stored type stays.
        if (cbColorType->currentIndex() >= 0)
            registry.WriteInteger("ColorType", ColorTypeWithShades(cbColorType->currentIndex()));
        integer("Address", edSignAddress->text());
        integer("Group", edSignGroup->text());
        integer("Width", edSignWidth->text());
        integer("Height", edSignHeight->text());
        integer("BrightValue", edBrightValue->text());
        // The inverted bits: see ShowOnStartupBits.
        registry.WriteInteger("ShowOnStartup", ShowOnStartupBits());
        if (!chkEDVTradition->isChecked()) {
            integer("TextASize", cbTextASize->currentText());
            integer("VarASize", cbVarASize->currentText());
        }
        integer("Timeout", edMCSTimeout->text());
        registry.WriteString("RunOnPowerUp", TrimText(edRunOnPowerUp->text().toStdString()));
        registry.WriteInteger("Checksum", cbChecksum->currentIndex());
        registry.WriteInteger("ChecksumMode", cbChecksumMode->currentIndex());
        registry.WriteBool("DisSysBeep", chkDisSysBeep->isChecked());
        registry.WriteBool("EDVTradition", chkEDVTradition->isChecked());
        registry.WriteBool("ChangeBoardSettings", chkChangeBoardSettings->isChecked());
        registry.WriteBool("ChangeBrightValue", cbBrightValue->isChecked());
        registry.WriteBool("ENInverted", chkENInverted->isChecked());
        registry.WriteBool("RGBInverted", chkRGBInverted->isChecked());
        registry.WriteBool("Outdoor", chkOutdoor->isChecked());
        registry.WriteBool("EnableLEN", chkEnableLEN->isChecked());
        // The serial is written only when it was read with ShowHiddens on, so it is never cleared
        // when that flag is off.
        if (showHiddens_) registry.WriteString("ProductSN", edProductSN->text().toStdString());
        registry.WriteBool("NoSaveContent", chkNoSaveContent->isChecked());
        registry.WriteBool("MCSQuickMode", chkMCSQuickMode->isChecked());
        registry.WriteBool("ENNoCommsWarning", chkENNoCommsWarning->isChecked());
        registry.WriteBool("ENModeminitstring", chkENModeminitstring->isChecked());
        registry.WriteBool("ENPoweronDelay", chkENPowerondelay->isChecked());
        registry.WriteBool("DI40FullLines", chkDI40FullLines->isChecked());
        registry.WriteBool("MaxCompatibility", chkMaxCompatibility->isChecked());
        registry.WriteInteger("ScanMode", cbScanMode->currentIndex());
        registry.WriteInteger("DisplayConfiguration", cbConfiguration->currentIndex());
        registry.WriteInteger("MaxENDuty", cbMaxENDuty->currentIndex());
        registry.WriteDateTime("ScheduleAutoOnStartTime", TimeOf(dtpStartTime));
        registry.WriteDateTime("ScheduleAutoOnStopTime", TimeOf(dtpStopTime));
        registry.WriteInteger("ScheduleAutoOnWeek", WeekBits());
        registry.WriteBool("ScheduleEnableAutoOn", chkEnableScheduleAutoOn->isChecked());
        registry.WriteBool("EnableDST", chkEnableDST->isChecked());
        registry.WriteDateTime("DSTStart", DSTStart());
        registry.WriteDateTime("DSTEnd", DSTEnd());
        registry.WriteInteger("DSTSchedule", cbDSTType->currentIndex());
    } catch (const platform::Exception& e) {
        error = std::string("The sign configuration can not be stored: ") + e.what();
        return false;
    }
    return true;
}

// The values are validated only after the dialog has closed. On a bad value the error is shown,
// nothing is stored, and the result is false.
bool TSignConfigDlg::Execute() {
    LoadFromRegistry();
    PrepareToShow();
    if (exec() != QDialog::Accepted) return false;
    std::string error;
    if (!CheckValues(error) || !StoreToRegistry(error)) {
        // The dialog has already closed, so the message is owned by its parent.
        platform::MessageBox(parentWidget(), error, "Error", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    return true;
}

void TSignConfigDlg::DefaultsClick() {
    // When config.ini sets no colour type, the factory code 5 is used.
    SetColorTypeCode(ConfigColourType >= 0 ? ConfigColourType.load() : 5);
    edSignAddress->setText("1");
    edSignGroup->setText("1");
    edSignWidth->setText("128");
    edSignHeight->setText("32");
    edBrightValue->setText("1000");
    // setChecked fires the rule only if the box changes. The explicit call also covers a box that
    // was already checked.
    chkEDVTradition->setChecked(true);
    EDVTraditionClick();
    edMCSTimeout->setText("0");
    edRunOnPowerUp->clear();
    chkMCSQuickMode->setChecked(false);
    cbChecksum->setCurrentIndex(0);
    cbChecksumMode->setCurrentIndex(0);
    cbBrightValue->setChecked(false);
    chkChangeBoardSettings->setChecked(false);
    for (QCheckBox* option :
         {chkENInverted, chkRGBInverted, chkOutdoor, chkEnableLEN, chkDI40FullLines, chkMaxCompatibility})
        option->setChecked(false);
    edProductSN->clear();
    cbConfiguration->setCurrentIndex(0);
    cbScanMode->setCurrentIndex(0);
    cbMaxENDuty->setCurrentIndex(kFactoryMaxENDuty);
    // 0b1100 shows baud rate and address and hides group and size, the same as the constructor's
    // boxes.
    SetShowOnStartupBits(0b1100);
    for (QCheckBox* option : {chkDisSysBeep, chkNoSaveContent, chkENNoCommsWarning, chkENModeminitstring,
                              chkENPowerondelay})
        option->setChecked(false);
    chkEnableScheduleAutoOn->setChecked(false);
    chkEnableDST->setChecked(false);
    // The preset is cleared before the factory dates are set, and setting those dates then leaves
    // it cleared.
    cbDSTType->setCurrentIndex(-1);
    SetDSTStart(FactoryDSTStart());
    SetDSTEnd(FactoryDSTEnd());

    platform::Registry registry;
    // Some defaults come from RegistryRoot rather than the config key. If that key cannot be
    // opened, the factory values above stay.
    if (!OpenKeyToRead(registry, RegistryRoot)) return;
    if (ConfigColourType < 0) ReadIfPresent(registry, "ColorType", [&] { SetColorTypeCode(registry.ReadInteger("ColorType")); });
    ReadIfPresent(registry, "SignWidth", [&] { edSignWidth->setText(Number(registry.ReadInteger("SignWidth"))); });
    ReadIfPresent(registry, "SignHeight", [&] { edSignHeight->setText(Number(registry.ReadInteger("SignHeight"))); });
    ReadIfPresent(registry, "BrightValue", [&] { edBrightValue->setText(Number(registry.ReadInteger("BrightValue"))); });
}

bool ExecuteSignConfigDlg(QWidget* owner, TMaintenanceRequest& request) {
    TSignConfigDlg dialog(owner);
    // The job type is set even if the user cancels. The return value tells the caller whether
    // anything was stored.
    request.JobType = mjConfiguration;
    return dialog.Execute();
}
