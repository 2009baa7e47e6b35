#pragma once
#include <QColor>
#include <QWidget>
#include <span>

#include "platform/gdi/color.h"
#include "platform/ui/control_id.h"

namespace configtool {

// The kinds of control a dialog template places.
enum class ControlKind { Static, Picture, Edit, ComboBox, PushButton, CheckBox, RadioButton, GroupBox };

// One control of a dialog template: its id, kind, template text and rectangle in dialog
// units. Hidden controls start hidden; a radio button that starts a group ends the one
// before.
struct TemplateControl {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;
    bool hidden = false;
    bool group = false;
};

// A dialog template: its size in dialog units and its controls in Z order.
struct DialogTemplate {
    int id;
    int width, height;
    std::span<const TemplateControl> controls;
};

// The font the tool's dialog templates are laid out with (8-point Arial, in pixels so that
// the layout is the same at any screen resolution).
void SetTemplateFont(QWidget* dialog);

// Creates the template's controls as children of dialog at their places (in pixels of the
// dialog's font), each with its control id and text, and sizes the dialog to the template
// (no smaller than its minimum size). A combo box's drop-down list is at least as wide as
// its widest item.
void CreateTemplateControls(QWidget* dialog, const DialogTemplate& dialogTemplate);

// The control of the id under parent as a W; nullptr when there is none of that kind.
template <class W>
W* ControlAs(const QWidget* parent, int id) {
    return qobject_cast<W*>(platform::FindControl(parent, id));
}

// A COLORREF (0x00BBGGRR) as a Qt colour.
inline QColor ToQColor(platform::COLORREF colour) {
    return QColor(platform::GetRValue(colour), platform::GetGValue(colour), platform::GetBValue(colour));
}

}  // namespace configtool
