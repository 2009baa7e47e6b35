/*
 * Shows and writes the record's brightness mode and its three levels. The constructor builds the
 * template, adds a 0..255 spin button beside each level edit and fills the controls from
 * dlg_.m_Config.param. Each edit's committer then calls OnLevelChange, which reads all three
 * levels, keeps the minimum at or below the maximum, stores them with the mode in the record and
 * writes the base block. The radio buttons only enable the levels of the chosen mode.
 * m_bInitialised stays false until the constructor ends, so the texts it puts into the edits are
 * not written.
 */
#include "configtool/pages/dlg_inner.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/base_block_write.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/spin_button.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

namespace configtool {

namespace {

// 1445's group flag starts the radio group that 1446 joins. Edits 1373, 1374 and 1375 hold the
// manual, maximum automatic and minimum automatic levels.
constexpr TemplateControl kInnerControls[] = {
    {1445, ControlKind::RadioButton, "Auto brightness", 10, 8, 80, 12, false, true},
    {1446, ControlKind::RadioButton, "Manual brightness", 100, 8, 90, 12},
    {-1, ControlKind::Static, "Manual bright level:", 10, 30, 86, 10},
    {1373, ControlKind::Edit, "", 100, 28, 40, 13},
    {-1, ControlKind::Static, "Max auto bright level:", 10, 48, 86, 10},
    {1374, ControlKind::Edit, "", 100, 46, 40, 13},
    {-1, ControlKind::Static, "Min auto bright level:", 10, 66, 86, 10},
    {1375, ControlKind::Edit, "", 100, 64, 40, 13},
    {platform::IDOK, ControlKind::PushButton, "OK", 40, 88, 50, 14},
    {platform::IDCANCEL, ControlKind::PushButton, "Cancel", 110, 88, 50, 14},
};
// 200 by 110 dialog units; the template id is the one ApplyLanguageToDialog uses for the texts.
constexpr DialogTemplate kInnerTemplate{CDlg_Inner::kTemplateId, 200, 110, kInnerControls};

// Pairs a level edit with the control id its spin button takes, so EnableLevels can find both by
// id.
struct LevelSpin {
    int edit;
    int spin;
};
constexpr LevelSpin kLevels[] = {{1373, 1444}, {1374, 1447}, {1375, 1448}};
constexpr int kInnerSpinWidth = 12;

}  // namespace

CDlg_Inner::CDlg_Inner(MainDialogState& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg) {
    setWindowTitle(QStringLiteral("Test brightness"));
    SetTemplateFont(this);
    CreateTemplateControls(this, kInnerTemplate);
    SwallowEnterAndEscape(this);
    for (const LevelSpin& level : kLevels) {
        QLineEdit* edit = Edit(level.edit);
        auto* spin = new SpinButton(this);
        platform::SetControlId(spin, level.spin);
        spin->SetBuddy(edit);
        spin->SetRange(0, 255);
        // The spin button sits flush against the edit's right edge, as tall as the edit.
        spin->setGeometry(edit->x() + edit->width(), edit->y(), kInnerSpinWidth, edit->height());
        // Minimum 0: a pause after typing hands on any number except an empty edit or a lone sign.
        OnEditCommit(edit, 0, [this, id = level.edit] { OnLevelChange(id); });
    }
    if (auto* ok = ControlAs<QPushButton>(this, platform::IDOK)) connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = ControlAs<QPushButton>(this, platform::IDCANCEL)) connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* autoButton = ControlAs<QRadioButton>(this, 1445);
    auto* manualButton = ControlAs<QRadioButton>(this, 1446);
    connect(autoButton, &QRadioButton::clicked, this, [this] { OnAutoBrightness(); });
    connect(manualButton, &QRadioButton::clicked, this, [this] { OnManualBrightness(); });

    const auto& p = dlg_.m_Config.param;
    m_nManualLevel = p.ManualBrightnessValue;
    m_nMaxAutoLevel = p.AutoBrightnessMaxValue;
    m_nMinAutoLevel = p.AutoBrightnessMinValue;
    // Any value of BrightnessManual other than 1 shows the automatic mode.
    const bool manual = p.BrightnessManual == 1;
    (manual ? manualButton : autoButton)->setChecked(true);
    EnableLevels(manual);
    // setText is not the user's typing, so each committer hands the text on at once. OnLevelChange
    // then returns early because m_bInitialised is still false.
    Edit(1373)->setText(QString::number(m_nManualLevel));
    Edit(1374)->setText(QString::number(m_nMaxAutoLevel));
    Edit(1375)->setText(QString::number(m_nMinAutoLevel));
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    m_bInitialised = true;
}

QLineEdit* CDlg_Inner::Edit(int id) const { return ControlAs<QLineEdit>(this, id); }

void CDlg_Inner::OnOK() {
    // OK itself writes nothing. An edit with typing not yet handed on goes through OnLevelChange
    // now, and the dialog is neither accepted nor closed.
    for (const LevelSpin& level : kLevels) CommitEdit(Edit(level.edit));
}

void CDlg_Inner::EnableLevels(bool manual) {
    // Manual mode enables the manual level's edit and spin button (1373, 1444). Automatic mode
    // enables those of the maximum and minimum levels (1374 and 1447, 1375 and 1448).
    for (int id : {1373, 1444})
        if (QWidget* control = platform::FindControl(this, id)) control->setEnabled(manual);
    for (int id : {1374, 1447, 1375, 1448})
        if (QWidget* control = platform::FindControl(this, id)) control->setEnabled(!manual);
}

void CDlg_Inner::OnAutoBrightness() { EnableLevels(false); }

void CDlg_Inner::OnManualBrightness() { EnableLevels(true); }

void CDlg_Inner::OnLevelChange(int id) {
    if (!m_bInitialised) return;
    // ClampDlgItemInt checks only the edit that changed.
    if (!ClampDlgItemInt(Edit(id), 0, 255).unchanged) return;  // the correction comes back as a change
    const auto level = [this](int edit) {
        // All three levels are read again, not only the changed one, each clamped to a byte.
        return static_cast<uint8_t>(std::clamp(DecimalValue(Edit(edit)->text().toStdString()), 0, 255));
    };
    m_nManualLevel = level(1373);
    m_nMaxAutoLevel = level(1374);
    m_nMinAutoLevel = level(1375);
    // The basic page's rule: a minimum above the maximum becomes the maximum, so that the
    // page's next send keeps what is sent here.
    if (m_nMinAutoLevel > m_nMaxAutoLevel) {
        m_nMinAutoLevel = m_nMaxAutoLevel;
        SetDlgItemIntQuietly(Edit(1375), m_nMinAutoLevel);
    }
    auto& p = dlg_.m_Config.param;
    // The mode comes from the radio button: automatic checked stores 0, otherwise 1.
    p.BrightnessManual = ControlAs<QRadioButton>(this, 1445)->isChecked() ? 0 : 1;
    p.ManualBrightnessValue = m_nManualLevel;
    p.AutoBrightnessMaxValue = m_nMaxAutoLevel;
    p.AutoBrightnessMinValue = m_nMinAutoLevel;
    // While a transaction runs the values stay in the record for the next send.
    WriteBaseBlockNow(dlg_);
}

}  // namespace configtool
