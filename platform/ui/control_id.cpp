/*
 * Gives Qt widgets a window-style control identity. Numeric ids and class-name overrides are
 * stored as dynamic properties on the widget. FindControl searches descendants breadth-first by
 * id, skipping top-level windows. The class-name and text functions map common Qt widget types to
 * window class names and to their text, title or contents.
 */
#include "platform/ui/control_id.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <deque>

namespace platform {

namespace {
// Names of the dynamic properties that hold a widget's id and its class-name override.
constexpr char kIdProperty[] = "ledsuite_control_id";
constexpr char kClassProperty[] = "ledsuite_window_class";
}

void SetControlClassName(QWidget* control, const std::string& className) {
    // Any string, even an empty one, becomes a valid property, which ControlClassName then returns
    // ahead of the type mapping.
    if (control) control->setProperty(kClassProperty, QString::fromStdString(className));
}

void SetControlId(QWidget* control, int id) {
    if (!control) return;
    // Passing -1 stores an invalid QVariant, which removes the dynamic property, so ControlId
    // reads -1 again.
    control->setProperty(kIdProperty, id == -1 ? QVariant() : QVariant(id));
}

int ControlId(const QWidget* control) {
    if (!control) return -1;
    const QVariant value = control->property(kIdProperty);
    // A widget without the property reads as -1, the same value as "no id".
    return value.isValid() ? value.toInt() : -1;
}

std::vector<QWidget*> ChildControls(const QWidget* parent) {
    std::vector<QWidget*> children;
    if (!parent) return children;
    // QObject::children keeps the stacking order of child widgets.
    for (QObject* child : parent->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) children.push_back(widget);
    return children;
}

QWidget* FindControl(const QWidget* parent, int id) {
    // ControlId gives -1 for every unnumbered widget, so without this guard the first child
    // lacking an id would match.
    if (!parent || id == -1) return nullptr;
    // Breadth-first search: a matching control nearer the parent wins over a deeper one with the
    // same id, and among siblings the earliest in stacking order wins.
    std::deque<const QWidget*> level{parent};
    while (!level.empty()) {
        const QWidget* current = level.front();
        level.pop_front();
        for (QWidget* child : ChildControls(current)) {
            if (ControlId(child) == id) return child;
            level.push_back(child);
        }
    }
    return nullptr;
}

std::string ControlClassName(const QWidget* control) {
    if (!control) return {};
    // An explicit class name set by SetControlClassName takes precedence over the type mapping.
    if (const QVariant name = control->property(kClassProperty); name.isValid()) return name.toString().toStdString();
    if (qobject_cast<const QLabel*>(control)) return "STATIC";
    // Group boxes report as buttons as well.
    if (qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QGroupBox*>(control)) return "BUTTON";
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
        qobject_cast<const QPlainTextEdit*>(control))
        return "EDIT";
    if (qobject_cast<const QComboBox*>(control)) return "COMBOBOX";
    if (qobject_cast<const QListWidget*>(control)) return "LISTBOX";
    if (qobject_cast<const QScrollBar*>(control)) return "SCROLLBAR";
    if (qobject_cast<const QSlider*>(control)) return "msctls_trackbar32";
    if (qobject_cast<const QTabWidget*>(control) || qobject_cast<const QTabBar*>(control)) return "SysTabControl32";
    // Any other widget falls back to its Qt class name.
    return control->metaObject()->className();
}

std::string GetControlText(const QWidget* control) {
    if (!control) return {};
    QString text;
    // Top-level windows use their title, whatever their widget type.
    if (control->isWindow())
        text = control->windowTitle();
    else if (auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(control))
        text = group->title();
    else if (auto* line = qobject_cast<const QLineEdit*>(control))
        text = line->text();
    else if (auto* edit = qobject_cast<const QTextEdit*>(control))
        text = edit->toPlainText();
    else if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        text = plain->toPlainText();
    else if (auto* combo = qobject_cast<const QComboBox*>(control))
        text = combo->currentText();
    // Widgets of other types give an empty string; the result is converted to UTF-8.
    return text.toStdString();
}

bool SetControlText(QWidget* control, const std::string& utf8) {
    if (!control) return false;
    const QString text = QString::fromStdString(utf8);
    if (control->isWindow())
        control->setWindowTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(control))
        edit->setPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable())
        combo->setEditText(text);
    else
        return false;
    // True only when one of the branches above stored the text.
    return true;
}

}  // namespace platform
