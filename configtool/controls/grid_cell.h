#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "configtool/controls/grid_types.h"
#include "platform/gdi/device_context.h"

class CGridCtrl;
class CGridDefaultCell;
class QWidget;

// A cell of the grid. The grid owns its cells and makes them of CGridCell unless told
// another class. Cells keep no address: the grid passes row and column to what needs them.
class CGridCellBase {
public:
    CGridCellBase() = default;
    virtual ~CGridCellBase() = default;
    CGridCellBase(const CGridCellBase&) = delete;

    virtual void SetText(std::u16string_view text) = 0;
    virtual void SetImage(int image) = 0;
    virtual void SetData(LPARAM data) = 0;
    virtual void SetState(UINT state) { m_nState = state; }
    virtual void SetFormat(UINT format) = 0;
    virtual void SetTextClr(COLORREF color) = 0;
    virtual void SetBackClr(COLORREF color) = 0;
    // nullptr returns the cell to its default cell's font.
    virtual void SetFont(const platform::LOGFONTW* font) = 0;
    virtual void SetMargin(UINT margin) = 0;
    virtual void SetGrid(CGridCtrl* grid) = 0;
    virtual void SetCoords(int, int) {}

    virtual std::u16string_view GetText() const = 0;
    virtual std::u16string_view GetTipText() const { return GetText(); }
    virtual int GetImage() const = 0;
    virtual LPARAM GetData() const = 0;
    virtual UINT GetState() const { return m_nState; }
    virtual UINT GetFormat() const = 0;
    virtual COLORREF GetTextClr() const = 0;
    virtual COLORREF GetBackClr() const = 0;
    virtual const platform::LOGFONTW* GetFont() const = 0;
    virtual std::shared_ptr<platform::Font> GetFontObject() const = 0;
    virtual CGridCtrl* GetGrid() const = 0;
    virtual QWidget* GetEditWnd() const = 0;
    virtual UINT GetMargin() const = 0;
    // The grid's default cell for this cell's fixed-row and fixed-column bits.
    virtual CGridDefaultCell* GetDefaultCell() const;
    virtual bool IsDefaultFont() const = 0;
    virtual bool IsEditing() const = 0;
    virtual bool IsFocused() const { return GetState() & GVIS_FOCUSED; }
    virtual bool IsFixed() const { return GetState() & GVIS_FIXED; }
    virtual bool IsFixedCol() const { return GetState() & GVIS_FIXEDCOL; }
    virtual bool IsFixedRow() const { return GetState() & GVIS_FIXEDROW; }
    virtual bool IsSelected() const { return GetState() & GVIS_SELECTED; }
    virtual bool IsReadOnly() const { return GetState() & GVIS_READONLY; }
    virtual bool IsModified() const { return GetState() & GVIS_MODIFIED; }
    virtual bool IsDropHighlighted() const { return GetState() & GVIS_DROPHILITED; }

    // Copies grid, text, image, data, state, format, colours, font (none when the source
    // uses the default font) and margin.
    virtual CGridCellBase& operator=(const CGridCellBase& cell);
    virtual void Reset() { m_nState = 0; }

    // rect: the cell's rectangle less its right and bottom grid line.
    virtual bool Draw(platform::DeviceContext& dc, int row, int col, platform::Rect rect, bool eraseBkgnd = true);
    virtual bool GetTextRect(platform::Rect& rect);
    virtual bool GetTipTextRect(platform::Rect& rect) { return GetTextRect(rect); }
    // The size the text takes in this cell's font with the margins; dc may be null.
    virtual platform::Size GetTextExtent(std::u16string_view text, platform::DeviceContext* dc = nullptr);
    virtual platform::Size GetCellExtent(platform::DeviceContext* dc);
    virtual bool Edit(int, int, platform::Rect, platform::Point, UINT, UINT) { return false; }
    virtual bool ValidateEdit(std::u16string_view) { return true; }
    virtual void EndEdit() {}
    virtual bool PrintCell(platform::DeviceContext& dc, int row, int col, platform::Rect rect);
    virtual void OnEndEdit() {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseOver() {}
    virtual void OnMouseLeave() {}
    virtual void OnClick(platform::Point) {}
    virtual void OnClickDown(platform::Point) {}
    virtual void OnRClick(platform::Point) {}
    virtual void OnDblClick(platform::Point) {}
    virtual bool OnSetCursor();

protected:
    // The font a cell draws with: its own, else its default cell's.
    const platform::LOGFONTW* EffectiveFont() const;
    // Draws the text part shared by Draw and PrintCell: sort arrow, image and text.
    void DrawContent(platform::DeviceContext& dc, int row, int col, platform::Rect rect, bool selectFont);

    UINT m_nState = 0;
};

class CGridCell : public CGridCellBase {
public:
    CGridCell() = default;
    ~CGridCell() override;

    void SetText(std::u16string_view text) override { m_strText = text; }
    void SetImage(int image) override { m_nImage = image; }
    void SetData(LPARAM data) override { m_lParam = data; }
    void SetFormat(UINT format) override { m_nFormat = format; }
    void SetTextClr(COLORREF color) override { m_crFgClr = color; }
    void SetBackClr(COLORREF color) override { m_crBkClr = color; }
    void SetFont(const platform::LOGFONTW* font) override;
    void SetMargin(UINT margin) override { m_nMargin = margin; }
    void SetGrid(CGridCtrl* grid) override { m_pGrid = grid; }

    std::u16string_view GetText() const override { return m_strText; }
    int GetImage() const override { return m_nImage; }
    LPARAM GetData() const override { return m_lParam; }
    UINT GetFormat() const override;
    COLORREF GetTextClr() const override { return m_crFgClr; }
    COLORREF GetBackClr() const override { return m_crBkClr; }
    const platform::LOGFONTW* GetFont() const override;
    std::shared_ptr<platform::Font> GetFontObject() const override;
    CGridCtrl* GetGrid() const override { return m_pGrid; }
    QWidget* GetEditWnd() const override;
    UINT GetMargin() const override;
    bool IsDefaultFont() const override { return !m_plfFont; }
    bool IsEditing() const override { return m_bEditing; }

    using CGridCellBase::operator=;
    CGridCell& operator=(const CGridCell& cell) {
        CGridCellBase::operator=(cell);
        return *this;
    }
    void Reset() override;

    bool Edit(int row, int col, platform::Rect rect, platform::Point point, UINT id, UINT ch) override;
    void EndEdit() override;
    void OnEndEdit() override;

protected:
    std::u16string m_strText;
    LPARAM m_lParam = 0;
    int m_nImage = -1;
    UINT m_nFormat = 0xFFFFFFFF;
    COLORREF m_crFgClr = CLR_DEFAULT;
    COLORREF m_crBkClr = CLR_DEFAULT;
    std::unique_ptr<platform::LOGFONTW> m_plfFont;
    UINT m_nMargin = 0xFFFFFFFF;
    bool m_bEditing = false;
    CGridCtrl* m_pGrid = nullptr;
    class CInPlaceEdit* m_pEditWnd = nullptr;
};

// What cells of one kind (normal, fixed row, fixed column, both) fall back to.
class CGridDefaultCell : public CGridCell {
public:
    CGridDefaultCell();

    int GetExtra() const { return m_nExtra; }
    void SetExtra(int value) { m_nExtra = value; }
    int GetWidth() const { return m_Size.cx; }
    int GetHeight() const { return m_Size.cy; }
    void SetWidth(int width) { m_Size.cx = width; }
    void SetHeight(int height) { m_Size.cy = height; }

    // Takes the font and measures it: the margin becomes the width of a space, the size
    // that of " XXXXXXXXXXXX " with half its height again. nullptr does nothing.
    void SetFont(const platform::LOGFONTW* font) override;
    // Default cells are read-only.
    UINT GetState() const override { return m_nState | GVIS_READONLY; }
    const platform::LOGFONTW* GetFont() const override { return &m_lf; }
    std::shared_ptr<platform::Font> GetFontObject() const override { return m_Font; }
    void SetData(LPARAM) override {}
    void SetState(UINT) override {}

private:
    platform::Size m_Size{30, 10};
    platform::LOGFONTW m_lf;
    std::shared_ptr<platform::Font> m_Font;
    int m_nExtra = 0;
};

// A shared font object for a font record (the same record gives the same object).
std::shared_ptr<platform::Font> GridFontObject(const platform::LOGFONTW& font);
// The system's message font: the application's font at 96 dots per inch.
platform::LOGFONTW SystemMessageFont();
