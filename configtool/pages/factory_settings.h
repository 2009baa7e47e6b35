#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QLineEdit;

namespace configtool {

class CDlgBasicSetting;
class MainDialogState;

// The "Cabinet Basic Parameters" dialog (template 161) of the OtherSettings page: the
// cabinet's factory data (order number, brightness limits, sensor counts, LED peak currents,
// module and cabinet sizes, the alarm voltages and fan speeds of the four cabinet types, the
// anti-dust alarm pressure, the brightness sensor levels and a few card options). OK stores
// them in the record; the caller sends them.
class CDialogFactorySettings : public QDialog {
public:
    static constexpr int kTemplateId = 161;
    static constexpr int kTypeCombo = 1370;
    static constexpr int kAllSameCheck = 1369;
    static constexpr std::array<int, 8> kVoltageEdits{1262, 1263, 1264, 1265, 1266, 1267, 1268, 1269};
    static constexpr std::array<int, 8> kFanEdits{1270, 1271, 1272, 1273, 1274, 1275, 1276, 1277};
    // Where each cabinet type's voltage table starts in the 64-byte block (the fan table
    // lies 32 bytes further): type 1 right bottom, 2 right top, 3 left top, 4 left bottom.
    static constexpr std::array<int, 4> kTypeOffsets{0, 8, 24, 16};
    static constexpr int kFanOffset = 32;

    // basic: the basic page, which keeps the blue limits and stores its own fields on OK
    // (nullptr: none).
    CDialogFactorySettings(MainDialogState& dlg, CDlgBasicSetting* basic, QWidget* parent = nullptr);

    // Controls to members (true) or members to controls (false).
    void UpdateData(bool saveAndValidate);
    // The selected type's voltages, fan speeds and cabinet size.
    void ShowCabinetType();

    void OnTypeChange();
    void OnAllSame();
    void OnVoltageEdit(int channel);
    void OnFanEdit(int channel);
    void OnCabinetSizeEdit(bool width);
    // The levels and the anti-dust pressure are kept in range as they are typed.
    void OnClampedEdit(int id);
    // Refuses (message, focus) the first field whose text its record field cannot hold;
    // nothing is stored until all can be.
    bool EditsValid();
    // The same for the voltages and fan speeds of the shown cabinet type, before another
    // type replaces them and before OK.
    bool ShownCabinetTypeValid();
    void OnOK();

    std::string m_strOrderNumber = "RT_20110403_K12";
    int m_nMaxBrightness = 5000;
    int m_nFactoryRed = 0;
    int m_nFactoryGreen = 0;
    std::array<int, 3> m_nRowValue{};  // rows 0, 31, 32
    std::array<int, 3> m_nRowRed{};
    std::array<int, 3> m_nRowGreen{};
    std::array<int, 4> m_nBlue{};      // the four (B) values: factory, 31, 0, 32
    int m_nTempSensors = 2;
    int m_nBrightSensors = 3;
    std::array<int, 3> m_nPeakCurrent{};  // red, green, blue
    int m_nModuleWidth = 16;
    int m_nModuleHeight = 16;
    int m_nCabinetRow = 0;
    int m_nCabinetColumn = 0;
    int m_nCabinetWidth = 128;
    int m_nCabinetHeight = 128;
    int m_nEmptyLevel = 2;
    int m_nFullLevel = 128;
    int m_nAntiDust = 0;
    int m_nCabinetType = 0;
    int m_bAllSame = 0;
    int m_nPerPixelTest = 0;
    int m_nPhotocell = 0;
    int m_nCardNumber = 1;
    int m_nSamplingSpeed = 0;
    // The record's eight rating tables in record order.
    std::array<uint8_t, 64> m_Tables{};
    // Width and height per cabinet type; kept in the dialog only.
    std::array<std::array<uint16_t, 2>, 4> m_TypeSize{};

private:
    QLineEdit* Edit(int id) const;
    // The types a change of the selected type reaches: all four while "All cabinet is the
    // same" is checked.
    std::array<bool, 4> TypesToChange() const;

    MainDialogState& dlg_;
    CDlgBasicSetting* basic_;
    bool m_bInitialised = false;
};

}  // namespace configtool
