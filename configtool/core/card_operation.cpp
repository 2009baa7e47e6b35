/*
 * Scoped guards around card work. CardOperation claims m_bBusy with an atomic exchange, copies the
 * target and becomes the dialog's active operation. TransactionLink then opens one HeldLink per
 * operation, or one per transaction outside an operation. ChangeSend turns m_bExplicitSend off for
 * a handler's lifetime. The destructors undo these steps: restore the previous operation, close
 * the link, clear cancel and busy.
 */
#include "configtool/core/card_operation.h"

#include <exception>

#include "configtool/core/main_dialog_state.h"

namespace configtool {

CardOperation::CardOperation(MainDialogState& dlg, AtEnd atEnd)
    : dlg_(dlg), atEnd_(atEnd), exceptionsAtStart_(std::uncaught_exceptions()) {
    // exchange(1) returns 0 only when no one held m_bBusy; an operation that finds 1 takes
    // nothing, and its destructor changes nothing.
    taken_ = dlg_.m_bBusy.exchange(1) == 0;
    if (!taken_) return;
    target_ = dlg_.CurrentTarget();
    previous_ = dlg_.activeOperation_;
    dlg_.activeOperation_ = this;
}

CardOperation::~CardOperation() {
    if (!taken_) return;
    dlg_.activeOperation_ = previous_;
    link_.reset();
    if (atEnd_ == AtEnd::ClearCancel) dlg_.m_bCancelRequested = 0;
    dlg_.m_bBusy = 0;
    // Only an exception thrown after this operation began counts; one already unwinding when it
    // started leaves the status line alone.
    if (std::uncaught_exceptions() <= exceptionsAtStart_) return;
    try {
        dlg_.SetStatusText(kStoppedByError);
    } catch (...) {
        // The exception on its way says what went wrong.
    }
}

HeldLink::HeldLink(MainDialogState& dlg, const CardTarget& target) : dlg_(dlg), target_(target) {
    if (target_.commMode == 0) {
        // Serial mode: the port opens here and closes in the destructor; a failure gives the
        // port-open refusal text.
        opened_ = dlg_.OpenTransaction(target_) != 0;
        return;
    }
    // Without a channel no request reaches any card: there is nothing to keep others from.
    if (target_.lanHost.empty()) {
        opened_ = true;
        return;
    }
    lock_.emplace(target_.lanHost, target_.lanPort);
    opened_ = lock_->Held();
}

HeldLink::~HeldLink() { dlg_.CloseTransaction(target_); }

std::string HeldLink::Refusal() const {
    if (opened_) return {};
    if (lock_) return lock_->Refusal();
    return dlg_.m_language.GetStringTableText(MainDialogState::kComOpenFailedText) + " " + kNothingSent;
}

TransactionLink::TransactionLink(MainDialogState& dlg, const CardTarget& target) : dlg_(dlg) {
    CardOperation* operation = dlg_.activeOperation_;
    if (!operation) {
        link_ = &own_.emplace(dlg_, target);
        return;
    }
    // The first transaction creates the link inside the operation with its own target; later
    // transactions share that link.
    if (!operation->link_) operation->link_.emplace(dlg_, target);
    link_ = &*operation->link_;
}

bool TransactionLink::OpenedOrSay() const {
    if (!Opened()) dlg_.SetStatusText(link_->Refusal());
    return Opened();
}

ChangeSend::ChangeSend(MainDialogState& dlg) : dlg_(dlg) { dlg_.m_bExplicitSend = 0; }

ChangeSend::~ChangeSend() { dlg_.m_bExplicitSend = 1; }

}  // namespace configtool
