#pragma once
#include <QDialog>

#include "signsoft/comm/gprs_service.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Setup GPRS": the TCP port the program's GPRS server listens on, the address it listens
// on (empty: every one of the computer's) and whether it starts with the program; it also
// starts and stops the server. Made once at start-up, when it starts the server if so set;
// the server stops when it goes.
class TSetupGPRSDlg : public QDialog {
public:
    explicit TSetupGPRSDlg(QWidget* parent = nullptr);
    ~TSetupGPRSDlg() override;

    // Shows the settings and the server state modally; OK saves. True on OK.
    bool Execute();
    // Stops a running server, or saves the settings and starts it. A failed start is told.
    void StartStopClick();
    // GPRSServicePort := the port box as a number (5010 for anything that is no port
    // number); writes it, the address box and the auto-start box under the settings root.
    // An address box that holds no IP address is refused with a message and nothing is
    // written: false.
    bool SaveSettings();
    // Kind 1 (started): "Stop GPRS Service" and the port and address locked; kind 2: the
    // reverse.
    void OnGPRSEvent(const TGPRSEvent& event);

    // The port the server listens on.
    int GPRSServicePort = kDefaultGPRSServicePort;

    QLineEdit* edPort;
    QLineEdit* edAddress;
    QCheckBox* chkAutoStart;
    QPushButton* btnStartStop;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void accept() override;

private:
    void ShowServerState(bool running);
};
