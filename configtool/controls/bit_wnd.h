#pragma once
#include <memory>
#include <optional>

#include "configtool/controls/bitmap_strip.h"
#include "platform/ui/custom_drawn_widget.h"

// A small window that shows one frame of a bitmap strip: 0 normal, 1 mouse over, 2
// pressed (or checked). It can pass its mouse messages on to its parent (in the parent's
// coordinates), act as a toggle, and tell its parent WM_COMMAND (wParam its control id,
// lParam its handle) when released, or when pressed.
class CBitWnd : public platform::CustomDrawnWidget {
public:
    explicit CBitWnd(QWidget* parent = nullptr);

    // The strip to show (not owned unless owned is true).
    void SetStrip(CBitmapStrip* strip, bool owned = false);
    CBitmapStrip* GetStrip() const { return m_pStrip; }
    void SetCursor(std::optional<platform::CursorShape> cursor);
    int FrameCount() const { return m_pStrip ? m_pStrip->FrameCount() : 0; }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    int m_nFrame = 0;
    bool m_bChecked = false;
    bool m_bToggle = false;
    bool m_bForwardMouse = false;
    bool m_bTracking = false;
    bool m_bCommandOnPress = false;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    void ShowFrame(int frame);
    void Forward(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    void Command();

    CBitmapStrip* m_pStrip = nullptr;
    std::unique_ptr<CBitmapStrip> m_ownedStrip;
    std::optional<platform::CursorShape> m_cursor;
};
