/*
 * Lets the user pick the page file whose path is kept in dlg_.m_strPageFilePath. Label 1468 shows
 * the path and Browse (1374) replaces it. Send (1050) goes to a handler that does nothing, and OK
 * ends the dialog with accept.
 */
#include "configtool/pages/dlg_send_page.h"

#include <QLabel>
#include <QPushButton>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/language_widget_view.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

namespace configtool {

namespace {

constexpr TemplateControl kSendPageControls[] = {
    {1468, ControlKind::Static, "", 10, 10, 200, 12},
    {1374, ControlKind::PushButton, "...", 214, 8, 20, 14},
    {1225, ControlKind::Static, "", 10, 30, 224, 12},
    {1050, ControlKind::PushButton, "Send", 60, 50, 50, 14},
    {platform::IDOK, ControlKind::PushButton, "OK", 134, 50, 50, 14},
};
constexpr DialogTemplate kSendPageTemplate{CDlg_SendPage::kTemplateId, 244, 72, kSendPageControls};

}  // namespace

CDlg_SendPage::CDlg_SendPage(MainDialogState& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg) {
    setWindowTitle(QStringLiteral("Send page"));
    SetTemplateFont(this);
    CreateTemplateControls(this, kSendPageTemplate);
    SwallowEnterAndEscape(this);
    // The path already in the state shows before any browsing.
    ControlAs<QLabel>(this, 1468)->setText(QString::fromStdString(dlg_.m_strPageFilePath));
    connect(ControlAs<QPushButton>(this, 1374), &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ControlAs<QPushButton>(this, 1050), &QPushButton::clicked, this, [this] { OnSend(); });
    connect(ControlAs<QPushButton>(this, platform::IDOK), &QPushButton::clicked, this, &QDialog::accept);
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
}

void CDlg_SendPage::OnBrowse() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    // The description and the patterns are separated by bars; both bin and rbf files are offered.
    request.filter = "Rbf Files (*.bin;*.rbf)|*.bin;*.rbf||";
    request.defaultExtension = "bin|rbf";
    const platform::FileDialogResult chosen = platform::ShowFileDialog(this, request);
    // A cancelled dialog or an empty selection leaves the path as it was. When several files come
    // back, only the first is taken.
    if (!chosen.accepted || chosen.files.empty()) return;
    dlg_.m_strPageFilePath = chosen.files.front();
    ControlAs<QLabel>(this, 1468)->setText(QString::fromStdString(dlg_.m_strPageFilePath));
}

}  // namespace configtool
