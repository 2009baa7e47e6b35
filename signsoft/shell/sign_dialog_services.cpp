/*
 * Hooks the sign dialogs into the shell's service callbacks. Most services build their dialog on
 * the stack, give it a job runner bound to the owner window and run it modally. The brightness and
 * temperature offset services also turn the user's choice into the maintenance request. The file
 * manager is different: one form is kept in a shared QPointer and reused. It is made either at
 * start-up by the extended CreateForms or by the first FileManager call, and made again once Qt
 * has deleted it.
 */
#include "signsoft/shell/sign_dialog_services.h"

#include <QPointer>
#include <memory>

#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/shell/adjtime_dlg.h"
#include "signsoft/shell/fileman_form.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/sign_brightness_dlg.h"
#include "signsoft/shell/sign_info_dlg.h"
#include "signsoft/shell/sign_picture_dlg.h"
#include "signsoft/shell/sign_temperature_offset_dlg.h"

void ProvideSignDialogs(TShellServices& services, TJobRunner& runner) {
    // A dialog's jobs run behind the progress window of the main window (owner).
    auto jobsOf = [&runner](QWidget* owner) {
        // The runner is captured by reference, so it must outlive every service made here.
        return TRunSignJob([&runner, owner](TSignJob& job) { runner.RunJob(owner, job); });
    };
    services.SignInfoDialog = [jobsOf](QWidget* owner) {
        TSignInfoDlg dialog(jobsOf(owner), owner);
        dialog.Execute();
    };
    services.SnapshotDialog = [jobsOf](QWidget* owner) {
        TSignPictureDlg dialog(jobsOf(owner), owner);
        dialog.Execute();
    };
    services.BrightnessDialog = [jobsOf](QWidget* owner, TMaintenanceRequest& request) {
        TSignBrightnessDlg dialog(jobsOf(owner), owner);
        if (!dialog.Execute()) return false;
        request.JobType = dialog.ScanBoards() ? mjScanBrightness : mjBrightness;
        return true;
    };
    services.TemperatureOffsetDialog = [](QWidget* owner, TMaintenanceRequest& request) {
        TSignTemperatureOffsetDlg dialog(owner);
        if (!dialog.Execute()) return false;
        request.JobType = mjTemperatureOffset;
        request.TemperatureOffset = dialog.Position();
        return true;
    };
    services.ClockDialog = [](QWidget* owner) {
        // The owner counts as the main form only when it is a TMainFormHooks. Any other owner, or
        // null, falls back to the locale read from the settings.
        const auto* main = dynamic_cast<const TMainFormHooks*>(owner);
        TAdjtimeDlg dialog(main ? main->DefaultLocale : ReadDefaultLocale(), owner);
        return dialog.Execute();
    };

    // The file manager lives from start-up on and is shown again on each use.
    auto fileman = std::make_shared<QPointer<TFilemanForm>>();
    auto make = [jobsOf, fileman](QWidget* main) {
        if (!*fileman) *fileman = new TFilemanForm(jobsOf(main), main);
        return fileman->data();
    };
    services.FileManager = [make](QWidget* owner) { make(owner)->Execute(); };
    // The previous CreateForms is captured by value and called first, so the forms of other
    // services are still made.
    services.CreateForms = [others = services.CreateForms, make](QWidget* main) {
        if (others) others(main);
        make(main);
    };
}
