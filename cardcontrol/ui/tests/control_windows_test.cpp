// The control's windows as a host sees them: the control and its property page are created
// through the class registry from the library, which this program does not link, and the
// About box is closed by a timer of the test, never by a user.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "cardcontrol/control_ids.h"
#include "cardcontrol/property_pages.h"
#include "cardcontrol/ui/about_dialog.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/tests/server_library.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/ui/application.h"

using namespace platform::com;
using namespace cardcontrol;

namespace {

std::string LibraryPath() { return std::filesystem::canonical(CARD_CONTROL_LIBRARY).string(); }

bool LibraryLoaded() { return ServerLibraryLoaded(LibraryPath()); }

// What the closer saw of the modal window it closed.
struct SeenWindow {
    bool seen = false;
    QString title;
    QStringList texts;
    int buttons = 0;
};

// Watches for the next modal window, notes its title, texts and buttons, and ends it with
// its OK button (or rejects it when it has none). Gives up after five seconds, closing
// whatever modal window is up then, so a test fails instead of hanging.
void CloseNextModalWindow(SeenWindow& seen) {
    auto* timer = new QTimer;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, giveUp] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) {
            if (std::chrono::steady_clock::now() > giveUp) timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        seen.seen = true;
        seen.title = window->windowTitle();
        for (QLabel* label : window->findChildren<QLabel*>())
            if (!label->text().isEmpty()) seen.texts << label->text();
        QPushButton* ok = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            ++seen.buttons;
            if (button->text().remove('&') == QStringLiteral("OK")) ok = button;
        }
        if (ok)
            ok->click();
        else
            QMetaObject::invokeMethod(window, "reject");
    });
    timer->start(10);
}

void ExpectAboutBox(const SeenWindow& seen) {
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.title, QStringLiteral("About CorvalinderST_MQ04 Control"));
    EXPECT_EQ(seen.texts, (QStringList{QStringLiteral("CorvalinderST_MQ04 Control, Version 4.1.0.5"),
                                       QStringLiteral("Date: 2022-01-11")}));
    EXPECT_EQ(seen.buttons, 1);
}

class RegisteredControl : public RegisteredServerTest {
protected:
    RegisteredControl() : RegisteredServerTest(LibraryPath()) {}
};

// Tests that show windows share the process's QApplication.
class ControlWindows : public RegisteredControl {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Application::Instance();
        RegisteredControl::SetUp();
    }
};

TEST_F(ControlWindows, AboutBoxThroughTheDispatchInterfaceIsModalAndEndsWithOk) {
    ComPtr<IDispatch> control;
    ASSERT_EQ(CreateInstance(kControlProgId, control), S_OK);
    SeenWindow seen;
    CloseNextModalWindow(seen);
    Variant result(int16_t{7});
    EXPECT_EQ(control->Invoke(DISPID_ABOUTBOX, {}, &result), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    ExpectAboutBox(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The control still answers afterwards, and goes away with its last reference.
    int16_t status = 0;
    ASSERT_EQ(control->Invoke(34, std::vector<Variant>{int32_t{1}}, &result), S_OK);  // CancelCommunication
    EXPECT_EQ(result.ToShort(status), S_OK);
    control.Reset();
    FreeUnusedLibrariesNow();
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(ControlWindows, AboutBoxFromAnotherThreadShowsNothing) {
    ComPtr<IDispatch> control;
    ASSERT_EQ(CreateInstance(kControlProgId, control), S_OK);
    HRESULT hr = E_FAIL;
    std::thread([&] { hr = control->Invoke(DISPID_ABOUTBOX, {}, nullptr); }).join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ControlWindows, TheControlListsItsOnePropertyPage) {
    ComPtr<IDispatch> control;
    ASSERT_EQ(CreateInstance(kControlProgId, control), S_OK);
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(control.As(specify), S_OK);
    std::vector<Guid> pages;
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    EXPECT_EQ(pages, std::vector<Guid>{kPropertyPageClass});
    EXPECT_EQ(specify->GetPages(nullptr), E_POINTER);

    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CreateInstance(pages[0], page), S_OK);
    ComPtr<IPropertyPage> byProgId;
    EXPECT_EQ(CreateInstance(kPropertyPageProgId, byProgId), S_OK);
    ComPtr<IDispatch> notDispatch;
    EXPECT_EQ(page.As(notDispatch), E_NOINTERFACE);
}

TEST_F(ControlWindows, PropertyPageShowsGeneralInsideTheHostWindow) {
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CreateInstance(kPropertyPageProgId, page), S_OK);
    PropPageInfo info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.title, "General");
    EXPECT_EQ(info.width, 250);
    EXPECT_EQ(info.height, 62);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);

    QWidget frame;
    EXPECT_EQ(page->Activate(nullptr), E_POINTER);
    ASSERT_EQ(page->Activate(&frame), S_OK);
    EXPECT_EQ(page->Activate(&frame), E_UNEXPECTED);
    const auto children = frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    QWidget* shown = children[0];
    EXPECT_FALSE(shown->isWindow());
    EXPECT_GT(shown->width(), shown->height());  // 250 x 62 dialog units
    const auto labels = shown->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_FALSE(labels[0]->text().isEmpty());
    EXPECT_EQ(shown->findChildren<QPushButton*>().size(), 0);

    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_TRUE(frame.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(page->Deactivate(), S_OK);
    // Active again after a deactivation.
    EXPECT_EQ(page->Activate(&frame), S_OK);
    EXPECT_EQ(frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(ControlWindows, HostWindowDestroyedBeforeThePageIsDeactivated) {
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CreateInstance(kPropertyPageProgId, page), S_OK);
    {
        QWidget frame;
        ASSERT_EQ(page->Activate(&frame), S_OK);
    }
    EXPECT_EQ(page->Deactivate(), S_OK);
    QWidget second;
    EXPECT_EQ(page->Activate(&second), S_OK);
    page.Reset();  // releasing an active page removes its window
    EXPECT_TRUE(second.findChildren<QWidget*>().isEmpty());
}

// A host without a QApplication: the control makes one for the time the box is shown and
// can still be unloaded afterwards. Runs in a fresh process, where no test made one yet.
SeenWindow gSeenInChild;
void WatchForTheBox() { CloseNextModalWindow(gSeenInChild); }

TEST_F(RegisteredControl, AboutBoxInAHostWithoutQApplication) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The child process ends without destructors: its registry folder goes first.
            const auto exitWith = [this](int code) {
                dir_.Remove();
                std::_Exit(code);
            };
            if (QCoreApplication::instance()) exitWith(3);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // Runs when the control makes its QApplication.
            qAddPreRoutine(&WatchForTheBox);
            ComPtr<IDispatch> control;
            if (Failed(CreateInstance(kControlProgId, control))) exitWith(4);
            if (control->Invoke(DISPID_ABOUTBOX, {}, nullptr) != S_OK) exitWith(5);
            if (QCoreApplication::instance()) exitWith(6);  // the control's own is gone
            if (!gSeenInChild.seen || gSeenInChild.title != QStringLiteral("About CorvalinderST_MQ04 Control"))
                exitWith(7);
            control.Reset();
            FreeUnusedLibrariesNow();
            exitWith(LibraryLoaded() ? 8 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
