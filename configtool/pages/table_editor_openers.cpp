#include "configtool/pages/table_editor_openers.h"

#include <map>

namespace configtool {

namespace {

// Set at start-up on the user-interface thread and read there only.
std::map<int, TableEditorOpener>& Openers() {
    static std::map<int, TableEditorOpener> openers;
    return openers;
}

}  // namespace

void SetTableEditorOpener(int controlId, TableEditorOpener opener) {
    if (opener)
        Openers()[controlId] = std::move(opener);
    else
        Openers().erase(controlId);
}

bool OpenTableEditor(int controlId, QWidget* page) {
    const auto found = Openers().find(controlId);
    if (found == Openers().end()) return false;
    // A copy: the opener may replace itself while it runs.
    const TableEditorOpener opener = found->second;
    opener(page);
    return true;
}

}  // namespace configtool
