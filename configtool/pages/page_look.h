#pragma once
#include <QPalette>

#include "platform/gdi/color.h"

class QPushButton;
class QWidget;

namespace configtool {

class MainDialogState;

// The look the settings pages share: blue text on a light blue face, edits on a pale
// yellow ground.
constexpr platform::COLORREF kPageFaceColour = 0xFCDBAE;
constexpr platform::COLORREF kPageEditColour = 0xFFFADC;
constexpr platform::COLORREF kPageTextColour = 0xFF0000;
// The rounded frame of the advanced pages.
constexpr platform::COLORREF kPageFrameColour = 0xF10000;

// A text colour (WindowText, ButtonText, Text) of enabled controls: disabled ones keep the
// greyed text of the disabled look.
void SetEnabledTextColour(QPalette& palette, QPalette::ColorRole role, platform::COLORREF colour);
// The ground of enabled edits; a disabled edit shows the face of its dialog, as a greyed
// edit does.
void SetEditGround(QPalette& palette, platform::COLORREF colour, platform::COLORREF face);

// Gives a page and its controls the face and text colours; with edits also the edit
// ground and text colour.
void ApplyPageColours(QWidget* page, bool edits);

// The Connect Device button of a page after a change of m_bDeviceConnected from the state
// shown (which it then shows): "Connect Device" in yellow when not connected, "Disconnect
// Device" in red when connected (1 or 2); any other value, or no change, leaves the button
// as it is. Until the first change it keeps the page's look: blue text on the page's face.
void ShowConnectState(QPushButton* button, const MainDialogState& dlg, int& shownState);

}  // namespace configtool
