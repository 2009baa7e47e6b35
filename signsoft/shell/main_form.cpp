/*
 * The main window of the sign program: it keeps the document windows in an MDI area and builds the
 * File, Comm, Window and Help menus, whose items either send a document message to a document's
 * handle or call a function from TShellServices; an empty function leaves its item disabled or
 * makes it do nothing. A map from each document's widget to its entry says which documents are
 * live: an entry is marked closing once its window's deletion begins and is erased when the widget
 * is destroyed, so Documents and ActiveDocument never return a document that is being torn down.
 * Outside requests (help, the help viewer link, opening a file) and the documents' own messages
 * come in through WndProc. The constructor reads the settings from the registry, and the
 * destructor writes them back after closeEvent has closed every document and, while a modem is
 * connected, asked for a hang-up.
 */
#include "signsoft/shell/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QKeyEvent>
#include <QThread>
#include <QToolButton>
#include <QTimer>
#include <charconv>
#include <functional>
#include <chrono>
#include <cstdio>

#include "platform/core/exception.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/conversions.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/program_info.h"
#include "signsoft/editors/document_geometry.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/shell/about_dlg.h"
#include "signsoft/shell/broadcast_inhibit_dlg.h"
#include "signsoft/shell/font_installer.h"
#include "signsoft/shell/install_win_fonts_dlg.h"
#include "signsoft/shell/new_file_dlg.h"
#include "signsoft/shell/recent_files.h"
#include "signsoft/shell/set_baud_dlg.h"
#include "signsoft/shell/shell_icons.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/default_sign_dlg.h"
#include "signsoft/sign/sign_address.h"

// While this is 0, WndProc takes no message for the program's own, because it checks for a nonzero
// value before comparing.
platform::UINT QVWinCommMsg = 0;

using platform::LPARAM;
using platform::LRESULT;
using platform::Registry;
using platform::UINT;
using platform::WPARAM;

namespace {

// F1 asks for the help context of the control it was pressed in, or of the nearest of its
// parents within its window that has one ("helpContext"), else the main window's.
class THelpKeyFilter : public QObject {
public:
    // request gets the help context that was found; parent owns the filter through QObject.
    THelpKeyFilter(QObject* parent, std::function<void(int)> request) : QObject(parent), request_(std::move(request)) {}

protected:
    // Installed on the application, so it sees key presses meant for every window of the program,
    // dialogs included.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses aimed at widgets are looked at; everything else goes on unchanged.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain F1 counts: Shift+F1 or Ctrl+F1 reach the widget as usual.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        // Used when no widget on the way up has a helpContext property.
        int context = TMainForm::kHelpContext;
        // The walk stops after the first widget that is a window, so a control in a dialog never
        // takes up a context set on the main window or its menus. Example: F1 in a line edit whose
        // group box has helpContext 1001 asks for 1001.
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (const QVariant v = w->property("helpContext"); v.isValid()) {
                context = v.toInt();
                break;
            }
        // The key is then consumed: the widget never sees F1.
        request_(context);
        return true;
    }

private:
    // Called once per F1, with the context found.
    std::function<void(int)> request_;
};

// Runs one guarded registry step: a missing or unreadable value is passed over.
template <typename Step>
void Guarded(Step step) {
    // Only platform::Exception is swallowed; any other exception still leaves the step and its
    // caller.
    try {
        step();
    } catch (const platform::Exception&) {
    }
}

// Opens a key for reading; false also when the store cannot be read.
bool OpenRead(Registry& registry, const std::string& key) {
    // An exception from the store counts as a key that could not be opened.
    try {
        return registry.OpenKeyReadOnly(key);
    } catch (const platform::Exception&) {
        return false;
    }
}

// Modal: returns once the user has closed the box.
void ErrorBox(QWidget* parent, const std::string& text) {
    platform::MessageBox(parent, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

// Any kind other than text and image, dkSchedule included, is named "Script".
const char* KindName(TDocumentForm::TKind kind) {
    switch (kind) {
    case TDocumentForm::dkText: return "Text";
    case TDocumentForm::dkImage: return "Image";
    default: return "Script";
    }
}

// Registry value names of the sixteen custom colours; index i goes with CustomColors[i] both on
// reading and on writing.
const char* const kCustomColorNames[] = {"ColorA", "ColorB", "ColorC", "ColorD", "ColorE", "ColorF",
                                         "ColorG", "ColorH", "ColorI", "ColorJ", "ColorK", "ColorL",
                                         "ColorM", "ColorN", "ColorO", "ColorP"};
// Marks an unused custom colour slot: ReadSettings starts every slot with it and WriteCustomColors
// skips slots that still hold it.
constexpr platform::COLORREF kNoCustomColor = 0xFFFFFFFF;

}  // namespace

// The steps below rely on their order: the menu items must exist before the settings and the Comm
// menu refresh touch them.
TMainForm::TMainForm(TShellServices services, QWidget* parent)
    : QMainWindow(parent), platform::MessageWindow(this), services_(std::move(services)), helpViewer_(Handle()) {
    setWindowTitle(QString::fromStdString(GetAppTitle()));
    setWindowIcon(AppIcon());
    setMinimumSize(kMinWidth, kMinHeight);
    // A starting size only: ReadSettings keeps it when the registry has no stored Width or Height.
    resize(800, 600);

    MdiArea = new QMdiArea;
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt also emits this with a null window when none is active; OnSubWindowActivated passes that
    // through DocumentOf, which gives null.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) { OnSubWindowActivated(w); });

    // CreateMenus comes first: RefreshCommMenu and ApplyProductLevel further down change the items
    // it makes.
    CreateMenus();
    CreateToolBars();
    CreatePanes();

    // Feeds OnApplicationStateChanged on every switch between active and inactive.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnApplicationStateChanged(state == Qt::ApplicationActive); });
    // The application's help hook: F1 in any window of the program, dialogs included.
    qApp->installEventFilter(new THelpKeyFilter(this, [this](int context) {
        // Posted rather than shown at once, so the key event ends first and WndProc opens the help
        // later; wParam carries the context and lParam says that it is a help request.
        platform::PostMessage(Handle(), QVWinCommMsg, static_cast<WPARAM>(context), kHelpRequest);
    }));

    // FormCreate, in order.
    AlternateLocale = SystemAlternateLocale();
    // Built-in defaults, which ReadSettings then overrides value by value.
    TextDefaults = TTextDefaults{};
    Panes.Tool = dtPencil;
    // Pencil is the first drawing tool.
    DrawToolClick(dtPencil);
    FillFontList();
    // Reads the frame's size and place, the text defaults and the custom colours, then shows the
    // defaults in the controls.
    ReadSettings();
    RefreshPhoneMenus();
    UpdateModemStatus();
    ApplySignColorType();
    // Sets each Comm item by the services present and the stored port, and reads the product
    // level.
    RefreshCommMenu();
    DefaultLocale = ReadDefaultLocale();
    // Run with no document open yet, so the document-dependent state starts as after the last
    // close.
    ChildClosed();
    // Set only when every step above has run.
    created_ = true;
}

// Every step here is kept from throwing, since the destructor must not let an exception out.
TMainForm::~TMainForm() {
    // The end of the close, or all of it (after a termination signal, in a test): what the
    // windows store on the way waits for a settings file in use once in all.
    const platform::OneWaitPerFile closing;
    // FormDestroy: the settings go back to the registry.
    try {
        // Any failure is swallowed: the close goes on without the settings.
        WriteSettings();
    } catch (...) {
    }
    // Document windows go first: they still call the hooks while they close.
    // Closed ones may still wait for their deletion.
    for (auto& [widget, entry] : documents_) entry.closing = true;
    // findChildren returns a list made before the loop, so each deletion leaves the walk
    // unchanged; each widget's destroyed signal erases its entry and deletes a separate document.
    for (QMdiSubWindow* window : MdiArea->findChildren<QMdiSubWindow*>()) delete window;
    // The dialogs and tool windows that go with this one (the schedule preview stores its
    // place) go within the close too.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->windowType() == Qt::Dialog || child->windowType() == Qt::Tool) delete child;
}

// ---------------------------------------------------------------- menus

void TMainForm::CreateMenus() {
    // Adds one item to menu and ties it to handler; keys is optional. The action is returned so
    // the caller can keep it in a member for later enabling, hiding or icons.
    auto add = [this](QMenu* menu, const char* caption, auto handler, const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(caption);
        if (!keys.isEmpty()) action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    FileMenu = menuBar()->addMenu("&File");
    // THelpKeyFilter reads this property, so F1 pressed while this menu has the keys asks for
    // context 1000.
    FileMenu->setProperty("helpContext", 1000);
    miFileNew = add(FileMenu, "&New", [this] { FileNewClick(); }, QKeySequence("Ctrl+N"));
    miFileNew->setIcon(ToolIcon(TToolIcon::New));
    miFileOpen = add(FileMenu, "&Open", [this] { FileOpenClick(); }, QKeySequence("Ctrl+O"));
    miFileOpen->setIcon(ToolIcon(TToolIcon::Open));
    miOpenRecent = FileMenu->addMenu("Open &Recent");
    miFileClose = add(FileMenu, "&Close", [this] { FileCloseClick(); });
    FileMenu->addSeparator();
    miFileSave = add(FileMenu, "&Save", [this] { FileSaveClick(); }, QKeySequence("Ctrl+S"));
    miFileSave->setIcon(ToolIcon(TToolIcon::Save));
    miFileSaveAs = add(FileMenu, "Save &As...", [this] { FileSaveAsClick(); });
    miFileSaveAll = add(FileMenu, "Save A&ll", [this] { FileSaveAllClick(); });
    miFileSaveAll->setIcon(ToolIcon(TToolIcon::SaveAll));
    FileMenu->addSeparator();
    miFilePrint = add(FileMenu, "&Print...", [this] { FilePrintClick(); });
    FileMenu->addSeparator();
    Setup1 = add(FileMenu, "Sign Specification", [this] { SignSpecificationClick(); });
    InstallFonts1 = add(FileMenu, "Install Fonts for Windows", [this] { InstallFontsClick(); });
    FileMenu->addSeparator();
    // Goes through close(), so closeEvent closes the documents first and may refuse.
    miExit = add(FileMenu, "E&xit", [this] { close(); });
    // The items are set just before the menu opens, from the documents' current state.
    connect(FileMenu, &QMenu::aboutToShow, this, [this] { RefreshFileMenu(); });

    CommMenu = menuBar()->addMenu("&Comm");
    CommMenu->setProperty("helpContext", 1001);
    // After the comm setup the dial buttons, the phone menus and the modem status are read afresh,
    // since the dialog may have changed any of them.
    miCommSetup = add(CommMenu, "Setup Comm", [this] {
        if (!services_.CommDialog) return;
        services_.CommDialog(this, TShellServices::cmSetup, "");
        RefreshDialButtons();
        RefreshPhoneMenus();
        UpdateModemStatus();
    });
    miConfigTelvix = add(CommMenu, "Config Telvix (TCP/IP Box)", [this] {
        if (services_.TelvixDialog) services_.TelvixDialog(this);
    });
    CommMenu->addSeparator();
    // The tag reaches SendJob as the job type: 0 Quick Send, 1 Send, 2 Adjust Time.
    miCommQuickSend = add(CommMenu, "Quick Send", [this] { SendClick(0); }, QKeySequence("Ctrl+L"));
    miCommQuickSend->setIcon(ToolIcon(TToolIcon::QuickSend));
    miCommSendAll = add(CommMenu, "Send", [this] { SendClick(1); }, QKeySequence("Ctrl+D"));
    miCommSendAll->setIcon(ToolIcon(TToolIcon::Send));
    miCommSendAll->setToolTip("Resend All");
    miCommAdjustTime = add(CommMenu, "Adjust Time", [this] { SendClick(2); });
    CommMenu->addSeparator();
    miCommSignInfo = add(CommMenu, "Sign Info", [this] {
        if (services_.SignInfoDialog) services_.SignInfoDialog(this);
    });
    miSignPicture = add(CommMenu, "Sign Snapshot", [this] {
        if (services_.SnapshotDialog) services_.SnapshotDialog(this);
    });
    miSignBrightness = add(CommMenu, "Sign Brightness", [this] { SignBrightnessClick(); });
    miSignTemperatureOffset = add(CommMenu, "Sign Temperature Offset", [this] { SignTemperatureOffsetClick(); });
    miSignConfig = add(CommMenu, "Sign Config", [this] { SignConfigClick(); });
    miSignBaudrate = add(CommMenu, "Sign Change Baudrate", [this] { SignBaudrateClick(); });
    CommMenu->addSeparator();
    miPowerOff = add(CommMenu, "Turn Power OFF", [this] { PowerJobClick(mjPowerOff); });
    miPowerOn = add(CommMenu, "Turn Power ON", [this] { PowerJobClick(mjPowerOn); });
    miRestart = add(CommMenu, "Restart", [this] { PowerJobClick(mjRestart); });
    miClearMemory = add(CommMenu, "Clear Memory", [this] { PowerJobClick(mjClearMemory); });
    CommMenu->addSeparator();
    miInstallOS = add(CommMenu, "Update Firmware && MCS Fonts", [this] { InstallOSClick(); });
    miSignFileManager = add(CommMenu, "Sign File Manager", [this] {
        if (services_.FileManager) services_.FileManager(this);
    });
    ProductSN1 = add(CommMenu, "Setup Factory Defaults", [] {});
    ProductSN1->setVisible(false);
    miCommQuickSend->setVisible(false);
    connect(CommMenu, &QMenu::aboutToShow, this, [this] { RefreshCommMenu(); });

    WindowMenu = menuBar()->addMenu("&Window");
    WindowMenu->setProperty("helpContext", 1002);
    miCascade = add(WindowMenu, "Cascade", [this] { CascadeDocumentWindows(MdiArea); });
    miTile = add(WindowMenu, "Tile", [this] { TileDocumentWindows(MdiArea); });
    // Only minimized windows move: each goes to the bottom of the viewport, right of the one
    // before. Example: three minimized windows 160 wide sit at x 0, 160 and 320.
    miArrangeIcons = add(WindowMenu, "Arrange Icons", [this] {
        // Minimized windows in a row along the bottom.
        int x = 0;
        for (QMdiSubWindow* window : MdiArea->subWindowList(QMdiArea::CreationOrder)) {
            if (!window->isMinimized()) continue;
            window->move(x, MdiArea->viewport()->height() - window->height());
            x += window->width();
        }
    });
    // Cascade, Tile and Arrange Icons are enabled by the windows' states each time the menu opens.
    connect(WindowMenu, &QMenu::aboutToShow, this, [this] { RefreshWindowMenu(); });

    HelpMenu = menuBar()->addMenu("&Help");
    HelpMenu->setProperty("helpContext", 1003);
    miHelpContent = add(HelpMenu, "Content", [this] {
        // The same path as F1 takes, with the main window's context.
        platform::PostMessage(Handle(), QVWinCommMsg, kHelpContext, kHelpRequest);
    });
    miHelpAbout = add(HelpMenu, "About...", [this] { AboutClick(); });
}

// ---------------------------------------------------------------- documents

std::vector<TDocumentForm*> TMainForm::Documents() const {
    // In creation order, and only documents that are not closing.
    std::vector<TDocumentForm*> documents;
    for (QMdiSubWindow* window : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (TDocumentForm* document = DocumentOf(window)) documents.push_back(document);
    return documents;
}

// Null for a null window, for a widget that is not in the map, and for an entry marked closing.
TDocumentForm* TMainForm::DocumentOf(QMdiSubWindow* window) const {
    if (!window) return nullptr;
    // The map is keyed by the sub window's inner widget, the one NewDocument registered.
    const auto found = documents_.find(window->widget());
    if (found == documents_.end() || found->second.closing) return nullptr;
    // A window that is its own document is one only until its destruction begins.
    if (!found->second.separate && !dynamic_cast<TDocumentForm*>(window->widget())) return nullptr;
    return found->second.document;
}

// Installed on each document's sub window by NewDocument.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // A document window on its way out is no longer asked anything.
    if (event->type() == QEvent::DeferredDelete)
        if (auto* window = qobject_cast<QMdiSubWindow*>(watched))
            if (auto found = documents_.find(window->widget()); found != documents_.end()) found->second.closing = true;
    // The event still goes on to be handled as usual.
    return QMainWindow::eventFilter(watched, event);
}

// Null when the current sub window is not a live document, or when there is none.
TDocumentForm* TMainForm::ActiveDocument() const {
    QMdiSubWindow* window = MdiArea->currentSubWindow();
    return DocumentOf(window);
}

// document must not be null: it is used without a check. A minimized window is restored before it
// is made active.
void TMainForm::ActivateDocument(TDocumentForm* document) {
    for (QMdiSubWindow* window : MdiArea->subWindowList())
        if (window->widget() == document->FormWidget()) {
            if (window->isMinimized()) window->showNormal();
            MdiArea->setActiveSubWindow(window);
        }
}

LRESULT TMainForm::SendToDocument(TDocumentForm* document, UINT message, WPARAM wParam, LPARAM lParam) const {
    // A null document gives 0 without sending anything, so callers may pass ActiveDocument()
    // straight in. The send waits for the document's answer, and exceptions thrown by its handler
    // come out here, where OpenFile and FilePrintClick catch them.
    return document ? platform::SendMessage(document->DocumentHandle(), message, wParam, lParam) : 0;
}

void TMainForm::PostToEveryDocument(UINT message, WPARAM wParam, LPARAM lParam) const {
    // Posted: each document handles the message later, once control is back in the event loop.
    for (TDocumentForm* document : Documents()) platform::PostMessage(document->DocumentHandle(), message, wParam, lParam);
}

std::string TMainForm::DocumentFileName(TDocumentForm* document) const {
    // The document answers with a pointer to its name's characters in the result; 0 gives an empty
    // name.
    const LRESULT name = SendToDocument(document, WM_DOC_GETFILENAME);
    // Copied at once into a std::string, so the name does not depend on the document's buffer
    // afterwards.
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

TDocumentForm* TMainForm::NewDocument(TDocumentForm::TKind kind, const std::string& fileName, bool animation) {
    // Any kind other than text and image takes the schedule factory.
    const TDocumentFactory& factory = kind == TDocumentForm::dkText    ? services_.TextForm
                                      : kind == TDocumentForm::dkImage ? services_.ImageForm
                                                                       : services_.ScheduleForm;
    // Null when the program has no window for this kind; the callers report that.
    if (!factory) return nullptr;
    TDocumentForm* document = factory(*this, fileName, animation);
    if (!document) return nullptr;
    QWidget* widget = document->FormWidget();
    // A document is its window, or an object of its own that speaks for the window and
    // goes with it.
    const bool separate = dynamic_cast<QWidget*>(document) != widget;
    // Starts live; eventFilter marks it closing when its window's deletion begins.
    documents_[widget] = TDocumentEntry{document, separate, false};
    // Erasing here removes the entry once the widget is gone; a separate document has no owner
    // besides this, so it is deleted with it.
    connect(widget, &QObject::destroyed, this, [this, widget, document, separate] {
        documents_.erase(widget);
        if (separate) delete document;
    });
    // The MDI area wraps the widget in a new sub window, which becomes its parent.
    QMdiSubWindow* window = MdiArea->addSubWindow(widget);
    window->setAttribute(Qt::WA_DeleteOnClose);  // a closed document window goes with its document
    // Lets eventFilter mark the document closing at the window's DeferredDelete.
    window->installEventFilter(this);
    // Icon index: text 0, image 1, animation 3, schedule 2.
    window->setWindowIcon(DocumentKindIcon(kind == TDocumentForm::dkText    ? 0
                                           : kind == TDocumentForm::dkImage ? (animation ? 3 : 1)
                                                                            : 2));
    // Shown first in its normal state, which Restore gives back: the document windows take
    // their stored sizes then, and a window without a workable size of its own gets one.
    window->show();
    SizeNewDocumentWindow(window, QSize());
    // Maximized only after show and sizing, so the normal size is already set for a later restore.
    if (MDIChildMaximized) window->showMaximized();
    MdiArea->setActiveSubWindow(window);
    // Runs the activation steps at once for the new document.
    ChildActivated();
    return document;
}

// Untitled documents are never matched, so a new "Untitled.qvt" window never stands for a file on
// disk; platform::SameFile decides whether two names are the same file.
TDocumentForm* TMainForm::DocumentOfFile(const std::string& path) const {
    for (TDocumentForm* document : Documents()) {
        const std::string name = DocumentFileName(document);
        if (!IsUntitledFileName(name) && platform::SameFile(name, path)) return document;
    }
    return nullptr;
}

// True only when a document other than the one with handle self holds path; the file open nowhere,
// or only in self, gives false.
bool TMainForm::FileOpenInAnotherWindow(const std::string& path, platform::HWND self) const {
    const TDocumentForm* holder = DocumentOfFile(path);
    return holder && holder->DocumentHandle() != self;
}

// The checks come in order: a window already open on the file, the file's existence, then its
// type.
void TMainForm::OpenFile(const std::string& path) {
    // A file open already comes to the front in its window: two windows on one file would
    // each save over the other's work.
    if (TDocumentForm* open = DocumentOfFile(path)) {
        ActivateDocument(open);
        return;
    }
    if (!platform::FileExists(path)) {
        ErrorBox(this, NamingFile(path, "File not found."));
        return;
    }
    // Lowered, so "Photo.PNG" counts as ".png".
    const std::string extension = platform::LowerCaseExtension(path);
    TDocumentForm::TKind kind;
    if (extension == ".qvt")
        kind = TDocumentForm::dkText;
    else if (extension == ".rdf")
        kind = TDocumentForm::dkSchedule;
    else if (extension == ".bmp" || extension == ".gif" || extension == ".png" || extension == ".jpg")
        kind = TDocumentForm::dkImage;
    else {
        ErrorBox(this, "Unrecognized file type.");
        return;
    }
    // NewDocument may throw while building the window; no document exists then.
    TDocumentForm* document = nullptr;
    try {
        document = NewDocument(kind, path);
    } catch (const std::exception& e) {
        // A window that cannot be made (no temporary folder to write in) says why.
        ErrorBox(this, e.what());
        return;
    }
    // Here the program has no window for this kind at all.
    if (!document) {
        ErrorBox(this, std::string(KindName(kind)) + " documents can not be opened: their window is not part of this "
                                                     "program yet.");
        return;
    }
    // Set before the load, which reads from the name the document holds.
    document->SetFileName(path);
    try {
        // The document reads the file while handling this message; a failure comes back as an
        // exception.
        SendToDocument(document, WM_DOC_LOAD);
    } catch (const std::exception& e) {
        // A file that does not load leaves no empty window behind.
        if (QWidget* widget = document->FormWidget())
            if (QWidget* window = widget->parentWidget()) window->close();
        ErrorBox(this, NamingFile(path, e.what()));
    }
}

void TMainForm::CloseAllDocuments() {
    // A document may refuse to close (its save cancelled), so windows can remain; closeEvent
    // checks for that afterwards.
    for (QMdiSubWindow* window : MdiArea->subWindowList(QMdiArea::CreationOrder)) window->close();
}

// ---------------------------------------------------------------- File menu

void TMainForm::FileNewClick() {
    // Each kind gets "Untitled" with its extension; an animation is an image document with ".gif"
    // and animation set.
    TNewFileDlg dialog(this);
    if (!dialog.Execute()) return;
    const std::string untitled = "Untitled";
    TDocumentForm* document = nullptr;
    switch (dialog.SelectedKind()) {
    case TNewFileDlg::nkText: document = NewDocument(TDocumentForm::dkText, untitled + ".qvt"); break;
    case TNewFileDlg::nkImage: document = NewDocument(TDocumentForm::dkImage, untitled + ".png"); break;
    case TNewFileDlg::nkScript: document = NewDocument(TDocumentForm::dkSchedule, untitled + ".rdf"); break;
    case TNewFileDlg::nkAnimation:
        document = NewDocument(TDocumentForm::dkImage, untitled + ".gif", true);
        // PanesChanged runs only for a new animation.
        if (document) PanesChanged();
        break;
    // Any other choice makes nothing and reports nothing.
    default: return;
    }
    if (!document) {
        const int kind = dialog.SelectedKind();
        // An animation is reported as an Image document, the kind it was made as.
        ErrorBox(this, std::string(kind == TNewFileDlg::nkText ? "Text" : kind == TNewFileDlg::nkScript ? "Script"
                                                                                                        : "Image") +
                           " documents can not be made: their window is not part of this program yet.");
    }
}

void TMainForm::FileOpenClick() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.title = "Open";
    // Pairs of caption and patterns, each separated by "|".
    request.filter =
        "All Files(*.qvt; *.bmp;*.gif;*.png;*.jpg;*.rdf)|*.qvt;*.bmp;*.gif;*.png;*.jpg;*.rdf|QV Rich Text "
        "(*.qvt)|*.qvt|Images (*.bmp;*.gif;*.png;*.jpg)|*.bmp;*.gif;*.png;*.jpg|Script (*.rdf)|*.rdf";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    // Only the first file chosen is opened.
    if (result.accepted && !result.files.empty()) OpenFile(result.files.front());
}

void TMainForm::FileCloseClick() {
    // A close the document refuses leaves its window; ChildClosed runs either way.
    if (QMdiSubWindow* window = MdiArea->currentSubWindow()) window->close();
    ChildClosed();
}

void TMainForm::FileSaveClick() {
    // With no active document nothing is sent, but the menu is still refreshed.
    SendToDocument(ActiveDocument(), WM_DOC_SAVE);
    // Posted so the File menu is refreshed after this click has ended.
    platform::PostMessage(Handle(), WM_MAIN_REFRESHMENU);
}

void TMainForm::FileSaveAsClick() {
    SendToDocument(ActiveDocument(), WM_DOC_SAVEAS);
    platform::PostMessage(Handle(), WM_MAIN_REFRESHMENU);
}

void TMainForm::FileSaveAllClick() {
    for (TDocumentForm* document : Documents()) {
        // A document that reports no change (0) is passed over.
        if (SendToDocument(document, WM_DOC_QUERYMODIFIED) == 0) continue;
        // Example: with three modified documents, a cancelled save of the second leaves the third
        // unsaved.
        if (SendToDocument(document, WM_DOC_SAVE) == 0) break;  // cancelled or failed: the rest waits
    }
    platform::PostMessage(Handle(), WM_MAIN_REFRESHMENU);
}

void TMainForm::FilePrintClick() {
    // A print job that fails (no file named for the PDF, a printer that refuses) says why
    // here; the documents stay as they are.
    try {
        SendToDocument(ActiveDocument(), WM_DOC_PRINT);
    } catch (const std::exception& e) {
        ErrorBox(this, e.what());
    }
}

void TMainForm::SignSpecificationClick() {
    // Made once as a child of this window and kept for later opens.
    if (!SignSpecDlg) SignSpecDlg = new TSignSpecDlg(this);
    // The sign colour type is applied again only when the dialog was accepted.
    if (SignSpecDlg->Execute()) ApplySignColorType();
}

void TMainForm::InstallFontsClick() {
    // Read once: the same list fills the dialog, goes to the installer and is named in the report,
    // so all three agree.
    const std::vector<TFontEntry> entries = ReadFontEntries();
    TInstallWinFontsDlg dialog(this);
    for (const auto& entry : entries) dialog.ListBox1->addItem(QString::fromStdString(entry.Name));
    if (!dialog.Execute()) return;
    const TWindowsFontInstaller::TResult result =
        TWindowsFontInstaller::Install(entries, platform::InstallFolder());
    if (!result.Error.empty()) {
        ErrorBox(this, result.Error);
        return;
    }
    platform::MessageBox(this, TWindowsFontInstaller::ReportText(entries, result), "Install Fonts",
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    if (!result.Installed.empty()) {
        // Every window of the program hears of the new fonts.
        platform::PostMessage(Handle(), platform::WM_FONTCHANGE);
        PostToEveryDocument(platform::WM_FONTCHANGE);
    }
}

void TMainForm::OpenRecentFile(const std::string& path) { OpenFile(path); }

void TMainForm::RefreshFileMenu() {
    // Any exception leaves the items as far as they were set and the menu still opens.
    try {
        TDocumentForm* active = ActiveDocument();
        bool anyModified = false;
        for (TDocumentForm* document : Documents())
            if (SendToDocument(document, WM_DOC_QUERYMODIFIED) != 0) anyModified = true;
        miFileClose->setEnabled(active != nullptr);
        miFileSaveAs->setEnabled(active != nullptr);
        // Save needs an active document that reports a change; Save All needs any document that
        // does.
        miFileSave->setEnabled(active && SendToDocument(active, WM_DOC_QUERYMODIFIED) != 0);
        miFileSaveAll->setEnabled(anyModified);
        // Only text documents can be printed.
        miFilePrint->setEnabled(active && active->DocumentKind() == TDocumentForm::dkText);

        // Disabled first, so a failed read leaves the submenu disabled with its old items.
        miOpenRecent->setEnabled(false);
        std::vector<std::string> files;
        if (ReadRecentFiles(files)) {
            miOpenRecent->setEnabled(!files.empty());
            miOpenRecent->clear();
            for (size_t i = 0; i < files.size(); ++i) {
                QString shown = QString::fromStdString(files[i]);
                // "&" is doubled so a path with "&" is shown as written and not taken for a
                // shortcut mark; the path opened stays unchanged.
                shown.replace("&", "&&");
                QAction* item = miOpenRecent->addAction(
                    QString::fromStdString(RecentFileCaption(static_cast<int>(i), shown.toStdString())));
                const std::string path = files[i];
                // The path is captured by value, so each item opens its own file after the loop
                // has moved on.
                connect(item, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
            }
        }
    } catch (const std::exception&) {
    }
}

// Calls the program-wide recent files list of the same name.
void TMainForm::AddRecentFile(const std::string& path) { ::AddRecentFile(path); }

// ---------------------------------------------------------------- Comm menu

void TMainForm::SendClick(int tag) {
    // Without a send job every tag does nothing.
    if (!services_.SendJob) return;
    TDocumentForm* active = ActiveDocument();
    if (tag == 0 || tag == 1) {
        if (!active) return;  // nothing to send
        // A nonzero answer from the active document stops the send.
        if (SendToDocument(active, WM_DOC_BEFORESEND) != 0) return;
        for (TDocumentForm* document : Documents())
            if (document != active) platform::PostMessage(document->DocumentHandle(), WM_DOC_RESETSENT);
    }
    // Adjust Time needs the clock dialog and the user accepting it; otherwise nothing is sent.
    if (tag == 2 && (!services_.ClockDialog || !services_.ClockDialog(this))) return;
    // Adjust Time is sent with whatever document is active, even none.
    if (tag == 2 || active) services_.SendJob(this, tag, active);
}

void TMainForm::StartMaintenance(const TMaintenanceRequest& request) {
    // Without a maintenance service every maintenance item does nothing.
    if (!services_.MaintenanceJob) return;
    try {
        // An exception from the job is shown as an error box and goes no further.
        services_.MaintenanceJob(this, request);
    } catch (const std::exception& e) {
        ErrorBox(this, e.what());
    }
}

// True when the sign address is a broadcast address: the warning, worded with the two phrases, has
// been shown and the caller must stop.
bool TMainForm::BroadcastTest(const std::string& infinitive, const std::string& gerund) {
    if (!IsBroadcastAddress()) return false;
    ShowBroadcastWarning(this, infinitive, gerund);
    return true;
}

void TMainForm::SignBaudrateClick() {
    if (BroadcastTest("change baud rate on the sign", "changing baud rate on the sign")) return;
    TSetBaudDlg dialog(this);
    // A cancelled dialog sends nothing.
    if (!dialog.Execute()) return;
    TMaintenanceRequest request;
    request.JobType = mjChangeBaudRate;
    if (!dialog.SelectedBaudRate(request.BaudRate)) return;  // the dialog let no other rate through
    StartMaintenance(request);
}

void TMainForm::SignConfigClick() {
    if (BroadcastTest("configure the sign", "configuring the sign")) return;
    TMaintenanceRequest request;
    request.JobType = mjConfiguration;
    // The dialog fills request; the job runs only when it was accepted.
    if (services_.SignConfigDialog && services_.SignConfigDialog(this, request)) StartMaintenance(request);
}

void TMainForm::SignBrightnessClick() {
    if (BroadcastTest("configure the sign", "configuring the sign")) return;
    TMaintenanceRequest request;
    request.JobType = mjBrightness;
    if (services_.BrightnessDialog && services_.BrightnessDialog(this, request)) StartMaintenance(request);
}

void TMainForm::SignTemperatureOffsetClick() {
    if (BroadcastTest("configure the sign", "configuring the sign")) return;
    TMaintenanceRequest request;
    request.JobType = mjTemperatureOffset;
    if (services_.TemperatureOffsetDialog && services_.TemperatureOffsetDialog(this, request))
        StartMaintenance(request);
}

void TMainForm::InstallOSClick() {
    if (BroadcastTest("install OS and fonts", "installing OS and fonts")) return;
    TMaintenanceRequest request;
    request.JobType = mjInstallOS;
    // The dialog gets request to fill and may change any field.
    if (!services_.InstallOSDialog || !services_.InstallOSDialog(this, request)) return;
    // Set again after the dialog, so the job is always an install whatever the dialog left in it.
    request.JobType = mjInstallOS;
    // Always asked for on an install.
    request.BootLoader = true;
    StartMaintenance(request);
}

void TMainForm::PowerJobClick(int jobType) {
    // No broadcast check and no dialog: the request carries only its job type, everything else at
    // its defaults.
    TMaintenanceRequest request;
    request.JobType = jobType;
    StartMaintenance(request);
}

void TMainForm::RefreshCommMenu() {
    // Used when the key or the value is missing or cannot be read.
    std::string port = "COM1";
    Guarded([&] {
        Registry registry;
        if (OpenRead(registry, RegistryRoot) && registry.ValueExists("ComPort")) port = registry.ReadString("ComPort");
    });
    const bool jobs = static_cast<bool>(services_.MaintenanceJob);
    // Compared without regard to case, so "JTAG" counts too; over jtag only Power OFF stays open
    // among the power items.
    const bool jtag = platform::EqualIgnoringAsciiCase(port, "jtag");
    miPowerOff->setEnabled(jobs);
    miPowerOn->setEnabled(jobs && !jtag);
    miRestart->setEnabled(jobs && !jtag);
    miClearMemory->setEnabled(jobs && !jtag);
    miSignBaudrate->setEnabled(jobs);
    // Each sign item needs the maintenance service and, where it has one, its dialog.
    miSignConfig->setEnabled(jobs && services_.SignConfigDialog);
    miSignBrightness->setEnabled(jobs && services_.BrightnessDialog);
    miSignTemperatureOffset->setEnabled(jobs && services_.TemperatureOffsetDialog);
    miInstallOS->setEnabled(jobs && services_.InstallOSDialog);
    miCommSetup->setEnabled(static_cast<bool>(services_.CommDialog));
    // Adjust Time needs both the send job and the clock dialog, as SendClick does.
    miCommAdjustTime->setEnabled(services_.SendJob && services_.ClockDialog);
    miCommSignInfo->setEnabled(static_cast<bool>(services_.SignInfoDialog));
    miSignPicture->setEnabled(static_cast<bool>(services_.SnapshotDialog));
    miSignFileManager->setEnabled(static_cast<bool>(services_.FileManager));
    // Read again each time the menu opens, so a level changed elsewhere shows at once.
    ProductLevel = ReadProductLevel();
    ApplyProductLevel();
}

void TMainForm::ApplyProductLevel() {
    // The box set-up is the manufacturer's: hidden from dealers and users.
    miConfigTelvix->setVisible(ProductLevel >= plManufacturer && services_.TelvixDialog);
    const bool dealer = ProductLevel >= plDealer;
    // Hiding adds to the enabling above: an item needs both to be usable.
    miSignBaudrate->setVisible(dealer);
    miInstallOS->setVisible(dealer);
}

void TMainForm::RefreshWindowMenu() {
    bool normal = false;
    bool minimized = false;
    // Each window sets one flag by its state; cascade and tile need a window that is not
    // minimized, and arrange icons needs a minimized one.
    for (QMdiSubWindow* window : MdiArea->subWindowList()) (window->isMinimized() ? minimized : normal) = true;
    miCascade->setEnabled(normal);
    miTile->setEnabled(normal);
    miArrangeIcons->setEnabled(minimized);
}

// ---------------------------------------------------------------- Help and About

void TMainForm::AboutClick() {
    TAboutDlg dialog(this);
    // Whatever the dialog returns, the text typed into it is looked at.
    dialog.Execute();
    CarryOutAboutCommand(dialog.CommandText());
}

void TMainForm::CarryOutAboutCommand(const std::string& typed) {
    // Trimmed and lowered, so " Reveal Quiet " counts as "reveal quiet".
    const std::string text = platform::ToAsciiLower(TrimText(typed));
    if (text.empty()) return;
    Registry registry;
    Guarded([&] {
        // The Config key is made when it does not exist; a failure to open it writes nothing.
        if (!registry.OpenKey(std::string(RegistryRoot) + "\\Config", true)) return;
        if (text == "reveal quiet") registry.WriteBool("ShowHiddens", true);
        if (text == "shroud quiet") registry.WriteBool("ShowHiddens", false);
    });
    // Past the two words above, only text starting with "aimset" goes on; the rest after those six
    // letters names a level.
    if (text == "reveal quiet" || text == "shroud quiet" || text.compare(0, 6, "aimset") != 0) return;
    const int level = ProductLevelOfWord(text.substr(6));
    // A negative level is an unknown word: nothing changes.
    if (level < 0) return;
    // The level is kept in memory and applied only after it has been written to the file.
    if (!WriteProductTarget(level)) {
        ErrorBox(this, "The product level can not be changed: " + ConfigIniPath() + " can not be written.");
        return;
    }
    ProductLevel = level;
    ApplyProductLevel();
}

bool TMainForm::ShowHelp(int context) {
    // Taken before the first try, which may drop the link to a viewer that is no longer there.
    const bool attached = helpViewer_.Viewer() != THelpViewerLink::kNone;
    if (helpViewer_.ShowHelp(context)) return true;
    // A viewer that went away without a word is started afresh.
    if (attached && helpViewer_.ShowHelp(context)) return true;
    ErrorBox(this, "The help viewer " + helpViewer_.LastProgram() + " can not be started.");
    return false;
}

// ---------------------------------------------------------------- messages

void TMainForm::HandleCommand(const std::string& text) {
    // "name=value"; without "=" the whole text is the name and the value is empty. Example: " Open
    // = file.qvt" gives name "open" and value "file.qvt".
    const size_t equals = text.find('=');
    const std::string name = platform::ToAsciiLower(TrimText(text.substr(0, equals)));
    const std::string value = equals == std::string::npos ? std::string() : TrimText(text.substr(equals + 1));
    if (name == "attach") {
        int64_t number = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole value must be a non-negative integer; "attach=12x", "attach=" or "attach=-1"
        // detach the viewer instead.
        if (error != std::errc() || end != value.data() + value.size() || value.empty() || number < 0)
            helpViewer_.Detach();
        else
            helpViewer_.Attach(static_cast<platform::HWND>(number));
    } else if (name == "unattach") {
        helpViewer_.Detach();
    } else if (name == "open") {
        // Names other than these three are ignored.
        OpenFile(value);
    }
}

LRESULT TMainForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The program's own message: lParam says what is asked.
    if (message != 0 && message == QVWinCommMsg) {
        if (lParam == kHelpRequest) ShowHelp(static_cast<int>(wParam));
        // An identify request is answered with kIdentity, any other with kOk.
        return lParam == kIdentify ? kIdentity : kOk;
    }
    switch (message) {
    case platform::WM_COPYDATA: {
        const auto* data = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
        // Exactly cbData bytes are copied, so the command needs no terminating zero.
        if (data && data->lpData && data->cbData > 0)
            HandleCommand(std::string(static_cast<const char*>(data->lpData), data->cbData));
        // 1 tells the sender that the data was taken, whether or not the command was known.
        return 1;
    }
    case WM_MAIN_REFRESHMENU:
        RefreshFileMenu();
        return 0;
    case WM_GRIDLINES:
        // Only wParam 1 carries a grid line state; other values change nothing.
        if (wParam == 1) {
            Panes.GridLines = lParam != 0;
            btnViewGrids->setChecked(Panes.GridLines);
        }
        return 0;
    case platform::WM_FONTCHANGE:
        FillFontList();
        return 0;
    // Always the main window's context.
    case platform::WM_HELP:
        ShowHelp(kHelpContext);
        return 1;
    case platform::WM_CLOSE:
        // Through close(), so closeEvent may still refuse when a document stays open.
        close();
        return 0;
    default: return DefWindowProc(message, wParam, lParam);
    }
}

// Example: on leaving the program a schedule document gets APPACTIVATED and then every document's
// preview is paused; on coming back the active document is also refreshed.
void TMainForm::OnApplicationStateChanged(bool active) {
    TDocumentForm* document = ActiveDocument();
    if (document) {
        if (active)
            platform::PostMessage(document->DocumentHandle(), WM_DOC_REFRESH);
        if (document->DocumentKind() == TDocumentForm::dkSchedule)
            platform::PostMessage(document->DocumentHandle(), WM_DOC_APPACTIVATED);
    }
    if (!active) PostToEveryDocument(WM_DOC_PAUSEPREVIEW);
}

void TMainForm::OnSubWindowActivated(QMdiSubWindow* window) {
    // Activation steps run only for a live document.
    if (DocumentOf(window)) ChildActivated();
}

// ---------------------------------------------------------------- closing and settings

bool TMainForm::WaitForHangUp() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(HangUpWaitMs);
    // Without a ModemConnected service there is nothing to wait for: true at once.
    while (services_.ModemConnected && services_.ModemConnected()) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return false;  // the modem does not answer: close all the same
        // Events are handled while waiting, so the hang-up can make progress and the window stays
        // drawn.
        platform::Application::ProcessMessages();
        // Sleeps at most 500 ms per round. Example: with 1200 ms left it sleeps 500, 500, then
        // 200, and returns false if the modem is still connected.
        QThread::msleep(static_cast<unsigned long>(std::min<int64_t>(left, 500)));
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Each document window stores its state as it closes, as this window does when it goes.
    auto closing = std::make_unique<platform::OneWaitPerFile>();
    // Each document may ask to save and may refuse to close.
    CloseAllDocuments();
    if (!MdiArea->subWindowList().isEmpty()) {
        // The OneWaitPerFile made above is dropped on return, since the close is over.
        event->ignore();  // a document stays open (its save was cancelled): the close is over
        return;
    }
    // Kept to the end of the close, the destructor's settings writes included.
    closing_ = std::move(closing);
    try {
        helpViewer_.CloseViewer();
        // A hang-up is asked for only when a modem is connected and the comm dialog exists.
        if (services_.ModemConnected && services_.ModemConnected() && services_.CommDialog) {
            services_.CommDialog(this, TShellServices::cmHangUp, "");
            WaitForHangUp();
        }
    } catch (const std::exception&) {
    }
    // Accepted even when the hang-up timed out or something threw.
    event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    TDocumentForm* document = ActiveDocument();
    // An image document gets the key first; when it takes the key, the main window does nothing
    // with it.
    if (document && document->DocumentKind() == TDocumentForm::dkImage && document->MainFormKey(event, true)) return;
    QMainWindow::keyPressEvent(event);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    TDocumentForm* document = ActiveDocument();
    // As for key presses, with false marking a release.
    if (document && document->DocumentKind() == TDocumentForm::dkImage && document->MainFormKey(event, false)) return;
    QMainWindow::keyReleaseEvent(event);
}

void TMainForm::ReadSettings() {
    const std::string root = RegistryRoot;
    Registry registry;
    // Starts from the current size at (0, 0), so a missing Width or Height keeps the size from the
    // constructor.
    QRect frame(QPoint(0, 0), size());
    bool positioned = false;
    bool maximized = false;
    if (OpenRead(registry, root + "\\Main")) {
        Guarded([&] { frame.setWidth(registry.ReadInteger("Width")); });
        Guarded([&] { frame.setHeight(registry.ReadInteger("Height")); });
        // positioned is set only once Left was read; a missing Top then leaves the top at 0.
        Guarded([&] {
            frame.moveLeft(registry.ReadInteger("Left"));
            positioned = true;
        });
        Guarded([&] { frame.moveTop(registry.ReadInteger("Top")); });
        Guarded([&] { maximized = registry.ReadBool("Maximized"); });
        Guarded([&] { MDIChildMaximized = registry.ReadBool("MDIChildMaximized"); });
    }
    // A stored size smaller than the minimum is raised to it.
    resize(frame.size().expandedTo(QSize(kMinWidth, kMinHeight)));
    // A place off every screen's work area (a screen since removed, say) is not used.
    const auto onAWorkArea = [](const QPoint& corner) {
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->availableGeometry().contains(corner)) return true;
        return false;
    };
    // Example: a 1920 x 1080 screen and an 800 x 600 window give (560, 240); a window larger than
    // the screen goes to 0.
    if (!positioned || !onAWorkArea(frame.topLeft())) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize area = screen ? screen->size() : QSize(1024, 768);
        frame.moveTo(std::max(0, (area.width() - width()) / 2), std::max(0, (area.height() - height()) / 2));
    }
    move(frame.topLeft());
    // Maximized after the normal size and place are set.
    if (maximized) setWindowState(windowState() | Qt::WindowMaximized);

    // Closed before the next key is opened through the same object.
    registry.CloseKey();
    if (OpenRead(registry, root + "\\Config")) {
        Guarded([&] { TextDefaults.FontName = registry.ReadString("FontName"); });
        Guarded([&] {
            // A size the text tools would refuse is not taken: the default stays.
            const int size = registry.ReadInteger("FontSize");
            // Example: a stored size FontSizeFits rejects leaves the built-in size.
            if (FontSizeFits(size)) TextDefaults.FontSize = size;
        });
        Guarded([&] { TextDefaults.FontStyle = registry.ReadInteger("FontStyle"); });
        Guarded([&] { TextDefaults.Color = registry.ReadInteger("TextColor"); });
        Guarded([&] { TextDefaults.ForeColor = static_cast<platform::COLORREF>(registry.ReadInteger("ForeColor")); });
        Guarded([&] { TextDefaults.BackColor = static_cast<platform::COLORREF>(registry.ReadInteger("BackColor")); });
        Guarded([&] { TextDefaults.Outline = registry.ReadBool("Outline"); });
        Guarded([&] {
            TextDefaults.OutlineColor = static_cast<platform::COLORREF>(registry.ReadInteger("OutlineColor"));
        });
    }
    Panes.FontName = TextDefaults.FontName;
    Panes.FontSize = std::to_string(TextDefaults.FontSize);
    // Style bits: 1 bold, 2 italic, 4 underline; a stored 5 gives bold and underline.
    Panes.Bold = TextDefaults.FontStyle & 1;
    Panes.Italic = TextDefaults.FontStyle & 2;
    Panes.Underline = TextDefaults.FontStyle & 4;
    Panes.RGBForeColor = TextDefaults.ForeColor;
    Panes.RGBBackColor = TextDefaults.BackColor;
    Panes.Outline = TextDefaults.Outline;
    Panes.OutlineColor = TextDefaults.OutlineColor;

    registry.CloseKey();
    // All sixteen slots start as unused, whether or not the key can be read.
    CustomColors.assign(16, kNoCustomColor);
    if (OpenRead(registry, root + "\\Image")) {
        try {
            for (int i = 0; i < 16; ++i) {
                const std::string value = registry.ReadString(kCustomColorNames[i]);
                // An empty value ends the list like an unreadable one. Example: ColorA and ColorB
                // read, ColorC empty: slots 2 to 15 stay unused.
                if (value.empty()) throw platform::Exception("empty");
                CustomColors[i] = HexStrToInt(value);
            }
        } catch (const std::exception&) {
            // The first value that cannot be read ends the list.
        }
    }
    // The pane values set above are shown in the controls.
    ApplyPanesToControls();
}

void TMainForm::WriteCustomColors() {
    // The Image key is made when it does not exist.
    Guarded([&] {
        Registry registry;
        if (!registry.OpenKey(std::string(RegistryRoot) + "\\Image", true)) return;
        // At most sixteen slots; an unused slot is not written and its value from before stays in
        // the registry.
        for (size_t i = 0; i < CustomColors.size() && i < 16; ++i) {
            if (CustomColors[i] == kNoCustomColor) continue;
            char text[16];
            // Six upper-case hex digits of the low 24 bits. Example: 0x00FF8000 is written as
            // "FF8000"; the 16-byte buffer holds that and its terminator.
            std::snprintf(text, sizeof text, "%06X", CustomColors[i] & 0xFFFFFF);
            registry.WriteString(kCustomColorNames[i], text);
        }
    });
}

void TMainForm::WriteSettings() {
    const std::string root = RegistryRoot;
    // One object for every group: once it finds the settings in use by another program, the
    // writes after fail at once instead of each waiting for the lock in turn.
    Registry registry;
    Guarded([&] {
        if (!registry.OpenKey(root + "\\Main", true)) return;
        // Size and place are written only in the normal state, so a maximized or minimized window
        // leaves the stored normal ones.
        if (!isMaximized() && !isMinimized()) {
            // The place of the frame, as move() takes it back; the size of the inside, as
            // resize() does.
            registry.WriteInteger("Width", width());
            registry.WriteInteger("Height", height());
            registry.WriteInteger("Left", pos().x());
            registry.WriteInteger("Top", pos().y());
        }
        registry.WriteBool("Maximized", isMaximized());
        registry.WriteBool("MDIChildMaximized", MDIChildMaximized);
    });
    Guarded([&] {
        if (!registry.OpenKey(root + "\\Config", true)) return;
        registry.WriteString("FontName", TextDefaults.FontName);
        registry.WriteInteger("FontSize", TextDefaults.FontSize);
        registry.WriteInteger("FontStyle", TextDefaults.FontStyle);
        registry.WriteInteger("TextColor", TextDefaults.Color);
        // Stored as signed 32-bit integers; ReadSettings casts them back to COLORREF.
        registry.WriteInteger("ForeColor", static_cast<int32_t>(TextDefaults.ForeColor));
        registry.WriteInteger("BackColor", static_cast<int32_t>(TextDefaults.BackColor));
        registry.WriteInteger("Outline", TextDefaults.Outline ? 1 : 0);
        registry.WriteInteger("OutlineColor", static_cast<int32_t>(TextDefaults.OutlineColor));
    });
    Guarded([&] {
        // Written to the root key itself.
        if (registry.OpenKey(root, true)) registry.WriteInteger("SoftwareVersion", static_cast<int32_t>(GetSoftwareVersion()));
    });
}
