/*
 * Runs the "Setup Comm" dialog, where the user picks how signs are reached: a COM port, TCPIP,
 * GPRS or JTAG link, with the sign address and group, baud rate, modem phone, protocol and target
 * group. Execute fills the boxes with defaults, then overlays any stored values that pass their
 * checks, then applies the rules that enable widgets and pick the notebook page. OK runs accept,
 * which checks the values with RefusedValue and writes them with SaveSettings. The GPRS page lists
 * connected terminals from listener events and from the polling timer. Dialling and hanging up run
 * on a TDialThread, and ended threads wait in oldThreads_ until ReapDialThreads frees them.
 */
#include "signsoft/shell/setup_comm_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/registry.h"
#include "platform/io/port_io.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/program_info.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/transports.h"
#include "signsoft/jobs/address_form.h"
#include "signsoft/jobs/comm_input_rules.h"
#include "signsoft/jobs/dial_thread.h"
#include "signsoft/jobs/gprs_client_texts.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/shell/setup_gprs_dlg.h"
#include "signsoft/shell/tool_panes.h"

namespace {

// The rates offered in the baud box. The box is editable, so other numbers can be typed, and
// RefusedValue and Execute test those with IsSerialBaudRate.
const char* const kCommBaudRates[] = {"4800", "9600", "14400", "19200", "28800", "38400", "57600", "115200"};
// The combo's index is what ProtocolOfIndex and IndexOfProtocol convert, so the order of these
// items matters to them.
const char* const kProtocols[] = {"DQX 3.x", "DQX 2.x", "DQX 1.x"};
// The installer of the parallel-port access the JTAG cable needs, beside the program.
const char* const kDriverInstaller = "port95nt.exe";
// Shown when OK is pressed with JTAG as the port and the parallel-port driver check throws
// EPortDriverMissing.
const char* const kDriverQuestion =
    "JTAG connection require the DriverLINX Port IO Driver.\r\nYou may need the administrators privilege to "
    "install the driver.\r\nYou can run port95nt.exe in the software folder to install it later.\r\n\r\nDo you "
    "want to install DriverLINX Port IO Driver now?";
// Each tick of Timer1 calls PollClients, and only while the GPRS server is known to be running.
constexpr int kPollIntervalMs = 1000;

// Column indices of lvGPRSClients, in the same order as its header labels. The gcName cell also
// carries the terminal's handle under Qt::UserRole.
enum TGPRSColumn { gcName, gcIP, gcPhone, gcType, gcID };
// The columns a typed terminal name is looked for in.
constexpr int kGPRSNameColumns[] = {gcName, gcIP, gcPhone, gcID};

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Trims with TrimBlanks on the standard string, not with Qt's trimming.
std::string Trimmed(const QString& s) { return TrimBlanks(s.toStdString()); }

std::string Upper(std::string s) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127. Only single-byte
    // letters change case.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A sign's address and group each travel as one byte of the link header: a larger number
// would wrap onto another sign (256 onto 0, every sign).
std::optional<int> HeaderByteOf(const QString& text) { return NumberInRange(text.toStdString(), 0, kLastHeaderByte); }

// True when the focus has gone to one of the dialog's buttons (OK, Dial, ...): a box left
// that way keeps what was typed, so that the button's check sees it rather than a default
// the user never saw.
bool FocusOnButtonOf(const QWidget* dialog) {
    const QWidget* focus = QApplication::focusWidget();
    // The window test keeps a focused button in another window, such as the address book, from
    // counting.
    return qobject_cast<const QPushButton*>(focus) && focus->window() == dialog;
}

// Reads one value, keeping the default when it is missing or of the wrong kind.
template <typename Read>
void ReadCommValue(const platform::Registry& registry, const char* name, Read read) {
    // Each value is read under its own try, so one that throws leaves the others still to be read.
    try {
        if (registry.ValueExists(name)) read(name);
    } catch (const std::exception&) {
    }
}

}  // namespace

// addressForm_ is held as a reference and must outlive the dialog. gprsDialog_ may be null, which
// only disables "Setup GPRS".
TSetupCommDlg::TSetupCommDlg(QWidget* parent, TAddressForm& addressForm, TSetupGPRSDlg* gprsDialog)
    : QDialog(parent), addressForm_(addressForm), gprsDialog_(gprsDialog) {
    setWindowTitle("Setup Comm");

    cbComPort = new QComboBox(this);
    cbComPort->setEditable(true);
    cbComPort->setInsertPolicy(QComboBox::NoInsert);
    std::vector<std::string> ports;
    GetComPortList(ports);
    // The sorted serial ports come first, and TCPIP and GPRS always follow them. JTAG is not
    // listed and can only be typed.
    std::sort(ports.begin(), ports.end());
    for (const std::string& port : ports) cbComPort->addItem(Q(port));
    cbComPort->addItem("TCPIP");
    cbComPort->addItem("GPRS");
    // Completion must not change what was typed: "tcpip" stays in lower case.
    cbComPort->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // The filter runs PortExit when the port box loses focus.
    cbComPort->installEventFilter(this);
    // Each keystroke re-runs the port rule, so the page and the address panel follow the text as
    // it is typed.
    connect(cbComPort, &QComboBox::editTextChanged, this, [this] { ApplyPortRule(); });

    Notebook1 = new TNotebook(this);
    // "Default": baud rate and the modem.
    auto* defaultPage = new QWidget(Notebook1);
    cbBaudRate = new QComboBox(defaultPage);
    cbBaudRate->setEditable(true);
    cbBaudRate->setInsertPolicy(QComboBox::NoInsert);
    for (const char* rate : kCommBaudRates) cbBaudRate->addItem(rate);
    // On focus loss, a baud text that is no whole number becomes "9600".
    cbBaudRate->installEventFilter(this);
    auto* modem = new QGroupBox("Dial Modem", defaultPage);
    cbPhoneNumbers = new QComboBox(modem);
    cbPhoneNumbers->setEditable(true);
    cbPhoneNumbers->setInsertPolicy(QComboBox::NoInsert);
    // Only digits and commas can be typed in a phone number.
    cbPhoneNumbers->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9,]*"), cbPhoneNumbers));
    cbPhoneNumbers->installEventFilter(this);
    // Key presses reach the line edit and not the combo, so both are filtered for the Delete key
    // that removes a stored number.
    cbPhoneNumbers->lineEdit()->installEventFilter(this);
    btnDial = new QPushButton("Dial", modem);
    btnHungup = new QPushButton("Hang up", modem);
    labDialStatus = new QLabel(modem);
    connect(btnDial, &QPushButton::clicked, this, [this] { DialClick(); });
    connect(btnHungup, &QPushButton::clicked, this, [this] { HangUpClick(); });
    auto* modemLayout = new QGridLayout(modem);
    modemLayout->addWidget(cbPhoneNumbers, 0, 0, 1, 2);
    modemLayout->addWidget(btnDial, 1, 0);
    modemLayout->addWidget(btnHungup, 1, 1);
    modemLayout->addWidget(labDialStatus, 2, 0, 1, 2);
    auto* defaultLayout = new QGridLayout(defaultPage);
    defaultLayout->addWidget(new QLabel("Baud Rate", defaultPage), 0, 0);
    defaultLayout->addWidget(cbBaudRate, 0, 1);
    defaultLayout->addWidget(modem, 1, 0, 1, 2);
    Notebook1->AddPage("Default", defaultPage);
    // The JTAG page is empty. ApplyPortRule shows it by name so that the Default page's baud and
    // modem are out of sight.
    Notebook1->AddPage("JTAG", new QWidget(Notebook1));
    // "TCPIP": the box's host and port.
    auto* tcpPage = new QWidget(Notebook1);
    edRemoteHost = new QLineEdit(tcpPage);
    edRemotePort = new QLineEdit(tcpPage);
    auto* tcpLayout = new QGridLayout(tcpPage);
    tcpLayout->addWidget(new QLabel("Remote Host", tcpPage), 0, 0);
    tcpLayout->addWidget(edRemoteHost, 0, 1);
    tcpLayout->addWidget(new QLabel("Remote Port", tcpPage), 1, 0);
    tcpLayout->addWidget(edRemotePort, 1, 1);
    tcpLayout->setRowStretch(2, 1);
    Notebook1->AddPage("TCPIP", tcpPage);
    // "GPRS": the connected terminals.
    auto* gprsPage = new QWidget(Notebook1);
    lvGPRSClients = new QTreeWidget(gprsPage);
    // These labels must stay in the order of TGPRSColumn.
    lvGPRSClients->setHeaderLabels({"Name", "IP", "Phone", "Type", "ID"});
    lvGPRSClients->setRootIsDecorated(false);
    // GPRSRowSelected reads only the first selected row.
    lvGPRSClients->setSelectionMode(QAbstractItemView::SingleSelection);
    edGPRSClient = new QLineEdit(gprsPage);
    labGPRSRefused = new QLabel(gprsPage);
    labGPRSRefused->setWordWrap(true);
    // The claimant's texts are its own: never markup.
    labGPRSRefused->setTextFormat(Qt::PlainText);
    // Typing a name selects its row, and selecting a row writes its name. syncingGPRS_ keeps the
    // two handlers from setting each other off.
    connect(edGPRSClient, &QLineEdit::textChanged, this, [this] { GPRSClientChange(); });
    connect(lvGPRSClients, &QTreeWidget::itemSelectionChanged, this, [this] { GPRSRowSelected(); });
    auto* gprsLayout = new QVBoxLayout(gprsPage);
    gprsLayout->addWidget(new QLabel("GPRS Client", gprsPage));
    gprsLayout->addWidget(lvGPRSClients, 1);
    gprsLayout->addWidget(edGPRSClient);
    gprsLayout->addWidget(labGPRSRefused);
    Notebook1->AddPage("GPRS", gprsPage);

    pnSignAddress = new QWidget(this);
    edSignAddress = new QLineEdit(pnSignAddress);
    edSignGroup = new QLineEdit(pnSignAddress);
    edSignAddress->installEventFilter(this);
    edSignGroup->installEventFilter(this);
    // A changed address looks the sign up in the address book and fills the link boxes from its
    // entry.
    connect(edSignAddress, &QLineEdit::textChanged, this, [this] { SignAddressChange(); });
    auto* addressLayout = new QGridLayout(pnSignAddress);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(new QLabel("Sign Address", pnSignAddress), 0, 0);
    addressLayout->addWidget(edSignAddress, 0, 1);
    addressLayout->addWidget(new QLabel("Sign Group", pnSignAddress), 1, 0);
    addressLayout->addWidget(edSignGroup, 1, 1);

    cbProtocol = new QComboBox(this);
    for (const char* protocol : kProtocols) cbProtocol->addItem(protocol);
    // Changing the protocol can force the half-duplex box, so its rule runs again.
    connect(cbProtocol, &QComboBox::currentIndexChanged, this, [this] { ApplyHalfDuplexRule(); });
    cbTargetSigns = new QComboBox(this);
    cbTargetSigns->setEditable(true);
    cbTargetSigns->setInsertPolicy(QComboBox::NoInsert);
    cbTargetSigns->completer()->setCaseSensitivity(Qt::CaseSensitive);  // groups are told apart by case
    // A target group disables the single-sign link boxes, so the rule runs on every edit.
    connect(cbTargetSigns, &QComboBox::editTextChanged, this, [this] { ApplyTargetRule(); });
    BitBtn1 = new QPushButton("...", this);
    BitBtn1->setToolTip("Address Book");
    // The button is made only a little wider than its "..." text.
    BitBtn1->setFixedWidth(BitBtn1->fontMetrics().horizontalAdvance("...") + 24);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { AddressBookClick(); });
    chkHalfDuplex = new QCheckBox("Half Duplex ( RS485 )", this);
    Button3 = new QPushButton("Setup GPRS", this);
    // Without a GPRS settings dialog there is nothing for this button to open.
    Button3->setEnabled(gprsDialog_ != nullptr);
    connect(Button3, &QPushButton::clicked, this, [this] { SetupGPRSClick(); });
    Button1 = new QPushButton("OK", this);
    Button2 = new QPushButton("Cancel", this);
    Button1->setDefault(true);
    // This reaches the overridden accept, which checks and saves before the dialog closes.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Only OK stays a default button, so Enter presses OK and not whichever of these buttons has
    // focus.
    for (QPushButton* b : {btnDial, btnHungup, BitBtn1, Button3, Button2}) b->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(kPollIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    auto* top = new QGridLayout;
    top->addWidget(new QLabel("COM Port", this), 0, 0);
    top->addWidget(cbComPort, 0, 1);
    top->addWidget(pnSignAddress, 1, 0, 1, 2);
    top->addWidget(new QLabel("Protocol", this), 2, 0);
    top->addWidget(cbProtocol, 2, 1);
    top->addWidget(new QLabel("Target Signs", this), 3, 0);
    auto* target = new QHBoxLayout;
    target->addWidget(cbTargetSigns, 1);
    target->addWidget(BitBtn1);
    top->addLayout(target, 3, 1);
    top->addWidget(chkHalfDuplex, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Notebook1, 1);
    layout->addLayout(buttons);

    // The listener is registered under this dialog's pointer, and the destructor removes it by the
    // same key.
    AddListener([this](const TGPRSEvent& event) { OnGPRSEvent(event); }, this);
    // The GPRS settings may have started the server before this dialog existed: terminals
    // are taken in from now on, whether or not the dialog is ever opened.
    if (IsServerRunning()) Timer1->start();
}

TSetupCommDlg::~TSetupCommDlg() {
    // The listener goes first, so no GPRS event can arrive while the dialog is being taken down.
    RemoveListener(this);
    // The current thread joins the older ones, so all of them are stopped the same way.
    if (dialThread_) oldThreads_.push_back(std::move(dialThread_));
    // The threads end at their next step; freeing them waits for that.
    for (auto& thread : oldThreads_) {
        thread->Detached = true;
        thread->Terminate();
    }
    oldThreads_.clear();
}

// Returns the name of the notebook page on show, as ApplyPortRule set it.
std::string TSetupCommDlg::ActivePage() const { return Notebook1->ActivePage(); }

// The port names in combo order, which PortExit hands to NormalizePortText.
std::vector<std::string> TSetupCommDlg::PortList() const {
    std::vector<std::string> ports;
    for (int i = 0; i < cbComPort->count(); ++i) ports.push_back(S(cbComPort->itemText(i)));
    return ports;
}

// ---------------------------------------------------------------- showing and saving

bool TSetupCommDlg::Execute() {
    // Its destructor clears the dial request on every way out of Execute, including exceptions. A
    // request to dial or hang up therefore serves one showing only.
    struct ClearDial {
        TSetupCommDlg* dialog;
        ~ClearDial() {
            dialog->DialAction = daNone;
            dialog->DialNumber.clear();
        }
    } clearDial{this};
    // Frees the threads that have ended since the last showing.
    ReapDialThreads();

    // The stored settings are the user's last choice: the address book fills the link only
    // when the user changes the address.
    std::optional<QSignalBlocker> quietAddress(edSignAddress);
    cbBaudRate->setEditText("9600");
    cbComPort->setEditText("COM1");
    edSignAddress->setText("1");
    edSignGroup->setText("0");
    cbPhoneNumbers->setEditText("");
    edRemoteHost->setText(TTCPIPComms::kDefaultHost);
    edRemotePort->setText("5005");
    edGPRSClient->clear();
    // The group list is refilled before "TargetGroup" is read, so the group test sees the current
    // address book.
    FillTargetList();
    cbTargetSigns->setEditText("");

    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot)) {
            auto text = [&](const char* name) { return Q(registry.ReadString(name)); };
            auto number = [&](const char* name) { return QString::number(registry.ReadInteger(name)); };
            ReadCommValue(registry, "TargetGroup", [&](const char* n) {
                // A stored group that no longer exists in the address book is dropped, and the
                // target box stays empty.
                if (addressForm_.GroupExists(registry.ReadString(n))) cbTargetSigns->setEditText(text(n));
            });
            // A stored number the link would not take is not shown: the default stays.
            auto fits = [&](const char* n, int low, int high) {
                return NumberInRange(S(number(n)), low, high).has_value();
            };
            ReadCommValue(registry, "SignAddress", [&](const char* n) {
                if (HeaderByteOf(number(n))) edSignAddress->setText(number(n));
            });
            ReadCommValue(registry, "SignGroup", [&](const char* n) {
                if (HeaderByteOf(number(n))) edSignGroup->setText(number(n));
            });
            ReadCommValue(registry, "BaudRate", [&](const char* n) {
                // Only a rate the serial link takes is shown; otherwise "9600" stays.
                if (IsSerialBaudRate(registry.ReadInteger(n))) cbBaudRate->setEditText(number(n));
            });
            ReadCommValue(registry, "ComPort", [&](const char* n) {
                // An empty stored port keeps "COM1".
                if (!text(n).isEmpty()) cbComPort->setEditText(text(n));
            });
            ReadCommValue(registry, "Phone", [&](const char* n) {
                if (!text(n).isEmpty()) cbPhoneNumbers->setEditText(text(n));
            });
            // "Phone" is read first, so clearing the list here does not lose the number. Runs of
            // CR and LF split the entries, and an empty list keeps the existing items.
            ReadCommValue(registry, "PhoneList", [&](const char* n) {
                const QStringList lines = text(n).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
                if (lines.isEmpty()) return;
                const QString phone = cbPhoneNumbers->currentText();
                cbPhoneNumbers->clear();
                cbPhoneNumbers->addItems(lines);
                cbPhoneNumbers->setEditText(phone);
            });
            ReadCommValue(registry, "RemotePort", [&](const char* n) {
                if (fits(n, 1, kLastTcpPort)) edRemotePort->setText(number(n));
            });
            ReadCommValue(registry, "RemoteHost", [&](const char* n) {
                if (IsHostText(registry.ReadString(n))) edRemoteHost->setText(text(n));
            });
            // The terminal name is shown as stored, with no check.
            ReadCommValue(registry, "GPRSClient", [&](const char* n) { edGPRSClient->setText(text(n)); });
        }
    } catch (const std::exception&) {
        // An unreadable settings store keeps the defaults.
    }
    // From here on, editing the address fills the link from the address book again.
    quietAddress.reset();

    cbProtocol->setCurrentIndex(IndexOfProtocol(GetProtocolVersion()));
    labDialStatus->clear();
    // The rules run after loading, so the page, the address panel and the enabled widgets follow
    // the loaded values.
    ApplyPortRule();
    ApplyTargetRule();

    // The caller sets DialAction and DialNumber before Execute. A dial starts only when some phone
    // number, given or stored, is left after trimming.
    if (DialAction == daDial) {
        if (!DialNumber.empty()) cbPhoneNumbers->setEditText(Q(DialNumber));
        if (!Trimmed(cbPhoneNumbers->currentText()).empty()) StartDialThread(false);
    } else if (DialAction == daHangUp) {
        // Hanging up needs no phone number.
        StartDialThread(true);
    }

    // A made-up server event brings the timer and the GPRS labels in line with the server's
    // present state before the dialog shows.
    TGPRSEvent state;
    state.Kind = IsServerRunning() ? gekServerStarted : gekServerStopped;
    OnGPRSEvent(state);
    // The rows are rebuilt only while the server runs; a stopped server has already cleared them.
    if (state.Kind == gekServerStarted) RefillGPRSRows();

    return exec() == QDialog::Accepted;
}

// Runs the checks in a fixed order: address, group, remote port, baud rate, host. It returns the
// message of the first that fails and sets box to its widget. When every check passes, it returns
// an empty string and leaves box as it was. For example, "300" as the address fails the first
// check.
std::string TSetupCommDlg::RefusedValue(QWidget*& box) const {
    // An address or group the header's byte cannot carry would reach another sign.
    if (!HeaderByteOf(edSignAddress->text())) {
        box = edSignAddress;
        return RangeMessage("Sign Address", 0, kLastHeaderByte);
    }
    if (!HeaderByteOf(edSignGroup->text())) {
        box = edSignGroup;
        return RangeMessage("Sign Group", 0, kLastHeaderByte);
    }
    // The remote port is checked whatever link is chosen, since SaveSettings writes it too.
    if (!NumberInRange(S(edRemotePort->text()), 1, kLastTcpPort)) {
        box = edRemotePort;
        return RangeMessage("Remote Port", 1, kLastTcpPort);
    }
    // A baud rate that is no number at all becomes 9600, as leaving the box makes it.
    if (const std::optional<int> baud = WholeNumberOf(S(cbBaudRate->currentText())); baud && *baud < 1) {
        box = cbBaudRate;
        return MinimumMessage("Baud Rate", 1);
    } else if (baud && !IsSerialBaudRate(*baud)) {
        box = cbBaudRate;
        return BaudRateMessage("Baud Rate");
    }
    // An empty host is the link's default one.
    if (const std::string host = Trimmed(edRemoteHost->text()); !host.empty() && !IsHostText(host)) {
        box = edRemoteHost;
        return HostMessage("Remote Host", host);
    }
    return {};
}

void TSetupCommDlg::SaveSettings() {
    QWidget* box = nullptr;
    // Callers other than accept, such as StartDialThread, get the refusal as an exception.
    if (const std::string refusal = RefusedValue(box); !refusal.empty()) throw platform::Exception(refusal);
    platform::Registry registry;
    registry.OpenKeyForWriting(RegistryRoot);
    // RefusedValue has already accepted both boxes, so HeaderByteOf has a value here.
    const int address = *HeaderByteOf(edSignAddress->text());
    const int group = *HeaderByteOf(edSignGroup->text());
    registry.WriteString("ComPort", S(cbComPort->currentText()));
    // A baud text that is no number is written as 9600.
    registry.WriteInteger("BaudRate", WholeNumberOf(S(cbBaudRate->currentText())).value_or(9600));
    registry.WriteInteger("SignAddress", address);
    registry.WriteInteger("SignGroup", group);
    const std::string phone = Trimmed(cbPhoneNumbers->currentText());
    registry.WriteString("Phone", phone);
    // A new number is added to the list before the list is written, so it is offered the next
    // time.
    if (!phone.empty() && cbPhoneNumbers->findText(Q(phone)) < 0) {
        cbPhoneNumbers->addItem(Q(phone));
        cbPhoneNumbers->setEditText(Q(phone));
    }
    std::string list;
    // Each entry ends with CR LF, which the split in Execute takes apart again.
    for (int i = 0; i < cbPhoneNumbers->count(); ++i) list += S(cbPhoneNumbers->itemText(i)) + "\r\n";
    registry.WriteString("PhoneList", list);
    registry.WriteString("RemoteHost", Trimmed(edRemoteHost->text()));
    registry.WriteInteger("RemotePort", WholeNumberOf(S(edRemotePort->text())).value_or(5005));
    registry.WriteInteger("Protocol", ProtocolOfIndex(cbProtocol->currentIndex()));
    registry.WriteInteger("SoftwareVersion", static_cast<int32_t>(GetSoftwareVersion()));
    registry.WriteString("TargetGroup", Trimmed(cbTargetSigns->currentText()));
    // A disabled box was forced by the protocol or the target group. The stored choice is then
    // left alone, so ApplyHalfDuplexRule can restore it later.
    if (chkHalfDuplex->isEnabled()) registry.WriteBool("HalfDuplex", chkHalfDuplex->isChecked());
    registry.WriteString("GPRSClient", Trimmed(edGPRSClient->text()));
    // Only an open modem call has a live link that needs the new address and group.
    if (ModemConnected) {
        // The open call serves the new address at once.
        if (TCommunication* link = ActiveCommunication.Get()) {
            link->Address = address;
            link->Group = group;
        }
    }
}

void TSetupCommDlg::accept() {
    // The port text is normalized first, so the checks and the saved value see the same text the
    // box shows.
    PortExit();
    const std::string target = Trimmed(cbTargetSigns->currentText());
    // An empty target means single-sign mode; any other text must name an address book group.
    if (!target.empty() && !addressForm_.GroupExists(target)) {
        platform::MessageBox(this, "Target signs \"" + target + "\" does not exist.", "Error",
                             platform::MB_OK | platform::MB_ICONERROR);
        cbTargetSigns->setFocus();
        cbTargetSigns->lineEdit()->selectAll();
        return;
    }
    QWidget* refusedBox = nullptr;
    // A refused value keeps the dialog open, with the offending box focused and its text selected.
    if (const std::string refusal = RefusedValue(refusedBox); !refusal.empty()) {
        platform::MessageBox(this, refusal, "Error", platform::MB_OK | platform::MB_ICONERROR);
        refusedBox->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(refusedBox)) edit->selectAll();
        return;
    }
    // After a No the dialog stays open. After a Yes it goes on to save and close, whether or not
    // the installer started.
    if (Upper(Trimmed(cbComPort->currentText())) == "JTAG") {
        try {
            platform::CheckParallelPortDriver();
        } catch (const platform::EPortDriverMissing& e) {
            const int answer = platform::MessageBox(this, kDriverQuestion, "Install Driver",
                                                    platform::MB_YESNO | platform::MB_ICONQUESTION);
            if (answer != platform::IDYES) return;
            const std::string installer = platform::InstallFolder() + kDriverInstaller;
            if (!platform::StartProcess(installer, {}))
                platform::MessageBox(this,
                                     "The driver installer " + installer + " can not be started.\r\n" + e.what(),
                                     "Install Driver", platform::MB_OK | platform::MB_ICONERROR);
        }
    }
    // While a dial runs, OK does nothing. DialThreadEnded presses OK itself once the thread
    // connects or hangs up.
    if (DialThreadRunning()) return;
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        platform::MessageBox(this, std::string("The settings can not be saved: ") + e.what(), "Error",
                             platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

void TSetupCommDlg::reject() {
    // A running dial is stopped and parked in oldThreads_, so Cancel closes the dialog without
    // waiting for it.
    if (DialThreadRunning()) {
        // It ends at its next step; the dialog hears nothing more from it.
        dialThread_->Detached = true;
        dialThread_->Terminate();
        oldThreads_.push_back(std::move(dialThread_));
    }
    QDialog::reject();
}

// ---------------------------------------------------------------- rules

void TSetupCommDlg::ApplyPortRule() {
    // Case and blanks are ignored, so " tcpip" shows the TCPIP page. Any other text, such as
    // "COM3", shows the Default page.
    const std::string port = Upper(Trimmed(cbComPort->currentText()));
    // JTAG hides the address and group, which that link does not use.
    pnSignAddress->setVisible(port != "JTAG");
    if (port == "JTAG" || port == "TCPIP" || port == "GPRS")
        Notebook1->SetActivePage(port);
    else
        Notebook1->SetActivePage("Default");
}

void TSetupCommDlg::PortExit() {
    const std::string text = S(cbComPort->currentText());
    // The box is rewritten only when the normalized text differs, so an unchanged port sets off no
    // editTextChanged.
    const std::string normal = NormalizePortText(text, PortList());
    if (normal != text) cbComPort->setEditText(Q(normal));
}

void TSetupCommDlg::ApplyTargetRule() {
    // Blanks alone count as no target.
    const bool target = !Trimmed(cbTargetSigns->currentText()).empty();
    const std::initializer_list<QWidget*> link = {cbComPort,      edSignAddress, edSignGroup, cbBaudRate,
                                                  cbPhoneNumbers, edRemoteHost,  edRemotePort};
    // A dial that ended unseen (cancelled, or a call hung up elsewhere) left the target box
    // as it was during the call; only an open call keeps it.
    cbTargetSigns->setEnabled(target || !ModemConnected);
    if (target) {
        // The group's address-book entries decide how each sign is reached.
        cbProtocol->setEnabled(true);
        // Dial and Hang up are off too, since a group is not reached through this dialog's modem.
        for (QWidget* w : link) w->setEnabled(false);
        btnDial->setEnabled(false);
        btnHungup->setEnabled(false);
    } else {
        for (QWidget* w : link) w->setEnabled(true);
        // With no target, an open call locks the protocol and leaves only Hang up enabled.
        cbProtocol->setEnabled(!ModemConnected);
        btnDial->setEnabled(!ModemConnected);
        btnHungup->setEnabled(ModemConnected);
    }
    // Whether a group is chosen also decides the half-duplex box, so that rule follows.
    ApplyHalfDuplexRule();
}

void TSetupCommDlg::ApplyHalfDuplexRule() {
    // Protocol numbers of 3 or less force half duplex on and lock the box.
    if (ProtocolOfIndex(cbProtocol->currentIndex()) <= 3) {
        // The older protocols always take turns on the line.
        chkHalfDuplex->setChecked(true);
        chkHalfDuplex->setEnabled(false);
        return;
    }
    // Newer protocols start unchecked. A target group then locks the box, since its address-book
    // entries decide.
    chkHalfDuplex->setChecked(false);
    if (addressForm_.GroupExists(Trimmed(cbTargetSigns->currentText()))) {
        chkHalfDuplex->setEnabled(false);
        return;
    }
    // Otherwise the stored choice is restored. A missing or unreadable value leaves the box
    // unchecked.
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("HalfDuplex"))
            chkHalfDuplex->setChecked(registry.ReadBool("HalfDuplex"));
    } catch (const std::exception&) {
    }
    chkHalfDuplex->setEnabled(true);
}

void TSetupCommDlg::SignAddressChange() {
    TCommSign sign;
    // A text that is no number looks up address 1. With no entry for the address, nothing changes.
    if (!addressForm_.FindByAddress(WholeNumberOf(S(edSignAddress->text())).value_or(1), sign)) return;
    // Only an enabled box follows the entry, so a half duplex forced by the protocol stays as it
    // is.
    if (chkHalfDuplex->isEnabled()) chkHalfDuplex->setChecked(sign.CommType == "RS485");
    if (sign.CommType == "TCPIP") {
        cbComPort->setEditText("TCPIP");
        edRemoteHost->setText(Q(sign.Para1));
        edRemotePort->setText(Q(sign.Para2));
    } else if (sign.CommType == "GPRS") {
        cbComPort->setEditText("GPRS");
        // Para1 gives the terminal name; when it is empty, Para2 is used.
        edGPRSClient->setText(Q(sign.Para1.empty() ? sign.Para2 : sign.Para1));
    } else {
        // For other link types the three parameters are the port, the baud rate and the phone
        // number, in that order.
        cbComPort->setEditText(Q(sign.Para1));
        cbBaudRate->setEditText(Q(sign.Para2));
        cbPhoneNumbers->setEditText(Q(sign.Para3));
    }
    // The port text may have changed, so the page and the address panel follow it.
    ApplyPortRule();
}

void TSetupCommDlg::FillTargetList() {
    // The typed text is kept across the clear, and the blocker keeps ApplyTargetRule from running
    // on the passing states.
    const QString text = cbTargetSigns->currentText();
    std::vector<std::string> groups;
    addressForm_.GetGroups(groups);
    const QSignalBlocker quiet(cbTargetSigns);
    cbTargetSigns->clear();
    for (const std::string& group : groups) cbTargetSigns->addItem(Q(group));
    cbTargetSigns->setEditText(text);
}

bool TSetupCommDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // A non-number becomes the default, in sight while the dialog stays; a number out
        // of range stays as typed for OK to refuse with its range.
        auto resetUnlessNumber = [this](auto* box, const QString& text, const char* fallback) {
            // A number out of range stays as typed, so OK can refuse it with its range.
            if (!WholeNumberOf(S(text)) && !FocusOnButtonOf(this)) box->setText(fallback);
        };
        // Leaving the port box normalizes its text, as OK does.
        if (watched == cbComPort) PortExit();
        if (watched == edSignAddress) resetUnlessNumber(edSignAddress, edSignAddress->text(), "1");
        if (watched == edSignGroup) resetUnlessNumber(edSignGroup, edSignGroup->text(), "0");
        if (watched == cbBaudRate)
            resetUnlessNumber(cbBaudRate->lineEdit(), cbBaudRate->currentText(), "9600");
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        (watched == cbPhoneNumbers || watched == cbPhoneNumbers->lineEdit())) {
        // Delete removes the stored entry that matches the text exactly and swallows the key. Text
        // with no matching entry is edited as usual.
        const int index = cbPhoneNumbers->findText(cbPhoneNumbers->currentText());
        if (index >= 0) {
            cbPhoneNumbers->removeItem(index);
            cbPhoneNumbers->setEditText("");
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- address book and GPRS

void TSetupCommDlg::AddressBookClick() {
    // The address book may add, rename or remove groups, so the list is rebuilt afterwards.
    addressForm_.Execute();
    FillTargetList();
    // A target group that no longer exists is cleared rather than left for OK to refuse.
    if (!addressForm_.GroupExists(Trimmed(cbTargetSigns->currentText()))) cbTargetSigns->setEditText("");
    ApplyTargetRule();
}

// Does nothing without a GPRS settings dialog, whose button is disabled in that case.
void TSetupCommDlg::SetupGPRSClick() {
    if (gprsDialog_) gprsDialog_->Execute();
}

void TSetupCommDlg::Timer1Timer() { PollClients(); }

// Events with no client attached are ignored where a client is needed.
void TSetupCommDlg::OnGPRSEvent(const TGPRSEvent& event) {
    switch (event.Kind) {
    case gekServerStarted: Timer1->start(); break;
    case gekServerStopped:
        Timer1->stop();
        lvGPRSClients->clear();
        labGPRSRefused->clear();
        break;
    case gekClientConnected:
        if (event.Client) AddGPRSRow(*event.Client);
        break;
    case gekClientDisconnected:
        if (event.Client) RemoveGPRSRow(event.Client->Handle);
        break;
    case gekClaimRefused:
        if (event.Client)
            labGPRSRefused->setText(QTime::currentTime().toString("HH:mm:ss") + "  " + Q(GPRSRefusalText(event)));
        break;
    default: break;
    }
}

void TSetupCommDlg::RefillGPRSRows() {
    {
        // The hold keeps GPRSRowSelected from writing names while the rows are rebuilt. The name
        // is matched once afterwards.
        const TFlagHold syncing(syncingGPRS_);
        lvGPRSClients->clear();
        for (const auto& client : GPRSClients()) AddGPRSRow(*client);
    }
    GPRSClientChange();
}

void TSetupCommDlg::RemoveGPRSRow(uint32_t handle) {
    {
        const TFlagHold syncing(syncingGPRS_);
        for (int i = 0; i < lvGPRSClients->topLevelItemCount(); ++i)
            if (lvGPRSClients->topLevelItem(i)->data(gcName, Qt::UserRole) == QVariant::fromValue(handle))
                delete lvGPRSClients->takeTopLevelItem(i--);
    }
    GPRSClientChange();  // the row of the chosen terminal, when one is still there
}

void TSetupCommDlg::AddGPRSRow(const TGPRSClient& client) {
    // A row per connected terminal: two that answer to one name both show, with their
    // addresses, since a send to that name reaches neither.
    const QVariant handle = QVariant::fromValue(client.Handle);
    // A handle already listed is not added again, so a poll and an event for the same terminal
    // give one row.
    for (int i = 0; i < lvGPRSClients->topLevelItemCount(); ++i)
        if (lvGPRSClients->topLevelItem(i)->data(gcName, Qt::UserRole) == handle) return;
    auto* row = new QTreeWidgetItem(lvGPRSClients, {Q(GPRSName(client)), Q(GPRSIP(client)), Q(GPRSPhone(client)),
                                                    Q(GPRSType(client)), Q(GPRSId(client))});
    row->setData(gcName, Qt::UserRole, handle);
}

void TSetupCommDlg::GPRSClientChange() {
    // A name written by GPRSRowSelected must not reselect rows in turn.
    if (syncingGPRS_) return;
    const std::string name = Trimmed(edGPRSClient->text());
    const TFlagHold syncing(syncingGPRS_);
    lvGPRSClients->clearSelection();
    // The row of the terminal the name reaches: none when more than one answers to it, as a
    // send to it is then refused.
    QTreeWidgetItem* reached = nullptr;
    for (int i = 0; i < lvGPRSClients->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvGPRSClients->topLevelItem(i);
        // A row matches when its Name, IP, Phone or ID cell matches, as SameGPRSName decides. The
        // Type cell is never searched.
        if (!std::any_of(std::begin(kGPRSNameColumns), std::end(kGPRSNameColumns),
                         [&](int column) { return SameGPRSName(S(item->text(column)), name); }))
            continue;
        // A second match leaves no row selected. For example, two terminals both named "A" give no
        // selection for "A".
        if (reached) return;
        reached = item;
    }
    if (reached) lvGPRSClients->setCurrentItem(reached);
}

void TSetupCommDlg::GPRSRowSelected() {
    if (syncingGPRS_) return;
    const QList<QTreeWidgetItem*> selected = lvGPRSClients->selectedItems();
    if (selected.isEmpty()) return;
    const QString name = selected[0]->text(gcName);
    const TFlagHold syncing(syncingGPRS_);
    // A terminal with no name is taken by its IP.
    edGPRSClient->setText(name.isEmpty() ? selected[0]->text(gcIP) : name);
}

// ---------------------------------------------------------------- dialling

bool TSetupCommDlg::DialThreadRunning() const { return dialThread_ && !dialThread_->Finished(); }

void TSetupCommDlg::DialClick() {
    // While a thread runs, Dial stops it instead of starting another one.
    if (DialThreadRunning()) {
        dialThread_->Terminate();
        return;
    }
    StartDialThread(false);
}

void TSetupCommDlg::HangUpClick() {
    // While a dial runs, Hang up is the button left enabled, so it cancels that dial.
    if (DialThreadRunning()) {
        dialThread_->Terminate();
        return;
    }
    StartDialThread(true);
}

void TSetupCommDlg::SetDialControls(bool modemUp) {
    // An open call locks the link boxes, so what is shown matches the call.
    for (QWidget* w : std::initializer_list<QWidget*>{cbProtocol, cbTargetSigns, cbComPort, cbBaudRate, cbPhoneNumbers})
        w->setEnabled(!modemUp);
    btnDial->setEnabled(!modemUp);
    btnHungup->setEnabled(modemUp);
}

void TSetupCommDlg::StartDialThread(bool hangUp) {
    if (!hangUp) {
        // A dial saves the settings first. A refused value shows in the status line, and no thread
        // starts.
        try {
            SaveSettings();
        } catch (const std::exception& e) {
            labDialStatus->setText(Q(e.what()));
            return;
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{cbProtocol, cbTargetSigns, cbComPort, cbBaudRate, cbPhoneNumbers})
        w->setEnabled(false);
    btnDial->setEnabled(false);
    // During a dial, Hang up stays enabled to cancel it; during a hang up, both buttons are off.
    btnHungup->setEnabled(!hangUp);
    auto thread = std::make_unique<TDialThread>();
    thread->HangUpMode = hangUp;
    thread->PhoneNumber = Trimmed(cbPhoneNumbers->currentText());
    thread->OnStatus = [this](const std::string& text) { labDialStatus->setText(Q(text)); };
    thread->OnTerminate = [this](TDialThread& ended) { DialThreadEnded(ended); };
    // Gives the owner a last chance to set up the thread before it starts.
    if (PrepareDialThread) PrepareDialThread(*thread);
    dialThread_ = std::move(thread);
    // A thread that fails to start is dropped, and the controls return to the modem's present
    // state.
    if (!dialThread_->Start()) {
        dialThread_.reset();
        labDialStatus->setText("The dial thread could not be started.");
        SetDialControls(ModemConnected);
    }
}

void TSetupCommDlg::DialThreadEnded(TDialThread& thread) {
    // Threads already parked by Cancel or by a newer dial are ignored.
    if (dialThread_.get() != &thread) return;
    const int result = thread.ReturnValue();
    // Freed once its body has returned, after this call.
    oldThreads_.push_back(std::move(dialThread_));
    QTimer::singleShot(0, this, [this] { ReapDialThreads(); });
    SetDialControls(ModemConnected);
    // A finished connect or hang-up presses OK, which runs accept: the checks, the save and the
    // close.
    if (result == TDialThread::drConnected || result == TDialThread::drHungUp) Button1->click();
}

void TSetupCommDlg::ReapDialThreads() {
    std::erase_if(oldThreads_, [](const std::unique_ptr<TDialThread>& thread) {
        // A thread is freed only when it reports that it has finished and a zero wait confirms it
        // has ended; the others stay for a later reap.
        return thread->Finished() && thread->WaitFor(std::chrono::milliseconds(0));
    });
}
