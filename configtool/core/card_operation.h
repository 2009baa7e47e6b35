#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "configtool/core/card_lock.h"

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
    // LAN: the host and port of the card control's TCP channel, which name the card's lock
    // (empty and 0 while no channel is set).
    std::string lanHost;
    uint16_t lanPort = 0;
    // m_bPagesOfOtherCard when it was taken: what the pages are to this card once the user has
    // moved the link to another (MainDialogState::PagesOfOtherCard).
    int pagesOfOtherCard = 0;
};

// The link that keeps other programs away from the card while it lives: in serial mode the
// port, open from StartCom to StopCom (no other program opens it meanwhile); in LAN mode the
// card's lock (CardLock), named by the host and port of the TCP channel the main dialog set.
class HeldLink {
public:
    HeldLink(MainDialogState& dlg, const CardTarget& target);
    ~HeldLink();
    HeldLink(const HeldLink&) = delete;
    HeldLink& operator=(const HeldLink&) = delete;

    bool Opened() const { return opened_; }
    // What the status line says when it did not open: the port did not open or the card is
    // in use, and that nothing was sent.
    std::string Refusal() const;

    // What a refusal adds to the port's own text: the link opens before the first request.
    static constexpr const char* kNothingSent = "Nothing was sent to the card.";

private:
    MainDialogState& dlg_;
    const CardTarget target_;
    bool opened_ = false;
    std::optional<CardLock> lock_;
};

// One card operation of the tool, from its start to its end, also when an exception ends it:
// holds m_bBusy, and takes the target once at its start; every request of the operation goes
// there (MainDialogState::Target), whatever the user changes meanwhile. The link its first
// transaction opens (TransactionLink) stays open until it ends, so no other program gets at
// the card between two of its requests. An operation that an exception ends leaves no
// "please wait" in the status line.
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
    // Closes the link before the operation ends: for an operation that waits for the user
    // between a read and a write, which need not keep the card from others meanwhile.
    void ReleaseLink() { link_.reset(); }
    // Whether a transaction of it opened the link (or tried to) and holds it.
    bool HoldsLink() const { return link_.has_value(); }

    // What the status line says when an exception ended an operation.
    static constexpr const char* kStoppedByError =
        "A card operation stopped with an error before it ended; the card may hold only part of a change.";

private:
    friend class TransactionLink;

    MainDialogState& dlg_;
    const AtEnd atEnd_;
    bool taken_ = false;
    CardTarget target_;
    CardOperation* previous_ = nullptr;  // one that let go of m_bBusy before its end
    const int exceptionsAtStart_;
    std::optional<HeldLink> link_;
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

// The link of one transaction (HeldLink). Within a card operation it is the operation's
// link: the operation's first transaction opens it, and it stays open, or refused, until the
// operation ends, so every later transaction of the operation uses the same one and one that
// was refused sends nothing. Outside an operation it opens and closes with the transaction
// (also when an exception ends it).
class TransactionLink {
public:
    TransactionLink(MainDialogState& dlg, const CardTarget& target);
    TransactionLink(const TransactionLink&) = delete;
    TransactionLink& operator=(const TransactionLink&) = delete;

    // False when the serial port did not open or the card is in use.
    bool Opened() const { return link_->Opened(); }
    // The same, and a link that did not open (another program may hold the port or the
    // card) is told in the status line: the transaction then sends nothing.
    bool OpenedOrSay() const;
    // What the status line says when it did not open (HeldLink::Refusal).
    std::string Refusal() const { return link_->Refusal(); }

private:
    MainDialogState& dlg_;
    std::optional<HeldLink> own_;  // outside an operation
    const HeldLink* link_ = nullptr;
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
