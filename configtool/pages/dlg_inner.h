#pragma once
#include <QDialog>
#include <cstdint>

class QLineEdit;

namespace configtool {

class MainDialogState;

// The test-brightness dialog (template 192): the manual and the two automatic brightness
// levels of the record, each written to the card as soon as it changes, so that the user
// sees the effect at once. OK leaves it open; Cancel and the close button end it.
class CDlg_Inner : public QDialog {
public:
    static constexpr int kTemplateId = 192;

    CDlg_Inner(MainDialogState& dlg, QWidget* parent = nullptr);

    void OnAutoBrightness();
    void OnManualBrightness();
    // A level edit changed (edits 1373, 1374, 1375).
    void OnLevelChange(int id);
    // OK: what was typed and not yet handed on goes now (with the levels' rule); the dialog
    // stays open, every other value was sent when it changed.
    void OnOK();

    uint8_t m_nManualLevel = 0;
    uint8_t m_nMaxAutoLevel = 0;
    uint8_t m_nMinAutoLevel = 0;
    bool m_bInitialised = false;

private:
    QLineEdit* Edit(int id) const;
    void EnableLevels(bool manual);

    MainDialogState& dlg_;
};

}  // namespace configtool
