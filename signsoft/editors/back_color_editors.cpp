#include "signsoft/editors/back_color_editors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "signsoft/sign/sign_colors.h"

TBackColorEditor::TBackColorEditor(QWidget* owner, const char* caption, const std::vector<Choice>& choices)
    : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(caption));
    auto* group = new QGridLayout;
    for (size_t i = 0; i < choices.size(); ++i) {
        auto* panel = new TColorPanel(this, choices[i].color);
        panel->setObjectName(QString::fromUtf8(choices[i].name));
        panel->setFixedSize(40, 40);
        panel->setCursor(Qt::PointingHandCursor);
        panel->OnClick = [this, panel] { ResultPanel->SetColor(panel->Color()); };
        group->addWidget(panel, static_cast<int>(i / 4), static_cast<int>(i % 4));
        panels_.push_back(panel);
    }
    ResultPanel = new TColorPanel(this);
    ResultPanel->setObjectName(QStringLiteral("ResultPanel"));
    ResultPanel->setFixedSize(72, 40);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });

    auto* side = new QVBoxLayout;
    side->addWidget(ResultPanel);
    side->addStretch();
    side->addWidget(OKButton);
    side->addWidget(CancelButton);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(group);
    layout->addLayout(side);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TBackColorEditor::SetColor(platform::COLORREF color, bool) { ResultPanel->SetColor(ToSignColor(color)); }

platform::COLORREF TBackColorEditor::GetColor() const { return ResultPanel->Color(); }

bool TBackColorEditor::Execute() { return exec() == 1; }

TColorPanel* TBackColorEditor::Panel(const std::string& name) const {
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
