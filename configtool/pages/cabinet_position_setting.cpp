/*
 * Edits the scanning board layout of one LAN port at a time: board rows and columns, signal input
 * direction, output width and position, first board number, and each board's order and position in
 * a grid. LoadPortSettings copies a port's fields from the shared config into members and the
 * grid. The grid's three-line cell texts are the working copy of the position table, and the three
 * cell edits mirror the focused cell. Apply checks the edits first, then stores the port fields
 * and the position table, and puts the config snapshot back if the table is refused. TableValid
 * decides whether LanB to LanD keep layouts of their own or LanB mirrors LanA.
 */
#include "configtool/pages/cabinet_position_setting.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/edit_range.h"
#include "configtool/pages/page_look.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/spin_button.h"
#include "platform/core/text.h"
#include "platform/ui/control_id.h"
#include "platform/ui/custom_drawn_widget.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/dialog_units.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int kRowsEdit = 1348;
constexpr int kColumnsEdit = 1349;
constexpr int kDirectionCombo = 1353;
constexpr int kCellXEdit = 1354;
constexpr int kCellYEdit = 1355;
constexpr int kCellOrderEdit = 1359;
constexpr int kOutputXEdit = 1360;
constexpr int kPortCombo = 1362;
constexpr int kOutputYEdit = 1364;
constexpr int kOutputWidthEdit = 1366;
constexpr int kNote = 1368;
constexpr int kFirstBoardEdit = 1370;

// Template 182: 520 x 316 dialog units; the grid (1347) is made apart.
constexpr TemplateControl kPositionControls[] = {
    {-1, ControlKind::Static, "Choose Lan Port:", 316, 8, 88, 10},
    {kPortCombo, ControlKind::ComboBox, "", 406, 6, 80, 13},
    {-1, ControlKind::Static, "Scanning board row:", 316, 26, 128, 10},
    {kRowsEdit, ControlKind::Edit, "", 446, 24, 40, 12},
    {-1, ControlKind::Static, "Scanning board column:", 316, 42, 128, 10},
    {kColumnsEdit, ControlKind::Edit, "", 446, 40, 40, 12},
    {-1, ControlKind::Static, "Scanning board signal input direction(Viewed from the front):", 316, 58, 198, 18},
    {kDirectionCombo, ControlKind::ComboBox, "", 316, 76, 198, 13},
    {1367, ControlKind::Static, "Output width:", 316, 98, 88, 10},
    {kOutputWidthEdit, ControlKind::Edit, "", 406, 96, 40, 12},
    {kNote, ControlKind::Static, "(256-4096)", 450, 98, 60, 10},
    {1363, ControlKind::Static, "Output position X:", 316, 114, 88, 10},
    {kOutputXEdit, ControlKind::Edit, "", 406, 112, 40, 12},
    {1365, ControlKind::Static, "Output position Y:", 316, 130, 88, 10},
    {kOutputYEdit, ControlKind::Edit, "", 406, 128, 40, 12},
    {1369, ControlKind::Static, "First scanning board number:", 316, 146, 128, 10},
    {kFirstBoardEdit, ControlKind::Edit, "", 446, 144, 40, 12},
    {-1, ControlKind::GroupBox, "", 312, 162, 204, 62},
    {1358, ControlKind::Static, "Scanning board settings:", 318, 174, 126, 10},
    {kCellOrderEdit, ControlKind::Edit, "", 446, 172, 40, 12},
    {1356, ControlKind::Static, "Scanning board position horizontal:", 318, 190, 126, 10},
    {kCellXEdit, ControlKind::Edit, "", 446, 188, 40, 12},
    {1357, ControlKind::Static, "Scanning board position vertical:", 318, 206, 126, 10},
    {kCellYEdit, ControlKind::Edit, "", 446, 204, 40, 12},
    {CDlgAdvanced_CabinetPositionSetting::kApply, ControlKind::PushButton, "Apply", 316, 294, 60, 14},
    {IDOK, ControlKind::PushButton, "OK", 386, 294, 60, 14},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 456, 294, 60, 14},
};
constexpr DialogTemplate kPositionTemplate{CDlgAdvanced_CabinetPositionSetting::kTemplateId, 520, 316,
                                           kPositionControls};
constexpr QRect kGridRect(6, 6, 300, 302);

// Grid look.
constexpr COLORREF kCellBack = 0xD0D0FF;
constexpr COLORREF kCellText = 0xFF0000;
constexpr COLORREF kFixedBack = 0xC0C0C0;
constexpr COLORREF kFixedText = 0x0000FF;
constexpr int kHeaderSize = 32;
constexpr int kCellSize = 80;
// Control colours.
constexpr COLORREF kStaticText = 0xFF0000;
constexpr COLORREF kEditText = 0x400080;
constexpr COLORREF kNoteText = 0x0000FF;

// Boards per side: LanA's totals hold 256 (stored as value - 1); the other ports' fields are
// plain bytes.
constexpr int kMaxBoardsPerSide = 256;
constexpr int kMaxBoardsPerSideOfAByte = 255;
constexpr int kMaxPosition = 4095;  // positions and output positions are 12-bit fields
constexpr int kMinOutputWidth = 256;
constexpr int kMaxOutputWidth = 4096;
constexpr int kOutputWidthStep = 256;  // the width is stored in units of 256 pixels

// A null edit reads as 0; otherwise the text goes through DecimalValue.
int Number(const QLineEdit* edit) { return edit ? DecimalValue(edit->text().toStdString()) : 0; }

}  // namespace

// Signals are connected only after the first LoadPortSettings, so filling the controls fires no
// handler. m_bInitialised is set last, so the text handlers ignore anything that happens before
// it.
CDlgAdvanced_CabinetPositionSetting::CDlgAdvanced_CabinetPositionSetting(MainDialogState& dlg,
                                                                         std::function<void(int)> boardTotal,
                                                                         QWidget* parent)
    : QDialog(parent), MessageWindow(this), dlg_(dlg), boardTotal_(std::move(boardTotal)) {
    setWindowTitle(QStringLiteral("Cabinet Position Parameters"));
    SetTemplateFont(this);
    CreateTemplateControls(this, kPositionTemplate);
    SwallowEnterAndEscape(this);
    QPalette palette = this->palette();
    SetEnabledTextColour(palette, QPalette::WindowText, kStaticText);
    SetEnabledTextColour(palette, QPalette::Text, kEditText);
    setPalette(palette);
    if (auto* note = ControlAs<QLabel>(this, kNote)) {
        QPalette red = note->palette();
        red.setColor(QPalette::WindowText, ToQColor(kNoteText));
        note->setPalette(red);
    }

    m_Grid = new CGridCtrl(this);
    SetControlId(m_Grid, kGridId);
    SetControlClassName(m_Grid, CGridCtrl::kClassName);
    m_Grid->setGeometry(DialogUnitsToPixels(*this, kGridRect));
    // One digits-only validator, shared by every line edit, with five characters at most, keeps
    // the edits to non-negative numbers that Number can read.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setValidator(digits);
        edit->setMaxLength(5);
    }

    // OnInitDialog
    for (size_t i = 0; i < m_strHeader.size(); ++i)
        m_strHeader[i] = dlg_.m_language.GetStringTableText(325 + static_cast<int>(i));
    // The position scale is 2 to the power of the multiple, capped at 8. For example, 2 gives 4,
    // and 5 gives 8. Shown X values are stored X times this.
    m_nMultiple = 1 << std::min<int>(dlg_.m_Config.param.DisplayPositionMultiple, 3);
    FillComboBoxes();
    LoadPortSettings(0);
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);

    connect(ControlAs<QComboBox>(this, kPortCombo), &QComboBox::activated, this, [this] { OnPortChange(); });
    connect(ControlAs<QComboBox>(this, kDirectionCombo), &QComboBox::activated, this, [this] { OnDirectionChange(); });
    for (int id : {kRowsEdit, kColumnsEdit})
        connect(Edit(id), &QLineEdit::textChanged, this, [this, id] { OnBoardCountChange(id); });
    for (int id : {kCellOrderEdit, kCellXEdit, kCellYEdit})
        connect(Edit(id), &QLineEdit::textChanged, this, [this, id] { OnCellEditChange(id); });
    connect(ControlAs<QPushButton>(this, kApply), &QPushButton::clicked, this, [this] { OnApply(); });
    connect(ControlAs<QPushButton>(this, IDOK), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(ControlAs<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    m_bInitialised = true;
}

CDlgAdvanced_CabinetPositionSetting::~CDlgAdvanced_CabinetPositionSetting() { ReleaseChildFocus(this); }

QLineEdit* CDlgAdvanced_CabinetPositionSetting::Edit(int id) const { return ControlAs<QLineEdit>(this, id); }

void CDlgAdvanced_CabinetPositionSetting::EnableControls(std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (QWidget* control = FindControl(this, id)) control->setEnabled(on);
}

bool CDlgAdvanced_CabinetPositionSetting::TableValid() const { return dlg_.m_bPositionTableValid != 0; }

// Gives the zero-based running number of the board at 1-based row r and column c in an R by C
// layout. Directions 0 to 3 snake through columns and 4 to 7 through rows. Example, case 7 with
// R=2 and C=3: row 1 reads 0, 1, 2, and row 2 runs back as 5, 4, 3, since r=2, c=1 gives r*C-c =
// 5.
int CDlgAdvanced_CabinetPositionSetting::CabinetNumber(int d, int R, int C, int r, int c) {
    switch (d) {
        case 0: return (c - 1) % 2 == C % 2 ? (C - c) * R + r - 1 : (C - c + 1) * R - r;
        case 1: return (c - 1) % 2 == C % 2 ? (C - c + 1) * R - r : (C - c) * R + r - 1;
        case 2: return (c - 1) % 2 == 0 ? c * R - r : (c - 1) * R + r - 1;
        case 3: return (c - 1) % 2 == 0 ? (c - 1) * R + r - 1 : c * R - r;
        case 4: return (r - 1) % 2 == R % 2 ? (R - r) * C + c - 1 : (R - r) * C + C - c;
        case 5: return (r - 1) % 2 == 0 ? r * C - c : (r - 1) * C + c - 1;
        case 6: return (r - 1) % 2 == R % 2 ? (R - r) * C + C - c : (R - r) * C + c - 1;
        case 7: return (r - 1) % 2 == 0 ? (r - 1) * C + c - 1 : r * C - c;
        // Any other direction counts plainly row by row from the top left.
        default: return (r - 1) * C + c - 1;
    }
}

// A line with no colon, or a missing line, leaves its number at 0. The casts keep only the low
// bits, so an order of 300 comes back as 44.
CDlgAdvanced_CabinetPositionSetting::CellValues CDlgAdvanced_CabinetPositionSetting::ParseCellText(
    const std::u16string& text) {
    // "Order:n\r\nPosX:x\r\nPosY:y": the number after each line's ':'.
    std::array<int, 3> numbers{};
    size_t start = 0;
    for (int& number : numbers) {
        if (start > text.size()) break;
        const size_t end = std::min(text.find(u"\r\n", start), text.size());
        const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
        const size_t colon = line.find(u':');
        if (colon != std::u16string_view::npos) number = DecimalValue(Utf16ToUtf8(line.substr(colon + 1)));
        // After the last line, end equals the size, so start passes it and the next pass stops.
        start = end + 2;
    }
    return {static_cast<uint8_t>(numbers[0]), static_cast<uint16_t>(numbers[1]), static_cast<uint16_t>(numbers[2])};
}

void CDlgAdvanced_CabinetPositionSetting::FillComboBoxes() {
    auto* direction = ControlAs<QComboBox>(this, kDirectionCombo);
    auto* port = ControlAs<QComboBox>(this, kPortCombo);
    const QSignalBlocker quietDirection(direction);
    const QSignalBlocker quietPort(port);
    direction->clear();
    for (int id = 312; id <= 320; ++id) direction->addItem(QString::fromStdString(dlg_.m_language.GetStringTableText(id)));
    port->clear();
    // All four ports are offered only with a valid table; otherwise LanB is offered only when
    // DoubleSidedCopying is 1.
    const int ports = TableValid() ? 4 : dlg_.m_Config.param.DoubleSidedCopying == 1 ? 2 : 1;
    for (int i = 0; i < ports; ++i) port->addItem(QString::fromStdString(dlg_.m_language.GetStringTableText(547 + i)));
}

// With true, every edit is read into its member, held to its range, and the combos are read only
// when a row is selected. With false, the members are written back, and an index past a combo's
// count leaves it with nothing selected.
void CDlgAdvanced_CabinetPositionSetting::UpdateData(bool saveAndValidate) {
    struct Binding {
        int id;
        int* member;
        int low, high;
    };
    const Binding edits[] = {
        {kRowsEdit, &m_nRows, 0, kMaxBoardsPerSide},
        {kColumnsEdit, &m_nColumns, 0, kMaxBoardsPerSide},
        {kOutputXEdit, &m_nOutputX, 0, kMaxPosition},
        {kOutputYEdit, &m_nOutputY, 0, kMaxPosition},
        {kOutputWidthEdit, &m_nOutputWidth, 0, 65535},
        {kFirstBoardEdit, &m_nFirstBoardNumber, 0, 255},
        {kCellOrderEdit, &m_nCellOrder, 0, 255},
        {kCellXEdit, &m_nCellX, 0, 65535},
        {kCellYEdit, &m_nCellY, 0, 65535},
    };
    auto* direction = ControlAs<QComboBox>(this, kDirectionCombo);
    auto* port = ControlAs<QComboBox>(this, kPortCombo);
    if (saveAndValidate) {
        // This clamp keeps members in range only. EditsValid has already refused any field it
        // checks, so a row count of 300 never gets this far.
        for (const Binding& edit : edits) *edit.member = std::clamp(Number(Edit(edit.id)), edit.low, edit.high);
        if (direction->currentIndex() >= 0) m_nDirection = direction->currentIndex();
        if (port->currentIndex() >= 0) m_nPort = port->currentIndex();
        return;
    }
    for (const Binding& edit : edits) SetDlgItemIntQuietly(Edit(edit.id), *edit.member);
    const QSignalBlocker quietDirection(direction);
    const QSignalBlocker quietPort(port);
    direction->setCurrentIndex(m_nDirection < direction->count() ? m_nDirection : -1);
    port->setCurrentIndex(m_nPort < port->count() ? m_nPort : -1);
}

// Returns where the port's boards start in the position tables. This is 0 for LanA and for every
// port while the table is not valid, and otherwise that port's first board number.
int CDlgAdvanced_CabinetPositionSetting::PortBase() const {
    if (!TableValid() || m_nPort == 0) return 0;
    const auto& p = dlg_.m_Config.param;
    switch (m_nPort) {
        case 1: return p.FirstScanningBordNumber;
        case 2: return p.FirstScanningBordNumber_LanPortC;
        default: return p.FirstScanningBordNumber_LanPortD;
    }
}

void CDlgAdvanced_CabinetPositionSetting::LoadPortSettings(int port) {
    const auto& p = dlg_.m_Config.param;
    const auto& pro = dlg_.m_Config.pro;
    m_nPort = port;
    // Widths are stored in steps of 256 less one. For example, a stored 3 means (3+1)*256 = 1024
    // pixels.
    const auto width = [](int stored) { return (stored + 1) * 256; };
    if (port == 0 || (port == 1 && !TableValid())) {
        // While the table is not valid LanB shares LanA's layout.
        m_nDirection = p.SignalInputDirection;
        m_nRows = p.ScanningBoardTotalRow;
        m_nColumns = p.ScanningBoardTotalColumn;
        m_nOutputWidth = width(p.OutputWidth_LanA);
    } else {
        const size_t i = static_cast<size_t>(port);
        m_nDirection = port == 1 ? pro.SignalInputDirection_LanB
                       : port == 2 ? pro.SignalInputDirection_LanC
                                   : pro.SignalInputDirection_LanD;
        m_nRows = pro.ScanningBoardRow_LanPort[i];
        m_nColumns = pro.ScanningBoardColumn_LanPort[i];
        m_nOutputWidth = width(port == 1 ? p.OutputWidth_LanB : port == 2 ? p.OutputWidth_LanC : p.OutputWidth_LanD);
    }
    switch (port) {
        // LanA has no output position fields and always shows 0, 0.
        case 0: m_nOutputX = m_nOutputY = 0; break;
        case 1: m_nOutputX = p.LanPortBOutputX, m_nOutputY = p.LanPortBOutputY; break;
        case 2: m_nOutputX = p.LanPortCOutputX, m_nOutputY = p.LanPortCOutputY; break;
        default: m_nOutputX = p.LanPortDOutputX, m_nOutputY = p.LanPortDOutputY; break;
    }
    // With a valid table, the first board number is not reloaded and keeps its last value.
    // ApplyPositionTable then derives the stored ones from the board counts.
    if (!TableValid()) m_nFirstBoardNumber = port == 1 ? p.FirstScanningBordNumber : 0;
    // A layout that runs past the position tables is not shown.
    if (!FitsTables(PortBase(), m_nRows, m_nColumns)) m_nRows = m_nColumns = 0;
    // The order matters. The grid is sized, then numbered (which also picks the focus cell), then
    // the focus cell's values go to the cell edits, and only then are the members written to the
    // edits.
    BuildPositionGrid();
    NumberCabinets(m_nDirection);
    ShowFocusCellValues();
    UpdateData(false);
}

void CDlgAdvanced_CabinetPositionSetting::StorePortSettings() {
    auto& p = dlg_.m_Config.param;
    auto& pro = dlg_.m_Config.pro;
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };
    const auto word = [](int value) { return static_cast<uint16_t>(value); };
    // Converts pixels back to the stored width. For example, 1024/256-1 = 3, held to 0..15.
    const uint8_t width = byte(std::clamp(m_nOutputWidth / 256 - 1, 0, 15));
    // LanA's layout goes both to the param totals and to slot 0 of the per-port byte arrays. A
    // byte cast keeps the low 8 bits, so 256 boards become 0 there.
    if (SharesLanAFields()) {
        p.SignalInputDirection = byte(m_nDirection);
        p.ScanningBoardTotalRow = word(m_nRows);
        p.ScanningBoardTotalColumn = word(m_nColumns);
        pro.ScanningBoardRow_LanPort[0] = byte(m_nRows);
        pro.ScanningBoardColumn_LanPort[0] = byte(m_nColumns);
        p.OutputWidth_LanA = width;
    } else {
        const size_t i = static_cast<size_t>(m_nPort);
        (m_nPort == 1 ? pro.SignalInputDirection_LanB
         : m_nPort == 2 ? pro.SignalInputDirection_LanC
                        : pro.SignalInputDirection_LanD) = byte(m_nDirection);
        pro.ScanningBoardRow_LanPort[i] = byte(m_nRows);
        pro.ScanningBoardColumn_LanPort[i] = byte(m_nColumns);
        (m_nPort == 1 ? p.OutputWidth_LanB : m_nPort == 2 ? p.OutputWidth_LanC : p.OutputWidth_LanD) = width;
    }
    // Port 0 writes no output position, matching LanPortSettings showing 0, 0 for it.
    switch (m_nPort) {
        case 1: p.LanPortBOutputX = word(m_nOutputX), p.LanPortBOutputY = word(m_nOutputY); break;
        case 2: p.LanPortCOutputX = word(m_nOutputX), p.LanPortCOutputY = word(m_nOutputY); break;
        case 3: p.LanPortDOutputX = word(m_nOutputX), p.LanPortDOutputY = word(m_nOutputY); break;
        default: break;
    }
}

// For example, 4 rows by 3 columns gives 12 on LanA. LanB without a valid table mirrors LanA and
// reports 24. With a valid table, the port's base is added, so 12 boards starting at 16 report 28.
int CDlgAdvanced_CabinetPositionSetting::ScanningBoardTotal() const {
    const int boards = m_nRows * m_nColumns;
    if (m_nPort == 0) return boards;
    if (!TableValid()) return boards * 2;
    return boards + PortBase();
}

// Builds the text in the exact layout that ParseCellText reads, and that WndProc compares against
// when a grid edit ends.
std::u16string CDlgAdvanced_CabinetPositionSetting::CellText(int k, int x, int y) const {
    return Utf8ToUtf16(m_strHeader[0] + ":" + std::to_string(k) + "\r\n" + m_strHeader[1] + ":" + std::to_string(x) +
                       "\r\n" + m_strHeader[2] + ":" + std::to_string(y));
}

void CDlgAdvanced_CabinetPositionSetting::BuildPositionGrid() {
    CGridDefaultCell* normal = m_Grid->GetDefaultCell(false, false);
    normal->SetBackClr(kCellBack);
    normal->SetTextClr(kCellText);
    // A board cell shows its three lines.
    normal->SetFormat(DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    // Applies the same grey, single-line look to the header row, the header column and their
    // corner.
    for (const auto& [fixedRow, fixedCol] : {std::pair{true, false}, {false, true}, {true, true}}) {
        CGridDefaultCell* fixed = m_Grid->GetDefaultCell(fixedRow, fixedCol);
        fixed->SetBackClr(kFixedBack);
        fixed->SetTextClr(kFixedText);
        fixed->SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Row 0 and column 0 are the headers, so the grid is one larger each way than the board
    // counts.
    m_Grid->SetRowCount(m_nRows + 1);
    m_Grid->SetColumnCount(m_nColumns + 1);
    m_Grid->SetFixedRowCount(1);
    m_Grid->SetFixedColumnCount(1);
    m_Grid->SetRowHeight(0, kHeaderSize);
    m_Grid->SetColumnWidth(0, kHeaderSize);
    m_Grid->SetItemText(0, 0, u"");
    for (int c = 1; c <= m_nColumns; ++c) {
        m_Grid->SetColumnWidth(c, kCellSize);
        m_Grid->SetItemText(0, c, Utf8ToUtf16(std::to_string(c)));
    }
    const auto& p = dlg_.m_Config.param;
    for (int r = 1; r <= m_nRows; ++r) {
        m_Grid->SetRowHeight(r, kCellSize);
        m_Grid->SetItemText(r, 0, Utf8ToUtf16(std::to_string(r)));
        for (int c = 1; c <= m_nColumns; ++c) {
            // These first texts are row-major from table index 0, without the port base. In
            // LoadPortSettings, NumberCabinets overwrites them straight afterwards.
            const size_t n = static_cast<size_t>((r - 1) * m_nColumns + c - 1);
            m_Grid->SetItemText(r, c, CellText(dlg_.m_CabinetOrderTable[n], p.CabinetPosX[n] * m_nMultiple, p.CabinetPosY[n]));
        }
    }
}

// An automatic direction computes the number. A manual order reads the custom order table at the
// port base plus the row-major index, and gives 0 past the table.
int CDlgAdvanced_CabinetPositionSetting::CellNumber(int r, int c) const {
    if (m_nDirection != kManualOrder) return CabinetNumber(m_nDirection, m_nRows, m_nColumns, r, c);
    const int index = PortBase() + (r - 1) * m_nColumns + c - 1;
    return index < kTableSize ? dlg_.m_Config.pro.ScanningBoardOrderCumstom[index] : 0;
}

void CDlgAdvanced_CabinetPositionSetting::NumberCabinets(int direction) {
    m_nDirection = direction;
    // Without a valid table, LanB only mirrors LanA. Only its first board number can be edited,
    // and its cells show no editable values.
    const bool locked = !TableValid() && m_nPort == 1;
    const bool cells = m_nRows >= 1 && m_nColumns >= 1 && !locked;
    // Output position controls are enabled for ports B to D only, which matches the port 0 case in
    // LoadPortSettings and StorePortSettings.
    EnableControls({1360, 1363, 1364, 1365}, m_nPort >= 1);
    EnableControls({1369, kFirstBoardEdit}, locked);
    EnableControls({kRowsEdit, kColumnsEdit, kDirectionCombo, kOutputWidthEdit}, !locked);
    EnableControls({1354, 1355, 1356, 1357}, cells);
    EnableControls({1358, kCellOrderEdit}, cells && direction == kManualOrder);

    const auto& p = dlg_.m_Config.param;
    const int base = PortBase();
    // If no cell is numbered 0, or the order is manual, the focus falls to the bottom-right cell.
    // With no rows or columns, SelectFocusCell then does nothing.
    int firstRow = m_nRows;
    int firstCol = m_nColumns;
    for (int r = 1; r <= m_nRows; ++r) {
        for (int c = 1; c <= m_nColumns; ++c) {
            const int k = CellNumber(r, c);
            // A manual order in the record may point past the tables: no position there.
            const bool inTable = base + k < kTableSize;
            const size_t index = static_cast<size_t>(base + k);
            // Shown X is the stored X times the scale. For example, a stored 32 with a scale of 4
            // shows as 128.
            m_Grid->SetItemText(r, c, CellText(k, inTable ? p.CabinetPosX[index] * m_nMultiple : 0,
                                               inTable ? p.CabinetPosY[index] : 0));
            if (k == 0 && direction != kManualOrder) firstRow = r, firstCol = c;
        }
    }
    m_nFocusRow = firstRow;
    m_nFocusCol = firstCol;
    SelectFocusCell();
    m_Grid->Invalidate();
}

void CDlgAdvanced_CabinetPositionSetting::SelectFocusCell() {
    if (m_nFocusRow < 1 || m_nFocusCol < 1 || m_nFocusRow > m_nRows || m_nFocusCol > m_nColumns) return;
    m_Grid->SetFocusCell(m_nFocusRow, m_nFocusCol);
    m_Grid->SetSelectedRange(m_nFocusRow, m_nFocusCol, m_nFocusRow, m_nFocusCol, true);
}

void CDlgAdvanced_CabinetPositionSetting::ShowFocusCellValues() {
    CellValues values;
    // Outside the grid, the values stay as CellValues default-constructs them.
    if (m_nFocusRow >= 1 && m_nFocusCol >= 1 && m_nFocusRow <= m_nRows && m_nFocusCol <= m_nColumns)
        values = ParseCellText(m_Grid->GetItemText(m_nFocusRow, m_nFocusCol));
    m_nCellOrder = values.order;
    m_nCellX = values.x;
    m_nCellY = values.y;
    SetDlgItemIntQuietly(Edit(kCellOrderEdit), m_nCellOrder);
    SetDlgItemIntQuietly(Edit(kCellXEdit), m_nCellX);
    SetDlgItemIntQuietly(Edit(kCellYEdit), m_nCellY);
}

void CDlgAdvanced_CabinetPositionSetting::RebuildFocusCellText() {
    if (m_nFocusRow < 1 || m_nFocusCol < 1 || m_nFocusRow > m_nRows || m_nFocusCol > m_nColumns) return;
    m_Grid->SetItemText(m_nFocusRow, m_nFocusCol, CellText(m_nCellOrder, m_nCellX, m_nCellY));
    m_Grid->Invalidate();
}

// A disabled width edit always passes. Empty text is first filled with 256. Only 256, 512, and so
// on up to 4096 pass, so 1000 is refused.
bool CDlgAdvanced_CabinetPositionSetting::CheckOutputWidth() {
    QLineEdit* edit = Edit(kOutputWidthEdit);
    if (!edit->isEnabled()) return true;
    if (edit->text().isEmpty()) SetDlgItemIntQuietly(edit, kMinOutputWidth);
    const int width = Number(edit);
    if (width >= kMinOutputWidth && width <= kMaxOutputWidth && width % kOutputWidthStep == 0) return true;
    RefuseEdit(this, edit,
               "Output width must be a multiple of " + std::to_string(kOutputWidthStep) + " between " +
                   std::to_string(kMinOutputWidth) + " and " + std::to_string(kMaxOutputWidth) +
                   ", please check and input again!");
    return false;
}

bool CDlgAdvanced_CabinetPositionSetting::EditsValid() {
    if (!CheckOutputWidth()) return false;
    struct Field {
        int id;
        const char* name;
        int low, high;
        bool emptyIsLeast;  // else empty is 0 (the board counts, as their edits take it)
    };
    // LanA (and LanB sharing it) has at least one board a side: its totals are stored as
    // value - 1, so 0 would reach the card as 256.
    const int leastBoards = SharesLanAFields() ? 1 : 0;
    const Field fields[] = {
        {kRowsEdit, "Scanning board row", leastBoards, SideLimit(), false},
        {kColumnsEdit, "Scanning board column", leastBoards, SideLimit(), false},
        {kOutputXEdit, "Output position X", 0, kMaxPosition, true},
        {kOutputYEdit, "Output position Y", 0, kMaxPosition, true},
        {kFirstBoardEdit, "First scanning board number", 0, 255, true},
    };
    // The fields are checked in this order, and the first refusal stops the check, so only one
    // message is shown.
    for (const Field& field : fields) {
        QLineEdit* edit = Edit(field.id);
        // A disabled edit is not the user's to change.
        if (edit->isEnabled() &&
            !EditWithinRange(this, edit, field.name, field.low, field.high, field.emptyIsLeast))
            return false;
    }
    return true;
}

bool CDlgAdvanced_CabinetPositionSetting::SharesLanAFields() const {
    return m_nPort == 0 || (m_nPort == 1 && !TableValid());
}

int CDlgAdvanced_CabinetPositionSetting::SideLimit() const {
    return SharesLanAFields() ? kMaxBoardsPerSide : kMaxBoardsPerSideOfAByte;
}

bool CDlgAdvanced_CabinetPositionSetting::ApplyPositionTable() {
    auto& p = dlg_.m_Config.param;
    auto& pro = dlg_.m_Config.pro;
    const auto boards = [&pro](int port) {
        return pro.ScanningBoardRow_LanPort[static_cast<size_t>(port)] *
               pro.ScanningBoardColumn_LanPort[static_cast<size_t>(port)];
    };
    // With a valid table, each port's first board number follows from the ports before it. For
    // example, LanA 4x3 gives LanB 12, and LanB 2x2 then gives LanC 16. The stored byte wraps past
    // 255.
    if (TableValid()) {
        p.FirstScanningBordNumber = static_cast<uint8_t>(boards(0));
        p.FirstScanningBordNumber_LanPortC = static_cast<uint8_t>(p.FirstScanningBordNumber + boards(1));
        p.FirstScanningBordNumber_LanPortD = static_cast<uint8_t>(p.FirstScanningBordNumber_LanPortC + boards(2));
    } else {
        p.FirstScanningBordNumber = static_cast<uint8_t>(m_nFirstBoardNumber);
    }
    // Without a valid table only LanA has positions of its own.
    if (!TableValid() && m_nPort != 0) return true;

    const int base = PortBase();
    if (!FitsTables(base, m_nRows, m_nColumns)) {
        MessageBox(this, dlg_.m_language.GetStringTableText(kTooManyBoardsText), "", MB_OK);
        return false;
    }
    // Every cell is checked before any is stored, so that a refusal changes nothing.
    struct Entry {
        int n, k;
        CellValues values;
    };
    std::vector<Entry> entries;
    // Y must be below the sign height, doubled when Zoom is on. X must be below the sign width
    // times the display scale.
    const int maxY = p.SignHeight * (p.Zoom ? 2 : 1);
    for (int r = 1; r <= m_nRows; ++r) {
        for (int c = 1; c <= m_nColumns; ++c) {
            const CellValues values = ParseCellText(m_Grid->GetItemText(r, c));
            if (values.x >= p.SignWidth * m_nMultiple || values.y >= maxY) {
                MessageBox(this, dlg_.m_language.GetStringTableText(359), "", MB_OK);
                return false;
            }
            const int n = (r - 1) * m_nColumns + c - 1;
            // A manual order must be below the number of boards. The offending cell is focused and
            // shown before the message appears.
            if (m_nDirection == kManualOrder && values.order >= m_nRows * m_nColumns) {
                m_nFocusRow = r;
                m_nFocusCol = c;
                SelectFocusCell();
                ShowFocusCellValues();
                MessageBox(this, dlg_.m_language.GetStringTableText(554), "", MB_OK);
                return false;
            }
            const int k = m_nDirection == kManualOrder ? values.order : CabinetNumber(m_nDirection, m_nRows, m_nColumns, r, c);
            entries.push_back({n, k, values});
        }
    }
    // A manual order stores each cell's order by grid position. An automatic order stores it by
    // the board's running number. Either way, the position goes to the base plus that number.
    for (const Entry& entry : entries) {
        if (m_nDirection == kManualOrder)
            pro.ScanningBoardOrderCumstom[static_cast<size_t>(base + entry.n)] = entry.values.order;
        else
            dlg_.m_CabinetOrderTable[static_cast<size_t>(entry.k)] = entry.values.order;
        const size_t index = static_cast<size_t>(base + entry.k);
        // The X value is cut back by integer division. For example, with a scale of 4, 130 stores
        // 32 and shows again as 128.
        p.CabinetPosX[index] = static_cast<uint16_t>(entry.values.x / m_nMultiple);
        p.CabinetPosY[index] = entry.values.y;
    }
    return true;
}

bool CDlgAdvanced_CabinetPositionSetting::OnApply() {
    // Refused before anything is stored: a field never takes a number it cannot hold.
    if (!EditsValid()) return false;
    // The members are refreshed from the edits before the snapshot. A failed table therefore puts
    // back only the config, and the edits keep what the user typed.
    UpdateData(true);
    const ConfigRecord before = dlg_.m_Config;
    StorePortSettings();
    if (!ApplyPositionTable()) {
        dlg_.m_Config = before;
        return false;
    }
    // The caller hears the new board total only after both stores have succeeded.
    if (boardTotal_) boardTotal_(ScanningBoardTotal());
    UpdateData(false);
    return true;
}

void CDlgAdvanced_CabinetPositionSetting::OnOK() {
    if (OnApply()) accept();
}

// UpdateData picks up the newly chosen port index. LoadPortSettings then overwrites every member
// and cell from the config, so changes to the previous port that were not applied are lost.
void CDlgAdvanced_CabinetPositionSetting::OnPortChange() {
    UpdateData(true);
    LoadPortSettings(m_nPort);
}

void CDlgAdvanced_CabinetPositionSetting::OnBoardCountChange(int id) {
    if (!m_bInitialised) return;
    QLineEdit* edit = Edit(id);
    const bool rows = id == kRowsEdit;
    const int other = rows ? m_nColumns : m_nRows;
    // Within what the port's fields hold a side, and within the position tables with the
    // other side and the base.
    const int limit = other > 0 ? std::min(SideLimit(), (kTableSize - PortBase()) / other) : SideLimit();
    const int count = Number(edit);
    if (count > limit) {
        edit->setText(QString::number(limit));  // comes back as a change of its own
        return;
    }
    (rows ? m_nRows : m_nColumns) = count;
    // The old counts include the header, so each loop starts at the first new row or column. When
    // the grid shrinks, the loops do nothing.
    const int oldRows = m_Grid->GetRowCount();
    const int oldCols = m_Grid->GetColumnCount();
    m_Grid->SetRowCount(m_nRows + 1);
    m_Grid->SetColumnCount(m_nColumns + 1);
    for (int r = oldRows; r <= m_nRows; ++r) {
        m_Grid->SetRowHeight(r, kCellSize);
        m_Grid->SetItemText(r, 0, Utf8ToUtf16(std::to_string(r)));
    }
    for (int c = oldCols; c <= m_nColumns; ++c) {
        m_Grid->SetColumnWidth(c, kCellSize);
        m_Grid->SetItemText(0, c, Utf8ToUtf16(std::to_string(c)));
    }
    // All cells are renumbered and the focus is chosen again, because any change in size shifts
    // every board's number.
    NumberCabinets(m_nDirection);
    ShowFocusCellValues();
}

void CDlgAdvanced_CabinetPositionSetting::OnDirectionChange() {
    // The whole form is read, not just the direction, so the edits keep their current values
    // through the renumbering.
    UpdateData(true);
    NumberCabinets(m_nDirection);
    ShowFocusCellValues();
}

void CDlgAdvanced_CabinetPositionSetting::OnCellEditChange(int id) {
    if (!m_bInitialised) return;
    // The order runs up to the board count less one, or 0 with no boards. X allows the display
    // scale times 4095 because it is shown scaled. Y allows 4095.
    const int high = id == kCellOrderEdit ? std::max(0, m_nRows * m_nColumns - 1)
                     : id == kCellXEdit   ? m_nMultiple * kMaxPosition
                                          : kMaxPosition;
    const ClampedNumber number = ClampDlgItemInt(Edit(id), 0, high);
    if (!number.unchanged) return;  // the corrected text comes back as a change of its own
    (id == kCellOrderEdit ? m_nCellOrder : id == kCellXEdit ? m_nCellX : m_nCellY) = number.value;
    RebuildFocusCellText();
}

// Only notifications from the position grid are handled here; everything else goes to
// MessageWindow.
LRESULT CDlgAdvanced_CabinetPositionSetting::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && static_cast<int>(wParam) == kGridId) {
        const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
        // Board cells only: the headers hold no board. The arrow keys move the focus without
        // a click; the cell edits follow them too, or they would change a cell not shown.
        if ((nm->hdr.code == NM_CLICK || nm->hdr.code == LVN_ITEMCHANGED) && nm->iRow >= 1 && nm->iColumn >= 1) {
            m_nFocusRow = nm->iRow;
            m_nFocusCol = nm->iColumn;
            ShowFocusCellValues();
        }
        // A board cell edited, pasted or cleared in the grid keeps its three lines: other
        // text would put the board at 0, 0 with order 0 when the table is applied.
        if (nm->hdr.code == LVN_ENDLABELEDITW && nm->iRow >= 1 && nm->iColumn >= 1) {
            const std::u16string text = m_Grid->GetItemText(nm->iRow, nm->iColumn);
            const CellValues values = ParseCellText(text);
            // Text that does not rebuild exactly from the numbers parsed out of it returns -1.
            // Text that does is kept, and the cell edits are refreshed when that cell holds the
            // focus.
            if (text != CellText(values.order, values.x, values.y)) return -1;
            if (nm->iRow == m_nFocusRow && nm->iColumn == m_nFocusCol) ShowFocusCellValues();
        }
        return 0;
    }
    return MessageWindow::WndProc(message, wParam, lParam);
}

}  // namespace configtool
