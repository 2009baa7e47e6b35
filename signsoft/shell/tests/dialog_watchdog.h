#pragma once
// A way out for a test whose dialog hangs: a job that never ends behind its progress window,
// a question no one answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <map>

namespace shelltest {

// While it lives, closes (rejects) each dialog that has stayed shown longer than the bound,
// noting a failure. The bound runs from each showing of a dialog, not from the watchdog's
// start: a test runs many jobs one after another in one progress window, and a bound over
// all of them would break off a later job on a slow machine.
class DialogWatchdog : public QObject {
public:
    explicit DialogWatchdog(int boundMs = 60000) : bound_(boundMs) {
        qApp->installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { CloseOverdue(); });
        timer_.start(100);
    }
    ~DialogWatchdog() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow()) {
            if (event->type() == QEvent::Show) shown_[dialog] = {dialog, Clock::now()};
            if (event->type() == QEvent::Hide) shown_.erase(dialog);
        }
        return false;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Shown {
        QPointer<QDialog> dialog;
        Clock::time_point since;
    };

    void CloseOverdue() {
        for (auto it = shown_.begin(); it != shown_.end();) {
            QPointer<QDialog> dialog = it->second.dialog;
            if (!dialog || !dialog->isVisible()) {
                it = shown_.erase(it);
                continue;
            }
            if (Clock::now() - it->second.since < bound_) {
                ++it;
                continue;
            }
            it = shown_.erase(it);
            ADD_FAILURE() << "\"" << dialog->windowTitle().toStdString()
                          << "\" was still open: closed by the watchdog";
            // Rejecting may run a nested loop's end and more events; the map is walked again
            // at the next tick.
            dialog->done(QDialog::Rejected);
            return;
        }
    }

    std::chrono::milliseconds bound_;
    std::map<QDialog*, Shown> shown_;
    QTimer timer_;
};

}  // namespace shelltest
