#pragma once
#include <QDialog>

#include "signsoft/text/qv_live_fields.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// Builds the format of a sensor field (temperature, humidity, dew point, speed) with a
// preview of a sample reading. The text window inserts Format after OK.
class TInsertTempDlg : public QDialog {
public:
    explicit TInsertTempDlg(QWidget* owner = nullptr);

    // Restores the last choices from the registry, shows the dialog modally and, on OK,
    // stores them; true on OK.
    bool Execute();
    void LoadSettings();
    void SaveSettings() const;

    // The unit's visibility and "Display Unit" by the sensor type, then FormatChange.
    void SensorTypeChange();
    // Format from the controls, and the preview.
    void FormatChange();

    // The unit radio button checked (0 Celsius, 1 Fahrenheit, 2 Kelvin).
    int UnitIndex() const;
    void SetUnitIndex(int index);

    TQVTempFormat Format;

    QComboBox* cbSensorType;
    QComboBox* cbPrecision;
    QGroupBox* rgTempUnit;
    QButtonGroup* TempUnits;
    QCheckBox* chkDisplayUnit;
    QLabel* pnPreview;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
