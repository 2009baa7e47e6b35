/*
 * Shows the sign's directory in a three-column list and turns each button into a TInstallThread
 * job handed to runJob_, rereading the directory after sends and removals. Each row shows its name
 * converted for display but stores the sign's own bytes under kNameRole, and RowName reads those
 * bytes back for the jobs. filling_ is set around every change the code makes to a row, so
 * itemChanged only reaches RowEdited for the user's own edits. Renames start only from F2 or from
 * a second plain click on a row that was already alone selected; eventFilter, renameRow_ and
 * renameTimer_ carry that click until the double-click time has passed. Restart does not use a
 * job: it takes the communication link itself and sends a single command frame.
 */
#include "signsoft/shell/fileman_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/conversions.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/jobs/install_thread.h"
#include "signsoft/jobs/modem_dialer.h"

namespace {

// Rows keep the sign's name bytes under this role, so a caption converted for display never has to
// be converted back to find the file.
constexpr int kNameRole = Qt::UserRole;

QString Shown(const std::string& ansi) { return QString::fromStdString(platform::AnsiToUtf8(ansi)); }

std::string TwoDigits(int value) {
    // Pads to two digits: 7 gives "07", and 12 stays "12".
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// "2009.3.29 02:00:07": the date as it is, the time with two digits each.
std::string RowTime(const TQVFileTime& time) {
    return std::to_string(time.GetYear()) + "." + std::to_string(time.GetMonth()) + "." +
           std::to_string(time.GetDay()) + " " + TwoDigits(time.GetHour()) + ":" + TwoDigits(time.GetMinute()) +
           ":" + TwoDigits(time.GetSecond());
}

}  // namespace

TFilemanForm::TFilemanForm(TRunSignJob runJob, QWidget* parent) : QDialog(parent), runJob_(std::move(runJob)) {
    setWindowTitle("Sign File Manager");
    resize(480, 360);
    Label1 = new QLabel(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({"       Name", "     Last   Modified", "       Size"});
    ListView1->setColumnWidth(0, 84);
    ListView1->setColumnWidth(1, 152);
    ListView1->setColumnWidth(2, 160);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renames start here (eventFilter), never from the view's own triggers: those would edit
    // a row clicked inside a wider selection and keep that selection, and could edit the
    // time or size column.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both objects are watched: F2 key presses reach the view, while mouse presses and double
    // clicks reach its viewport.
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    renameTimer_ = new QTimer(this);
    renameTimer_->setSingleShot(true);
    // BeginRename checks the row again, because the selection may have changed while the timer
    // ran.
    connect(renameTimer_, &QTimer::timeout, this, [this] { BeginRename(renameRow_); });
    connect(ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The click counts only on the row that eventFilter recorded at the press; waiting one
        // double-click interval lets a double click cancel it.
        if (item && item == renameRow_) renameTimer_->start(QApplication::doubleClickInterval());
    });
    BnAdd = new QPushButton("&Add", this);
    BnRead = new QPushButton("&Read", this);
    BnRemove = new QPushButton("Re&move", this);
    BnRefesh = new QPushButton("Re&fresh", this);
    bnReset = new QPushButton("Re&start", this);
    BnExit = new QPushButton("Close", this);
    // These stay disabled until a row is current; SelectionChanged enables them.
    BnRead->setEnabled(false);
    BnRemove->setEnabled(false);

    connect(BnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(BnRead, &QPushButton::clicked, this, [this] { ReadClick(); });
    connect(BnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(BnRefesh, &QPushButton::clicked, this, [this] { ReadDirectory(); });
    connect(bnReset, &QPushButton::clicked, this, [this] { RestartClick(); });
    connect(BnExit, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // Both signals lead to SelectionChanged, because it tests the current item, and that can
    // change without the selection changing.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Column 0 is the only name column; changes made while filling_ is set are the code's own
        // and are ignored.
        if (!filling_ && column == 0) RowEdited(item);
    });

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {BnAdd, BnRead, BnRemove, BnRefesh, bnReset}) buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(BnExit);
    auto* list = new QVBoxLayout;
    list->addWidget(ListView1);
    list->addWidget(Label1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);
}

bool TFilemanForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            // The filter runs before the view handles the press, so AloneSelected sees the
            // selection as it was before this click.
            QTreeWidgetItem* row = ListView1->itemAt(mouse->position().toPoint());
            const bool plain = mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier;
            // Any press cancels a pending rename; only a plain left press on the already-alone row
            // arms a new one.
            renameTimer_->stop();
            renameRow_ = plain && AloneSelected(row) ? row : nullptr;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click drops the pending rename, so opening a row never also starts editing
            // it.
            renameTimer_->stop();
            renameRow_ = nullptr;
        }
    } else if (watched == ListView1 && event->type() == QEvent::KeyPress &&
               static_cast<const QKeyEvent*>(event)->key() == Qt::Key_F2 &&
               static_cast<const QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Edits the name column of the current row; the key is consumed even when no row is
        // current.
        if (QTreeWidgetItem* row = ListView1->currentItem()) ListView1->editItem(row, 0);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFilemanForm::AloneSelected(const QTreeWidgetItem* item) const {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // True only for a non-null row that is current and is the single selected row.
    return item && item == ListView1->currentItem() && selected.size() == 1 && selected.front() == item;
}

void TFilemanForm::BeginRename(QTreeWidgetItem* item) {
    // Cleared first so the same click cannot start a second rename; isVisible skips rows of a
    // dialog that was closed during the wait.
    renameRow_ = nullptr;
    if (isVisible() && AloneSelected(item)) ListView1->editItem(item, 0);
}

void TFilemanForm::Execute() {
    // The list is filled before exec blocks in the modal loop.
    ReadDirectory();
    exec();
}

void TFilemanForm::ErrorBox(const std::string& text) {
    platform::MessageBox(this, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

void TFilemanForm::AddRow(const std::string& name, const std::string& time, const std::string& size) {
    // Held while the row is built, so itemChanged from the new row is not taken for a user edit.
    const TFlagHold filling(filling_);
    auto* item = new QTreeWidgetItem(ListView1, {Shown(name), QString::fromStdString(time), QString::fromStdString(size)});
    item->setData(0, kNameRole, QByteArray::fromStdString(name));
    // editItem needs the flag; since the view's own edit triggers are off, only F2 and BeginRename
    // open the editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

std::string TFilemanForm::RowName(const QTreeWidgetItem* item) {
    return item->data(0, kNameRole).toByteArray().toStdString();
}

std::vector<std::string> TFilemanForm::SelectedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* item = ListView1->topLevelItem(i); item->isSelected()) names.push_back(RowName(item));
    return names;
}

void TFilemanForm::SelectionChanged() {
    // Read and Remove follow the current row, not the number of selected rows.
    BnRemove->setEnabled(ListView1->currentItem() != nullptr);
    BnRead->setEnabled(BnRemove->isEnabled());
}

bool TFilemanForm::CheckNames(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (const std::string problem = SignFileNameProblem(name); !problem.empty()) {
            ErrorBox(platform::AnsiToUtf8(problem));
            return false;
        }
    return true;
}

void TFilemanForm::ReadDirectory() {
    renameTimer_->stop();
    // clear() deletes the rows, so a recorded rename row must be dropped first.
    renameRow_ = nullptr;
    ListView1->clear();
    Label1->clear();
    SelectionChanged();
    TInstallThread job;
    job.JobType = TInstallThread::jtReadDirectory;
    // Below protocol version 3 the job hands over each row and the summary itself.
    bool handedOver = false;
    job.OnDirectoryEntry = [this, &handedOver](const std::string& name, const std::string& time, uint32_t size) {
        handedOver = true;
        // Rows handed over here are added at once, and the FileList branch below is skipped.
        AddRow(name, time, IntToStrPadded(-1, size));
    };
    job.OnDirectorySummary = [this, &handedOver](const std::string& summary) {
        handedOver = true;
        Label1->setText(QString::fromStdString(summary));
    };
    // With no runJob_, nothing fills the job, so the list stays empty.
    if (runJob_) runJob_(job);
    // An empty FileList also leaves the summary label empty.
    if (handedOver || job.FileList.Empty()) {
        FitNameColumn();
        return;
    }
    char summary[96];
    // For DirTotal 1024 and DirFree 2048 this reads "Total 1024 bytes (2048 bytes free)".
    std::snprintf(summary, sizeof summary, "Total %llu bytes (%llu bytes free)",
                  static_cast<unsigned long long>(job.DirTotal), static_cast<unsigned long long>(job.DirFree));
    Label1->setText(summary);
    for (size_t i = 0; i < job.FileList.Count(); ++i) {
        const TQVFile& file = job.FileList.Items(i);
        AddRow(file.Name, RowTime(file.Time), std::to_string(file.Size));
    }
    FitNameColumn();
}

void TFilemanForm::FitNameColumn() {
    // The first width holds short names; whole 8.3 names widen the column rather than being cut.
    const int first = ListView1->columnWidth(0);
    ListView1->resizeColumnToContents(0);
    // With a first width of 84, contents needing 60 put 84 back, while contents needing 110 keep
    // 110.
    if (ListView1->columnWidth(0) < first) ListView1->setColumnWidth(0, first);
}

void TFilemanForm::AddClick() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.multiSelect = true;
    request.filter = "All File(*.*)|*.*";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    // A cancelled dialog or an empty choice sends nothing.
    if (!result.accepted || result.files.empty()) return;
    // Every file is checked before the first is sent: one that cannot go refuses the whole
    // selection, and the sign is not even reached.
    for (const std::string& path : result.files)
        if (const std::string problem = LocalFileProblem(path); !problem.empty()) {
            ErrorBox(problem);
            return;
        }
    TInstallThread job;
    job.JobType = TInstallThread::jtSendFiles;
    job.FileNames = result.files;
    if (runJob_) runJob_(job);
    // The list is reread after the job whatever its outcome, so it shows what the sign now holds.
    ReadDirectory();
}

void TFilemanForm::ReadClick() {
    const std::vector<std::string> names = SelectedNames();
    // Only plain names are written, and only inside the chosen folder.
    if (!CheckNames(names)) return;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Folder;
    request.title = "Save to";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    // The chosen folder comes back as the first entry of files.
    if (!result.accepted || result.files.empty()) return;
    TInstallThread job;
    job.JobType = TInstallThread::jtReadFiles;
    job.FileNames = names;
    job.LocalFolder = result.files.front();
    if (runJob_) runJob_(job);
}

void TFilemanForm::RemoveClick() {
    const std::vector<std::string> names = SelectedNames();
    if (!CheckNames(names)) return;
    {
        TInstallThread job;
        job.JobType = TInstallThread::jtRemove;
        job.FileNames = names;
        if (runJob_) runJob_(job);
    }
    ReadDirectory();
}

void TFilemanForm::RowEdited(QTreeWidgetItem* item) {
    const std::string oldName = RowName(item);
    const QString oldCaption = Shown(oldName);
    const QString caption = item->text(0);
    // The old caption is restored while filling_ is set, so restoring it does not call RowEdited
    // again.
    auto putBack = [&] {
        const TFlagHold filling(filling_);
        item->setText(0, oldCaption);
    };
    // A caption left unchanged needs no job.
    if (caption == oldCaption) return;
    // Only an edit of the current row is taken; an edit of any other row is undone.
    if (ListView1->currentItem() != item) {
        putBack();
        return;
    }
    // The caption is converted back to the sign's encoding before it is checked and sent.
    const std::string newName = platform::Utf8ToAnsi(caption.toStdString());
    if (const std::string problem = SignFileNameProblem(newName); !problem.empty()) {
        putBack();
        ErrorBox(platform::AnsiToUtf8(problem));
        return;
    }
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* other = ListView1->topLevelItem(i);
        // Compares displayed captions: renaming to "A.TXT" while another row shows "A.TXT" is
        // refused before the sign is asked.
        if (other != item && other->text(0) == caption) {
            putBack();
            ErrorBox("File \"" + caption.toStdString() + "\" already exists.");
            return;
        }
    }
    TInstallThread job;
    job.JobType = TInstallThread::jtRename;
    job.OldName = oldName;
    job.NewName = newName;
    if (runJob_) runJob_(job);
    // A nonzero LastError means the sign did not rename the file, so the old caption returns.
    if (job.LastError != 0) {
        putBack();
        return;
    }
    {
        const TFlagHold filling(filling_);
        // setData on column 0 emits itemChanged, hence filling_; later jobs then use the new name.
        item->setData(0, kNameRole, QByteArray::fromStdString(newName));
    }
    FitNameColumn();
}

void TFilemanForm::RestartClick() {
    std::string failure;
    bool took = false;
    // The link goes before the message, so that nothing waits on it while the user reads;
    // and it goes however this ends.
    auto release = [&took] {
        if (took && !ModemConnected) ActiveCommunication.Free();
        took = false;
    };
    TScopeExit releaseOnUnwind(release);
    try {
        TCommunication* link = nullptr;
        if (ModemConnected) {
            // With a modem connection, its existing link is used and kept.
            link = ActiveCommunication.Get();
            if (!link) throw platform::Exception("The modem connection is gone.");
        } else {
            std::unique_ptr<TCommunication> made = CreateCommunication(nullptr);
            // Take is given up once LinkWaitMs has passed; 10000 ms by default.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LinkWaitMs);
            try {
                link = ActiveCommunication.Take(std::move(made),
                                                [deadline] { return std::chrono::steady_clock::now() >= deadline; });
            } catch (const std::exception&) {
                throw platform::Exception("The link is busy with another job: the sign was not restarted.");
            }
            took = true;
        }
        link->Open(true);
        link->ResetState();
        // Links of protocol version 3 or higher mark this frame as the last one.
        if (link->GetProtocolVersionOfLink() >= 3) link->SetLastFrame();
        const uint8_t restart = 'z';
        link->WriteBytes(&restart, 1);
        link->SendFrame();
    } catch (const std::exception& e) {
        failure = e.what();
        // An exception with an empty text still gets a message.
        if (failure.empty()) failure = "The sign could not be restarted.";
    }
    release();
    if (failure.empty())
        platform::MessageBox(this, "Reset OK!!!", "Success", platform::MB_OK | platform::MB_ICONINFORMATION);
    else
        platform::MessageBox(this, failure, "Failure", platform::MB_OK | platform::MB_ICONERROR);
}

void TFilemanForm::CloseClick() {
    // Closes the dialog, then brings the parent window back to the front and activates it.
    accept();
    if (QWidget* main = parentWidget()) {
        main->raise();
        main->activateWindow();
    }
}
