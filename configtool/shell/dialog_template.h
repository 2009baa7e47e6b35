#pragma once
#include <span>

class QWidget;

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
// (no smaller than its minimum size).
void CreateTemplateControls(QWidget* dialog, const DialogTemplate& dialogTemplate);

}  // namespace configtool
