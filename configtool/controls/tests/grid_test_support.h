/*
 * Shared scaffolding for the grid control tests. DejaVu registers the pinned font file and builds
 * a font description for it. Recorder is a parent window that captures the grid's WM_NOTIFY
 * traffic and can answer it. Fixture sizes a grid inside a Recorder and drives it by sending raw
 * messages straight to the grid's WndProc. A test builds a Fixture, may call Fill, then uses Click
 * and Key and inspects dialog.notices, hints and commands.
 */
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "configtool/controls/grid_ctrl.h"
#include "platform/gdi/font_catalog.h"
#include "platform/ui/application.h"
#include "platform/ui/input_state.h"

namespace gridtest {

using namespace platform;

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The pinned test font: DejaVu Sans from fonts-dejavu-core.
inline platform::LOGFONTW DejaVu(int height = -12) {
    // Registers the font file before naming its face, so the description refers to a face the
    // catalog has been given; this happens on every call.
    platform::FontCatalog::Instance().AddFontFile(kDejaVu);
    platform::LOGFONTW lf;
    platform::SetFaceName(lf, "DejaVu Sans");
    // The default of -12 is negative, which in the LOGFONT convention asks for a character height
    // rather than a cell height.
    lf.lfHeight = height;
    lf.lfWeight = platform::kFontWeightNormal;
    // Non-antialiased glyphs keep rendered pixels free of blended edge colours.
    lf.lfQuality = platform::NONANTIALIASED_QUALITY;
    return lf;
}

// One logged notification: its code, with the row and column the grid reported.
struct Notice {
    int code;
    int row;
    int col;
    // Defaulted equality lets tests compare whole vectors of Notice with EXPECT_EQ.
    bool operator==(const Notice&) const = default;
};

// A dialog that records the grid's notifications and answers them as told.
class Recorder : public QWidget, public platform::MessageWindow {
public:
    // Ties the MessageWindow base to this QWidget, so the grid's messages to its parent arrive in
    // WndProc below.
    Recorder() : MessageWindow(this) {}

    // Counts every WM_COMMAND and hands any other non-notify message to the default procedure.
    // WM_NOTIFY is sorted by code: display-info requests go to fill, cache hints are stored, and
    // anything else is logged as a Notice and answered by answer, or with 0.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) ++commands;
        if (message != WM_NOTIFY) return DefWindowProc(message, wParam, lParam);
        // Every notification begins with an NMHDR, so the code is read through it before the
        // larger structure is chosen.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<GV_DISPINFO*>(lParam);
            // When fill is set it supplies the item's data on demand; otherwise the item is left
            // as the grid sent it.
            if (fill) fill(info->item);
            return 0;
        }
        if (header->code == LVN_ODCACHEHINT) {
            // Only the hinted range is kept.
            hints.push_back(reinterpret_cast<const GV_CACHEHINT*>(lParam)->range);
            return 0;
        }
        // Any other code is read as an NM_GRIDVIEW carrying a row and column.
        const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
        notices.push_back({header->code, nm->iRow, nm->iColumn});
        // answer sees the Notice just stored, so it can return a different result per code, row or
        // column.
        if (answer) return answer(notices.back());
        return 0;
    }

    // Codes in arrival order with duplicates kept, for comparing a whole sequence.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Notice& n : notices) codes.push_back(n.code);
        return codes;
    }
    bool Saw(int code) const {
        for (const Notice& n : notices)
            if (n.code == code) return true;
        return false;
    }

    std::vector<Notice> notices;
    std::vector<CCellRange> hints;
    std::function<LRESULT(const Notice&)> answer;
    std::function<void(GV_ITEM&)> fill;
    // Counts WM_COMMAND messages only; their parameters are not kept.
    int commands = 0;
};

// A grid on a recording dialog, shown at a given client size, on the pinned font, with
// fixed row and column of 20 x 60 and data cells of 20 x 50.
struct Fixture {
    Recorder dialog;
    CGridCtrl* grid;

    Fixture(int rows, int cols, int width = 400, int height = 300, int fixedRows = 1, int fixedCols = 1) {
        // Clears every modifier noted by NoteModifiers, so a previous test's modifier state cannot
        // leak into this one.
        platform::NoteModifiers(false, false, false);
        grid = new CGridCtrl(&dialog);
        grid->SetControlId(1001);
        grid->SetFont(DejaVu());
        grid->SetColumnCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixedRowCount(fixedRows);
        grid->SetFixedColumnCount(fixedCols);
        // Fixed columns are 60 wide and the others 50. With one fixed column, the data columns
        // start at x 60, 110, 160 and so on before any scrolling.
        for (int c = 0; c < cols; ++c) grid->SetColumnWidth(c, c < fixedCols ? 60 : 50);
        // Every row is 20 high, fixed rows included, so unscrolled row r starts at y = 20 * r.
        for (int r = 0; r < rows; ++r) grid->SetRowHeight(r, 20);
        grid->setGeometry(0, 0, width, height);
        // The dialog is 100 wider and 50 taller than the grid, leaving a margin around it.
        dialog.resize(width + 100, height + 50);
        dialog.show();
        grid->setFocus();
        // Recomputes the scroll bars once the geometry is final, so they match the given client
        // size.
        grid->ResetScrollBars();
    }
    // Writes "row,col" into every cell, fixed ones included (for example "2,3"). It then clears
    // the log, so tests see only the notices that follow.
    void Fill() {
        for (int r = 0; r < grid->GetRowCount(); ++r)
            for (int c = 0; c < grid->GetColumnCount(); ++c)
                grid->SetItemText(r, c, QString("%1,%2").arg(r).arg(c).toStdU16String());
        dialog.notices.clear();
    }
    // A header cell of the first row with text in the pinned font turned a quarter anticlockwise.
    void SetTurnedHeader(int col, std::u16string_view text) {
        platform::LOGFONTW turned = DejaVu();
        // lfEscapement counts tenths of a degree, so 900 gives the quarter turn.
        turned.lfEscapement = 900;
        grid->SetItemFont(0, col, &turned);
        grid->SetItemText(0, col, text);
    }
    // Bypasses the event loop: the grid handles the message synchronously in its own WndProc.
    void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { grid->WndProc(message, wParam, lParam); }
    // The middle of a cell, in client coordinates.
    LPARAM At(int row, int col) const {
        platform::Rect r;
        // A failed lookup is reported with its row and column but does not stop the test; the
        // centre of whatever r holds is still returned.
        EXPECT_TRUE(grid->GetCellRect(row, col, r)) << row << "," << col;
        // In the default unscrolled fixture, cell (1,1) spans x 60..110 and y 20..40, which gives
        // the point (85, 30).
        return platform::MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Click(int row, int col, WPARAM keys = 0) {
        // The down message carries MK_LBUTTON plus any extra keys; the up message carries only the
        // extra keys.
        Send(WM_LBUTTONDOWN, platform::MK_LBUTTON | keys, At(row, col));
        Send(WM_LBUTTONUP, keys, At(row, col));
    }
    void Key(int vk, bool shift = false, bool ctrl = false) {
        // Modifiers are noted only for the key-down and cleared straight after. The lParam of 1 is
        // the repeat count.
        platform::NoteModifiers(shift, ctrl, false);
        Send(WM_KEYDOWN, vk, 1);
        platform::NoteModifiers(false, false, false);
    }
};

// Runs five rounds of queued application work, for posted messages or timers that need more than
// one pass.
inline void Pump() {
    for (int i = 0; i < 5; ++i) platform::Application::ProcessMessages();
}

}  // namespace gridtest
