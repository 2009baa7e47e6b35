#pragma once
#include <QMainWindow>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/message_window.h"
#include "signsoft/editors/document_form.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/shell/help_viewer.h"
#include "signsoft/shell/pane_colors.h"
#include "signsoft/shell/shell_services.h"

namespace platform {
class OneWaitPerFile;
}

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TAnimFrameList;
class TColorListBox;
class TColorSwatch;
class TNotebook;
class TSignSpecDlg;
class TToolParamList;

// The number of the message "QVWinCommMsg" that the program shares with its help viewer
// (set at start-up; 0 before).
extern platform::UINT QVWinCommMsg;

// The program's main window: an MDI frame for the text, image and schedule windows, with
// the menus, the tool bars and panes that act on the active document, the recent-file list,
// the sign jobs and dialogs, the help viewer and the commands of other programs
// (WM_COPYDATA "open=", "attach=", "unattach").
class TMainForm : public QMainWindow, public platform::MessageWindow, public TMainFormHooks {
public:
    // Letters of the registered message's lParam and of its answer.
    static constexpr platform::LPARAM kHelpRequest = 0x504C4548;  // "HELP"
    static constexpr platform::LPARAM kIdentify = 0x49544547;     // "GETI"
    static constexpr platform::LRESULT kIdentity = 0x0054564B;    // "KVT\0"
    static constexpr platform::LRESULT kOk = 0x4B4F;              // "OK"
    static constexpr int kHelpContext = 100;
    static constexpr int kMinWidth = 515;
    static constexpr int kMinHeight = 550;
    // How long closing waits for a modem to hang up.
    static constexpr int kHangUpWaitMs = 10000;

    explicit TMainForm(TShellServices services = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    const TShellServices& Services() const { return services_; }

    // ---- documents
    // Opens the file in a new window; a file open already comes to the front in its window.
    void OpenFile(const std::string& path);
    // The window that has the file (under any name that leads to it); null when none has.
    TDocumentForm* DocumentOfFile(const std::string& path) const;
    bool FileOpenInAnotherWindow(const std::string& path, platform::HWND self) const override;
    // Makes a document window of a kind; nullptr when the kind is not available.
    TDocumentForm* NewDocument(TDocumentForm::TKind kind, const std::string& fileName, bool animation = false);
    void CloseAllDocuments();
    // The documents in the order they were made; the active one (null when none).
    std::vector<TDocumentForm*> Documents() const;
    TDocumentForm* ActiveDocument() const;
    // The document of an MDI child; null for a window that is none.
    TDocumentForm* DocumentOf(QMdiSubWindow* window) const;
    void ActivateDocument(TDocumentForm* document);
    // Sends a document message and returns the answer.
    platform::LRESULT SendToDocument(TDocumentForm* document, platform::UINT message, platform::WPARAM wParam = 0,
                                     platform::LPARAM lParam = 0) const;
    void PostToEveryDocument(platform::UINT message, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0) const;
    // The document's full file name (WM_DOC_GETFILENAME).
    std::string DocumentFileName(TDocumentForm* document) const;

    // ---- File menu
    void FileNewClick();
    void FileOpenClick();
    void FileCloseClick();
    void FileSaveClick();
    void FileSaveAsClick();
    void FileSaveAllClick();
    void FilePrintClick();
    void SignSpecificationClick();
    void InstallFontsClick();
    void OpenRecentFile(const std::string& path);
    // File menu state: Close, Save, Save As, Save All, Print and the recent files.
    void RefreshFileMenu();

    // ---- Comm menu
    // Send (Tag 0 Quick Send, 1 Send) and Adjust Time (Tag 2).
    void SendClick(int tag);
    void SignBaudrateClick();
    void SignConfigClick();
    void SignBrightnessClick();
    void SignTemperatureOffsetClick();
    void InstallOSClick();
    // Turn Power OFF (5), ON (4), Restart (6), Clear Memory (3): at once.
    void PowerJobClick(int jobType);
    // Comm menu state: the items "ComPort" and the product level allow.
    void RefreshCommMenu();
    // Shows the product level's items.
    void ApplyProductLevel();
    // True (after showing the warning) when the sign address is the broadcast address.
    bool BroadcastTest(const std::string& infinitive, const std::string& gerund);
    void RefreshWindowMenu();

    // ---- Help and About
    void AboutClick();
    // Carries out a command typed in the About box.
    void CarryOutAboutCommand(const std::string& typed);
    // Help for a context through the help viewer.
    bool ShowHelp(int context);
    THelpViewerLink& HelpViewer() { return helpViewer_; }

    // ---- commands of other programs and window messages
    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
    // A WM_COPYDATA text: "name=value".
    void HandleCommand(const std::string& text);

    // ---- hooks of the document windows
    void ChildActivated() override;
    void ChildClosed() override;
    void AddRecentFile(const std::string& path) override;
    void UpdateRGBColorPane() override;
    void UpdateAnimFrameHeight() override;
    void PickForeColor() override;
    void PickBackColor() override;
    void PanesChanged() override;
    platform::HWND MainWindowHandle() const override { return Handle(); }

    // ---- tool bars and panes
    void ApplySignColorType();
    void DrawToolClick(int tool);
    void ToolParamClick(int index);
    void SwatchMouseDown(TColorSwatch* swatch, Qt::MouseButton button);
    void RGBPaneClick(bool fore);
    void ImageZoomChange();
    void GridLinesClick();
    void AnimCommand(int tag);
    void TextFontChange();
    // The size box's own change: a size it refuses changes nothing.
    void FontSizeChange();
    void ColorListChange();
    void OutlineClick();
    void OutlineColorClick();
    void HorzAlignClick(QToolButton* button);
    void VertAlignClick(QToolButton* button);
    void TextZoomChange();
    void FillFontList();
    void DialClick(const std::string& number);
    void HangUpClick();
    // Dial and hang-up buttons, telephone menus and the modem status after the dialog.
    void RefreshDialButtons();
    void RefreshPhoneMenus();
    void UpdateModemStatus();

    // The settings of \Main, \Config and \Image; written when the window goes.
    void ReadSettings();
    void WriteSettings();
    // The custom colours to \Image (each one that is set).
    void WriteCustomColors();

    // How long closing waits for the modem to hang up.
    int HangUpWaitMs = kHangUpWaitMs;

    // The long-lived default sign dialog (made on first use when start-up did not).
    TSignSpecDlg* SignSpecDlg = nullptr;

    // Menus and their items.
    QMenu* FileMenu;
    QAction* miFileNew;
    QAction* miFileOpen;
    QMenu* miOpenRecent;
    QAction* miFileClose;
    QAction* miFileSave;
    QAction* miFileSaveAs;
    QAction* miFileSaveAll;
    QAction* miFilePrint;
    QAction* Setup1;
    QAction* InstallFonts1;
    QAction* miExit;
    QMenu* CommMenu;
    QAction* miCommSetup;
    QAction* miConfigTelvix;
    QAction* miCommQuickSend;
    QAction* miCommSendAll;
    QAction* miCommAdjustTime;
    QAction* miCommSignInfo;
    QAction* miSignPicture;
    QAction* miSignBrightness;
    QAction* miSignTemperatureOffset;
    QAction* miSignConfig;
    QAction* miSignBaudrate;
    QAction* miPowerOff;
    QAction* miPowerOn;
    QAction* miRestart;
    QAction* miClearMemory;
    QAction* miInstallOS;
    QAction* miSignFileManager;
    QAction* ProductSN1;
    QMenu* WindowMenu;
    QAction* miCascade;
    QAction* miTile;
    QAction* miArrangeIcons;
    QMenu* HelpMenu;
    QAction* miHelpContent;
    QAction* miHelpAbout;

    // Tool bar (Notebook1: "Default", "Text").
    TNotebook* Notebook1;
    QToolBar* ToolBar1;
    QToolBar* tbImageSubToolBar;
    QToolBar* tbMainTools;
    QToolBar* tbFontTools;
    QToolButton* btnDial1;
    QToolButton* btnDial2;
    QToolButton* btnHungup1;
    QToolButton* btnHungup2;
    QToolButton* btnViewGrids;
    QComboBox* cbImageZoom;
    QToolButton* btnAlignLeft;
    QToolButton* btnAlignCenter;
    QToolButton* btnAlignRight;
    QToolButton* btnAlignScatter;
    QToolButton* btnAlignTop;
    QToolButton* btnAlignMiddle;
    QToolButton* btnAlignBottom;
    QComboBox* ComboBox4;
    QToolButton* btnFontBold;
    QToolButton* btnFontItalic;
    QToolButton* btnFontUnderline;
    QComboBox* cbFontName;
    TColorListBox* cbColorList;
    QComboBox* cbFontSize;
    QCheckBox* cbOutline;
    QPushButton* btOutlineColor;

    // Drawing tools and colour panes (Notebook2: "Image", "Default").
    TNotebook* Notebook2;
    QWidget* pnImageTools;
    QToolButton* DrawTools[10];
    TToolParamList* lbToolParam;
    QWidget* pnRGBColorPane;
    TColorSwatch* pnRGBForeColor;
    TColorSwatch* pnRGBBackColor;
    TColorSwatch* pnRGBColor[kRGBRows * kRGBColumns];

    // Status area (Notebook3: "Image", "Text", "Rdf").
    TNotebook* Notebook3;
    QWidget* pnTriColorPane;
    TColorSwatch* pnForeground;
    TColorSwatch* pnBackground;
    TColorSwatch* pnColor[8];
    QLabel* labImageSize;
    QLabel* labDrawStatus;
    QStatusBar* sbTextEdit;
    QLabel* sbTextPanels[3];
    QLabel* pnModemStatus;

    // Animation pane.
    QSplitter* Splitter1;
    QWidget* pnAnimToolBox;
    TAnimFrameList* lbAnimFrames;
    QLineEdit* edAnimFrameDelay;
    QPushButton* btnAnimNew;
    QPushButton* btnAnimDelete;
    QPushButton* btnAnimUp;
    QPushButton* btnAnimDown;
    QPushButton* btnAnimPreview;

    QMdiArea* MdiArea;
    QTimer* ModemTimer;

    // The system colour dialog's custom colours (\Image "ColorA" to "ColorP").
    std::vector<platform::COLORREF> CustomColors;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBars();
    void CreatePanes();
    QToolButton* NewDialButton(QToolBar* bar);
    QToolButton* NewHangUpButton(QToolBar* bar);
    QToolButton* NewToolButton(QToolBar* bar, const char* caption, int icon, bool checkable);
    void AddFileButtons(QToolBar* bar);
    void AddSendButtons(QToolBar* bar);
    void OnApplicationStateChanged(bool active);
    void OnSubWindowActivated(QMdiSubWindow* window);
    bool ColorTypeHasRGBPane() const;
    // Runs a maintenance job when the job service exists.
    void StartMaintenance(const TMaintenanceRequest& request);
    void ApplyPanesToControls();
    // False when the size box holds a size the text tools do not take: the box is set back.
    bool UpdateTextDefaults();
    void ApplyColorTool();
    void ShowAnimationPane(TDocumentForm* document);
    // Shows the document's own menus in the menu bar, before the Window menu, in place of
    // those of the document shown before (none: only the main window's menus).
    void MergeDocumentMenus(TDocumentForm* document);
    bool WaitForHangUp();

    TShellServices services_;
    THelpViewerLink helpViewer_;
    bool created_ = false;
    bool applyingZoom_ = false;
    bool syncing_ = false;  // the tool bar's controls change without their handlers reacting
    // The document of each document window's widget; separate when it is an object of its
    // own (deleted with the widget); closing once the window is on its way out.
    struct TDocumentEntry {
        TDocumentForm* document;
        bool separate;
        bool closing;
    };
    std::map<QWidget*, TDocumentEntry> documents_;
    std::vector<QPointer<QAction>> mergedMenus_;
    // The merged menus' items with a shortcut, which the main window holds while shown.
    std::vector<QPointer<QAction>> mergedShortcuts_;
    // From a close the window accepted until it goes: the windows store their state on the
    // way, and a settings file another program keeps locked is waited for once in all.
    std::unique_ptr<platform::OneWaitPerFile> closing_;
};
