#pragma once
#include <memory>
#include <vector>

#include "platform/gdi/color.h"
#include "signsoft/sign/color_editor.h"

class QWidget;

// The picker for a sign colour type: 0 and 3 TSingleBackColorEdit, 1 TBiBackColorEditor,
// 2 TTriBackColorEditor, 4 and 7 TBiColorEditor, 5 TTriColorEditor, 6 TSingleColorEditor.
// nullptr for type 8, which uses the system colour dialog. Free it before its owner.
std::unique_ptr<TColorEditor> CreateColorEditor(int colorType, QWidget* owner);

// One round of picking a colour for a sign of the type, starting from color: the type's
// picker, or for type 8 the system colour dialog (through the dialog hook), whose custom
// colours customColors holds when given and takes back. True, with color set, when the
// user confirmed.
bool ExecuteColorPicker(int colorType, QWidget* owner, platform::COLORREF& color,
                        std::vector<platform::COLORREF>* customColors = nullptr);
