#pragma once
#include <QDialog>
#include <array>
#include <optional>

class QLineEdit;

namespace configtool {

class MainDialogState;

// The cabinet rotation group that the scanning parameters page and its More dialog share:
// each control writes its one record field and the base block at once.
namespace rotation_group {
constexpr int kMirror = 1439;         // ScanningBoardMirrorHorz
constexpr int kClockwise90 = 1440;    // ScanningBoardClockwise90Degree
constexpr int kDm5958 = 1445;         // DM5958RowControl
constexpr int kCabinetWidth = 1443;   // CabinetWidth, 1..4096
constexpr int kCabinetHeight = 1444;  // CabinetHeight, 1..4096
constexpr int kAdjustSource = 1446;   // AdustBrightSetDataSource
constexpr int kThreshold = 1448;      // AdjustBrightThresholdDataSource, 0..255
constexpr std::array<int, 7> kControls{kMirror, kClockwise90, kDm5958, kCabinetWidth, kCabinetHeight, kAdjustSource,
                                       kThreshold};

// The record field of the control takes value; then the base block goes to the card at once
// (or, while a transaction runs, with the next write).
void StoreAndWrite(MainDialogState& dlg, int controlId, int value);
// The value the record holds for the control.
int RecordValue(const MainDialogState& dlg, int controlId);
}  // namespace rotation_group

// The "More scanning parameters" dialog (template 194) of the scanning parameters page: the
// scanning boards' port layout (port position changeable, the horizontal port multiple and a
// vertical and a horizontal offset for each of 20 port groups) and the cabinet rotation group.
// Every change writes the base block to the card at once; OK copies the whole dialog into the
// record once more, and Cancel undoes nothing.
class CDlgAdvanced_ScanningParamEx : public QDialog {
public:
    static constexpr int kTemplateId = 194;
    struct PortGroup {
        int vertical;
        int horizontal;
    };
    // The offset combos of groups 1 to 20.
    static constexpr std::array<PortGroup, 20> kPortGroups{{{1370, 1371}, {1372, 1407}, {1373, 1409}, {1374, 1411},
                                                            {1375, 1413}, {1376, 1415}, {1377, 1417}, {1378, 1419},
                                                            {1379, 1421}, {1380, 1423}, {1381, 1425}, {1382, 1427},
                                                            {1383, 1429}, {1401, 1431}, {1403, 1433}, {1405, 1435},
                                                            {1470, 1472}, {1475, 1477}, {1480, 1482}, {1485, 1487}}};
    static constexpr int kPortChangeable = 1385;
    static constexpr int kPortMultiple = 1437;

    explicit CDlgAdvanced_ScanningParamEx(MainDialogState& dlg, QWidget* parent = nullptr);

    // Controls to members (true) or members to controls (false, without running a handler).
    // A combo without a selection and an edit without a number leave their member.
    void UpdateData(bool saveAndValidate);

    void OnPortChangeable();
    void OnPortMultiple();
    // Offset combo of group (0-19).
    void OnOffset(int group, bool vertical);
    void OnRotationCheck(int id);
    void OnAdjustSource();
    // Cabinet width or height (1..4096) and threshold (0..255): a value out of range is refused
    // with a message and the edit shows its previous number again.
    void OnRangeEdit(int id);
    void OnOK();

    int m_nPortMultiple = 0;
    std::array<int, 20> m_nOffsetVert{};
    std::array<int, 20> m_nOffsetHorz{};
    int m_nCabinetWidth = 0;
    int m_nCabinetHeight = 0;
    int m_nAdjustSource = 0;
    int m_nAdjustThreshold = 0;

private:
    struct RangeEdit {
        int id;
        int* member;
        int low, high;
        int message;
    };
    std::array<RangeEdit, 3> RangeEdits();
    // Whether the edit's number is within its range; if not, the message, the previous value
    // back in the edit and its text selected.
    bool CheckRange(const RangeEdit& edit, int previous);
    bool IsChecked(int id) const;
    std::optional<int> EditNumber(int id) const;

    MainDialogState& dlg_;
};

}  // namespace configtool
