#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "signsoft/comm/gprs_service.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;
class TAddressForm;
class TDialThread;
class TNotebook;
class TSetupGPRSDlg;

// "Setup Comm": how the program reaches its signs (serial port, TCP/IP, GPRS terminal or
// the JTAG cable) with the sign's address and group, the protocol generation, a target
// group of the address book, and the modem: Dial and Hang up run a TDialThread. OK writes
// the settings that CreateCommunication reads. Made once at start-up and reused.
class TSetupCommDlg : public QDialog {
public:
    enum TDialAction { daNone = 0, daDial = 1, daHangUp = 2 };

    // addressForm gives the groups and entries (and its window to the address book
    // button); gprsDialog is opened by "Setup GPRS" (may be null: the button is disabled).
    TSetupCommDlg(QWidget* parent, TAddressForm& addressForm, TSetupGPRSDlg* gprsDialog);
    ~TSetupCommDlg() override;

    // Fills the dialog from the registry, dials or hangs up as DialAction asks, shows it
    // modally and saves on OK; true on OK. DialAction and DialNumber are cleared after.
    bool Execute();
    TDialAction DialAction = daNone;
    std::string DialNumber;

    // The rules of the controls.
    void ApplyPortRule();
    void PortExit();
    void ApplyTargetRule();
    void ApplyHalfDuplexRule();
    void SignAddressChange();
    // Writes every setting of the dialog under the settings root; a value the link would
    // not take is refused (an exception with RefusedValue's message) and nothing is written.
    void SaveSettings();
    // The first value the link would not take, as a message naming its field and range, and
    // its box; empty when every value fits.
    std::string RefusedValue(QWidget*& box) const;

    void DialClick();
    void HangUpClick();
    void AddressBookClick();
    void SetupGPRSClick();
    void OnGPRSEvent(const TGPRSEvent& event);
    // Timer1: takes in the GPRS terminals that connected.
    void Timer1Timer();

    // The running dial thread (null when none).
    TDialThread* DialThread() const { return dialThread_.get(); }
    bool DialThreadRunning() const;
    // Called with every dial thread before it starts (tests shorten the modem's guard times).
    std::function<void(TDialThread&)> PrepareDialThread;

    // The notebook page shown: "Default", "JTAG", "TCPIP" or "GPRS".
    std::string ActivePage() const;

    QComboBox* cbComPort;
    TNotebook* Notebook1;
    QComboBox* cbBaudRate;
    QComboBox* cbPhoneNumbers;
    QPushButton* btnDial;
    QPushButton* btnHungup;
    QLabel* labDialStatus;
    QLineEdit* edRemoteHost;
    QLineEdit* edRemotePort;
    QTreeWidget* lvGPRSClients;
    QLineEdit* edGPRSClient;
    // The last claim of a connected terminal's identifier that the server refused.
    QLabel* labGPRSRefused;
    QWidget* pnSignAddress;
    QLineEdit* edSignAddress;
    QLineEdit* edSignGroup;
    QComboBox* cbProtocol;
    QComboBox* cbTargetSigns;
    QPushButton* BitBtn1;
    QCheckBox* chkHalfDuplex;
    QPushButton* Button3;
    QPushButton* Button1;
    QPushButton* Button2;
    QTimer* Timer1;

protected:
    // OK: the closing rules, then the settings are saved.
    void accept() override;
    // Cancel: a running dial thread is stopped and let go.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillTargetList();
    void SetDialControls(bool modemUp);
    void StartDialThread(bool hangUp);
    void DialThreadEnded(TDialThread& thread);
    void ReapDialThreads();
    void AddGPRSRow(const TGPRSClient& client);
    // The rows of the terminals connected now.
    void RefillGPRSRows();
    void RemoveGPRSRow(uint32_t handle);
    void GPRSClientChange();
    void GPRSRowSelected();
    std::vector<std::string> PortList() const;

    TAddressForm& addressForm_;
    TSetupGPRSDlg* gprsDialog_;
    std::unique_ptr<TDialThread> dialThread_;
    // Threads let go of (ended, or stopped and detached); freed once they have ended.
    std::vector<std::unique_ptr<TDialThread>> oldThreads_;
    bool syncingGPRS_ = false;
};
