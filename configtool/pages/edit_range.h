#pragma once
#include <string>

class QLineEdit;
class QWidget;

namespace configtool {

// Refuses what a field cannot hold: a message box with the text, then the field takes the
// focus with its text selected, so that the user puts it right.
void RefuseEdit(QWidget* dialog, QLineEdit* edit, const std::string& message);

// Whether the edit's number lies within low..high; an empty edit counts as low and is shown
// so (as 0 when emptyIsLeast is false). When it does not, the field is refused with
// "<name> must be between <low> and <high>, please check and input again!" and the result
// is false.
bool EditWithinRange(QWidget* dialog, QLineEdit* edit, const std::string& name, int low, int high,
                     bool emptyIsLeast = true);

}  // namespace configtool
