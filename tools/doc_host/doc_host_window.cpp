/*
 * Hosts the sign software's document editors in an MDI window. DocHostHooks runs each main-form
 * hook through TMainFormStandIn first, then reports it on the status bar or forwards it to the
 * image panes. DocHostWindow creates and opens documents, sends menu commands to the current one
 * and posts broadcasts to all of them. Opening a file goes through the document kinds table, which
 * picks the opener by file. Each change of active subwindow fires ChildActivated, unless the
 * window activates itself, and swaps a text form's menus into the menu bar before the Window menu.
 */
#include "tools/doc_host/doc_host_window.h"

#include <QActionGroup>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <exception>
#include <filesystem>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/insert_symbol_dlg.h"
#include "signsoft/editors/qv_open_dialog.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/sign/sign_colors.h"
#include "tools/doc_host/document_kinds.h"
#include "tools/doc_host/image_panes.h"

namespace {

// Six upper-case hex digits after 0x; for example, 255 becomes 0x0000FF.
std::string Hex(platform::COLORREF color) { return QString::asprintf("0x%06X", color).toStdString(); }

}  // namespace

// ---- DocHostHooks

void DocHostHooks::ChildActivated() {
    // Each hook runs the base handling first, then names itself on the status bar.
    TMainFormStandIn::ChildActivated();
    window_.ShowStatus("ChildActivated");
}

void DocHostHooks::ChildClosed() {
    TMainFormStandIn::ChildClosed();
    window_.ShowStatus("ChildClosed");
}

void DocHostHooks::AddRecentFile(const std::string& path) {
    TMainFormStandIn::AddRecentFile(path);
    window_.ShowStatus("AddRecentFile " + path);
}

void DocHostHooks::PickForeColor() {
    TMainFormStandIn::PickForeColor();
    // When the window has image panes they pick the colour too; true picks the foreground and
    // false the background.
    if (window_.Panes()) window_.Panes()->PickColor(true);
}

void DocHostHooks::PickBackColor() {
    TMainFormStandIn::PickBackColor();
    if (window_.Panes()) window_.Panes()->PickColor(false);
}

void DocHostHooks::PanesChanged() {
    // Not recorded: image documents report every pointer move.
    window_.PanesChanged();
}

platform::LRESULT DocHostHooks::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    // Only wParam 1 is handled here: the lParam flag goes into the panes, the message is posted on
    // to every document and the status is redrawn. Any other wParam falls through to the base
    // handler.
    if (message == WM_GRIDLINES && wParam == 1) {
        Panes.GridLines = lParam != 0;
        window_.PostToDocuments(WM_GRIDLINES, wParam, lParam);
        window_.PanesChanged();
        return 0;
    }
    if (message == WM_MAIN_REFRESHMENU) return 0;  // doc_host's File menu has no state
    return TMainFormStandIn::WndProc(message, wParam, lParam);
}

// ---- DocHostWindow

DocHostWindow::DocHostWindow()
    : hooks_(*this), area_(new QMdiArea(this)), status_(new QLabel(this)), schedulePreview_(std::make_unique<TRdfPreviewForm>(this)) {
    setWindowTitle(QStringLiteral("Document host"));
    setCentralWidget(area_);
    statusBar()->addWidget(status_, 1);
    // Runs on every change of active subwindow, including a change to none (null), which only
    // clears the merged menus.
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        // A window without the activatesItself property reads as false, so ChildActivated is sent
        // for it.
        if (window && !window->property("activatesItself").toBool()) hooks_.ChildActivated();
        MergeMenus(window ? window->widget() : nullptr);
    });
    // The panes find the current image through a callback, so each call sees whichever subwindow
    // is active at that moment.
    imagePanes_ = new ImagePanes(*this, hooks_, [this] { return ActiveImage(); });
    BuildMenus();
    resize(900, 650);
}

DocHostWindow::~DocHostWindow() {
    // The documents tell the hooks when they close: close them while the hooks live.
    area_->closeAllSubWindows();
    // Deleting the area here destroys the subwindows now. Left to Qt's child cleanup, that would
    // happen in the QWidget destructor, after members such as hooks_ are gone.
    delete area_;
}

void DocHostWindow::ShowStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void DocHostWindow::PanesChanged() {
    const TMainPanes& panes = hooks_.Panes;
    // For example: "Fore 0x0000FF  Back 0xFFFFFF  " followed by the image size and draw status,
    // each after two spaces.
    ShowStatus("Fore " + Hex(panes.RGBForeColor) + "  Back " + Hex(panes.RGBBackColor) + "  " + panes.ImageSizeStatus +
               "  " + panes.DrawStatus);
    if (imagePanes_) imagePanes_->Sync();
}

void DocHostWindow::PostToDocuments(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    // Posted, not sent: each document handles the message later from its queue. Subwindows whose
    // widget has no handle are skipped.
    for (QMdiSubWindow* window : area_->subWindowList())
        if (const platform::HWND handle = platform::HandleOfWidget(window->widget()))
            platform::PostMessage(handle, message, wParam, lParam);
}

TImageForm* DocHostWindow::ActiveImage() const {
    QMdiSubWindow* window = area_->activeSubWindow();
    // Null when no subwindow is active or the active one is not an image form.
    return window ? dynamic_cast<TImageForm*>(window->widget()) : nullptr;
}

QMdiSubWindow* DocHostWindow::AddDocument(QWidget* document, bool activatesItself) {
    QMdiSubWindow* window = area_->addSubWindow(document);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The subWindowActivated handler reads this flag back to decide whether to call
    // ChildActivated.
    window->setProperty("activatesItself", activatesItself);
    window->show();
    return window;
}

void DocHostWindow::NewImage(bool animation) {
    try {
        // A throw from the constructor or the setters adds nothing. A throw from UpdateAnimPanel
        // comes after AddDocument, so that window stays open. Either way, the error is shown in a
        // message box.
        auto* image = new TImageForm(hooks_);
        image->SetFileName(animation ? "Untitled.gif" : "Untitled.png");
        image->SetAnimation(animation);
        AddDocument(image, true);
        image->UpdateAnimPanel();
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
    }
}

bool DocHostWindow::OpenFile(const std::string& path, std::string& error) {
    // The checks run in order: missing file, then unknown kind, then the kind's open, whose
    // exception text becomes the error. The result is true only when a subwindow was added.
    if (!std::filesystem::exists(path)) {
        error = "File not found.";
        return false;
    }
    const DocumentKind* kind = KindOfFile(path);
    if (!kind) {
        error = "Unrecognized file type.";
        return false;
    }
    try {
        AddDocument(kind->open(hooks_, path), kind->activatesItself);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void DocHostWindow::NewText() { AddDocument(new TTextForm(hooks_), true); }

void DocHostWindow::SendToActive(platform::UINT message) {
    // currentSubWindow still names the last active subwindow when the application is not active,
    // so menu commands reach it.
    QMdiSubWindow* window = area_->currentSubWindow();
    if (!window) return;
    // An exception raised during the send is shown in a message box instead of leaving the menu
    // action.
    try {
        platform::SendMessage(platform::HandleOfWidget(window->widget()), message);
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
    }
}

void DocHostWindow::MergeMenus(QWidget* document) {
    // A QPointer is null once its menu was deleted, for example with its text form, and such
    // entries are skipped.
    for (const QPointer<QAction>& action : merged_)
        if (action) menuBar()->removeAction(action);
    merged_.clear();
    auto* text = dynamic_cast<TTextForm*>(document);
    insertMenu_->setVisible(!text);  // a text window brings its own Insert menu
    // A text form's menus go before the Window menu, so Window stays last. Their actions are kept
    // for removal on the next switch.
    if (text)
        for (QMenu* menu : text->MergedMenus()) {
            menuBar()->insertMenu(windowMenu_, menu);
            merged_.push_back(menu->menuAction());
        }
}

void DocHostWindow::NewDocument(const DocumentKind& kind) {
    AddDocument(kind.newDocument(hooks_), kind.activatesItself);
}

void DocHostWindow::OpenWithDialog() {
    TQVOpenDialog dialog(this);
    std::string patterns;
    // With extensions such as .png and .gif, patterns becomes *.png;*.gif and the filter
    // "Documents (*.png;*.gif)|*.png;*.gif".
    for (const DocumentKind& kind : DocumentKinds())
        for (const std::string& ext : kind.extensions) patterns += (patterns.empty() ? "*" : ";*") + ext;
    dialog.Filter = "Documents (" + patterns + ")|" + patterns;
    if (!dialog.Execute()) return;
    std::string error;
    // A cancelled dialog returns above without a message; a failed open shows OpenFile's error.
    if (!OpenFile(dialog.FileName, error)) platform::MessageBox(this, error, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

void DocHostWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("New &Image"), this, [this] { NewImage(false); });
    file->addAction(QStringLiteral("New &Animation"), this, [this] { NewImage(true); });
    file->addAction(QStringLiteral("New &Text"), this, [this] { NewText(); });
    // Only kinds with a newDocument constructor get a New entry. The lambda holds kind by
    // reference, so DocumentKinds() must return entries that outlive the menu.
    for (const DocumentKind& kind : DocumentKinds())
        if (kind.newDocument)
            file->addAction(QString::fromStdString("New " + kind.name), this, [this, &kind] { NewDocument(kind); });
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { OpenWithDialog(); });
    file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { SendToActive(WM_DOC_SAVE); });
    file->addAction(QStringLiteral("Save &As..."), this, [this] { SendToActive(WM_DOC_SAVEAS); });
    file->addAction(QStringLiteral("&Print..."), QKeySequence::Print, this, [this] { SendToActive(WM_DOC_PRINT); });
    file->addAction(QStringLiteral("&Close"), this, [this] { area_->closeActiveSubWindow(); });
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

    QMenu* colours = menuBar()->addMenu(QStringLiteral("&Colours"));
    QMenu* types = colours->addMenu(QStringLiteral("Sign Colour &Type"));
    auto* group = new QActionGroup(this);
    // Types 0 to 8, nine entries in one exclusive group; the one equal to SignColorType starts
    // checked.
    for (int type = 0; type <= 8; ++type) {
        QAction* action = types->addAction(QString::number(type) + "  " + QString::fromUtf8(ColorTypeName(type)));
        action->setCheckable(true);
        action->setChecked(type == SignColorType);
        group->addAction(action);
        // Choosing a type sets the global, posts WM_DOC_COLORTYPECHANGED to every open document
        // and redraws the status.
        connect(action, &QAction::triggered, this, [this, type] {
            SignColorType = type;
            PostToDocuments(WM_DOC_COLORTYPECHANGED, 0, 0);
            PanesChanged();
        });
    }
    colours->addAction(QStringLiteral("&Foreground Colour..."), this, [this] { hooks_.PickForeColor(); });
    colours->addAction(QStringLiteral("&Background Colour..."), this, [this] { hooks_.PickBackColor(); });

    QMenu* insert = menuBar()->addMenu(QStringLiteral("&Insert"));
    insert->addAction(QStringLiteral("&Symbol..."), this, [this] { TInsertSymbolDlg::ShowSymbols(this); });
    // Kept so that MergeMenus can hide this Insert menu while a text form is active.
    insertMenu_ = insert->menuAction();

    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Window"));
    // Anchor before which MergeMenus inserts a text form's menus.
    windowMenu_ = windows->menuAction();
    windows->addAction(QStringLiteral("&Cascade"), area_, &QMdiArea::cascadeSubWindows);
    windows->addAction(QStringLiteral("&Tile"), area_, &QMdiArea::tileSubWindows);
}
