#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "configtool/core/card_control_wrapper.h"
#include "configtool/core/card_operation.h"
#include "configtool/core/config_image.h"
#include "configtool/core/language_texts.h"
#include "configtool/core/module_table.h"
#include "configtool/core/tool_folders.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/core/tool_settings.h"

namespace configtool {

// The working state of the tool's main dialog, which the main dialog, its worker thread,
// the settings pages and the table editors share by member name: the connection settings
// (ToolSettings), the card control, the parameter record and its image, the flags that
// coordinate card transactions, the module table and the table buffers. The flags that the
// worker thread and the user-interface thread both touch are atomics.
class MainDialogState : public ToolSettings {
public:
    explicit MainDialogState(ToolFolders folders);
    virtual ~MainDialogState();
    MainDialogState(const MainDialogState&) = delete;
    MainDialogState& operator=(const MainDialogState&) = delete;

    // The status line (control 1225); may be called from any thread.
    virtual void SetStatusText(const std::string& text) = 0;
    // Finds the current group and module for the record's scanning values and shows them
    // on the selector buttons.
    virtual void IdentifyModule() = 0;

    // The status line shows string id in the current language.
    void SetStatusString(int id) { SetStatusText(m_language.GetStringTableText(id)); }

    // The port number of m_strComPort: the decimal value of the text after its first
    // three characters.
    int ComPortNumber() const;
    // The target as the settings stand now.
    CardTarget CurrentTarget() const;
    // The target of the running card operation, as it stood when the operation began;
    // the current one when none runs.
    CardTarget Target() const;
    // Whether no change of target came since target was taken.
    bool TargetUnchanged(const CardTarget& target) const { return target.change == m_nTargetChange; }
    // A change of the link's target (port, Serial/Lan, host and port, card address): the pages
    // hold the previous card's parameters until the new target is read, and nothing a card
    // operation that began before brings back is taken.
    void MarkTargetChanged();
    // Opens the serial port for one transaction: in serial mode StartCom with the target's
    // port number and baud rate (its result: 0 when the port did not open); otherwise the
    // channel is already set and the result is 1. CloseTransaction ends a serial transaction.
    // The card operations hold their link with TransactionLink.
    int16_t OpenTransaction(const CardTarget& target);
    void CloseTransaction(const CardTarget& target);
    int16_t OpenTransaction() { return OpenTransaction(Target()); }
    void CloseTransaction() { CloseTransaction(Target()); }
    static constexpr int kComOpenFailedText = 338;

    // m_PreservedImageBytes from image bytes 1152-1247, and back.
    void RefreshPreservedBytes();
    void RestorePreservedBytes();
    // m_bPositionTableValid from the image's position-table check byte.
    void UpdatePositionTableValid();
    // Reads the whole image of the target's card into image, a scratch copy: true only
    // when all 4,096 bytes arrived. The link must be open.
    bool ReadWholeImage(ConfigMemoryImage& image, const CardTarget& target);
    bool ReadWholeImage(ConfigMemoryImage& image) { return ReadWholeImage(image, Target()); }
    // Takes an image that was read whole from the card (into a scratch copy, so that a
    // failed read leaves everything as it was): the image, the position-table flag, the
    // protocol version of bytes 234-237, the record and the preserved bytes. The pages then
    // show the connected card's parameters again; they still have to load from the record.
    // Only for an image of the current target (TargetUnchanged).
    void TakeCardImage(const ConfigMemoryImage& image);
    // m_bPagesOfOtherCard as the running card operation sees it: a change of target while it
    // runs leaves the pages what they were to the operation's card, so that a send that began
    // goes whole to the card it began on.
    int PagesOfOtherCard() const;
    // Whether a control's change may go to the card: not while the pages show another
    // card's parameters (the status line then says so and nothing is sent).
    bool ChangeMayReachCard();
    // What the status line says of the pages while they are not the connected card's: of
    // pages, a value of m_bPagesOfOtherCard (a running operation's own, PagesOfOtherCard(),
    // where the text goes with what that operation decided), else of the pages now.
    static const char* PagesOfOtherCardText(int pages);
    const char* PagesOfOtherCardText() const { return PagesOfOtherCardText(m_bPagesOfOtherCard); }
    // Shows string id for a read that failed, saying too that the pages are not the
    // connected card's while they are not.
    void SayReadFailed(int id) { SayReadFailed(m_language.GetStringTableText(id)); }
    void SayReadFailed(const std::string& text);

    // What the status line says when a change waits for a card operation to end.
    static constexpr const char* kChangeHeld =
        "Held: a card operation is running; this change is sent to the card when it ends.";

    // What the status line says while the pages are not the connected card's.
    static constexpr const char* kPagesOfOtherCard =
        "The pages do not show the connected card's parameters: no change is sent to it until Read From LED "
        "succeeds.";
    // The same when a parameter file gave the card its base block but its areas could not be read.
    static constexpr const char* kAreasOfOtherCard =
        "The pages lack this card's extended areas: until Read From LED gets them, Send To LED writes the base "
        "block only.";
    static constexpr const char* kChangeNotSent = "Not sent: ";

    const ToolFolders m_folders;  // m_strAppDir is m_folders.program
    SettingsFiles m_settingsFiles;
    LanguageTexts m_language;     // m_strLanguageFilePath is m_language.LanguageFilePath()

    CDCorvalinderST_MQ04 m_wndCardControl;
    ConfigRecord m_Config{};
    ConfigMemoryImage m_ConfigImage{};
    std::atomic<int> m_nWorkerState{0};  // 0 idle, 1 import-and-send BIN, 2 export BIN
    std::atomic<int> m_bStopWorker{0};
    std::string m_strBinPath;
    int m_bDeviceConnected = 0;
    std::atomic<int> m_bBusy{0};
    int m_nCurrentTab = 0;  // 0 HOME, 1 BASIC, 2 ADVANCED
    ModuleSelection m_modules;
    int m_bConfigRead = 0;
    int m_bStartingUp = 1;

    // The table editors' buffers.
    std::array<uint16_t, 256> m_GammaTable{};
    std::array<uint16_t, 256> m_GammaTableRed{};
    std::array<uint16_t, 256> m_GammaTableGreen{};
    std::array<uint16_t, 256> m_GammaTableBlue{};
    std::array<uint8_t, 32> m_RedundancyTable{};
    std::array<uint8_t, 256> m_ScanMappingTable{};
    std::array<uint8_t, 512> m_DepictColumnTable;
    std::array<uint8_t, 512> m_DepictRowTable;
    uint8_t m_nDepictCount = 0;
    std::array<uint8_t, 256> m_CabinetOrderTable{};

    int m_bExplicitSend = 1;
    std::array<uint8_t, kPreservedImageSize> m_PreservedImageBytes{};
    std::atomic<int> m_bCancelRequested{0};
    std::array<uint8_t, 4> m_nProtocolVersion{};
    int m_bPositionTableValid = 1;
    int m_bSendPending = 0;
    // A change that a dialog writes straight into the record's base block met a running card
    // operation: the idle pass writes the base block once the operation has ended.
    int m_bBaseWritePending = 0;
    // Changes that "SendChangedImediately" off kept on the pages, not sent to the card: one
    // bit per sender that takes them (the basic page's Send To LED stores that page alone,
    // the container's every page). Closing the tool asks while any is left.
    static constexpr int kUnsentBasicPage = 1;
    static constexpr int kUnsentAdvancedPages = 2;
    int m_nUnsentChanges = 0;
    // A change of the record or the image that a write outside the pages' sends (a dialog's
    // base block, a table editor's area) did not get confirmed by the card: unsent until the
    // container's Send To LED, which writes the record and the image whole, goes through.
    void NoteUnconfirmedWrite() { m_nUnsentChanges |= kUnsentAdvancedPages; }
    // Counts the changes of the link's target.
    std::atomic<unsigned> m_nTargetChange{0};
    // 1 from a change of the link's target (port, Serial/Lan, host and port, card address)
    // until the new target's image has been read whole: until then the pages hold the
    // previous card's parameters, and a change sent would write them onto this card.
    // kBaseBlockOfCard when a parameter file initialised the card and its areas could not be
    // read: the base block is the card's (the file's), the areas another card's.
    std::atomic<int> m_bPagesOfOtherCard{0};
    static constexpr int kBaseBlockOfCard = 2;
    // The Send To LED buttons pressed while a card operation ran, one bit per sender as in
    // m_nUnsentChanges (m_bSendPending is set too): the idle pass presses them again once it
    // has ended, as the explicit sends they are.
    int m_nHeldSendToLed = 0;
    std::string m_strPageFilePath;  // the file the Send page dialog chose

private:
    friend class CardOperation;
    friend class TransactionLink;
    // Set and cleared on the user-interface thread; the worker's transactions use it while
    // that thread waits for them.
    CardOperation* activeOperation_ = nullptr;
};

}  // namespace configtool
