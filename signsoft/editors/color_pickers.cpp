/*
 * Maps a sign colour type to its picker dialog and runs one round of picking with it. Any type
 * without a picker falls back to the platform colour dialog. Both paths change color only when the
 * user confirms.
 */
#include "signsoft/editors/color_pickers.h"

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/back_color_editors.h"
#include "signsoft/editors/level_color_editors.h"

std::unique_ptr<TColorEditor> CreateColorEditor(int colorType, QWidget* owner) {
    switch (colorType) {
        case 0:
        case 3: return std::make_unique<TSingleBackColorEdit>(owner);
        case 1: return std::make_unique<TBiBackColorEditor>(owner);
        case 2: return std::make_unique<TTriBackColorEditor>(owner);
        case 4:
        case 7: return std::make_unique<TBiColorEditor>(colorType, owner);
        case 5: return std::make_unique<TTriColorEditor>(owner);
        case 6: return std::make_unique<TSingleColorEditor>(owner);
        default: return nullptr;
    }
}

bool ExecuteColorPicker(int colorType, QWidget* owner, platform::COLORREF& color,
                        std::vector<platform::COLORREF>* customColors) {
    // A null editor, which any type outside 0 to 7 gives, falls through to the system colour
    // dialog below.
    if (std::unique_ptr<TColorEditor> editor = CreateColorEditor(colorType, owner)) {
        editor->SetColor(color, true);
        if (!editor->Execute()) return false;
        color = editor->GetColor();
        return true;
    }
    // The dialog gets a copy of the custom colours, or an empty list. They are written back only
    // on acceptance, so a cancel leaves customColors as it was.
    platform::ColorDialogRequest request{color, customColors ? *customColors : std::vector<platform::COLORREF>{}};
    const platform::ColorDialogResult result = platform::ShowColorDialog(owner, request);
    if (!result.accepted) return false;
    color = result.color;
    if (customColors) *customColors = result.customColors;
    return true;
}
