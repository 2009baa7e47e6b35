#pragma once
#include <string>
#include <vector>

class QWidget;

namespace platform {

// Control identifiers: the number a dialog gives each of its controls, by which dialog
// code and language files find them.

// Gives the widget its number (-1 removes it).
void SetControlId(QWidget* control, int id);
// The widget's number; -1 when it has none.
int ControlId(const QWidget* control);
// The first widget under parent (children first, then their children, each level in
// the children's order) whose number is id; nullptr when none.
QWidget* FindControl(const QWidget* parent, int id);
// The direct child widgets of parent in their stacking order (bottom first).
std::vector<QWidget*> ChildControls(const QWidget* parent);

// Gives a control the window class name that ControlClassName answers for it (a custom
// control's registered class, "CfgGridCtrl" and the like).
void SetControlClassName(QWidget* control, const std::string& className);

// The class name a dialog template would give the control: the name given by
// SetControlClassName; "STATIC" for labels and
// pictures, "BUTTON" for push, check and radio buttons and group boxes, "EDIT",
// "COMBOBOX", "LISTBOX", "SCROLLBAR", "msctls_trackbar32", "SysTabControl32"; otherwise
// the widget's own class name.
std::string ControlClassName(const QWidget* control);

// The text of a control (a label, button, group box, line or text edit, combo box's
// edit text) or, for a top-level window, its title; UTF-8.
std::string GetControlText(const QWidget* control);
// Sets that text; false when the control has no text of its own.
bool SetControlText(QWidget* control, const std::string& text);

}  // namespace platform
