// The main dialog's commands and messages: skin buttons, connection controls, the frame
// menu, the depict-table worker's requests, the timer, closing and the idle pass.
#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <span>
#include <utility>

#include "configtool/controls/png_button.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/base_block_write.h"
#include "configtool/shell/about_dlg.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "platform/core/text.h"
#include "platform/ui/application.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int kDefaultIpPort = 8055;

// The HOME view's template controls (the hidden baud controls 1004, 1005 and 1008 are not
// among them).
constexpr int kHomeControls[] = {1000, 1001, 1002, 1003, 1006, 1007, 1009, 1010, 1011, 1012, 1013, 1014};
constexpr int kHomeButtons[] = {IDC_MODE_SERIAL, IDC_MODE_LAN, IDC_CHANGE_CARD};
constexpr int kSerialControls[] = {1001, 1002, 1006, 1003, 1000, 1007, 1005, 1004, 1008};
constexpr int kLanOnlyControls[] = {1009, 1010, 1013, 1011, 1012, 1014};
constexpr int kSerialOnlyControls[] = {1003, 1000, 1007, 1005, 1004, 1008};
constexpr int kLanControls[] = {1001, 1002, 1006, 1009, 1010, 1013, 1011, 1012, 1014};
constexpr int kHintControls[] = {1007, 1008, 1013, 1014};

// The corrected value goes back into the edit, whose change handler then stores it.
void WriteBack(QLineEdit* edit, int value) { edit->setText(QString::number(value)); }

}  // namespace

void CCorvalinderDlg::ConnectControls() {
    connect(portCombo_, &QComboBox::activated, this, [this] { OnComPortChange(); });
    connect(baudCombo_, &QComboBox::activated, this, [this] { OnBaudChange(); });
    connect(languageCombo_, &QComboBox::activated, this, [this] { OnLanguageChange(); });
    connect(addressEdit_, &QLineEdit::textChanged, this, [this] { OnAddressChange(); });
    connect(ipPortEdit_, &QLineEdit::textChanged, this, [this] { OnIpPortChange(); });
    connect(hostEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_strIpAddress = text.toStdString(); });
    connect(moduleCodeEdit_, &QLineEdit::textChanged, this, [this] { OnModuleCodeChange(); });
    if (auto* check = qobject_cast<QCheckBox*>(FindControl(this, IDC_AUTO_CONNECT)))
        connect(check, &QCheckBox::toggled, this, [this](bool on) { m_bAutoConnect = on ? 1 : 0; });
    // WM_KICKIDLE: the loop is about to wait for input.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { ScheduleIdlePass(); });
}

LRESULT CCorvalinderDlg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                ShowAbout();
                return 0;
            }
            break;
        case WM_PNGBUTTON_DOWN: OnPngButtonDown(static_cast<int>(wParam)); return 0;
        case WM_PNGBUTTON_CLICK: OnPngButtonClick(static_cast<int>(wParam)); return 0;
        case WM_REQ_SETUP_WIZARD:
            return m_wndCardControl.SetupWizard(m_nCardAddress, 4, static_cast<int16_t>(wParam), 0);
        case WM_REQ_START_COM:
            return m_wndCardControl.StartCom(static_cast<int16_t>(ComPortNumber()), m_nBaudRate);
        case WM_REQ_STOP_COM: m_wndCardControl.StopCom(); return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case ID_MENU_OPEN_BIN: OnImportBin(); return 0;
                case ID_MENU_SAVE_BIN: OnExportBin(); return 0;
                case ID_MENU_CANCEL_COMMUNICATION: OnCancelCommunication(); return 0;
                case ID_MENU_ABOUT: ShowAbout(); return 0;
                default: return 0;
            }
        // The port is closed when the close goes on (reject): not under a running operation.
        case WM_CLOSE: break;
        case WM_TIMER:
            if (wParam == 1) KillTimer(Handle(), 1);
            return 0;
        case WM_KICKIDLE: OnKickIdle(); return 0;
        default: break;
    }
    return CCustomDlg::WndProc(message, wParam, lParam);
}

void CCorvalinderDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CCorvalinderDlg::OnPngButtonDown(int id) {
    // The address goes the way of every change of target.
    OnAddressChange();
    m_strIpAddress = hostEdit_->text().toStdString();
    m_nIpPort = DecimalValue(ipPortEdit_->text().toStdString());
    switch (id) {
        case IDC_TAB_HOME:
            if (m_nCurrentTab != 0) {
                m_nCurrentTab = 0;
                UpdateTabView();
                UpdateConnectionModeControls();
                ReloadLanguageTexts(m_language.CurrentLanguageName());
                SetTimer(Handle(), 1, 20);
            }
            break;
        case IDC_TAB_BASIC:
            if (m_nCurrentTab != 1 && m_nCommMode != 2) {
                m_nCurrentTab = 1;
                UpdateTabView();
                UpdateConnectionModeControls();
                ReloadLanguageTexts(m_language.CurrentLanguageName());
                if (basicPage_) basicPage_->show();
                if (pages_) pages_->OnBasicTabShown();
            }
            break;
        case IDC_TAB_ADVANCED:
            if (m_nCurrentTab != 2 && m_nCommMode != 2) {
                m_nCurrentTab = 2;
                UpdateTabView();
                ReloadLanguageTexts(m_language.CurrentLanguageName());
                if (advancedPage_) advancedPage_->show();
                if (pages_) pages_->OnAdvancedTabShown();
            }
            break;
        case IDC_MODE_SERIAL:
        case IDC_MODE_LAN: {
            TargetRequest target = RequestedTarget();
            const int mode = id == IDC_MODE_SERIAL ? 0 : 1;
            if (target.commMode != mode) {
                target.commMode = mode;
                RequestTarget(target);
            }
            break;
        }
        default: break;
    }
    if (id == IDC_TAB_HOME || id == IDC_TAB_BASIC || id == IDC_TAB_ADVANCED) {
        if (basicPage_ && m_nCurrentTab != 1) basicPage_->hide();
        if (advancedPage_ && m_nCurrentTab != 2) advancedPage_->hide();
    }
    update();
}

void CCorvalinderDlg::OnPngButtonClick(int id) {
    switch (id) {
        case IDC_CHANGE_CARD: {
            bool changed = false;
            {
                // The wizard opens and closes the link itself: a card operation of its own,
                // never one under another.
                const CardOperation operation(*this);
                if (!operation.Taken()) {
                    SetStatusString(224);
                    break;
                }
                const QScopedValueRollback running(cardChangeRunning_, true);
                changed = RunStartupWizard() == platform::IDOK;
            }
            // The wizard read the card or initialised it, and marked whether the pages now
            // hold every area of it.
            if (changed) break;
            // An aborted or closed wizard drops the link; a LAN link is the dialog's own and
            // stays shown as connected, so it is opened again (a serial port opens per request).
            if (m_nCommMode == 1) m_wndCardControl.SetIPAddress(m_strIpAddress, static_cast<int16_t>(m_nIpPort));
            // The wizard may have left the link on another card, read in part or not at all.
            OnLinkTargetChanged();
            break;
        }
        case IDC_MODULE_SELECTOR: OpenModuleSelector(); break;
        case IDC_PIXEL_SPACING_SELECTOR: OpenPixelSpacingSelector(); break;
        default: break;
    }
}

void CCorvalinderDlg::UpdateTabView() {
    for (int id : {IDC_TAB_HOME, IDC_TAB_BASIC, IDC_TAB_ADVANCED})
        if (CPngButton* tab = SkinButton(id)) {
            tab->m_bPressed = id - IDC_TAB_HOME == m_nCurrentTab;
            tab->Invalidate();
        }
    ShowHomeControls(m_nCurrentTab == 0);
    for (int id : {1016, IDC_MODULE_CODE_EDIT})
        if (QWidget* control = FindControl(this, id)) control->hide();
}

void CCorvalinderDlg::ShowHomeControls(bool show) {
    for (int id : kHomeControls)
        if (QWidget* control = FindControl(this, id)) control->setVisible(show);
    for (int id : kHomeButtons)
        if (CPngButton* button = SkinButton(id)) button->setVisible(show);
    for (int id : {IDC_PIXEL_SPACING_SELECTOR, IDC_MODULE_SELECTOR})
        if (CPngButton* button = SkinButton(id)) button->setVisible(show && m_bDisplayAdvanced == 1);
}

void CCorvalinderDlg::UpdateConnectionModeControls() {
    if (CPngButton* serial = SkinButton(IDC_MODE_SERIAL)) {
        serial->m_bPressed = m_nCommMode == 0;
        serial->Invalidate();
    }
    if (CPngButton* lan = SkinButton(IDC_MODE_LAN)) {
        lan->m_bPressed = m_nCommMode == 1;
        lan->Invalidate();
    }
    for (int id : kHintControls)
        if (QWidget* control = FindControl(this, id)) control->hide();
    if (m_nCommMode != 0 && m_nCommMode != 1) return;
    const auto enable = [this](std::span<const int> ids, bool on) {
        for (int id : ids)
            if (QWidget* control = FindControl(this, id)) control->setEnabled(on);
    };
    if (m_nCommMode == 0) {
        enable(kSerialControls, true);
        enable(kLanOnlyControls, false);
    } else {
        enable(kLanControls, true);
        enable(kSerialOnlyControls, false);
    }
    constexpr int kModuleCodeControls[] = {1016, IDC_MODULE_CODE_EDIT};
    enable(kModuleCodeControls, true);
    for (int id : {IDC_PIXEL_SPACING_SELECTOR, IDC_MODULE_SELECTOR})
        if (CPngButton* button = SkinButton(id)) {
            button->LoadModuleSelectionImages(SkinFolder());
            button->setEnabled(true);
        }
    if (sampleWindow_) sampleWindow_->Show();
}

void CCorvalinderDlg::OnComPortChange() {
    TargetRequest target = RequestedTarget();
    target.comPort = portCombo_->currentText().toStdString();
    // The same port chosen again opens it again (a port that was busy may be free now).
    target.reopenPort = true;
    RequestTarget(target, 358);
}

void CCorvalinderDlg::OnBaudChange() {
    if (baudCombo_->currentIndex() < 0) return;
    m_nBaudRate = DecimalValue(baudCombo_->currentText().toStdString());
}

void CCorvalinderDlg::OnAddressChange() {
    const std::string text = addressEdit_->text().toStdString();
    if (text.empty()) {
        WriteBack(addressEdit_, 1);
        return;
    }
    const int value = DecimalValue(text);
    const int clamped = std::clamp(value, 1, 16);
    if (clamped != value) {
        WriteBack(addressEdit_, clamped);
        return;
    }
    TargetRequest target = RequestedTarget();
    if (clamped == target.address) return;
    target.address = clamped;
    RequestTarget(target);
}

void CCorvalinderDlg::OnIpPortChange() {
    const std::string text = ipPortEdit_->text().toStdString();
    if (text.empty()) {
        WriteBack(ipPortEdit_, kDefaultIpPort);
        return;
    }
    const int value = DecimalValue(text);
    if (value > 65535 || value < 1) {
        WriteBack(ipPortEdit_, value > 65535 ? 65535 : kDefaultIpPort);
        return;
    }
    m_nIpPort = value;
}

void CCorvalinderDlg::OnCancelCommunication() {
    m_bCancelRequested = 1;
    m_wndCardControl.CancelCommunication(m_nCardAddress);
}

bool CCorvalinderDlg::IdlePassMayRun() const { return m_bBusy == 0 && !closeQuestionOpen_ && !destroyed_; }

void CCorvalinderDlg::ScheduleIdlePass() {
    const bool work = m_bSendPending == 1 || m_bBaseWritePending == 1 || targetReadPending_ || heldTarget_ ||
                      (closeAfterOperation_ && !FileJobRunning());
    // A pass that could start nothing would only wake the loop again: the loop waits for the
    // operation or the question to end, and asks again then.
    if (idlePassQueued_ || !work || !IdlePassMayRun() || QThread::currentThread() != thread()) return;
    idlePassQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        idlePassQueued_ = false;
        OnKickIdle();
    });
}

CCorvalinderDlg::TargetRequest CCorvalinderDlg::RequestedTarget() const {
    if (heldTarget_) return *heldTarget_;
    return {m_nCardAddress, m_strComPort, m_nCommMode};
}

void CCorvalinderDlg::RequestTarget(TargetRequest target, int doneText) {
    // A request made on top of a held one replaces it.
    if (heldTarget_) {
        target.reopenPort |= heldTarget_->reopenPort;
        heldTarget_.reset();
    }
    // The settings taking their values at start-up: the start-up wizard reads the target.
    if (m_bStartingUp == 1) {
        ApplyTarget(target);
        return;
    }
    if (m_bBusy == 0) {
        ApplyTarget(target);
        OnLinkTargetChanged(doneText);
        return;
    }
    // The running operation keeps its link and card; what it brings back is not taken.
    heldTarget_ = target;
    MarkTargetChanged();
    targetReadDoneText_ = doneText;
    targetReadPending_ = !cardChangeRunning_;
    SetStatusText(kTargetChangeHeld);
}

void CCorvalinderDlg::ApplyTarget(const TargetRequest& target) {
    const bool modeMoves = target.commMode != m_nCommMode;
    const bool portMoves = target.comPort != m_strComPort || target.reopenPort;
    m_nCardAddress = target.address;
    m_strComPort = target.comPort;
    if (modeMoves) {
        m_nCommMode = target.commMode;
        if (m_nCommMode == 0)
            m_wndCardControl.StartCom(static_cast<int16_t>(ComPortNumber()), m_nBaudRate);
        else
            m_wndCardControl.SetIPAddress(m_strIpAddress, static_cast<int16_t>(m_nIpPort));
        m_bDeviceConnected = 0;
        UpdateConnectionModeControls();
    } else if (portMoves) {
        m_wndCardControl.StopCom();
        const int16_t opened = m_wndCardControl.StartCom(static_cast<int16_t>(ComPortNumber()), m_nBaudRate);
        SetStatusString(opened == 0 ? 339 : 358);
    }
}

void CCorvalinderDlg::OnLinkTargetChanged(int doneText) {
    // The start-up wizard reads the target itself.
    if (m_bStartingUp == 1) return;
    // Until the new target is read, the pages hold the previous card's parameters.
    MarkTargetChanged();
    // Change Transmitting Card reads it when its wizard ends.
    if (cardChangeRunning_) return;
    targetReadDoneText_ = doneText;
    ReadFromNewTarget();
}

bool CCorvalinderDlg::ReadFromNewTarget() {
    const CardOperation operation(*this);
    if (!operation.Taken()) {
        targetReadPending_ = true;
        return false;
    }
    targetReadPending_ = false;
    SetStatusString(211);
    // Into a copy: the tool's image and pages change only when the whole image arrived.
    ConfigMemoryImage image = m_ConfigImage;
    const TransactionLink link(*this, operation.Target());
    const bool opened = link.Opened();
    const bool read = opened && ReadWholeImage(image, operation.Target());
    // Another change of target came meanwhile: its own read follows.
    if (!TargetUnchanged(operation.Target())) return false;
    if (read) {
        TakeCardImage(image);
        IdentifyModule();
        LoadPagesFromRecord();
        // A change that waited for a send was made on the previous card's pages, and a Send
        // To LED pressed meanwhile was meant for them: the user is told it was not sent.
        const bool sendDropped = std::exchange(m_nHeldSendToLed, 0) != 0;
        const bool changeDropped = (std::exchange(m_bSendPending, 0) | std::exchange(m_bBaseWritePending, 0)) != 0;
        const char* dropped = sendDropped ? kHeldSendNotSent : changeDropped ? kHeldChangeNotSent : nullptr;
        SetStatusText(m_language.GetStringTableText(targetReadDoneText_) + (dropped ? std::string(" ") + dropped : ""));
    } else if (opened || operation.Target().commMode == 0) {
        SayReadFailed(opened ? 213 : 339);
    } else {
        SayReadFailed(link.Refusal());
    }
    if (!heldSendOnPreviousCard_.empty())
        SetStatusText(StatusText() + " " + kHeldChangeWentToPreviousCard + " " +
                      std::exchange(heldSendOnPreviousCard_, {}));
    return read;
}

void CCorvalinderDlg::OnKickIdle() {
    // A later idle pass tries again; nothing starts while a question of closing is open.
    if (!IdlePassMayRun()) return;
    // A close that waits for an operation asks first once it has ended: what is held is sent
    // only if the user says so.
    if (closeAfterOperation_) {
        if (!FileJobRunning()) reject();
        return;
    }
    if (heldTarget_) {
        ApplyTarget(*heldTarget_);
        heldTarget_.reset();
    }
    if (targetReadPending_) ReadFromNewTarget();
    SendHeldChanges();
}

void CCorvalinderDlg::SendHeldChanges() {
    // Each held change is an operation of its own: a close asked for while one runs asks once
    // it has ended, and what is still held goes only if the user says so. Each is taken once,
    // as the pending change below: a write the pages may not make (they show another card) is
    // not held again, or every later pass would try it at once and the loop never wait.
    if (m_bBaseWritePending == 1 && !closeAfterOperation_) {
        m_bBaseWritePending = 0;
        WriteBaseBlockNow(*this);
    }
    // A Send To LED that met a running operation is pressed again: an explicit send, which
    // writes whatever "SendChangedImediately" says. The container's stores every page, so a
    // change held meanwhile goes with it.
    if (m_nHeldSendToLed != 0 && m_bBusy == 0 && !closeAfterOperation_) {
        const int held = std::exchange(m_nHeldSendToLed, 0);
        if (held & kUnsentAdvancedPages) m_bSendPending = 0;
        if (pages_) RunHeldSend([&] { pages_->SendToCard(held); });
    }
    if (m_bSendPending != 1 || closeAfterOperation_) return;
    const CardOperation operation(*this);
    if (!operation.Taken()) return;
    const ChangeSend changeSend(*this);
    // Cleared before the send: a change that comes while it runs marks a send pending again,
    // for a later idle pass.
    m_bSendPending = 0;
    if (pages_) RunHeldSend([&] { pages_->SendPendingChange(); });
}

void CCorvalinderDlg::RunHeldSend(const std::function<void()>& send) {
    const unsigned change = m_nTargetChange;
    send();
    // The card was changed while it ran: it went whole to the card it was held for, and the
    // new card's read, whose text replaces its result, says so.
    if (m_nTargetChange != change) heldSendOnPreviousCard_ = StatusText();
}

}  // namespace configtool
