/*
 * Creates the communication windows on first request and hands two of them to the shell's services
 * as callbacks. Each getter keeps its window in a QPointer, so a window that has been destroyed is
 * made anew on the next call. The owner passed in only matters at that creation.
 */
#include "signsoft/shell/comm_forms.h"

#include "signsoft/jobs/address_form.h"
#include "signsoft/shell/setup_comm_dlg.h"
#include "signsoft/shell/setup_gprs_dlg.h"
#include "signsoft/shell/telvix_setup_dlg.h"

TAddressForm* TCommForms::AddressForm(QWidget* owner) {
    if (!address_) address_ = new TAddressForm(owner);
    return address_;
}

TSetupGPRSDlg* TCommForms::SetupGPRSDlg(QWidget* owner) {
    if (!gprs_) gprs_ = new TSetupGPRSDlg(owner);
    return gprs_;
}

TSetupCommDlg* TCommForms::SetupCommDlg(QWidget* owner) {
    // The address form and the GPRS dialog are obtained first, because the communication dialog is
    // built on both of them.
    if (!comm_) comm_ = new TSetupCommDlg(owner, *AddressForm(owner), SetupGPRSDlg(owner));
    return comm_;
}

TTelvixSetupDlg* TCommForms::TelvixSetupDlg(QWidget* owner) {
    if (!telvix_) telvix_ = new TTelvixSetupDlg(owner);
    return telvix_;
}

void TCommForms::Provide(TShellServices& services) {
    // The lambdas capture this, so this object must outlive every use of the services' callbacks.
    services.CommDialog = [this](QWidget* owner, TShellServices::TCommMode mode, const std::string& number) {
        TSetupCommDlg* dialog = SetupCommDlg(owner);
        // Any mode other than dial or hang-up opens the dialog with no dial action.
        dialog->DialAction = mode == TShellServices::cmDial     ? TSetupCommDlg::daDial
                             : mode == TShellServices::cmHangUp ? TSetupCommDlg::daHangUp
                                                                : TSetupCommDlg::daNone;
        dialog->DialNumber = number;
        dialog->Execute();
    };
    services.TelvixDialog = [this](QWidget* owner) { TelvixSetupDlg(owner)->Execute(); };
}
