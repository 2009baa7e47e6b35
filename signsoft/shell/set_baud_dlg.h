#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;

// "Change Baudrate": the new baud rate of the sign, chosen from the rates its link takes.
class TSetBaudDlg : public QDialog {
public:
    explicit TSetBaudDlg(QWidget* parent = nullptr);

    // Fills the list for the configured link ("ComPort"; a TCP/IP box lacks 14400 and
    // 28800) with the current "BaudRate" as text, shows the dialog; true on OK.
    bool Execute();
    // The list for the link, read from the registry.
    void LoadFromRegistry();
    // The typed rate when it is one the list offers; false otherwise.
    bool SelectedBaudRate(int& rate) const;

    QComboBox* cbBaudRate;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void accept() override;
};
