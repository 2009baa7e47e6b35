#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/ui/application.h"
#include "platform/ui/message_window.h"

namespace controltest {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A DejaVu face from its file, so that pictures of text are the same on every machine.
inline std::shared_ptr<platform::Font> PinnedFont(int height, bool bold = false,
                                                  platform::FontQuality quality = platform::FontQuality::NonAntialiased) {
    platform::LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = height;
    lf.weight = bold ? platform::kFontWeightBold : platform::kFontWeightNormal;
    lf.quality = quality;
    return std::make_shared<platform::Font>(lf, bold ? kDejaVuBold : kDejaVu);
}

// A parent window that records the messages its controls give it, and whether each was
// sent (it arrived while the control handled the input) or posted (it arrived later,
// from the message loop).
class RecordingParent : public QWidget, public platform::MessageWindow {
public:
    struct Entry {
        platform::UINT message;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        bool sent;
        bool operator==(const Entry&) const = default;
    };

    RecordingParent() : MessageWindow(this) {
        resize(300, 200);
        show();
    }
    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
        log.push_back({message, wParam, lParam, !pumping_});
        if (onMessage) onMessage(message, wParam, lParam);
        return 0;
    }
    // Delivers what was posted.
    void Pump() {
        pumping_ = true;
        platform::Application::ProcessMessages();
        pumping_ = false;
    }

    std::vector<Entry> log;
    std::function<void(platform::UINT, platform::WPARAM, platform::LPARAM)> onMessage;

private:
    bool pumping_ = false;
};

// Mouse input as the system gives it to a widget.
inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint p) {
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace controltest
