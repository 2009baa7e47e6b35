/*
 * The editor window for one sign picture or GIF animation. It keeps the document as a list of
 * frames, mirrors the current frame in image_, and records each edit in a journal for undo and
 * redo. The main window talks to it through WndProc messages (save, load, query modified, colour
 * type, grid lines), and menu commands run through Guarded so that exceptions become error boxes.
 * View and colour settings are read from the registry when the window is built or activated, and
 * written back on deactivation and destruction. Whatever is live (a paste or shape) is committed
 * with CommitAll before saving, sending, undoing, changing frames or closing.
 */
#include "signsoft/editors/image_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <optional>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/jpeg_file.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/editors/anim_preview_dlg.h"
#include "signsoft/editors/centred_scroll_box.h"
#include "signsoft/editors/document_geometry.h"
#include "signsoft/editors/document_file.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/drag_frames.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/editors/qv_image.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/schedule/play_list.h"
#include "signsoft/sign/color_lists.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"

using platform::Bitmap;
using platform::Registry;

namespace {

// Gap in box pixels on each side of the scaled picture; Layout adds it twice to the content size
// and ImageToBox offsets by it. Example: 128 x 32 at a scale of 8 gives 1036 x 268.
constexpr int kMargin = 6;
// Highest colour index taken from "SelectedColor"; a stored value outside 0..26 selects list index
// 0 instead.
constexpr int kMaxColorIndex = 26;
// Registry key for the image window's own settings, under the program's root key.
const std::string kImageKey = std::string(RegistryRoot) + "\\Image";

// Whether the last image window closed maximized; the next one opens so.
bool lastWindowMaximized = false;

// An integer value; nothing when it is missing or not an integer.
std::optional<int32_t> ReadInt(const Registry& registry, const char* name) {
    // The type is checked first, so a value stored as text gives nothing rather than a wrong
    // number; any exception from the registry also gives nothing.
    try {
        if (registry.GetDataType(name) == platform::RegDataType::Integer) return registry.ReadInteger(name);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// A whole number, blanks around it allowed; nothing for any other text.
std::optional<int64_t> ParseInteger(const std::string& text) {
    // Only spaces and tabs are trimmed; an empty or all-blank text gives nothing.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars takes a leading '-' but not '+', so one '+' is skipped here: " +250 " gives 250.
    if (*begin == '+') ++begin;
    int64_t value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // The whole trimmed text must be read: "12a" fails because ptr stops at 'a', and a number
    // beyond int64 fails with result_out_of_range.
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Recurses into submenus; it runs when a menu hides, so shortcuts of items disabled while it was
// open fire again.
void EnableAll(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        action->setEnabled(true);
        if (action->menu()) EnableAll(action->menu());
    }
}

// Only items with a shortcut are also added to the owner, because a shortcut with this context
// fires only for actions attached to a widget in the focus chain.
QAction* AddItem(QWidget* owner, QMenu* menu, const char* text, const QKeySequence& key = {}) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Shortcuts reach the window that has the focus, not every image window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner->addAction(action);
    }
    return action;
}

}  // namespace

// Order matters: BuildMenus must run before miViewGrid and SetZoomLevel use the menu items, and
// image_ must exist before SetZoomLevel calls Layout.
TImageForm::TImageForm(TMainFormHooks& mainForm, QWidget* parent)
    : QWidget(parent),
      MessageWindow(this),
      ScrollBox(new TCentredScrollBox),
      pbImage(new TPaintBox),
      Timer1(new QTimer(this)),
      mainForm_(mainForm) {
    setMinimumSize(200, 100);
    setWindowTitle(QString::fromStdString(fileName_));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));
    pbImage->setObjectName(QStringLiteral("pbImage"));
    pbImage->setFocusPolicy(Qt::StrongFocus);
    // The box's painting and raw messages are routed to this form, which draws the picture and
    // handles the mouse and keys.
    pbImage->OnPaint = [this](platform::DeviceContext& dc, const platform::Rect& rect) { OnImagePaint(dc, rect); };
    pbImage->OnMessage = [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) { return OnBoxMessage(m, w, l); };
    // Focus given to the form goes to the paint box, which takes the keys.
    setFocusProxy(pbImage);
    ScrollBox->SetContent(pbImage);
    ScrollBox->SetColor(QColor(0, 128, 128));  // the window colour, as the picture's margin
    // Every 125 ms the phase steps through 8 values (a full cycle each second) and the selection
    // outline is redrawn with it.
    Timer1->setInterval(125);
    connect(Timer1, &QTimer::timeout, this, [this] {
        antsPhase_ = (antsPhase_ + 1) % 8;
        InvalidateSelection();
    });
    BuildMenus();
    // No margins or spacing, so the scroll box fills the window under the menu bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(ScrollBox);

    // A new document: one black frame of the sign's size.
    frames_.Add(TAnimFrame());
    // Used when the registry has no zoom; SetZoomLevel clamps any stored value to 3..6.
    int zoom = 6;
    try {
        Registry registry;
        if (registry.OpenKeyReadOnly(kImageKey)) {
            if (auto v = ReadInt(registry, "Width")) savedWidth_ = *v;
            if (auto v = ReadInt(registry, "Height")) savedHeight_ = *v;
            if (auto v = ReadInt(registry, "Zoom")) zoom = *v;
            if (auto v = ReadInt(registry, "ViewGrids")) gridLines_ = *v != 0;
        }
        // The same Registry object is reopened on the root key to read the sign's size.
        if (registry.OpenKeyReadOnly(RegistryRoot)) {
            if (auto v = ReadInt(registry, "SignWidth")) signWidth_ = *v;
            if (auto v = ReadInt(registry, "SignHeight")) signHeight_ = *v;
        }
    } catch (const std::exception&) {
        // Unreadable settings leave the defaults.
    }
    // A stored sign size outside the raster limits falls back to 128 x 32.
    if (!FitsRaster(signWidth_, signHeight_)) {
        signWidth_ = 128;
        signHeight_ = 32;
    }
    miViewGrid->setChecked(gridLines_);
    image_ = MakeSignBitmap(signWidth_, signHeight_);
    SetZoomLevel(zoom);
    journal_ = std::make_unique<TImageJournal>();
    // The journal starts from this blank picture as frame 0's base state.
    journal_->WriteBase(0, image_);
    // Frame 0 takes the same bitmap, so the frame list and image_ agree from the start.
    frames_.GetFrame(0).Bitmap = image_;
    Layout();
}

// A destructor must not throw, so any registry failure while writing the settings is swallowed.
TImageForm::~TImageForm() {
    platform::ReleaseChildFocus(this);
    try {
        WriteSettings();
    } catch (const std::exception&) {
        // Settings are a convenience: a registry that cannot be written loses nothing else.
    }
}

// Any std::exception from the action is shown in an error box and goes no further; other exception
// types still propagate.
void TImageForm::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
    }
}

// ---- menus

void TImageForm::BuildMenus() {
    MainMenu = new QMenuBar(this);
    EditMenu = MainMenu->addMenu(QStringLiteral("&Edit"));
    miEditUndo = AddItem(this, EditMenu, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    miEditRedo = AddItem(this, EditMenu, "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y));
    EditMenu->addSeparator();
    miEditCut = AddItem(this, EditMenu, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    miEditCopy = AddItem(this, EditMenu, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    miEditPaste = AddItem(this, EditMenu, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    EditMenu->addSeparator();
    miEditFill = AddItem(this, EditMenu, "Fill", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    miEditClear = AddItem(this, EditMenu, "Clear", QKeySequence(Qt::Key_Delete));
    EditMenu->addSeparator();
    miSelectAll = AddItem(this, EditMenu, "Select All", QKeySequence(Qt::CTRL | Qt::Key_A));

    ImageMenu = MainMenu->addMenu(QStringLiteral("&Image"));
    miForeColor = AddItem(this, ImageMenu, "Foreground Colour");
    miBackColor = AddItem(this, ImageMenu, "Background Colour");
    ImageMenu->addSeparator();
    QMenu* flip = ImageMenu->addMenu(QStringLiteral("Flip"));
    miFlipHorz = AddItem(this, flip, "Horizontal", QKeySequence(Qt::CTRL | Qt::Key_H));
    miFlipVert = AddItem(this, flip, "Vertical", QKeySequence(Qt::CTRL | Qt::Key_T));
    QMenu* rotate = ImageMenu->addMenu(QStringLiteral("Rotate"));
    miRotate90 = AddItem(this, rotate, "90 degree", QKeySequence(Qt::CTRL | Qt::Key_R));
    miRotate180 = AddItem(this, rotate, "180 degree");
    miRotate270 = AddItem(this, rotate, "270 degree");
    miImageInvert = AddItem(this, ImageMenu, "Invert", QKeySequence(Qt::CTRL | Qt::Key_I));
    ImageMenu->addSeparator();
    miImageResize = AddItem(this, ImageMenu, "Resize", QKeySequence(Qt::CTRL | Qt::Key_E));
    miImageStretch = AddItem(this, ImageMenu, "Stretch && Distort", QKeySequence(Qt::CTRL | Qt::Key_K));

    ZoomMenu = MainMenu->addMenu(QStringLiteral("&Zoom"));
    miZoomPrevious = AddItem(this, ZoomMenu, "Zoom Previous", QKeySequence(Qt::CTRL | Qt::Key_P));
    ZoomMenu->addSeparator();
    auto* zooms = new QActionGroup(this);
    // Item i selects zoom level i + 3, so the four items cover levels 3..6.
    const char* zoomTexts[4] = {"1 : 1", "1 : 2", "1 : 4", "1 : 8"};
    for (int i = 0; i < 4; ++i) {
        miZoom[i] = AddItem(this, ZoomMenu, zoomTexts[i], i == 0 ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence());
        miZoom[i]->setCheckable(true);
        zooms->addAction(miZoom[i]);
        connect(miZoom[i], &QAction::triggered, this, [this, i] { SetZoomLevel(i + 3); });
    }
    ZoomMenu->addSeparator();
    miViewGrid = AddItem(this, ZoomMenu, "Grid Lines", QKeySequence(Qt::CTRL | Qt::Key_G));
    miViewGrid->setCheckable(true);

    // Each command runs inside Guarded, so a failure shows a message instead of escaping a Qt
    // slot.
    auto on = [this](QAction* action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [this, run] { Guarded(run); });
    };
    on(miEditUndo, [this] { Undo(); });
    on(miEditRedo, [this] { Redo(); });
    on(miEditCut, [this] { CutToClipboard(); });
    on(miEditCopy, [this] { CopyToClipboard(); });
    on(miEditPaste, [this] { PasteFromClipboard(); });
    on(miEditFill, [this] { FillSelection(0); });
    on(miEditClear, [this] { FillSelection(1); });
    on(miSelectAll, [this] { SelectAll(); });
    on(miForeColor, [this] { mainForm_.PickForeColor(); });
    on(miBackColor, [this] { mainForm_.PickBackColor(); });
    // The codes 0..5 passed to Transform follow the menu: flip horizontal, flip vertical, rotate
    // 90, 180 and 270, invert.
    on(miFlipHorz, [this] { Transform(0); });
    on(miFlipVert, [this] { Transform(1); });
    on(miRotate90, [this] { Transform(2); });
    on(miRotate180, [this] { Transform(3); });
    on(miRotate270, [this] { Transform(4); });
    on(miImageInvert, [this] { Transform(5); });
    on(miImageResize, [this] { ImageProperties(0); });
    on(miImageStretch, [this] { ImageProperties(1); });
    // SetZoomLevel moves the old level into previousZoom_, so using this twice toggles between the
    // same two levels.
    on(miZoomPrevious, [this] { SetZoomLevel(previousZoom_); });
    on(miViewGrid, [this] {
        gridLines_ = miViewGrid->isChecked();
        // Tells the main window the new state with wParam 1, the same form that WndProc accepts
        // for WM_GRIDLINES.
        platform::PostMessage(mainForm_.MainWindowHandle(), WM_GRIDLINES, 1, gridLines_ ? 1 : 0);
        pbImage->update();
    });

    // The items show what the state allows while a menu is open; shortcuts always reach
    // the commands, which check the same rules themselves.
    connect(EditMenu, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    connect(EditMenu, &QMenu::aboutToHide, this, [this] { EnableAll(EditMenu); });
    connect(ImageMenu, &QMenu::aboutToShow, this, [this] { UpdateImageMenu(); });
    connect(ImageMenu, &QMenu::aboutToHide, this, [this] { EnableAll(ImageMenu); });
}

void TImageForm::UpdateEditMenu() {
    // Undo is offered while a float is live even with an empty journal, as Undo allows; Redo is
    // not offered during an operation, matching Redo's own check.
    miEditUndo->setEnabled(journal_->CanUndo() || floating_);
    miEditRedo->setEnabled(journal_->CanRedo() && !inOperation_);
    miEditFill->setEnabled(!inOperation_);
    miEditClear->setEnabled(!inOperation_);
    miEditCut->setEnabled(!inOperation_ && !selection_.IsEmpty());
    miEditCopy->setEnabled(!inOperation_ && !selection_.IsEmpty());
    // Paste is offered only when the clipboard holds a bitmap.
    miEditPaste->setEnabled(platform::Clipboard::HasFormat(platform::CF_BITMAP));
}

void TImageForm::UpdateImageMenu() {
    for (QAction* action : {miForeColor, miBackColor, miFlipHorz, miFlipVert, miRotate90, miRotate180, miRotate270,
                            miImageInvert, miImageResize, miImageStretch})
        action->setEnabled(!inOperation_);
    // For SignColorType values up to 3 the colour items stay disabled, whatever the operation
    // state.
    if (SignColorType <= 3) {
        miForeColor->setEnabled(false);
        miBackColor->setEnabled(false);
    }
}

// ---- the document

void TImageForm::SetFileName(const std::string& name) {
    // The title changes only when the name differs beyond ASCII case; fileName_ always takes the
    // new spelling.
    if (!platform::EqualIgnoringAsciiCase(name, fileName_)) setWindowTitle(QString::fromStdString(name));
    fileName_ = name;
}

bool TImageForm::IsUntitled() const { return IsUntitledFileName(fileName_); }

// Any edit marks the document both modified and not yet sent, and asks the main window to refresh
// its menus.
void TImageForm::Changed() {
    modified_ = true;
    sent_ = false;
    platform::PostMessage(mainForm_.MainWindowHandle(), WM_MAIN_REFRESHMENU);
}

// The journal compares the frame's stored bitmap (the state before) with image_ (the state after),
// so the frame must be updated only afterwards; a suppressed write leaves the modified flag as it
// was.
void TImageForm::RecordImageChange() {
    if (journal_->WriteImage(current_, frames_.GetFrame(current_).Bitmap, image_) != TJournalWrite::Suppressed)
        Changed();
    StoreCurrentFrame();
}

void TImageForm::SaveToFile(const std::string& name) {
    // Every frame is committed and converted to the sign's format before writing; the lower-cased
    // extension picks the writer, so "a.PNG" is saved as PNG.
    CommitAll();
    ToSignFormat(image_);
    for (int i = 0; i < frames_.Count(); ++i) ToSignFormat(frames_.GetFrame(i).Bitmap);
    const std::string ext = platform::LowerCaseExtension(name);
    if (animation_) {
        if (ext != ".gif") throw platform::Exception("Animation must be saved as GIF format.");
        // A single-frame animation is written as a plain GIF of that frame.
        if (frames_.Count() == 1)
            SaveGifFile(name, frames_.GetFrame(0).Bitmap);
        else
            frames_.SaveToGif(name);
    } else if (ext == ".bmp") {
        platform::BmpFile::Save(name, image_);
    } else if (ext == ".gif") {
        SaveGifFile(name, image_);
    } else if (ext == ".png") {
        SavePngFile(name, image_);
    } else if (ext == ".jpg") {
        platform::JpegFile::Save(name, image_);
    } else {
        throw platform::Exception("Unsupported image format.");
    }
}

void TImageForm::WriteAutorunRdf(platform::Stream& stream, const std::string& frameFileName) const {
    // For an animation the size given is that of the largest frame.
    const int w = animation_ ? frames_.MaxWidth() : image_.Width();
    const int h = animation_ ? frames_.MaxHeight() : image_.Height();
    WriteImageAutorunRdf(stream, frameFileName, animation_, w, h);
}

platform::LRESULT TImageForm::SaveAs() {
    CommitAll();  // the picture behind the dialog is the one saved
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.fileName = fileName_;
    // Added to a name typed without an extension: an animation is saved as GIF only.
    request.defaultExtension = animation_ ? "gif" : "png";
    if (animation_) {
        request.filter = "Gif Animation (*.gif)|*.gif";
        request.filterIndex = 1;
    } else {
        request.filter =
            "Bitmap Files (*.bmp)|*.bmp|Gif Images (*.gif)|*.gif|Png Images (*.png)|*.png|JPEG Images (*.jpg)|*.jpg";
        // Index 3 is the PNG filter (the filters count from 1), matching the default extension.
        request.filterIndex = 3;
    }
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    // A cancelled dialog returns 0 and changes nothing.
    if (!result.accepted || result.files.empty()) return 0;
    const std::string name = result.files.front();
    if (!SaveAsTargetFree(this, mainForm_, Handle(), name)) return 0;
    // The window takes the name only once the file is written: a failed save leaves its
    // name and the recent files as they were.
    if (!SaveTo(name)) return 0;
    SetFileName(name);
    mainForm_.AddRecentFile(fileName_);
    // 1 reports success back through WndProc for WM_DOC_SAVE and WM_DOC_SAVEAS.
    return 1;
}

bool TImageForm::SaveTo(const std::string& name) {
    // The file is written by SaveToFile through the callback; on failure modified_ stays set.
    if (!file_.Save(this, name, [this](const std::string& path) { SaveToFile(path); })) return false;
    modified_ = false;
    platform::PostMessage(mainForm_.MainWindowHandle(), WM_MAIN_REFRESHMENU);
    return true;
}

// Live state and the selection are dropped before reading, because every frame is replaced.
void TImageForm::Load() {
    CancelOperation();
    CancelFloat();
    ClearSelection();
    SetAnimation(false);
    TQVImage picture;
    picture.SetPicture(fileName_);
    const Bitmap& loaded = picture.Bitmap();
    // A picture beyond the raster limits is refused before image_ or the frames are touched.
    if (!FitsRaster(loaded.Width(), loaded.Height())) throw platform::Exception(RasterLimitMessage());
    Bitmap image = MakeSignBitmap(1, 1);
    ReduceBitmapColors(loaded, image);
    ToSignFormat(image);
    image_ = std::move(image);
    frames_.Clear();
    frames_.Add(TAnimFrame(image_, TAnimFrame::kDefaultDelay));
    current_ = 0;
    // A picture with several frames switches to animation and the frame list is reloaded from the
    // GIF; a single picture stays as one frame with the default delay.
    if (picture.GetFrameCount() > 1) {
        SetAnimation(true);
        frames_.LoadFromGif(fileName_);
    }
    SelectFrame(0);
    // The journal restarts from the loaded picture, so undo cannot step back to the previous
    // document.
    journal_->WriteBase(current_, image_);
    modified_ = false;
    file_.Remember(fileName_);
    mainForm_.AddRecentFile(fileName_);
    sent_ = false;
    Layout();
}

void TImageForm::ApplyColorType() {
    // Live edits are committed first, so they are converted to the new colour type too.
    CommitAll();
    ToSignFormat(image_);
    for (int i = 0; i < frames_.Count(); ++i) ToSignFormat(frames_.GetFrame(i).Bitmap);
    pbImage->update();
}

platform::LRESULT TImageForm::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    switch (message) {
    case WM_DOC_QUERYMODIFIED: return modified_ ? 1 : 0;
    case WM_DOC_SAVE:
        if (IsUntitled()) return SaveAs();
        return SaveTo(fileName_) ? 1 : 0;
    case WM_DOC_SAVEAS: return SaveAs();
    case WM_DOC_LOAD: Load(); return 1;
    // The pointer points into fileName_ and is valid only until the name next changes.
    case WM_DOC_GETFILENAME: return reinterpret_cast<platform::LRESULT>(fileName_.c_str());
    case WM_DOC_BEFORESEND:
        // The send job takes the picture as the user sees it.
        CommitAll();
        return 0;
    case WM_DOC_RESETSENT: sent_ = false; return 0;
    case WM_DOC_COLORTYPECHANGED: ApplyColorType(); return 0;
    case WM_GRIDLINES:
        // Only wParam 1 carries a grid state; other values are ignored.
        if (wParam == 1) {
            gridLines_ = lParam != 0;
            miViewGrid->setChecked(gridLines_);
            pbImage->update();
        }
        return 0;
    default: return DefWindowProc(message, wParam, lParam);
    }
}

// ---- view

void TImageForm::SetZoomLevel(int level) {
    // The level is clamped to 3..6, and the pane index 0..3 and the checked zoom item follow it.
    // previousZoom_ changes only on a real change, so choosing the current level keeps the
    // previous one. Grid lines can be turned on only at levels 5 and 6.
    level = std::clamp(level, 3, 6);
    mainForm_.Panes.ImageZoomIndex = level - 3;
    miZoom[level - 3]->setChecked(true);
    if (level != zoomLevel_) {
        previousZoom_ = zoomLevel_;
        zoomLevel_ = level;
    }
    BuildCursors();
    miViewGrid->setEnabled(level > 4);
    mainForm_.Panes.GridLinesEnabled = level > 4;
    Layout();
}

// One step of zoom, for example from the keyboard or wheel, staying within 3..6.
void TImageForm::StepZoom(int delta) { SetZoomLevel(std::clamp(zoomLevel_ + delta, 3, 6)); }

void TImageForm::Layout() {
    const int s = Scale();
    // Example: a 64 x 16 picture at a scale of 4 needs 268 x 76 box pixels.
    ScrollBox->SetContentSize(image_.Width() * s + 2 * kMargin, image_.Height() * s + 2 * kMargin);
    mainForm_.Panes.ImageSizeStatus = std::to_string(image_.Width()) + " x " + std::to_string(image_.Height());
    mainForm_.PanesChanged();
    pbImage->update();
}

// Example: pixel x = 2 at a scale of 4 starts at box x 6 + 8 = 14.
platform::Point TImageForm::ImageToBox(int x, int y) const { return {kMargin + x * Scale(), kMargin + y * Scale()}; }

// ---- frames

void TImageForm::SetAnimation(bool on) {
    animation_ = on;
    setWindowIcon(style()->standardIcon(on ? QStyle::SP_MediaPlay : QStyle::SP_FileIcon));
}

void TImageForm::SelectFrame(int index) {
    // A selection belongs to the frame it was made on (a floating one is committed there):
    // its outline would stand over the next frame's pixels.
    ClearSelection();
    // An index past the end selects the last frame; the delay is remembered for acDelay.
    current_ = std::clamp(index, 0, frames_.Count() - 1);
    const TAnimFrame& frame = frames_.GetFrame(current_);
    image_ = frame.Bitmap;
    oldDelay_ = frame.Delay;
    mainForm_.Panes.AnimFrameDelay = std::to_string(frame.Delay);
    Layout();
    UpdateAnimPanel();
}

void TImageForm::StoreCurrentFrame() {
    // Writes the edited picture back into the frame list, which holds each frame's bitmap.
    frames_.GetFrame(current_).Bitmap = image_;
    mainForm_.PanesChanged();  // the frame list shows the frames' pictures
}

// The panel's visibility is always set; its list and buttons are filled only for an animation.
// Example: with 3 frames and frame 2 current, Up is enabled and Down is not.
void TImageForm::UpdateAnimPanel() {
    TMainPanes& panes = mainForm_.Panes;
    panes.AnimPanelVisible = animation_;
    if (animation_) {
        panes.AnimFrames.clear();
        for (int i = 0; i < frames_.Count(); ++i) panes.AnimFrames.push_back("Frame " + std::to_string(i + 1));
        panes.AnimFrameIndex = current_;
        panes.AnimFrameDelay = std::to_string(frames_.GetFrame(current_).Delay);
        panes.AnimDeleteEnabled = frames_.Count() > 1;
        panes.AnimUpEnabled = current_ > 0;
        panes.AnimDownEnabled = current_ < frames_.Count() - 1;
    }
    mainForm_.PanesChanged();
    mainForm_.UpdateAnimFrameHeight();
}

void TImageForm::PerformAnimCommand(int command) {
    // Anim commands from the main window's panel get the same error box as menu commands.
    Guarded([&] { AnimCommand(command); });
}

void TImageForm::AnimCommand(int command) {
    TMainPanes& panes = mainForm_.Panes;
    switch (command) {
    case acSelectFrame:
        CommitAll();
        // An index outside the list is ignored after committing.
        if (panes.AnimFrameIndex < 0 || panes.AnimFrameIndex >= frames_.Count()) return;
        SelectFrame(panes.AnimFrameIndex);
        journal_->WriteBase(current_, image_);  // keeps the modified flag as it was
        return;
    case acDelay: {
        // The GIF keeps a delay in 16 bits: larger values are refused like other bad text.
        const std::optional<int64_t> delay = ParseInteger(panes.AnimFrameDelay);
        // Example: "70000" and "-1" are refused and the field is reset to the frame's delay.
        if (!delay || *delay < 0 || *delay > 0xFFFF) {
            platform::MessageBox(this, "Invalid integer value.", "Error", platform::MB_OK | platform::MB_ICONERROR);
            panes.AnimFrameDelay = std::to_string(frames_.GetFrame(current_).Delay);
            mainForm_.PanesChanged();
            return;
        }
        // The old delay is read again here, so an unchanged value adds no journal entry and does
        // not mark the document.
        oldDelay_ = frames_.GetFrame(current_).Delay;
        if (*delay == oldDelay_) return;
        frames_.GetFrame(current_).Delay = static_cast<int32_t>(*delay);
        journal_->WriteDelay(current_, oldDelay_, static_cast<int32_t>(*delay));
        oldDelay_ = static_cast<int32_t>(*delay);
        Changed();
        UpdateAnimPanel();
        return;
    }
    case acNewFrame: {
        CommitAll();
        // The new frame goes right after the current one, blank and the same size as it.
        const int at = current_ + 1;
        frames_.Insert(at, TAnimFrame(MakeSignBitmap(image_.Width(), image_.Height()), TAnimFrame::kDefaultDelay));
        journal_->WriteInsert(at, image_.Width(), image_.Height(), TAnimFrame::kDefaultDelay);
        SelectFrame(at);
        Changed();
        return;
    }
    case acDeleteFrame: {
        // The last remaining frame is never deleted.
        if (frames_.Count() < 2) return;
        CancelOperation();
        CancelFloat();
        ClearSelection();
        // The frame that takes the deleted one's place: with 3 frames, deleting index 2 selects
        // index 1, and deleting index 0 selects the new index 0 (the former frame 1).
        const int next = std::min(current_, frames_.Count() - 2);
        journal_->WriteDelete(current_, frames_.GetFrame(current_), next);
        frames_.Delete(current_);
        SelectFrame(next);
        Changed();
        return;
    }
    case acFrameUp:
    case acFrameDown: {
        // Moves one step; the ends are ignored. image_ is unchanged, so current_ just follows the
        // moved frame without SelectFrame.
        const int to = current_ + (command == acFrameUp ? -1 : 1);
        if (to < 0 || to >= frames_.Count()) return;
        CommitAll();
        frames_.Move(current_, to);
        journal_->WriteExchange(current_, to);
        current_ = to;
        UpdateAnimPanel();
        Changed();
        return;
    }
    case acPreview: {
        CommitAll();
        TAnimPreviewDlg preview(this);
        // The dialog is given the live frame list, with live edits already committed.
        preview.Frames = &frames_;
        preview.Execute();
        return;
    }
    default: return;
    }
}

void TImageForm::Undo() {
    if (!journal_->CanUndo() && !floating_) return;
    // What is live is committed first, so that undoing it is the first step back.
    CommitAll();
    ClearSelection();
    // The journal sets current_ to the frame it restored; if it does nothing, the document is not
    // marked changed.
    if (!journal_->Undo(frames_, current_)) return;
    SelectFrame(current_);
    Changed();
}

void TImageForm::Redo() {
    // The same conditions as the Redo menu item.
    if (!journal_->CanRedo() || inOperation_) return;
    CommitAll();
    ClearSelection();
    if (!journal_->Redo(frames_, current_)) return;
    SelectFrame(current_);
    Changed();
}

// ---- the window

void TImageForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set up only on the first show, and only inside an MDI sub-window.
    if (shown_) return;
    shown_ = true;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub) return;
    SizeNewDocumentWindow(sub, QSize(savedWidth_, savedHeight_));
    // The sub-window's active state drives activation; both handlers check active_, so repeated
    // state changes do no repeated work.
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
        if (now & Qt::WindowActive)
            FormActivate();
        else
            FormDeactivate();
    });
    // Maximizing is deferred to the event loop, so it happens after the sub-window has been shown
    // and sized.
    if (lastWindowMaximized) QTimer::singleShot(0, sub, &QWidget::showMaximized);
    // A window already active when shown gets no state change, so it is activated here.
    if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub) FormActivate();
}

void TImageForm::FormActivate() {
    if (active_) return;
    active_ = true;
    mainForm_.ChildActivated();
    UpdateAnimPanel();
    TMainPanes& panes = mainForm_.Panes;
    try {
        Registry registry;
        if (registry.OpenKeyReadOnly(kImageKey)) {
            if (auto v = ReadInt(registry, "CustomForeColor")) panes.RGBForeColor = static_cast<platform::COLORREF>(*v);
            if (auto v = ReadInt(registry, "CustomBackColor")) panes.RGBBackColor = static_cast<platform::COLORREF>(*v);
            // A stored index outside 0..26 selects list index 0.
            if (auto v = ReadInt(registry, "SelectedColor"))
                panes.ColorListIndex = *v >= 0 && *v <= kMaxColorIndex ? ColorIndexToListIndex(*v) : 0;
        }
    } catch (const std::exception&) {
    }
    Layout();
    pbImage->setFocus();
}

void TImageForm::FormDeactivate() {
    if (!active_) return;
    active_ = false;
    const TMainPanes& panes = mainForm_.Panes;
    try {
        Registry registry;
        // The key is created if missing; when it cannot be opened nothing is written.
        if (!registry.OpenKey(kImageKey, true)) return;
        registry.WriteInteger("CustomForeColor", static_cast<int32_t>(panes.RGBForeColor));
        registry.WriteInteger("CustomBackColor", static_cast<int32_t>(panes.RGBBackColor));
        registry.WriteInteger("SelectedColor", ListIndexToColorIndex(panes.ColorListIndex));
    } catch (const std::exception&) {
    }
}

void TImageForm::WriteSettings() {
    // Settings are taken from the MDI sub-window when there is one, because its size is what the
    // next window restores.
    QWidget* frame = parentWidget() ? parentWidget() : this;
    const bool maximized = frame->isMaximized();
    Registry registry;
    if (registry.OpenKey(kImageKey, true)) {
        registry.WriteInteger("Zoom", zoomLevel_);
        // The size is kept only for a normal window, so maximizing or minimizing does not
        // overwrite the last normal size.
        if (!maximized && !frame->isMinimized()) {
            registry.WriteInteger("Width", frame->width());
            registry.WriteInteger("Height", frame->height());
        }
        registry.WriteInteger("ViewGrids", gridLines_ ? 1 : 0);
    }
    // Only a window that was shown updates the flag, so one that never appeared does not reset it.
    if (shown_) lastWindowMaximized = maximized;
    if (registry.OpenKey(RegistryConfigKey, true)) {
        registry.WriteInteger("ImageWidth", image_.Width());
        registry.WriteInteger("ImageHeight", image_.Height());
    }
}

void TImageForm::closeEvent(QCloseEvent* event) {
    // A shape or paste still live is part of the picture: it is kept and saved with it.
    Guarded([&] { CommitAll(); });
    // Yes saves through WM_DOC_SAVE, which asks for a name when the document is untitled; No
    // closes without saving.
    if (modified_) {
        const int answer = platform::MessageBox(this, "Save changes to " + fileName_ + "?", "Close File",
                                                platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        if (answer == platform::IDCANCEL) {
            event->ignore();
            return;
        }
        if (answer == platform::IDYES) {
            platform::LRESULT saved = 0;
            Guarded([&] { saved = platform::SendMessage(Handle(), WM_DOC_SAVE); });
            // A failed save, a cancelled save dialog or an exception leaves 0, and the window
            // stays open.
            if (saved == 0) {
                event->ignore();
                return;
            }
        }
    }
    // The colour choices are stored before the window goes, as on any deactivation.
    FormDeactivate();
    event->accept();
    mainForm_.ChildClosed();
}
