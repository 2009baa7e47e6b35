/*
 * Checks the helpers that give Qt widgets Windows-style control numbers, class names and texts.
 * FindControl finds a numbered descendant at any depth, preferring the nearer one. ChildControls
 * lists direct children only, in stacking order.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/ui/control_id.h"

using namespace platform;

namespace {

TEST(ControlIdTest, FindsControlsByNumberAtAnyDepth) {
    QWidget dialog;
    auto* ok = new QPushButton("OK", &dialog);
    auto* group = new QGroupBox("Port", &dialog);
    auto* label = new QLabel("Baud rate:", group);
    SetControlId(ok, 1);
    SetControlId(group, 1013);
    SetControlId(label, 1226);

    EXPECT_EQ(FindControl(&dialog, 1), ok);
    EXPECT_EQ(FindControl(&dialog, 1226), label);
    EXPECT_EQ(FindControl(&dialog, 4242), nullptr);
    // -1 is what an unnumbered widget reports, as ControlId(&dialog) shows. Searching for -1 finds
    // nothing, rather than the first unnumbered widget.
    EXPECT_EQ(FindControl(&dialog, -1), nullptr);
    EXPECT_EQ(ControlId(label), 1226);
    EXPECT_EQ(ControlId(&dialog), -1);

    // Setting -1 takes the number away, so the label is no longer found by its old one.
    SetControlId(label, -1);
    EXPECT_EQ(FindControl(&dialog, 1226), nullptr);
}

TEST(ControlIdTest, NearerControlWinsOverADeeperOneWithTheSameNumber) {
    QWidget dialog;
    auto* group = new QGroupBox(&dialog);
    auto* deep = new QLabel(group);
    auto* near = new QLabel(&dialog);
    SetControlId(deep, 7);
    // Both labels carry 7. The one directly under the dialog wins, even though the group holding
    // the other was made first.
    SetControlId(near, 7);
    EXPECT_EQ(FindControl(&dialog, 7), near);
}

TEST(ControlIdTest, ChildControlsAreTheDirectChildrenInStackingOrder) {
    QWidget dialog;
    auto* a = new QLabel(&dialog);
    auto* b = new QPushButton(&dialog);
    new QLabel(b);  // grandchild, not listed
    auto* c = new QLineEdit(&dialog);
    EXPECT_EQ(ChildControls(&dialog), (std::vector<QWidget*>{a, b, c}));
    // raise puts a on top of the stack, which is the end of the list.
    a->raise();
    EXPECT_EQ(ChildControls(&dialog), (std::vector<QWidget*>{b, c, a}));
}

TEST(ControlIdTest, ClassNamesAndTextsOfCommonControls) {
    QWidget dialog;
    auto* label = new QLabel("Min:", &dialog);
    auto* check = new QCheckBox("Locked", &dialog);
    auto* group = new QGroupBox("CONNECTION", &dialog);
    auto* edit = new QLineEdit("12", &dialog);
    auto* combo = new QComboBox(&dialog);
    EXPECT_EQ(ControlClassName(label), "STATIC");
    EXPECT_EQ(ControlClassName(check), "BUTTON");
    EXPECT_EQ(ControlClassName(group), "BUTTON");
    EXPECT_EQ(ControlClassName(edit), "EDIT");
    EXPECT_EQ(ControlClassName(combo), "COMBOBOX");
    auto* custom = new QWidget(&dialog);
    SetControlClassName(custom, "CfgGridCtrl");
    EXPECT_EQ(ControlClassName(custom), "CfgGridCtrl");

    struct Case {
        QWidget* control;
        std::string before;
    };
    for (const Case& c : {Case{label, "Min:"}, Case{check, "Locked"}, Case{group, "CONNECTION"}, Case{edit, "12"}}) {
        EXPECT_EQ(GetControlText(c.control), c.before);
        // Each control takes a non-ASCII letter and a tab unchanged, so the text passes through
        // both ways intact.
        EXPECT_TRUE(SetControlText(c.control, "Größe\tx"));
        EXPECT_EQ(GetControlText(c.control), "Größe\tx");
    }
    EXPECT_FALSE(SetControlText(combo, "x"));  // not editable: no text of its own
    // The top-level widget is treated as a control too, and its text can be set and read back.
    EXPECT_TRUE(SetControlText(&dialog, "Corvalinder"));
    EXPECT_EQ(GetControlText(&dialog), "Corvalinder");
}

}  // namespace
