/*
 * Adapts a Qt dialog window to the LanguageDialogView interface so that a template's language
 * texts can set its title, tab labels and child control texts. The constructor takes one snapshot
 * of the child controls from platform::ChildControls. ChildAt and SetChildText both index that
 * same snapshot, so an index read from ChildAt names the same control when it is written.
 */
#include "configtool/pages/language_widget_view.h"

#include <QTabWidget>
#include <QWidget>

#include "platform/ui/control_id.h"

namespace configtool {

namespace {

// The length comes from size(), so the bytes are converted as UTF-8 without relying on a
// terminator.
QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The window style's visible flag: set unless the control was hidden on purpose (a
// control of a dialog that is not shown yet still has it).
bool HasVisibleFlag(const QWidget* control) {
    // A widget that was never shown also carries WA_WState_Hidden; only with ExplicitShowHide set
    // too was it hidden by a call, so only then is the flag cleared.
    return !(control->testAttribute(Qt::WA_WState_Hidden) && control->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

}  // namespace

LanguageWidgetView::LanguageWidgetView(QWidget* window)
    : window_(window), children_(platform::ChildControls(window)) {
    // The window itself is checked first; the loop then stops at the first child control that is a
    // QTabWidget.
    tabs_ = qobject_cast<QTabWidget*>(window);
    for (QWidget* child : children_) {
        if (tabs_) break;
        tabs_ = qobject_cast<QTabWidget*>(child);
    }
}

void LanguageWidgetView::SetTitle(const std::string& text) { window_->setWindowTitle(ToQString(text)); }

int LanguageWidgetView::TabCount() const { return tabs_ ? tabs_->count() : 0; }

void LanguageWidgetView::SetTabText(int index, const std::string& text) {
    if (tabs_) tabs_->setTabText(index, ToQString(text));
}

int LanguageWidgetView::ChildCount() const { return static_cast<int>(children_.size()); }

LanguageDialogView::Child LanguageWidgetView::ChildAt(int index) const {
    // The index is not checked: callers keep it in 0..ChildCount()-1.
    const QWidget* control = children_[static_cast<size_t>(index)];
    return {platform::ControlId(control), platform::ControlClassName(control), HasVisibleFlag(control)};
}

void LanguageWidgetView::SetChildText(int index, const std::string& text) {
    platform::SetControlText(children_[static_cast<size_t>(index)], text);
}

void ApplyLanguageToDialog(const LanguageTexts& texts, QWidget* window, int dialogId) {
    // A null window is skipped without building a view.
    if (!window) return;
    LanguageWidgetView view(window);
    texts.ApplyLanguageToDialog(view, dialogId);
}

}  // namespace configtool
