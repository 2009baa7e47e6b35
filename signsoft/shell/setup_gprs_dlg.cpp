/*
 * Builds and runs the GPRS server dialog. The constructor lays out the port and address boxes, the
 * auto-start box and the buttons, subscribes to server events and, when the registry asks for it,
 * starts the server at once. Execute reloads the boxes from the registry and the current port
 * before showing the dialog. OK and Start both go through SaveSettings, which checks the address,
 * settles the port and writes the three values. Server start and stop events, not the clicks
 * themselves, switch the button text and lock or unlock the boxes, so the display follows the
 * server however it was started.
 */
#include "signsoft/shell/setup_gprs_dlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/registry.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/comm/communication.h"
#include "signsoft/jobs/comm_input_rules.h"

namespace {

const char* const kStart = "Start GPRS Service";
const char* const kStop = "Stop GPRS Service";

}  // namespace

TSetupGPRSDlg::TSetupGPRSDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Setup GPRS");
    edPort = new QLineEdit(QString::number(kDefaultGPRSServicePort), this);
    edAddress = new QLineEdit(this);
    edAddress->setPlaceholderText("every address of this computer");
    chkAutoStart = new QCheckBox("Automatically Start GPRS Service", this);
    btnStartStop = new QPushButton(kStart, this);
    btnOK = new QPushButton("OK", this);
    btnCancel = new QPushButton("Cancel", this);
    btnOK->setDefault(true);
    connect(btnStartStop, &QPushButton::clicked, this, [this] { StartStopClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow("GPRS Service Port", edPort);
    form->addRow("GPRS Service Address", edAddress);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStartStop);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(chkAutoStart);
    layout->addLayout(buttons);

    // Registered with this as its key, so the destructor's RemoveListener(this) can drop exactly
    // this listener.
    AddListener([this](const TGPRSEvent& event) { OnGPRSEvent(event); }, this);
    // Starts from the service's current port, so the box and GPRSServicePort agree with what the
    // server would use.
    GPRSServicePort = GetGPRSServicePort();
    bool autoStart = false;
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot)) {
            // A missing value leaves auto-start off; a failed read is swallowed below and also
            // leaves it off.
            if (registry.ValueExists("GPRSAutoStart")) autoStart = registry.ReadBool("GPRSAutoStart");
        }
    } catch (const std::exception&) {
        // Unreadable values keep their defaults.
    }
    edAddress->setText(QString::fromStdString(GetGPRSServiceAddress()));
    // Shown before any auto-start, so a server that is already running shows as running; a start
    // made below reports itself through OnGPRSEvent.
    ShowServerState(IsServerRunning());
    if (autoStart) StartServer();  // a failure shows in the button when the dialog opens
}

TSetupGPRSDlg::~TSetupGPRSDlg() {
    // The listener goes first, so stopping the server sends no event into a dialog that is being
    // destroyed.
    RemoveListener(this);
    StopServer();
}

bool TSetupGPRSDlg::Execute() {
    try {
        platform::Registry registry;
        // The check box changes only when the value exists; otherwise it keeps whatever state it
        // last had.
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("GPRSAutoStart"))
            chkAutoStart->setChecked(registry.ReadBool("GPRSAutoStart"));
    } catch (const std::exception&) {
    }
    // Shows the last saved port, not a value that was typed and then cancelled.
    edPort->setText(QString::number(GPRSServicePort));
    edAddress->setText(QString::fromStdString(GetGPRSServiceAddress()));
    ShowServerState(IsServerRunning());
    return exec() == QDialog::Accepted;
}

void TSetupGPRSDlg::accept() {
    // OK closes only when SaveSettings accepts; a refused address keeps the dialog open with the
    // address box focused and selected.
    if (SaveSettings()) QDialog::accept();
}

bool TSetupGPRSDlg::SaveSettings() {
    const std::string address = TrimBlanks(edAddress->text().toStdString());
    // An empty address is allowed and means every address of the computer; anything else must pass
    // IsAddressText.
    if (!address.empty() && !IsAddressText(address)) {
        platform::MessageBox(this, AddressMessage("GPRS Service Address", address), "Setup GPRS",
                             platform::MB_OK | platform::MB_ICONERROR);
        edAddress->setFocus();
        edAddress->selectAll();
        return false;
    }
    // The trimmed address is put back so the box shows exactly what will be stored.
    edAddress->setText(QString::fromStdString(address));
    const std::optional<int> port = WholeNumberOf(edPort->text().toStdString());
    // Text that is no whole number falls back to the default port; a number goes through
    // GPRSServicePortOf, and the box is rewritten with the port actually used.
    GPRSServicePort = port ? GPRSServicePortOf(*port) : kDefaultGPRSServicePort;
    edPort->setText(QString::number(GPRSServicePort));
    try {
        platform::Registry registry;
        registry.OpenKeyForWriting(RegistryRoot);
        registry.WriteInteger("GPRSServicePort", GPRSServicePort);
        registry.WriteString("GPRSServiceAddress", address);
        registry.WriteBool("GPRSAutoStart", chkAutoStart->isChecked());
    } catch (const std::exception& e) {
        platform::MessageBox(this, std::string("The GPRS settings can not be saved: ") + e.what(), "Error",
                             platform::MB_OK | platform::MB_ICONERROR);
    }
    return true;
}

void TSetupGPRSDlg::StartStopClick() {
    // Stopping needs no save; starting saves first so the server gets the boxes' values, and a
    // refused address cancels the start.
    if (IsServerRunning()) {
        StopServer();
        return;
    }
    if (!SaveSettings()) return;
    if (StartServer()) return;
    // The message depends on the address: without one only the port can be at fault, with one the
    // address may not belong to this computer.
    const std::string address = TrimBlanks(edAddress->text().toStdString());
    platform::MessageBox(this,
                         address.empty() ? "The GPRS service can not be started on port " +
                                               std::to_string(GPRSServicePort) +
                                               ". Another program may be using the port."
                                         : "The GPRS service can not be started on " + address + " port " +
                                               std::to_string(GPRSServicePort) +
                                               ". Another program may be using the port, or the address is not "
                                               "one of this computer's.",
                         "Setup GPRS", platform::MB_OK | platform::MB_ICONERROR);
}

void TSetupGPRSDlg::OnGPRSEvent(const TGPRSEvent& event) {
    // Any other event kind changes nothing.
    if (event.Kind == gekServerStarted) ShowServerState(true);
    if (event.Kind == gekServerStopped) ShowServerState(false);
}

void TSetupGPRSDlg::ShowServerState(bool running) {
    btnStartStop->setText(running ? kStop : kStart);
    // While running, both boxes are disabled and given the dialog's button colour as background;
    // stopped, they get the normal base colour back.
    for (QLineEdit* box : {edPort, edAddress}) {
        box->setEnabled(!running);
        QPalette colors = box->palette();
        colors.setColor(QPalette::Base, palette().color(running ? QPalette::Button : QPalette::Base));
        box->setPalette(colors);
    }
}
