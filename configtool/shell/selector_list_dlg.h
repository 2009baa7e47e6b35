#pragma once
#include <memory>
#include <string>

#include "configtool/controls/skin_scroll_bar.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/ui/custom_drawn_widget.h"

class QEvent;

namespace configtool {

// The scroll bar of the selector lists.
constexpr int IDC_SELECTOR_SCROLL = 1297;

// A drop-down list of the main dialog's HOME view: a borderless window owned by the main
// dialog that it shows under a selector button and that hides as soon as it loses
// activation. Its rows (32 pixels, an icon and a text) are drawn by the window itself, with
// a skinned scroll bar (control 1297) when they do not fit; a click on a row hands the row
// to the owner (OnRowChosen). Mouse and activation input arrives as Windows messages at
// WndProc, so tests can send them.
class CSelectorListDlg : public platform::CustomDrawnWidget {
public:
    // The height the main dialog gives the list.
    static constexpr int kDropDownHeight = 188;

    // owner: the main dialog (the status line 1225 is its control); programFolder: the
    // program's folder, ending with "/", that holds the skin.
    CSelectorListDlg(QWidget* owner, const std::string& programFolder);
    ~CSelectorListDlg() override;

    // Loads the scroll bar's skin ("skin/blue/scrollbar.bmp"; without it the bar draws
    // nothing).
    bool OnInitDialog();

    virtual int RowCount() const = 0;
    virtual std::string RowText(int row) const = 0;

    // Scrolls so that the highlighted row is the last one shown when it lies below the
    // visible rows; otherwise to the top.
    void EnsureSelectionVisible();
    // Places and sets up the scroll bar, which shows only when the rows do not fit.
    virtual void UpdateScrollBar();

    // The list for the mouse; the rectangle of row r counted from the top of the list.
    platform::Rect ListArea() const;
    platform::Rect RowRect(int row) const;
    // The row under a client point, taking the scrolled rows into account; -1 when none.
    int RowAt(platform::Point point) const;
    // The height of the list and of the whole rows that fit in it.
    int ListHeight() const { return height() - 8; }
    int VisibleHeight() const { return ListHeight() / m_nRowHeight * m_nRowHeight; }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    platform::COLORREF m_crBack = 0xFCDBAE;
    platform::COLORREF m_crFrame = 0xF10000;
    platform::COLORREF m_crText = 0xD30000;
    platform::COLORREF m_crInnerFrame = 0x9F5223;
    platform::Bitmap m_hScrollSkin;
    CSkinScrollBar m_wndScroll;
    int m_nScrollOffset = 0;  // pixels of rows scrolled above the top, whole rows
    int m_nTopRow = 0;
    int m_nRowHeight = 32;
    int m_nSelected = -1;

    static constexpr platform::COLORREF kSelectedRow = 0x008000;

protected:
    // A row was clicked (the list is hidden already).
    virtual void OnRowChosen(int row) = 0;

    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;
    void changeEvent(QEvent* event) override;

private:
    void OnActivate(bool active);
    void OnLButtonDown(platform::Point point);
    void OnLButtonUp(platform::Point point);
    void OnSetCursor(platform::Point point);
    void OnVScroll(int code, platform::HWND bar);
    void SetBarPosition(int position);
    void DrawRows(platform::DeviceContext& dc);

    QWidget* owner_;
    std::string programFolder_;
    platform::Bitmap icon_;
    bool iconLoaded_ = false;
    std::shared_ptr<platform::Font> font_;
};

}  // namespace configtool
