#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/caret.h"
#include "platform/ui/custom_drawn_widget.h"
#include "signsoft/text/cell_metrics.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/pages/page_drawing.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/qv_history.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/text_layout.h"

// Edit commands the text window sends to the control.
constexpr platform::UINT QVE_COPY = 0xB064;
constexpr platform::UINT QVE_CUT = 0xB065;
constexpr platform::UINT QVE_PASTE = 0xB066;
constexpr platform::UINT QVE_DELETE = 0xB067;
constexpr platform::UINT QVE_SELECTALL = 0xB068;
constexpr platform::UINT QVE_UNDO = 0xB069;
constexpr platform::UINT QVE_REDO = 0xB06A;

// Where the caret stands, as the status bar shows it (all 1-based).
struct TQVEditStatus {
    int Page = 1;
    int Row = 1;
    int Column = 1;
    int PageCount = 1;
    bool Overwrite = false;
    bool operator==(const TQVEditStatus&) const = default;
};

class TQVEdit;
using TOnContentChange = std::function<void(TQVEdit* sender)>;
using TOnFontChange = std::function<void(TQVEdit* sender, const TQVFont& font)>;
using TOnColorChange = std::function<void(TQVEdit* sender, int color, uint32_t foreColor, uint32_t backColor)>;
using TOnOutlineChange = std::function<void(TQVEdit* sender, uint8_t outline)>;
using TOnOutlineColorChange = std::function<void(TQVEdit* sender, int outlineColor)>;
using TOnStatusChange = std::function<void(TQVEdit* sender, const TQVEditStatus& status)>;
using TOnPagePropChange = std::function<void(TQVEdit* sender, const TPageProperties& pageProp)>;

// The editing control of text messages: shows the laid-out pages of its message as a
// zoomed grid with scroll bars and a caret, and turns keys, characters and the mouse into
// edits through the undo history.
class TQVEdit : public platform::CustomDrawnWidget {
public:
    static constexpr int kMinZoom = 10;
    static constexpr int kMaxZoom = 500;
    static constexpr uintptr_t kLiveFieldTimer = 1;

    explicit TQVEdit(QWidget* parent = nullptr);
    ~TQVEdit() override;

    // ---- properties
    int Zoom() const { return zoom_; }
    void SetZoom(int zoom);
    bool Modified() const { return model_.Modified; }
    void SetModified(bool on) { model_.Modified = on; }
    const TQVFont& SelectedFont() const { return model_.SelectedFont; }
    int SelectedColor() const { return model_.SelectedColor; }
    uint8_t SelectedOutline() const { return model_.SelectedOutline; }
    uint32_t SelectedOutlineColor() const { return model_.SelectedOutlineColor; }
    uint32_t CustomForeColor() const { return model_.CustomForeColor(); }
    uint32_t CustomBackColor() const { return model_.CustomBackColor(); }
    platform::COLORREF Color() const { return color_; }
    void SetColor(platform::COLORREF color);
    bool Overwrite() const { return overwrite_; }

    TOnContentChange OnContentChange;
    TOnFontChange OnFontChange;
    TOnColorChange OnColorChange;
    TOnOutlineChange OnOutLineChange;
    TOnOutlineColorChange OnOutLineColorChange;
    TOnStatusChange OnStatusChange;
    TOnPagePropChange OnPagePropChange;

    // ---- methods of the editor window
    void ApplyFont(const TQVFont& font);
    void ApplyColor(int index, uint32_t fore, uint32_t back);
    void ApplyOutline(uint8_t outline);
    void ApplyOutlineColor(uint32_t value);
    void SetSelectedColor(int index, uint32_t fore, uint32_t back);
    void InsertText(const std::u16string& text);
    void InsertBitmap(const platform::Bitmap& bitmap);
    void InsertTimeField(const TQVTimeFormat& format);
    void InsertTempField(const TQVTempFormat& format);
    void InsertCounterField(const TQVDecounter& counter);
    bool HasSelection() const;
    bool CanPaste() const;
    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    void ClearUndo() { history_.Clear(); }
    bool HasBackground() const { return !model_.Background.Picture.empty(); }
    void GetPageProperties(TPageProperties& record) const { record = model_.PageProperties; }
    // Recorded in the undo history.
    void SetPageProperties(const TPageProperties& record);
    // Without undo (the file reader and undo): applies the record and reports it.
    void SetPagePropertiesNoUndo(const TPageProperties& record);
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);
    void CompilePage(int page, platform::Stream& stream);
    void DrawPageToBitmap(platform::Bitmap& bitmap, int page);
    int GetPageCount() const { return layout_.GetPageCount(); }
    int GetPageWidth(int page) const { return layout_.GetPageWidth(page); }
    int GetPageHeight(int page) const { return layout_.GetPageHeight(page); }

    // The state of the caret now.
    TQVEditStatus Status() const;
    // The caret rectangle in client coordinates (empty when there is no laid-out line),
    // always within its page.
    platform::Rect CaretRect() const;
    // A page's rectangle in client coordinates (its frame lies one pixel outside).
    platform::Rect PageRect(int page) const;
    // The caret's blink: shown while the control has the focus.
    const platform::Caret& CaretBlink() const { return caret_; }
    platform::Caret& CaretBlink() { return caret_; }
    // The view's scroll offsets in zoomed pixels.
    platform::Point ScrollOffset() const { return {scrollX_, scrollY_}; }
    // Lays the message out again and updates the view (after the model was changed
    // directly, as a loader does).
    void Refresh();

    // The scroll that brings the caret into view: t and h are the caret line's top and
    // height and x its left edge, unzoomed and relative to the view; the result is in
    // zoomed pixels (positive: down / right).
    static platform::Point CaretScrollDelta(int t, int h, int x, int clientWidth, int clientHeight, int zoom);

    // A font file every font is taken from whatever its face name (tests pin one).
    void SetFontFile(const std::string& file);

    // After the sign's colour type changed: the typing colour, outline and outline colour
    // start again from the caret (the colour is always reported), then the message is laid
    // out and repainted.
    void ApplySignSettings();

    TQVEditModel& Model() { return model_; }
    TTextLayout& Layout() { return layout_; }
    TQVHistory& History() { return history_; }
    TQVPageDrawing& Drawing() { return compiler_.Drawing(); }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    struct CaretPlace {
        int Page = -1;
        int Line = -1;
    };

    void KeyDown(int key, bool shift, bool ctrl);
    void KeyPress(char16_t ch);
    void MouseDown(int x, int y, bool shift, bool ctrl);
    void MouseMove(int x, int y);
    void Wheel(int delta, bool shift);
    void OnScroll(int bar, int code);

    // Edit commands.
    void Copy();
    void Cut();
    void Paste();
    void DeleteForward();
    void SelectAll();
    void Undo();
    void Redo();
    void TypeCell(uint32_t cell);
    void ToggleFontStyle(uint8_t bit);
    // Indents (Tab, space) or reduces (Backspace) the caret's paragraph when the caret
    // starts a line; true when the format changed.
    bool IndentParagraph(bool reduce, bool tab);

    // Caret moves.
    void MoveCaretTo(int logical, bool extend, bool keepColumn = false);
    int PreviousContent(int logical) const;
    int NextContent(int logical) const;
    int WordLeft(int logical) const;
    int WordRight(int logical) const;
    int ParagraphStart(int logical) const;
    int NextParagraph(int logical) const;
    int LineEndPosition(int page, int line) const;
    int VerticalMove(int rows);
    int PageScroll(int direction);
    void WordAt(int logical, int& from, int& to) const;
    uint32_t CellAt(int logical) const;

    // Time and counter fields are measured and drawn at the current time (of the
    // platform's clock).
    void UpdateLiveSamples();
    // Once the message holds time or counter formats, the control repaints every second
    // so that the fields stay current.
    void StartLiveTimer();
    // Lays the message out again, all of it or the changed lines.
    void Relayout(bool all = true);
    // After an edit: layout, attributes, view, status.
    void AfterEdit(bool relayoutAll = false);
    // After a caret move that changed caret or anchor.
    void AfterCaretMove(int oldCaret, int oldAnchor);
    struct TypingAttributes {
        TQVFont Font;
        int Color = 0;
        uint32_t Fore = 0;
        uint32_t Back = 0;
        uint8_t Outline = 0;
        uint32_t OutlineColor = 0;
    };
    TypingAttributes CurrentTypingAttributes() const;
    // Fires the change events for what differs from before.
    void ReportTypingChanges(const TypingAttributes& before);
    void RefreshTypingAttributes();
    void ReportStatus();
    // Shows the caret where it stands now, solid, when the control has the focus.
    void PlaceCaret();

    // View.
    CaretPlace FindCaret() const;
    TPageGrid Grid() const;
    int Columns() const;
    platform::Size GridExtentZoomed() const;
    int CaretHeight() const;
    int LineHeight(int page, int line) const;
    void UpdateScrollBars();
    void ScrollBy(int dx, int dy);
    void ScrollToCaret();
    // The page under an unzoomed view point (pages widened by half the gap), or -1.
    int PageAtViewPoint(platform::Point p) const;
    platform::Point ViewPoint(int x, int y) const;

    TQVEditModel model_;
    platform::Bitmap measureBitmap_{8, 8, 24};
    platform::DeviceContext measureDc_{measureBitmap_};
    TEditGlyphSource glyphs_{model_, measureDc_};
    TEditCellMetrics metrics_{glyphs_, SignRotate};
    TTextLayout layout_{model_, metrics_};
    TQVPageCompiler compiler_{model_, layout_};
    TQVHistory history_{model_};

    int zoom_ = 100;
    platform::COLORREF color_ = 0xFFFFFF;
    int scrollX_ = 0;  // zoomed pixels
    int scrollY_ = 0;
    platform::Point origin_;  // the grid's top-left corner when it is centred (unzoomed)
    bool overwrite_ = false;
    bool dblClick_ = false;
    bool dragging_ = false;
    bool focused_ = false;
    bool liveTimer_ = false;
    // The x of vertical caret moves and the height of page scrolls, with kRemembered added
    // so that 0 differs from none.
    static constexpr int kRemembered = 0x10000;
    int rememberedColumn_ = 0;
    int rememberedHeight_ = 0;
    int lastCtrlClickLine_ = -1;
    int lastCtrlClickPage_ = -1;
    platform::Caret caret_{this};
};
