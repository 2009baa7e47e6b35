#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/ui/custom_drawn_widget.h"

// What a PNG button tells its parent: wParam its control id, lParam its window handle.
constexpr platform::UINT WM_PNGBUTTON_DOWN = platform::WM_USER + 101;
constexpr platform::UINT WM_PNGBUTTON_CLICK = platform::WM_USER + 102;
constexpr platform::UINT WM_PNGBUTTON_DBLCLK = platform::WM_USER + 103;
constexpr platform::UINT WM_PNGBUTTON_RDOWN = platform::WM_USER + 104;
constexpr platform::UINT WM_PNGBUTTON_RUP = platform::WM_USER + 105;
constexpr platform::UINT WM_PNGBUTTON_HOVER = platform::WM_USER + 106;
constexpr platform::UINT WM_PNGBUTTON_LEAVE = platform::WM_USER + 107;

// The skinned push button of the configuration tool: a state picture (rest, mouse over,
// pressed) from the skin folder, an optional icon and a caption or two lines of text.
// Mode 0 is a push button that keeps its own state; mode 1 a tab button whose owner sets
// m_bPressed and m_bHover. Every mouse event is posted to the parent as a WM_PNGBUTTON_
// message, except that a mode-0 press released outside the button is sent. Owners set
// the public members and repaint (Invalidate).
class CPngButton : public platform::CustomDrawnWidget {
public:
    // A picture and its size; width and height are 0 when it could not be loaded.
    struct ImageSlot {
        platform::Bitmap picture;
        uint32_t width = 0;
        uint32_t height = 0;
        bool Drawable() const { return !picture.IsEmpty() && width != 0 && height != 0; }
    };

    CPngButton();

    // Loads the pictures (skinFolder joined with each file name; an empty name leaves its
    // slot empty) and makes the button a visible child of parent at (x, y) with the given
    // size and control id. False without a parent or when already created.
    bool Create(const std::string& skinFolder, const std::string& leaveFile, const std::string& hoverFile,
                const std::string& downFile, const std::string& iconFile, int x, int y, int width, int height, int id,
                QWidget* parent);
    // Caption and its colour; a given font becomes the caption font.
    void SetButtonText(const std::string& text, platform::COLORREF color,
                       std::shared_ptr<platform::Font> font = nullptr);
    // Replaces the four pictures by those of the module selection button.
    void LoadModuleSelectionImages(const std::string& skinFolder);

    // The text as it fits in maxWidth: itself when it fits, else the longest prefix that
    // still fits with the suffix after it, then the suffix (the suffix alone when no
    // character fits). Empty without a device context.
    static std::u16string FitText(platform::DeviceContext* dc, int maxWidth, std::u16string_view text,
                                  std::u16string_view suffix = u"...");

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    ImageSlot m_imgLeave, m_imgHover, m_imgDown, m_imgIcon;
    bool m_bHandCursor = false;
    int m_nMode = 0;
    bool m_bPressed = false;
    bool m_bSelected = false;
    bool m_bHover = false;
    bool m_bDisabled = false;
    bool m_bIconOnTop = false;
    bool m_bTwoLines = false;
    std::string m_strCaption;
    platform::COLORREF m_crCaption = 0xFFFFFF;
    std::shared_ptr<platform::Font> m_fontCaption;
    uint32_t m_nCaptionAlignH = 1;  // DrawText flags: centred
    uint32_t m_nCaptionAlignV = 4;  // vertically centred
    uint32_t m_nLine1AlignH = 0;
    uint32_t m_nLine1AlignV = 8;  // bottom
    uint32_t m_nLine2AlignH = 0;
    uint32_t m_nLine2AlignV = 4;
    std::string m_strLine1, m_strLine2;
    platform::COLORREF m_crLine1 = 0xFFFFFF;
    platform::COLORREF m_crLine2 = 0xFFFFFF;
    std::shared_ptr<platform::Font> m_fontLine1, m_fontLine2;
    bool m_bHoverHighlight = true;
    bool m_bPressedShift = true;
    int m_nIconGap = 10;

    static constexpr platform::COLORREF kGreyText = 0x6D6D6D;
    static constexpr platform::COLORREF kHoverHighlight = 0x7E90F8;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    void LoadImages(const std::string& folder, const std::string& leave, const std::string& hover,
                    const std::string& down, const std::string& icon);
    void OnCreate();
    void OnMouseMove(int x, int y);
    void OnMouseLeave();
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void UpdateCursor(int x, int y);
    void Notify(platform::UINT message, bool send = false);
    void PaintMode0(platform::DeviceContext& dc, const platform::Rect& client);
    void PaintMode1(platform::DeviceContext& dc, const platform::Rect& client);
    void DrawFitted(platform::DeviceContext& dc, const std::string& text, const std::shared_ptr<platform::Font>& font,
                    platform::COLORREF color, platform::Rect rect, uint32_t flags);

    bool created_ = false;
};
