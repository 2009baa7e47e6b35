#include "configtool/pages/dialog_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

#include "configtool/controls/in_place_edit.h"
#include "configtool/pages/edit_committer.h"

namespace configtool {

namespace {

class EnterEscapeFilter : public QObject {
public:
    explicit EnterEscapeFilter(QWidget* dialog) : QObject(dialog), dialog_(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Popups (a combo box's list) are windows of their own and keep their keys.
        if (!widget || widget->window() != dialog_) return false;
        // A grid's cell editor ends its edit with Enter and takes it back with Escape; it
        // never closes the dialog.
        if (dynamic_cast<CInPlaceEdit*>(widget)) return false;
        if (event->type() == QEvent::ShortcutOverride) return false;
        // Enter still hands on what was typed into an edit.
        if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && key != Qt::Key_Escape) CommitEdit(edit);
        event->accept();
        return true;
    }

private:
    QWidget* dialog_;
};

}  // namespace

void SwallowEnterAndEscape(QWidget* dialog) {
    if (dialog) qApp->installEventFilter(new EnterEscapeFilter(dialog));
}

}  // namespace configtool
