/*
 * Builds the page background pickers. The base constructor lays one clickable panel per choice
 * into a grid placed before the form's right column, and each click copies that panel's colour
 * into the result panel, which is what GetColor returns. The three subclasses differ only in the
 * caption and the choices they pass.
 */
#include "signsoft/editors/back_color_editors.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "signsoft/sign/sign_colors.h"

TBackColorEditor::TBackColorEditor(QWidget* owner, const char* caption, const std::vector<Choice>& choices)
    : TColorEditorForm(owner, caption, "ResultPanel") {
    auto* group = new QGridLayout;
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* panel = new TColorPanel(this, choices[i].color);
        panel->setObjectName(QString::fromUtf8(choices[i].name));
        panel->setFixedSize(40, 40);
        panel->setCursor(Qt::PointingHandCursor);
        panel->OnClick = [this, panel] { ResultPanel->SetColor(panel->Color()); };
        // Panels go four to a row: the eight tri-colour choices make two rows of four, with index
        // 5 at row 1, column 1.
        group->addWidget(panel, static_cast<int>(i / 4), static_cast<int>(i % 4));
        panels_.push_back(panel);
    }
    Choices()->insertLayout(0, group);
}

// updateControls is ignored, because the panels show fixed colours and only the result panel
// changes.
void TBackColorEditor::SetColor(platform::COLORREF color, bool) { ResultPanel->SetColor(ToSignColor(color)); }

platform::COLORREF TBackColorEditor::GetColor() const { return ResultPanel->Color(); }

TColorPanel* TBackColorEditor::Panel(const std::string& name) const {
    // Matches the object name set in the constructor; the first match wins.
    for (TColorPanel* panel : panels_)
        if (panel->objectName().toStdString() == name) return panel;
    return nullptr;
}

TSingleBackColorEdit::TSingleBackColorEdit(QWidget* owner)
    : TBackColorEditor(owner, "SingleColorEditor", {{"RedBackPanel", 0x0000FF}, {"BlackBackPanel", 0x000000}}) {}

TBiBackColorEditor::TBiBackColorEditor(QWidget* owner)
    : TBackColorEditor(owner, "BiColor Editor",
                       {{"RedBackPanel", 0x0000FF}, {"GreenPanel", 0x00FF00}, {"YellowPanel", 0x00FFFF},
                        {"BlackPaenl", 0x000000}}) {}

TTriBackColorEditor::TTriBackColorEditor(QWidget* owner)
    : TBackColorEditor(owner, "TriColor Editor",
                       {{"WhitePanel", 0xFFFFFF},
                        {"RedPanel", 0x0000FF},
                        {"GreenPanel", 0x00FF00},
                        {"YellowPanel", 0x00FFFF},
                        {"BluePanel", 0xFF0000},
                        {"CyanPanel", 0xFFFF00},
                        {"BlackPanel", 0x000000},
                        {"PurplePanel", 0x800080}}) {}
