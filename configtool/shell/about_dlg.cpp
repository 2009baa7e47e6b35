/*
 * Builds the about dialog from a fixed control template, then fills the template's controls: the
 * program icon at 32 by 32 pixels, a version line from platform::kFileVersion and a build line
 * from the compiler's __DATE__. Each label is looked up by id and cast with qobject_cast, so a
 * control that is missing or of another kind is skipped. Control id 1 is the OK button, which
 * accepts the dialog.
 */
#include "configtool/shell/about_dlg.h"

#include <QAbstractButton>
#include <QLabel>

#include "configtool/pages/dialog_template.h"
#include "configtool/shell/program_icon.h"
#include "platform/core/version_info.h"
#include "platform/ui/control_id.h"

namespace configtool {

namespace {

constexpr int kIconId = 1100;
constexpr int kVersionId = 1101;
constexpr int kDateId = 1102;

constexpr TemplateControl kAboutTemplate[] = {
    {kIconId, ControlKind::Picture, "", 14, 14, 21, 20},
    {kVersionId, ControlKind::Static, "Corvalinder", 42, 14, 150, 8},
    {kDateId, ControlKind::Static, "", 42, 26, 150, 8},
    {1, ControlKind::PushButton, "OK", 113, 41, 50, 14},
};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    SetTemplateFont(this);
    // The template lays out the dialog at 170 by 62 in the template's units, with the four
    // controls of kAboutTemplate.
    CreateTemplateControls(this, {kTemplateId, 170, 62, kAboutTemplate});
    setWindowTitle(QStringLiteral("About Corvalinder"));
    setWindowIcon(ProgramIcon());
    if (auto* icon = qobject_cast<QLabel*>(platform::FindControl(this, kIconId)))
        icon->setPixmap(ProgramIcon().pixmap(32, 32));
    if (auto* version = qobject_cast<QLabel*>(platform::FindControl(this, kVersionId)))
        version->setText(QStringLiteral("Corvalinder, Version %1").arg(QString::fromLatin1(platform::kFileVersion)));
    if (auto* date = qobject_cast<QLabel*>(platform::FindControl(this, kDateId)))
        date->setText(QStringLiteral("Built %1").arg(QString::fromLatin1(__DATE__)));
    // The cast to QAbstractButton relies on the template making id 1 a push button.
    if (auto* ok = platform::FindControl(this, 1))
        connect(static_cast<QAbstractButton*>(ok), &QAbstractButton::clicked, this, &QDialog::accept);
}

}  // namespace configtool
