#include "signsoft/shell/job_runner.h"

#include <exception>
#include <memory>

#include "platform/ui/dialog_hook.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/jobs/install_thread.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/jobs/progress_form.h"
#include "signsoft/jobs/send_document.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/install_os_dlg.h"
#include "signsoft/shell/comm_forms.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/sign_config_dlg.h"
#include "signsoft/shell/sign_dialog_services.h"
#include "signsoft/shell/sign_temperature_offset_dlg.h"

namespace {

// Hands the job to the window, starts it and shows the window until the job ended. False
// when the job could not start or the user cancelled it.
bool RunBehind(TProgressForm& progress, TSignJob& job) {
    progress.SetWorker(&job);
    // The window never keeps a job that is gone, however this ends.
    TScopeExit letGo([&] {
        if (progress.Worker() == &job) progress.SetWorker(nullptr);
    });
    job.SetWindow(&progress);
    if (!job.Start()) {
        progress.SetWorker(nullptr);
        platform::MessageBox(progress.parentWidget(), "The job could not be started.", "Error",
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    return progress.Execute();
}

}  // namespace

TProgressForm* TJobRunner::ProgressForm(QWidget* owner) {
    if (!progress_) progress_ = new TProgressForm(owner);
    return progress_;
}

void TJobRunner::RunSend(QWidget* owner, int jobType, TDocumentForm* document) {
    auto* sendable = dynamic_cast<TSendDocument*>(document);
    if (jobType != TCommThread::jtAdjustTime && !sendable) return;
    TCommThread job;
    job.JobType = jobType;
    job.Document = sendable;
    job.ConvertBmpToPng = ConvertBmpToPng;
    RunBehind(*ProgressForm(owner), job);
}

void TJobRunner::RunMaintenance(QWidget* owner, const TMaintenanceRequest& request) {
    TInstallThread job;
    job.JobType = request.JobType;
    job.BaudRate = request.BaudRate;
    job.ProductLevel = ProductLevel;
    job.ConfigColourType = ConfigColourType;
    job.FormatDisk = request.FormatDisk;
    job.UpdateOS = request.UpdateOS;
    job.UpdateFonts = request.UpdateFonts;
    job.FirmwareFile = request.FirmwareFile;
    job.BootLoader = request.BootLoader;
    job.ConfigIniPath = ConfigIniPath();
    job.TemperatureOffset = request.TemperatureOffset;
    const bool waited = RunBehind(*ProgressForm(owner), job);
    if (request.JobType != mjTemperatureOffset || request.TemperatureOffset < 0) return;
    // A cancelled job may still be on its way out: what the sign took is known at its end.
    job.WaitFor(std::chrono::hours(24));
    if (job.EndedWell())
        StoreTemperatureOffset(owner, request.TemperatureOffset);
    else if (!waited)
        platform::MessageBox(owner, "The temperature offset was not sent: the sign keeps its offset.",
                             "Sign Temperature Offset", platform::MB_OK | platform::MB_ICONWARNING);
}

void TJobRunner::RunJob(QWidget* owner, TSignJob& job) {
    RunBehind(*ProgressForm(owner), job);
    // A cancelled job may still be on its way out.
    job.WaitFor(std::chrono::hours(24));
}

void TJobRunner::Provide(TShellServices& services) {
    services.SendJob = [this](QWidget* owner, int jobType, TDocumentForm* document) {
        RunSend(owner, jobType, document);
    };
    services.MaintenanceJob = [this](QWidget* owner, const TMaintenanceRequest& request) {
        RunMaintenance(owner, request);
    };
    services.ModemConnected = [] { return ModemConnected.load(); };
    services.ModemConnectedTime = [] { return ModemConnectedTime.load(); };
}

TShellServices ProgramServices() {
    static TJobRunner runner;
    TShellServices services;
    runner.Provide(services);
    services.PickColor = [](int colorType, QWidget* owner, platform::COLORREF& color,
                            std::vector<platform::COLORREF>* customColors) {
        return ExecuteColorPicker(colorType, owner, color, customColors);
    };
    services.TextForm = MakeTextDocument;
    services.ImageForm = MakeImageDocument;
    services.ScheduleForm = MakeScheduleDocument;
    services.SignConfigDialog = ExecuteSignConfigDlg;
    services.InstallOSDialog = ExecuteInstallOSDlg;
    static TCommForms commForms;
    commForms.Provide(services);
    services.CreateForms = [](QWidget* main) {
        // The address book window loads the book (and says when it can not).
        commForms.AddressForm(main);
        runner.ProgressForm(main);
        new TRdfPreviewForm(main);  // the schedule windows' large preview; it goes with the main window
        // The GPRS settings may start the server, which the communication settings watch.
        commForms.SetupGPRSDlg(main);
        commForms.SetupCommDlg(main);
    };
    ProvideSignDialogs(services, runner);
    return services;
}
