/*
 * Runs a modal dialog that fills itself from factory values and then from the values stored under
 * RegistryRoot plus \Telvix. Ports and the baud rate are repaired when their field loses focus,
 * and again on Send. SendClick builds a TTelvixConfig through MakeRecord and starts a
 * TTelvixThread with it. ThreadEnded runs when that thread ends: it parks the thread in
 * oldThreads_, stores the sent values after a good result, and reports the outcome. Threads that
 * are no longer current wait in oldThreads_ until Reap frees the finished ones; done and the
 * destructor detach and stop any thread still running.
 */
#include "signsoft/shell/telvix_setup_dlg.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/registry.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/comm/communication.h"
#include "signsoft/jobs/comm_input_rules.h"
#include "signsoft/shell/ip_edit.h"

namespace {

// Appended to RegistryRoot to give the one key that Execute reads and ThreadEnded writes.
const char* const kTelvixKey = "\\Telvix";
// The baud-rate choices offered in the combo; because the combo is editable, a rate typed by hand
// is also kept if it passes the 1–65,535 check.
const char* const kBaudRates[] = {"2400", "4800", "9600", "14400", "19200", "28800", "38400", "57600"};

// Accepts only strings of digits, including the empty one, so the range checks on focus-out and on
// Send still have to catch empty or too-large values.
QValidator* DigitsOnly(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression("[0-9]*"), parent);
}

// The whole number in text when WholeNumberOf finds one within low..high, otherwise nullopt; for
// example, "70000" checked against 1..65535 gives nullopt, so callers fall back to a factory
// value.
std::optional<int> InRange(const QString& text, int low, int high) {
    const std::optional<int> value = WholeNumberOf(text.toStdString());
    if (value && *value >= low && *value <= high) return value;
    return std::nullopt;
}

// Any return value other than the three named ones is reported as a user break.
std::string ResultText(int result) {
    switch (result) {
    case TTelvixThread::trOk: return "Send configuration ok.";
    case TTelvixThread::trConnectionTimeout: return "Connection timeout.";
    case TTelvixThread::trCommunicationTimeout: return "Communication timeout.";
    default: return "User break.";
    }
}

}  // namespace

TTelvixSetupDlg::TTelvixSetupDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Telvix Setup");
    // The connection fields start at the factory address and port; Execute replaces them with
    // stored values when those exist.
    Edit1 = new QLineEdit(kTelvixFactoryAddress, this);
    Edit2 = new QLineEdit(QString::number(kTelvixFactoryPort), this);
    // Five digits are enough for 65,535; larger five-digit values are caught by eventFilter and
    // SendClick.
    Edit2->setMaxLength(5);
    Edit2->setValidator(DigitsOnly(Edit2));
    IpEdit1 = new TIpEdit(this);
    IpEdit2 = new TIpEdit(this);
    IpEdit3 = new TIpEdit(this);
    Edit3 = new QLineEdit(QString::number(kTelvixFactoryPort), this);
    Edit3->setMaxLength(5);
    Edit3->setValidator(DigitsOnly(Edit3));
    ComboBox1 = new QComboBox(this);
    // Typed rates are used as text but never added to the list; six characters let a value above
    // 65,535 be typed, which eventFilter then resets.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const char* rate : kBaudRates) ComboBox1->addItem(rate);
    ComboBox1->lineEdit()->setMaxLength(6);
    ComboBox1->setValidator(DigitsOnly(ComboBox1));
    // Filtered so that eventFilter sees each field's focus-out and repairs out-of-range values.
    for (QObject* box : std::initializer_list<QObject*>{Edit2, Edit3, ComboBox1})
        box->installEventFilter(this);
    btnDefault = new QPushButton("Load Factory Defaults", this);
    btnSend = new QPushButton("Send", this);
    btnClose = new QPushButton("Close", this);
    // With autoDefault off, Enter in a field does not press one of these buttons as the dialog's
    // default.
    for (QPushButton* b : {btnDefault, btnSend, btnClose}) b->setAutoDefault(false);
    connect(btnDefault, &QPushButton::clicked, this, [this] { DefaultClick(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { SendClick(); });
    // Close goes through reject and therefore through the overridden done, which stops a running
    // send.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* connection = new QGroupBox("Connection", this);
    auto* connectionForm = new QFormLayout(connection);
    connectionForm->addRow("Remote Host", Edit1);
    connectionForm->addRow("Remote Port", Edit2);
    auto* configuration = new QGroupBox("Configuration", this);
    auto* configurationForm = new QFormLayout(configuration);
    configurationForm->addRow("IP Address", IpEdit1);
    configurationForm->addRow("Subnet Mask", IpEdit2);
    configurationForm->addRow("Gateway", IpEdit3);
    configurationForm->addRow("Port", Edit3);
    configurationForm->addRow("Baudrate", ComboBox1);
    configurationForm->addRow(btnDefault);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(configuration);
    layout->addLayout(buttons);

    // Fills the configuration fields with factory values; the baud rate is then shown as 57600
    // whatever the factory rate is.
    DefaultClick();
    ComboBox1->setEditText("57600");
}

TTelvixSetupDlg::~TTelvixSetupDlg() {
    // The current thread joins the old ones so that all of them are detached and told to stop;
    // clearing the vector then frees them.
    if (thread_) oldThreads_.push_back(std::move(thread_));
    for (auto& thread : oldThreads_) {
        thread->Detach();
        thread->Terminate();
    }
    oldThreads_.clear();
}

void TTelvixSetupDlg::Execute() {
    // Frees threads from earlier sends that have finished before the dialog shows again.
    Reap();
    try {
        platform::Registry registry;
        // A missing key leaves the values already in the fields in place; the key is only read
        // here.
        if (registry.OpenKeyReadOnly(std::string(RegistryRoot) + kTelvixKey)) {
            // Each value is read on its own, so a missing or unreadable value skips only its own
            // field.
            auto guarded = [&](const char* name, auto apply) {
                try {
                    if (registry.ValueExists(name)) apply(name);
                } catch (const std::exception&) {
                }
            };
            guarded("RemoteHost", [&](const char* n) {
                const std::string host = registry.ReadString(n);
                // An empty stored host keeps the address text already in the field.
                if (!host.empty()) Edit1->setText(QString::fromStdString(host));
            });
            guarded("RemotePort", [&](const char* n) { Edit2->setText(QString::number(registry.ReadInteger(n))); });
            guarded("IPAddress", [&](const char* n) { IpEdit1->SetNumeric(registry.ReadInteger(n)); });
            guarded("SubnetMask", [&](const char* n) { IpEdit2->SetNumeric(registry.ReadInteger(n)); });
            guarded("Gateway", [&](const char* n) { IpEdit3->SetNumeric(registry.ReadInteger(n)); });
            guarded("Port", [&](const char* n) { Edit3->setText(QString::number(registry.ReadInteger(n))); });
            guarded("Baudrate", [&](const char* n) { ComboBox1->setEditText(QString::number(registry.ReadInteger(n))); });
        }
    } catch (const std::exception&) {
    }
    exec();
}

void TTelvixSetupDlg::DefaultClick() {
    // Only the configuration group is reset; the connection fields Edit1 and Edit2 are left as
    // they are.
    IpEdit1->SetAddress(kTelvixFactoryAddress);
    IpEdit2->SetAddress(kTelvixFactoryMask);
    IpEdit3->SetAddress(kTelvixFactoryGateway);
    Edit3->setText(QString::number(kTelvixFactoryPort));
    ComboBox1->setEditText(QString::number(kTelvixFactoryBaudrate));
}

// On focus-out, an empty or out-of-range port becomes the factory port, and an out-of-range baud
// rate becomes the factory rate; for example, 115200 typed into the combo is replaced.
bool TTelvixSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // A port is a number from 1 to 65,535; the baud rate must fit the record's 16 bits.
        if (watched == Edit2 || watched == Edit3) {
            auto* edit = static_cast<QLineEdit*>(watched);
            if (!InRange(edit->text(), 1, 65535)) edit->setText(QString::number(kTelvixFactoryPort));
        }
        if (watched == ComboBox1 && !InRange(ComboBox1->currentText(), 1, 65535))
            ComboBox1->setEditText(QString::number(kTelvixFactoryBaudrate));
    }
    // No event is swallowed here; the base class still gets every one.
    return QDialog::eventFilter(watched, event);
}

bool TTelvixSetupDlg::MakeRecord(TTelvixConfig& config) {
    const std::pair<TIpEdit*, const char*> addresses[] = {
        {IpEdit1, "IP Address"}, {IpEdit2, "Subnet Mask"}, {IpEdit3, "Gateway"}};
    for (auto [edit, caption] : addresses) {
        // A negative BoxAbove255 means every number fits; otherwise the first faulty address in
        // the order IP, mask, gateway stops the record, shows a message and takes focus.
        if (edit->BoxAbove255() < 0) continue;
        // A wrapped number would give the box an address nobody meant, and lose it.
        platform::MessageBox(this,
                             std::string("The ") + caption + " " + edit->Address() +
                                 " is not an address: each of its numbers must be from 0 to 255.",
                             "Send", platform::MB_OK | platform::MB_ICONERROR);
        edit->setFocus();
        return false;
    }
    config.IPAddress = IpEdit1->GetNumeric();
    config.SubnetMask = IpEdit2->GetNumeric();
    config.Gateway = IpEdit3->GetNumeric();
    // The fallbacks cover values that slipped past the focus-out check; the casts cannot truncate
    // because InRange keeps values within 1–65,535.
    config.Port = static_cast<uint16_t>(InRange(Edit3->text(), 1, 65535).value_or(kTelvixFactoryPort));
    config.Baudrate = static_cast<uint16_t>(InRange(ComboBox1->currentText(), 1, 65535).value_or(kTelvixFactoryBaudrate));
    return true;
}

void TTelvixSetupDlg::SendClick() {
    // Finished threads are freed first; a live thread_ means a send is already under way, so this
    // click is ignored.
    Reap();
    if (thread_) return;  // Send is disabled while a thread runs
    // Both ports are repaired again in case the focus-out check did not run before the click.
    for (QLineEdit* port : {Edit2, Edit3})
        if (!InRange(port->text(), 1, 65535)) port->setText(QString::number(kTelvixFactoryPort));
    TTelvixConfig config{};
    if (!MakeRecord(config)) return;
    // Dereferencing is sound because Edit2 was just repaired; sent_ keeps the sent values for
    // ThreadEnded to store, even if the fields change while the thread runs.
    sent_ = {TrimBlanks(Edit1->text().toStdString()), *InRange(Edit2->text(), 1, 65535), config};
    // Send stays disabled until ThreadEnded, done or a failed start enables it again.
    btnSend->setEnabled(false);
    thread_ = std::make_unique<TTelvixThread>(sent_.host, static_cast<uint16_t>(sent_.remotePort),
                                              BuildTelvixRecord(config));
    thread_->OnTerminate = [this](TTelvixThread& ended) { ThreadEnded(ended); };
    // A thread that cannot start is dropped at once, which undoes the disable.
    if (!thread_->Start()) {
        thread_.reset();
        btnSend->setEnabled(true);
        platform::MessageBox(this, "The send could not be started.", "Send", platform::MB_OK | platform::MB_ICONERROR);
    }
}

void TTelvixSetupDlg::ThreadEnded(TTelvixThread& thread) {
    // Ignores a thread that is no longer current, such as one let go by done.
    if (thread_.get() != &thread) return;
    const int result = thread.ReturnValue();
    // The thread is not freed inside its own end notice: it is parked, and a zero-delay timer
    // reaps it once control is back in the event loop.
    oldThreads_.push_back(std::move(thread_));
    QTimer::singleShot(0, this, [this] { Reap(); });
    btnSend->setEnabled(true);
    // Only a good send is remembered, so the next Execute shows the settings the box now has.
    if (result == TTelvixThread::trOk) {
        try {
            platform::Registry registry;
            // A failure to open or write the key shows its own message, but the result message
            // below is still shown afterwards.
            registry.OpenKeyForWriting(std::string(RegistryRoot) + kTelvixKey);
            registry.WriteString("RemoteHost", sent_.host);
            registry.WriteInteger("RemotePort", sent_.remotePort);
            // Addresses are stored as signed 32-bit integers; Execute reads them back with
            // ReadInteger and passes them to SetNumeric.
            registry.WriteInteger("IPAddress", static_cast<int32_t>(sent_.config.IPAddress));
            registry.WriteInteger("SubnetMask", static_cast<int32_t>(sent_.config.SubnetMask));
            registry.WriteInteger("Gateway", static_cast<int32_t>(sent_.config.Gateway));
            registry.WriteInteger("Port", sent_.config.Port);
            registry.WriteInteger("Baudrate", sent_.config.Baudrate);
        } catch (const std::exception& e) {
            platform::MessageBox(this, std::string("The box settings can not be remembered: ") + e.what(), "Send",
                                 platform::MB_OK | platform::MB_ICONERROR);
        }
    }
    platform::MessageBox(this, ResultText(result), "Send",
                         result == TTelvixThread::trOk ? platform::MB_OK | platform::MB_ICONINFORMATION
                                                       : platform::MB_OK | platform::MB_ICONERROR);
}

void TTelvixSetupDlg::done(int result) {
    // Runs for Close, the close box and any other accept or reject.
    if (thread_) {
        // Nothing of it reaches the dialog any more; it ends at its next step.
        thread_->Detach();
        thread_->Terminate();
        oldThreads_.push_back(std::move(thread_));
        // Send is enabled again so that a later showing of the dialog can send.
        btnSend->setEnabled(true);
    }
    QDialog::done(result);
}

void TTelvixSetupDlg::Reap() {
    // Only threads that have finished and can be waited for without blocking are freed; the others
    // stay for a later Reap or for the destructor.
    std::erase_if(oldThreads_, [](const std::unique_ptr<TTelvixThread>& thread) {
        return thread->Finished() && thread->WaitFor(std::chrono::milliseconds(0));
    });
}
