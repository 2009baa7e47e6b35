/*
 * Builds a dialog's controls from a static template. Each TemplateControl becomes a Qt widget of
 * its kind and gets its control id and a pixel rectangle converted from dialog units. Consecutive
 * radio buttons are joined into exclusive button groups. Callers set the template font first,
 * because the dialog-unit conversion works from the dialog's font; then they create the controls
 * and look them up by id. Combo boxes are a subclass whose drop-down list widens to fit its items.
 */
#include "configtool/pages/dialog_template.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>

#include "platform/ui/control_id.h"
#include "platform/ui/dialog_units.h"

namespace configtool {

namespace {

// A template's combo box: its drop-down list is never narrower than its widest item, whatever
// width the style gives the list.
class TemplateComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Runs each time the list opens, so items added since the last opening are measured as well.
    void showPopup() override {
        QAbstractItemView* list = view();
        const bool scrolls = count() > maxVisibleItems();
        // The width is the widest item of column 0, plus the frame on both sides. The scroll bar's
        // width is added only when there are more items than the list shows at once, because only
        // then does a scroll bar take room.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                              (scrolls ? list->verticalScrollBar()->sizeHint().width() : 0));
        QComboBox::showPopup();
    }
};

// A null template text counts as empty. A kind outside the switch gives nullptr, which
// CreateTemplateControls skips without giving it an id or place.
QWidget* MakeControl(const TemplateControl& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text ? control.text : "");
    switch (control.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(text, parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::Picture: return new QLabel(parent);
        case ControlKind::Edit: return new QLineEdit(text, parent);
        case ControlKind::ComboBox: return new TemplateComboBox(parent);
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, parent);
            // Without auto-default, a push button that takes the focus does not become the
            // dialog's default button.
            button->setAutoDefault(false);
            return button;
        }
        case ControlKind::CheckBox: return new QCheckBox(text, parent);
        case ControlKind::RadioButton: return new QRadioButton(text, parent);
        case ControlKind::GroupBox: return new QGroupBox(text, parent);
    }
    return nullptr;
}

}  // namespace

// The size is set in pixels (11), so the dialog-unit layout comes out the same at any screen
// resolution.
void SetTemplateFont(QWidget* dialog) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    dialog->setFont(font);
}

void CreateTemplateControls(QWidget* dialog, const DialogTemplate& dialogTemplate) {
    QButtonGroup* radios = nullptr;
    for (const TemplateControl& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control, dialog);
        if (!widget) continue;
        platform::SetControlId(widget, control.id);
        widget->setGeometry(
            platform::DialogUnitsToPixels(*dialog, QRect(control.x, control.y, control.width, control.height)));
        if (control.hidden) widget->hide();
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            // Radio buttons of one group exclude each other, as consecutive template buttons do.
            if (!radios || control.group) radios = new QButtonGroup(dialog);
            radios->addButton(radio, control.id);
        } else {
            radios = nullptr;
        }
    }
    const QSize size = platform::DialogUnitsToPixels(*dialog, dialogTemplate.width, dialogTemplate.height);
    // The template size in pixels, widened to the dialog's minimum size in either direction where
    // that is larger.
    dialog->resize(size.expandedTo(dialog->minimumSize()));
}

}  // namespace configtool
