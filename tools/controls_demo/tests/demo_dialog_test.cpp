/*
 * Checks that the demo dialog shows two tabs: the grid page first, sized to GridPage's row and
 * column counts, and the skinned controls inside the second.
 */
#include <gtest/gtest.h>

#include <QTabWidget>

#include "configtool/controls/grid_ctrl.h"
#include "tools/controls_demo/demo_dialog.h"
#include "tools/controls_demo/grid_page.h"
#include "tools/controls_demo/skinned_controls_page.h"

TEST(DemoDialog, ShowsTheGridAndTheSkinnedControlsOnTwoTabs) {
    DemoDialog dialog;
    ASSERT_EQ(dialog.Tabs()->count(), 2);
    EXPECT_EQ(dialog.Tabs()->widget(0), dialog.Grid());
    EXPECT_EQ(dialog.Grid()->Grid()->GetRowCount(), GridPage::kRows);
    EXPECT_EQ(dialog.Grid()->Grid()->GetColumnCount(), GridPage::kCols);
    // isAncestorOf rather than equality: the skinned page sits somewhere inside the second tab's
    // widget.
    EXPECT_TRUE(dialog.Tabs()->widget(1)->isAncestorOf(dialog.SkinnedControls()));
}
