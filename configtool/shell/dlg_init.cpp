#include "configtool/shell/dlg_init.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <span>

#include "cardcontrol/params/param_codec.h"
#include "configtool/core/card_lock.h"
#include "configtool/core/com_port_list.h"
#include "configtool/core/firmware_numbers.h"
#include "configtool/core/param_ranges.h"
#include "configtool/core/tool_text.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/page_look.h"
#include "configtool/shell/program_icon.h"
#include "platform/core/exception.h"
#include "platform/core/stream.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int IDC_NEXT = 1354;
constexpr int IDC_STATUS = 1355;
constexpr int IDC_PREV = 1356;
constexpr int IDC_ABORT = 1357;
constexpr int IDC_VERSION = 1371;
constexpr int IDC_COM_PORT = 1357;
constexpr int IDC_BAUD = 1359;
constexpr int IDC_ADDRESS = 1361;
constexpr int IDC_HOST = 1010;
constexpr int IDC_PORT = 1012;
constexpr int IDC_SERIAL = 1375;
constexpr int IDC_LAN = 1376;
constexpr int IDC_LINK_GROUP = 1364;
constexpr int IDC_PATH = 1362;
constexpr int IDC_BROWSE = 1363;
constexpr int IDC_PROMPT = 1365;
// The labels of the page's fields.
constexpr int IDC_COM_PORT_LABEL = 1390;
constexpr int IDC_BAUD_LABEL = 1391;
constexpr int IDC_ADDRESS_LABEL = 1392;
constexpr int IDC_HOST_LABEL = 1393;
constexpr int IDC_PORT_LABEL = 1394;

constexpr COLORREF kPageBrush = 0xD88322;
constexpr int kInitDefaultIpPort = 8055;

constexpr TemplateControl kWizardTemplate[] = {
    {IDC_VERSION, ControlKind::Static, "", 8, 166, 150, 9},
    {IDC_STATUS, ControlKind::Static, "", 8, 176, 300, 10},
    {IDC_PREV, ControlKind::PushButton, "< Prev", 148, 188, 50, 14},
    {IDC_NEXT, ControlKind::PushButton, "Next >", 202, 188, 50, 14},
    {IDC_ABORT, ControlKind::PushButton, "Abort", 256, 188, 50, 14},
};

constexpr TemplateControl kGetOrderNumberTemplate[] = {
    {IDC_LINK_GROUP, ControlKind::GroupBox, "Connection", 10, 8, 296, 146},
    {IDC_SERIAL, ControlKind::RadioButton, "Serial", 24, 24, 60, 10, false, true},
    {IDC_LAN, ControlKind::RadioButton, "Lan", 100, 24, 60, 10},
    {IDC_COM_PORT_LABEL, ControlKind::Static, "COM Port:", 24, 48, 50, 10},
    {IDC_COM_PORT, ControlKind::ComboBox, "", 78, 46, 70, 14},
    {IDC_BAUD_LABEL, ControlKind::Static, "Baudrate:", 24, 68, 50, 10},
    {IDC_BAUD, ControlKind::ComboBox, "", 78, 66, 70, 14},
    {IDC_ADDRESS_LABEL, ControlKind::Static, "Card Addr.:", 24, 88, 50, 10},
    {IDC_ADDRESS, ControlKind::Edit, "", 78, 86, 40, 13},
    {IDC_HOST_LABEL, ControlKind::Static, "IP(Domain):", 160, 48, 50, 10},
    {IDC_HOST, ControlKind::Edit, "", 212, 46, 86, 13},
    {IDC_PORT_LABEL, ControlKind::Static, "Port Num:", 160, 68, 50, 10},
    {IDC_PORT, ControlKind::Edit, "", 212, 66, 40, 13},
};

constexpr TemplateControl kSendIniParamTemplate[] = {
    {IDC_PROMPT, ControlKind::Static, "Please select an INI file:", 20, 40, 200, 10},
    {IDC_PATH, ControlKind::Edit, "", 20, 54, 228, 13},
    {IDC_BROWSE, ControlKind::PushButton, "Browse...", 252, 53, 46, 15},
};

constexpr const char* kBaudRates[] = {"115200", "9600", "19200", "38400", "57600", "4800", "14400", "28800"};
constexpr size_t kBaudRateCount = std::size(kBaudRates);

// Image areas read after the base block: start and length.
constexpr std::pair<int16_t, int16_t> kImageAreas[] = {{1024, 256}, {1280, 256}, {1536, 512}, {2048, 512},
                                                       {2560, 512}, {3072, 512}, {3584, 512}};

constexpr char kSendingFile[] = "Sending INI or Bin file to initialize transmitting card, please wait...";
constexpr char kSendFailed[] = "Failed to send INI or Bin file, please check connection or back to check settings!";
constexpr char kSentToCard[] = "Send INI file configure parameters to initialize transmitting card successfully!";
constexpr char kInitInvalidBinFile[] = "Invalid Bin configure file, please check and try again!";
constexpr char kLinkClosed[] = "Aborted: the link to the transmitting card is closed. Next opens it again.";

std::atomic<int> g_endDelayMs{1500};


// Text colours of a page's statics and edits.
void ColourControls(QWidget* page, COLORREF statics, COLORREF edits, int specialId = 0, COLORREF special = 0) {
    for (QWidget* child : ChildControls(page)) {
        QPalette palette = child->palette();
        const std::string kind = ControlClassName(child);
        if (kind == "STATIC" || kind == "BUTTON") {
            const COLORREF colour = ControlId(child) == specialId ? special : statics;
            SetEnabledTextColour(palette, QPalette::WindowText, colour);
            SetEnabledTextColour(palette, QPalette::ButtonText, colour);
        } else if (kind == "EDIT" || kind == "COMBOBOX") {
            SetEnabledTextColour(palette, QPalette::Text, edits);
        }
        child->setPalette(palette);
    }
}

void PaintPageBrush(QWidget* page) {
    QPainter painter(page);
    painter.fillRect(page->rect(), ToQColor(kPageBrush));
}

// The card control's short serial time-out for the verification's tries, put back however
// they end: every later request would otherwise give up after it.
class ShortSerialTimeout {
public:
    explicit ShortSerialTimeout(CDCorvalinderST_MQ04& card) : card_(card) { card_.SetSerialCmdTimeout(2); }
    ~ShortSerialTimeout() { card_.ResetSerialCmdTimeout(); }
    ShortSerialTimeout(const ShortSerialTimeout&) = delete;
    ShortSerialTimeout& operator=(const ShortSerialTimeout&) = delete;

private:
    CDCorvalinderST_MQ04& card_;
};

// The card control reads an INI file that is no regular file (a FIFO, a folder) as one
// without parameters: its refusal then also says why, naming the file, as a read of our own
// streams says it. Empty when the file reads.
std::string UnreadableFileLine(const std::string& path) {
    try {
        const platform::FileStream regular(path, platform::FileMode::OpenRead);
        return {};
    } catch (const platform::Exception& e) {
        return std::string("\n") + e.what();
    }
}

}  // namespace

// ---- page 189 ---------------------------------------------------------------------------

CDlg_Init_GetOrderNumber::CDlg_Init_GetOrderNumber(CDlg_Init& wizard, CCorvalinderDlg& main)
    : QWidget(&wizard), wizard_(wizard), main_(main) {
    SetTemplateFont(this);
    CreateTemplateControls(this, {kTemplateId, 316, 160, kGetOrderNumberTemplate});
    m_comboComPort = ControlAs<QComboBox>(this, IDC_COM_PORT);
    m_comboBaud = ControlAs<QComboBox>(this, IDC_BAUD);
    m_editAddress = ControlAs<QLineEdit>(this, IDC_ADDRESS);
    m_editHost = ControlAs<QLineEdit>(this, IDC_HOST);
    m_editPort = ControlAs<QLineEdit>(this, IDC_PORT);
    m_radioSerial = ControlAs<QRadioButton>(this, IDC_SERIAL);
    m_radioLan = ControlAs<QRadioButton>(this, IDC_LAN);
    ColourControls(this, 0x800080, 0x400080);
    for (const char* rate : kBaudRates) m_comboBaud->addItem(QString::fromLatin1(rate));

    connect(m_editAddress, &QLineEdit::textChanged, this, [this] { OnAddressChange(); });
    connect(m_comboComPort, &QComboBox::activated, this, [this] { OnComPortChange(); });
    connect(m_comboBaud, &QComboBox::activated, this, [this] { OnBaudChange(); });
    connect(m_radioSerial, &QRadioButton::clicked, this, [this] { OnModeChange(); });
    connect(m_radioLan, &QRadioButton::clicked, this, [this] { OnModeChange(); });
    connect(m_editHost, &QLineEdit::textChanged, this, [this] { OnHostChange(); });
    connect(m_editPort, &QLineEdit::textChanged, this, [this] { OnPortChange(); });
}

void CDlg_Init_GetOrderNumber::OnInitDialog() {
    configtool::ApplyLanguageToDialog(main_.m_language, this, kTemplateId);
    for (QWidget* child : ChildControls(this)) child->setEnabled(false);
    m_editAddress->setText(QString::number(main_.m_nCardAddress));
    for (const std::string& name : ListComPorts()) m_comboComPort->addItem(QString::fromStdString(name));
    m_comboComPort->setCurrentIndex(m_comboComPort->findText(QString::fromStdString(main_.m_strComPort)));
    m_comboBaud->setCurrentIndex(0);
    m_editHost->setText(QString::fromStdString(main_.m_strIpAddress));
    m_editPort->setText(QString::number(main_.m_nIpPort));
    (main_.m_nCommMode == 1 ? m_radioLan : m_radioSerial)->setChecked(true);
    EnableModeControls(false);
    // The verification starts by itself as soon as the wizard shows.
    QTimer::singleShot(50, this, [this] { wizard_.RunVerification(); });
    m_bInitialised = true;
}

void CDlg_Init_GetOrderNumber::EnableModeControls(bool enable) {
    const bool lan = m_radioLan->isChecked();
    // Each field with its label: shown and enabled in its own mode only.
    constexpr int kSerialFields[] = {IDC_COM_PORT, IDC_COM_PORT_LABEL, IDC_BAUD, IDC_BAUD_LABEL};
    constexpr int kLanFields[] = {IDC_HOST, IDC_HOST_LABEL, IDC_PORT, IDC_PORT_LABEL};
    constexpr int kCommonFields[] = {IDC_ADDRESS, IDC_ADDRESS_LABEL, IDC_SERIAL, IDC_LAN, IDC_LINK_GROUP};
    const auto set = [this](std::span<const int> ids, bool shown, bool enabled) {
        for (int id : ids)
            if (QWidget* control = FindControl(this, id)) {
                control->setVisible(shown);
                control->setEnabled(enabled);
            }
    };
    set(kSerialFields, !lan, enable && !lan);
    set(kLanFields, lan, enable && lan);
    set(kCommonFields, true, enable);
}

std::string CDlg_Init_GetOrderNumber::SelectedComPort() const {
    return m_comboComPort->currentIndex() < 0 ? std::string() : m_comboComPort->currentText().toStdString();
}

void CDlg_Init_GetOrderNumber::ShowBaudRate(int rate) {
    const QString text = QString::number(rate);
    if (m_comboBaud->findText(text) < 0) m_comboBaud->addItem(text);
    m_comboBaud->setCurrentIndex(m_comboBaud->findText(text));
}

void CDlg_Init_GetOrderNumber::OnAddressChange() {
    if (!m_bInitialised) return;
    const std::string text = m_editAddress->text().toStdString();
    const int value = text.empty() ? 1 : std::clamp(DecimalValue(text), 1, 16);
    if (text != std::to_string(value)) {
        m_editAddress->setText(QString::number(value));  // comes back here with the value shown
        return;
    }
    main_.m_nCardAddress = value;
    if (auto* edit = ControlAs<QLineEdit>(&main_, IDC_ADDRESS_EDIT)) edit->setText(QString::number(value));
    wizard_.RunVerification();
}

void CDlg_Init_GetOrderNumber::OnComPortChange() {
    if (!m_bInitialised) return;
    const std::string port = SelectedComPort();
    if (port == main_.m_strComPort) return;
    main_.m_strComPort = port;
    if (auto* combo = ControlAs<QComboBox>(&main_, IDC_PORT_COMBO))
        combo->setCurrentIndex(combo->findText(QString::fromStdString(port)));
    wizard_.RunVerification();
}

void CDlg_Init_GetOrderNumber::OnBaudChange() {
    if (!m_bInitialised || m_comboBaud->currentIndex() < 0) return;
    // The rate picked is the one tried first; the search goes on through the list from it.
    main_.m_nBaudRate = DecimalValue(m_comboBaud->currentText().toStdString());
    wizard_.RunVerification();
}

void CDlg_Init_GetOrderNumber::OnModeChange() {
    if (!m_bInitialised) return;
    main_.m_nCommMode = m_radioLan->isChecked() ? 1 : 0;
    EnableModeControls(true);
}

void CDlg_Init_GetOrderNumber::OnHostChange() {
    if (!m_bInitialised) return;
    main_.m_strIpAddress = m_editHost->text().toStdString();
    if (auto* edit = ControlAs<QLineEdit>(&main_, IDC_HOST_EDIT)) edit->setText(m_editHost->text());
}

void CDlg_Init_GetOrderNumber::OnPortChange() {
    if (!m_bInitialised) return;
    const std::string text = m_editPort->text().toStdString();
    int value = DecimalValue(text);
    if (text.empty() || value < 1) value = kInitDefaultIpPort;
    if (value > 65535) value = 65535;
    if (text != std::to_string(value)) {
        m_editPort->setText(QString::number(value));
        return;
    }
    main_.m_nIpPort = value;
    if (auto* edit = ControlAs<QLineEdit>(&main_, IDC_IP_PORT_EDIT)) edit->setText(QString::number(value));
}

void CDlg_Init_GetOrderNumber::paintEvent(QPaintEvent*) { PaintPageBrush(this); }

// ---- page 190 ---------------------------------------------------------------------------

CDlg_Init_SendIniParam::CDlg_Init_SendIniParam(CCorvalinderDlg& main) : main_(main) {
    SetTemplateFont(this);
    CreateTemplateControls(this, {kTemplateId, 316, 160, kSendIniParamTemplate});
    m_editPath = ControlAs<QLineEdit>(this, IDC_PATH);
    ColourControls(this, 0x000080, 0x400080, IDC_PROMPT, 0xFFFF00);
    if (auto* browse = ControlAs<QPushButton>(this, IDC_BROWSE))
        connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    configtool::ApplyLanguageToDialog(main_.m_language, this, kTemplateId);
}

std::string CDlg_Init_SendIniParam::Path() const { return m_editPath->text().toStdString(); }

void CDlg_Init_SendIniParam::OnBrowse() {
    FileDialogRequest request;
    request.filter = "Ini Files (*.ini)|*.ini|Bin Files (*.bin)|*.bin||";
    request.defaultExtension = "ini";
    const FileDialogResult chosen = ShowFileDialog(this, request);
    if (chosen.accepted && !chosen.files.empty()) m_editPath->setText(QString::fromStdString(chosen.files.front()));
}

void CDlg_Init_SendIniParam::paintEvent(QPaintEvent*) { PaintPageBrush(this); }

// ---- the wizard -------------------------------------------------------------------------

CDlg_Init::CDlg_Init(CCorvalinderDlg& main, FirmwareNumbers& firmware, QWidget* parent)
    : QDialog(parent), main_(main), firmware_(firmware) {
    SetTemplateFont(this);
    setWindowIcon(ProgramIcon());
    setWindowTitle(QStringLiteral("Corvalinder"));
    CreateTemplateControls(this, {kTemplateId, 316, 206, kWizardTemplate});
    status_ = ControlAs<QLabel>(this, IDC_STATUS);
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(0xFF00FF));
    status_->setPalette(palette);
    next_ = ControlAs<QPushButton>(this, IDC_NEXT);
    prev_ = ControlAs<QPushButton>(this, IDC_PREV);
    abort_ = ControlAs<QPushButton>(this, IDC_ABORT);
    connect(next_, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(prev_, &QPushButton::clicked, this, [this] { OnPrev(); });
    connect(abort_, &QPushButton::clicked, this, [this] { OnAbort(); });
    SwallowEnterAndEscape(this);

    m_pageGetOrderNumber = new CDlg_Init_GetOrderNumber(*this, main_);
    m_pageSendIniParam = new CDlg_Init_SendIniParam(main_);
    m_pageSendIniParam->setParent(this);
    for (QWidget* page : {static_cast<QWidget*>(m_pageGetOrderNumber), static_cast<QWidget*>(m_pageSendIniParam)}) {
        page->move(0, 0);
        page->hide();
    }
    configtool::ApplyLanguageToDialog(main_.m_language, this, kTemplateId);
    if (auto* version = ControlAs<QLabel>(this, IDC_VERSION))
        version->setText(QString::fromStdString(main_.GetStringTableText(203)));
    m_pageGetOrderNumber->OnInitDialog();
    prev_->hide();
    ShowStep(m_nStep);
}

CDlg_Init::~CDlg_Init() = default;

void CDlg_Init::SetEndDelayMs(int ms) { g_endDelayMs = ms; }

void CDlg_Init::SetStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void CDlg_Init::SetStatusString(int id) { SetStatus(main_.GetStringTableText(id)); }

std::string CDlg_Init::StatusText() const { return status_->text().toStdString(); }

void CDlg_Init::ShowStep(int step) {
    m_pageGetOrderNumber->setVisible(step == kVerification);
    m_pageSendIniParam->setVisible(step == kInitialisation);
    SetStatusString(step == kVerification ? 334 : 335);
}

void CDlg_Init::OnNext() {
    if (m_nStep == kVerification)
        RunVerification();
    else
        RunInitialisation();
}

void CDlg_Init::OnPrev() {
    m_nStep = kVerification;
    ShowStep(m_nStep);
    prev_->hide();
    next_->show();
    next_->setEnabled(true);
    m_pageGetOrderNumber->EnableModeControls(true);
    SetStatus("");
}

void CDlg_Init::OnAbort() {
    main_.m_wndCardControl.StopCom();
    main_.m_wndCardControl.UnsetIPAddress();
    m_bAbort = 1;
    // A running probe stops at its next test and says how it ended; otherwise the wizard
    // says what Abort did.
    if (!verifying_) SetStatus(kLinkClosed);
}

void CDlg_Init::closeEvent(QCloseEvent* event) {
    OnAbort();
    // A verification that is still running may not end the wizard with OK any more.
    closed_ = true;
    QDialog::closeEvent(event);
}

int16_t CDlg_Init::OpenLink(int baudRate) {
    CDCorvalinderST_MQ04& card = main_.m_wndCardControl;
    if (main_.m_nCommMode == 1)
        return card.SetIPAddress(main_.m_strIpAddress, static_cast<int16_t>(main_.m_nIpPort));
    card.StopCom();
    return card.StartCom(static_cast<int16_t>(main_.ComPortNumber()), baudRate);
}

void CDlg_Init::Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CDlg_Init::EndWithOk() {
    Pause(g_endDelayMs);
    if (!closed_) accept();
}

void CDlg_Init::FailVerification() { ShowVerificationFailure(331); }

void CDlg_Init::ShowVerificationFailure(int statusId) {
    m_pageGetOrderNumber->EnableModeControls(true);
    next_->show();
    next_->setEnabled(true);
    prev_->hide();
    SetStatusString(statusId);
}

void CDlg_Init::RunVerification() {
    // A change of address or port while the card is being asked stops the running pass
    // and starts another.
    if (verifying_) {
        verifyAgain_ = true;
        m_bAbort = 1;
        return;
    }
    const QScopedValueRollback verifying(verifying_, true);
    // A pass that an exception ends fails as one the card did not answer.
    RunStep(&CDlg_Init::VerifyPasses, &CDlg_Init::FailVerification);
}

void CDlg_Init::RunStep(void (CDlg_Init::*step)(), void (CDlg_Init::*fail)()) {
    // The controls come back for another try, and the exception goes on to the program's box.
    try {
        (this->*step)();
    } catch (...) {
        if (!closed_) (this->*fail)();
        throw;
    }
}

void CDlg_Init::VerifyPasses() {
    do {
        verifyAgain_ = false;
        // An Abort pressed before this pass (outside a probe, or after the last one's tries)
        // is not this pass's.
        m_bAbort = 0;
        if (closed_) break;
        CDCorvalinderST_MQ04& card = main_.m_wndCardControl;
        CDlg_Init_GetOrderNumber& page = *m_pageGetOrderNumber;
        main_.m_nCommMode = page.m_radioLan->isChecked() ? 1 : 0;
        if (main_.m_nCommMode == 0 && page.SelectedComPort().empty()) {
            SetStatusString(356);
            page.EnableModeControls(true);
            prev_->hide();
            next_->show();
            next_->setEnabled(true);
            break;
        }
        prev_->hide();
        next_->show();
        next_->setEnabled(false);
        page.EnableModeControls(false);
        std::array<bool, kBaudRateCount> tried{};
        int rate = main_.m_nBaudRate;
        std::optional<ShortSerialTimeout> shortTimeout(std::in_place, card);

        // Every rate of the list once, and first the current one when the list lacks it.
        bool listed = std::any_of(std::begin(kBaudRates), std::end(kBaudRates),
                                  [rate](const char* listedRate) { return DecimalValue(listedRate) == rate; });
        size_t attempts = kBaudRateCount + (listed ? 0 : 1);
        size_t attempt = 0;
        int16_t firmwareStatus = 0;
        // Whether a request went out on an opened link: only then did the card fail to answer.
        bool asked = false;
        // In LAN mode the card's lock, from the pass's first request to its last: no other
        // program's requests come between them.
        std::optional<CardLock> cardLock;
        for (;;) {
            if (OpenLink(rate) == 0) {
                if (main_.m_nCommMode == 0 && !listed) {
                    // A rate the port does not take is no setting: the list's rates follow.
                    listed = true;
                    --attempts;
                    rate = DecimalValue(kBaudRates[0]);
                    continue;
                }
                break;
            }
            ++attempt;
            if (main_.m_nCommMode == 0) {
                page.ShowBaudRate(rate);
                // Which rate is being tried, of how many: a silent card takes a while.
                SetStatus(main_.GetStringTableText(360) + " (" + std::to_string(rate) + " baud, " +
                          std::to_string(attempt) + " of " + std::to_string(attempts) + ")");
            } else {
                SetStatusString(360);
            }
            if (OpenLink(rate) == 0) {
                SetStatusString(338);
            } else if (main_.m_nCommMode == 1 && !cardLock.emplace(card.LanHost(), card.LanPort()).Held()) {
                SetStatus(cardLock->Refusal());
            } else {
                std::array<uint8_t, 1024> reply{};
                uint16_t count = 0;
                asked = true;
                firmwareStatus = card.ReadFirmwareVersion(main_.m_nCardAddress, reply.data(), reply.size(), &count);
                if (firmwareStatus > 0) {
                    firmware_ = ParseFirmwareNumbers(
                        std::string_view(reinterpret_cast<const char*>(reply.data()), count));
                    main_.m_nBaudRate = rate;
                    break;
                }
            }
            if (main_.m_nCommMode == 1) break;  // one attempt over the LAN
            for (size_t i = 0; i < kBaudRateCount; ++i)
                if (DecimalValue(kBaudRates[i]) == rate) tried[i] = true;
            const auto untried = std::find(tried.begin(), tried.end(), false);
            if (untried == tried.end()) break;
            rate = DecimalValue(kBaudRates[untried - tried.begin()]);
            if (m_bAbort) {
                m_bAbort = 0;
                break;
            }
        }
        shortTimeout.reset();
        if (closed_) break;
        if (firmwareStatus != 1) {
            // A card that was never asked did not fail to answer: a link that did not open
            // says so.
            ShowVerificationFailure(asked ? 331 : 338);
            // The card was another program's: that is what to say.
            if (cardLock && !cardLock->Held()) SetStatus(cardLock->Refusal());
            continue;
        }

        SetStatusString(328);
        const int32_t address = main_.m_nCardAddress;
        std::array<uint8_t, 4> version{};
        const int16_t versionStatus = card.GetCommProtocolVersion(address, version.data(), 4);
        // Into a scratch image: the tool's image takes the card's only when every block
        // arrived, so that a card lost halfway leaves none of its bytes to be sent elsewhere.
        ConfigMemoryImage scratch{};
        uint16_t blockLength = 0;
        int16_t blockStatus = card.ReadMemSystemConfigureParam(address, scratch.data(), kBaseBlockSize, &blockLength);
        // A block cut short is no block: its missing bytes would stay zeros in the image.
        if (blockStatus == 1 && blockLength != kBaseBlockSize) blockStatus = -1;
        // A block without its marker (status 3) still lets the areas be read for the
        // initialisation; any other failure makes them pointless.
        bool areasRead = blockStatus == 1 || blockStatus == 3;
        for (const auto& [start, length] : kImageAreas) {
            if (!areasRead) break;
            uint16_t count = 0;
            areasRead =
                card.ReadMemSystemConfigParamExtra(address, start, length, scratch.data() + start, &count) == 1 &&
                count == length;
        }
        cardLock.reset();
        if (blockStatus == 1 && versionStatus == 1 && areasRead) {
            main_.m_ConfigImage = scratch;
            main_.UpdatePositionTableValid();
            main_.m_nProtocolVersion = version;
            main_.m_bConfigRead = 1;
            main_.m_bPagesOfOtherCard = 0;
            SetStatusString(329);
            main_.SetStatusString(212);
            if (main_.m_bStartingUp == 0) main_.ApplyConfigToPages();
            main_.UpdateConnectionModeControls();
            if (main_.m_nCommMode == 0) card.StopCom();
            EndWithOk();
        } else if (blockStatus == 3) {
            // The card sent no base block; its areas, when all arrived, become the tool's once
            // the card has taken a file (until then the tool's image stays as it was).
            cardAreas_ = areasRead ? std::optional<ConfigMemoryImage>(scratch) : std::nullopt;
            cardVersion_ = versionStatus == 1 ? version : std::array<uint8_t, 4>{};
            SetStatusString(330);
            m_nStep = kInitialisation;
            ShowStep(m_nStep);
            prev_->show();
            prev_->setEnabled(true);
            next_->show();
            next_->setEnabled(true);
        } else {
            FailVerification();
        }
    } while (verifyAgain_);
}

void CDlg_Init::FailSend() {
    prev_->show();
    next_->show();
    next_->setEnabled(true);
    SetStatus(kSendFailed);
}

void CDlg_Init::RunInitialisation() {
    // A send that an exception ends fails as one the card did not take.
    RunStep(&CDlg_Init::SendInitialisationFile, &CDlg_Init::FailSend);
}

void CDlg_Init::SendInitialisationFile() {
    const std::string path = m_pageSendIniParam->Path();
    if (path.empty()) {
        MessageBox(this, main_.GetStringTableText(336), "", MB_OK);
        return;
    }
    CDCorvalinderST_MQ04& card = main_.m_wndCardControl;
    // A .bin image by its extension; anything else is a parameter INI file.
    const bool bin = HasBinExtension(path);
    ConfigMemoryImage image{};
    // The file's record: fields the file does not carry keep the record's values. It becomes
    // the record only once the card has taken it.
    cardparams::SystemConfigureParam fileRecord = main_.m_Config.param;
    // The protocol version is the card's own (its firmware speaks it), not a setting a file
    // may change: when the card told it, its bytes stay.
    const bool cardVersionKnown = cardVersion_[0] != 0;
    if (!bin) {
        if (card.TransferINIToStandard(path, &fileRecord) < 1) {
            MessageBox(this, main_.GetStringTableText(231) + UnreadableFileLine(path), "", MB_OK);
            return;
        }
        // The record holds each number cut to its field's type and the reader's default for
        // each key the file lacks: the file's own values tell whether it was made for a card.
        const cardparams::ProtocolVersion protocol =
            cardVersionKnown ? cardparams::ProtocolVersion::FromBytes(cardVersion_.data()) : cardparams::ProtocolVersion{};
        const std::vector<std::string> problems = IniFileProblems(path, protocol);
        if (!problems.empty()) {
            MessageBox(this, main_.GetStringTableText(231) + "\n" + ProblemLines(problems), "", MB_OK);
            return;
        }
        if (cardVersionKnown) std::copy(cardVersion_.begin(), cardVersion_.end(), fileRecord.ProtocolVersionNumber);
    } else {
        // A cut file would be saved to the card padded with zeros.
        if (const std::string refused = ReadImportedBinFile(path, image); !refused.empty()) {
            MessageBox(this, std::string(kInitInvalidBinFile) + "\n" + refused, "", MB_OK);
            return;
        }
        const std::vector<std::string> problems = CardImageProblems(image);
        if (!problems.empty()) {
            MessageBox(this, std::string(kInitInvalidBinFile) + "\n" + ProblemLines(problems), "", MB_OK);
            return;
        }
        if (cardVersionKnown) std::copy(cardVersion_.begin(), cardVersion_.end(), image.begin() + kProtocolVersionStart);
    }
    prev_->hide();
    next_->show();
    next_->setEnabled(false);
    SetStatus(kSendingFile);
    // In LAN mode the card's lock from the write to the save: no other program's requests
    // come between them.
    std::optional<CardLock> cardLock;
    const bool opened = OpenLink(main_.m_nBaudRate) != 0;
    if (!opened || (main_.m_nCommMode == 1 && !cardLock.emplace(card.LanHost(), card.LanPort()).Held())) {
        if (opened)
            SetStatus(cardLock->Refusal());
        else
            SetStatusString(339);
        prev_->show();
        next_->show();
        next_->setEnabled(true);
        return;
    }
    const int32_t address = main_.m_nCardAddress;
    int16_t sent = bin ? card.SetSystemConfigureParamExtra(address, 0, static_cast<int16_t>(kConfigImageSize),
                                                           image.data())
                       : card.SetSystemConfigureParamEx(address, &fileRecord);
    const int16_t saved = sent == 0 ? card.SaveSystemConfigureParam(address) : -1;
    cardLock.reset();
    if (sent == 0 && saved == 0) {
        // The tool's image now holds what the card holds, so that the pages show the file's
        // parameters and a later send does not write the old ones back.
        if (bin) {
            main_.m_ConfigImage = image;
        } else {
            // An INI file gives the base block only: the areas are the card's as read, or
            // the tool's image keeps what it held (another card's, or nothing read yet).
            if (cardAreas_)
                std::copy(cardAreas_->begin() + kBaseBlockSize, cardAreas_->end(),
                          main_.m_ConfigImage.begin() + kBaseBlockSize);
            main_.m_Config.param = fileRecord;
            const cardparams::ProtocolVersion protocol =
                cardVersion_[0] ? cardparams::ProtocolVersion::FromBytes(cardVersion_.data())
                                : cardparams::ProtocolVersion{};
            cardparams::PackRawParamBlock(main_.m_ConfigImage.data(), &main_.m_Config.param, protocol);
        }
        // The file also set the card's protocol version bytes; the next extended send
        // writes m_nProtocolVersion, so it must not keep zeros or the previous card's.
        std::copy_n(main_.m_ConfigImage.begin() + kProtocolVersionStart, main_.m_nProtocolVersion.size(),
                    main_.m_nProtocolVersion.begin());
        // The pages are the card's only when they hold every area it has: a BIN file wrote
        // them all; after an INI file, only when the card gave them. Otherwise no change is
        // sent until a read gets them, for the areas would be written from the image; only
        // the base block, the file's, may go.
        const bool pagesOfCard = bin || cardAreas_.has_value();
        main_.m_bPagesOfOtherCard = pagesOfCard ? 0 : MainDialogState::kBaseBlockOfCard;
        // After start-up (Change Transmitting Card) the pages still show the previous
        // card: they take the new card's parameters as after a verification.
        if (main_.m_bStartingUp == 0) main_.ApplyConfigToPages();
        SetStatusString(332);
        main_.SetStatusText(pagesOfCard ? std::string(kSentToCard)
                                        : std::string(kSentToCard) + " " + main_.PagesOfOtherCardText());
        if (main_.m_nCommMode == 0) card.StopCom();
        EndWithOk();
        return;
    }
    FailSend();
}

}  // namespace configtool
