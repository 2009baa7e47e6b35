// The look the settings pages share.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include "configtool/pages/dialog_template.h"
#include "configtool/pages/page_look.h"
#include "configtool/pages/tests/page_pictures.h"

using namespace configtool;
using pagestest::HasBlueText;

// With page colours applied, an enabled edit keeps the edit colour and blue text, while a disabled
// one takes the face colour and loses the blue.
TEST(PageLook, DisabledEditsShowTheFaceAndGreyedText) {
    QWidget page;
    ApplyPageColours(&page, true);
    page.resize(200, 60);
    auto* enabled = new QLineEdit(QStringLiteral("1234"), &page);
    auto* disabled = new QLineEdit(QStringLiteral("1234"), &page);
    enabled->setGeometry(4, 4, 80, 22);
    disabled->setGeometry(4, 30, 80, 22);
    disabled->setEnabled(false);
    page.show();
    // This point sits inside the 80 by 22 edit near its right end, past the left-aligned "1234",
    // so it samples the ground and not a glyph.
    const QPoint ground(74, 11);
    const QImage on = enabled->grab().toImage(), off = disabled->grab().toImage();
    EXPECT_EQ(on.pixelColor(ground), ToQColor(kPageEditColour));
    EXPECT_TRUE(HasBlueText(on));
    EXPECT_EQ(off.pixelColor(ground), ToQColor(kPageFaceColour));
    EXPECT_FALSE(HasBlueText(off));
}
