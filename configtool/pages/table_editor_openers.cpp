#include "configtool/pages/table_editor_openers.h"

#include <map>

namespace configtool {

namespace {

// Set at start-up on the user-interface thread and read there only.
std::map<int, TableEditorOpener>& Openers() {
    static std::map<int, TableEditorOpener> openers;
    return openers;
}

std::map<int, TableEditorDialog>& Dialogs() {
    static std::map<int, TableEditorDialog> dialogs;
    return dialogs;
}

template <class Map, class Function>
void SetOrErase(Map& map, int controlId, Function function) {
    if (function)
        map[controlId] = std::move(function);
    else
        map.erase(controlId);
}

}  // namespace

void SetTableEditorOpener(int controlId, TableEditorOpener opener) { SetOrErase(Openers(), controlId, std::move(opener)); }

bool OpenTableEditor(int controlId, QWidget* page) {
    const auto found = Openers().find(controlId);
    if (found == Openers().end()) return false;
    // A copy: the opener may replace itself while it runs.
    const TableEditorOpener opener = found->second;
    opener(page);
    return true;
}

void SetTableEditorDialog(int controlId, TableEditorDialog dialog) { SetOrErase(Dialogs(), controlId, std::move(dialog)); }

bool HasTableEditorDialog(int controlId) { return Dialogs().count(controlId) != 0; }

std::optional<bool> RunTableEditorDialog(int controlId, QWidget* page) {
    const auto found = Dialogs().find(controlId);
    if (found == Dialogs().end()) return std::nullopt;
    const TableEditorDialog dialog = found->second;
    return dialog(page);
}

}  // namespace configtool
