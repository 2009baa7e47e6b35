#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/ui/custom_drawn_widget.h"
#include "signsoft/editors/unicode_blocks.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TSymbolGrid;
class TTextForm;

// The magnified current character of the insert symbol dialog.
class TSymbolMagnifier : public platform::CustomDrawnWidget {
public:
    explicit TSymbolMagnifier(QWidget* parent = nullptr);
    std::function<void(platform::DeviceContext& dc, const platform::Rect& client)> OnPaint;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;
};

// A character map of the Basic Multilingual Plane: the characters of the enabled Unicode
// blocks in a grid, a magnifier of the current one, a jump to a block, the list of blocks
// to show (remembered under "\Unicode") and "Insert", which types the current character
// into the active text window. One per program, modeless and always on top; closing it
// only hides it.
class TInsertSymbolDlg : public QDialog {
public:
    // Reads the enabled blocks from the registry.
    explicit TInsertSymbolDlg(QWidget* owner = nullptr);
    // Stores the enabled blocks.
    ~TInsertSymbolDlg() override;

    // The program's dialog, nullptr while there is none.
    static TInsertSymbolDlg* Instance();
    // Shows the program's dialog, making it first (owned by mainWindow) when there is none.
    static TInsertSymbolDlg* ShowSymbols(QWidget* mainWindow);

    // Every glyph from this font file instead of the face the name finds (tests pin one).
    void SetFontFile(const std::string& file);
    // Whether the grid's font draws the code (answers are cached).
    bool DrawsCode(int code);
    // The character of the current cell.
    int CurrentCode() const;

    // After a check in the block list: the blocks' flags, the subset list, the grid.
    void Rebuild();
    void SubsetChange(int index);
    void InsertClick();

    std::vector<TUnicodeBlock> Blocks;
    TSymbolLayout Layout{Blocks};
    // The text window "Insert" types into; by default the current document of the MDI
    // area of the window that owns the dialog, when that is a text window.
    std::function<TTextForm*()> ActiveTextForm;

    TSymbolGrid* DrawGrid1;
    QComboBox* ComboBox1;  // subset
    QLabel* Label2;        // "Unicode: ..."
    QToolButton* SpeedButton1;  // "Customize"
    QListWidget* CheckListBox1;
    TSymbolMagnifier* Panel1;
    QPushButton* Button1;  // "Insert"
    QPushButton* Button2;  // "Close"

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadFlags();
    void SaveFlags() const;
    void CurrentChange();
    void DrawCell(platform::DeviceContext& dc, int cell, const platform::Rect& rect, bool current);
    void PaintMagnifier(platform::DeviceContext& dc, const platform::Rect& client);
    void CheckChange();
    void ShowCheckList(bool show);
    void HideMagnifier();
    std::shared_ptr<platform::Font> MakeFont(int pixels) const;
    static void DrawCentred(platform::DeviceContext& dc, platform::Font& font, int code, const platform::Rect& rect,
                            platform::COLORREF color);

    std::string fontFile_;
    std::shared_ptr<platform::Font> gridFont_;
    std::shared_ptr<platform::Font> magnifierFont_;
    // Per code: 0 not tested yet, 0x81 drawn, 0x80 not drawn.
    std::vector<uint8_t> glyphCache_;
};
