// The page buttons around the table editors: what moves between the card, the image and
// the main dialog's tables before and after each editor runs.
#include "configtool/shell/table_editor_buttons.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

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

constexpr int kReadBufferSize = 1024;
constexpr int16_t kWizardEndSetup = 255;
constexpr int kMaxDepictPoints = 255;
constexpr int kDepictTooLarge = 700;  // status text
constexpr char kSetupModeMayRemain[] =
    "The card did not confirm the end of its set-up mode and may still be in it, please check connection and "
    "settings!";

using Bytes = std::vector<uint8_t>;

// A table of the card that an editor writes: an area of the card's working memory, which the
// image mirrors, or the card's own gamma correction table, with reads and writes of its own.
struct CardTable {
    static constexpr int kGammaTable = -1;
    int start;   // kGammaTable or the area's first byte
    int length;  // in bytes
    int setting, done, failed;  // status strings of its write
    bool CardGamma() const { return start == kGammaTable; }
};
constexpr CardTable kCardGammaTable{CardTable::kGammaTable, 512, 439, 440, 441};
constexpr CardTable kColourGammaTables[] = {
    {1536, 512, 504, 505, 506}, {2048, 512, 510, 511, 512}, {2560, 512, 516, 517, 518}};
constexpr CardTable kRedundancyTable{1248, 32, 528, 529, 530};
constexpr CardTable kScanMappingTable{1280, 256, 522, 523, 524};

constexpr char kTableUnchanged[] = "The table was not changed; nothing was sent to the card.";
// An image table's editor begins from the image, which the card may have left before it opened:
// the texts say what was found, not when.
constexpr char kTableChangedQuestion[] =
    "The card's table is no longer what the editor showed: another program may have changed it.\n\nWrite the "
    "edited table over it?";
constexpr char kTableKeptOnCard[] =
    "Not written: the card's table is not what the editor showed, and the card keeps its own.";
constexpr char kTableNotChecked[] =
    "Not written: the card's table could not be read again to see whether another program changed it, please "
    "check connection and settings!";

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
    const CardTarget& Target() const { return operation_.Target(); }
    // Opens the operation's link (the port in serial mode, the card's lock in LAN mode),
    // which stays open until the end; says so in the status line when it does not open,
    // followed by more.
    bool OpenLink(const std::string& more = {}) {
        const TransactionLink link(dlg_, operation_.Target());
        if (!link.Opened()) Say(link.Refusal(), more);
        return link.Opened();
    }
    // Closes it while the user edits: the read before and the write after need not keep
    // others from the card meanwhile.
    void CloseLink() { operation_.ReleaseLink(); }

    // Reads the card's table into bytes (its whole length, or false).
    bool Read(const CardTable& table, Bytes& bytes);
    // What OK does with an edited table: found is what the editor began with, edited what it
    // ended with. Nothing is written without an edit, nor over a change the editor did not
    // make: the card was free while the user edited, so its table is read again under the
    // link the write then uses, and when it no longer holds found the user is asked first
    // (with the card free again; after Yes it is read once more, and asked again when it
    // changed meanwhile).
    // The image takes the edit with the write. The status line says what happened, followed
    // by more. parent: the page, over which the question shows.
    void WriteEdited(const CardTable& table, const Bytes& found, const Bytes& edited, QWidget* parent,
                     const std::string& more = {});

private:
    // The image's area of an image table takes bytes, as the card holds them now or is to.
    void TakeIntoImage(const CardTable& table, const Bytes& bytes);
    void Say(const std::string& text, const std::string& more) {
        dlg_.SetStatusText(more.empty() ? text : text + " " + more);
    }

    MainDialogState& dlg_;
    CardOperation operation_;
    QPointer<QWidget> button_;
};

bool ButtonTransaction::Read(const CardTable& table, Bytes& bytes) {
    auto& card = dlg_.m_wndCardControl;
    const int32_t address = Target().address;
    std::array<uint8_t, kReadBufferSize> buffer{};
    uint16_t count = 0;
    // Only the whole table: what a short reply lacks would show, and be written, as zeros; a
    // longer one is another answer.
    const int16_t result =
        table.CardGamma()
            ? card.ReadGammaCorrection(address, buffer.data(), buffer.size(), &count)
            : card.ReadMemSystemConfigParamExtra(address, static_cast<int16_t>(table.start),
                                                 static_cast<int16_t>(table.length), buffer.data(), &count);
    if (result != 1 || count != table.length) return false;
    bytes.assign(buffer.begin(), buffer.begin() + table.length);
    return true;
}

void ButtonTransaction::WriteEdited(const CardTable& table, const Bytes& found, const Bytes& edited,
                                    QWidget* parent, const std::string& more) {
    if (edited == found) {
        Say(kTableUnchanged, more);
        return;
    }
    // What the write may replace: what the editor began with, or what the user agreed to write over.
    Bytes replaceable = found;
    for (;;) {
        if (!OpenLink(more)) return;
        Bytes onCard;
        if (!Read(table, onCard)) {
            Say(kTableNotChecked, more);
            return;
        }
        if (onCard == replaceable) break;
        // The card is free while the user decides; it is read again after Yes.
        CloseLink();
        if (platform::MessageBox(parent, kTableChangedQuestion, "",
                                 platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
            platform::IDYES) {
            // The image too, or the next send of the pages would undo the change kept.
            TakeIntoImage(table, onCard);
            Say(kTableKeptOnCard, more);
            return;
        }
        replaceable = std::move(onCard);
    }
    TakeIntoImage(table, edited);
    dlg_.SetStatusString(table.setting);
    auto& card = dlg_.m_wndCardControl;
    const int32_t address = Target().address;
    const int16_t result =
        table.CardGamma()
            ? card.SetGammaCorrection(address, edited.data(), static_cast<int16_t>(edited.size()))
            : card.SetSystemConfigureParamExtra(address, static_cast<int16_t>(table.start),
                                                static_cast<int16_t>(edited.size()), edited.data());
    // The image holds the edit, which the next Send To LED writes where its extended send
    // carries the area; the card's own gamma table has no copy to send again, and an area the
    // send skips cannot be sent by it: the status line says that the write failed.
    if (result != 0 && !table.CardGamma() && CardTransactions::ExtendedSendWrites(dlg_, table.start))
        dlg_.NoteUnconfirmedWrite();
    Say(dlg_.m_language.GetStringTableText(result == 0 ? table.done : table.failed), more);
}

void ButtonTransaction::TakeIntoImage(const CardTable& table, const Bytes& bytes) {
    if (!table.CardGamma()) std::copy(bytes.begin(), bytes.end(), dlg_.m_ConfigImage.begin() + table.start);
}

// A table of 16-bit entries as the card holds it (high byte first), and back.
template <size_t N>
Bytes WordBytes(const std::array<uint16_t, N>& table) {
    Bytes bytes(2 * N);
    for (size_t i = 0; i < N; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(table[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(table[i]);
    }
    return bytes;
}
template <size_t N>
void TakeWords(std::array<uint16_t, N>& table, const Bytes& bytes) {
    for (size_t i = 0; i < N; ++i) table[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

// The image's bytes of a table.
Bytes ImageBytes(const MainDialogState& dlg, const CardTable& table) {
    const auto first = dlg.m_ConfigImage.begin() + table.start;
    return Bytes(first, first + table.length);
}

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

// Runs the editor of values that a change of the advanced pages sends (the record's, the
// preserved image bytes), and sends what OK changed; OK without an edit sends nothing.
template <class Editor, class Values>
void RunPageValuesEditor(MainDialogState& dlg, QWidget* page, const Values& values) {
    Values before;
    std::copy(std::begin(values), std::end(values), std::begin(before));
    if (Editor(dlg, page).DoModal() != platform::IDOK) return;
    if (std::equal(std::begin(values), std::end(values), std::begin(before)))
        dlg.SetStatusText(kTableUnchanged);
    else
        SendAsPageChange(dlg, page);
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
    const CardTable& area = kColourGammaTables[static_cast<int>(colour)];
    auto& table = ColourTable(dlg, colour);
    const Bytes found = ImageBytes(dlg, area);
    TakeWords(table, found);
    if (RunColourEditor(dlg, colour, parent) != platform::IDOK) return;
    // A port that does not open leaves the image as it was (the edited table stays).
    transaction.WriteEdited(area, found, WordBytes(table), parent);
}

void RunCardGammaTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    dlg.SetStatusString(436);
    // Only the serial port is opened here: in LAN mode the channel is already there.
    if (!transaction.OpenLink()) return;
    Bytes found;
    if (!transaction.Read(kCardGammaTable, found)) {
        dlg.SetStatusString(438);
        return;
    }
    dlg.SetStatusString(437);
    transaction.CloseLink();
    TakeWords(dlg.m_GammaTable, found);
    if (CDlgAdvanced_GammaCorrectionTable(dlg, parent).DoModal() != platform::IDOK) return;
    transaction.WriteEdited(kCardGammaTable, found, WordBytes(dlg.m_GammaTable), parent);
}

void RunScanMappingTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    dlg.SetStatusString(519);
    if (!transaction.OpenLink()) return;
    Bytes found;
    if (!transaction.Read(kScanMappingTable, found)) {
        dlg.SetStatusString(521);
        return;
    }
    dlg.SetStatusString(520);
    transaction.CloseLink();
    auto& table = dlg.m_ScanMappingTable;
    std::copy(found.begin(), found.end(), table.begin());
    if (CDlgAdvanced_ScanMapping(dlg, parent).DoModal() != platform::IDOK) return;
    // The image takes it too, or the next extended send would put the old table back on the card.
    transaction.WriteEdited(kScanMappingTable, found, Bytes(table.begin(), table.end()), parent);
}

void RunRedundancyTable(MainDialogState& dlg, QWidget* button, QWidget* parent) {
    ButtonTransaction transaction(dlg, button);
    if (!transaction.Taken()) return;
    const Bytes found = ImageBytes(dlg, kRedundancyTable);
    auto& table = dlg.m_RedundancyTable;
    std::copy(found.begin(), found.end(), table.begin());
    if (CDlgAdvanced_Redundancy(dlg, parent).DoModal() != platform::IDOK) return;
    transaction.WriteEdited(kRedundancyTable, found, Bytes(table.begin(), table.end()), parent);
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
    const Bytes found = ImageBytes(dlg, kScanMappingTable);
    dlg.m_nDepictCount = entries;
    for (int i = 0; i < entries; ++i) {
        dlg.m_DepictColumnTable[i] = static_cast<uint8_t>(found[i] & columnMask);
        dlg.m_DepictRowTable[i] = static_cast<uint8_t>(found[i] >> bits);
    }
    // The button's operation holds m_bBusy across the editor (its worker leaves it to it): the
    // requests below are still this button's, and a change meanwhile waits for them.
    const int answer = CDlgAdvanced_DepictTable(dlg, parent).DoModal();
    if (!transaction.OpenLink(kSetupModeMayRemain)) return;
    // The card leaves its set-up mode whichever way the editor closed; one that does not say
    // so may still be in it.
    const bool setupEnded =
        dlg.m_wndCardControl.SetupWizard(transaction.Target().address, kWizardEndSetup, 0, 0) == 0;
    if (!setupEnded) dlg.SetStatusText(kSetupModeMayRemain);
    if (answer != platform::IDOK) return;
    Bytes edited = found;
    for (int i = 0; i < entries; ++i)
        edited[i] = static_cast<uint8_t>(dlg.m_DepictRowTable[i] << bits | (dlg.m_DepictColumnTable[i] & columnMask));
    transaction.WriteEdited(kScanMappingTable, found, edited, parent, setupEnded ? "" : kSetupModeMayRemain);
}

void RunIlluminationTable(MainDialogState& dlg, QWidget* page) {
    RunPageValuesEditor<CDlgAdvanced_IlluminationBrightLevel>(dlg, page, dlg.m_PreservedImageBytes);
}

void RunUnregularMatrix(MainDialogState& dlg, QWidget* page) {
    RunPageValuesEditor<CDlgAdvanced_UnregularModulePixelMatrix>(dlg, page, dlg.m_Config.param.UnRegularPixelTable);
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
