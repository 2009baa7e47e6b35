#pragma once

class QWidget;

namespace configtool {

// Makes the dialog swallow every key-down of Enter and Escape aimed at it or at any of its
// controls (a grid's cell editor keeps them), so that only its buttons and its close button
// end it; Enter in an edit still hands on what was typed (CommitEdit). Lasts as long as
// the dialog.
void SwallowEnterAndEscape(QWidget* dialog);

}  // namespace configtool
