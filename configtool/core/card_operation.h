#pragma once
#include <atomic>
#include <cstdint>

namespace configtool {

class MainDialogState;

// Where a card operation's requests go: the card address and how the link is opened, with
// the number of the last change of target when it was taken (MainDialogState counts them).
struct CardTarget {
    int address = 1;
    int commMode = 0;  // 0 serial: the operation opens and closes the port; else the link is set
    int comPort = 0;   // the port number of m_strComPort
    int baudRate = 115200;
    unsigned change = 0;
};

// One card operation of the tool, from its start to its end, also when an exception ends it:
// holds m_bBusy, and takes the target once at its start; every request of the operation goes
// there (MainDialogState::Target), whatever the user changes meanwhile. An operation that
// an exception ends leaves no "please wait" in the status line.
class CardOperation {
public:
    // What the end clears besides m_bBusy.
    enum class AtEnd { ClearCancel, KeepCancel };

    // Takes m_bBusy when no other operation holds it; Taken() says whether it did.
    explicit CardOperation(MainDialogState& dlg, AtEnd atEnd = AtEnd::ClearCancel);
    ~CardOperation();
    CardOperation(const CardOperation&) = delete;
    CardOperation& operator=(const CardOperation&) = delete;

    bool Taken() const { return taken_; }
    const CardTarget& Target() const { return target_; }

    // What the status line says when an exception ended an operation.
    static constexpr const char* kStoppedByError =
        "A card operation stopped with an error before it ended; the card may hold only part of a change.";

private:
    MainDialogState& dlg_;
    const AtEnd atEnd_;
    bool taken_ = false;
    CardTarget target_;
    const CardOperation* previous_ = nullptr;  // one that let go of m_bBusy before its end
    const int exceptionsAtStart_;
};

// m_bBusy held from a thread other than the user-interface thread (the depict editor's
// worker), which may touch nothing else of the main dialog: taken when no card operation
// holds it, and then given back at its end, also when an exception ends it. One that found
// it held leaves it to its holder.
class BusyHold {
public:
    explicit BusyHold(std::atomic<int>& busy) : busy_(busy), taken_(busy.exchange(1) == 0) {}
    ~BusyHold() {
        if (taken_) busy_ = 0;
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    std::atomic<int>& busy_;
    const bool taken_;
};

// The link of one transaction: in serial mode the port opens when it starts and closes when
// it ends (also when an exception ends it); otherwise the link the main dialog set is used.
class TransactionLink {
public:
    TransactionLink(MainDialogState& dlg, const CardTarget& target);
    ~TransactionLink();
    TransactionLink(const TransactionLink&) = delete;
    TransactionLink& operator=(const TransactionLink&) = delete;

    // False when the serial port did not open.
    bool Opened() const { return opened_; }
    // The same, and a port that did not open (another program may hold it) is told in the
    // status line: the transaction then sends nothing. On the user-interface thread only.
    bool OpenedOrSay() const;

private:
    MainDialogState& dlg_;
    const CardTarget target_;
    bool opened_ = false;
};

// A change handler's send: m_bExplicitSend is 0 while it lives, so that the sends write only
// while "SendChangedImediately" is on, and 1 again after it (also after an exception).
class ChangeSend {
public:
    explicit ChangeSend(MainDialogState& dlg);
    ~ChangeSend();
    ChangeSend(const ChangeSend&) = delete;
    ChangeSend& operator=(const ChangeSend&) = delete;

private:
    MainDialogState& dlg_;
};

}  // namespace configtool
