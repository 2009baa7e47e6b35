#pragma once
#include <QDialog>

namespace cardcontrol {

// The control's About box: its icon, name, version and date, and an OK button.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

// Shows the About box modally and returns when it is closed. A host without a
// QApplication gets one for the time the box is shown. Nothing is shown (and the host is
// left alone) when no window can be opened: a host with only a QCoreApplication, a call
// from a thread other than the host's user-interface thread, or no display to connect to.
void ShowAboutBox() noexcept;

}  // namespace cardcontrol
