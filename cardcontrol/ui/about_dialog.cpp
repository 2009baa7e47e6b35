#include "cardcontrol/ui/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "cardcontrol/control_ids.h"
#include "platform/ui/dialog_units.h"

namespace cardcontrol {

namespace {

constexpr int kTemplateWidth = 305;  // dialog units
constexpr int kTemplateHeight = 64;

// Whether a QApplication made now could open its windows; the platform plugin ends the
// process when it cannot, which a control must never do to its host.
bool WindowSystemAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About CorvalinderST_MQ04 Control"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QStringLiteral("CorvalinderST_MQ04 Control, Version %1").arg(kControlVersion), this);
    name->setObjectName(QStringLiteral("version"));
    auto* date = new QLabel(QStringLiteral("Date: 2022-01-11"), this);
    date->setObjectName(QStringLiteral("date"));

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(date);
    texts->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    layout->addWidget(buttons);

    setMinimumSize(platform::DialogUnitsToPixels(*this, kTemplateWidth, kTemplateHeight));
}

void ShowAboutBox() noexcept {
    try {
        // QApplication keeps references to these for its whole life.
        static int argc = 1;
        static char name[] = "CorvalinderST_MQ04";
        static char* argv[] = {name, nullptr};

        std::unique_ptr<QApplication> ownApplication;
        if (!QCoreApplication::instance()) {
            if (!WindowSystemAvailable()) return;
            // Ours only while the box is shown: the library may be unloaded afterwards.
            ownApplication = std::make_unique<QApplication>(argc, argv);
        } else if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
                   QThread::currentThread() != QCoreApplication::instance()->thread()) {
            return;
        }
        AboutDialog dialog(QApplication::activeWindow());
        dialog.exec();
    } catch (...) {
        // A window that cannot be made is not shown; the host carries on.
    }
}

}  // namespace cardcontrol
