// The scanning parameters page: its change handlers, the rules they apply to the pages around
// it, and the transactions of its table buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/scanning_param.h"
#include "configtool/pages/scanning_param_ex.h"
#include "configtool/pages/spin_button.h"
#include "configtool/pages/table_editor_openers.h"
#include "platform/ui/control_id.h"

namespace configtool {

namespace {

using namespace rotation_group;

constexpr int kPixelModeCombo = 4618;
constexpr int kDriverChipCombo = 4621;
constexpr int kPwmGammaCheck = 4637;
// The driver chip "MY9868", which has no line scanning increase.
constexpr int kMy9868 = 4;

// The controls whose change alters the module's scanning values.
bool ChangesModule(int id) {
    // Ids 4616, 4617, 4622 to 4624, 4601 and the range 4602 to 4613 count. For example, 4610
    // counts, while 4615 (the scanning range edit) does not. Pixel mode, driver chip and PWM gamma
    // are caught earlier in AfterChange, so this test covers only the remaining ids.
    switch (id) {
        case 4616: case 4617: case 4622: case 4623: case 4624: case 4601:
            return true;
        default:
            return id >= 4602 && id <= 4613;
    }
}

// Modes 1 and 3 are virtual; 0 and 2 are not.
bool IsVirtualPixelMode(int mode) { return mode == 1 || mode == 3; }

}  // namespace

void CDlgAdvanced_ScanningParam::ConnectControls() {
    for (const ComboBinding& combo : Combos()) {
        const int id = combo.id;
        // The adjust-source combo bypasses the change rule and writes its record field and the
        // base block at once, like the rest of the rotation group.
        if (id == kAdjustSource)
            connect(Combo(id), &QComboBox::activated, this, [this] { OnRotationCombo(); });
        else
            connect(Combo(id), &QComboBox::activated, this, [this, id] { OnComboChange(id); });
    }
    for (const CheckBinding& check : Checks()) {
        const int id = check.id;
        connect(ControlAs<QCheckBox>(this, id), &QCheckBox::clicked, this, [this, id] { OnCheck(id); });
    }
    for (int id : {kMirror, kClockwise90, kDm5958})
        connect(ControlAs<QCheckBox>(this, id), &QCheckBox::clicked, this, [this, id] { OnRotationCheck(id); });
    // These edits react on textChanged, so every keystroke that leaves a clamped number in range
    // writes the base block.
    for (int id : {kCabinetWidth, kCabinetHeight, kThreshold})
        connect(Edit(id), &QLineEdit::textChanged, this, [this, id] { OnRotationEdit(id); });
    connect(Edit(kScanningRangeEdit), &QLineEdit::textChanged, this, [this] { OnScanningRange(); });
    connect(Edit(kRedundancyLengthEdit), &QLineEdit::textChanged, this, [this] { OnRedundancyLength(); });
    // Binds a member-function pointer so the four buttons share one connect line.
    const auto onClick = [this](int id, void (CDlgAdvanced_ScanningParam::*handler)()) {
        connect(ControlAs<QPushButton>(this, id), &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(kMoreButton, &CDlgAdvanced_ScanningParam::OnMoreParameters);
    onClick(kScanMappingButton, &CDlgAdvanced_ScanningParam::OnScanMappingTable);
    onClick(kRedundancyButton, &CDlgAdvanced_ScanningParam::OnRedundancyTable);
    onClick(kDepictButton, &CDlgAdvanced_ScanningParam::OnDepictTable);
}

// The change rule and the steps around it

void CDlgAdvanced_ScanningParam::SendChange() {
    // Without neighbouring pages nothing is sent.
    if (neighbours_) neighbours_->SendChange();
}

void CDlgAdvanced_ScanningParam::IdentifyModule() {
    // The module is identified from the record, which a deferred send has not filled yet.
    SaveToConfig();
    dlg_.IdentifyModule();
}

void CDlgAdvanced_ScanningParam::ReloadBasicPage() {
    // Stores the page first so the basic page reloads from the current values.
    SaveToConfig();
    if (neighbours_) neighbours_->ReloadBasicPage();
}

// The pixel-mode flag is raised before the send so InPixelTypeChange reports true while it runs.
// The driver-chip rule runs before the send so a zeroed LineScanningIncrease goes out in the same
// send.
void CDlgAdvanced_ScanningParam::BeforeChange(int id) {
    if (id == kPixelModeCombo) {
        m_bPixelModeSend = true;
        UpdatePixelTypeControls();
    } else if (id == kDriverChipCombo) {
        ApplyDriverChipRule();
    }
}

// For the driver chip, the module is identified before the basic page reloads, so that page reads
// the updated record.
void CDlgAdvanced_ScanningParam::AfterChange(int id) {
    if (id == kPixelModeCombo) {
        m_bPixelModeSend = false;
        IdentifyModule();
    } else if (id == kDriverChipCombo) {
        IdentifyModule();
        ReloadBasicPage();
    } else if (id == kPwmGammaCheck) {
        ReloadBasicPage();
    } else if (ChangesModule(id)) {
        IdentifyModule();
    }
}

void CDlgAdvanced_ScanningParam::UpdatePixelTypeControls() {
    // Without neighbouring pages, the record's VirtualPixel field stands in for the basic page's
    // box.
    const bool virtualPixel = neighbours_ ? neighbours_->VirtualPixelOn() : dlg_.m_Config.param.VirtualPixel != 0;
    // Example: mode 3 with Virtual Pixel on zeroes both multiples in the record and locks them.
    // Mode 2 frees them but leaves their record values as they are.
    const bool locked = IsVirtualPixelMode(m_nPixelMode) && virtualPixel;
    if (locked) {
        dlg_.m_Config.param.ScanningRangeMultiple = 0;
        dlg_.m_Config.param.DisplayPositionMultiple = 0;
    }
    if (neighbours_) neighbours_->LockPositionMultiples(locked);
}

void CDlgAdvanced_ScanningParam::ApplyDriverChipRule() {
    // kMy9868 is combo index 4; any other chip allows the increase again without changing the
    // stored value.
    const bool allowed = m_nDriverChip != kMy9868;
    // The record too: the OtherSettings page loads after this page.
    if (!allowed) dlg_.m_Config.param.LineScanningIncrease = 0;
    if (neighbours_) neighbours_->AllowLineScanningIncrease(allowed);
}

void CDlgAdvanced_ScanningParam::OnComboChange(int id) {
    int* member = ComboMember(id);
    if (!member) return;
    const int previous = *member;
    UpdateData(true);
    // Choosing the already selected item sends nothing and applies no rule.
    if (*member == previous) return;
    BeforeChange(id);
    SendChange();
    AfterChange(id);
}

void CDlgAdvanced_ScanningParam::OnCheck(int id) {
    int* member = CheckMember(id);
    if (!member) return;
    *member = IsChecked(id) ? 1 : 0;
    BeforeChange(id);
    SendChange();
    AfterChange(id);
}

void CDlgAdvanced_ScanningParam::OnScanningRange() {
    // Accepts 1 to kScanningRangeMax; only a number that needed no correction reaches the member
    // and the send.
    const ClampedNumber range = ClampDlgItemInt(Edit(kScanningRangeEdit), 1, kScanningRangeMax);
    if (!range.unchanged) return;  // the correction comes back as a change
    m_nScanningRange = range.value;
    SendChange();
}

void CDlgAdvanced_ScanningParam::OnRedundancyLength() {
    // Same pattern as the scanning range, limited to 0..255.
    const ClampedNumber length = ClampDlgItemInt(Edit(kRedundancyLengthEdit), 0, 255);
    if (!length.unchanged) return;
    m_nRedundancyLength = length.value;
    SendChange();
}

// The rotation group: one record field and the base block at once

void CDlgAdvanced_ScanningParam::OnRotationCheck(int id) { StoreAndWrite(dlg_, id, IsChecked(id) ? 1 : 0); }

void CDlgAdvanced_ScanningParam::OnRotationEdit(int id) {
    const bool size = id == kCabinetWidth || id == kCabinetHeight;
    // Width and height take 1..4096 and the threshold 0..255. The page member is updated too, so a
    // later SaveToConfig or reload sees the value just written.
    const ClampedNumber number = ClampDlgItemInt(Edit(id), size ? 1 : 0, size ? 4096 : 255);
    if (!number.unchanged) return;
    if (id == kCabinetWidth) m_nCabinetWidth = number.value;
    if (id == kCabinetHeight) m_nCabinetHeight = number.value;
    if (id == kThreshold) m_nAdjustThreshold = number.value;
    StoreAndWrite(dlg_, id, number.value);
}

void CDlgAdvanced_ScanningParam::OnRotationCombo() {
    // A combo with no selection writes nothing.
    if (Combo(kAdjustSource)->currentIndex() < 0) return;
    m_nAdjustSource = Combo(kAdjustSource)->currentIndex();
    StoreAndWrite(dlg_, kAdjustSource, m_nAdjustSource);
}

void CDlgAdvanced_ScanningParam::OnMoreParameters() {
    // Modal: the page waits here while the dialog's own handlers write to the card.
    CDlgAdvanced_ScanningParamEx dialog(dlg_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog wrote the rotation group into the record; the page's own copies are older.
    LoadRotationGroup();
    UpdateData(false);
    // Sends the page's members, which UpdateData(false) has just shown.
    SendChange();
}

// The table buttons

bool CDlgAdvanced_ScanningParam::BeginTableTransaction(int button) {
    // exchange claims the busy flag in one step. If it was already set, another transaction runs
    // and this button does nothing. The button stays disabled until EndTableTransaction.
    if (!HasTableEditorDialog(button) || dlg_.m_bBusy.exchange(1) != 0) return false;
    if (QWidget* control = platform::FindControl(this, button)) control->setEnabled(false);
    return true;
}

void CDlgAdvanced_ScanningParam::EndTableTransaction(int button) {
    // Called on every exit after a successful Begin, so the busy flag is cleared and the button
    // re-enabled on each path.
    dlg_.CloseTransaction();
    dlg_.m_bBusy = 0;
    if (QWidget* control = platform::FindControl(this, button)) control->setEnabled(true);
}

void CDlgAdvanced_ScanningParam::OnScanMappingTable() {
    if (!BeginTableTransaction(kScanMappingButton)) return;
    dlg_.SetStatusString(519);
    // 338 is the status shown whenever a transaction cannot be opened, in all three table
    // handlers.
    if (dlg_.OpenTransaction() == 0) {
        dlg_.SetStatusString(338);
        return EndTableTransaction(kScanMappingButton);
    }
    // The read fills up to count bytes of this 1024-byte buffer; only those bytes are used.
    std::array<uint8_t, 1024> buffer{};
    uint16_t count = 0;
    if (dlg_.m_wndCardControl.ReadMemSystemConfigParamExtra(dlg_.m_nCardAddress, kScanMappingStart, kScanMappingSize,
                                                            buffer.data(), &count) != 1) {
        dlg_.SetStatusString(521);
        return EndTableTransaction(kScanMappingButton);
    }
    dlg_.SetStatusString(520);
    // The transaction closes before the editor runs, so the card is not held while the user edits.
    dlg_.CloseTransaction();
    // A count above the table size is cut to fit. Table bytes past count keep their previous
    // contents.
    std::copy_n(buffer.begin(), std::min<size_t>(count, dlg_.m_ScanMappingTable.size()), dlg_.m_ScanMappingTable.begin());
    if (RunTableEditorDialog(kScanMappingButton, this).value_or(false)) {
        if (dlg_.OpenTransaction() == 0) {
            dlg_.SetStatusString(338);
            return EndTableTransaction(kScanMappingButton);
        }
        // The image too, so that the next extended send carries the new table.
        std::copy(dlg_.m_ScanMappingTable.begin(), dlg_.m_ScanMappingTable.end(),
                  dlg_.m_ConfigImage.begin() + kScanMappingStart);
        dlg_.SetStatusString(522);
        const int16_t result = dlg_.m_wndCardControl.SetSystemConfigureParamExtra(
            dlg_.m_nCardAddress, kScanMappingStart, kScanMappingSize, dlg_.m_ConfigImage.data() + kScanMappingStart);
        dlg_.SetStatusString(result == 0 ? 523 : 524);
    }
    EndTableTransaction(kScanMappingButton);
}

void CDlgAdvanced_ScanningParam::OnRedundancyTable() {
    if (!BeginTableTransaction(kRedundancyButton)) return;
    uint8_t* image = dlg_.m_ConfigImage.data() + kRedundancyStart;
    // Unlike the scan mapping, nothing is read from the card; the editor starts from the bytes the
    // image already holds.
    std::copy_n(image, kRedundancySize, dlg_.m_RedundancyTable.begin());
    if (RunTableEditorDialog(kRedundancyButton, this).value_or(false)) {
        if (dlg_.OpenTransaction() == 0) {
            dlg_.SetStatusString(338);
            return EndTableTransaction(kRedundancyButton);
        }
        std::copy(dlg_.m_RedundancyTable.begin(), dlg_.m_RedundancyTable.end(), image);
        dlg_.SetStatusString(528);
        const int16_t result = dlg_.m_wndCardControl.SetSystemConfigureParamExtra(
            dlg_.m_nCardAddress, kRedundancyStart, kRedundancySize, image);
        dlg_.SetStatusString(result == 0 ? 529 : 530);
    }
    EndTableTransaction(kRedundancyButton);
}

void CDlgAdvanced_ScanningParam::OnDepictTable() {
    if (!BeginTableTransaction(kDepictButton)) return;
    const auto& p = dlg_.m_Config.param;
    const int width = p.DisplayUnitWidth + 1;
    const int height = p.DisplayUnitHeight + 1;
    const int scan = p.ScanType + 1;
    // Example: DisplayUnitWidth 63, DisplayUnitHeight 31 and ScanType 7 give width 64, height 32
    // and scan 8, so points = (64/4) * (32/8) = 16 * 4 = 64.
    const int points = (width / 4) * (height / scan);
    if (points > kMaxDepictPoints) {
        // The one-byte count of the editor could never reach the end of such a table.
        dlg_.SetStatusString(kDepictTooLargeText);
        return EndTableTransaction(kDepictButton);
    }
    // Each image byte holds the row above the column's k bits.
    const int k = p.DisplayUnitWidth < 32 ? 3 : p.DisplayUnitWidth < 64 ? 4 : p.DisplayUnitWidth < 128 ? 5 : 6;
    const uint8_t columnMask = static_cast<uint8_t>((1 << k) - 1);
    uint8_t* image = dlg_.m_ConfigImage.data() + kScanMappingStart;
    // The narrowing cannot lose points: kMaxDepictPoints above is refused before this line.
    dlg_.m_nDepictCount = static_cast<uint8_t>(points);
    for (int i = 0; i < points; ++i) {
        dlg_.m_DepictColumnTable[i] = image[i] & columnMask;
        dlg_.m_DepictRowTable[i] = static_cast<uint8_t>(image[i] >> k);
    }
    const bool ok = RunTableEditorDialog(kDepictButton, this).value_or(false);
    // The transaction opens even after Cancel so SetupWizard can run.
    if (dlg_.OpenTransaction() == 0) {
        dlg_.SetStatusString(338);
        return EndTableTransaction(kDepictButton);
    }
    // Either way the card leaves its set-up mode.
    dlg_.m_wndCardControl.SetupWizard(dlg_.m_nCardAddress, 255, 0, 0);
    if (ok) {
        for (int i = 0; i < points; ++i)
            image[i] = static_cast<uint8_t>((dlg_.m_DepictRowTable[i] << k) | dlg_.m_DepictColumnTable[i]);
        dlg_.SetStatusString(522);
        const int16_t result = dlg_.m_wndCardControl.SetSystemConfigureParamExtra(
            dlg_.m_nCardAddress, kScanMappingStart, kScanMappingSize, image);
        dlg_.SetStatusString(result == 0 ? 523 : 524);
    }
    EndTableTransaction(kDepictButton);
}

}  // namespace configtool
