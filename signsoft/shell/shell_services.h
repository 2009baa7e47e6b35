#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/color.h"
#include "signsoft/editors/document_form.h"

class QWidget;

// What a maintenance job is asked to do (the job fields of the sign operation).
struct TMaintenanceRequest {
    int JobType = 0;
    int BaudRate = 0;  // job 2
    // Job 1: the install dialog's choices.
    bool FormatDisk = false;
    bool UpdateOS = false;
    bool UpdateFonts = false;
    std::string FirmwareFile;
    bool BootLoader = false;
    // Job 14: the track bar position chosen; stored once the sign took it.
    int TemperatureOffset = -1;
};

// Maintenance job types the main window starts itself.
enum TMaintenanceJob {
    mjConfiguration = 0,
    mjInstallOS = 1,
    mjChangeBaudRate = 2,
    mjClearMemory = 3,
    mjPowerOn = 4,
    mjPowerOff = 5,
    mjRestart = 6,
    mjBrightness = 13,
    mjTemperatureOffset = 14,
    mjScanBrightness = 15
};

// A sign dialog that leads to a maintenance job: shown modally, true on OK, with the
// job's fields set in request.
using TSignJobDialog = std::function<bool(QWidget* owner, TMaintenanceRequest& request)>;
// A dialog that is only shown.
using TShowDialog = std::function<void(QWidget* owner)>;

// The windows and jobs of the program that the main window opens and starts. Each part of
// the program fills in what it provides; a menu item or tool whose service is missing is
// disabled, and start-up skips what it would create. Tests fill them with stand-ins.
struct TShellServices {
    // Makes the long-lived windows of the other parts (the progress window, the address
    // book) once the main window exists.
    std::function<void(QWidget* main)> CreateForms;

    // Document windows.
    TDocumentFactory TextForm;
    TDocumentFactory ImageForm;
    TDocumentFactory ScheduleForm;

    // Comm menu dialogs.
    TShowDialog SignInfoDialog;
    TShowDialog SnapshotDialog;
    TShowDialog FileManager;
    TShowDialog TelvixDialog;
    TSignJobDialog SignConfigDialog;
    TSignJobDialog BrightnessDialog;  // sets JobType 13, or 15 for scan boards
    TSignJobDialog TemperatureOffsetDialog;
    TSignJobDialog InstallOSDialog;
    // The clock dialog of Adjust Time; true when the user confirmed.
    std::function<bool(QWidget* owner)> ClockDialog;
    // The communication settings dialog: plain, dialling (number, possibly empty) or
    // hanging up.
    enum TCommMode { cmSetup, cmDial, cmHangUp };
    std::function<void(QWidget* owner, TCommMode mode, const std::string& number)> CommDialog;

    // Jobs, each shown with the progress window until it ends. A send job's document is
    // null for Adjust Time without a document.
    std::function<void(QWidget* owner, int jobType, TDocumentForm* document)> SendJob;
    std::function<void(QWidget* owner, const TMaintenanceRequest& request)> MaintenanceJob;

    // The modem call: whether one is up and since when (floating-point date).
    std::function<bool()> ModemConnected;
    std::function<double()> ModemConnectedTime;
    // The clock of the modem status (floating-point date).
    std::function<double()> Now;

    // The colour picker of a sign colour type (type 8: the system colour dialog, whose
    // custom colours customColors holds and takes back). True when confirmed.
    std::function<bool(int colorType, QWidget* owner, platform::COLORREF& color,
                       std::vector<platform::COLORREF>* customColors)>
        PickColor;
};
