#pragma once
#include <QRect>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "configtool/core/firmware_numbers.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_folders.h"
#include "configtool/shell/custom_dlg.h"
#include "configtool/shell/tool_parts.h"
#include "platform/gdi/bitmap.h"
#include "platform/io/event.h"

class CPngButton;
class QComboBox;
class QLabel;
class QLineEdit;

namespace platform {
class Thread;
}

namespace configtool {

class CDlgModuleSelection;
class CDlgPixelSpacing;
class CSelectorListDlg;

// Requests of the depict-table worker, answered on the user-interface thread.
constexpr platform::UINT WM_REQ_SETUP_WIZARD = 0x1788;
constexpr platform::UINT WM_REQ_START_COM = 0x1789;
constexpr platform::UINT WM_REQ_STOP_COM = 0x178A;
// The modal loop's idle pass.
constexpr platform::UINT WM_KICKIDLE = 0x036A;
constexpr int IDM_ABOUTBOX = 16;

// Skin buttons and the main dialog's controls.
constexpr int IDC_TAB_HOME = 3000;
constexpr int IDC_TAB_BASIC = 3001;
constexpr int IDC_TAB_ADVANCED = 3002;
constexpr int IDC_MODULE_SELECTOR = 3011;
constexpr int IDC_PIXEL_SPACING_SELECTOR = 3016;
constexpr int IDC_CHANGE_CARD = 3017;
constexpr int IDC_MODE_SERIAL = 3018;
constexpr int IDC_MODE_LAN = 3019;
constexpr int IDC_PORT_COMBO = 1000;
constexpr int IDC_ADDRESS_EDIT = 1002;
constexpr int IDC_BAUD_COMBO = 1004;
constexpr int IDC_HOST_EDIT = 1010;
constexpr int IDC_IP_PORT_EDIT = 1012;
constexpr int IDC_STATUS_LINE = 1225;
constexpr int IDC_LANGUAGE_COMBO = 1227;
constexpr int IDC_AUTO_CONNECT = 1236;
constexpr int IDC_IMPORT_SETTINGS = 1298;
constexpr int IDC_EXPORT_SETTINGS = 1299;
constexpr int IDC_MODULE_CODE_EDIT = 1346;

// The tool's main dialog (template 102 on the skinned frame): the connection settings of
// the HOME view, the three tabs, the status line and the language choice; it hosts the
// card control, runs the start-up wizard, owns the working state that the pages share
// (MainDialogState), imports and exports the card image as a .bin file on its worker
// thread and sends changes that met a running transaction when the loop is idle.
class CCorvalinderDlg : public CCustomDlg, public MainDialogState {
public:
    static constexpr int kTemplateId = 102;

    // firmware: where the start-up wizard puts the card's firmware numbers (the
    // application's); the dialog keeps its own when none is given.
    explicit CCorvalinderDlg(ToolFolders folders = ToolFolders::Default(), FirmwareNumbers* firmware = nullptr);
    ~CCorvalinderDlg() override;

    // Runs the dialog: its creation, its initialisation (the start-up wizard), the modal
    // loop, then its shutdown. The dialog's result: 0 when it never opened.
    int DoModal();

    // Start-up and shutdown.
    void OnCreate();
    bool OnInitDialog();
    int CreateCardControl();
    void FillSerialPortCombo();
    void CreateSampleWindow();
    void CreateBasicPage();
    void CreateAdvancedPage();
    void ApplyConfigToPages();
    void DestroyWindow();
    void StopWorker();
    // How often the worker thread woke without a job to run or a stop to obey.
    uint64_t WorkerIdleWakes() const { return workerIdleWakes_; }
    // The start-up wizard (template 188), modal; its result.
    virtual int RunStartupWizard();

    // Settings and language texts.
    void InitSettingsPaths();
    void LoadSettings();
    // False when "paramset.ini" could not be written; the user has then been told.
    bool SaveSettings();
    void FillLanguageCombo();
    // Tells the user that their file at the built-in language file's place was moved to movedTo.
    void TellLanguageFileMoved(const std::string& movedTo);
    // Says, once, that the data folder is refused and why: the session's settings are not kept.
    void TellDataFolderRefused(const std::string& refusal);
    std::string GetStringTableText(int id) const { return m_language.GetStringTableText(id); }
    void ReloadLanguageTexts(const std::string& name);
    void OnLanguageChange();

    // Commands and messages.
    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void OnPngButtonDown(int id);
    void OnPngButtonClick(int id);
    void UpdateTabView();
    void UpdateConnectionModeControls();
    void OnComPortChange();
    void OnBaudChange();
    void OnAddressChange();
    void OnIpPortChange();
    void OnCancelCommunication();
    void OnImportBin();
    // Save BIN: refused, with the reason from PagesOfOtherCardText() after this, while the image
    // is not wholly the connected card's.
    void OnExportBin();
    static constexpr const char* kExportNotSaved = "Not saved: ";
    void OnKickIdle();
    void OnModuleCodeChange();
    // After a change of the link's target (port, Serial/Lan, host and port, card address):
    // the pages read the new target's image as Read From LED does before any change is sent.
    // While that read has not succeeded, no change is sent (m_bPagesOfOtherCard).
    // doneText: the status string once the read succeeded.
    void OnLinkTargetChanged(int doneText = 212);
    // The read of the new target (later, by the idle pass, when a transaction runs); true
    // when the image arrived whole and the pages show it.
    bool ReadFromNewTarget();
    // The changes held back by a card operation that has ended: the dialogs' base-block
    // writes, a Send To LED pressed meanwhile, then the pages' pending send (the idle pass,
    // and closing).
    void SendHeldChanges();

    // What the status line says when a change of target waits for a card operation to end.
    static constexpr const char* kTargetChangeHeld =
        "The link moves to the new card when the running card operation ends; the new card is read then.";
    // What the new target's read adds when a Send To LED was held for the previous one.
    static constexpr const char* kHeldSendNotSent =
        "The Send To LED pressed before the change of card was not sent: the pages now show this card's parameters.";
    // What it adds when a change was held for the previous one.
    static constexpr const char* kHeldChangeNotSent =
        "The change held before the change of card was not sent: the pages now show this card's parameters.";
    // What it adds, followed by that send's result, when a held change had begun to go out to
    // the previous card when the card was changed: it went there whole.
    static constexpr const char* kHeldChangeWentToPreviousCard =
        "The change held before the change of card went to the previous card:";

    // The module and pixel-spacing selectors under buttons 3011 and 3016 (created once).
    void OpenModuleSelector();
    void OpenPixelSpacingSelector();
    // What a selector's row click chooses: the module at position of the current group, or
    // group index with its first module. The record takes the module's scanning values
    // and the scanning page shows them; nothing goes to the card, which the status line
    // says when the values changed (and closing asks, as after a change kept unsent).
    void SelectModule(int position);
    void SelectGroup(int index);
    static constexpr const char* kModuleChoiceNotSent =
        "The chosen module's scanning parameters are not sent yet; Send To LED or the next change sent writes them.";
    CDlgModuleSelection* ModuleSelector() const { return moduleSelector_; }
    CDlgPixelSpacing* PixelSpacingSelector() const { return pixelSpacingSelector_; }

    // Closing (the frame's close button, WM_CLOSE, the window manager): while a card operation
    // or a file job runs, the window stays until it has ended, and then asks, its result shown
    // above the question. While the pages keep changes the card has not confirmed, or changes
    // held back by a card operation, the user is asked first: Yes sends them (the tool stays
    // open when that fails), No drops them, Cancel keeps the tool open. Nothing starts while a
    // question is open, and nothing is sent once the window has gone.
    void reject() override;
    static constexpr const char* kUnsentChangesQuestion =
        "The changes made on the pages have not been sent to the card. Send them before closing?";
    static constexpr const char* kCloseWaitsForOperation =
        "The tool closes when the running card operation has ended; its result is shown first.";
    static constexpr const char* kCloseAfterOperationQuestion = "Close the tool?";

    // MainDialogState
    void SetStatusText(const std::string& text) override;
    void IdentifyModule() override;
    std::string StatusText() const;

    CPngButton* SkinButton(int id) const;
    ToolPages* Pages() const { return pages_.get(); }
    FirmwareNumbers& Firmware() { return *firmware_; }
    // Whether start-up stopped because the card control is not registered.
    bool CardControlMissing() const { return controlMissing_; }

protected:
    bool OnPaint(platform::DeviceContext& dc) override;

private:
    void CreateTemplate();
    // The window title and the frame's caption (string 203 of the language in use).
    void ShowCaption(const std::string& text);
    void CreateSkinButtons();
    void SetButtonFonts();
    void UpdateSkinButtonCaptions();
    void ConnectControls();
    void ShowHomeControls(bool show);
    void LoadPagesFromRecord();
    void AfterImport();
    void WorkerThreadProc();
    void ImportAndSendBin();
    // Whether the .bin file of m_strBinPath, which holds file, may be imported: a file made
    // for another protocol version than the card's would rewrite the card's version bytes, so
    // the user is asked first.
    bool ConfirmBinProtocol(const ConfigMemoryImage& file);
    void ExportBin();
    struct WorkerJob;
    // Runs a file job (kImportState, kExportState) on the worker thread, serving this
    // thread meanwhile, and returns how it ended. It waits for the job's end also when a
    // handler fails meanwhile; the failure goes on once the job has ended.
    WorkerJob RunWorkerJob(int state, WorkerJob job);
    void WaitForWorker();
    bool FileJobRunning() const { return m_nWorkerState != 0 || jobRunning_; }
    // The status text a file job ended with.
    void ShowJobStatus(const WorkerJob& job);
    void ScheduleIdlePass();
    // Whether the idle pass may start anything now: no card operation runs and no question of
    // closing is open.
    bool IdlePassMayRun() const;
    void ShowAbout();
    // Whether closing may go on: asks when changes are unsent or held, or after the card
    // operation the close waited for; a declined change is dropped.
    bool MayClose(bool afterOperation);
    // Runs one held send of SendHeldChanges (which takes its card when it begins).
    void RunHeldSend(const std::function<void()>& send);
    void ShowSelector(CSelectorListDlg& selector, int buttonId);
    void ShowModuleCaptions();
    // After a module choice: the pages show the record, and the status line says whether
    // the record's values changed from before (they wait for a send).
    void AfterModuleChoice(const ModuleValues& before);
    void CloseSelectors();
    const platform::Bitmap& SkinPicture(const std::string& name);
    std::string SkinFolder() const { return m_folders.program + "skin/blue/"; }

    FirmwareNumbers ownFirmware_;
    FirmwareNumbers* firmware_;
    std::unique_ptr<ToolPages> pages_;
    QWidget* basicPage_ = nullptr;
    QWidget* advancedPage_ = nullptr;
    std::unique_ptr<DisplayAreaFrame> sampleWindow_;
    std::map<int, CPngButton*> skinButtons_;
    CDlgModuleSelection* moduleSelector_ = nullptr;
    CDlgPixelSpacing* pixelSpacingSelector_ = nullptr;
    std::unique_ptr<platform::Thread> m_pWorkerThread;
    // Set when a file job or the stop is given to the worker: an idle worker sleeps until then.
    platform::Event workerWake_{false};
    std::atomic<uint64_t> workerIdleWakes_{0};
    std::map<std::string, platform::Bitmap> skinPictures_;
    QLabel* statusLine_ = nullptr;
    QComboBox* portCombo_ = nullptr;
    QComboBox* baudCombo_ = nullptr;
    QComboBox* languageCombo_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QLineEdit* ipPortEdit_ = nullptr;
    QLineEdit* moduleCodeEdit_ = nullptr;
    std::string statusText_;
    // The string-table id of the status text when it was shown (0: none), so that it can be
    // shown in the new language even when the old language file is gone.
    int statusStringId_ = 0;
    // The target the HOME view asks for: the card address, the serial port and the link mode
    // (port chosen again: opened again).
    struct TargetRequest {
        int address;
        std::string comPort;
        int commMode;
        bool reopenPort = false;
    };
    // The target as last asked for (held or applied).
    TargetRequest RequestedTarget() const;
    // Moves to target and reads the new card; while a card operation runs, it is held until
    // the operation has ended (the members keep the operation's target meanwhile).
    void RequestTarget(TargetRequest target, int doneText = 212);
    // The members take target and the link moves (Serial/Lan, port) as the HOME view's
    // controls ask.
    void ApplyTarget(const TargetRequest& target);

    // A file job of the worker thread: what it works on and what it ends with. The worker
    // touches nothing else of the dialog's state; this thread takes the result once the job
    // has ended.
    struct WorkerJob {
        CardTarget target;          // import: where the file goes
        ConfigMemoryImage image{};  // import: the file; export: the image to write
        bool baseWritten = false;   // import: the card took the file's base block
        bool wholeWritten = false;  // import: and the rest of the file
        int statusId = 0;           // the status text it ends with: a string-table text
        std::string statusText;     // and what follows it (or the whole text, without one)
        std::exception_ptr error;   // what ended it, when an exception did
    };

    std::optional<TargetRequest> heldTarget_;
    WorkerJob job_;  // the running file job's: the worker thread's until it ends
    bool jobRunning_ = false;  // a file job runs or its result is still to be taken
    bool idlePassQueued_ = false;
    bool targetReadPending_ = false;  // a new target's read waits for a transaction to end
    int targetReadDoneText_ = 212;
    bool cardChangeRunning_ = false;  // the wizard of Change Transmitting Card is open
    bool closeAfterOperation_ = false;  // a close waits for the running operation's end
    bool closeQuestionOpen_ = false;    // a question of closing is open
    // The result of a held send that went to the previous card while the card was changed,
    // until the new card's read shows it.
    std::string heldSendOnPreviousCard_;
    bool destroyed_ = false;
    bool controlMissing_ = false;
    bool dataFolderRefused_ = false;  // the user was told at start
    int result_ = 0;
};

}  // namespace configtool
