#pragma once
#include <string>
#include <vector>

#include "signsoft/editors/color_editor_form.h"

// The base of the page background pickers of single-, bi- and tri-colour signs: a row of
// colour panels, a click on one makes its colour the result as it is; OK / Cancel.
class TBackColorEditor : public TColorEditorForm {
public:
    // Shows ToSignColor of the colour, so that only what the sign can show appears.
    void SetColor(platform::COLORREF color, bool updateControls) override;
    platform::COLORREF GetColor() const override;

    // The panel of a name ("RedBackPanel" ...), nullptr when there is none.
    TColorPanel* Panel(const std::string& name) const;

protected:
    struct Choice {
        const char* name;
        platform::COLORREF color;
    };
    TBackColorEditor(QWidget* owner, const char* caption, const std::vector<Choice>& choices);

private:
    std::vector<TColorPanel*> panels_;
};

// Types 0 and 3: red or black.
class TSingleBackColorEdit : public TBackColorEditor {
public:
    explicit TSingleBackColorEdit(QWidget* owner = nullptr);
};

// Type 1: red, lime, yellow or black.
class TBiBackColorEditor : public TBackColorEditor {
public:
    explicit TBiBackColorEditor(QWidget* owner = nullptr);
};

// Type 2: the eight colours a tri-colour sign shows (purple as 0x800080).
class TTriBackColorEditor : public TBackColorEditor {
public:
    explicit TTriBackColorEditor(QWidget* owner = nullptr);
};
