/*
 * Lets the user pick a sensor correction on a slider from 1 to 99. Position 50 means no offset,
 * and each step is a tenth of a degree. Execute first loads the last stored position from the
 * settings and refreshes the target-sign notice, then runs modally. StoreTemperatureOffset writes
 * a position back, and OffsetText renders a position as a label.
 */
#include "signsoft/shell/sign_temperature_offset_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cstdlib>
#include <exception>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/shell/target_sign_notice.h"
#include "signsoft/sign/sign_address.h"

namespace {

constexpr int kNoOffset = 50;

}  // namespace

std::string TSignTemperatureOffsetDlg::OffsetText(int position) {
    // For example, 37 gives -13 tenths and "-1.3", 70 gives 20 and "2", and 50 gives "0".
    const int tenths = position - kNoOffset;
    // The sign is taken apart from the magnitude because magnitude/10 alone loses it below one
    // degree. For example, 45 gives "-0.5", where integer division would give "0".
    const std::string sign = tenths < 0 ? "-" : "";
    const int magnitude = std::abs(tenths);
    std::string text = sign + std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
    return text;
}

TSignTemperatureOffsetDlg::TSignTemperatureOffsetDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Sign Temperature Offset");
    Label2 = new QLabel(this);
    Label2->setMinimumWidth(32);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trTemperatureOffset = new QSlider(Qt::Horizontal, this);
    // This range limits the offset to -4.9 to +4.9 °C.
    trTemperatureOffset->setRange(1, 99);
    trTemperatureOffset->setTickInterval(3);
    trTemperatureOffset->setTickPosition(QSlider::TicksBelow);
    trTemperatureOffset->setMinimumWidth(240);
    connect(trTemperatureOffset, &QSlider::valueChanged, this,
            [this](int position) { Label2->setText(QString::fromStdString(OffsetText(position))); });
    trTemperatureOffset->setValue(kNoOffset);
    // Setting the label directly keeps it right even if setValue did not emit valueChanged.
    Label2->setText(QString::fromStdString(OffsetText(kNoOffset)));

    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel("Temperature Offset:", this));
    valueRow->addWidget(Label2);
    valueRow->addWidget(new QLabel("\u00B0C", this));
    valueRow->addStretch();
    lbTargetSign = NewTargetSignNotice(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbTargetSign);
    layout->addLayout(valueRow);
    layout->addWidget(trTemperatureOffset);
    layout->addWidget(buttons);
}

bool TSignTemperatureOffsetDlg::Execute() {
    try {
        platform::Registry registry;
        // QSlider clamps a stored value outside 1 to 99 into the range.
        if (registry.OpenKeyReadOnly(RegistryConfigKey) && registry.ValueExists("TemperatureOffset"))
            trTemperatureOffset->setValue(registry.ReadInteger("TemperatureOffset"));
    } catch (const platform::Exception&) {
        // An unreadable value leaves the position as it is.
    }
    UpdateTargetSignNotice(lbTargetSign);
    return exec() == QDialog::Accepted;
}

int TSignTemperatureOffsetDlg::Position() const { return trTemperatureOffset->value(); }

void StoreTemperatureOffset(QWidget* owner, int position) {
    try {
        platform::Registry registry;
        // Any std::exception from opening or writing is shown to the owner instead of being passed
        // on.
        registry.OpenKeyForWriting(RegistryConfigKey);
        registry.WriteInteger("TemperatureOffset", position);
    } catch (const std::exception& e) {
        platform::MessageBox(owner, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
    }
}
