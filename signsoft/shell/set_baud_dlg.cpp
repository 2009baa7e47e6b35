/*
 * Asks for a new baud rate through an editable combo box that offers the rates of the current
 * connection. Execute first loads the stored rate and port from the registry under the settings
 * root, and switches the list to the TCP/IP rates when the port is "tcpip". accept only closes the
 * dialog when SelectedBaudRate finds that the text is a decimal number in the list. Otherwise it
 * shows the allowed rates and keeps the dialog open.
 */
#include "signsoft/shell/set_baud_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/sign/sign_address.h"

namespace {

const QStringList kSerialRates = {"4800", "9600", "14400", "19200", "28800", "38400", "57600", "115200"};
// Compared with the serial list, the TCP/IP list leaves out 14400 and 28800.
const QStringList kTcpRates = {"4800", "9600", "19200", "38400", "57600", "115200"};

}  // namespace

TSetBaudDlg::TSetBaudDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Change Baudrate");
    cbBaudRate = new QComboBox(this);
    cbBaudRate->setEditable(true);
    // Typed text is never added to the list, so the list stays the set of rates that
    // SelectedBaudRate accepts.
    cbBaudRate->setInsertPolicy(QComboBox::NoInsert);
    cbBaudRate->addItems(kSerialRates);
    cbBaudRate->setEditText("9600");
    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow("New Baudrate:", cbBaudRate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TSetBaudDlg::LoadFromRegistry() {
    // These defaults stay when the key, a value or a read fails.
    int rate = 9600;
    std::string port = "COM1";
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot)) {
            // Each value has its own try, so a failed BaudRate read does not stop the ComPort
            // read.
            try {
                rate = registry.ReadInteger("BaudRate");
            } catch (const platform::Exception&) {
            }
            try {
                port = registry.ReadString("ComPort");
            } catch (const platform::Exception&) {
            }
        }
    } catch (const platform::Exception&) {
    }
    // The port name is compared ignoring ASCII case.
    if (platform::EqualIgnoringAsciiCase(port, "tcpip")) {
        cbBaudRate->clear();
        cbBaudRate->addItems(kTcpRates);
    }
    // The stored rate is shown even when it is not in the list; accept then rejects it until the
    // user picks a listed rate.
    cbBaudRate->setEditText(QString::number(rate));
}

bool TSetBaudDlg::SelectedBaudRate(int& rate) const {
    int value = 0;
    if (!ParseDecimal(cbBaudRate->currentText().toStdString(), value)) return false;
    // The parsed number's decimal form must match a list entry, so only a listed rate passes.
    if (cbBaudRate->findText(QString::number(value)) < 0) return false;
    rate = value;
    return true;
}

void TSetBaudDlg::accept() {
    int rate = 0;
    if (!SelectedBaudRate(rate)) {
        QStringList rates;
        for (int i = 0; i < cbBaudRate->count(); ++i) rates << cbBaudRate->itemText(i);
        // The message lists the rates the combo box holds now, serial or TCP/IP.
        platform::MessageBox(this,
                             "The baud rate must be one of " + rates.join(", ").toStdString() +
                                 ": the sign could not be reached at any other rate.",
                             "Error", platform::MB_OK | platform::MB_ICONERROR);
        // Returning without QDialog::accept keeps the dialog open for another try.
        return;
    }
    QDialog::accept();
}

bool TSetBaudDlg::Execute() {
    LoadFromRegistry();
    return exec() == QDialog::Accepted;
}
