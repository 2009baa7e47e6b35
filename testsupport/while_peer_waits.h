#pragma once
// An action run from the message loop while a request waits for a simulated peer's answer.

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

#include "testsupport/fault_switches.h"

namespace testsupport {

// Once ready() holds (the peer has taken the request), calls action from the message loop
// while the request still waits for its answer. The peer holds its answers until then, so a
// loaded machine that serves the timer late cannot let the request end first. The answers are
// let go before the action runs: the request stays open until the action returns, and the
// action may itself wait for the request's worker. Every answer waits, so ready() must hold
// once the peer has taken the request's first frame.
inline void WhilePeerWaits(QTimer& timer, FaultSwitches& faults, std::function<bool()> ready,
                           std::function<void()> action) {
    faults.holdReplies = true;
    QObject::connect(&timer, &QTimer::timeout,
                     [&timer, &faults, ready = std::move(ready), action = std::move(action)] {
                         if (!ready()) return;
                         timer.stop();
                         faults.holdReplies = false;
                         action();
                     });
    timer.start(5);
}

}  // namespace testsupport
