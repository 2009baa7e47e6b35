#pragma once
#include <string>

namespace configtool {

// A dialog window as the language texts see it: its title, the tabs of its property-sheet
// tab control and its direct child controls. The window code provides one over its
// widgets; the texts are UTF-8.
class LanguageDialogView {
public:
    struct Child {
        int id = -1;            // control id; -1 (or 65535) for none
        std::string className;  // as a dialog template names it: "STATIC", "BUTTON", "EDIT" ...
        bool visible = false;   // the control's own visible flag
    };

    virtual ~LanguageDialogView() = default;

    virtual void SetTitle(const std::string& text) = 0;
    // The number of tabs of the window's property-sheet tab control; 0 when it has none.
    virtual int TabCount() const = 0;
    virtual void SetTabText(int index, const std::string& text) = 0;
    // The direct children in Z order.
    virtual int ChildCount() const = 0;
    virtual Child ChildAt(int index) const = 0;
    virtual void SetChildText(int index, const std::string& text) = 0;
};

}  // namespace configtool
