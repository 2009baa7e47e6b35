#include "platform/ui/key_stroke_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <map>

namespace platform {

namespace {

class KeyStrokeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        // Decided where a widget receives the key; the window system's delivery to the
        // top-level window passes it on to one.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = widget->window();
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
            pressedIn_[key->key()] = window;
            return false;
        }
        if (type == QEvent::ShortcutOverride && !key->isAutoRepeat()) return false;
        // A repeat or a release: only for the window that took the press (one destroyed
        // since is none).
        const auto found = pressedIn_.find(key->key());
        if (found != pressedIn_.end() && found->second == window) return false;
        // Accepted, a shortcut override keeps the key from the window's shortcuts too.
        if (type == QEvent::ShortcutOverride) event->accept();
        return true;
    }

private:
    std::map<int, QPointer<QWidget>> pressedIn_;
};

}  // namespace

void InstallKeyStrokeFilter() {
    static KeyStrokeFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new KeyStrokeFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace platform
