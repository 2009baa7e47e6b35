#pragma once
#include <cstdint>
#include <string>

#include "configtool/controls/grid_types.h"
#include "platform/ui/custom_drawn_widget.h"

class CGridCtrl;

// The small window that shows a cell's whole text over the cell while the pointer rests
// on a cell whose text does not fit. It hides as the pointer leaves the cell, and hands
// clicks and keys on to the window they were meant for.
class CTitleTip : public platform::CustomDrawnWidget {
public:
    static constexpr char kClassName[] = "CfgTitleTip";

    CTitleTip();
    ~CTitleTip() override;

    bool Create(CGridCtrl* parent);
    bool IsCreated() const { return m_bCreated; }
    // titleRect and hoverRect: client coordinates of the parent.
    void Show(platform::Rect titleRect, std::u16string text, int xOffset = 0, platform::Rect hoverRect = {},
              const platform::LOGFONTW* font = nullptr, COLORREF textColor = CLR_DEFAULT,
              COLORREF backColor = CLR_DEFAULT);
    void Hide();
    void DestroyWindow() { m_bCreated = false; }
    const std::u16string& Text() const { return m_Text; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    // Passes a mouse message on to the window under the screen point.
    void PassOn(UINT message, WPARAM wParam, platform::Point screen);

    CGridCtrl* m_pParentWnd = nullptr;
    platform::Rect m_rectTitle;
    platform::Rect m_rectHover;  // screen coordinates
    int64_t m_dwLastLButtonDown = -1;
    int m_dwDblClickMsecs;
    bool m_bCreated = false;
    std::u16string m_Text;
    std::shared_ptr<platform::Font> m_Font;
    COLORREF m_crText = 0;
    COLORREF m_crBack = 0;
};
