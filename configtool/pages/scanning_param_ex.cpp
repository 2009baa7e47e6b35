/*
 * Implements the "More scanning parameters" dialog and the two rotation-group helpers it shares
 * with the scanning parameters page. StoreAndWrite maps a control id to its one record field and
 * writes the base block. RecordValue reads that field back. The constructor builds the controls
 * from a fixed table plus 20 port groups laid out in a grid, fills the combos, copies the record
 * into the members and shows them, and only then connects the handlers. Each handler takes the
 * controls through UpdateData(true), stores one field and writes at once. OnOK checks the three
 * range edits again and copies the whole dialog into the record.
 */
#include "configtool/pages/scanning_param_ex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <vector>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/base_block_write.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/language_widget_view.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

namespace configtool {

namespace rotation_group {

// An unknown id returns before the write, so the base block goes out only after a field took a
// value. The casts narrow width and height to 16 bits and the rest to 8 bits. The callers in both
// files keep values in range: check states are 0 or 1, the source is a combo index, and the edits
// are checked or clamped to 1..4096 or 0..255.
void StoreAndWrite(MainDialogState& dlg, int controlId, int value) {
    auto& p = dlg.m_Config.param;
    switch (controlId) {
        case kMirror: p.ScanningBoardMirrorHorz = static_cast<uint8_t>(value); break;
        case kClockwise90: p.ScanningBoardClockwise90Degree = static_cast<uint8_t>(value); break;
        case kDm5958: p.DM5958RowControl = static_cast<uint8_t>(value); break;
        case kCabinetWidth: p.CabinetWidth = static_cast<uint16_t>(value); break;
        case kCabinetHeight: p.CabinetHeight = static_cast<uint16_t>(value); break;
        case kAdjustSource: p.AdustBrightSetDataSource = static_cast<uint8_t>(value); break;
        case kThreshold: p.AdjustBrightThresholdDataSource = static_cast<uint8_t>(value); break;
        default: return;
    }
    WriteBaseBlockNow(dlg);
}

// An unknown id reads as 0. Callers test check boxes against nonzero, so any nonzero byte shows as
// checked.
int RecordValue(const MainDialogState& dlg, int controlId) {
    const auto& p = dlg.m_Config.param;
    switch (controlId) {
        case kMirror: return p.ScanningBoardMirrorHorz;
        case kClockwise90: return p.ScanningBoardClockwise90Degree;
        case kDm5958: return p.DM5958RowControl;
        case kCabinetWidth: return p.CabinetWidth;
        case kCabinetHeight: return p.CabinetHeight;
        case kAdjustSource: return p.AdustBrightSetDataSource;
        case kThreshold: return p.AdjustBrightThresholdDataSource;
        default: return 0;
    }
}

}  // namespace rotation_group

namespace {

using namespace rotation_group;

// Template 194: 512 x 306 dialog units; the 20 port groups are added in a grid (below).
constexpr TemplateControl kExControls[] = {
    {1384, ControlKind::GroupBox, "Port position settings", 6, 4, 500, 212},
    {CDlgAdvanced_ScanningParamEx::kPortChangeable, ControlKind::CheckBox, "Port position changeable", 14, 16, 120, 11},
    {-1, ControlKind::Static, "Port position multiple horzitiontal:", 150, 17, 124, 10},
    {CDlgAdvanced_ScanningParamEx::kPortMultiple, ControlKind::ComboBox, "", 276, 15, 40, 13},
    {1438, ControlKind::GroupBox, "Cabinet rotation and other settings", 6, 220, 500, 62},
    {kMirror, ControlKind::CheckBox, "Scanning board mirror horizontal(when rotation only)", 14, 232, 200, 11},
    {kClockwise90, ControlKind::CheckBox, "Scanning board rotation clockwise 90 degree", 14, 246, 200, 11},
    {kDm5958, ControlKind::CheckBox, "DM5958 row control enable", 14, 260, 200, 11},
    {-1, ControlKind::Static, "Cabinet width:", 226, 233, 64, 10},
    {kCabinetWidth, ControlKind::Edit, "", 292, 231, 36, 12},
    {-1, ControlKind::Static, "(1-4096)", 332, 233, 40, 10},
    {-1, ControlKind::Static, "Cabinet height:", 226, 247, 64, 10},
    {kCabinetHeight, ControlKind::Edit, "", 292, 245, 36, 12},
    {-1, ControlKind::Static, "(1-4096)", 332, 247, 40, 10},
    {-1, ControlKind::Static, "Adjust bright threshold data source:", 226, 261, 124, 10},
    {kThreshold, ControlKind::Edit, "", 352, 259, 30, 12},
    {kAdjustSource, ControlKind::ComboBox, "", 388, 231, 112, 13, true},
    {platform::IDOK, ControlKind::PushButton, "OK", 396, 288, 50, 14},
    {platform::IDCANCEL, ControlKind::PushButton, "Cancel", 456, 288, 50, 14},
};

// Indexed by the group number n; it has as many entries as kPortGroups (20).
constexpr const char* kGroupNames[] = {"Group 1",  "Group 2",  "Group 3",  "Group 4",  "Group 5",
                                       "Group 6",  "Group 7",  "Group 8",  "Group 9",  "Group 10",
                                       "Group 11", "Group 12", "Group 13", "Group 14", "Group 15",
                                       "Group 16", "Group 17", "Group 18", "Group 19", "Group 20"};

// Group n sits in column n % 5 and row n / 5. For example, n = 6 gives x = 12 + 1*98 = 110 and y =
// 32 + 1*45 = 77. The last row ends at 32 + 3*45 + 42 = 209, inside the port group box that spans
// 4 to 216. Each group adds a labelled box and two combos; the labels use id -1 because no code
// looks them up.
std::vector<TemplateControl> ExTemplateControls() {
    std::vector<TemplateControl> controls(std::begin(kExControls), std::end(kExControls));
    for (size_t n = 0; n < CDlgAdvanced_ScanningParamEx::kPortGroups.size(); ++n) {
        const auto& group = CDlgAdvanced_ScanningParamEx::kPortGroups[n];
        const int x = 12 + static_cast<int>(n % 5) * 98;
        const int y = 32 + static_cast<int>(n / 5) * 45;
        controls.push_back({-1, ControlKind::GroupBox, kGroupNames[n], x, y, 94, 42});
        controls.push_back({-1, ControlKind::Static, "vertical offset:", x + 4, y + 13, 62, 10});
        controls.push_back({group.vertical, ControlKind::ComboBox, "", x + 64, y + 11, 27, 13});
        controls.push_back({-1, ControlKind::Static, "horizontal offset:", x + 4, y + 27, 62, 10});
        controls.push_back({group.horizontal, ControlKind::ComboBox, "", x + 64, y + 25, 27, 13});
    }
    return controls;
}

// The record stores the combo index, not the shown number. For the port multiple (first 1), index
// 0 shows "1"; for the offsets (first 0), index and text agree.
void AddNumberItems(QComboBox* combo, int first, int count) {
    for (int i = 0; i < count; ++i) combo->addItem(QString::number(first + i));
}

// A combo's index as its member takes it: nothing while the combo has no selection.
void TakeIndex(const QComboBox* combo, int& member) {
    // Index -1 (no selection) leaves the member as it was, so an empty combo never writes -1 into
    // the record.
    if (combo && combo->currentIndex() >= 0) member = combo->currentIndex();
}

void ShowIndex(QComboBox* combo, int member) {
    // A member past the last item clears the selection instead of picking an item. For example,
    // offset 40 in the 32-item vertical combo shows empty, and TakeIndex then keeps 40.
    if (combo) combo->setCurrentIndex(member < combo->count() ? member : -1);
}

}  // namespace

// The order matters. Controls exist before items are added, items exist before UpdateData(false)
// selects them, and the signals are connected last, so filling the dialog from the record fires no
// write.
CDlgAdvanced_ScanningParamEx::CDlgAdvanced_ScanningParamEx(MainDialogState& dlg, QWidget* parent)
    : QDialog(parent), dlg_(dlg) {
    setWindowTitle(QStringLiteral("More scanning parameters"));
    SetTemplateFont(this);
    const std::vector<TemplateControl> controls = ExTemplateControls();
    CreateTemplateControls(this, {kTemplateId, 512, 306, controls});
    SwallowEnterAndEscape(this);

    // Port multiple shows 1..16, vertical offsets 0..31, horizontal offsets 0..15; a record value
    // outside these shows as no selection.
    AddNumberItems(ControlAs<QComboBox>(this, kPortMultiple), 1, 16);
    for (const PortGroup& group : kPortGroups) {
        AddNumberItems(ControlAs<QComboBox>(this, group.vertical), 0, 32);
        AddNumberItems(ControlAs<QComboBox>(this, group.horizontal), 0, 16);
    }
    auto* source = ControlAs<QComboBox>(this, kAdjustSource);
    // The three source items are string-table entries 470 to 472 in the current language; their
    // index is the value stored in AdustBrightSetDataSource.
    for (int id : {470, 471, 472}) source->addItem(QString::fromStdString(dlg_.m_language.GetStringTableText(id)));

    const auto& p = dlg_.m_Config.param;
    // Port changeable has no member: this box is set straight from the record, and OnOK and its
    // handler read the box itself.
    ControlAs<QCheckBox>(this, kPortChangeable)->setChecked(p.ScanningPortChangeable != 0);
    m_nPortMultiple = p.ScanningPortHorzMutiple;
    for (size_t n = 0; n < kPortGroups.size(); ++n) {
        m_nOffsetVert[n] = p.ScanningPortOffsetVert[n];
        m_nOffsetHorz[n] = p.ScanningPortOffsetHorz[n];
    }
    for (int id : {kMirror, kClockwise90, kDm5958}) ControlAs<QCheckBox>(this, id)->setChecked(RecordValue(dlg_, id) != 0);
    m_nCabinetWidth = p.CabinetWidth;
    m_nCabinetHeight = p.CabinetHeight;
    m_nAdjustSource = p.AdustBrightSetDataSource;
    m_nAdjustThreshold = p.AdjustBrightThresholdDataSource;

    // The validator is parented to the dialog and shared by the three edits. It admits digits
    // only, and empty text passes. The length limits let width and height reach 9999 and the
    // threshold 999, so CheckRange still has to enforce 1..4096 and 0..255.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int id : {kCabinetWidth, kCabinetHeight, kThreshold}) {
        auto* edit = ControlAs<QLineEdit>(this, id);
        edit->setValidator(digits);
        edit->setMaxLength(id == kThreshold ? 3 : 4);
    }
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    // Runs after the language is applied and before any connect, so this first display reaches no
    // handler.
    UpdateData(false);

    // The handlers, connected once the controls show the record.
    connect(ControlAs<QCheckBox>(this, kPortChangeable), &QCheckBox::clicked, this, [this] { OnPortChangeable(); });
    // activated fires only on a user choice, not on setCurrentIndex, so the ShowIndex calls in
    // UpdateData(false) never re-enter these handlers.
    connect(ControlAs<QComboBox>(this, kPortMultiple), &QComboBox::activated, this, [this] { OnPortMultiple(); });
    for (size_t n = 0; n < kPortGroups.size(); ++n) {
        // The group index is captured by value, so each of the 40 lambdas keeps its own group.
        const int group = static_cast<int>(n);
        connect(ControlAs<QComboBox>(this, kPortGroups[n].vertical), &QComboBox::activated, this,
                [this, group] { OnOffset(group, true); });
        connect(ControlAs<QComboBox>(this, kPortGroups[n].horizontal), &QComboBox::activated, this,
                [this, group] { OnOffset(group, false); });
    }
    for (int id : {kMirror, kClockwise90, kDm5958})
        connect(ControlAs<QCheckBox>(this, id), &QCheckBox::clicked, this, [this, id] { OnRotationCheck(id); });
    connect(source, &QComboBox::activated, this, [this] { OnAdjustSource(); });
    for (const RangeEdit& edit : RangeEdits())
        OnEditCommit(ControlAs<QLineEdit>(this, edit.id), edit.low, [this, id = edit.id] { OnRangeEdit(id); });
    connect(ControlAs<QPushButton>(this, platform::IDOK), &QPushButton::clicked, this, [this] { OnOK(); });
    // Cancel only rejects. Every change its handlers already made stays in the record and on the
    // card.
    connect(ControlAs<QPushButton>(this, platform::IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
}

// A missing control reads as unchecked.
bool CDlgAdvanced_ScanningParamEx::IsChecked(int id) const {
    const auto* box = ControlAs<QCheckBox>(this, id);
    return box && box->isChecked();
}

std::optional<int> CDlgAdvanced_ScanningParamEx::EditNumber(int id) const {
    // Leading or trailing spaces and a sign are accepted; empty or non-numeric text gives nullopt.
    // UpdateData then keeps the member, and CheckRange refuses the edit.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d+\\s*$"));
    const QString text = ControlAs<QLineEdit>(this, id)->text();
    if (!number.match(text).hasMatch()) return std::nullopt;
    return DecimalValue(text.toStdString());
}

// Built anew on each call because each entry points into this object's members. Entries 473, 474
// and 478 are the string-table messages shown when a value is refused.
std::array<CDlgAdvanced_ScanningParamEx::RangeEdit, 3> CDlgAdvanced_ScanningParamEx::RangeEdits() {
    return {{{kCabinetWidth, &m_nCabinetWidth, 1, 4096, 473},
             {kCabinetHeight, &m_nCabinetHeight, 1, 4096, 474},
             {kThreshold, &m_nAdjustThreshold, 0, 255, 478}}};
}

// The save direction does no range check; OnRangeEdit and OnOK do that through CheckRange.
void CDlgAdvanced_ScanningParamEx::UpdateData(bool saveAndValidate) {
    auto* multiple = ControlAs<QComboBox>(this, kPortMultiple);
    auto* source = ControlAs<QComboBox>(this, kAdjustSource);
    if (saveAndValidate) {
        TakeIndex(multiple, m_nPortMultiple);
        for (size_t n = 0; n < kPortGroups.size(); ++n) {
            TakeIndex(ControlAs<QComboBox>(this, kPortGroups[n].vertical), m_nOffsetVert[n]);
            TakeIndex(ControlAs<QComboBox>(this, kPortGroups[n].horizontal), m_nOffsetHorz[n]);
        }
        TakeIndex(source, m_nAdjustSource);
        for (const RangeEdit& edit : RangeEdits())
            if (const auto value = EditNumber(edit.id)) *edit.member = *value;
        return;
    }
    ShowIndex(multiple, m_nPortMultiple);
    for (size_t n = 0; n < kPortGroups.size(); ++n) {
        ShowIndex(ControlAs<QComboBox>(this, kPortGroups[n].vertical), m_nOffsetVert[n]);
        ShowIndex(ControlAs<QComboBox>(this, kPortGroups[n].horizontal), m_nOffsetHorz[n]);
    }
    ShowIndex(source, m_nAdjustSource);
    // The show direction rewrites all three edits from their members, not just one edit.
    for (const RangeEdit& edit : RangeEdits()) {
        auto* control = ControlAs<QLineEdit>(this, edit.id);
        // Keeps setText from emitting textChanged while the text is replaced.
        const QSignalBlocker block(control);
        control->setText(QString::number(*edit.member));
    }
}

void CDlgAdvanced_ScanningParamEx::OnPortChangeable() {
    // The check box goes straight to the record and the card; no member or UpdateData is involved.
    dlg_.m_Config.param.ScanningPortChangeable = IsChecked(kPortChangeable) ? 1 : 0;
    WriteBaseBlockNow(dlg_);
}

void CDlgAdvanced_ScanningParamEx::OnPortMultiple() {
    // Takes every control into its member, but only the port multiple field is stored before the
    // write.
    UpdateData(true);
    dlg_.m_Config.param.ScanningPortHorzMutiple = static_cast<uint8_t>(m_nPortMultiple);
    WriteBaseBlockNow(dlg_);
}

void CDlgAdvanced_ScanningParamEx::OnOffset(int group, bool vertical) {
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    // group (0-19) indexes both the member arrays and the record arrays, which share the same
    // order.
    if (vertical)
        p.ScanningPortOffsetVert[group] = static_cast<uint8_t>(m_nOffsetVert[group]);
    else
        p.ScanningPortOffsetHorz[group] = static_cast<uint8_t>(m_nOffsetHorz[group]);
    WriteBaseBlockNow(dlg_);
}

void CDlgAdvanced_ScanningParamEx::OnRotationCheck(int id) { StoreAndWrite(dlg_, id, IsChecked(id) ? 1 : 0); }

void CDlgAdvanced_ScanningParamEx::OnAdjustSource() {
    UpdateData(true);
    // UpdateData(true) first, so a combo with no selection resends the member's old index rather
    // than -1.
    StoreAndWrite(dlg_, kAdjustSource, m_nAdjustSource);
}

// Example: width 5000 shows message 473, puts the previous width back into the member, then
// UpdateData(false) refreshes every control from the members and selects the width edit's text for
// correction.
bool CDlgAdvanced_ScanningParamEx::CheckRange(const RangeEdit& edit, int previous) {
    const auto value = EditNumber(edit.id);
    if (value && *value >= edit.low && *value <= edit.high) return true;
    platform::MessageBox(this, dlg_.m_language.GetStringTableText(edit.message), "", platform::MB_OK);
    *edit.member = previous;
    UpdateData(false);
    auto* control = ControlAs<QLineEdit>(this, edit.id);
    control->setFocus();
    control->selectAll();
    return false;
}

void CDlgAdvanced_ScanningParamEx::OnRangeEdit(int id) {
    for (const RangeEdit& edit : RangeEdits()) {
        if (edit.id != id) continue;
        // The previous value must be read before UpdateData(true) overwrites the member; only the
        // entry whose id matches is checked and written.
        const int previous = *edit.member;
        UpdateData(true);
        if (CheckRange(edit, previous)) StoreAndWrite(dlg_, id, *edit.member);
    }
}

// A snapshot of all three range members is taken first so each one can be restored. The checks run
// in table order, and the first refusal returns, so the dialog stays open without copying anything
// to the record.
void CDlgAdvanced_ScanningParamEx::OnOK() {
    const auto edits = RangeEdits();
    std::array<int, 3> previous{};
    for (size_t i = 0; i < edits.size(); ++i) previous[i] = *edits[i].member;
    UpdateData(true);
    for (size_t i = 0; i < edits.size(); ++i)
        if (!CheckRange(edits[i], previous[i])) return;

    // Every field is copied again, including the check boxes read directly, so the record matches
    // the dialog even where a handler did not run. No base-block write happens here.
    auto& p = dlg_.m_Config.param;
    p.ScanningPortChangeable = IsChecked(kPortChangeable) ? 1 : 0;
    p.ScanningPortHorzMutiple = static_cast<uint8_t>(m_nPortMultiple);
    for (size_t n = 0; n < kPortGroups.size(); ++n) {
        p.ScanningPortOffsetVert[n] = static_cast<uint8_t>(m_nOffsetVert[n]);
        p.ScanningPortOffsetHorz[n] = static_cast<uint8_t>(m_nOffsetHorz[n]);
    }
    p.ScanningBoardMirrorHorz = IsChecked(kMirror) ? 1 : 0;
    p.ScanningBoardClockwise90Degree = IsChecked(kClockwise90) ? 1 : 0;
    p.DM5958RowControl = IsChecked(kDm5958) ? 1 : 0;
    p.CabinetWidth = static_cast<uint16_t>(m_nCabinetWidth);
    p.CabinetHeight = static_cast<uint16_t>(m_nCabinetHeight);
    p.AdustBrightSetDataSource = static_cast<uint8_t>(m_nAdjustSource);
    p.AdjustBrightThresholdDataSource = static_cast<uint8_t>(m_nAdjustThreshold);
    // On Accepted, the page's OnMoreParameters reloads its rotation group from the record and
    // sends its own change.
    accept();
}

}  // namespace configtool
