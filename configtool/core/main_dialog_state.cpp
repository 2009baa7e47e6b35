/*
 * Turns the connection settings into card targets, opens and closes serial transactions, and reads
 * and takes a whole card image while keeping its derived fields in step. It also tracks whether
 * the pages hold another card's parameters. Target() defers to the running operation, so a change
 * of target during an operation does not redirect it.
 */
#include "configtool/core/main_dialog_state.h"

#include <algorithm>
#include <string_view>

#include "configtool/core/tool_text.h"

namespace configtool {

MainDialogState::MainDialogState(ToolFolders folders)
    : m_folders(folders), m_settingsFiles(folders), m_language(folders) {
    // Both depict tables start with every byte 0xFF, unlike the zero-filled table buffers.
    m_DepictColumnTable.fill(0xFF);
    m_DepictRowTable.fill(0xFF);
}

MainDialogState::~MainDialogState() = default;

int MainDialogState::ComPortNumber() const {
    // Anything after the first three characters is parsed as decimal, so "COM12" gives the value
    // of "12"; a text of three characters or fewer gives 0.
    return m_strComPort.size() > 3 ? DecimalValue(std::string_view(m_strComPort).substr(3)) : 0;
}

CardTarget MainDialogState::CurrentTarget() const {
    return {m_nCardAddress, m_nCommMode, ComPortNumber(), m_nBaudRate, m_nTargetChange, m_wndCardControl.LanHost(),
            m_wndCardControl.LanPort(), m_bPagesOfOtherCard};
}

CardTarget MainDialogState::Target() const {
    return activeOperation_ ? activeOperation_->Target() : CurrentTarget();
}

void MainDialogState::MarkTargetChanged() {
    // Bumping the counter makes every target taken earlier fail TargetUnchanged, so nothing an
    // operation that began before brings back is taken.
    ++m_nTargetChange;
    m_bPagesOfOtherCard = 1;
}

int16_t MainDialogState::OpenTransaction(const CardTarget& target) {
    // Any mode other than 0 needs no port opened and reports success as 1.
    if (target.commMode != 0) return 1;
    return m_wndCardControl.StartCom(static_cast<int16_t>(target.comPort), target.baudRate);
}

void MainDialogState::CloseTransaction(const CardTarget& target) {
    if (target.commMode == 0) m_wndCardControl.StopCom();
}


void MainDialogState::RefreshPreservedBytes() {
    std::copy_n(m_ConfigImage.begin() + kPreservedImageStart, kPreservedImageSize, m_PreservedImageBytes.begin());
}

void MainDialogState::RestorePreservedBytes() {
    std::copy(m_PreservedImageBytes.begin(), m_PreservedImageBytes.end(), m_ConfigImage.begin() + kPreservedImageStart);
}

bool MainDialogState::ReadWholeImage(ConfigMemoryImage& image, const CardTarget& target) {
    uint16_t count = 0;
    // A read counts only when the call returns 1 and the byte count equals the image size; a short
    // read gives false.
    return m_wndCardControl.ReadSystemConfigureParamExtra(target.address, 0, static_cast<int16_t>(image.size()),
                                                          image.data(), &count) == 1 &&
           count == image.size();
}

void MainDialogState::TakeCardImage(const ConfigMemoryImage& image) {
    m_ConfigImage = image;
    // Each following step reads m_ConfigImage, so the assignment must come first.
    UpdatePositionTableValid();
    std::copy_n(m_ConfigImage.begin() + kProtocolVersionStart, m_nProtocolVersion.size(), m_nProtocolVersion.begin());
    UnpackSystemConfigureParam(m_ConfigImage.data(), &m_Config);
    RefreshPreservedBytes();
    m_bConfigRead = 1;
    m_bPagesOfOtherCard = 0;
    // The pages load from the record next: what they held unsent is gone.
    m_nUnsentChanges = 0;
}

int MainDialogState::PagesOfOtherCard() const {
    const CardTarget target = Target();
    // While the target is unchanged, the live flag counts; after a change, the operation keeps the
    // value captured in its own target.
    return TargetUnchanged(target) ? m_bPagesOfOtherCard.load() : target.pagesOfOtherCard;
}

bool MainDialogState::ChangeMayReachCard() {
    const int pages = PagesOfOtherCard();
    if (pages == 0) return true;
    // For example, pages equal to kBaseBlockOfCard gives "Not sent: " followed by
    // kAreasOfOtherCard.
    SetStatusText(std::string(kChangeNotSent) + PagesOfOtherCardText(pages));
    return false;
}

void MainDialogState::SayReadFailed(const std::string& text) {
    // Uses the live flag, not the running operation's view from PagesOfOtherCard().
    SetStatusText(m_bPagesOfOtherCard ? text + " " + PagesOfOtherCardText() : text);
}

const char* MainDialogState::PagesOfOtherCardText(int pages) {
    return pages == kBaseBlockOfCard ? kAreasOfOtherCard : kPagesOfOtherCard;
}

void MainDialogState::UpdatePositionTableValid() {
    // The check byte is compared with the check computed over the image data.
    m_bPositionTableValid = PositionTableCheck(m_ConfigImage.data()) == m_ConfigImage[kPositionTableCheckByte] ? 1 : 0;
}

}  // namespace configtool
