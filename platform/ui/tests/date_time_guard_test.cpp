#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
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
