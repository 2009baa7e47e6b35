#pragma once
#include <QDialog>
#include <array>
#include <cstdint>

namespace configtool {

class MainDialogState;

// The protocol-version dialog (template 204): the major, minor and build numbers that the
// extended send writes to the card. OK takes them into m_nProtocolVersion and the record;
// nothing is sent here.
class CDlg_ProtocolVersion : public QDialog {
public:
    static constexpr int kTemplateId = 204;

    CDlg_ProtocolVersion(MainDialogState& dlg, QWidget* parent = nullptr);

    // Takes the three numbers when each is a byte (0 to 255); otherwise says so and the
    // dialog stays open.
    void OnOK();

    std::array<uint8_t, 3> m_nVersion{};

private:
    MainDialogState& dlg_;
};

}  // namespace configtool
