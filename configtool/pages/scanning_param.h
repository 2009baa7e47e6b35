#pragma once
#include <QWidget>
#include <array>
#include <vector>

class QComboBox;
class QLineEdit;

namespace configtool {

class MainDialogState;

// What the scanning parameters page asks of the pages around it; the advanced container
// provides it.
class ScanningParamNeighbours {
public:
    virtual ~ScanningParamNeighbours() = default;
    // The change rule of the settings pages with the container's base and extended sends:
    // sent at once, or marked pending while a transaction runs.
    virtual void SendChange() = 0;
    // The basic page's Virtual Pixel box.
    virtual bool VirtualPixelOn() const = 0;
    // The basic page loads its controls from the record.
    virtual void ReloadBasicPage() = 0;
    // The OtherSettings page's scanning-range and display-position multiples (combos 5210 and
    // 5212): locked (disabled, 0 in the page) or free again (enabled, values kept).
    virtual void LockPositionMultiples(bool locked) = 0;
    // The OtherSettings page's "Line scanning increase" (check 5244): allowed (enabled), or not
    // (disabled, unchecked and 0 in the page).
    virtual void AllowLineScanningIncrease(bool allowed) = 0;
};

// The ScanningParams page (template 168) of the advanced settings: the scanning fields of the
// record (range, modes, driver chip, output rows, return, dot clock, reverse switches, colour
// mapping, low-brightness compensation, scanning type, display unit, redundancy length) and
// the cabinet rotation group it shares with its More dialog. A change goes to the card by the
// change rule of the pages; the rotation group writes the base block at once. Its buttons open
// the More dialog and the scan mapping, redundancy and depict mapping editors, moving their
// tables between the card and the main dialog.
class CDlgAdvanced_ScanningParam : public QWidget {
public:
    static constexpr int kTemplateId = 168;
    // Buttons.
    static constexpr int kMoreButton = 1374;
    static constexpr int kScanMappingButton = 1375;
    static constexpr int kRedundancyButton = 1376;
    static constexpr int kDepictButton = 1382;
    // The check boxes of the reverse switches, in record order (4602-4613).
    static constexpr int kScanningRangeEdit = 4615;
    static constexpr int kRedundancyLengthEdit = 1454;
    static constexpr int kScanningRangeMax = 4096;
    // Where the tables lie in the image.
    static constexpr int kRedundancyStart = 1248;
    static constexpr int kRedundancySize = 32;
    static constexpr int kScanMappingStart = 1280;
    static constexpr int kScanMappingSize = 256;
    // The depict table's entry count is one byte.
    static constexpr int kMaxDepictPoints = 255;
    // Status text of a display unit with more depict points than the count can hold.
    static constexpr int kDepictTooLargeText = 700;

    explicit CDlgAdvanced_ScanningParam(MainDialogState& dlg, QWidget* parent = nullptr);
    ~CDlgAdvanced_ScanningParam() override;

    void SetNeighbours(ScanningParamNeighbours* neighbours) { neighbours_ = neighbours; }

    // Record to members and controls; the driver-chip rule follows.
    void LoadFromConfig();
    // Controls to members, members to record.
    void SaveToConfig();
    // Refills the localised combo boxes and shows the members again.
    void FillComboBoxes();
    // Controls to members (true) or members to controls (false, without running a handler).
    void UpdateData(bool saveAndValidate);

    int ScanningPixelMode() const { return m_nPixelMode; }
    // True while the pixel-mode handler sends: the container's base send then applies the
    // basic page's virtual-pixel size fix-up.
    bool PixelModeSending() const { return m_bPixelModeSend; }
    // A virtual pixel mode (1, 3) with the basic page's Virtual Pixel box on locks the two
    // multiples of the OtherSettings page at 0; any other combination frees them.
    void UpdatePixelTypeControls();
    // The MY9868 driver chip rules out "Line scanning increase".
    void ApplyDriverChipRule();

    // Handlers.
    void OnComboChange(int id);
    void OnCheck(int id);
    void OnScanningRange();
    void OnRedundancyLength();
    void OnRotationCheck(int id);
    void OnRotationEdit(int id);
    void OnRotationCombo();
    void OnMoreParameters();
    void OnScanMappingTable();
    void OnRedundancyTable();
    void OnDepictTable();

    // One member per control (combo index, check state or number).
    int m_nScanningRange = 1;
    int m_nAsynchronous = 0;
    int m_nScanCounting = 0;
    int m_nScanMode = 0;
    int m_nPixelMode = 0;
    int m_nGrayMode = 0;
    int m_nLineDirection = 0;
    int m_nDriverChip = 0;
    int m_nOutputRow = 0;
    int m_nReturnDirection = 0;
    int m_nReturnPixel = 0;
    int m_nDotClock = 0;
    int m_nDutyCycle = 0;
    int m_nBadDetection = 0;
    std::array<int, 3> m_nMapping{};        // red, green, blue
    std::array<int, 3> m_nLowBright{};      // red, green, blue
    int m_nScanType = 0;
    int m_nUnitWidth = 1;
    int m_nUnitHeight = 1;
    int m_nRedundancyLength = 0;
    int m_bBrightness = 0;
    int m_bDataReverse = 0;
    std::array<int, 4> m_bPixelReverse{};  // 16, 8, 4, 2
    std::array<int, 4> m_bRowReverse{};
    std::array<int, 4> m_bKouReverse{};
    int m_b32RowReverse = 0;
    int m_bPwmGamma = 0;
    int m_nCabinetWidth = 0;
    int m_nCabinetHeight = 0;
    int m_nAdjustSource = 0;
    int m_nAdjustThreshold = 0;

private:
    struct ComboBinding {
        int id;
        int* member;
    };
    struct CheckBinding {
        int id;
        int* member;
    };
    std::vector<ComboBinding> Combos();
    std::vector<CheckBinding> Checks();
    int* ComboMember(int id);
    int* CheckMember(int id);
    void CreateControls();
    void ConnectControls();
    QComboBox* Combo(int id) const;
    QLineEdit* Edit(int id) const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool on);
    // The steps around the change rule of a control.
    void BeforeChange(int id);
    void AfterChange(int id);
    void SendChange();
    // The module identification after a change of the module's scanning values.
    void IdentifyModule();
    void ReloadBasicPage();
    // The page's rotation-group members from the record.
    void LoadRotationGroup();
    // Guarded start and end of a table button's transaction; false when one runs.
    bool BeginTableTransaction(int button);
    void EndTableTransaction(int button);

    MainDialogState& dlg_;
    ScanningParamNeighbours* neighbours_ = nullptr;
    bool m_bPixelModeSend = false;
};

}  // namespace configtool
