#pragma once
#include <vector>

#include "configtool/core/language_dialog_view.h"
#include "configtool/core/language_texts.h"

class QTabWidget;
class QWidget;

namespace configtool {

// A dialog's widgets as the language texts see them: the window's title, the tabs of its
// first direct QTabWidget (its property sheet) and its direct child controls with their
// control ids (platform/ui). A control counts as visible unless it was hidden on purpose,
// so a dialog can be localised before it is shown, as a template's controls are.
class LanguageWidgetView : public LanguageDialogView {
public:
    explicit LanguageWidgetView(QWidget* window);

    void SetTitle(const std::string& text) override;
    int TabCount() const override;
    void SetTabText(int index, const std::string& text) override;
    int ChildCount() const override;
    Child ChildAt(int index) const override;
    void SetChildText(int index, const std::string& text) override;

private:
    QWidget* window_;
    QTabWidget* tabs_ = nullptr;
    std::vector<QWidget*> children_;
};

// Localises the dialog window with the language texts of template dialogId.
void ApplyLanguageToDialog(const LanguageTexts& texts, QWidget* window, int dialogId);

}  // namespace configtool
