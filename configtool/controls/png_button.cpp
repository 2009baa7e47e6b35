/*
 * A skinned button drawn from PNG pictures for its leave, hover and down looks, plus an icon and
 * caption text shortened to fit. Create loads the pictures, parents and places the widget, then
 * sends WM_CREATE so OnCreate builds the fonts. Mouse messages arrive through WndProc, which
 * updates m_bHover, m_bPressed and m_bSelected and reports each step to the parent as a
 * WM_PNGBUTTON_ message carrying the control id and the button's handle. In mode 0 the button
 * tracks its own state and captures the mouse; in other modes it mostly forwards clicks and hover.
 * Paint draws with PaintMode0 or PaintMode1 into an off-screen context, then copies the result to
 * the widget.
 */
#include "configtool/controls/png_button.h"

#include <filesystem>

#include "configtool/controls/real_mem_dc.h"
#include "platform/core/text.h"
#include "platform/gdi/alpha_blend.h"
#include "platform/ui/control_id.h"
#include "platform/ui/input_state.h"
#include "platform/ui/mouse_tracking.h"
#include "platform/ui/skin_picture.h"

using namespace platform;

namespace {

// An empty name gives an empty slot without loading anything; otherwise the size is copied from
// the loaded picture.
CPngButton::ImageSlot LoadSlot(const std::string& folder, const std::string& file) {
    CPngButton::ImageSlot slot;
    if (file.empty()) return slot;
    slot.picture = LoadSkinPicture((std::filesystem::path(folder) / file).string());
    slot.width = static_cast<uint32_t>(slot.picture.Width());
    slot.height = static_cast<uint32_t>(slot.picture.Height());
    return slot;
}

void DrawSlot(DeviceContext& dc, const CPngButton::ImageSlot& slot, int x, int y, int width, int height) {
    // A slot that cannot be drawn is skipped; otherwise the whole picture is alpha-blended,
    // stretched to the given size.
    if (!slot.Drawable()) return;
    AlphaBlend(dc, x, y, width, height, slot.picture, 0, 0, slot.picture.Width(), slot.picture.Height());
}

// A missing icon counts as 0 wide, so the text starts further left.
int IconWidth(const CPngButton::ImageSlot& icon) { return icon.Drawable() ? static_cast<int>(icon.width) : 0; }
int IconHeight(const CPngButton::ImageSlot& icon) { return icon.Drawable() ? static_cast<int>(icon.height) : 0; }

}  // namespace

CPngButton::CPngButton() {
    setFocusPolicy(Qt::NoFocus);
    hide();
}

bool CPngButton::Create(const std::string& skinFolder, const std::string& leaveFile, const std::string& hoverFile,
                        const std::string& downFile, const std::string& iconFile, int x, int y, int width,
                        int height, int id, QWidget* parent) {
    // The pictures are loaded before the checks, so even a failing call replaces them.
    LoadImages(skinFolder, leaveFile, hoverFile, downFile, iconFile);
    if (!parent || created_) return false;
    created_ = true;
    setParent(parent);
    setGeometry(x, y, width, height);
    setWindowTitle("PngWnd");
    SetControlId(this, id);
    // WM_CREATE goes straight to WndProc, so the fonts exist before the first paint.
    WndProc(WM_CREATE, 0, 0);
    show();
    return true;
}

void CPngButton::LoadImages(const std::string& folder, const std::string& leave, const std::string& hover,
                            const std::string& down, const std::string& icon) {
    m_imgLeave = LoadSlot(folder, leave);
    m_imgHover = LoadSlot(folder, hover);
    m_imgDown = LoadSlot(folder, down);
    m_imgIcon = LoadSlot(folder, icon);
}

void CPngButton::LoadModuleSelectionImages(const std::string& skinFolder) {
    LoadImages(skinFolder, "moduleselection-leave.png", "moduleselection-hover.png", "moduleselection-down.png",
               "connectdevice.png");
    Invalidate();
}

void CPngButton::SetButtonText(const std::string& text, COLORREF color, std::shared_ptr<Font> font) {
    m_strCaption = text;
    m_crCaption = color;
    if (font) m_fontCaption = std::move(font);
    Invalidate();
}

void CPngButton::OnCreate() {
    LogFont lf;
    // A negative height asks for a character height in pixels. The caption and the second line use
    // 12, and the first line uses 14.
    lf.height = -12;
    lf.weight = kFontWeightBold;
    lf.charset = 0;
    lf.faceName = "Arial";
    lf.quality = FontQuality::Antialiased;  // screen text
    m_fontCaption = Font::Create(lf);
    m_fontLine2 = Font::Create(lf);
    lf.height = -14;
    m_fontLine1 = Font::Create(lf);
}

std::u16string CPngButton::FitText(DeviceContext* dc, int maxWidth, std::u16string_view text,
                                   std::u16string_view suffix) {
    if (!dc) return {};
    // Text that fits is returned whole, without the suffix.
    if (dc->GetTextExtent(text).cx <= maxWidth) return std::u16string(text);
    std::u16string fitted;
    // Characters are added while the prefix plus the suffix still fits. At 10 pixels a character,
    // a 15-pixel suffix and a width of 50, "abcdefg" gives "abc" plus the suffix. If even the
    // suffix alone is too wide, only the suffix is returned.
    for (size_t i = 0; i < text.size();) {
        // One character: a surrogate pair stays whole.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
        const std::u16string_view next = text.substr(i, pair ? 2 : 1);
        std::u16string candidate = fitted;
        candidate.append(next);
        if (dc->GetTextExtent(candidate + std::u16string(suffix)).cx > maxWidth) break;
        fitted = std::move(candidate);
        i += next.size();
    }
    return fitted.append(suffix);
}

// Messages.

LRESULT CPngButton::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are decoded for every message but used only by the mouse ones.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_CREATE: OnCreate(); return 0;
        case WM_MOUSEMOVE:
            UpdateCursor(x, y);
            OnMouseMove(x, y);
            return 0;
        case WM_MOUSELEAVE: OnMouseLeave(); return 0;
        case WM_MOUSEHOVER:
            // Only mode 1 reports hover here; mode 0 reports it from mouse moves.
            if (m_nMode == 1) Notify(WM_PNGBUTTON_HOVER);
            return 0;
        case WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
        case WM_LBUTTONUP: OnLButtonUp(x, y); return 0;
        // These three notify the parent and then still pass to CustomDrawnWidget.
        case WM_LBUTTONDBLCLK: Notify(WM_PNGBUTTON_DBLCLK); break;
        case WM_RBUTTONDOWN: Notify(WM_PNGBUTTON_RDOWN); break;
        case WM_RBUTTONUP: Notify(WM_PNGBUTTON_RUP); break;
        default: break;
    }
    return CustomDrawnWidget::WndProc(message, wParam, lParam);
}

void CPngButton::Notify(UINT message, bool send) {
    const HWND parent = HandleOfWidget(parentWidget());
    const WPARAM id = static_cast<WPARAM>(ControlId(this));
    const LPARAM self = static_cast<LPARAM>(Handle());
    // Posting returns at once; sending waits until the parent has handled the message.
    if (send)
        SendMessage(parent, message, id, self);
    else
        PostMessage(parent, message, id, self);
}

void CPngButton::UpdateCursor(int x, int y) {
    // The hand over the button when asked for, else the arrow of the window class.
    SetCursorShape(m_bHandCursor && ClientRect().Contains(x, y) ? CursorShape::Hand : CursorShape::Arrow);
}

void CPngButton::OnMouseMove(int x, int y) {
    // Hover and leave tracking is renewed on each move, with hover reported after 10 ms.
    TrackMouseEvent(Handle(), TME_HOVER | TME_LEAVE, 10);
    // In other modes a move only renews the tracking.
    if (m_nMode != 0) return;
    if (ClientRect().Contains(x, y)) {
        m_bHover = true;
        Invalidate();
        Notify(WM_PNGBUTTON_HOVER);
    } else {  // only while the mouse is captured
        m_bHover = false;
        Invalidate();
        Notify(WM_PNGBUTTON_LEAVE);
    }
}

void CPngButton::OnMouseLeave() {
    if (m_nMode == 0) {
        m_bHover = false;
        Invalidate();
    }
    // Leave is reported in every mode, but the hover state is cleared only in mode 0.
    Notify(WM_PNGBUTTON_LEAVE);
}

void CPngButton::OnLButtonDown(int x, int y) {
    if (m_nMode != 0) {
        Notify(WM_PNGBUTTON_DOWN);
        return;
    }
    if (!ClientRect().Contains(x, y)) return;
    // Capturing the mouse lets the release reach the button even outside its area.
    SetCapture(Handle());
    m_bHover = true;
    m_bPressed = true;
    // A press clears m_bSelected; a release inside sets it again.
    m_bSelected = false;
    Invalidate();
    Notify(WM_PNGBUTTON_DOWN);
}

void CPngButton::OnLButtonUp(int x, int y) {
    if (m_nMode != 0) {
        Notify(WM_PNGBUTTON_CLICK);
        return;
    }
    if (GetCapture() == Handle()) ReleaseCapture();
    m_bPressed = false;
    Invalidate();
    // A release inside posts the click and marks the button selected. A release outside sends it
    // instead, and m_bHover keeps whatever the last move set.
    if (ClientRect().Contains(x, y)) {
        m_bHover = false;
        m_bSelected = true;
        Notify(WM_PNGBUTTON_CLICK);
    } else {
        Notify(WM_PNGBUTTON_CLICK, true);
    }
}

// Painting.

void CPngButton::Paint(DeviceContext& dc, const Rect&) {
    const Rect client = ClientRect();
    // Drawing off-screen and copying once shows all parts at the same time.
    CRealMemDC mem(&dc, client.Width(), client.Height());
    if (m_nMode == 0)
        PaintMode0(mem, client);
    else
        PaintMode1(mem, client);
    dc.BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0);
}

void CPngButton::DrawFitted(DeviceContext& dc, const std::string& text, const std::shared_ptr<Font>& font,
                            COLORREF color, Rect rect, uint32_t flags) {
    if (font) dc.SelectFont(font);
    dc.SetTextColor(color);
    dc.SetBkMode(BackgroundMode::Transparent);
    // The UTF-8 text is cut to the rectangle's width, and DT_SINGLELINE is always added to the
    // flags.
    const std::u16string fitted = FitText(&dc, rect.Width(), Utf8ToUtf16(text));
    dc.DrawText(fitted, rect, flags | DT_SINGLELINE);
}

void CPngButton::PaintMode0(DeviceContext& dc, const Rect& client) {
    // Hovered and pressed uses the down picture, and hovered alone the hover picture. Pressed with
    // the mouse outside also uses the hover picture; otherwise the leave picture is drawn.
    const ImageSlot& state = m_bHover ? (m_bPressed ? m_imgDown : m_imgHover) : (m_bPressed ? m_imgHover : m_imgLeave);
    DrawSlot(dc, state, 0, 0, client.Width(), client.Height());
    // The icon sits 5 pixels from the left, centred in height, and the caption starts 10 pixels
    // right of the icon.
    DrawSlot(dc, m_imgIcon, 5, (client.Height() - IconHeight(m_imgIcon)) / 2, IconWidth(m_imgIcon),
             IconHeight(m_imgIcon));
    DrawFitted(dc, m_strCaption, m_fontCaption, m_bDisabled ? kGreyText : m_crCaption,
               {IconWidth(m_imgIcon) + 10, 0, client.right, client.bottom}, m_nCaptionAlignH | m_nCaptionAlignV);
}

void CPngButton::PaintMode1(DeviceContext& dc, const Rect& client) {
    // In mode 1 a press wins over hover, wherever the mouse is.
    const ImageSlot& state = m_bPressed ? m_imgDown : m_bHover ? m_imgHover : m_imgLeave;
    DrawSlot(dc, state, 0, 0, client.Width(), client.Height());

    const int iw = IconWidth(m_imgIcon), ih = IconHeight(m_imgIcon);
    // The two-line layout always puts the icon at the left, whatever m_bIconOnTop says.
    const bool iconAtLeft = m_bTwoLines || !m_bIconOnTop;
    if (iconAtLeft)
        DrawSlot(dc, m_imgIcon, 5, (client.Height() - ih) / 2, iw, ih);
    else
        DrawSlot(dc, m_imgIcon, (client.Width() - iw) / 2, 5, iw, ih);

    if (m_bTwoLines) {
        const int half = client.bottom / 2;
        DrawFitted(dc, m_strLine1, m_fontLine1, m_bDisabled ? kGreyText : m_crLine1,
                   {iw + m_nIconGap, 0, client.right, half}, m_nLine1AlignH | m_nLine1AlignV);
        DrawFitted(dc, m_strLine2, m_fontLine2, m_bDisabled ? kGreyText : m_crLine2,
                   {iw + m_nIconGap, half, client.right, client.bottom}, m_nLine2AlignH | m_nLine2AlignV);
        return;
    }
    // With the icon on top, the text spans the full width and starts 5 pixels down only when an
    // icon is drawn.
    Rect rect = m_bIconOnTop ? Rect{0, m_imgIcon.Drawable() ? 5 : 0, client.right, client.bottom}
                             : Rect{iw + m_nIconGap, 0, client.right, client.bottom};
    COLORREF color = m_crCaption;
    // A press shifts the text by (5, 10) when m_bPressedShift is set. Hovering uses the highlight
    // colour when enabled, and the grey colour is used only when the button is neither pressed nor
    // hovered.
    if (m_bPressed) {
        if (m_bPressedShift) rect = rect.Offset(5, 10);
    } else if (m_bHover) {
        if (m_bHoverHighlight) color = kHoverHighlight;
    } else if (m_bDisabled) {
        color = kGreyText;
    }
    DrawFitted(dc, m_strCaption, m_fontCaption, color, rect, m_nCaptionAlignH | m_nCaptionAlignV);
}
