#pragma once
#include <QDialog>
#include <string>

#include "signsoft/shell/shell_services.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;

// "Sign Config": the configuration the program writes into a sign (address, group, size,
// colour type, maximal brightness, the message-control and display-board settings,
// automatic power on, daylight saving time and what the sign shows at start). It edits the
// values of the sub-key \Config only; maintenance job 0 turns them into the sign's "$CFG$".
// Made for each use.
class TSignConfigDlg : public QDialog {
public:
    explicit TSignConfigDlg(QWidget* parent = nullptr);

    // Fills the controls from \Config, shows the dialog and, on OK with every value in
    // order, writes them. True when the values were stored; a bad value is reported
    // (caption "Error") and nothing is written.
    bool Execute();

    // The parts of Execute: the stored values into the controls, each on its own (a missing
    // one keeps the control's default), then the pages and rules the product level and the
    // values ask for; the check of every value before anything is written (false with the
    // reason); and the values into \Config in their order.
    void LoadFromRegistry();
    void PrepareToShow();
    bool CheckValues(std::string& error) const;
    bool StoreToRegistry(std::string& error);

    // "Defaults": the factory values, then the stored sign size and brightness.
    void DefaultsClick();

    // Control rules.
    void EDVTraditionClick();
    void TextASizeExit();
    void VarASizeExit();
    void MCSTimeoutExit();
    void SignAddressExit();
    void SignGroupExit();
    void ChangeBoardSettingsClick();
    void BrightValueClick();
    void EnableScheduleAutoOnClick();
    void EnableDSTClick();
    // A preset chosen: its dates for the current year fill the four pickers.
    void DSTTypeChange();
    // A DST date changed by hand: no preset applies any more.
    void DSTDateChange();
    void ConfigurationChange();

    // The DST start and end the pickers show (date of the date picker + time of the time
    // picker), and setting them.
    double DSTStart() const;
    double DSTEnd() const;
    void SetDSTStart(double dateTime);
    void SetDSTEnd(double dateTime);

    QTabWidget* PageControl1;
    QWidget* tsGeneral;
    QWidget* tsMCS;
    QWidget* tsDisplayBoard;
    QWidget* tsAutoOnOff;
    QWidget* tsDateTime;
    QWidget* tsOthers;

    // "General"
    QLineEdit* edSignAddress;
    QLineEdit* edSignGroup;
    QLineEdit* edSignWidth;
    QLineEdit* edSignHeight;
    QComboBox* cbColorType;
    QCheckBox* cbBrightValue;
    QLineEdit* edBrightValue;
    // "MCS"
    QComboBox* cbTextASize;
    QComboBox* cbVarASize;
    QLineEdit* edMCSTimeout;
    QCheckBox* chkEDVTradition;
    QCheckBox* chkMCSQuickMode;
    QLineEdit* edRunOnPowerUp;
    QComboBox* cbChecksum;
    QComboBox* cbChecksumMode;
    // "Display Board"
    QCheckBox* chkChangeBoardSettings;
    QComboBox* cbConfiguration;
    QLabel* IgConfigurationA;
    QLabel* IgConfigurationB;
    QLabel* labProductSN;
    QLineEdit* edProductSN;
    QWidget* pnHiddenBoard;  // the board options that stay hidden
    QCheckBox* chkENInverted;
    QCheckBox* chkRGBInverted;
    QCheckBox* chkOutdoor;
    QCheckBox* chkEnableLEN;
    QCheckBox* chkDI40FullLines;
    QCheckBox* chkMaxCompatibility;
    QComboBox* cbScanMode;
    QComboBox* cbMaxENDuty;
    // "Auto ON/OFF"
    QCheckBox* chkEnableScheduleAutoOn;
    QTimeEdit* dtpStartTime;
    QTimeEdit* dtpStopTime;
    QCheckBox* cbScheduleOnWeek[7];  // cbScheduleOnWeekSun ... cbScheduleOnWeekSat
    // "Date && Time"
    QCheckBox* chkEnableDST;
    QGroupBox* gbDSTSchedule;
    QComboBox* cbDSTType;
    QDateEdit* dtpDSTStartDate;
    QTimeEdit* dtpDSTStartTime;
    QDateEdit* dtpDSTEndDate;
    QTimeEdit* dtpDSTEndTime;
    // "Others"
    QCheckBox* ckShowBaud;
    QCheckBox* ckShowAddress;
    QCheckBox* ckShowGroup;
    QCheckBox* ckShowSize;
    QCheckBox* chkDisSysBeep;
    QCheckBox* chkNoSaveContent;
    QCheckBox* chkENNoCommsWarning;
    QCheckBox* chkENModeminitstring;
    QCheckBox* chkENPowerondelay;

    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* DefaultsButton;
    // Names the one sign of a target group that the configuration goes to.
    QLabel* lbTargetSign;

    static constexpr int kMaxAddress = 255;
    static constexpr int kMaxSignSize = 32767;
    static constexpr int kMaxTimeout = 32767;

protected:
    // OK (result 1): a time or date typed into a picker that it does not take is refused,
    // naming its range.
    void done(int result) override;

private:
    // The "Show On Startup" boxes as the stored bits (bit set: box not checked) and back.
    int ShowOnStartupBits() const;
    void SetShowOnStartupBits(int bits);
    int WeekBits() const;
    void SetWeekBits(int bits);
    void SetColorTypeCode(int code);

    bool showHiddens_ = false;
    // While the program fills the DST pickers, their changes are not the user's.
    bool fillingDates_ = false;
};

// The Sign Config item's dialog: shows TSignConfigDlg; true when its values were stored
// (the main window then starts maintenance job 0).
bool ExecuteSignConfigDlg(QWidget* owner, TMaintenanceRequest& request);
