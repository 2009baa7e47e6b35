/*
 * Each committer watches its edit's textChanged and editingFinished signals and its own
 * single-shot timer. It calls its callback through Commit once the edit's modified flag shows
 * typing not yet handed on.
 */
#include "configtool/pages/edit_committer.h"

#include <QLineEdit>
#include <atomic>

#include "configtool/core/tool_text.h"

namespace configtool {

namespace {

// One delay shared by all committers; a new value applies from the next start of a pause timer.
std::atomic<int> g_delayMs{EditCommitter::kDefaultDelayMs};

}  // namespace

EditCommitter::EditCommitter(QLineEdit* edit, int minimum, std::function<void()> onCommit)
    : QObject(edit), edit_(edit), minimum_(minimum), onCommit_(std::move(onCommit)) {
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, [this] { OnPause(); });
    connect(edit, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { Commit(); });
}

void EditCommitter::SetDelayMs(int ms) { g_delayMs = ms; }

void EditCommitter::OnTextChanged() {
    // Typing marks the edit modified; a text the program sets clears the mark.
    if (edit_->isModified()) {
        // Each change restarts the timer, so only a pause of the full delay reaches OnPause.
        pause_.start(g_delayMs.load());
        return;
    }
    pause_.stop();
    onCommit_();
}

void EditCommitter::OnPause() {
    const QString text = edit_->text().trimmed();
    if (text.isEmpty() || text == "-" || text == "+" || DecimalValue(text.toStdString()) < minimum_) return;
    Commit();
}

void EditCommitter::Commit() {
    pause_.stop();
    // The flag is cleared before the callback. After a pause has handed the text on, the
    // editingFinished that follows on Enter or on losing the focus does nothing.
    if (!edit_->isModified()) return;
    edit_->setModified(false);
    onCommit_();
}

void OnEditCommit(QLineEdit* edit, int minimum, std::function<void()> onCommit) {
    if (edit) new EditCommitter(edit, minimum, std::move(onCommit));
}

void CommitEdit(QLineEdit* edit) {
    if (!edit) return;
    for (QObject* child : edit->children())
        if (auto* committer = dynamic_cast<EditCommitter*>(child)) committer->Commit();
}

}  // namespace configtool
