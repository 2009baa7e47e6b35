#pragma once
#include <functional>
#include <optional>

class QWidget;

namespace configtool {

// The table editors (gamma, redundancy, scan mapping, illumination levels, irregular modules,
// depict mapping) belong to the program, which builds on the pages. A page button that opens
// one asks for it here by the button's control id; the program sets an opener per button at
// start-up. A button without an opener does nothing.
using TableEditorOpener = std::function<void(QWidget* page)>;

void SetTableEditorOpener(int controlId, TableEditorOpener opener);
// Runs the opener of the button; false when there is none.
bool OpenTableEditor(int controlId, QWidget* page);

// The editors whose table the page itself moves between the card and the main dialog before
// and after they run (redundancy, scan mapping, depict mapping): the dialog runs the editor
// modally on the main dialog's table and tells whether it ended with OK.
using TableEditorDialog = std::function<bool(QWidget* page)>;

void SetTableEditorDialog(int controlId, TableEditorDialog dialog);
bool HasTableEditorDialog(int controlId);
// Runs the editor of the button: whether it ended with OK; nothing when there is none.
std::optional<bool> RunTableEditorDialog(int controlId, QWidget* page);

}  // namespace configtool
