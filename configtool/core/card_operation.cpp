#include "configtool/core/card_operation.h"

#include <exception>

#include "configtool/core/main_dialog_state.h"

namespace configtool {

CardOperation::CardOperation(MainDialogState& dlg, AtEnd atEnd)
    : dlg_(dlg), atEnd_(atEnd), exceptionsAtStart_(std::uncaught_exceptions()) {
    taken_ = dlg_.m_bBusy.exchange(1) == 0;
    if (!taken_) return;
    target_ = dlg_.CurrentTarget();
    previous_ = dlg_.activeOperation_;
    dlg_.activeOperation_ = this;
}

CardOperation::~CardOperation() {
    if (!taken_) return;
    dlg_.activeOperation_ = previous_;
    if (atEnd_ == AtEnd::ClearCancel) dlg_.m_bCancelRequested = 0;
    dlg_.m_bBusy = 0;
    if (std::uncaught_exceptions() <= exceptionsAtStart_) return;
    try {
        dlg_.SetStatusText(kStoppedByError);
    } catch (...) {
        // The exception on its way says what went wrong.
    }
}

TransactionLink::TransactionLink(MainDialogState& dlg, const CardTarget& target) : dlg_(dlg), target_(target) {
    opened_ = dlg_.OpenTransaction(target_) != 0;
}

TransactionLink::~TransactionLink() { dlg_.CloseTransaction(target_); }

bool TransactionLink::OpenedOrSay() const {
    if (!opened_) dlg_.SetStatusString(MainDialogState::kComOpenFailedText);
    return opened_;
}

ChangeSend::ChangeSend(MainDialogState& dlg) : dlg_(dlg) { dlg_.m_bExplicitSend = 0; }

ChangeSend::~ChangeSend() { dlg_.m_bExplicitSend = 1; }

}  // namespace configtool
