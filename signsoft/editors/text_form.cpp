/*
 * Hosts a TQVEdit control as a sign-message text editor inside an MDI sub-window. It keeps the
 * main window's shared panes (font, colours, outline, alignment, zoom, status bar) in step with
 * the control in both directions. Control events copy the control's attributes into
 * mainForm_.Panes and call PanesChanged, while the Apply* methods copy the panes into the control.
 * On activation the panes are restored from this window's LastTextAttributes, and on deactivation
 * they are stored back. Page defaults, window size and zoom are kept in the registry, and WndProc
 * answers the main window's document messages for save, load, print and file name.
 */
#include "signsoft/editors/text_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/program_info.h"
#include "signsoft/editors/document_geometry.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/insert_dec_dlg.h"
#include "signsoft/editors/insert_symbol_dlg.h"
#include "signsoft/editors/insert_temp_dlg.h"
#include "signsoft/editors/insert_time_dlg.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/editors/page_setup_dlg.h"
#include "signsoft/editors/picture_picker.h"
#include "signsoft/editors/print_text_dlg.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/registry_guard.h"
#include "signsoft/editors/set_tab_dlg.h"
#include "signsoft/schedule/play_list.h"
#include "signsoft/sign/color_lists.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

using namespace platform;

namespace {

constexpr const char* kUntitled = "Untitled";
// Ascending order matters: ZoomItems is built in this order, and StepZoom moves by index, so Zoom
// In always goes to the next larger percent.
constexpr int kZoomPercents[] = {25, 50, 75, 100, 150, 200, 300, 400};
// This item is checked when the menu is built, and it is the value written to the registry when no
// zoom item is checked.
constexpr int kDefaultZoom = 100;
// Filters use the "description|pattern" form that ShowFileDialog receives in request.filter.
constexpr const char* kQvtFilter = "QV Rich Text (*.qvt)|*.qvt";
constexpr const char* kBmpFilter = "Bitmap Files (*.bmp)|*.bmp";

// Subkey for this window's own size and zoom, kept apart from the page defaults under
// RegistryConfigKey.
std::string TextKey() { return std::string(RegistryRoot) + "\\Text"; }

// The path without the extension of its last component.
std::string WithoutExtension(const std::string& path) {
    const std::filesystem::path p(path);
    // Only the last component's extension is cut: "C:\img\Page1.bmp" gives "C:\img\Page1", while
    // "a.b\c" has no extension and comes back unchanged.
    return p.has_extension() ? path.substr(0, path.size() - p.extension().string().size()) : path;
}

// The alignment button a record value puts down: 0 when no button stands for it.
int HorzAlignButton(int align) { return align >= 1 && align <= 4 ? align : 0; }
// Only 3, 5 and 6 pass: VertAlignButton(5) is 5, but VertAlignButton(4) is 0.
int VertAlignButton(int align) { return align == 3 || align == 5 || align == 6 ? align : 0; }

}  // namespace

// Order matters here: the control must exist before HookControlEvents and BuildMenus use it, and
// ReadDefaults runs last because it touches the control's model and miWordWrap.
TTextForm::TTextForm(TMainFormHooks& mainForm, QWidget* parent)
    : QWidget(parent), MessageWindow(this), mainForm_(mainForm) {
    // fileName_ starts empty, so this call always sets the window title to "Untitled.qvt".
    SetFileName(std::string(kUntitled) + ".qvt");

    QVEdit1 = new TQVEdit(this);
    QVEdit1->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(QVEdit1);
    // Focus given to the form is forwarded to the control.
    setFocusProxy(QVEdit1);
    HookControlEvents();
    BuildMenus();

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // Once a second the control is invalidated and repainted, whether or not anything was edited.
    connect(Timer1, &QTimer::timeout, this, [this] { QVEdit1->Invalidate(); });
    Timer1->start();

    ReadDefaults();
}

TTextForm::~TTextForm() {
    // Saving is skipped if the window was never shown, and also if closeEvent already saved the
    // state, so the state is written at most once from here.
    if (shown_ && !stateSaved_) SaveWindowState();
}

// ---- creation

void TTextForm::HookControlEvents() {
    // Any edit makes the main window rebuild its menu and clears AlreadySent, the same flag that
    // WM_DOC_RESETSENT clears.
    QVEdit1->OnContentChange = [this](TQVEdit*) {
        PostMessage(mainForm_.MainWindowHandle(), WM_MAIN_REFRESHMENU);
        AlreadySent = false;
    };
    QVEdit1->OnFontChange = [this](TQVEdit*, const TQVFont& font) {
        TMainPanes& panes = mainForm_.Panes;
        const auto& names = panes.FontNames;
        // The face name goes to the pane only when it is in the pane's font list, or when that
        // list is empty; size and style are always copied. The style bits 1, 2 and 4 match the
        // ones PanesFont builds.
        if (names.empty() || std::find(names.begin(), names.end(), font.FaceName) != names.end())
            panes.FontName = font.FaceName;
        panes.FontSize = std::to_string(font.Size);
        panes.Bold = font.Style & 1;
        panes.Italic = font.Style & 2;
        panes.Underline = font.Style & 4;
        mainForm_.PanesChanged();
    };
    QVEdit1->OnColorChange = [this](TQVEdit*, int color, uint32_t fore, uint32_t back) {
        TMainPanes& panes = mainForm_.Panes;
        // The RGB panes change only for the custom colour index; any other index updates only the
        // list index.
        if (color == TQVEditModel::kCustomColorIndex) {
            panes.RGBForeColor = fore;
            panes.RGBBackColor = back;
        }
        panes.ColorListIndex = ColorIndexToListIndex(color);
        mainForm_.UpdateRGBColorPane();
        mainForm_.PanesChanged();
    };
    QVEdit1->OnOutLineChange = [this](TQVEdit*, uint8_t outline) {
        mainForm_.Panes.Outline = outline != 0;
        mainForm_.PanesChanged();
    };
    QVEdit1->OnOutLineColorChange = [this](TQVEdit*, int color) {
        mainForm_.Panes.OutlineColor = static_cast<COLORREF>(color);
        mainForm_.PanesChanged();
    };
    QVEdit1->OnStatusChange = [this](TQVEdit*, const TQVEditStatus& status) { StatusChange(status); };
    QVEdit1->OnPagePropChange = [this](TQVEdit*, const TPageProperties& pageProp) { ShowAlignment(pageProp); };
}

void TTextForm::BuildMenus() {
    // Each action is also added to the form with a WidgetWithChildrenShortcut context, so its
    // shortcut fires while the form or the control has focus, wherever the menu is merged.
    auto item = [this](QMenu* menu, const char* caption, const QKeySequence& shortcut, auto handler) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);  // the shortcut works wherever the menu is shown
        return action;
    };
    // Returns a closure that sends one QVE_ message to the control's handle, so each edit command
    // goes through the control's own message handling.
    auto command = [this](UINT message) { return [this, message] { SendMessage(QVEdit1->Handle(), message); }; };

    miEdit = new QMenu(QStringLiteral("&Edit"), this);
    miEditUndo = item(miEdit, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), command(QVE_UNDO));
    miEditRedo = item(miEdit, "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), command(QVE_REDO));
    miEdit->addSeparator();
    miEditCut = item(miEdit, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), command(QVE_CUT));
    miEditCopy = item(miEdit, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), command(QVE_COPY));
    miEditPaste = item(miEdit, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), command(QVE_PASTE));
    miEditClear = item(miEdit, "Clear", QKeySequence(Qt::Key_Delete), command(QVE_DELETE));
    miEdit->addSeparator();
    miSelectAll = item(miEdit, "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), command(QVE_SELECTALL));
    connect(miEdit, &QMenu::aboutToShow, this, [this] { EditMenuPopup(); });

    miView = new QMenu(QStringLiteral("&View"), this);
    miViewZoom = miView->addMenu(QStringLiteral("Zoom"));
    // Each zoom item keeps its percent in data(); SetZoomLevel, CheckedZoomItem and
    // SaveWindowState all read it back from there.
    for (const int percent : kZoomPercents) {
        QAction* zoom = miViewZoom->addAction(QString::number(percent) + "%");
        zoom->setCheckable(true);
        zoom->setChecked(percent == kDefaultZoom);
        zoom->setData(percent);
        connect(zoom, &QAction::triggered, this, [this, percent] { SetZoomLevel(percent); });
        ZoomItems.push_back(zoom);
    }
    // Zoom In and Zoom Out have no shortcut, and ViewMenuPopup enables them each time the View
    // menu opens.
    miZoomIn = item(miView, "Zoom In", {}, [this] { ZoomInClick(); });
    miZoomOut = item(miView, "Zoom Out", {}, [this] { ZoomOutClick(); });
    connect(miView, &QMenu::aboutToShow, this, [this] { ViewMenuPopup(); });

    miInsert = new QMenu(QStringLiteral("&Insert"), this);
    SpecialSymbol1 = item(miInsert, "Symbol", QKeySequence(Qt::CTRL | Qt::Key_M), [this] { InsertSymbolClick(); });
    Bitmap1 = item(miInsert, "Image", {}, [this] { InsertImageClick(); });
    DateTime1 = item(miInsert, "Date && Time", {}, [this] { InsertDateTimeClick(); });
    Temperature1 = item(miInsert, "Sensors (Temperature,Humidity,Dew Point,Speed)", {}, [this] { InsertSensorClick(); });
    Decounter1 = item(miInsert, "Counter", {}, [this] { InsertCounterClick(); });

    Settings1 = new QMenu(QStringLiteral("&Options"), this);
    PageSetup1 = item(Settings1, "Page Setup", {}, [this] { PageSetupClick(); });
    miWordWrap = item(Settings1, "Word Wrap", {}, [this] { WordWrapClick(); });
    miWordWrap->setCheckable(true);
    // This is only the starting state; ReadDefaults and ShowAlignment later set the check from the
    // page properties.
    miWordWrap->setChecked(true);
    ABsize1 = item(Settings1, "TAB Size", {}, [this] { TabSizeClick(); });

    // The page-image commands are the control's context menu.
    SaveCurrentPageImage = new QAction(QStringLiteral("Save Current Page's Image"), this);
    connect(SaveCurrentPageImage, &QAction::triggered, this, [this] { SaveCurrentPageImageClick(); });
    SaveAllPagesImages = new QAction(QStringLiteral("Save All Pages' Images"), this);
    connect(SaveAllPagesImages, &QAction::triggered, this, [this] { SaveAllPagesImagesClick(); });
    QVEdit1->addAction(SaveCurrentPageImage);
    QVEdit1->addAction(SaveAllPagesImages);
    // The control's right-click menu shows exactly the actions added to it above.
    QVEdit1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Runs in a fixed order: typing attributes first, then page properties from the config key, then
// the sign size, then the stored window size and zoom. Undo and the modified flag are cleared at
// the end, so the setup is neither undoable nor counted as an edit.
void TTextForm::ReadDefaults() {
    // The typing attributes and the shared colours start from the main window's defaults.
    const TTextDefaults& d = mainForm_.TextDefaults;
    LastTextAttributes = {d.Color, d.ForeColor, d.BackColor, d.Outline, d.OutlineColor};
    TQVEditModel& model = QVEdit1->Model();
    TQVFont font;
    font.FaceName = d.FontName;
    font.Charset = 1;
    font.Style = static_cast<uint8_t>(d.FontStyle);
    // A zero or negative default size is raised to 1.
    font.Size = static_cast<uint32_t>(std::max(d.FontSize, 1));
    model.SelectedFont = font;
    QVEdit1->SetSelectedColor(d.Color, d.ForeColor, d.BackColor);
    model.SelectedOutline = d.Outline ? 1 : 0;
    model.SelectedOutlineColor = d.OutlineColor;

    TPageProperties p;
    // The read starts from the control's current properties, so any registry value that cannot be
    // read keeps the control's own value.
    QVEdit1->GetPageProperties(p);
    Registry registry;
    if (registry.OpenKeyReadOnly(RegistryConfigKey)) {
        // Each read sits in its own Guarded call, so a read that fails affects only its own field
        // and the rest still load.
        Guarded([&] { p.LeftMargin = registry.ReadInteger("MarginLeft"); });
        Guarded([&] { p.RightMargin = registry.ReadInteger("MarginRight"); });
        Guarded([&] { p.TopMargin = registry.ReadInteger("MarginTop"); });
        Guarded([&] { p.BottomMargin = registry.ReadInteger("MarginBottom"); });
        // The stored value is passed through ToSignColor before it becomes the page's background
        // colour.
        Guarded([&] { p.BackColor = ToSignColor(static_cast<COLORREF>(registry.ReadInteger("BkgndColor"))); });
        Guarded([&] { p.InitialColor = static_cast<uint32_t>(registry.ReadInteger("TextColor")); });
        Guarded([&] { p.CharSpacing = registry.ReadInteger("CharSpace"); });
        Guarded([&] { p.LineSpacing = registry.ReadInteger("LineSpace"); });
        Guarded([&] { p.OffsetX = registry.ReadInteger("OffsetX"); });
        Guarded([&] { p.OffsetY = registry.ReadInteger("OffsetY"); });
        Guarded([&] { p.TabWidth = registry.ReadInteger("TabSize"); });
        Guarded([&] { p.HorzAlignment = static_cast<uint8_t>(registry.ReadInteger("HorzAlign")); });
        Guarded([&] { p.VertAlignment = static_cast<uint8_t>(registry.ReadInteger("VertAlign")); });
        Guarded([&] {
            // Only bit 0 of WordWrap is set or cleared; the other bits are kept. WordWrapClick
            // does the same.
            if (registry.ReadBool("WordWrap"))
                p.WordWrap |= 1;
            else
                p.WordWrap &= ~1u;
        });
    }
    // A new page always takes the sign's size.
    if (registry.OpenKeyReadOnly(RegistryRoot)) {
        Guarded([&] { p.Width = registry.ReadInteger("SignWidth"); });
        Guarded([&] { p.Height = registry.ReadInteger("SignHeight"); });
    }
    QVEdit1->SetPageProperties(p);
    // Called after SetPageProperties so the panes' font becomes the typing font. If the pane's
    // size is not a valid size, nothing is applied.
    ApplyFont();
    miWordWrap->setChecked(p.IsWordWrap());

    if (registry.OpenKeyReadOnly(TextKey())) {
        Guarded([&] { storedWidth_ = registry.ReadInteger("Width"); });
        Guarded([&] { storedHeight_ = registry.ReadInteger("Height"); });
        // A stored size is used only if IsWorkableDocumentSize accepts it. The values stay in
        // storedWidth_ and storedHeight_ either way, because event() passes them to
        // SizeNewDocumentWindow on first show.
        if (IsWorkableDocumentSize(QSize(storedWidth_, storedHeight_), nullptr)) resize(storedWidth_, storedHeight_);
        Guarded([&] { SetZoomLevel(registry.ReadInteger("Zoom")); });
    }
    // Undo is cleared and the modified flag is reset, so the defaults applied above do not count
    // as edits.
    QVEdit1->ClearUndo();
    QVEdit1->SetModified(false);
}

// ---- the window in its MDI sub-window

bool TTextForm::event(QEvent* e) {
    // Only the first Show event is handled here. shown_ also tells the destructor whether there is
    // state worth saving.
    if (e->type() == QEvent::Show && !shown_) {
        shown_ = true;
        // The MDI area sizes and places a new sub-window itself when it takes the window in;
        // the stored size and then the maximized state go on when the window first shows,
        // once the area knows the sub-window. Maximized before that, the area would not
        // know it as its active and maximized window.
        if (subWindow_) {
            SizeNewDocumentWindow(subWindow_, QSize(storedWidth_, storedHeight_));
            if (mainForm_.MDIChildMaximized) subWindow_->showMaximized();
        }
    }
    // qobject_cast gives null when the new parent is not a QMdiSubWindow, and SubWindowChanged
    // then drops the old sub-window's connection.
    if (e->type() == QEvent::ParentChange) SubWindowChanged(qobject_cast<QMdiSubWindow*>(parentWidget()));
    return QWidget::event(e);
}

void TTextForm::SubWindowChanged(QMdiSubWindow* sub) {
    // Connections to the previous sub-window are removed, so its state changes no longer reach
    // this form.
    if (sub == subWindow_) return;
    if (subWindow_) disconnect(subWindow_, nullptr, this, nullptr);
    subWindow_ = sub;
    if (!sub) return;
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // maximized_ keeps the last known state, for SaveWindowState to use once the sub-window is
        // no longer the parent.
        maximized_ = now & Qt::WindowMaximized;
        // Only a change in the active flag calls these, so a state change that keeps the window
        // active does not activate it again.
        if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) FormActivate();
        if (!(now & Qt::WindowActive) && (before & Qt::WindowActive)) FormDeactivate();
    });
}

void TTextForm::SaveWindowState() {
    // The flag is set before the registry is opened, so a failed open still stops the destructor
    // from trying again.
    stateSaved_ = true;
    // The maximized state is read live only while the form still sits in its sub-window; otherwise
    // the tracked maximized_ value is used.
    if (subWindow_ && qobject_cast<QMdiSubWindow*>(parentWidget()) == subWindow_) maximized_ = subWindow_->isMaximized();
    mainForm_.MDIChildMaximized = maximized_;
    Registry registry;
    if (!registry.OpenKey(TextKey(), true)) return;
    Guarded([&] {
        // Size is written only when not maximized, so the normal size is not overwritten by the
        // maximized one. When the form is inside a sub-window, the sub-window frame is measured.
        if (!maximized_) {
            const QWidget* window = subWindow_ && qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
            registry.WriteInteger("Width", window->width());
            registry.WriteInteger("Height", window->height());
        }
        int zoom = kDefaultZoom;
        // The last checked item wins; if none is checked, 100 is written.
        for (const QAction* item : ZoomItems)
            if (item->isChecked()) zoom = item->data().toInt();
        registry.WriteInteger("Zoom", zoom);
    });
}

// The panes are shared by every editor window, so on activation they are reloaded from this
// window's remembered attributes. Those attributes are then pushed into the control.
void TTextForm::FormActivate() {
    TMainPanes& panes = mainForm_.Panes;
    panes.RGBForeColor = LastTextAttributes.ForeColor;
    panes.RGBBackColor = LastTextAttributes.BackColor;
    panes.ColorListIndex = ColorIndexToListIndex(LastTextAttributes.ColorIndex);
    panes.OutlineColor = LastTextAttributes.OutlineColor;
    panes.Outline = LastTextAttributes.Outline;
    mainForm_.PanesChanged();
    mainForm_.ChildActivated();
    // The control takes the panes' attributes without counting as a change.
    const bool modified = QVEdit1->Modified();
    ApplyFont();
    ApplyColor();
    ApplyOutline();
    ApplyOutlineColor();
    QVEdit1->SetModified(modified);
    TPageProperties p;
    QVEdit1->GetPageProperties(p);
    // Shows this page's alignment buttons and word-wrap check, which may differ from those of the
    // window that was active before.
    ShowAlignment(p);
    // The status bar shows this message's page, not the last window's.
    StatusChange(QVEdit1->Status());
}

void TTextForm::FormDeactivate() { StorePanes(); }

// Copies the shared panes into this window's own attributes. It runs on deactivation and after
// each colour or outline apply, so FormActivate can restore them later.
void TTextForm::StorePanes() {
    const TMainPanes& panes = mainForm_.Panes;
    LastTextAttributes.ForeColor = panes.RGBForeColor;
    LastTextAttributes.BackColor = panes.RGBBackColor;
    LastTextAttributes.ColorIndex = ListIndexToColorIndex(panes.ColorListIndex);
    LastTextAttributes.Outline = panes.Outline;
    LastTextAttributes.OutlineColor = panes.OutlineColor;
}

void TTextForm::closeEvent(QCloseEvent* e) {
    // Yes saves through this window's own WM_DOC_SAVE, which may fall through to Save As. A thrown
    // error is shown and counts as not saved. Cancel, or any other answer, keeps the window open.
    if (QVEdit1->Modified()) {
        const std::string text = "Save changes to " + fileName_ + "?";
        switch (MessageBox(this, text, "Close File", MB_YESNOCANCEL | MB_ICONQUESTION)) {
            case IDYES: {
                LRESULT saved = 0;
                try {
                    saved = SendMessage(Handle(), WM_DOC_SAVE);
                } catch (const std::exception& error) {
                    MessageBox(this, error.what(), GetAppTitle(), MB_OK | MB_ICONERROR);
                }
                if (saved == 0) {  // not saved: the window stays
                    e->ignore();
                    return;
                }
                break;
            }
            case IDNO: break;
            default: e->ignore(); return;
        }
    }
    // The main window is told first, then the state is saved; SaveWindowState sets stateSaved_, so
    // the destructor does not save again.
    e->accept();
    mainForm_.ChildClosed();
    SaveWindowState();
}

// These are the menus the main window merges into its menu bar, in this order.
QList<QMenu*> TTextForm::MergedMenus() const { return {miEdit, miView, miInsert, Settings1}; }

// ---- the main window's tools

void TTextForm::SetFileName(const std::string& name) {
    // The comparison ignores case: renaming "Untitled.qvt" to "untitled.QVT" changes neither the
    // stored name nor the title.
    if (EqualIgnoringAsciiCase(name, fileName_)) return;
    fileName_ = name;
    setWindowTitle(QString::fromStdString(name));
}

void TTextForm::ApplyZoom() {
    // Parses the zoom box text such as " 150 % " into 150. Text without '%', such as "150", or a
    // non-number before the '%', is ignored. Any integer is accepted, so "37%" zooms to 37.
    const QString text = QString::fromStdString(mainForm_.Panes.TextZoom).trimmed();
    const qsizetype percentSign = text.indexOf('%');
    if (percentSign < 0) return;
    bool ok = false;
    const int percent = text.left(percentSign).trimmed().toInt(&ok);
    if (!ok) return;
    SetZoomLevel(percent);
    QVEdit1->setFocus();
}

void TTextForm::SetZoomLevel(int percent) {
    QVEdit1->SetZoom(percent);
    // Every item is rechecked, so a percent that is not in the list, such as 37, leaves no item
    // checked.
    for (QAction* zoom : ZoomItems) zoom->setChecked(zoom->data().toInt() == percent);
    // The zoom box shows the level when it is one of its items; a typed level stays.
    if (std::find(std::begin(kZoomPercents), std::end(kZoomPercents), percent) != std::end(kZoomPercents)) {
        mainForm_.Panes.TextZoom = std::to_string(percent) + "%";
        mainForm_.PanesChanged();
    }
}

// Returns the index of the last checked item, or 0 when none is checked. After a typed 37%, Zoom
// Out is therefore disabled and Zoom In goes to index 1, which is 50%.
int TTextForm::CheckedZoomItem() const {
    int checked = 0;  // none checked counts as the first
    for (size_t i = 0; i < ZoomItems.size(); ++i)
        if (ZoomItems[i]->isChecked()) checked = static_cast<int>(i);
    return checked;
}

void TTextForm::ViewMenuPopup() {
    const int checked = CheckedZoomItem();
    // At index 7 (400%) Zoom In is disabled, and at index 0 Zoom Out is disabled.
    miZoomIn->setEnabled(checked < static_cast<int>(ZoomItems.size()) - 1);
    miZoomOut->setEnabled(checked > 0);
}

void TTextForm::StepZoom(int step) {
    const int next = CheckedZoomItem() + step;
    // trigger() runs the item's triggered handler, so stepping goes through SetZoomLevel exactly
    // as a menu click would.
    if (next >= 0 && next < static_cast<int>(ZoomItems.size())) ZoomItems[static_cast<size_t>(next)]->trigger();
}

void TTextForm::ZoomInClick() { StepZoom(1); }

void TTextForm::ZoomOutClick() { StepZoom(-1); }

std::optional<TQVFont> TTextForm::PanesFont() const {
    const TMainPanes& panes = mainForm_.Panes;
    bool ok = false;
    // A pane size that is not a number, or that FontSizeFits rejects, gives no font, and callers
    // then leave the control's font alone.
    const int size = QString::fromStdString(panes.FontSize).trimmed().toInt(&ok);
    if (!ok || !FontSizeFits(size)) return std::nullopt;
    TQVFont font;
    font.FaceName = panes.FontName;
    font.Charset = 1;
    font.Size = static_cast<uint32_t>(size);
    // Bold is bit 1, italic bit 2 and underline bit 4, the same bits OnFontChange reads back.
    font.Style = static_cast<uint8_t>((panes.Bold ? 1 : 0) | (panes.Italic ? 2 : 0) | (panes.Underline ? 4 : 0));
    return font;
}

void TTextForm::ApplyFont() {
    const std::optional<TQVFont> font = PanesFont();
    if (!font) return;
    // The typing font it already has is not applied again: at the end of a line that would
    // leave an undo step that changes nothing, and mark an untouched message modified.
    if (!QVEdit1->HasSelection() && *font == QVEdit1->Model().SelectedFont) return;
    QVEdit1->ApplyFont(*font);
}

void TTextForm::ApplyColor() {
    const TMainPanes& panes = mainForm_.Panes;
    // The pane's list index is turned back into the control's colour index, and the result is then
    // remembered as this window's attributes.
    QVEdit1->ApplyColor(ListIndexToColorIndex(panes.ColorListIndex), panes.RGBForeColor, panes.RGBBackColor);
    StorePanes();
}

void TTextForm::ApplyOutline() {
    QVEdit1->ApplyOutline(mainForm_.Panes.Outline ? 1 : 0);
    StorePanes();
}

void TTextForm::ApplyOutlineColor() {
    QVEdit1->ApplyOutlineColor(mainForm_.Panes.OutlineColor);
    StorePanes();
}

// Every page change made through here also becomes the registry default, so the next window's
// ReadDefaults starts from it.
void TTextForm::ApplyPageProperties(const TPageProperties& pageProp) {
    QVEdit1->SetPageProperties(pageProp);
    SavePageDefaults(pageProp);
}

void TTextForm::ApplyHorzAlign() {
    TPageProperties p;
    QVEdit1->GetPageProperties(p);
    // The pane value is filtered the same way the control's value is: a horizontal value of 5
    // gives 0.
    p.HorzAlignment = static_cast<uint8_t>(HorzAlignButton(mainForm_.Panes.HorzAlign));
    ApplyPageProperties(p);
}

void TTextForm::ApplyVertAlign() {
    TPageProperties p;
    QVEdit1->GetPageProperties(p);
    p.VertAlignment = static_cast<uint8_t>(VertAlignButton(mainForm_.Panes.VertAlign));
    ApplyPageProperties(p);
}

// Pushes the control's page properties into the panes, filtered through the same button mapping
// used when applying them.
void TTextForm::ShowAlignment(const TPageProperties& pageProp) {
    mainForm_.Panes.HorzAlign = HorzAlignButton(pageProp.HorzAlignment);
    mainForm_.Panes.VertAlign = VertAlignButton(pageProp.VertAlignment);
    miWordWrap->setChecked(pageProp.IsWordWrap());
    mainForm_.PanesChanged();
}

void TTextForm::StatusChange(const TQVEditStatus& status) {
    // The page numbers are stored even for a window behind the active one, because the page-image
    // commands read them.
    currentPage_ = status.Page;
    pageCount_ = status.PageCount;
    // A window behind the active one lays its message out again too (a new sign colour
    // type): the status bar is the active one's.
    if (subWindow_ && !(subWindow_->windowState() & Qt::WindowActive) && subWindow_->mdiArea() &&
        subWindow_->mdiArea()->currentSubWindow() != subWindow_)
        return;
    TMainPanes& panes = mainForm_.Panes;
    // For page 2 of 5 at row 3, column 10, this gives "Page 2/5" and "Row 3, Col 10".
    panes.TextStatus[0] = "Page " + std::to_string(status.Page) + "/" + std::to_string(status.PageCount);
    panes.TextStatus[1] = "Row " + std::to_string(status.Row) + ", Col " + std::to_string(status.Column);
    panes.TextStatus[2] = status.Overwrite ? "Overwrite" : "Insert";
    mainForm_.PanesChanged();
}

// Inserts exactly one UTF-16 code unit as text.
void TTextForm::InsertCharacter(char16_t code) { QVEdit1->InsertText(std::u16string(1, code)); }

// Opens the config key, creating it if needed, and writes every field inside one Guarded call.
// This is the key ReadDefaults reads margins, spacing and alignment from.
void TTextForm::SavePageDefaults(const TPageProperties& p) {
    Registry registry;
    if (!registry.OpenKey(RegistryConfigKey, true)) return;
    Guarded([&] {
        registry.WriteInteger("PageWidth", p.Width);
        registry.WriteInteger("PageHeight", p.Height);
        registry.WriteInteger("MarginLeft", p.LeftMargin);
        registry.WriteInteger("MarginRight", p.RightMargin);
        registry.WriteInteger("MarginTop", p.TopMargin);
        registry.WriteInteger("MarginBottom", p.BottomMargin);
        registry.WriteInteger("BkgndColor", static_cast<int32_t>(p.BackColor));
        registry.WriteInteger("TextColor", static_cast<int32_t>(p.InitialColor));
        registry.WriteInteger("CharSpace", p.CharSpacing);
        registry.WriteInteger("LineSpace", p.LineSpacing);
        registry.WriteInteger("OffsetX", p.OffsetX);
        registry.WriteInteger("OffsetY", p.OffsetY);
        registry.WriteInteger("TabSize", p.TabWidth);
        registry.WriteInteger("HorzAlign", p.HorzAlignment);
        registry.WriteInteger("VertAlign", p.VertAlignment);
        registry.WriteBool("WordWrap", p.IsWordWrap());
    });
}

void TTextForm::WriteAutorunRdf(Stream& stream) {
    // The autorun data takes the page count and the page size from the control's model.
    const TPageProperties& p = QVEdit1->Model().PageProperties;
    WriteTextAutorunRdf(stream, static_cast<uint32_t>(QVEdit1->GetPageCount()), p.Width, p.Height);
}

// ---- menus

void TTextForm::EditMenuPopup() {
    miEditUndo->setEnabled(QVEdit1->CanUndo());
    miEditRedo->setEnabled(QVEdit1->CanRedo());
    miEditCut->setEnabled(QVEdit1->HasSelection());
    miEditCopy->setEnabled(QVEdit1->HasSelection());
    miEditPaste->setEnabled(QVEdit1->CanPaste());
    // Clear and Select All stay enabled even when there is no selection.
    miEditClear->setEnabled(true);
    miSelectAll->setEnabled(true);
}

void TTextForm::InsertImageClick() {
    Bitmap picture;
    if (PickSignPicture(this, picture)) QVEdit1->InsertBitmap(picture);
}

void TTextForm::InsertDateTimeClick() {
    TInsertTimeDlg dialog(this);
    if (!dialog.Execute()) return;
    TQVTimeFormat format;
    // Combo index 0 clears kSystemLocale and any other index sets it; the format text is trimmed
    // before use.
    format.Flags = dialog.ComboBox9->currentIndex() != 0 ? format.Flags | TQVTimeFormat::kSystemLocale
                                                         : format.Flags & ~TQVTimeFormat::kSystemLocale;
    format.SetFormat(dialog.Edit1->text().trimmed().toStdString());
    QVEdit1->InsertTimeField(format);
}

void TTextForm::InsertSensorClick() {
    TInsertTempDlg dialog(this);
    if (dialog.Execute()) QVEdit1->InsertTempField(dialog.Format);
}

void TTextForm::InsertCounterClick() {
    // The counter dialog receives the main window's default locale.
    TInsertDecDlg dialog(this, mainForm_.DefaultLocale);
    if (dialog.Execute()) QVEdit1->InsertCounterField(dialog.Counter);
}

void TTextForm::InsertSymbolClick() { TInsertSymbolDlg::ShowSymbols(window()); }

void TTextForm::PageSetupClick() {
    TPageSetupDlg dialog(this);
    QVEdit1->GetPageProperties(dialog.PageProp);
    TQVEditModel& model = QVEdit1->Model();
    // The background is loaded into the dialog only when the control has a picture, and the load
    // sits in its own Guarded call.
    if (!model.Background.Picture.empty()) Guarded([&] { dialog.Background = model.Background.LoadBitmap(); });
    if (!dialog.Execute()) return;
    QVEdit1->SetPageProperties(dialog.PageProp);
    const Bitmap& picture = dialog.Background;
    // A picture with zero width or height clears the background.
    model.Background = picture.Width() > 0 && picture.Height() > 0 ? TQVBitmap::FromBitmap(picture) : TQVBitmap();
    // Accepting the dialog always marks the message modified, even if nothing was changed.
    QVEdit1->SetModified(true);
    QVEdit1->Refresh();
    SavePageDefaults(dialog.PageProp);
}

void TTextForm::WordWrapClick() {
    TPageProperties p;
    QVEdit1->GetPageProperties(p);
    // Qt has already toggled the checkable item when this runs, so isChecked gives the new state.
    if (miWordWrap->isChecked())
        p.WordWrap |= 1;
    else
        p.WordWrap &= ~1u;
    ApplyPageProperties(p);
}

void TTextForm::TabSizeClick() {
    TPageProperties p;
    QVEdit1->GetPageProperties(p);
    TSetTabDlg dialog(this);
    dialog.Edit1->setText(QString::number(p.TabWidth));
    if (!dialog.Execute()) return;
    bool ok = false;
    const int width = dialog.Edit1->text().trimmed().toInt(&ok);
    // Text that is not a number falls back to kDefaultTabWidth; any integer is taken as typed.
    p.TabWidth = ok ? width : TPageProperties::kDefaultTabWidth;
    ApplyPageProperties(p);
}

std::string TTextForm::AskPageImageName(const std::string& proposal) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.fileName = proposal;
    request.filter = kBmpFilter;
    request.defaultExtension = "bmp";
    const FileDialogResult chosen = ShowFileDialog(this, request);
    // An empty string means the dialog was cancelled, and both callers stop on it.
    return chosen.accepted && !chosen.files.empty() ? chosen.files.front() : std::string();
}

void TTextForm::SavePageImage(int page, const std::string& path) {
    const int depth = GetSignPixelFormat();
    // An 8-bit sign format gets the sign palette; any other depth gets a default Palette.
    Bitmap bitmap(1, 1, depth, depth == 8 ? SignPalette() : Palette());
    // Pages are numbered from 1 here but from 0 in the control, so page 1 draws index 0.
    QVEdit1->DrawPageToBitmap(bitmap, page - 1);
    BmpFile::Save(path, bitmap);
}

void TTextForm::SaveCurrentPageImageClick() {
    // The proposed name follows the current page, so page 3 proposes "Page3".
    const std::string path = AskPageImageName("Page" + std::to_string(currentPage_));
    if (path.empty()) return;
    try {
        SavePageImage(currentPage_, path);
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), GetAppTitle(), MB_OK | MB_ICONERROR);
    }
}

void TTextForm::SaveAllPagesImagesClick() {
    const std::string path = AskPageImageName("Page1");
    if (path.empty()) return;
    const std::string extension = std::filesystem::path(path).extension().string();
    std::string base = WithoutExtension(path);
    // "Page1" numbers from "Page"; any other name gets a blank before the number.
    const size_t n = base.size();
    // For "C:\img\Page1.bmp" the base becomes "C:\img\Page", giving Page1.bmp, Page2.bmp and so
    // on. "Sign.bmp" gives "Sign 1.bmp", and "Page11.bmp" gives "Page11 1.bmp", since the
    // character before the final 1 is a digit.
    if (n >= 2 && base[n - 1] == '1' && !std::isdigit(static_cast<unsigned char>(base[n - 2])))
        base.pop_back();
    else
        base += ' ';
    std::vector<std::string> names;
    // pageCount_ comes from the last status change; when it is 0, no names are built and nothing
    // is written.
    for (int page = 1; page <= pageCount_; ++page) names.push_back(base + std::to_string(page) + extension);
    // The save dialog asked about the chosen file only: ask once about the others.
    std::string existing;
    for (const std::string& name : names)
        if (name != path && std::filesystem::exists(name)) existing += "\n" + name;
    if (!existing.empty() &&
        MessageBox(this, "These files already exist:" + existing + "\nDo you want to replace them?",
                   "Save All Pages' Images", MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // The first page that fails stops the loop, and pages already written stay on disk.
    try {
        for (int page = 1; page <= pageCount_; ++page) SavePageImage(page, names[static_cast<size_t>(page) - 1]);
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), GetAppTitle(), MB_OK | MB_ICONERROR);
    }
}

// ---- document messages

bool TTextForm::SaveAs() {
    // Proposes the current name and requires the .qvt extension by default.
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.fileName = fileName_;
    request.filter = kQvtFilter;
    request.defaultExtension = "qvt";
    const FileDialogResult chosen = ShowFileDialog(this, request);
    if (!chosen.accepted || chosen.files.empty()) return false;
    const std::string name = chosen.files.front();
    // When the target is refused, the save is cancelled with nothing written.
    if (!SaveAsTargetFree(this, mainForm_, Handle(), name)) return false;
    // The window takes the name only once the file is written: a failed save leaves its
    // name and the recent files as they were.
    if (!SaveTo(name)) return false;
    SetFileName(name);
    mainForm_.AddRecentFile(name);
    return true;
}

bool TTextForm::SaveTo(const std::string& name) {
    // file_.Save decides the outcome; the callback only writes the control's content to the path
    // it is given.
    return file_.Save(this, name, [this](const std::string& path) { QVEdit1->SaveToFile(path); });
}

// Answers the document messages the main window sends; any other message goes to DefWindowProc.
LRESULT TTextForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DOC_QUERYMODIFIED: return QVEdit1->Modified() ? 1 : 0;
        case WM_DOC_SAVE:
            // An untitled window is routed to Save As through its own message, and that result is
            // passed back.
            if (IsUntitledFileName(fileName_)) return SendMessage(Handle(), WM_DOC_SAVEAS);
            return SaveTo(fileName_) ? 1 : 0;
        case WM_DOC_SAVEAS: return SaveAs() ? 1 : 0;
        case WM_DOC_LOAD:
            // Loads from whatever name was set before this message, and always reports 1.
            QVEdit1->LoadFromFile(fileName_);
            file_.Remember(fileName_);
            mainForm_.AddRecentFile(fileName_);
            return 1;
        // Returns a pointer into fileName_, which stays valid only until the name changes.
        case WM_DOC_GETFILENAME: return reinterpret_cast<LRESULT>(fileName_.c_str());
        case WM_DOC_RESETSENT: AlreadySent = false; return 0;
        case WM_DOC_PRINT: {
            TPrintTextDlg dialog(this);
            dialog.SetEdit(QVEdit1);
            dialog.FileName = fileName_;
            dialog.Run();
            return 1;
        }
        // The control lays its message out again for the new sign settings; StatusChange keeps
        // background windows from taking over the status bar.
        case WM_DOC_COLORTYPECHANGED: QVEdit1->ApplySignSettings(); return 0;
        default: return DefWindowProc(message, wParam, lParam);
    }
}
