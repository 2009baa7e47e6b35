/*
 * Builds a sensor field's format. Each control change ends in FormatChange, which copies the
 * controls into Format and shows Format's rendering of a sample reading in the preview. A type
 * change first goes through SensorTypeChange, which hides the unit group for humidity and speed
 * and turns Display Unit off and disables it for speed. Execute loads the stored choices,
 * reapplies SensorTypeChange, runs the dialog modally and saves only on OK.
 */
#include "signsoft/editors/insert_temp_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/registry.h"
#include "signsoft/editors/dialog_parts.h"
#include "signsoft/editors/registry_guard.h"
#include "signsoft/sign/sign_address.h"

namespace {

// Positions in cbSensorType's list: 1 is Humidity and 5 is Speed.
constexpr int kHumidity = 1;
constexpr int kSpeed = 5;

// Digits before and after the point for each precision text. "###.#" gives 3 digits and 1 decimal.
struct Precision {
    const char* text;
    uint32_t digits;
    uint32_t decimals;
};
constexpr Precision kPrecisions[] = {{"##", 2, 0}, {"##.#", 2, 1}, {"##.##", 2, 2},
                                     {"###", 3, 0}, {"###.#", 3, 1}, {"###.##", 3, 2}};

// A stored list position the list does not have is passed over.
void SelectIfValid(QComboBox* combo, int index) {
    if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
}

std::string TemperatureKey() { return std::string(RegistryRoot) + "\\Temperature"; }

}  // namespace

TInsertTempDlg::TInsertTempDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Insert Sensor"));
    cbSensorType = new QComboBox(this);
    cbSensorType->addItems({"Temperature", "Humidity", "Dew Point", "A Temperature", "B Temperature ", "Speed"});
    cbPrecision = new QComboBox(this);
    for (const Precision& p : kPrecisions) cbPrecision->addItem(QString::fromUtf8(p.text));
    // The default precision is "###": 3 digits, no decimals.
    cbPrecision->setCurrentIndex(3);
    rgTempUnit = new QGroupBox(QStringLiteral("Unit"), this);
    TempUnits = new QButtonGroup(this);
    auto* units = new QVBoxLayout(rgTempUnit);
    int id = 0;
    // The buttons get ids 0, 1 and 2 in this order, and UnitIndex returns the checked id.
    for (const char* unit : {"Celsius", "Fahrenheit", "Kelvin"}) {
        auto* button = new QRadioButton(QString::fromUtf8(unit), rgTempUnit);
        TempUnits->addButton(button, id++);
        units->addWidget(button);
    }
    SetUnitIndex(0);
    chkDisplayUnit = new QCheckBox(QStringLiteral("Display Unit"), this);
    chkDisplayUnit->setChecked(true);
    pnPreview = MakePreviewPanel(this);
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;

    // Every control change rebuilds Format and the preview.
    connect(cbSensorType, &QComboBox::currentIndexChanged, this, [this] { SensorTypeChange(); });
    connect(cbPrecision, &QComboBox::currentIndexChanged, this, [this] { FormatChange(); });
    connect(TempUnits, &QButtonGroup::idClicked, this, [this] { FormatChange(); });
    connect(chkDisplayUnit, &QCheckBox::toggled, this, [this] { FormatChange(); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Type of Sensor"), this), 0, 0);
    grid->addWidget(cbSensorType, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Precision"), this), 1, 0);
    grid->addWidget(cbPrecision, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(rgTempUnit);
    layout->addWidget(chkDisplayUnit);
    layout->addWidget(pnPreview);
    layout->addLayout(buttons.row);
    // Makes Format and the preview match the initial controls.
    SensorTypeChange();
}

// checkedId is -1 when no button is checked, and that is reported as Celsius (0).
int TInsertTempDlg::UnitIndex() const { return std::max(TempUnits->checkedId(), 0); }

void TInsertTempDlg::SetUnitIndex(int index) {
    // An id with no button, such as a stored value outside 0..2, leaves the choice as it is.
    if (QAbstractButton* button = TempUnits->button(index)) button->setChecked(true);
}

void TInsertTempDlg::SensorTypeChange() {
    const int type = cbSensorType->currentIndex();
    // With the group hidden, Format.Unit still takes the checked button.
    rgTempUnit->setVisible(type != kHumidity && type != kSpeed);
    // Any type other than speed checks Display Unit again, so an earlier uncheck is undone on
    // every type change.
    chkDisplayUnit->setChecked(type != kSpeed);
    chkDisplayUnit->setEnabled(type != kSpeed);
    FormatChange();
}

void TInsertTempDlg::FormatChange() {
    // An empty selection (-1) becomes type 0.
    const int type = std::max(cbSensorType->currentIndex(), 0);
    // The clamp keeps the index inside the six precisions, so -1 gives "##".
    const Precision& precision = kPrecisions[std::clamp(cbPrecision->currentIndex(), 0, 5)];
    Format.SensorType = static_cast<uint8_t>(type);
    Format.Flags = chkDisplayUnit->isChecked() ? TQVTempFormat::kShowUnit : 0;
    Format.Unit = static_cast<uint8_t>(UnitIndex());
    Format.Digits = precision.digits;
    Format.Decimals = precision.decimals;
    pnPreview->setText(QString::fromStdString(Format.TextFromReal(Format.SampleReading())));
}

void TInsertTempDlg::LoadSettings() {
    platform::Registry registry;
    // Without the key, the controls keep their defaults.
    if (!registry.OpenKeyReadOnly(TemperatureKey())) return;
    Guarded([&] {  // the first of the three that cannot be read ends them
        SelectIfValid(cbSensorType, registry.ReadInteger("SensorType"));
        SelectIfValid(cbPrecision, registry.ReadInteger("Precision"));
        SetUnitIndex(registry.ReadInteger("Unit"));
    });
    // Flags has its own guard, so a failed read above does not stop it. Only bit 0 is used.
    Guarded([&] { chkDisplayUnit->setChecked(registry.ReadInteger("Flags") & 1); });
}

void TInsertTempDlg::SaveSettings() const {
    platform::Registry registry;
    if (!registry.OpenKey(TemperatureKey(), true)) return;
    Guarded([&] {  // settings that cannot be stored are not worth losing the field for
        registry.WriteInteger("SensorType", cbSensorType->currentIndex());
        registry.WriteInteger("Precision", cbPrecision->currentIndex());
        registry.WriteInteger("Unit", UnitIndex());
        registry.WriteInteger("Flags", chkDisplayUnit->isChecked() ? 1 : 0);
    });
}

bool TInsertTempDlg::Execute() {
    LoadSettings();
    // Makes the unit controls and Format match the loaded type. This also sets Display Unit from
    // the type, after the loaded Flags.
    SensorTypeChange();
    // exec returns 1 for OK. Anything else returns without saving.
    if (exec() != 1) return false;
    SaveSettings();
    return true;
}
