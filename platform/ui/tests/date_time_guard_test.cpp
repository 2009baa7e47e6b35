#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

#include "platform/ui/date_time_guard.h"
#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace {

// A window with a date box, a time box and a button to leave them for.
struct Boxes {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QDateEdit* date = new QDateEdit(window.get());
    QTimeEdit* time = new QTimeEdit(window.get());
    QPushButton* button = new QPushButton("OK", window.get());
    DateTimeGuard* dateGuard;
    DateTimeGuard* timeGuard;

    Boxes() {
        auto* layout = new QVBoxLayout(window.get());
        for (QWidget* w : {static_cast<QWidget*>(date), static_cast<QWidget*>(time), static_cast<QWidget*>(button)})
            layout->addWidget(w);
        date->setDisplayFormat("dd-MM-yyyy");
        date->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
        date->setDate(QDate(2024, 2, 13));
        time->setDisplayFormat("HH:mm:ss");
        time->setTime(QTime(13, 5, 9));
        dateGuard = new DateTimeGuard(date);
        timeGuard = new DateTimeGuard(time, "The clock takes 00:00:00 to 23:59:59.");
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    // Types over the whole of a box's text.
    static void TypeOver(QDateTimeEdit* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

TEST(DateTimeGuard, TextTheBoxDroppedWhenLeftIsToldWithItsRange) {
    DialogScript script;
    Boxes b;
    EXPECT_EQ(b.dateGuard->Refusal(), "The date must be from 01-01-2000 to 31-12-2099.");
    EXPECT_EQ(b.timeGuard->Refusal(), "The clock takes 00:00:00 to 23:59:59.");

    Boxes::TypeOver(b.date, "31-02-2026");
    ASSERT_FALSE(b.dateGuard->Taken());
    QTest::mouseClick(b.button, Qt::LeftButton);  // leaves the box; it puts back its value
    QTest::qWait(0);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, b.dateGuard->Refusal());
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_TRUE(b.date->hasFocus());
    EXPECT_TRUE(b.dateGuard->Taken());
    EXPECT_FALSE(b.dateGuard->Refuse()) << "told once";

    // Text that a box still holds, not taken, is refused when a dialog would go on.
    Boxes::TypeOver(b.time, "23:5");
    ASSERT_FALSE(b.timeGuard->Taken());
    EXPECT_TRUE(b.timeGuard->Refuse());
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_EQ(script.MessageBoxes()[1].text, "The clock takes 00:00:00 to 23:59:59.");

    // Values the boxes take, typed or set, are nothing to refuse.
    b.time->setTime(QTime(1, 2, 3));
    b.date->setDate(QDate(2030, 5, 6));
    EXPECT_FALSE(b.dateGuard->Refuse());
    EXPECT_FALSE(b.timeGuard->Refuse());
    EXPECT_EQ(script.MessageBoxes().size(), 2u);
}

TEST(DateTimeGuard, ADisabledBoxOrOneTheProgramTakesTheFocusFromIsNotRefused) {
    DialogScript script;
    Boxes b;
    Boxes::TypeOver(b.date, "01-01-2300");
    ASSERT_FALSE(b.dateGuard->Taken());
    b.button->setFocus();  // the program, not the user
    QTest::qWait(0);
    EXPECT_TRUE(script.MessageBoxes().empty());
    b.date->setEnabled(false);
    EXPECT_FALSE(b.dateGuard->Refuse());

    // A window destroyed while its box holds the focus and untaken text says nothing.
    b.date->setEnabled(true);
    Boxes::TypeOver(b.date, "01-01-2300");
    ASSERT_FALSE(b.dateGuard->Taken());
    b.window.reset();
    QTest::qWait(0);
    EXPECT_TRUE(script.MessageBoxes().empty());
}

}  // namespace

namespace {

// The user types a whole date or time the way they read it in the box, over all of its
// text or over the field the box selected on Tab, and leaves the box: what they typed is
// the box's value, or it is refused naming the range and the box holds what it held
// before; never a value made of what the box could place of the keys.
TEST(DateTimeGuard, TypedTextIsTakenAsTypedOrRefusedAndTheBoxKeepsItsValue) {
    enum Start { All, TabIn };
    enum Leave { Enter, Tab, Click, Step };
    struct Case {
        bool date;
        Start start;
        const char* typed;
        Leave leave;
        const char* shown;  // the box's text afterwards
        bool refused;
    };
    const Case cases[] = {
        {false, All, "25:61:00", Enter, "13:05:09", true},
        {false, All, "25:61:00", Click, "13:05:09", true},
        {false, TabIn, "25:61:00", Tab, "13:05:09", true},
        {false, All, "12:30:00", Enter, "12:30:00", false},
        {false, TabIn, "12:30:00", Click, "12:30:00", false},
        {false, TabIn, "9:30:00", Tab, "09:30:00", false},
        {false, All, "23:5", Click, "13:05:09", true},
        {false, All, "25:61:00", Step, "13:05:09", true},
        {true, All, "01-01-2300", Enter, "13-02-2024", true},
        {true, TabIn, "01-01-2300", Click, "13-02-2024", true},
        {true, All, "31-02-2026", Tab, "13-02-2024", true},
        {true, All, "01-01-2030", Enter, "01-01-2030", false},
        {true, TabIn, "01-01-2030", Click, "01-01-2030", false},
        {true, TabIn, "1-1-2030", Tab, "01-01-2030", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.start == All ? " over all" : " after Tab") +
                     (c.leave == Enter ? ", Enter" : c.leave == Tab ? ", Tab" : c.leave == Step ? ", Up" : ", click"));
        DialogScript script;
        Boxes b;
        QDateTimeEdit* box = c.date ? static_cast<QDateTimeEdit*>(b.date) : b.time;
        DateTimeGuard* guard = c.date ? b.dateGuard : b.timeGuard;
        if (c.start == All) {
            box->setFocus();
            box->selectAll();
        } else {
            // Tab from the button goes to the date; in the date it goes through its three
            // fields, then on to the time.
            b.button->setFocus();
            for (int i = 0; i < 4 && !box->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(box->hasFocus());
        }
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text().toStdString(), c.typed) << "the box shows what was typed";
        if (c.leave == Enter) QTest::keyClick(box, Qt::Key_Return);
        if (c.leave == Tab) QTest::keyClick(box, Qt::Key_Tab);
        if (c.leave == Click) QTest::mouseClick(b.button, Qt::LeftButton);
        if (c.leave == Step) QTest::keyClick(box, Qt::Key_Up);
        QTest::qWait(0);
        EXPECT_EQ(box->text().toStdString(), c.shown);
        if (c.refused) {
            EXPECT_EQ(script.MessageBoxes().size(), 1u);
            if (!script.MessageBoxes().empty()) {
                EXPECT_EQ(script.MessageBoxes()[0].text, guard->Refusal());
            }
            EXPECT_TRUE(box->hasFocus());
        } else {
            EXPECT_TRUE(script.MessageBoxes().empty());
            if (c.leave == Tab) {
                EXPECT_FALSE(box->hasFocus()) << "Tab leaves the box after a whole value typed";
            }
        }
        EXPECT_FALSE(guard->Refuse()) << "nothing left to refuse";
        EXPECT_EQ((c.date ? box->date().toString("dd-MM-yyyy") : box->time().toString("HH:mm:ss")).toStdString(), c.shown);
    }
}

}  // namespace

namespace {

// In a 12-hour box the typed hour lies from 1 to 12: 0 and 13 on are refused, not read
// as 12 or as the hour of the other half of the day.
TEST(DateTimeGuard, ATwelveHourBoxTakesHoursFromOneToTwelveOnly) {
    const struct {
        const char* typed;
        const char* shown;  // the box's value afterwards, 24-hour
        bool refused;
    } cases[] = {
        {"0:30 PM", "13:05", true},  {"0:30 AM", "13:05", true},  {"00:30 AM", "13:05", true},
        {"13:00 PM", "13:05", true}, {"13:61 PM", "13:05", true}, {"12:30 AM", "00:30", false},
        {"12:00 PM", "12:00", false}, {"1:05 AM", "01:05", false}, {"11:59 PM", "23:59", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogScript script;
        Boxes b;
        b.time->setDisplayFormat("h:mm AP");
        b.time->setTime(QTime(13, 5));
        Boxes::TypeOver(b.time, c.typed);
        QTest::keyClick(b.time, Qt::Key_Return);
        QTest::qWait(0);
        EXPECT_EQ(b.time->time().toString("HH:mm").toStdString(), c.shown);
        EXPECT_EQ(script.MessageBoxes().size(), c.refused ? 1u : 0u);
    }
}

// Text typed into a box whose tab page is then turned away from is neither taken nor lost
// without a word: when the dialog would go on, it is refused naming the box by its label,
// and the box's page comes forward with the box holding the focus.
TEST(DateTimeGuard, TextLeftOnATabPageTurnedAwayIsToldWithTheBoxsLabel) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "the page turned back" : "the other page left showing");
        DialogScript script;
        QWidget window;
        auto* tabs = new QTabWidget(&window);
        auto* first = new QWidget;
        auto* second = new QWidget;
        tabs->addTab(first, "Auto");
        tabs->addTab(second, "Other");
        auto* row = new QHBoxLayout(first);
        row->addWidget(new QLabel("from", first));
        auto* box = new QTimeEdit(first);
        row->addWidget(box);
        (new QVBoxLayout(second))->addWidget(new QPushButton("elsewhere", second));
        box->setDisplayFormat("h:mm AP");
        box->setTime(QTime(0, 0));
        auto* guard = new DateTimeGuard(box);
        (new QVBoxLayout(&window))->addWidget(tabs);
        window.show();
        QApplication::setActiveWindow(&window);
        Boxes::TypeOver(box, "13:61 PM");
        tabs->setCurrentIndex(1);
        QTest::qWait(0);
        if (back) {
            tabs->setCurrentIndex(0);
            QTest::qWait(0);
        }
        EXPECT_TRUE(script.MessageBoxes().empty()) << "a page turned is no leaving of the box";
        EXPECT_TRUE(DateTimeGuard::RefuseAny(&window)) << "the dialog does not go on";
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].text, "\"from\": " + guard->Refusal());
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(box->time(), QTime(0, 0));
        EXPECT_FALSE(DateTimeGuard::RefuseAny(&window)) << "told once";
    }
}

}  // namespace
