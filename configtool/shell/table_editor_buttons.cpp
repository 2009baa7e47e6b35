// The page buttons around the table editors: what moves between the card, the image and
// the main dialog's tables before and after each editor runs.
#include "configtool/shell/table_editor_buttons.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <string>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/card_transactions.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/depict_table_dlg.h"
#include "configtool/shell/gamma_table_dlgs.h"
#include "configtool/shell/illumination_matrix_dlgs.h"
#include "configtool/shell/redundancy_scan_mapping_dlgs.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

namespace configtool {

namespace {

constexpr int kRedundancyStart = 1248;
constexpr int kRedundancyLength = 32;
constexpr int kScanMappingStart = 1280;
constexpr int kScanMappingLength = 256;
constexpr int kReadBufferSize = 1024;
constexpr size_t kCardGammaBytes = 512;  // 256 entries of two bytes
constexpr int16_t kWizardEndSetup = 255;
constexpr int kMaxDepictPoints = 255;
constexpr int kDepictTooLarge = 700;  // status text
constexpr char kSetupModeMayRemain[] =
    "The card did not confirm the end of its set-up mode and may still be in it, please check connection and "
    "settings!";

// One button's transaction: a card operation (the busy flag) and the button disabled while
// it lives; at its end the link is closed (the serial port is closed in serial mode also
// when none was opened), the flag cleared and the button enabled again, also when an
// exception ends it.
class ButtonTransaction {
public:
    ButtonTransaction(MainDialogState& dlg, QWidget* button) : dlg_(dlg), operation_(dlg), button_(button) {
        if (Taken() && button_) button_->setEnabled(false);
    }
    ~ButtonTransaction() {
        if (!Taken()) return;
        if (!operation_.HoldsLink()) dlg_.CloseTransaction(operation_.Target());
        if (button_) button_->setEnabled(true);
    }
    ButtonTransaction(const ButtonTransaction&) = delete;
    ButtonTransaction& operator=(const ButtonTransaction&) = delete;

    // False when another card operation runs: the press does nothing.
    bool Taken() const { return operation_.Taken(); }
    // Opens the operation's link (the port in serial mode, the card's lock in LAN mode),
    // which stays open until the end; says so in the status line when it does not open,
    // followed by more.
    bool OpenLink(const std::string& more = {}) {
        const TransactionLink link(dlg_, operation_.Target());
        if (!link.Opened()) dlg_.SetStatusText(more.empty() ? link.Refusal() : link.Refusal() + " " + more);
        return link.Opened();
    }
    // Closes it while the user edits: the read before and the write after need not keep
    // others from the card meanwhile.
    void CloseLink() { operation_.ReleaseLink(); }

private:
    MainDialogState& dlg_;
    CardOperation operation_;
    QPointer<QWidget> button_;
};

struct ColourGamma {
    int start;
    int setting, done, failed;  // status strings
};
constexpr ColourGamma kColourGamma[] = {{1536, 504, 505, 506}, {2048, 510, 511, 512}, {2560, 516, 517, 518}};

std::array<uint16_t, 256>& ColourTable(MainDialogState& dlg, GammaColour colour) {
    switch (colour) {
        case GammaColour::Red: return dlg.m_GammaTableRed;
        case GammaColour::Green: return dlg.m_GammaTableGreen;
        case GammaColour::Blue: return dlg.m_GammaTableBlue;
    }
    return dlg.m_GammaTableRed;
}

int RunColourEditor(MainDialogState& dlg, GammaColour colour, QWidget* parent) {
    switch (colour) {
        case GammaColour::Red: return CDlgAdvanced_GammaCorrectionTable_Red(dlg, parent).DoModal();
        case GammaColour::Green: return CDlgAdvanced_GammaCorrectionTable_Green(dlg, parent).DoModal();
        case GammaColour::Blue: return CDlgAdvanced_GammaCorrectionTable_Blue(dlg, parent).DoModal();
    }
    return platform::IDCANCEL;
}

// The owner of the card transactions of the pages the editor's page belongs to: the first
// one among its parents (the advanced container).
class PagesOwner : public TransactionOwner {
public:
    explicit PagesOwner(ToolPages* pages) : pages_(pages) {}
    void ReloadPages() override {
        if (pages_) pages_->LoadFromConfig();
    }
    bool StorePagesForSend() override { return !pages_ || pages_->SaveToConfig(); }
    void StorePagesAfterFlash() override { StorePagesForSend(); }
    QWidget* Button(CardButton) const override { return nullptr; }

private:
    ToolPages* pages_;
};

// Sends an edited table as a change of the advanced pages: at once while changes are sent
// immediately, otherwise with the next Send; marked pending when an operation runs.
void SendAsPageChange(MainDialogState& dlg, QWidget* page) {
    for (QWidget* widget = page; widget; widget = widget->parentWidget()) {
        if (auto* owner = dynamic_cast<TransactionOwner*>(widget)) {
            CardTransactions(dlg, *owner, CardTransactions::Kind::Container).OnControlChanged();
            return;
        }
    }
    // A page outside a container: the main dialog's pages store the record.
    auto* mainDialog = dynamic_cast<CCorvalinderDlg*>(&dlg);
    PagesOwner owner(mainDialog ? mainDialog->Pages() : nullptr);
    CardTransactions(dlg, owner, CardTransactions::Kind::Container).OnControlChanged();
}

// The main dialog that holds the page.
MainDialogState* MainDialogOf(QWidget* page) {
    for (QWidget* widget = page; widget; widget = widget->parentWidget())
        if (auto* dlg = dynamic_cast<MainDialogState*>(widget)) return dlg;
    return nullptr;
}

// The depict points' packing into a scan mapping byte: the column in the low k bits.
int DepictColumnBits(int displayUnitWidth) {
    if (displayUnitWidth < 32) return 3;
    if (displayUnitWidth < 64) return 4;
    if (displayUnitWidth < 128) return 5;
    return 6;
}

std::string DepictGridTooLarge(int columns, int rows, int maxColumns, int maxRows) {
    return "A display unit of " + std::to_string(columns) + " x " + std::to_string(rows) +
           " depict points cannot be depicted: at this unit width a point holds at most " +
           std::to_string(maxColumns) + " columns and " + std::to_string(maxRows) +
           " rows, please check the unit size and scanning type!";
}

}  // namespace

void RunColourGammaTable(MainDialogState& dlg, GammaColour colour, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    const ColourGamma& area = kColourGamma[static_cast<int>(colour)];
    auto& table = ColourTable(dlg, colour);
    uint8_t* image = dlg.m_ConfigImage.data() + area.start;
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(image[2 * i] << 8 | image[2 * i + 1]);
    if (RunColourEditor(dlg, colour, parent) != platform::IDOK) return;
    // A port that does not open leaves the image as it was (the edited table stays).
    if (!transaction.OpenLink()) return;
    for (size_t i = 0; i < table.size(); ++i) {
        image[2 * i] = static_cast<uint8_t>(table[i] >> 8);
        image[2 * i + 1] = static_cast<uint8_t>(table[i]);
    }
    dlg.SetStatusString(area.setting);
    const int16_t result = dlg.m_wndCardControl.SetSystemConfigureParamExtra(
        dlg.m_nCardAddress, static_cast<int16_t>(area.start), static_cast<int16_t>(2 * table.size()), image);
    dlg.SetStatusString(result == 0 ? area.done : area.failed);
}

void RunCardGammaTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    std::array<uint8_t, kReadBufferSize> buffer{};
    dlg.SetStatusString(436);
    // Only the serial port is opened here: in LAN mode the channel is already there.
    if (!transaction.OpenLink()) return;
    uint16_t count = 0;
    // Only the whole table opens the editor: what a short reply lacks would show, and on OK be
    // written, as zeros or as the entries of an earlier read; a longer one is another answer.
    if (dlg.m_wndCardControl.ReadGammaCorrection(dlg.m_nCardAddress, buffer.data(), buffer.size(), &count) != 1 ||
        count != kCardGammaBytes) {
        dlg.SetStatusString(438);
        return;
    }
    dlg.SetStatusString(437);
    transaction.CloseLink();
    auto& table = dlg.m_GammaTable;
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(buffer[2 * i] << 8 | buffer[2 * i + 1]);
    if (CDlgAdvanced_GammaCorrectionTable(dlg, parent).DoModal() != platform::IDOK) return;
    if (!transaction.OpenLink()) return;
    for (size_t i = 0; i < table.size(); ++i) {
        buffer[2 * i] = static_cast<uint8_t>(table[i] >> 8);
        buffer[2 * i + 1] = static_cast<uint8_t>(table[i]);
    }
    dlg.SetStatusString(439);
    const int16_t result =
        dlg.m_wndCardControl.SetGammaCorrection(dlg.m_nCardAddress, buffer.data(), static_cast<int16_t>(2 * table.size()));
    dlg.SetStatusString(result == 0 ? 440 : 441);
}

void RunScanMappingTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    dlg.SetStatusString(519);
    if (!transaction.OpenLink()) return;
    std::array<uint8_t, kReadBufferSize> buffer{};
    uint16_t count = 0;
    if (dlg.m_wndCardControl.ReadMemSystemConfigParamExtra(dlg.m_nCardAddress, kScanMappingStart, kScanMappingLength,
                                                           buffer.data(), &count) != 1 ||
        count != kScanMappingLength) {
        dlg.SetStatusString(521);
        return;
    }
    dlg.SetStatusString(520);
    transaction.CloseLink();
    auto& table = dlg.m_ScanMappingTable;
    std::copy_n(buffer.begin(), table.size(), table.begin());
    if (CDlgAdvanced_ScanMapping(dlg, parent).DoModal() != platform::IDOK) return;
    if (!transaction.OpenLink()) return;
    // The image too, or the next extended send would put the old table back on the card.
    std::copy(table.begin(), table.end(), dlg.m_ConfigImage.begin() + kScanMappingStart);
    dlg.SetStatusString(522);
    const int16_t result = dlg.m_wndCardControl.SetSystemConfigureParamExtra(dlg.m_nCardAddress, kScanMappingStart,
                                                                             kScanMappingLength, table.data());
    dlg.SetStatusString(result == 0 ? 523 : 524);
}

void RunRedundancyTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    uint8_t* image = dlg.m_ConfigImage.data() + kRedundancyStart;
    auto& table = dlg.m_RedundancyTable;
    std::copy_n(image, table.size(), table.begin());
    if (CDlgAdvanced_Redundancy(dlg, parent).DoModal() != platform::IDOK) return;
    if (!transaction.OpenLink()) return;
    std::copy(table.begin(), table.end(), image);
    dlg.SetStatusString(528);
    const int16_t result =
        dlg.m_wndCardControl.SetSystemConfigureParamExtra(dlg.m_nCardAddress, kRedundancyStart, kRedundancyLength, image);
    dlg.SetStatusString(result == 0 ? 529 : 530);
}

void RunDepictMappingTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    const auto& param = dlg.m_Config.param;
    const int width = param.DisplayUnitWidth + 1;
    const int height = param.DisplayUnitHeight + 1;
    const int scan = param.ScanType + 1;
    const int points = (width / 4) * (height / scan);
    if (points > kMaxDepictPoints) {
        // The editor counts the points in one byte: such a table could never be finished.
        dlg.SetStatusString(kDepictTooLarge);
        return;
    }
    const auto entries = static_cast<uint8_t>(points);
    const int bits = DepictColumnBits(param.DisplayUnitWidth);
    // A point goes to the card as one byte, its column in the low bits and its row in the
    // rest: a grid with rows (or columns) beyond those bits would be sent wrapped.
    const int columns = width / 4;
    const int rows = height / scan;
    if (columns > (1 << bits) || rows > (1 << (8 - bits))) {
        dlg.SetStatusText(DepictGridTooLarge(columns, rows, 1 << bits, 1 << (8 - bits)));
        return;
    }
    const int columnMask = (1 << bits) - 1;
    uint8_t* image = dlg.m_ConfigImage.data() + kScanMappingStart;
    dlg.m_nDepictCount = entries;
    for (int i = 0; i < entries; ++i) {
        dlg.m_DepictColumnTable[i] = static_cast<uint8_t>(image[i] & columnMask);
        dlg.m_DepictRowTable[i] = static_cast<uint8_t>(image[i] >> bits);
    }
    // The button's operation holds m_bBusy across the editor (its worker leaves it to it): the
    // requests below are still this button's, and a change meanwhile waits for them.
    const int answer = CDlgAdvanced_DepictTable(dlg, parent).DoModal();
    if (!transaction.OpenLink(kSetupModeMayRemain)) return;
    // The card leaves its set-up mode whichever way the editor closed; one that does not say
    // so may still be in it.
    const bool setupEnded = dlg.m_wndCardControl.SetupWizard(dlg.m_nCardAddress, kWizardEndSetup, 0, 0) == 0;
    if (!setupEnded) dlg.SetStatusText(kSetupModeMayRemain);
    if (answer != platform::IDOK) return;
    for (int i = 0; i < entries; ++i)
        image[i] = static_cast<uint8_t>(dlg.m_DepictRowTable[i] << bits | (dlg.m_DepictColumnTable[i] & columnMask));
    dlg.SetStatusString(522);
    const int16_t result = dlg.m_wndCardControl.SetSystemConfigureParamExtra(dlg.m_nCardAddress, kScanMappingStart,
                                                                             kScanMappingLength, image);
    const std::string done = dlg.m_language.GetStringTableText(result == 0 ? 523 : 524);
    dlg.SetStatusText(setupEnded ? done : done + " " + kSetupModeMayRemain);
}

void RunIlluminationTable(MainDialogState& dlg, QWidget* page) {
    if (CDlgAdvanced_IlluminationBrightLevel(dlg, page).DoModal() == platform::IDOK) SendAsPageChange(dlg, page);
}

void RunUnregularMatrix(MainDialogState& dlg, QWidget* page) {
    if (CDlgAdvanced_UnregularModulePixelMatrix(dlg, page).DoModal() == platform::IDOK) SendAsPageChange(dlg, page);
}

void RegisterTableEditorOpeners() {
    // Each button runs its handler on the main dialog that holds the page. The editors
    // start from the tool's tables and send what they end with: not while those are another
    // card's.
    const auto opener = [](auto run) {
        return [run](QWidget* page) {
            if (MainDialogState* dlg = MainDialogOf(page); dlg && dlg->ChangeMayReachCard()) run(*dlg, page);
        };
    };
    const auto withButton = [&](int id, auto run) {
        SetTableEditorOpener(id, opener([id, run](MainDialogState& dlg, QWidget* page) {
                                 run(dlg, platform::FindControl(page, id), page);
                             }));
    };
    const auto gamma = [](GammaColour colour) {
        return [colour](MainDialogState& dlg, QWidget* button, QWidget* page) {
            RunColourGammaTable(dlg, colour, button, page);
        };
    };
    withButton(IDC_GAMMA_TABLE_RED, gamma(GammaColour::Red));
    withButton(IDC_GAMMA_TABLE_GREEN, gamma(GammaColour::Green));
    withButton(IDC_GAMMA_TABLE_BLUE, gamma(GammaColour::Blue));
    withButton(IDC_GAMMA_CORRECTION_TABLE, RunCardGammaTable);
    withButton(IDC_SCAN_MAPPING_TABLE, RunScanMappingTable);
    withButton(IDC_REDUNDANCY_TABLE, RunRedundancyTable);
    withButton(IDC_DEPICT_MAPPING_TABLE, RunDepictMappingTable);
    SetTableEditorOpener(IDC_ILLUMINATION_TABLE, opener(RunIlluminationTable));
    SetTableEditorOpener(IDC_UNREGULAR_MATRIX, opener(RunUnregularMatrix));
}

}  // namespace configtool
