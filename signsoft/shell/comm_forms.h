#pragma once
#include <QPointer>

#include "signsoft/shell/shell_services.h"

class TAddressForm;
class TSetupCommDlg;
class TSetupGPRSDlg;
class TTelvixSetupDlg;
class QWidget;

// The communication windows of the program: the address book (which loads the program's
// address book), the GPRS settings (which may start the GPRS server), the communication
// settings, and the TCP/IP box dialog. Each is made once, as a child of the main window,
// and lives as long as it.
class TCommForms {
public:
    // Made on first use when start-up has not made them.
    TAddressForm* AddressForm(QWidget* owner);
    TSetupGPRSDlg* SetupGPRSDlg(QWidget* owner);
    TSetupCommDlg* SetupCommDlg(QWidget* owner);
    TTelvixSetupDlg* TelvixSetupDlg(QWidget* owner);

    // The main window's communication settings (plain, dialling, hanging up) and TCP/IP
    // box dialog.
    void Provide(TShellServices& services);

private:
    QPointer<TAddressForm> address_;
    QPointer<TSetupGPRSDlg> gprs_;
    QPointer<TSetupCommDlg> comm_;
    QPointer<TTelvixSetupDlg> telvix_;
};
