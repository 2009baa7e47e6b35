#pragma once
#include <QDialog>

namespace configtool {

// The tool's About box (template 100): the program icon, a version line, a date line and
// OK.
class CAboutDlg : public QDialog {
public:
    static constexpr int kTemplateId = 100;
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace configtool
