// Page buttons reach the program's table editors by control id.
#include <gtest/gtest.h>

#include "configtool/pages/table_editor_openers.h"

using namespace configtool;

TEST(TableEditorOpeners, AButtonRunsItsOwnOpenerAndNothingWithoutOne) {
    int opened = 0;
    QWidget* seen = nullptr;
    auto* page = reinterpret_cast<QWidget*>(0x1000);
    SetTableEditorOpener(1467, [&](QWidget* p) { ++opened, seen = p; });
    EXPECT_TRUE(OpenTableEditor(1467, page));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(seen, page);
    EXPECT_FALSE(OpenTableEditor(1468, page));
    SetTableEditorOpener(1467, nullptr);
    EXPECT_FALSE(OpenTableEditor(1467, page));
    EXPECT_EQ(opened, 1);
}

TEST(TableEditorOpeners, AnEditorDialogTellsWhetherItEndedWithOk) {
    auto* page = reinterpret_cast<QWidget*>(0x1000);
    bool answer = true;
    int runs = 0;
    EXPECT_FALSE(HasTableEditorDialog(1375));
    EXPECT_EQ(RunTableEditorDialog(1375, page), std::nullopt);
    SetTableEditorDialog(1375, [&](QWidget* p) { return ++runs, p == page && answer; });
    EXPECT_TRUE(HasTableEditorDialog(1375));
    EXPECT_EQ(RunTableEditorDialog(1375, page), std::optional<bool>(true));
    answer = false;
    EXPECT_EQ(RunTableEditorDialog(1375, page), std::optional<bool>(false));
    // The plain openers are a separate set.
    EXPECT_FALSE(OpenTableEditor(1375, page));
    SetTableEditorDialog(1375, nullptr);
    EXPECT_FALSE(HasTableEditorDialog(1375));
    EXPECT_EQ(runs, 2);
}
