#pragma once

class QWidget;

namespace configtool {

enum class EscapeKey {
    Swallowed,  // Escape does nothing
    Closes,     // Escape ends the dialog as its close button does, never with OK
};

// Makes the dialog swallow every key-down of Enter and Escape aimed at it or at any of its
// controls (a grid's cell editor keeps them), so that only its buttons and its close button
// end it (and Escape too when it Closes); Enter in an edit still hands on what was typed
// (CommitEdit). Lasts as long as the dialog.
void SwallowEnterAndEscape(QWidget* dialog, EscapeKey escape = EscapeKey::Swallowed);

}  // namespace configtool
