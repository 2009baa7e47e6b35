// Page buttons reach the program's table editors by control id.
#include <gtest/gtest.h>

#include "configtool/pages/table_editor_openers.h"

using namespace configtool;

// Registers an opener for one id, checks OpenTableEditor runs it with the page and returns true,
// and returns false for an id without one or once it is cleared.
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
