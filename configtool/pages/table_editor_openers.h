#pragma once
#include <functional>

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

}  // namespace configtool
