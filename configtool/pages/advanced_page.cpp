/*
 * Base of the advanced pages: it creates a page's controls from its template and keeps three
 * binding lists (check boxes, combo boxes and edits), each holding a control id and a pointer to a
 * member of the derived page. The Bind calls connect each control so that a user change stores
 * into its member, then runs the given handler or the container's OnPageChanged through
 * SendChange. UpdateData moves combo and edit values between controls and members in either
 * direction, and SetChecks shows the check boxes. Controls are looked up by id each time, so a
 * missing control only skips its step.
 */
#include "configtool/pages/advanced_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/page_look.h"
#include "configtool/pages/spin_button.h"
#include "platform/ui/control_id.h"

namespace configtool {

// Runs before the derived constructor's body, so the template controls exist when the derived page
// binds and fills them.
CAdvancedPage::CAdvancedPage(MainDialogState& dlg, CDlgAdvancedSetting& container, const DialogTemplate& dialogTemplate,
                             QWidget* parent)
    : QWidget(parent), dlg_(dlg), container_(container), templateId_(dialogTemplate.id) {
    SetTemplateFont(this);
    ApplyPageColours(this, true);
    CreateTemplateControls(this, dialogTemplate);
}

// The binding is recorded even without a control; SetChecks then finds no box and skips it.
void CAdvancedPage::BindCheck(int id, int& member, int rule, Handler onChange) {
    checks_.push_back({id, &member, rule});
    QAbstractButton* box = Button(id);
    if (!box) return;
    box->setCheckable(true);
    int* stored = &member;
    connect(box, &QAbstractButton::clicked, this, [this, box, stored, rule, onChange] {
        const int checked = box->isChecked() ? 1 : 0;
        *stored = (rule & kInverted) ? 1 - checked : checked;
        Changed(onChange);
    });
}

void CAdvancedPage::BindCombo(int id, int& member, Handler onChange) {
    // Combo boxes keep no range; low and high stay 0 and are never read for them.
    combos_.push_back({id, &member, 0, 0});
    QComboBox* combo = Combo(id);
    if (!combo) return;
    int* stored = &member;
    // Only a choice of the user counts: filling and reselecting the list sends nothing.
    connect(combo, &QComboBox::activated, this, [this, stored, onChange](int index) {
        // Choosing the entry already stored sends nothing; -1 means no entry.
        if (index < 0 || index == *stored) return;
        *stored = index;
        Changed(onChange);
    });
}

void CAdvancedPage::BindEdit(int id, int& member, int low, int high, bool handler, int maxLength) {
    edits_.push_back({id, &member, low, high});
    QLineEdit* edit = Edit(id);
    if (!edit) return;
    // Accepts an optional minus sign and digits only, within six characters by default.
    static const QRegularExpression number(QStringLiteral("-?[0-9]*"));
    edit->setValidator(new QRegularExpressionValidator(number, edit));
    edit->setMaxLength(maxLength);
    if (!handler) return;
    int* stored = &member;
    OnEditCommit(edit, low, [this, edit, stored, low, high] {
        // Only an unchanged text is stored and sent, so a clamped value is stored once, when its
        // corrected text commits.
        const ClampedNumber value = ClampDlgItemInt(edit, low, high);
        if (!value.unchanged) return;  // the corrected text comes back as a change of its own
        *stored = value.value;
        Changed({});
    });
}

// A page-specific handler replaces the default send; it does not add to it.
void CAdvancedPage::Changed(const Handler& onChange) {
    if (onChange)
        onChange();
    else
        SendChange();
}

void CAdvancedPage::SendChange() { container_.OnPageChanged(); }

void CAdvancedPage::SetChecks() {
    for (const CheckBinding& check : checks_) {
        if (check.rule & kNotSetAtLoad) continue;
        if (QAbstractButton* box = Button(check.id))
            box->setChecked((check.rule & kInverted) ? *check.member == 0 : *check.member != 0);
    }
}

// Direction true reads controls into members; false writes members into controls with signals
// blocked, so nothing is sent back.
void CAdvancedPage::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        for (const ValueBinding& combo : combos_)
            if (QComboBox* box = Combo(combo.id); box && box->currentIndex() >= 0) *combo.member = box->currentIndex();
        for (const ValueBinding& edit : edits_) {
            QLineEdit* line = Edit(edit.id);
            if (!line) continue;
            // A value the edit shows as loaded stays as the card had it, even outside what a
            // user may type (an erased card's 256); only a typed value is kept in range.
            const int shown = DecimalValue(line->text().toStdString());
            // With 1..255, a loaded 300 still shown as 300 is kept as 300; once typed as 301 it
            // becomes 255.
            if (shown != *edit.member) *edit.member = std::clamp(shown, edit.low, edit.high);
        }
        return;
    }
    for (const ValueBinding& combo : combos_) {
        QComboBox* box = Combo(combo.id);
        if (!box) continue;
        const QSignalBlocker quiet(box);
        // A member outside 0..count-1 shows no selection rather than a wrong entry.
        box->setCurrentIndex(*combo.member >= 0 && *combo.member < box->count() ? *combo.member : -1);
    }
    for (const ValueBinding& edit : edits_) SetDlgItemIntQuietly(Edit(edit.id), *edit.member);
}

// Texts first, then the localised combo box items, which FillComboBoxes rebuilds and reselects.
void CAdvancedPage::ApplyLanguage() {
    ApplyLanguageToDialog(dlg_.m_language, this, templateId_);
    FillComboBoxes();
}

void CAdvancedPage::FillCombo(int id, const std::vector<std::string>& items) {
    QComboBox* combo = Combo(id);
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    // Clearing drops the current selection; callers reselect through UpdateData(false).
    combo->clear();
    for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
}

// NumberItems(1, 3) gives "1", "2", "3"; first greater than last gives an empty list.
std::vector<std::string> CAdvancedPage::NumberItems(int first, int last) {
    std::vector<std::string> items;
    for (int n = first; n <= last; ++n) items.push_back(std::to_string(n));
    return items;
}

std::string CAdvancedPage::Text(int stringId) const { return dlg_.m_language.GetStringTableText(stringId); }

void CAdvancedPage::EnableControls(std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (QWidget* control = platform::FindControl(this, id)) control->setEnabled(on);
}

QComboBox* CAdvancedPage::Combo(int id) const { return ControlAs<QComboBox>(this, id); }
QLineEdit* CAdvancedPage::Edit(int id) const { return ControlAs<QLineEdit>(this, id); }
QAbstractButton* CAdvancedPage::Button(int id) const { return ControlAs<QAbstractButton>(this, id); }

void CAdvancedPage::paintEvent(QPaintEvent*) {
    // A rounded frame one pixel inside the page.
    QPainter painter(this);
    painter.setPen(QPen(ToQColor(kPageFrameColour), 1));
    painter.setBrush(Qt::NoBrush);
    // On a 100 x 50 page the frame spans (1, 1) to (98, 48) with corners of radius 2.
    painter.drawRoundedRect(QRectF(rect().adjusted(1, 1, -2, -2)), 2, 2);
}

void SendPageChange(QWidget* page) {
    // Any widget that is not an advanced page is ignored.
    if (auto* advanced = dynamic_cast<CAdvancedPage*>(page)) advanced->SendChange();
}

}  // namespace configtool
