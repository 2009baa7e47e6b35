#pragma once
#include "platform/gdi/color.h"

// The base of every colour picker; each sign colour model has its own picker window.
class TColorEditor {
public:
    virtual ~TColorEditor() = default;

    // Shows color in the editor; with updateControls the editor's controls follow it.
    virtual void SetColor(platform::COLORREF color, bool updateControls) = 0;
    // The chosen colour.
    virtual platform::COLORREF GetColor() const = 0;
    // Shows the editor modally; true when it was closed with OK.
    virtual bool Execute() = 0;
};
