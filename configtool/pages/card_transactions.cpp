#include "configtool/pages/card_transactions.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "configtool/core/main_dialog_state.h"
#include "platform/core/exception.h"
#include "platform/core/stream.h"

namespace configtool {

namespace {

// An area of the image that the extended send writes, in its order.
struct ExtendedBlock {
    int16_t start;
    int16_t length;
    bool positionTable;  // written only while the position table is valid
};
constexpr ExtendedBlock kExtendedBlocks[] = {
    {1280, 256, false}, {1024, 256, false}, {1536, 512, false}, {2048, 512, true},
    {2560, 512, true},  {3072, 512, false}, {3584, 512, false},
};

// A request that got no answer in its time: nothing came or the link failed (over TCP also
// a refused frame), a frame stopped short, only noise came, there is no channel, or the
// call did not reach the control. A card that answers, even with a refusal, is not one.
bool Unanswered(int16_t status) {
    return status == -1 || status == -3 || status == -4 || status == -6 || status == CDCorvalinderST_MQ04::kCallFailed;
}

// Disables a button for as long as it lives.
class DisabledWhileRunning {
public:
    explicit DisabledWhileRunning(QWidget* button) : button_(button) {
        if (button_) button_->setEnabled(false);
    }
    ~DisabledWhileRunning() {
        if (button_) button_->setEnabled(true);
    }
    DisabledWhileRunning(const DisabledWhileRunning&) = delete;
    DisabledWhileRunning& operator=(const DisabledWhileRunning&) = delete;

private:
    QPointer<QWidget> button_;
};

std::string PageText(const char* format, long number) {
    char text[96];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

CardTransactions::CardTransactions(MainDialogState& dlg, TransactionOwner& owner, Kind kind)
    : dlg_(dlg), owner_(owner), kind_(kind) {}

bool CardTransactions::SendAllowed() const { return dlg_.m_bSendChangedImmediately == 1 || dlg_.m_bExplicitSend == 1; }

bool CardTransactions::ConfigSendAllowed(bool areas, const Change& change) const {
    if (dlg_.m_bExplicitSend != 1) return dlg_.m_bSendChangedImmediately == 1 && dlg_.ChangeMayReachCard();
    // No byte of another card goes with an explicit send either.
    const int pages = dlg_.PagesOfOtherCard();
    if (pages == 0 || (!areas && pages == MainDialogState::kBaseBlockOfCard)) return true;
    if (change.baseWritten)
        dlg_.SetStatusText(dlg_.m_language.GetStringTableText(215) + " " + MainDialogState::PagesOfOtherCardText(pages));
    else if (change.failureText == 0)
        dlg_.ChangeMayReachCard();
    return false;
}

int CardTransactions::SenderBit() const {
    return kind_ == Kind::Container ? MainDialogState::kUnsentAdvancedPages : MainDialogState::kUnsentBasicPage;
}

void CardTransactions::ConnectionLost() {
    if (kind_ == Kind::BasicTwin) dlg_.m_bDeviceConnected = 0;
}

bool CardTransactions::ReadFromLed() {
    const CardTarget target = dlg_.Target();
    const DisabledWhileRunning disabled(ButtonOf(CardButton::ReadFromLed));
    dlg_.SetStatusString(211);
    const TransactionLink link(dlg_, target);
    // Read into a copy: a failed read leaves the image as it was.
    ConfigMemoryImage image = dlg_.m_ConfigImage;
    if (!link.Opened() || !dlg_.ReadWholeImage(image, target)) {
        dlg_.SayReadFailed(link.Opened() ? dlg_.m_language.GetStringTableText(213) : link.Refusal());
        ConnectionLost();
        return false;
    }
    // The target changed while the read waited: the image is the previous card's.
    if (!dlg_.TargetUnchanged(target)) {
        dlg_.SetStatusText(kReadOfOtherCard);
        return false;
    }
    dlg_.TakeCardImage(image);
    owner_.ReloadPages();
    dlg_.SetStatusString(212);
    return true;
}

void CardTransactions::SendBaseConfig() {
    Change change;
    SendBaseConfig(change);
}

void CardTransactions::SendExtendedConfig() {
    Change change;
    SendExtendedConfig(change);
}

void CardTransactions::SendBaseConfig(Change& change) {
    if (change.Stopped() || !ConfigSendAllowed(false, change)) return;
    const CardTarget target = dlg_.Target();
    const DisabledWhileRunning disabled(ButtonOf(CardButton::SendToLed));
    // A refused store sends nothing: the record goes back to what it held before.
    const ConfigRecord before = dlg_.m_Config;
    if (!owner_.StorePagesForSend()) {
        dlg_.m_Config = before;
        change.refused = true;
        dlg_.SetStatusText(kNotSentZeroMaxBrightness);
        return;
    }
    std::optional<TransactionLink> link;
    if (kind_ == Kind::BasicTwin) link.emplace(dlg_, target);
    PackSystemConfigureParam(&dlg_.m_Config, dlg_.m_ConfigImage.data());
    dlg_.SetStatusString(214);
    if (!link) link.emplace(dlg_, target);
    if (!link->OpenedOrSay()) {
        change.linkRefused = true;
        ConnectionLost();
        return;
    }
    auto& card = dlg_.m_wndCardControl;
    const int16_t first = card.SetSystemConfigureParamExtra(target.address, 0, 512, dlg_.m_ConfigImage.data());
    // A card that answers takes the second half even when it refused the first.
    const int16_t second =
        Unanswered(first) ? first
                          : card.SetSystemConfigureParamExtra(target.address, 512, 512, dlg_.m_ConfigImage.data() + 512);
    change.unanswered = Unanswered(second);
    if (first == 0 && second == 0) {
        change.baseWritten = true;
        dlg_.SetStatusString(215);
        return;
    }
    SayFailed(216);
    ConnectionLost();
    if (change.failureText == 0) change.failureText = 216;
}

void CardTransactions::SendExtendedConfig(Change& change) {
    if (change.Stopped() || !ConfigSendAllowed(true, change)) return;
    const CardTarget target = dlg_.Target();
    const DisabledWhileRunning disabled(ButtonOf(CardButton::SendToLed));
    PackSystemConfigureParam(&dlg_.m_Config, dlg_.m_ConfigImage.data());
    dlg_.RestorePreservedBytes();
    dlg_.SetStatusString(534);
    const TransactionLink link(dlg_, target);
    if (!link.OpenedOrSay()) {
        change.linkRefused = true;
        return;
    }
    auto& card = dlg_.m_wndCardControl;
    // Blocks of the position table are not written while it is not valid, and that is no
    // failure; a block skipped after Cancel Communication or an unanswered request is.
    bool allWritten = true;
    const auto written = [&](int16_t result) {
        allWritten &= result == 0;
        change.unanswered = Unanswered(result);
        return !change.unanswered;
    };
    for (const ExtendedBlock& block : kExtendedBlocks) {
        if (!ExtendedSendWrites(dlg_, block.start)) continue;
        if (dlg_.m_bCancelRequested) break;
        if (!written(card.SetSystemConfigureParamExtra(target.address, block.start, block.length,
                                                       dlg_.m_ConfigImage.data() + block.start)))
            break;
    }
    if (dlg_.m_bCancelRequested || change.unanswered)
        allWritten = false;
    else
        written(card.SetCommProtocolVersion(target.address, dlg_.m_nProtocolVersion.data(),
                                            static_cast<int32_t>(dlg_.m_nProtocolVersion.size())));
    change.extendedWritten = allWritten;
    if (allWritten)
        dlg_.SetStatusString(535);
    else
        SayFailed(536);
    if (!allWritten && change.failureText == 0) change.failureText = 536;
}

bool CardTransactions::ExtendedSendWrites(const MainDialogState& dlg, int offset) {
    return std::any_of(std::begin(kExtendedBlocks), std::end(kExtendedBlocks), [&](const ExtendedBlock& block) {
        return offset >= block.start && offset < block.start + block.length &&
               (!block.positionTable || dlg.m_bPositionTableValid != 0);
    });
}

CardTransactions::Change CardTransactions::SendChange() {
    Change change;
    SendBaseConfig(change);
    SendExtendedConfig(change);
    // The extended send's own text would hide a failure of the base send.
    if (change.failureText != 0) SayFailed(change.failureText);
    // The owner's pages were stored and the card confirmed them whole: nothing they held is
    // unsent. A change that was to go at once and that the card did not confirm (not sent,
    // failed, or sent only in part), and a Send To LED that reached the card only in part, are
    // unsent as a change kept by "SendChangedImediately" off is (NoteKeptChange), so that
    // closing asks. A change the pages refused to store is gone: they show the record again.
    const bool controlChange = dlg_.m_bExplicitSend == 0 && dlg_.m_bSendChangedImmediately == 1;
    const bool reachedCard = change.baseWritten || change.failureText != 0 || change.unanswered;
    if (change.baseWritten && change.extendedWritten && dlg_.PagesOfOtherCard() == 0)
        dlg_.m_nUnsentChanges &= kind_ == Kind::Container ? 0 : ~MainDialogState::kUnsentBasicPage;
    else if (!change.refused && (controlChange || reachedCard))
        dlg_.m_nUnsentChanges |= SenderBit();
    return change;
}

void CardTransactions::SayFailed(int id) {
    // A request that was cancelled may have reached the card all the same, and the blocks
    // before it did: the card holds some of the change, or all of it.
    if (dlg_.m_bCancelRequested)
        dlg_.SetStatusText(dlg_.m_language.GetStringTableText(id) + " " + kCancelledChangeMayBeOnCard);
    else
        dlg_.SetStatusString(id);
}

void CardTransactions::SaveToFlash() {
    const CardTarget target = dlg_.Target();
    const DisabledWhileRunning disabled(ButtonOf(CardButton::SaveToFlash));
    dlg_.SetStatusString(217);
    const TransactionLink link(dlg_, target);
    if (link.OpenedOrSay() && dlg_.m_wndCardControl.SaveSystemConfigureParam(target.address) == 0) {
        owner_.StorePagesAfterFlash();
        dlg_.SetStatusString(218);
    } else {
        if (link.Opened()) dlg_.SetStatusString(219);
        ConnectionLost();
    }
}

bool CardTransactions::HardwareReset() {
    const CardTarget target = dlg_.Target();
    const DisabledWhileRunning disabled(ButtonOf(CardButton::HardwareReset));
    const TransactionLink link(dlg_, target);
    if (link.OpenedOrSay()) {
        dlg_.SetStatusString(475);
        if (dlg_.m_wndCardControl.HardwareReset(target.address) == 0) {
            dlg_.SetStatusString(476);
            return true;
        }
        dlg_.SetStatusString(477);
    }
    dlg_.m_bDeviceConnected = 0;
    return false;
}

void CardTransactions::SaveToScanningBoard() {
    const CardTarget target = dlg_.Target();
    const DisabledWhileRunning disabled(ButtonOf(CardButton::SaveToScanningBoard));
    dlg_.SetStatusString(490);
    const TransactionLink link(dlg_, target);
    if (link.OpenedOrSay() && dlg_.m_wndCardControl.SaveToScanningBoard(target.address) == 0) {
        dlg_.SetStatusString(491);
    } else {
        dlg_.m_bDeviceConnected = 0;
        if (link.Opened()) dlg_.SetStatusString(492);
    }
}

bool CardTransactions::ReadPageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& failure) {
    constexpr uint64_t kMostBytes = static_cast<uint64_t>(kMaxPageCount) * kPageSize;
    failure.clear();
    bytes.clear();
    try {
        // Read only (sending a file never needs to change it), and only a regular file: a
        // FIFO would hold the tool up.
        platform::FileStream file(path, platform::FileMode::OpenRead);
        // A byte more than the most pages: a longer file is refused, never cut.
        bytes.resize(static_cast<size_t>(std::min(file.Size(), kMostBytes + 1)));
        bytes.resize(file.Read(bytes.data(), bytes.size()));
    } catch (const platform::Exception& e) {
        failure = e.what();
        bytes.clear();
        return false;
    }
    return !bytes.empty() && bytes.size() <= kMostBytes;
}

void CardTransactions::SendPageFile() {
    if (!SendAllowed()) return;
    const DisabledWhileRunning disabled(ButtonOf(CardButton::SendPage));
    dlg_.SetStatusText("");
    // The card control has no page-sending method: say so once instead of failing at the
    // first page, and leave the file and the link alone.
    if (!dlg_.m_wndCardControl.OffersSendPageData()) {
        dlg_.SetStatusText(kNoPageSend);
        return;
    }
    std::vector<uint8_t> bytes;
    std::string failure;
    if (!ReadPageFile(dlg_.m_strPageFilePath, bytes, failure)) {
        // Nothing to send is a failure, never a success.
        const std::string error = PageText("Send page[ %ld ] data ERROR, please check!", 1);
        dlg_.SetStatusText(failure.empty() ? error : error + " " + failure);
        return;
    }
    const CardTarget target = dlg_.Target();
    const TransactionLink link(dlg_, target);
    if (!link.OpenedOrSay()) return;
    const long pages = static_cast<long>((bytes.size() + kPageSize - 1) / kPageSize);
    uint8_t check = 0;
    for (long page = 0; page < pages; ++page) {
        dlg_.SetStatusText(PageText("Sending page[ %ld ] data, please wait...", page + 1));
        const size_t offset = static_cast<size_t>(page) * kPageSize;
        const size_t length = std::min(kPageSize, bytes.size() - offset);
        for (size_t i = 0; i < length; ++i) check = static_cast<uint8_t>(check + bytes[offset + i]);
        const bool last = page == pages - 1;
        if (dlg_.m_wndCardControl.SendPageData(target.address, static_cast<int16_t>(page), bytes.data() + offset,
                                               static_cast<int16_t>(length), last ? check : 0) != 0) {
            dlg_.SetStatusText(PageText("Send page[ %ld ] data ERROR, please check!", page + 1));
            return;
        }
    }
    dlg_.SetStatusText(PageText("Send page(total = %ld) data successfully!", pages));
}

void CardTransactions::OnReadFromLed() {
    const CardOperation operation(dlg_);
    if (operation.Taken()) ReadFromLed();
}

CardTransactions::Change CardTransactions::OnSendToLed() {
    const CardOperation operation(dlg_);
    if (!operation.Taken()) {
        dlg_.m_bSendPending = 1;
        // The press itself, not a change: with "SendChangedImediately" off only an explicit
        // send writes, so the idle pass presses the button again.
        if (dlg_.m_bExplicitSend == 1) {
            dlg_.m_nHeldSendToLed |= SenderBit();
            dlg_.SetStatusText(MainDialogState::kChangeHeld);
        }
        return {};
    }
    return SendChange();
}

void CardTransactions::OnSaveToFlash() {
    const CardOperation operation(dlg_, CardOperation::AtEnd::KeepCancel);
    if (operation.Taken()) SaveToFlash();
}

void CardTransactions::OnHardwareReset() {
    // Guarded too: its link bracket would otherwise close the port under a running
    // transaction.
    const CardOperation operation(dlg_);
    if (!operation.Taken()) return;
    // The card reloads its working image from flash; pages that kept the values from before
    // would write them back with the next change. The reset's text stays when the read worked.
    if (HardwareReset() && ReadFromLed()) dlg_.SetStatusString(476);
}

void CardTransactions::OnSaveToScanningBoard() {
    const CardOperation operation(dlg_);
    if (operation.Taken()) SaveToScanningBoard();
}

void CardTransactions::OnSendPage() {
    const CardOperation operation(dlg_);
    if (!operation.Taken()) return;
    const ChangeSend changeSend(dlg_);
    SendPageFile();
}

CardTransactions::Change CardTransactions::OnControlChanged() {
    Change change;
    {
        const ChangeSend changeSend(dlg_);
        change = OnSendToLed();
    }
    if (change.refused) owner_.ReloadPages();
    NoteKeptChange();
    return change;
}

void CardTransactions::NoteKeptChange() {
    if (dlg_.m_bSendChangedImmediately != 1) dlg_.m_nUnsentChanges |= SenderBit();
}

}  // namespace configtool
