#pragma once
#include <QDialog>

namespace configtool {

class MainDialogState;

// The send-page dialog (template 205): picks the file (m_strPageFilePath) that the
// advanced container then sends to the card page by page, once the dialog has ended.
class CDlg_SendPage : public QDialog {
public:
    static constexpr int kTemplateId = 205;

    CDlg_SendPage(MainDialogState& dlg, QWidget* parent = nullptr);

    // Browse (1374): a file-open dialog; the chosen path goes into m_strPageFilePath.
    void OnBrowse();
    // Send (1050): nothing; the container sends after OK.
    void OnSend() {}

private:
    MainDialogState& dlg_;
};

}  // namespace configtool
