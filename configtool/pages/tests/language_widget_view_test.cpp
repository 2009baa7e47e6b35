// Language texts applied to real widgets, found by their control ids.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>

#include "configtool/core/language_texts.h"
#include "configtool/pages/language_widget_view.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/ui/control_id.h"

using namespace configtool;

namespace {

// Builds a widget of type W with the given text as a child of parent, so parent deletes it, and
// tags it with the control id that the language keys name, as in IDD50_1001.
template <class W>
W* Control(QWidget* parent, int id, const char* text) {
    auto* control = new W(QString::fromUtf8(text), parent);
    platform::SetControlId(control, id);
    return control;
}

class LanguageWidgetViewTest : public ::testing::Test {
protected:
    LanguageWidgetViewTest() : folders_{dir_ / "program/", dir_ / "data/"}, texts_(folders_) {
        std::filesystem::create_directories(folders_.ProgramLanguageFolder());
        // The keys follow IDD<dialog>_<control id>, with _Title for the window caption and
        // _Sheet_Caption_1 for the first tab. The doubled backslash writes a literal \n into the
        // file, and the test expects it applied as a real line break.
        WriteText(folders_.ProgramLanguageFolder() + "test.ini",
                  "[Setting]\r\nLanguage=Test\r\n[Dialog String]\r\n"
                  "IDD50_Title=Localised\r\nIDD50_Sheet_Caption_1=Tab one\r\n"
                  "IDD50_1001=two\\nlines\r\nIDD50_1002=hidden\r\nIDD50_1003=edit\r\nIDD50_1004=Check\r\n"
                  "IDD50_1005=Group\r\nIDD50_1006=Push\r\nIDD50_1007=Static too\r\n");
        texts_.SelectLanguageFile("Test");
    }

    // Members are built in declaration order, so dir_ exists before folders_ takes its paths, and
    // folders_ before texts_ is built over it.
    TempDir dir_;
    ToolFolders folders_;
    LanguageTexts texts_;
};

// Of the numbered controls, the hidden label, the edit and the button inside the group box keep
// their texts even though the file has keys for them. The window title, the tab caption, the
// visible label, the check box and the group box title take theirs.
TEST_F(LanguageWidgetViewTest, LocalisesADialogBeforeAndAfterItIsShown) {
    QDialog dialog;
    dialog.setWindowTitle("Template");
    auto* tabs = new QTabWidget(&dialog);
    tabs->addTab(new QWidget, "first");
    auto* label = Control<QLabel>(&dialog, 1001, "label");
    auto* hidden = Control<QLabel>(&dialog, 1002, "hidden label");
    hidden->hide();
    auto* edit = Control<QLineEdit>(&dialog, 1003, "edit");
    auto* check = Control<QCheckBox>(&dialog, 1004, "check");
    auto* group = Control<QGroupBox>(&dialog, 1005, "group");
    auto* push = Control<QPushButton>(group, 1006, "push");  // not a direct child
    auto* unnumbered = new QLabel("no id", &dialog);

    LanguageWidgetView view(&dialog);
    texts_.ApplyLanguageToDialog(view, 50);
    EXPECT_EQ(dialog.windowTitle(), "Localised");
    EXPECT_EQ(tabs->tabText(0), "Tab one");
    EXPECT_EQ(label->text(), "two\nlines");
    EXPECT_EQ(hidden->text(), "hidden label");
    EXPECT_EQ(edit->text(), "edit");
    EXPECT_EQ(check->text(), "Check");
    EXPECT_EQ(group->title(), "Group");
    EXPECT_EQ(push->text(), "push");
    EXPECT_EQ(unnumbered->text(), "no id");

    // Shown, with one more static control: the same rules.
    dialog.show();
    auto* late = Control<QLabel>(&dialog, 1007, "late");
    late->show();
    // The free function is the second way in. Once the dialog is shown it applies the same rules:
    // the newly shown label takes its text and the hidden one still keeps its own.
    ApplyLanguageToDialog(texts_, &dialog, 50);
    EXPECT_EQ(late->text(), "Static too");
    EXPECT_EQ(hidden->text(), "hidden label");
    dialog.hide();
}

}  // namespace
