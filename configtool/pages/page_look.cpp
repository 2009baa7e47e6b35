/*
 * Gives the settings pages their shared palette and shows the device connection state on a page's
 * Connect button. COLORREF constants are turned into QColor by ToQColor and set per colour group,
 * so the disabled group keeps its greyed look.
 */
#include "configtool/pages/page_look.h"

#include <QPushButton>
#include <QWidget>

#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/dialog_template.h"

namespace configtool {

namespace {

// In COLORREF's 0x00BBGGRR order, 0x0000FF is red and 0x00FFFF is yellow.
constexpr platform::COLORREF kConnectedColour = 0x0000FF;
constexpr platform::COLORREF kNotConnectedColour = 0x00FFFF;

}  // namespace

void SetEnabledTextColour(QPalette& palette, QPalette::ColorRole role, platform::COLORREF colour) {
    // Only the Active and Inactive groups are set, so disabled controls keep the default greyed
    // text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, ToQColor(colour));
}

void SetEditGround(QPalette& palette, platform::COLORREF colour, platform::COLORREF face) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, ToQColor(colour));
    palette.setColor(QPalette::Disabled, QPalette::Base, ToQColor(face));
}

void ApplyPageColours(QWidget* page, bool edits) {
    // Without auto-fill the page would not paint the Window colour set below as its background.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ToQColor(kPageFaceColour));
    palette.setColor(QPalette::Button, ToQColor(kPageFaceColour));
    SetEnabledTextColour(palette, QPalette::WindowText, kPageTextColour);
    SetEnabledTextColour(palette, QPalette::ButtonText, kPageTextColour);
    if (edits) {
        SetEditGround(palette, kPageEditColour, kPageFaceColour);
        SetEnabledTextColour(palette, QPalette::Text, kPageTextColour);
    }
    page->setPalette(palette);
}

void ShowConnectState(QPushButton* button, const MainDialogState& dlg, int& shownState) {
    // The caller's shownState caches what the button shows, so repeated calls with an unchanged
    // state do no work.
    if (!button || dlg.m_bDeviceConnected == shownState) return;
    int text = 0;
    platform::COLORREF colour = 0;
    // State 0 shows string 204 in yellow; 1 or 2 shows string 205 in red. Any other value returns
    // before shownState is updated, so the next valid state still redraws the button.
    if (dlg.m_bDeviceConnected == 0) {
        text = 204;
        colour = kNotConnectedColour;
    } else if (dlg.m_bDeviceConnected == 1 || dlg.m_bDeviceConnected == 2) {
        text = 205;
        colour = kConnectedColour;
    } else {
        return;
    }
    shownState = dlg.m_bDeviceConnected;
    button->setText(QString::fromStdString(dlg.m_language.GetStringTableText(text)));
    // Only the ButtonText role changes; the button keeps the rest of its palette.
    QPalette palette = button->palette();
    SetEnabledTextColour(palette, QPalette::ButtonText, colour);
    button->setPalette(palette);
}

}  // namespace configtool
