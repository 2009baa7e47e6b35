/*
 * Field checks shared by the dialogs: a refusal that warns and hands the field back to the user,
 * and a range check built on it.
 */
#include "configtool/pages/edit_range.h"

#include <QLineEdit>
#include <optional>

#include "configtool/core/tool_text.h"
#include "configtool/pages/spin_button.h"
#include "platform/ui/dialog_hook.h"

namespace configtool {

void RefuseEdit(QWidget* dialog, QLineEdit* edit, const std::string& message) {
    platform::MessageBox(dialog, message, "", platform::MB_OK | platform::MB_ICONWARNING);
    edit->setFocus();
    edit->selectAll();
}

bool EditWithinRange(QWidget* dialog, QLineEdit* edit, const std::string& name, int low, int high,
                     bool emptyIsLeast) {
    const std::string text = TrimText(edit->text().toStdString());
    if (text.empty() && emptyIsLeast) {
        // An empty edit with emptyIsLeast is filled with low and passes.
        SetDlgItemIntQuietly(edit, low);
        return true;
    }
    // Empty without emptyIsLeast counts as 0. Otherwise UnsignedNumber parses the text as decimal
    // with high as its limit, and the value must also reach low.
    const auto value = text.empty() ? std::optional<uint32_t>(0) : UnsignedNumber(text, 10, static_cast<uint32_t>(high));
    if (value && static_cast<int>(*value) >= low) return true;
    RefuseEdit(dialog, edit,
               name + " must be between " + std::to_string(low) + " and " + std::to_string(high) +
                   ", please check and input again!");
    return false;
}

}  // namespace configtool
