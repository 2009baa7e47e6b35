#pragma once
#include "signsoft/sign/sign_colors.h"

// Sets the global sign colour type (and shade count) for one test and puts them back.
class ColorTypeScope {
public:
    explicit ColorTypeScope(int type, int shades = kColourShadesNotSet)
        : type_(SignColorType), shades_(ColourShades) {
        SignColorType = type;
        ColourShades = shades;
    }
    ~ColorTypeScope() {
        SignColorType = type_;
        ColourShades = shades_;
    }
    ColorTypeScope(const ColorTypeScope&) = delete;
    ColorTypeScope& operator=(const ColorTypeScope&) = delete;

private:
    int type_;
    int shades_;
};
