/*
 * Edits the three protocol-version bytes kept in dlg_.m_nProtocolVersion. The constructor copies
 * them into m_nVersion and the three edits. OnOK checks all three before storing any, then ends
 * the dialog and copies them to the state and to the record's ProtocolVersionNumber.
 */
#include "configtool/pages/dlg_protocol_version.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/language_widget_view.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

namespace configtool {

namespace {

// Edit ids in version order; edit i shows m_nVersion[i].
constexpr int kVersionEdits[] = {1461, 1462, 1463};

constexpr TemplateControl kVersionControls[] = {
    {-1, ControlKind::Static, "Bit0", 10, 10, 24, 10}, {1461, ControlKind::Edit, "", 36, 8, 30, 13},
    {-1, ControlKind::Static, "Bit1", 74, 10, 24, 10}, {1462, ControlKind::Edit, "", 100, 8, 30, 13},
    {-1, ControlKind::Static, "Bit2", 138, 10, 24, 10}, {1463, ControlKind::Edit, "", 164, 8, 30, 13},
    {platform::IDOK, ControlKind::PushButton, "OK", 75, 32, 50, 14},
};
constexpr DialogTemplate kVersionTemplate{CDlg_ProtocolVersion::kTemplateId, 204, 54, kVersionControls};

}  // namespace

CDlg_ProtocolVersion::CDlg_ProtocolVersion(MainDialogState& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg) {
    setWindowTitle(QStringLiteral("Protocol version"));
    SetTemplateFont(this);
    CreateTemplateControls(this, kVersionTemplate);
    SwallowEnterAndEscape(this);
    for (size_t i = 0; i < m_nVersion.size(); ++i) {
        m_nVersion[i] = dlg_.m_nProtocolVersion[i];
        ControlAs<QLineEdit>(this, kVersionEdits[i])->setText(QString::number(m_nVersion[i]));
    }
    if (auto* ok = ControlAs<QPushButton>(this, platform::IDOK))
        connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
}

void CDlg_ProtocolVersion::OnOK() {
    // Only digits, with spaces allowed on either side. A sign, a decimal point or an empty edit
    // fails.
    static const QRegularExpression number(QStringLiteral("^\\s*\\d+\\s*$"));
    std::array<uint8_t, 3> taken{};
    for (size_t i = 0; i < taken.size(); ++i) {
        QLineEdit* edit = ControlAs<QLineEdit>(this, kVersionEdits[i]);
        const QString text = edit->text();
        bool ok = number.match(text).hasMatch();
        // toUInt clears ok on a number too long for unsigned. Such a number then gets the same
        // message as a text that is not a number at all.
        const unsigned value = ok ? text.trimmed().toUInt(&ok) : 0;
        // For example, "300" matches and converts, so it gets the 0..255 message. "-3" fails the
        // pattern and gets the positive-integer message.
        if (!ok || value > 255) {
            platform::MessageBox(this, ok ? "Please enter an integer between 0 and 255." : "Please enter a positive integer.",
                                 "", platform::MB_OK | platform::MB_ICONWARNING);
            edit->setFocus();
            edit->selectAll();
            // Returns with m_nVersion and the state untouched, because values are gathered in
            // taken first.
            return;
        }
        taken[i] = static_cast<uint8_t>(value);
    }
    m_nVersion = taken;
    // accept only ends the dialog; the copies after it still run.
    accept();
    std::copy(m_nVersion.begin(), m_nVersion.end(), dlg_.m_nProtocolVersion.begin());
    // The record's copy goes into every packed image: the base block that the sends and the
    // test-brightness dialog write, and the BIN export. Left old, it would put the old
    // version back on the card.
    std::copy(m_nVersion.begin(), m_nVersion.end(), std::begin(dlg_.m_Config.param.ProtocolVersionNumber));
}

}  // namespace configtool
