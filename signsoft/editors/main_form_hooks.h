#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/color.h"
#include "platform/ui/win_types.h"

// The main window as its document windows see it: the hooks they call and the state of
// the tool bars and panes they read and write. Document windows take it in their
// constructor; the main window implements it, tests and tools/doc_host use a stand-in.
//
// The main window keeps TMainPanes up to date as the user works its controls. A document
// that changes the panes calls PanesChanged afterwards, so that the controls show it.

// Drawing tools of image documents (the tool buttons' Tags).
enum TDrawTool {
    dtSelect = 0,
    dtErase = 1,
    dtFill = 2,
    dtPencil = 3,
    dtLine = 4,
    dtRectangle = 5,
    dtPolygon = 6,
    dtEllipse = 7,
    dtRoundRect = 8,
    dtText = 9
};

// Commands of the animation pane (its controls' Tags) for TImageForm::PerformAnimCommand.
enum TAnimCommand {
    acSelectFrame = 0,
    acDelay = 1,
    acNewFrame = 4,
    acDeleteFrame = 5,
    acFrameUp = 6,
    acFrameDown = 7,
    acPreview = 8
};

struct TMainPanes {
    // Drawing tool and the remembered parameter choices (list indexes from 0).
    int Tool = dtPencil;
    int FillMode = 0;    // Select and Text: 0 opaque, 1 transparent
    int EraserSize = 0;  // eraser side 2 x n + 4
    int LineWidth = 0;   // pen width n + 1
    int ShapeStyle = 0;  // 0 border only, 1 border and fill, 2 fill only

    // Colour panes: the palette pair (colour types 0-3) and the RGB pair (types 4-8).
    platform::COLORREF Foreground = 0x0000FF;
    platform::COLORREF Background = 0x000000;
    platform::COLORREF RGBForeColor = 0x0000FF;
    platform::COLORREF RGBBackColor = 0x000000;

    // Image tools: zoom box index (0 "1:1" ... 3 "1:8") and the grid-lines button.
    int ImageZoomIndex = 2;
    bool GridLines = true;
    bool GridLinesEnabled = true;

    // Text tools.
    std::vector<std::string> FontNames;  // the font-name box's list; empty: any name is shown
    std::string FontName = "Times New Roman";
    std::string FontSize = "8";  // the size box's text, as typed
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int ColorListIndex = 0;  // position in the colour list
    bool Outline = false;
    platform::COLORREF OutlineColor = 0x0000FF;
    // The alignment button that is down: horizontal 1 auto left, 3 centre, 2 right,
    // 4 scatter; vertical 5 auto top, 3 middle, 6 bottom; 0 none.
    int HorzAlign = 1;
    int VertAlign = 5;
    std::string TextZoom = "100%";  // the zoom box's text, as typed

    // Status panes.
    std::string TextStatus[3];     // page, row and column, insert or overwrite
    std::string ImageSizeStatus;   // "%d x %d"
    std::string DrawStatus;        // pointer position or new size

    // Animation pane.
    bool AnimPanelVisible = false;
    std::vector<std::string> AnimFrames;  // "Frame %d"
    int AnimFrameIndex = -1;
    std::string AnimFrameDelay = "10";  // x10 ms
    bool AnimDeleteEnabled = false;
    bool AnimUpEnabled = false;
    bool AnimDownEnabled = false;
};

// Font sizes in points that the text tools take: at the largest, a character (512 pixels at
// 96 dots per inch) as tall as the tallest page the page setup offers. Larger sizes draw
// nothing but a piece of one glyph, and a caret beyond the window.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 384;
inline bool FontSizeFits(int size) { return size >= kMinFontSize && size <= kMaxFontSize; }

// The attributes new text documents start with.
struct TTextDefaults {
    std::string FontName = "Times New Roman";
    int FontSize = 8;
    int FontStyle = 0;  // 1 bold, 2 italic, 4 underline
    int Color = 0;      // colour index
    platform::COLORREF ForeColor = 255;
    platform::COLORREF BackColor = 0;
    bool Outline = false;
    platform::COLORREF OutlineColor = 255;
};

class TMainFormHooks {
public:
    virtual ~TMainFormHooks() = default;

    // A document was activated: show the tool bars and panes of its kind.
    virtual void ChildActivated() = 0;
    // A document closed: back to the default tool bars.
    virtual void ChildClosed() = 0;
    // Puts the path first in the recent-file list.
    virtual void AddRecentFile(const std::string& path) = 0;
    // Shows the RGB colour pane exactly when the active document is full-colour.
    virtual void UpdateRGBColorPane() = 0;
    // Fits the animation frame list's item height to the active image's frames.
    virtual void UpdateAnimFrameHeight() = 0;
    // As clicking the RGB fore or back colour pane.
    virtual void PickForeColor() = 0;
    virtual void PickBackColor() = 0;
    // Shows Panes in the main window's controls.
    virtual void PanesChanged() = 0;
    // Where documents post WM_MAIN_REFRESHMENU and WM_GRIDLINES.
    virtual platform::HWND MainWindowHandle() const = 0;
    // True when a document window other than self holds the file at path (the same file,
    // by whatever name): one file has one window.
    virtual bool FileOpenInAnotherWindow(const std::string& /*path*/, platform::HWND /*self*/) const {
        return false;
    }

    TMainPanes Panes;
    TTextDefaults TextDefaults;
    // Whether document windows open maximized; documents write their state back.
    bool MDIChildMaximized = false;
    // The locale of the live-field dialogs' dates (config.ini "DefaultLocale") and the
    // second language they offer.
    uint32_t DefaultLocale = 2057;
    uint32_t AlternateLocale = 1033;
};
