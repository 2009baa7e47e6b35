#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/message_window.h"

class CGridCtrl;
class QLineEdit;

namespace configtool {

class MainDialogState;

// The "Cabinet Position Parameters" dialog (template 182) of the OtherSettings page: for each
// LAN port of the card (LanA to LanD) the scanning boards that hang on it (rows x columns),
// the order the signal runs through them, the port's output width and position, and the
// display position of every board, shown and edited in a grid. Apply stores the current port
// into the record and stays open; OK stores and closes. The dialog sends nothing itself.
class CDlgAdvanced_CabinetPositionSetting : public QDialog, public platform::MessageWindow {
public:
    static constexpr int kTemplateId = 182;
    static constexpr int kGridId = 1347;
    static constexpr int kApply = 3;
    static constexpr int kManualOrder = 8;  // direction value of the manual numbering
    static constexpr int kTableSize = 256;  // entries of the position tables
    // Status text of a layout whose boards run past the position tables.
    static constexpr int kTooManyBoardsText = 701;

    // boardTotal: takes the scanning-board total that storing a port sets (the OtherSettings
    // page's); may be empty.
    CDlgAdvanced_CabinetPositionSetting(MainDialogState& dlg, std::function<void(int)> boardTotal = {},
                                        QWidget* parent = nullptr);
    ~CDlgAdvanced_CabinetPositionSetting() override;

    // The number (from 0) of board cell (r, c), row 1 at the top and column 1 at the left, on
    // a port of R rows and C columns numbered by direction d (0-7): each column (d 0-3) or row
    // (d 4-7) snakes the other way from the one before.
    static int CabinetNumber(int d, int rows, int columns, int r, int c);
    // The order, X and Y that a board cell's text holds.
    struct CellValues {
        uint8_t order = 0;
        uint16_t x = 0;
        uint16_t y = 0;
    };
    static CellValues ParseCellText(const std::u16string& text);

    void FillComboBoxes();
    // Controls to members (true) or members to controls (false, without running a handler).
    void UpdateData(bool saveAndValidate);
    // The port's fields of the record into the members, and the grid built and numbered.
    void LoadPortSettings(int port);
    // The members into the current port's fields of the record.
    void StorePortSettings();
    void BuildPositionGrid();
    void NumberCabinets(int direction);
    void ShowFocusCellValues();
    // The grid's positions (and manual order) into the record; false, with a message and
    // nothing stored, when a cell holds a position or order out of range.
    bool ApplyPositionTable();
    // An empty output width becomes 256; a width that is no multiple of 256 within
    // 256..4096 (what the field holds) is refused.
    bool CheckOutputWidth();
    // Refuses (message, focus) the first field whose number the record cannot hold: the
    // output width, the boards a side, the output position and the first board number.
    bool EditsValid();
    // Apply (button 3) and OK: true when the port and the positions were stored.
    bool OnApply();
    void OnOK();

    // Change handlers.
    void OnPortChange();
    void OnBoardCountChange(int id);
    void OnDirectionChange();
    void OnCellEditChange(int id);

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    CGridCtrl* Grid() const { return m_Grid; }
    // The board-number base of the current port: where its boards start in the tables.
    int PortBase() const;

    int m_nFocusRow = 1;
    int m_nFocusCol = 1;
    int m_nRows = 2;
    int m_nColumns = 2;
    int m_nDirection = 0;
    int m_nCellOrder = 0;
    int m_nCellX = 0;
    int m_nCellY = 0;
    std::array<std::string, 3> m_strHeader{"Order", "PosX", "PosY"};
    int m_nMultiple = 1;
    int m_nPort = 0;
    int m_nOutputX = 0;
    int m_nOutputY = 0;
    int m_nOutputWidth = 0;
    int m_nFirstBoardNumber = 0;

private:
    bool TableValid() const;
    // Whether the current port's layout is stored in LanA's fields.
    bool SharesLanAFields() const;
    // The most boards a side that the current port's fields hold.
    int SideLimit() const;
    // Whether base + rows x columns stays within the position tables.
    static bool FitsTables(int base, int rows, int columns) { return base + rows * columns <= kTableSize; }
    QLineEdit* Edit(int id) const;
    void EnableControls(std::initializer_list<int> ids, bool on);
    // The text of board cell (r, c) for its number k.
    std::u16string CellText(int k, int x, int y) const;
    // The number the cell's board has in the current numbering.
    int CellNumber(int r, int c) const;
    void SelectFocusCell();
    void RebuildFocusCellText();
    int ScanningBoardTotal() const;

    MainDialogState& dlg_;
    std::function<void(int)> boardTotal_;
    CGridCtrl* m_Grid = nullptr;
    bool m_bInitialised = false;
};

}  // namespace configtool
