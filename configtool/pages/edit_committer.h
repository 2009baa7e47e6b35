#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

class QLineEdit;

namespace configtool {

// Hands what the user types into an edit on once typing pauses, on Enter or when the edit
// loses the focus, so that a number reaches the card whole and once instead of digit by
// digit. A pause hands on only a number the field can take: an empty edit, a lone sign or a
// number below the field's minimum is a number still being typed, which Enter or leaving
// the field hands on (the field's handler then corrects it). Text the program puts into the
// edit (a corrected value, a spin button's step) is handed on at once. Lives as a child of
// its edit.
class EditCommitter : public QObject {
public:
    EditCommitter(QLineEdit* edit, int minimum, std::function<void()> onCommit);

    // Hands on what was typed and not yet handed on; nothing else.
    void Commit();

    // How long typing must pause (tests shorten it).
    static void SetDelayMs(int ms);
    static constexpr int kDefaultDelayMs = 500;

private:
    void OnTextChanged();
    void OnPause();

    QLineEdit* edit_;
    const int minimum_;
    std::function<void()> onCommit_;
    QTimer pause_;
};

// Runs onCommit as EditCommitter says; minimum: the smallest number the field takes.
void OnEditCommit(QLineEdit* edit, int minimum, std::function<void()> onCommit);
// Hands on what was typed into edit, when it has a committer (the dialogs' Enter key, which
// the dialogs keep from the edit).
void CommitEdit(QLineEdit* edit);

}  // namespace configtool
