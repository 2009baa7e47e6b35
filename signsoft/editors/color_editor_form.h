#pragma once
#include <QDialog>

#include "signsoft/editors/color_panel.h"
#include "signsoft/sign/color_editor.h"

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The form every colour picker shares: its choices on the left; on the right the result
// panel, the picker's own controls, OK (modal result 1) and Cancel (2).
class TColorEditorForm : public QDialog, public TColorEditor {
public:
    bool Execute() override;

    TColorPanel* ResultPanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    TColorEditorForm(QWidget* owner, const char* caption, const char* resultName);
    // Where the choices go (before the right column).
    QHBoxLayout* Choices() const { return main_; }
    // Where the picker's controls go (below the result panel).
    QVBoxLayout* Controls() const { return controls_; }

private:
    QHBoxLayout* main_;
    QVBoxLayout* controls_;
};
