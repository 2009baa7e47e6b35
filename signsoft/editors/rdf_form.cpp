/*
 * Runs the schedule editor window. On the left is a tree of the schedule's nodes (root, sequences,
 * tasks, frames) with an embedded preview below it; on the right, a stacked page shows the
 * selected node's properties, and a second preview is lent to the shared preview window. The edit
 * commands that add, remove or move nodes keep one order: a TPreviewHold suspends the previews,
 * the schedule changes, Changed marks it modified and posts a menu refresh, the hold is released,
 * and RebuildTree recreates the items and refills the page through TreeView1Change. Tree items
 * carry raw node pointers, so every structural change must be followed by RebuildTree before any
 * item is used again. Document commands arrive as messages in WndProc.
 */
#include "signsoft/editors/rdf_form.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/document_geometry.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/editors/qv_image.h"
#include "signsoft/editors/qv_open_dialog.h"
#include "signsoft/editors/rdf_form_dialogs.h"
#include "signsoft/editors/rdf_preview.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/editors/rdf_refresh_thread.h"
#include "signsoft/editors/rdf_text_source.h"
#include "signsoft/editors/task_rect_dlg.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/schedule/play_list.h"
#include "signsoft/sign/sign_address.h"

using platform::MessageBox;

namespace {

// Item data role that holds the node pointer as a quintptr; NodeOf reads it back. kIconRole stores
// the index that was passed to TreeIcon.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;
// The cap on the root's children that RoomAtTop checks; sequences count against it as well as
// tasks.
constexpr size_t kMaxTopLevelItems = 64;

// Pairs of label and pattern separated by '|'; a FilterIndex of 1 picks the first pair.
const char* const kAllFilter =
    "All supported files (*.qvt;*.bmp;*.gif;*.png;*.jpg)|*.qvt;*.bmp;*.gif;*.png;*.jpg|QV Rich Text (*.qvt)|*.qvt|"
    "Images (*.bmp;*.gif;*.png;*.jpg)|*.bmp;*.gif;*.png;*.jpg|GIF Animations (*.gif)|*.gif";
const char* const kImageFilter = "Images (*.bmp;*.gif;*.png;*.jpg)|*.bmp;*.gif;*.png;*.jpg";

// Only the last extension counts: "a.tar.GIF" gives ".gif". A name without an extension gives an
// empty string, which in AddTaskFromFile goes to the picture loader.
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Gives -1 for null and for any node that is not a task. The kind check keeps a sequence, whose
// data may also convert to TRdfTask, from counting as a task.
int TaskTypeOf(const TRdfNode* node) {
    const auto* t = node ? node->As<TRdfTask>() : nullptr;
    return t && node->Kind() == nkTask ? t->TaskKind : -1;
}

// The root and sequences hold tasks.
bool HoldsTasks(const TRdfNode* node) { return node && (node->Kind() == nkRoot || node->Kind() == nkSequence); }

// The group a node belongs to: the nearest root or sequence above it. A file may put tasks
// in tasks and frames on the root or in sequences; new tasks still go into a group.
TRdfNode* GroupOf(TRdfNode* node) {
    while (node && !HoldsTasks(node)) node = node->Parent();
    // Null only when the chain of parents ends without reaching a root or sequence, for example
    // when the start is null.
    return node;
}


// The small pictures of the tree, by image list index.
QIcon TreeIcon(int index) {
    // Indexed by IconIndex's result, 0 to 7: root, pictures task, text task, animation task,
    // picture frame, text page, animation frame, sequence. Built once, on first use.
    static const struct {
        QColor colour;
        const char* letter;
    } kinds[8] = {{Qt::darkGray, "S"},      {QColor(0, 120, 0), "I"},   {QColor(0, 0, 160), "T"},
                  {QColor(160, 0, 160), "A"}, {QColor(0, 160, 0), "i"}, {QColor(0, 0, 220), "p"},
                  {QColor(200, 0, 200), "a"}, {QColor(160, 90, 0), "Q"}};
    // Each call paints a fresh 16 by 16 pixmap: an outlined, coloured square with a white letter.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(kinds[index].colour);
    painter.setPen(Qt::black);
    painter.drawRect(1, 1, 13, 13);
    painter.setPen(Qt::white);
    painter.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString::fromLatin1(kinds[index].letter));
    return QIcon(pixmap);
}

// A read that throws leaves value unchanged, so each setting falls back to its own default
// regardless of the others.
template <class T, class Read>
void TryRead(Read read, T& value) {
    try {
        value = read();
    } catch (const std::exception&) {
    }
}

}  // namespace

// The tree: every drop is accepted and handed to the window; Delete deletes.
class TRdfTreeView : public QTreeWidget {
public:
    TRdfTreeView(TRdfForm& form, QWidget* parent) : QTreeWidget(parent), form_(form) {}

protected:
    // Only drags that start in this tree are accepted, so files or items dragged in from elsewhere
    // are refused.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->source() == this) event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->source() == this) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        // The destination is the item under the cursor; the dragged node is taken to be the
        // selected one.
        TRdfNode* dest = form_.NodeOf(itemAt(event->position().toPoint()));
        TRdfNode* source = form_.Selected();
        // IgnoreAction stops QTreeWidget from moving or removing items itself: DropNode changes
        // the schedule, and the tree is rebuilt from it.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // After the drag has ended: the move rebuilds the items the drag started from.
        if (source && dest) QTimer::singleShot(0, this, [this, source, dest] { form_.DropNode(source, dest); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Skipped while an item's name is being edited, so Delete then edits the text.
        if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
            // As the Delete item, whose state follows the selection.
            form_.UpdateEditMenu();
            // The enabled state is refreshed first because, otherwise, it changes only when the
            // menu opens, the selection changes or the clipboard changes.
            if (form_.actDelete->isEnabled()) form_.DeleteSelected();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    TRdfForm& form_;
};

// ---- creation and destruction

TRdfForm::TRdfForm(TMainFormHooks& mainForm, QWidget* parent)
    : QWidget(parent),
      MessageWindow(this),
      mainForm_(mainForm),
      taskFormat_(platform::RegisterClipboardFormat("cfKvt2005Task")),
      frameFormat_(platform::RegisterClipboardFormat("cfKvt2005Frame")) {
    // The menus come first: the tree below adds actCopy, actCut and actPaste, which must already
    // exist.
    BuildMenus();

    Splitter = new QSplitter(Qt::Horizontal, this);
    LeftPanel = new QSplitter(Qt::Vertical, Splitter);
    TreeView1 = new TRdfTreeView(*this, LeftPanel);
    TreeView1->setHeaderHidden(true);
    TreeView1->setDragEnabled(true);
    TreeView1->setAcceptDrops(true);
    TreeView1->setDropIndicatorShown(true);
    TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    // F2, or a click on the item already selected, starts a rename; the itemChanged handler below
    // applies it.
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The tree's pop-up menu is the Edit menu.
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { EditMenu->exec(TreeView1->viewport()->mapToGlobal(at)); });
    // With WidgetShortcut the clipboard keys act only while the tree has focus, which leaves them
    // to text fields on the pages.
    for (QAction* a : {actCopy, actCut, actPaste}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        TreeView1->addAction(a);
    }
    // A clipboard change can make Paste possible or impossible, so the Edit menu's state is
    // recomputed.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateEditMenu(); });
    Panel3 = new QWidget(LeftPanel);
    auto* panelLayout = new QVBoxLayout(Panel3);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // preview1_ sits under the tree. preview2_ gets no parent and is lent to the shared preview
    // window, which is why the destructor deletes both itself.
    preview1_ = new TAdvPreview(schedule_, Panel3);
    labPreviewSize = new QLabel(Panel3);
    panelLayout->addWidget(preview1_, 1);
    panelLayout->addWidget(labPreviewSize);
    preview2_ = new TAdvPreview(schedule_);
    for (TAdvPreview* p : {preview1_, preview2_}) {
        // Both previews ask the window for its selected node each time they need it, instead of
        // keeping their own copy.
        p->SelectedNode = [this] { return Selected(); };
        p->OnSizeLabel = [this](const std::string& s) { labPreviewSize->setText(QString::fromStdString(s)); };
    }
    // A double click on the embedded preview brings up the shared preview window, if one exists.
    preview1_->OnDblClick = [] {
        if (RdfPreviewForm) {
            RdfPreviewForm->show();
            RdfPreviewForm->raise();
        }
    };

    // The pages scroll in a window smaller than they are, so that a schedule window can
    // take its share of the main window (Window > Tile).
    NotebookScroll = new QScrollArea(Splitter);
    // The stack stretches to the scroll area's width and height whenever it has room to.
    NotebookScroll->setWidgetResizable(true);
    NotebookScroll->setFrameShape(QFrame::NoFrame);
    Notebook = new QStackedWidget;
    NotebookScroll->setWidget(Notebook);
    FramePage = new QWidget;
    FramePage->setObjectName(QStringLiteral("Frame"));
    TaskPage = new QWidget;
    TaskPage->setObjectName(QStringLiteral("Task"));
    RootPage = new QWidget;
    RootPage->setObjectName(QStringLiteral("Root"));
    BuildFramePage();
    BuildTaskPage();
    BuildRootPage();
    for (QWidget* page : {FramePage, TaskPage, RootPage}) Notebook->addWidget(page);
    // Only the page shown needs its room: the small Root page scrolls for no other.
    connect(Notebook, &QStackedWidget::currentChanged, this, [this] {
        for (int i = 0; i < Notebook->count(); ++i) {
            QWidget* page = Notebook->widget(i);
            // An Ignored size policy leaves the hidden pages out of the stack's size hint, so the
            // scroll area sizes itself to the page being shown.
            const auto policy = page == Notebook->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            page->setSizePolicy(policy, policy);
        }
        Notebook->updateGeometry();
    });
    // Extra width goes to the pages, not the tree.
    Splitter->setStretchFactor(1, 1);
    LeftPanel->setSizes({300, 100});
    Splitter->setSizes({220, 500});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MenuBar);
    layout->addWidget(Splitter);

    // Owned as a QObject child. workDir_, which ReadSettings may fill next, serves as its starting
    // folder.
    OpenDialog = new TQVOpenDialog(this);

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] {
        // filling_ is set while the form fills the tree itself, so changes it makes do not run
        // TreeView1Change again.
        if (!filling_) TreeView1Change();
    });
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (NodeOf(item) == &schedule_.Root()) item->setExpanded(true);  // the root stays open
    });
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling_) return;
        TRdfNode* node = NodeOf(item);
        if (!node) return;
        // RenameNode returns the name that is actually kept, or the old one when it refuses.
        // Writing it back under filling_ keeps this handler from running again on its own setText.
        const std::string name = RenameNode(node, item->text(0).toStdString());
        const TFlagHold filling(filling_);
        item->setText(0, QString::fromStdString(name));
    });
    resize(760, 480);
    // The first build selects the root, and TreeView1Change then fills the Root page.
    ReadSettings();
    RebuildTree(&schedule_.Root());
}

TRdfForm::~TRdfForm() {
    // Settings are written first, while OpenDialog and the splitters they are read from still
    // exist.
    WriteSettings();
    // The refresh thread goes before anything it reports to, because its callbacks call Changed
    // and post work to this form.
    refreshThread_.reset();
    // The shared preview window lets go of preview2_ before preview2_ is deleted.
    if (RdfPreviewForm && RdfPreviewForm->Preview() == preview2_) RdfPreviewForm->SetPreview(nullptr);
    // The players point into the tree: they go before it.
    delete preview2_;
    delete preview1_;
}

void TRdfForm::BuildMenus() {
    MenuBar = new QMenuBar(this);
    EditMenu = MenuBar->addMenu(QStringLiteral("&Edit"));
    actAddSequence = EditMenu->addAction(QStringLiteral("Add Group of Messages 'Sequence'"), this, [this] { AddSequence(); });
    actAddTask = EditMenu->addAction(QStringLiteral("Add Message 'Task'"), this, [this] { AddTask(); });
    actAddImage = EditMenu->addAction(QStringLiteral("Add Image"), this, [this] { AddImage(); });
    // Copy, Cut and Paste are hidden from the menus; the tree's keys run them.
    actCopy = new QAction(QStringLiteral("Copy"), this);
    actCut = new QAction(QStringLiteral("Cut"), this);
    actPaste = new QAction(QStringLiteral("Paste"), this);
    connect(actCopy, &QAction::triggered, this, [this] { CopySelected(); });
    connect(actCut, &QAction::triggered, this, [this] { CutSelected(); });
    connect(actPaste, &QAction::triggered, this, [this] { Paste(); });
    actCopy->setShortcut(QKeySequence::Copy);
    actCut->setShortcut(QKeySequence::Cut);
    actPaste->setShortcut(QKeySequence::Paste);
    actDelete = EditMenu->addAction(QStringLiteral("Delete"), this, [this] { DeleteSelected(); });
    ViewMenu = MenuBar->addMenu(QStringLiteral("&View"));
    // On by default; ReadSettings may turn it off, and AddTask turns it off when asked to.
    actEnableWarnings = ViewMenu->addAction(QStringLiteral("Enable Warnings"));
    actEnableWarnings->setCheckable(true);
    actEnableWarnings->setChecked(true);
    // The enabled states are worked out only when the menu is about to show, from the selection
    // and clipboard at that moment.
    connect(EditMenu, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
}

void TRdfForm::ReadSettings() {
    platform::Registry reg;
    try {
        if (reg.OpenKeyReadOnly(RegistryRdfKey)) {
            // The defaults are the current size and 0 for the splitters; a 0 or unreadable
            // splitter value leaves that splitter as the constructor set it.
            int w = width(), h = height(), tree = 0, panel = 0;
            bool warnings = true;
            TryRead([&] { return reg.ReadInteger("Width"); }, w);
            TryRead([&] { return reg.ReadInteger("Height"); }, h);
            TryRead([&] { return reg.ReadString("WorkDir"); }, workDir_);
            TryRead([&] { return reg.ReadBool("EnableWarnings"); }, warnings);
            TryRead([&] { return reg.ReadInteger("Preview1Width"); }, tree);
            TryRead([&] { return reg.ReadInteger("Preview1Height"); }, panel);
            resize(w, h);
            // Kept for showEvent, which applies it to the MDI sub-window; resize alone sizes only
            // this widget.
            storedFrameSize_ = QSize(w, h);
            actEnableWarnings->setChecked(warnings);
            // Example: a stored tree width of 250 in a window 760 wide gives splitter sizes 250
            // and 510.
            if (tree > 0) Splitter->setSizes({std::max(tree, 1), std::max(width() - tree, 1)});
            // Example: a stored preview height of 100 in a window 480 high gives sizes 380 for the
            // tree and 100 for the preview.
            if (panel > 0) LeftPanel->setSizes({std::max(height() - panel, 1), std::max(panel, 1)});
        }
        // The sign's size comes from the application's root key; a value that cannot be read
        // leaves what the root already holds.
        if (reg.OpenKeyReadOnly(RegistryRoot)) {
            TRdfObject& screen = *schedule_.Root().Data;
            TryRead([&] { return reg.ReadInteger("SignWidth"); }, screen.Width);
            TryRead([&] { return reg.ReadInteger("SignHeight"); }, screen.Height);
        }
    } catch (const std::exception&) {
    }
}

void TRdfForm::WriteSettings() {
    // Inside an MDI area the saved size is the sub-window's, matching how showEvent applies it.
    const QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const bool maximized = frame->isMaximized();
    try {
        platform::Registry reg;
        if (reg.OpenKey(RegistryRdfKey, true)) {
            // A maximized or minimized window saves no size, so the last normal size survives; the
            // work folder and warnings setting are saved under the same condition.
            if (!maximized && !frame->isMinimized()) {
                reg.WriteInteger("Width", frame->width());
                reg.WriteInteger("Height", frame->height());
                const std::string last = OpenDialog->FileName;
                // The folder of the last file opened through the dialog, or else the folder read
                // at start.
                reg.WriteString("WorkDir", last.empty() ? workDir_ : std::filesystem::path(last).parent_path().string());
                reg.WriteBool("EnableWarnings", actEnableWarnings->isChecked());
            }
            // The splitter sizes are saved as at least 1, so ReadSettings, which ignores 0,
            // applies whatever was saved.
            reg.WriteInteger("Preview1Width", std::max(Splitter->sizes().value(0), 1));
            reg.WriteInteger("Preview1Height", std::max(LeftPanel->sizes().value(1), 1));
        }
        // The sign size is written as ScreenWidth and ScreenHeight under Config, while
        // ReadSettings reads SignWidth and SignHeight from the root key.
        if (reg.OpenKey(std::string(RegistryRoot) + "\\Config", true)) {
            reg.WriteInteger("ScreenWidth", schedule_.Root().Data->Width);
            reg.WriteInteger("ScreenHeight", schedule_.Root().Data->Height);
        }
    } catch (const std::exception&) {
    }
    // Recorded even when the registry write fails, so the next document window opens maximized or
    // not like this one.
    mainForm_.MDIChildMaximized = maximized;
}

// ---- the document

void TRdfForm::SetFileName(const std::string& fileName) {
    // The title changes only for a name that differs beyond ASCII case; the stored name takes the
    // new spelling either way.
    const bool differs = !platform::EqualIgnoringAsciiCase(fileName, fileName_);
    fileName_ = fileName;
    if (differs) setWindowTitle(QString::fromStdString(fileName));
}

bool TRdfForm::SourcesReadyToSave() {
    // The schedule stores its sources from their working copies: one that a temporary-file
    // cleaner removed is made again from its file; without either, the rest of the work can
    // still be kept, once the user agrees to lose that source.
    schedule_.PurgeSources();
    // An empty list means that every source's working copy is present or could be made again.
    const std::vector<std::string> lost = schedule_.Sources().RestoreMissingCopies();
    if (lost.empty()) return true;
    std::string text = "The schedule's copy of these sources was removed and can not be made again:\n";
    for (const std::string& line : lost) text += "\n" + line;
    text += "\n\nSave the schedule without them?";
    // MB_DEFBUTTON2 makes No the default answer, so pressing Enter leaves the schedule unsaved.
    if (MessageBox(this, text, "Save", platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) !=
        platform::IDYES)
        return false;
    schedule_.Sources().DeleteMissingCopies();
    return true;
}

void TRdfForm::SaveToFile(const std::string& fileName) {
    // Task windows are clamped to the sign, and unused sources dropped, before the schedule is
    // written.
    schedule_.ClampTaskRects();
    schedule_.PurgeSources();
    schedule_.SaveToFile(fileName);
    // The title comes from fileName_, not from the path written; after a Save As, SetFileName
    // updates both.
    setWindowTitle(QString::fromStdString(fileName_));
}

void TRdfForm::LoadFromFile(const std::string& fileName) {
    refreshThread_.reset();  // it works on the sources that the load replaces
    // The hold keeps the previews from drawing a half-replaced schedule; it is released before
    // RebuildTree so that the previews rebuild against the loaded tree.
    TPreviewHold hold(*this);
    schedule_.LoadFromFile(fileName);
    hold.Release();
    RebuildTree(&schedule_.Root());
    // A load that stopped part-way counts as modified, and partial_ makes WM_DOC_SAVE go through
    // Save As.
    partial_ = !schedule_.LoadProblem().empty();
    modified_ = partial_;
    PostRefreshMenu();
    if (partial_)
        MessageBox(this,
                   "Part of " + fileName + " could not be read: " + schedule_.LoadProblem() +
                       "\n\nOnly what comes before it is shown, and it counts as changed. Save asks for a file "
                       "name, so that the file keeps the part that could not be read unless you choose to "
                       "replace it.",
                   "Open File", platform::MB_OK | platform::MB_ICONWARNING);
}

void TRdfForm::WriteAutorunRdf(TRdfNode& node, platform::Stream& stream) {
    TPlayListWriter(schedule_, ConvertBmpToPng).WriteAutorunRdf(node, stream);
}

void TRdfForm::PausePreviews() {
    preview1_->SetPaused(true);
    preview2_->SetPaused(true);
}

// Every change sets modified_; clearSent also resets the sent flag, so the schedule counts as not
// yet sent to the sign.
void TRdfForm::Changed(bool clearSent) {
    modified_ = true;
    if (clearSent) sent_ = false;
    PostRefreshMenu();
}

// Posted rather than sent, so the main window refreshes its menu after the current handler
// returns; each call posts its own message.
void TRdfForm::PostRefreshMenu() { platform::PostMessage(mainForm_.MainWindowHandle(), WM_MAIN_REFRESHMENU); }

bool TRdfForm::SaveTo(const std::string& fileName) {
    // Returns false without writing when the user declines to lose a source. modified_ and
    // partial_ are cleared only after file_.Save reports success.
    if (!SourcesReadyToSave()) return false;
    if (!file_.Save(this, fileName, [this](const std::string& path) { SaveToFile(path); })) return false;
    modified_ = false;
    partial_ = false;
    PostRefreshMenu();
    return true;
}

platform::LRESULT TRdfForm::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    switch (message) {
        // Answers 1 when there are unsaved changes, else 0.
        case WM_DOC_QUERYMODIFIED: return modified_ ? 1 : 0;
        case WM_DOC_SAVE: {
            // An untitled document or a partial load goes to Save As, so the file a partial load
            // came from is replaced only under a name the user chooses.
            if (IsUntitledFileName(fileName_) || partial_)
                return platform::SendMessage(Handle(), WM_DOC_SAVEAS);
            return SaveTo(fileName_) ? 1 : 0;
        }
        case WM_DOC_SAVEAS: {
            platform::FileDialogRequest request;
            request.kind = platform::FileDialogRequest::Kind::Save;
            request.filter = "Script Files (*.rdf)|*.rdf";
            request.fileName = fileName_;
            request.defaultExtension = "rdf";
            const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
            if (!result.accepted || result.files.empty()) return 0;
            // The window takes the name only once the file is written: a failed save
            // leaves its name and the recent files as they were.
            const std::string name = result.files.front();
            if (!SaveAsTargetFree(this, mainForm_, Handle(), name)) return 0;
            if (!SaveTo(name)) return 0;
            SetFileName(name);
            mainForm_.AddRecentFile(fileName_);
            return 1;
        }
        case WM_DOC_LOAD:
            // fileName_ must already hold the path when this message arrives.
            LoadFromFile(fileName_);
            file_.Remember(fileName_);
            mainForm_.AddRecentFile(fileName_);
            Select(&schedule_.Root());
            // Selecting the root and then refreshing brings every task up to date with its source
            // files.
            RefreshFromSources();
            return 1;
        // The pointer stays valid only while fileName_ is unchanged.
        case WM_DOC_GETFILENAME: return reinterpret_cast<platform::LRESULT>(fileName_.c_str());
        // Activating the application starts a background check of the sources; StartRefresh
        // ignores it while a check is running.
        case WM_DOC_APPACTIVATED: StartRefresh(); return 0;
        // 1 stops the send (a faulty task, or an overlap the user went back to fix); 0 lets it go
        // on.
        case WM_DOC_BEFORESEND: return BeforeSend() ? 1 : 0;
        case WM_DOC_RESETSENT:
            // Every source counts as not yet sent, so the next send includes them all.
            for (size_t i = 0; i < schedule_.Sources().Count(); ++i) schedule_.Sources().GetSource(i)->Sent = false;
            sent_ = false;
            return 0;
        case WM_DOC_REFRESH:
            mainForm_.ChildActivated();
            RefreshFromSources();
            return 0;
        case WM_DOC_PAUSEPREVIEW: PausePreviews(); return 0;
        default: return MessageWindow::WndProc(message, wParam, lParam);
    }
}

// ---- window events

void TRdfForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The sub-window is looked for only on the first show; later shows skip all of this.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            // Only a change of the active flag triggers FormActivate or FormDeactivate, once per
            // change.
            if (!(before & Qt::WindowActive) && (now & Qt::WindowActive)) FormActivate();
            if ((before & Qt::WindowActive) && !(now & Qt::WindowActive)) FormDeactivate();
        });
        // The sizes stored are the sub-window's; the MDI area sizes a new sub-window itself when
        // it takes the window in, so the stored size goes on when the window first shows.
        SizeNewDocumentWindow(frame, storedFrameSize_);
        if (mainForm_.MDIChildMaximized) frame->showMaximized();
        // A window that is already active when first shown gets no state change, so it is
        // activated here directly.
        if (frame->isActiveWindow() || (frame->windowState() & Qt::WindowActive)) FormActivate();
    }
}

void TRdfForm::FormActivate() {
    mainForm_.ChildActivated();
    RefreshFromSources();
    // While this document is active, the shared preview window shows its second preview.
    if (RdfPreviewForm) RdfPreviewForm->SetPreview(preview2_);
}

// Only the embedded preview pauses; preview2_ stays in the shared window until another document
// takes it.
void TRdfForm::FormDeactivate() { preview1_->SetPaused(true); }

void TRdfForm::closeEvent(QCloseEvent* event) {
    // After one close has been accepted and the main form told, a later close passes without
    // asking again.
    if (closed_) {
        event->accept();
        return;
    }
    bool cancel = false;
    if (modified_) {
        const int answer = MessageBox(this, "Save changes to " + fileName_ + "?", "Close File",
                                      platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        // Yes saves through WM_DOC_SAVE, which may lead to Save As; any answer other than Yes or
        // No, such as Cancel, keeps the window open.
        if (answer == platform::IDYES)
            cancel = platform::SendMessage(Handle(), WM_DOC_SAVE) == 0;  // a failed save keeps the window
        else if (answer != platform::IDNO)
            cancel = true;
    }
    // The previews are paused whether or not the close goes ahead.
    PausePreviews();
    if (cancel) {
        event->ignore();
        return;
    }
    // The shared preview window lets go of this document's preview before the window closes.
    if (RdfPreviewForm && RdfPreviewForm->Preview() == preview2_) RdfPreviewForm->SetPreview(nullptr);
    closed_ = true;
    mainForm_.ChildClosed();
    event->accept();
}

// ---- the tree

TRdfNode* TRdfForm::NodeOf(const QTreeWidgetItem* item) const {
    // Reads back the pointer that RebuildTree stored; an item without one gives null. The pointer
    // is valid only while the tree matches the schedule.
    return item ? reinterpret_cast<TRdfNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// A linear search over every item, depth first; null for a null node or a node not in the tree.
QTreeWidgetItem* TRdfForm::ItemOf(const TRdfNode* node) const {
    if (!node) return nullptr;
    QTreeWidgetItemIterator it(TreeView1);
    for (; *it; ++it)
        if (NodeOf(*it) == node) return *it;
    return nullptr;
}

TRdfNode* TRdfForm::Selected() const { return NodeOf(TreeView1->currentItem()); }

void TRdfForm::Select(TRdfNode* node) {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item) return;
    // setCurrentItem on the item that is already current emits no currentItemChanged, so the page
    // is refilled directly.
    if (TreeView1->currentItem() == item)
        TreeView1Change();
    else
        TreeView1->setCurrentItem(item);
}

int TRdfForm::IconIndex(const TRdfNode& node) {
    switch (node.Kind()) {
        case nkTask: {
            const int type = node.As<TRdfTask>()->TaskKind;
            return type == tkAnimation ? 3 : type == tkPictures ? 1 : 2;
        }
        case nkFrame: {
            const int kind = node.As<TRdfFrame>()->FrameKind;
            return kind == fkAnimation ? 6 : kind == fkTextPage ? 5 : 4;
        }
        case nkSequence: return 7;
        default: return 0;
    }
}

void TRdfForm::RebuildTree(TRdfNode* select) {
    // Expanded state is remembered by node pointer, so nodes that survive the rebuild keep it and
    // removed nodes simply drop out.
    std::set<const TRdfNode*> expanded;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if ((*it)->isExpanded()) expanded.insert(NodeOf(*it));
    // With no node given, the current selection is kept if its node still exists, which is checked
    // against present below.
    TRdfNode* current = select ? select : Selected();
    // filling_ stays set while items are created, so itemChanged and currentItemChanged from the
    // rebuild are ignored.
    std::optional<TFlagHold> filling(std::in_place, filling_);
    TreeView1->clear();
    std::set<const TRdfNode*> present;
    // A generic lambda that receives itself as self, so that it can recurse.
    auto build = [&](auto& self, TRdfNode& node, QTreeWidgetItem* parent) -> void {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
        item->setText(0, QString::fromStdString(node.Name));
        item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
        const int icon = IconIndex(node);
        item->setData(0, kIconRole, icon);
        item->setIcon(0, TreeIcon(icon));
        // The same rule as RenameNode: tasks, sequences and picture frames can be renamed, and no
        // other node can.
        const bool renamable = node.Kind() == nkTask || node.Kind() == nkSequence ||
                               (node.Kind() == nkFrame && node.As<TRdfFrame>()->FrameKind == fkPicture);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        // The root is never dragged; every item accepts drops, and DropNode decides what happens.
        if (node.Kind() != nkRoot) flags |= Qt::ItemIsDragEnabled;
        if (renamable) flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        present.insert(&node);
        for (const auto& child : node.Children()) self(self, *child, item);
        // Set after the children exist; the root item, which has no parent, is always open.
        item->setExpanded(!parent || expanded.count(&node) > 0);
    };
    build(build, schedule_.Root(), nullptr);
    // A selection whose node was removed falls back to the root, so no removed node is looked up.
    if (!present.count(current)) current = &schedule_.Root();
    QTreeWidgetItem* item = ItemOf(current);
    // Opens every ancestor so the selected item is visible even inside a collapsed group.
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) p->setExpanded(true);
    TreeView1->setCurrentItem(item);
    // The guard is dropped so that TreeView1Change fills the page once, whether or not the current
    // item changed.
    filling.reset();
    TreeView1Change();
}

// From here until Release the previews stop updating; with kPause they are also paused, then
// resumed on Release.
TRdfForm::TPreviewHold::TPreviewHold(TRdfForm& form, TPause pause) : form_(form), pause_(pause == kPause) {
    if (pause_) form_.PausePreviews();
    for (TAdvPreview* p : {form_.preview1_, form_.preview2_}) p->BeginUpdate();
}

void TRdfForm::TPreviewHold::Release() {
    // held_ makes a second Release do nothing, so each BeginUpdate is matched by exactly one
    // EndUpdate.
    if (!held_) return;
    held_ = false;
    for (TAdvPreview* p : {form_.preview1_, form_.preview2_}) {
        p->EndUpdate();
        // Only a hold made with kPause resumes playback; a plain hold leaves the pause state as it
        // found it.
        if (pause_) p->SetPaused(false);
    }
}

void TRdfForm::RebuildPreviews() {
    preview1_->Rebuild();
    preview2_->Rebuild();
}

void TRdfForm::RestartPreviewEffects() {
    preview1_->RestartAll();
    preview2_->RestartAll();
}

void TRdfForm::TreeView1Change() {
    TRdfNode* node = Selected();
    // With no current item, the root is shown.
    if (!node) node = &schedule_.Root();
    TPreviewHold hold(*this);
    // modified_ is restored around the clamp, so selecting a node leaves the modified flag as it
    // was.
    const bool modified = modified_;
    schedule_.ClampTaskRects();
    modified_ = modified;
    std::optional<TFlagHold> filling(std::in_place, filling_);
    switch (node->Kind()) {
        case nkTask:
        case nkSequence:
            // container_ is where new tasks and pasted tasks go: the sequence itself, or the group
            // above the task.
            container_ = node->Kind() == nkSequence ? node : GroupOf(node->Parent());
            task_ = node;
            frame_ = nullptr;
            FillTaskPage();
            Notebook->setCurrentWidget(TaskPage);
            break;
        case nkFrame:
            // A frame that a file put on the root or in a sequence has no task.
            task_ = node->Parent()->Kind() == nkTask ? node->Parent() : nullptr;
            // The group above the frame's parent, so tasks added while a frame is selected join
            // the frame's group.
            container_ = GroupOf(node->Parent());
            frame_ = node;
            ShowFramePage();
            Notebook->setCurrentWidget(FramePage);
            break;
        default:
            container_ = &schedule_.Root();
            task_ = frame_ = nullptr;
            FillRootPage();
            Notebook->setCurrentWidget(RootPage);
            break;
    }
    // The guard is dropped and the hold released before the previews rebuild, so they draw the
    // newly shown node once.
    filling.reset();
    hold.Release();
    RebuildPreviews();
    UpdateEditMenu();
    PostRefreshMenu();
}

// "Frame", "Task" or "Root": the object names that the constructor gave the pages.
QString TRdfForm::ActivePage() const { return Notebook->currentWidget()->objectName(); }

// ---- Edit menu

void TRdfForm::UpdateEditMenu() {
    TRdfNode* node = Selected();
    const bool frame = node && node->Kind() == nkFrame;
    // For a frame, its task decides; so a picture frame in a pictures task still allows Add Image,
    // as the task itself does.
    const int imageTask = frame ? TaskTypeOf(node->Parent()) : TaskTypeOf(node);
    actAddImage->setEnabled(imageTask == tkPictures);
    // Pages and animation frames follow their source; a frame outside a task may go.
    const bool movable = node && !(frame && node->Parent()->Kind() == nkTask && TaskTypeOf(node->Parent()) != tkPictures);
    actCopy->setEnabled(movable);
    actCut->setEnabled(movable);
    actDelete->setEnabled(movable);
    // A frame goes only into a task of images.
    actPaste->setEnabled(platform::Clipboard::HasFormat(taskFormat_) ||
                         (platform::Clipboard::HasFormat(frameFormat_) && imageTask == tkPictures));
}

void TRdfForm::AddSequence() {
    if (!RoomAtTop(1)) return;
    TPreviewHold hold(*this);
    auto sequence = std::make_unique<TRdfSequence>();
    // A new sequence covers the whole sign.
    sequence->Width = schedule_.Root().Data->Width;
    sequence->Height = schedule_.Root().Data->Height;
    TRdfNode& root = schedule_.Root();
    // The numbered name is worked out among the root's existing children.
    TRdfNode* node = root.Add(std::make_unique<TRdfNode>(root.MakeNumberedName("Sequence"), std::move(sequence)));
    Changed();
    hold.Release();
    RebuildTree(node);
}

bool TRdfForm::RoomAtTop(size_t adding) {
    // A schedule loaded with more items keeps them, and takes no more.
    if (adding == 0 || schedule_.Root().Count() + adding <= kMaxTopLevelItems) return true;
    MessageBox(this, "64 tasks exist now, no more task can be added.", "Add Task",
               platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

void TRdfForm::AddTask() {
    if (!RoomAtTop(1)) return;
    OpenDialog->Filter = kAllFilter;
    OpenDialog->FilterIndex = 1;
    OpenDialog->InitialDir = workDir_;
    // A cancelled dialog changes nothing, not even the work folder.
    if (!OpenDialog->Execute()) return;
    // The folder is remembered even when the file then fails to load.
    workDir_ = std::filesystem::path(OpenDialog->FileName).parent_path().string();
    if (!AddTaskFromFile(OpenDialog->FileName)) return;
    if (actEnableWarnings->isChecked()) {
        TNewTaskWarningDlg warning(this);
        // A true result turns the warning off for later additions.
        if (warning.Execute()) actEnableWarnings->setChecked(false);
    }
    // Then the area dialog opens, so the new task can be placed on the sign.
    ChangeActiveArea();
}

void TRdfForm::AddImage() {
    if (!RoomAtTop(1)) return;  // a new task, counted as Add Message 'Task' counts it
    OpenDialog->Filter = kImageFilter;
    OpenDialog->FilterIndex = 1;
    OpenDialog->InitialDir = workDir_;
    if (!OpenDialog->Execute()) return;
    workDir_ = std::filesystem::path(OpenDialog->FileName).parent_path().string();
    // Unlike AddTask, no warning and no area dialog follow.
    AddTaskFromFile(OpenDialog->FileName);
}

TRdfNode* TRdfForm::AddFrameNode(TRdfNode& task, std::unique_ptr<TRdfFrame> frame, int index) {
    auto node = std::make_unique<TRdfNode>(task.MakeNumberedName("Frame"), std::move(frame));
    // A negative index appends; any other index inserts at that position.
    return task.Insert(index < 0 ? task.Count() : static_cast<size_t>(index), std::move(node));
}

bool TRdfForm::AddTaskFromFile(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    auto task = std::make_unique<TRdfTask>();
    int width = 0, height = 0, pages = 0;
    std::vector<int> delays;
    try {
        // .qvt gives a text-pages task and .gif an animation or picture task; every other
        // extension goes through TQVImage, whose empty picture for an unknown type becomes an
        // error below.
        if (ext == ".qvt") {
            TRdfTextSource text;
            text.Load(fileName);
            width = text.Width();
            height = text.Height();
            pages = text.PageCount();
            task->TaskKind = tkTextPages;
        } else if (ext == ".gif") {
            TGif89a gif;
            // A GIF that fails to load throws with the reader's reason, which the catch below
            // shows.
            if (!gif.LoadFromFile(fileName)) throw platform::Exception(gif.FileFailure());
            width = gif.GetWidth();
            height = gif.GetHeight();
            for (int i = 0; i < gif.FrameCount(); ++i) delays.push_back(gif.GetDelay(i));
            // A GIF with a single frame becomes an ordinary picture task.
            task->TaskKind = delays.size() >= 2 ? tkAnimation : tkPictures;
        } else {
            TQVImage image;
            image.SetPicture(fileName);
            width = image.Bitmap().Width();
            height = image.Bitmap().Height();
            if (width <= 0 || height <= 0) throw platform::Exception("Unrecognized file type.");
            task->TaskKind = tkPictures;
        }
    } catch (const std::exception& e) {
        MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    const TRdfObject& screen = *schedule_.Root().Data;
    // Example: a 320 by 200 picture on a 192 by 64 sign is stored as 192 by 64. A sign size of 0
    // counts as 1, so clamp's bounds stay in order.
    task->Width = std::clamp(width, 1, std::max(screen.Width, 1));
    task->Height = std::clamp(height, 1, std::max(screen.Height, 1));
    // A picture task keeps its file on its frame; text and animation tasks name the file on the
    // task.
    if (task->TaskKind != tkPictures) task->SourceFile = fileName;

    TPreviewHold hold(*this);
    TRdfSources& sources = schedule_.Sources();
    // container_ is the group that the last selection chose; the root when there is none.
    TRdfNode& parent = container_ ? *container_ : schedule_.Root();
    const uint8_t kind = task->TaskKind;
    TRdfNode* node = parent.Add(
        std::make_unique<TRdfNode>(parent.MakeFreeName(std::filesystem::path(fileName).stem().string()), std::move(task)));
    switch (kind) {
        case tkPictures: {
            sources.AddFile(fileName, false);
            auto frame = std::make_unique<TRdfFrame>();
            frame->SourceFile = fileName;
            AddFrameNode(*node, std::move(frame));
            break;
        }
        case tkAnimation:
            sources.AddFile(fileName, false);
            // One animation frame for each GIF frame, in order, each lasting that frame's delay.
            for (size_t i = 0; i < delays.size(); ++i) {
                auto frame = std::make_unique<TRdfFrame>();
                frame->FrameKind = fkAnimation;
                frame->PageIndex = static_cast<uint16_t>(i);
                frame->Duration = delays[i];
                AddFrameNode(*node, std::move(frame));
            }
            break;
        default:
            sources.AddMessage(fileName, false, 0);
            for (int i = 0; i < pages; ++i) {
                auto frame = std::make_unique<TRdfFrame>();
                frame->FrameKind = fkTextPage;
                frame->PageIndex = static_cast<uint16_t>(i);
                AddFrameNode(*node, std::move(frame));
            }
            break;
    }
    Changed();
    hold.Release();
    RebuildTree(node);
    // A picture task is opened to show its single frame; RebuildTree itself opens only the
    // selection's ancestors.
    if (kind == tkPictures) ItemOf(node)->setExpanded(true);
    return true;
}

bool TRdfForm::AddFrameFromFile(const std::string& fileName) {
    // With a frame shown, its task is used and the new frame goes right after it; otherwise the
    // selected node must itself be a pictures task.
    TRdfNode* task = frame_ ? task_ : Selected();
    if (TaskTypeOf(task) != tkPictures) return false;
    try {
        // The picture is loaded only to check that it loads; a throw reports the error and nothing
        // changes.
        TQVImage image;
        image.SetPicture(fileName);
    } catch (const std::exception& e) {
        MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    TPreviewHold hold(*this);
    schedule_.Sources().AddFile(fileName, false);
    auto frame = std::make_unique<TRdfFrame>();
    frame->SourceFile = fileName;
    // Example: with the frame at index 1 selected, the new frame is inserted at index 2.
    TRdfNode* node = AddFrameNode(*task, std::move(frame), frame_ ? task->IndexOf(frame_) + 1 : -1);
    Changed();
    hold.Release();
    RebuildTree(node);
    return true;
}

// The ownership that Remove returns is discarded, so the node and its subtree are destroyed;
// pointers to them are invalid afterwards.
void TRdfForm::DeleteNode(TRdfNode* node) { node->Parent()->Remove(node); }

void TRdfForm::DeleteSelected(bool ask) {
    TRdfNode* node = Selected();
    // The root can never be deleted.
    if (!node || node->Kind() == nkRoot) return;
    if (ask && MessageBox(this, node->Name + " will de deleted, are you sure?", "Delete Confirm",
                          platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The previews are paused and held because their players point into the tree that is about to
    // lose a node.
    TPreviewHold hold(*this, TPreviewHold::kPause);
    TRdfNode* parent = node->Parent();
    const int index = parent->IndexOf(node);
    DeleteNode(node);
    // The next selection is the sibling that took its place, else the one before it, else the
    // parent. Example: deleting the last of three children selects index 1.
    TRdfNode* next = parent;
    if (index < static_cast<int>(parent->Count()))
        next = parent->Child(static_cast<size_t>(index));
    else if (index > 0)
        next = parent->Child(static_cast<size_t>(index - 1));
    Changed();
    hold.Release();
    RebuildTree(next);
}

void TRdfForm::CopySelected() {
    TRdfNode* node = Selected();
    if (!node) return;
    platform::MemoryStream stream;
    TRdfSchedule::WriteNode(*node, stream);
    platform::ClipboardContent content;
    // Frames and everything else go to separate formats, so Paste can tell a frame from a task or
    // sequence.
    content.SetData(node->Kind() == nkFrame ? frameFormat_ : taskFormat_, stream.Bytes());
    platform::Clipboard::Set(content);
}

void TRdfForm::CutSelected() {
    CopySelected();
    // Deleted without asking; the copy on the clipboard is the way back.
    DeleteSelected(false);
}

void TRdfForm::Paste() {
    TRdfNode* parent = nullptr;
    // A task or sequence on the clipboard wins over a frame, and goes into the current container.
    std::optional<std::vector<uint8_t>> bytes = platform::Clipboard::GetData(taskFormat_);
    if (bytes) {
        parent = container_ ? container_ : &schedule_.Root();
    } else {
        bytes = platform::Clipboard::GetData(frameFormat_);
        TRdfNode* node = Selected();
        if (node && node->Kind() == nkFrame) node = node->Parent();
        // A frame is pasted only into a pictures task: the selected one, or the task of the
        // selected frame.
        if (bytes && TaskTypeOf(node) == tkPictures) parent = node;
    }
    if (!parent || !bytes) return;
    TPreviewHold hold(*this);
    const bool pasted = PasteStream(*bytes, *parent);
    if (pasted) Changed();
    hold.Release();
    if (!pasted) return;
    RebuildTree(parent);
    // The parent is opened to show what was pasted.
    ItemOf(parent)->setExpanded(true);
    // Sources that could not be taken from their files are reported once, after the tree is
    // rebuilt.
    ReportRefusedSources(schedule_.Sources().TakeNotices());
}

bool TRdfForm::PasteStream(const std::vector<uint8_t>& bytes, TRdfNode& parent) {
    TRdfNode& root = schedule_.Root();
    // The stream is read into a throwaway root, so a failed or partial read leaves the schedule
    // untouched.
    TRdfNode scratchRoot(kRdfRootCaption, std::make_unique<TRdfObject>());
    TRdfNode* scratch = &scratchRoot;
    if (&parent != &root) {
        std::unique_ptr<TRdfObject> data;
        if (parent.Kind() == nkSequence)
            data = std::make_unique<TRdfSequence>();
        else
            data = std::make_unique<TRdfTask>();
        // Pasting below the root reads into a scratch node whose data matches the destination: a
        // sequence's for a sequence, a task's otherwise.
        scratch = scratchRoot.Add(std::make_unique<TRdfNode>("scratch", std::move(data)));
    }
    try {
        platform::MemoryStream stream(bytes);
        if (!TRdfSchedule::ReadNode(stream, kRdfCurrentVersion, *scratch, scratchRoot)) return false;
    } catch (const std::exception&) {
        return false;  // a damaged stream leaves the schedule as it was
    }
    // What was read goes to the schedule: frames into a task, tasks into the group,
    // sequences (which the reader keeps at the top) under the root.
    std::vector<std::pair<TRdfNode*, TRdfNode*>> moves;  // node, destination
    // The scratch node's children go to the destination; anything else the reader put at the
    // scratch root goes under the real root.
    for (const auto& child : scratch->Children()) moves.emplace_back(child.get(), &parent);
    if (scratch != &scratchRoot)
        for (const auto& child : scratchRoot.Children())
            if (child.get() != scratch) moves.emplace_back(child.get(), &root);
    // Example: a frame fits only a task; a task fits the root or a sequence; a sequence fits only
    // the root.
    auto fits = [](const TRdfNode& node, const TRdfNode& into) {
        return into.Kind() == nkTask ? node.Kind() == nkFrame
                                     : (node.Kind() == nkTask || (node.Kind() == nkSequence && into.Kind() == nkRoot));
    };
    // Pasted tasks are added as Add Message 'Task' adds one: none while the root is full,
    // whatever the container; and those that go to the top must all find room there.
    const auto toTop = std::count_if(moves.begin(), moves.end(),
                                     [&](const auto& move) { return move.second == &root && fits(*move.first, root); });
    // Frames alone need no room at the top.
    const bool tasks = std::any_of(moves.begin(), moves.end(), [&](const auto& move) {
        return move.first->Kind() != nkFrame && fits(*move.first, *move.second);
    });
    // Example: three tasks pasted to a root holding 62 items need room for 3 and fail; one task
    // pasted into a sequence needs room for 1.
    if (tasks && !RoomAtTop(std::max<size_t>(static_cast<size_t>(toTop), 1))) return false;
    bool any = false;
    for (auto [node, into] : moves) {
        if (!fits(*node, *into)) continue;
        // Ownership moves from the scratch tree into the schedule; whatever did not fit is
        // destroyed with the scratch tree on return.
        std::unique_ptr<TRdfNode> owned = node->Parent()->Remove(node);
        // A name already used in the destination gets a copy name instead.
        if (into->FindChild(owned->Name)) owned->Name = into->MakeCopyName(owned->Name);
        TRdfNode* added = into->Add(std::move(owned));
        AddSourcesOf(*added);
        any = true;
    }
    return any;
}

// A node pasted from another schedule brings its documents into this one's sources, when
// their files may be taken in (a paste may come from a schedule received from elsewhere).
void TRdfForm::AddSourcesOf(TRdfNode& node) {
    TRdfSources& sources = schedule_.Sources();
    if (const auto* frame = node.As<TRdfFrame>()) {
        // Only picture frames carry their own file; other frames use their task's.
        if (frame->FrameKind == fkPicture && !frame->SourceFile.empty()) sources.AddNamedFile(frame->SourceFile, false, 0);
        return;
    }
    if (const auto* task = node.As<TRdfTask>(); task && node.Kind() == nkTask) {
        if (task->TaskKind == tkAnimation) sources.AddNamedFile(task->SourceFile, false, 0);
        if (task->TaskKind == tkTextPages) sources.AddNamedFile(task->SourceFile, false, 0);
        // Scrolling text registers its file as a strip, with the task's scroll direction.
        if (task->TaskKind == tkTextScrollLeft || task->TaskKind == tkTextScrollUp)
            sources.AddNamedFile(task->SourceFile, true, task->ScrollDirection);
    }
    // The children are visited too, so a pasted sequence brings in the sources of all its tasks
    // and frames.
    for (const auto& child : node.Children()) AddSourcesOf(*child);
}

void TRdfForm::ReportRefusedSources(std::vector<std::string> lines) {
    if (lines.empty()) return;
    constexpr size_t kListed = 10;
    std::string text = "These sources were not taken from their files; the copies kept in the schedule stay in use:\n";
    // Example: 13 lines list the first 10, followed by "... and 3 more."
    for (size_t i = 0; i < lines.size() && i < kListed; ++i) text += "\n" + lines[i];
    if (lines.size() > kListed) text += "\n... and " + std::to_string(lines.size() - kListed) + " more.";
    MessageBox(this, text, "Refresh Sources", platform::MB_OK | platform::MB_ICONWARNING);
}

bool TRdfForm::DropNode(TRdfNode* source, TRdfNode* dest) {
    if (!source || !dest || source->Kind() == nkRoot) return false;
    const TRdfNodeKind kind = source->Kind();
    if (kind == nkFrame && TaskTypeOf(source->Parent()) != tkPictures) return false;  // pages and animation frames stay
    // A task dropped on a frame aims at that frame's task.
    if (kind == nkTask && dest->Kind() == nkFrame) dest = dest->Parent();
    if (kind == nkSequence) {
        if (dest->Kind() == nkFrame) dest = dest->Parent();
        // A sequence dropped on a task inside a sequence aims at that sequence, so it lands beside
        // it at the top.
        if (dest->Kind() == nkTask && dest->Parent()->Kind() == nkSequence) dest = dest->Parent();
    }
    if (dest == source) return false;

    TRdfNode* parent = source->Parent();
    TRdfNode* into = nullptr;
    TRdfNode* before = nullptr;  // the node to insert before; none: at the end
    bool afterDest = false;
    bool atStart = false;
    bool rename = false;
    // The same parent means a reorder, except for a task dropped on a sibling sequence, which goes
    // into that sequence through the last branch.
    if (dest->Parent() == parent && !(kind == nkTask && dest->Kind() == nkSequence)) {
        // Among its siblings: after the destination when it came from above, else before it.
        into = parent;
        // Example: item 0 dropped on item 2 ends at index 2, after it; item 2 dropped on item 0
        // ends at index 0, before it.
        if (parent->IndexOf(source) < parent->IndexOf(dest))
            afterDest = true;
        else
            before = dest;
    } else if (dest == parent) {
        // Onto its own group: to the end, or to the start when it already was the last.
        into = parent;
        // Example: the last of four children dropped on its own group moves to index 0; any other
        // child moves to the end.
        atStart = parent->IndexOf(source) == static_cast<int>(parent->Count()) - 1;
    } else {
        // Only a move into a different parent can clash with a name there.
        rename = true;
        switch (kind) {
            case nkTask:
                if (dest->Kind() == nkTask)
                    into = dest->Parent(), before = dest;
                else if (dest->Kind() == nkSequence || dest->Kind() == nkRoot)
                    into = dest;
                break;
            case nkFrame:
                if (dest->Kind() == nkTask && TaskTypeOf(dest) == tkPictures)
                    into = dest;
                else if (dest->Kind() == nkFrame && TaskTypeOf(dest->Parent()) == tkPictures)
                    into = dest->Parent(), before = dest;
                break;
            case nkSequence:
                if (dest->Kind() == nkTask)
                    into = dest->Parent(), before = dest;
                else if (dest->Kind() == nkRoot)
                    into = dest;
                break;
            default: break;
        }
        // A move never puts a task where only a file may have put one (into a task), nor a
        // sequence anywhere but under the root.
        if (into && ((kind == nkTask && !HoldsTasks(into)) || (kind == nkSequence && into->Kind() != nkRoot)))
            into = nullptr;
    }
    if (!into) return false;
    // Moving into the root from elsewhere adds a top-level item and needs room; a reorder within
    // the root does not.
    if (into == &schedule_.Root() && parent != into && !RoomAtTop(1)) return false;

    TPreviewHold hold(*this);
    std::unique_ptr<TRdfNode> owned = parent->Remove(source);
    // The positions are worked out after the removal, so the sibling indices have already shifted.
    size_t at = atStart ? 0 : into->Count();
    if (afterDest) at = static_cast<size_t>(into->IndexOf(dest)) + 1;
    if (before) at = static_cast<size_t>(into->IndexOf(before));
    // A clashing name gets a move name from the destination.
    if (rename && into->FindChild(owned->Name)) owned->Name = into->MakeMoveName(owned->Name);
    TRdfNode* moved = into->Insert(at, std::move(owned));
    Changed();
    hold.Release();
    RebuildTree(moved);
    return true;
}

std::string TRdfForm::RenameNode(TRdfNode* node, const std::string& text) {
    if (!node) return {};
    const bool renamable = node->Kind() == nkTask || node->Kind() == nkSequence ||
                           (node->Kind() == nkFrame && node->As<TRdfFrame>()->FrameKind == fkPicture);
    if (!renamable) return node->Name;
    // Leading and trailing white space is trimmed; an empty or unchanged result keeps the old
    // name.
    const QString trimmed = QString::fromStdString(text).trimmed();
    const std::string name = trimmed.toStdString();
    if (name.empty() || name == node->Name) return node->Name;
    // node itself is passed so that it does not count against its own new name; only another
    // sibling with that name blocks it.
    if (node->Parent()->FindChild(name, node)) {
        MessageBox(this, name + " already exists.", "Error", platform::MB_OK | platform::MB_ICONERROR);
        return node->Name;
    }
    node->Name = name;
    // A rename leaves the sent state alone.
    Changed(false);
    return name;
}

// ---- sources

void TRdfForm::StartRefresh() {
    // refreshRunning_ is shared with the thread, so only one refresh runs at a time.
    if (refreshRunning_) return;
    refreshThread_.reset();  // the last one has ended: its flag is clear
    // The thread gets the sources and the running flag, a callback that marks the document
    // changed, and one that collects sources it refused.
    refreshThread_ = std::make_unique<TRdfRefreshThread>(
        schedule_.Sources(), refreshRunning_, [this] { Changed(); },
        [this](std::vector<std::string> refused) {
            // Shown from the event loop, not inside the thread's call.
            refusedSources_.insert(refusedSources_.end(), refused.begin(), refused.end());
            // Lines from several reports that arrive before the event loop runs are shown in one
            // box; exchange empties the list for the next batch.
            QTimer::singleShot(0, this, [this] { ReportRefusedSources(std::exchange(refusedSources_, {})); });
        });
    refreshThread_->Start();
}

bool TRdfForm::RefreshTask(TRdfNode& node) {
    auto* task = node.As<TRdfTask>();
    // Anything but a task, sequences included, succeeds with nothing to do.
    if (!task || node.Kind() != nkTask) return true;
    TRdfSources& sources = schedule_.Sources();
    try {
        if (task->TaskKind == tkAnimation) {
            TGif89a gif;
            if (!gif.LoadFromFile(sources.GetMessagePath(task->SourceFile, false, 0))) return false;
            // Existing frames are kept and extras cut from the end; only new frames take the GIF
            // frame's delay. Every frame is then renumbered.
            const std::vector<TRdfNode*> frames = FitFrames(node, gif.FrameCount(), [&](int i) {
                auto frame = std::make_unique<TRdfFrame>();
                frame->Duration = gif.GetDelay(i);
                return frame;
            });
            for (size_t i = 0; i < frames.size(); ++i) {
                auto* frame = frames[i]->As<TRdfFrame>();
                frame->FrameKind = fkAnimation;
                frame->PageIndex = static_cast<uint16_t>(i);
            }
            return true;
        }
        // tkTextPages through tkTextScrollUp, by their numbering; the scrolling kinds read the
        // message as one strip.
        if (task->TaskKind >= tkTextPages && task->TaskKind <= tkTextScrollUp) {
            const bool strip = task->TaskKind != tkTextPages;
            // Direction 1 scrolls up, with the vertical gap measured against the task height; 0
            // scrolls left, with the horizontal gap against the width.
            const int direction = task->TaskKind == tkTextScrollUp ? 1 : 0;
            const int gap = direction ? StripGapPixels(task->GapY, task->GapYUnit, task->Height)
                                      : StripGapPixels(task->GapX, task->GapXUnit, task->Width);
            const std::string path = sources.GetMessagePath(task->SourceFile, strip, task->ScrollDirection);
            // An empty path means there is no working copy: the frames stay as they are.
            if (path.empty()) return false;
            TRdfTextSource text;
            text.Load(path, strip, direction, gap);
            const std::vector<TRdfNode*> frames =
                FitFrames(node, text.PageCount(), [](int) { return std::make_unique<TRdfFrame>(); });
            for (size_t n = 0; n < frames.size(); ++n) {
                const int i = static_cast<int>(n);
                auto* frame = frames[n]->As<TRdfFrame>();
                frame->FrameKind = fkTextPage;
                frame->PageIndex = static_cast<uint16_t>(i);
                // Paged text keeps each frame's own settings. Strip frames are rewritten every
                // time to slide in with no exit and no pause, sized to their piece of the strip.
                if (!strip) continue;
                frame->EntryMethod = {ekSlide, 0, uint8_t(direction ? edUp : edLeft)};
                frame->ExitMethod = {};
                frame->Duration = 0;
                if (direction)
                    frame->Height = text.PageHeight(i);
                else
                    frame->Width = text.PageWidth(i);
            }
        }
    } catch (const std::exception&) {
        return false;  // a source that cannot be read keeps its frames
    }
    return true;
}

std::vector<TRdfNode*> TRdfForm::FitFrames(TRdfNode& task, int count,
                                           const std::function<std::unique_ptr<TRdfFrame>(int)>& make) {
    std::vector<TRdfNode*> frames;
    // Only frame children count; any other children keep their places.
    for (const auto& child : task.Children())
        if (child->Kind() == nkFrame) frames.push_back(child.get());
    while (static_cast<int>(frames.size()) > count) {
        // Example: 5 frames with count 3 lose the last two; with count 7, frames made by make(5)
        // and make(6) are added.
        task.Remove(frames.back());
        frames.pop_back();
    }
    while (static_cast<int>(frames.size()) < count)
        frames.push_back(AddFrameNode(task, make(static_cast<int>(frames.size()))));
    return frames;
}

void TRdfForm::RemoveFrames(TRdfNode& task) {
    // Walks backwards, so removing a child does not shift the ones still to be visited.
    for (size_t i = task.Count(); i-- > 0;)
        if (task.Child(i)->Kind() == nkFrame) task.Remove(task.Child(i));
}

void TRdfForm::RebuildTextFrames(TRdfNode& node) {
    // Removing every frame first makes RefreshTask create each one fresh, without the settings the
    // old frames had.
    RemoveFrames(node);
    RefreshTask(node);
}

void TRdfForm::RefreshFromSources() {
    // The paused hold keeps the previews still while frames are removed and added.
    TPreviewHold hold(*this, TPreviewHold::kPause);
    StartRefresh();
    // The tasks below read the working copies: the copies of changed files come first, or a
    // message saved since the last refresh would keep its old pages in the tree.
    if (refreshThread_) refreshThread_->WaitFor(std::chrono::seconds(30));
    TRdfNode* selected = Selected();
    TRdfNode* parent = selected ? selected->Parent() : nullptr;
    // The selection is remembered as parent and position, because the frame it points at may be
    // removed.
    const int index = parent ? parent->IndexOf(selected) : -1;
    auto walk = [&](auto& self, TRdfNode& node) -> void {
        for (const auto& child : node.Children()) {
            // The walk enters sequences only; tasks inside tasks are not refreshed.
            if (child->Kind() == nkSequence) self(self, *child);
            if (child->Kind() == nkTask) RefreshTask(*child);
        }
    };
    walk(walk, schedule_.Root());
    hold.Release();
    TRdfNode* select = selected;
    if (parent) {
        const int n = static_cast<int>(parent->Count());
        // Example: with the frame at index 6 selected and 4 frames left, index 3 is selected; with
        // none left, the task itself is.
        select = n == 0 ? parent : parent->Child(static_cast<size_t>(std::min(index, n - 1)));
    }
    RebuildTree(select);
}

// ---- sending

bool TRdfForm::BeforeSend() {
    // A run window the sign cannot follow (from a file, or a kind chosen and never put
    // right) is not sent: the task is shown with what is wrong.
    TRdfNode* faulty = nullptr;
    // Stops at the first faulty task in tree order; sequences are entered, while a task's children
    // are not.
    auto walk = [&faulty](auto& self, TRdfNode& node) -> void {
        for (const auto& child : node.Children()) {
            if (faulty) return;
            const auto* task = child->As<TRdfTask>();
            if (!task) continue;
            if (task->WindowFault() != TRdfTask::wfNone) faulty = child.get();
            else if (child->Kind() == nkSequence) self(self, *child);
        }
    };
    walk(walk, schedule_.Root());
    if (faulty) {
        Select(faulty);
        MessageBox(this, faulty->Name + ": " + faulty->As<TRdfTask>()->WindowFaultText(), "Error",
                   platform::MB_OK | platform::MB_ICONERROR);
        // true stops the send.
        return true;
    }
    TRdfNode* first = nullptr;
    TRdfNode* second = nullptr;
    if (schedule_.FindOverlap(first, second)) {
        TBeforeSendDlg dialog(this, first->Name, second->Name);
        // Any answer but No opens the area dialog to sort out the overlap and stops the send; No
        // sends anyway.
        if (dialog.Execute() != platform::IDNO) {
            ChangeActiveArea();
            return true;
        }
    }
    // The send goes ahead with refreshed tasks and the used sources marked.
    RefreshFromSources();
    MarkUsedSources();
    return false;
}

TRdfNode& TRdfForm::AreaGroup() const {
    // The siblings of the selected task or sequence (of a frame's task).
    TRdfNode* node = Selected();
    if (node && node->Kind() == nkFrame) node = node->Parent();
    // The root when nothing is selected or the root itself is.
    if (!node || !node->Parent()) return const_cast<TRdfSchedule&>(schedule_).Root();
    return *node->Parent();
}

void TRdfForm::ChangeActiveArea() {
    TRdfNode& group = AreaGroup();
    struct Place {
        TRdfNode* node;
        int32_t left, top, width, height;
    };
    std::vector<Place> before;
    // The rectangles are recorded before the dialog, so that its changes can be found afterwards.
    for (const auto& child : group.Children())
        before.push_back({child.get(), child->Data->Left, child->Data->Top, child->Data->Width, child->Data->Height});
    TPreviewHold hold(*this, TPreviewHold::kPause);
    {
        TSetTaskRectDlg dialog(this);
        dialog.SetSchedule(schedule_.Root(), group, Selected());
        dialog.Execute();
    }
    for (const Place& p : before) {
        TRdfObject& o = *p.node->Data;
        // A moved sequence carries its members by the same offset: moved from left 10 to 30, each
        // member's Left grows by 20.
        if (p.node->Kind() == nkSequence && (o.Left != p.left || o.Top != p.top))
            for (const auto& member : p.node->Children()) {
                member->Data->Left += o.Left - p.left;
                member->Data->Top += o.Top - p.top;
            }
        const bool changed = o.Left != p.left || o.Top != p.top || o.Width != p.width || o.Height != p.height;
        // Inside a sequence, the sequence grows to enclose any changed child and never shrinks: a
        // sequence 100 wide at 0, with a child moved to 80 and 40 wide, becomes 120 wide.
        if (changed && group.Kind() == nkSequence) {
            TRdfObject& s = *group.Data;
            const int32_t right = std::max(s.Left + s.Width, o.Left + o.Width);
            const int32_t bottom = std::max(s.Top + s.Height, o.Top + o.Height);
            s.Left = std::min(s.Left, o.Left);
            s.Top = std::min(s.Top, o.Top);
            s.Width = right - s.Left;
            s.Height = bottom - s.Top;
        }
    }
    Changed();
    hold.Release();
    // The page is refilled, since the selected node's rectangle may have changed.
    TreeView1Change();
}
