// An idle main dialog over the real settings pages: a caret blinking in an edit of any page
// repaints the caret's box and nothing more, and the dialog's worker thread sleeps until it
// is given a job.

#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QStyleHints>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "configtool/pages/dialog_template.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/ui/paint_backing.h"

using namespace configtool;
using namespace shelltest;

namespace {


// The boxes an edit repaints (its caret's blinks), in screen coordinates.
class BlinkWatch : public QObject {
public:
    explicit BlinkWatch(QLineEdit* edit) : edit_(edit) { edit->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRect box = static_cast<QPaintEvent*>(event)->rect();
            boxes += QRect(edit_->mapToGlobal(box.topLeft()), box.size());
            ++blinks;
        }
        return false;
    }
    QRegion boxes;
    int blinks = 0;

private:
    QLineEdit* edit_;
};

struct Redraw {
    std::string window;
    QRect part;  // screen coordinates
};

class IdleWindowTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
        RegisterSettingsParts();
        // Quick blinks: the test counts them, it does not time them.
        flashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(100);
    }
    void TearDown() override {
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    uint16_t port_ = 0;
    int flashTime_ = 0;
};

// Each page with the caret in one of its edits: HOME's "Card Addr." (the start-up focus) over
// the skinned dialog, an edit inside a group box of BASIC, an edit of ADVANCED's first page
// (which Qt paints).
struct IdlePage {
    const char* name;
    int tab;
    int edit;
    bool drawnBeneath;  // a window that draws itself lies beneath the edit
};
constexpr IdlePage kIdlePages[] = {
    {"HOME, Card Addr.", IDC_TAB_HOME, IDC_ADDRESS_EDIT, true},
    {"BASIC", IDC_TAB_BASIC, 1021, true},
    {"ADVANCED", IDC_TAB_ADVANCED, 4016, false},
};

TEST_F(IdleWindowTest, ACaretBlinkingOnAnyPageRepaintsItsBoxAndTheWorkerSleeps) {
    constexpr int kBlinks = 6;
    LanMainDialog dialog(Folders(), port_);
    RunShown<LanMainDialog>(dialog, [&](LanMainDialog& shown) {
        for (const IdlePage& page : kIdlePages) {
            SCOPED_TRACE(page.name);
            shown.OnPngButtonDown(page.tab);
            auto* edit = ControlAs<QLineEdit>(&shown, page.edit);
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->isVisible());
            shown.activateWindow();
            edit->setFocus();
            // What showing the page repainted is done once the caret has blinked.
            BlinkWatch settle(edit);
            ASSERT_TRUE(PumpUntil([&] { return settle.blinks >= 2; }));

            std::vector<Redraw> redraws;
            std::optional<platform::PaintBacking::Observer> observer(
                std::in_place, [&](const QWidget& window, const platform::Rect& part) {
                    redraws.push_back({typeid(window).name(), QRect(window.mapToGlobal(QPoint(part.left, part.top)),
                                                                  QSize(part.Width(), part.Height()))});
                });
            const uint64_t wakes = shown.WorkerIdleWakes();
            BlinkWatch watch(edit);
            ASSERT_TRUE(PumpUntil([&] { return watch.blinks >= kBlinks; }));
            observer.reset();

            // Every window that drew itself meanwhile drew the caret's box only.
            EXPECT_EQ(!redraws.empty(), page.drawnBeneath);
            for (const Redraw& redraw : redraws)
                EXPECT_TRUE(QRegion(redraw.part).subtracted(watch.boxes).isEmpty())
                    << redraw.window << " redrew " << redraw.part.width() << " x " << redraw.part.height()
                    << " at " << redraw.part.x() << ", " << redraw.part.y() << "; the caret's boxes cover "
                    << watch.boxes.boundingRect().width() << " x " << watch.boxes.boundingRect().height();
            EXPECT_EQ(shown.WorkerIdleWakes(), wakes);
        }
    });
}

}  // namespace
