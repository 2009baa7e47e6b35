#pragma once
#include <QDialog>
#include <cstdint>
#include <vector>

#include "signsoft/shell/sign_job_run.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QStackedWidget;
class QTimeEdit;

// "Sign Brightness": how the sign sets its LED brightness, kept under \Config for the
// maintenance job that sends it (13, or 15 for a sign with scan boards). Levels show in
// cd/m² against the sign's maximum brightness (send job 6); the sign's brightness record
// (send job 5) tells whether it has scan boards, which have a page of their own.
class TSignBrightnessDlg : public QDialog {
public:
    // The shortest record that holds every byte read from it.
    static constexpr size_t kRecordSize = 155;

    explicit TSignBrightnessDlg(TRunSignJob runJob, QWidget* parent = nullptr);

    // Defaults, the sign's maximum and record, the stored values; shows the dialog and on
    // OK stores every value. True on OK.
    bool Execute();
    // Reads the sign's brightness record (job 5) and shows what it says (ApplyRecord).
    // False when the sign could not be read.
    bool Refresh();
    // With a record (at least kRecordSize bytes) the scan-board page with the sign's
    // maximum (bytes 144 and 145) and its mode (byte 146, else bit 7 of byte 31);
    // otherwise the standard page.
    void ApplyRecord(const std::vector<uint8_t>& record, bool read);
    void SetDefaults();
    void ReadSettings();
    void WriteSettings() const;
    // The group boxes of the standard page's mode.
    void ApplyMode();
    void UpdateLabels();
    // The scan-board page was showing when the dialog opened (job 15 instead of 13).
    bool ScanBoards() const { return scanBoards_; }

    // cd/m² of a percentage item ("1%", "5%" ... "100%") at the maximum max.
    static int64_t ItemLevel(int item, uint32_t max);
    // cd/m² of a standard track bar (percent) and of a scan-board one (0 to 255).
    static int64_t PercentLevel(int position, uint32_t max);
    static int64_t ScanLevel(int position, uint32_t max);

    // The sign's maximum brightness (1,000 until read) and its scan boards' maximum.
    uint32_t MaxBrightness = 1000;
    uint32_t SignMaxBrightness = 0;

    // Shown when the sign's maximum or record could not be read.
    QLabel* lbNotRead;
    // Names the one sign of a target group that the settings go to.
    QLabel* lbTargetSign;
    QStackedWidget* Notebook1;
    // Standard signs.
    QComboBox* cbBrightnessMode;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QGroupBox* GroupBox4;
    QComboBox* cbManualValue;
    QLabel* LbManual;
    QCheckBox* ckSchedule[4];
    QTimeEdit* dtpStart[4];
    QTimeEdit* dtpEnd[4];
    QComboBox* cbScheduleValue[4];
    QLabel* LbSchedule[4];
    QComboBox* cbSensitivity;
    QComboBox* cbSensitivity1;
    // TrackBar8 to TrackBar13 and DateTimePicker5 to DateTimePicker8 (index = number).
    QSlider* TrackBar[14] = {};
    QLabel* LbTrackBar[14] = {};
    QTimeEdit* DateTimePicker[9] = {};
    // Scan boards: TrackBar1 to TrackBar7 and DateTimePicker1 to DateTimePicker4.
    QLabel* LbSignBrightness;
    QComboBox* cbAdjustMode;
    QStackedWidget* Notebook2;
    QLabel* LbWarning;

    // OK: a time typed into a picker that it does not take is refused, naming its range.
    void accept() override;

private:
    QComboBox* PercentBox(QWidget* parent);
    QSlider* NewTrackBar(int number, int maximum, QWidget* parent);
    QTimeEdit* NewTimePicker(QWidget* parent);
    // A minimum track bar never above its maximum.
    void PairTrackBars(int minimum, int maximum);
    // The two timed ranges cover the day: a picker's time goes to its partner.
    void PairPickers(int a, int b);

    TRunSignJob runJob_;
    bool scanBoards_ = false;
    bool built_ = false;
};
