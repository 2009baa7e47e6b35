/*
 * Tests TImagePropDlg, the dialog behind Resize Image (mode 0) and Stretch and Distort (mode 1).
 * Each case sets Provider, HasSelection and the background before Prepare(mode). Prepare then asks
 * the Provider for the source of the chosen scope and fills in the edits and units. After that,
 * typed sizes and angles drive PixelWidth/Height, FinalWidth/Height, the final-size label, the
 * blinking warning and the preview's size. accept() checks the input and reports errors through
 * message boxes that platform::DialogScript records, and Apply renders the result bitmap.
 */
#include "signsoft/editors/image_prop_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/centred_scroll_box.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/editors/tests/image_test_support.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;
using platform::COLORREF;

namespace {

// A source of w x h whose pixel (x, y) has the colour x * 16 + y * 64 in red and green.
Bitmap Pattern(int w, int h) {
    // The uint8_t casts wrap, so colours repeat once x reaches 16 or y reaches 4. For the 8 x 4
    // preview test every pixel stays distinct: red runs up to 7 * 16 + 1 = 113 and green up to 3 *
    // 64 + 1 = 193.
    Bitmap b = MakeSignBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, platform::RGB(uint8_t(x * 16 + 1), uint8_t(y * 64 + 1), 0));
    return b;
}

class TImagePropDlgTest : public ::testing::Test {
protected:
    // The dialog as Execute sets it up for a source of w x h.
    void Open(int mode, int w, int h, bool selection = false) {
        source = Pattern(w, h);
        dialog.HasSelection = selection;
        // Records each scope Prepare asks for and returns the current source, so a test can check
        // which scope was requested.
        dialog.Provider = [this](int scope, Bitmap& b) {
            scopes.push_back(scope);
            b = source;
        };
        dialog.SetBackgroundColor(kGrey);
        // This comes last because Prepare reads the selection flag, the provider and the
        // background set above.
        dialog.Prepare(mode);
    }
    // Focusing and selecting everything first means the typed keys replace the whole text, as a
    // user's typing would.
    static void Type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }

    ColorTypeScope colorType{5};
    TImagePropDlg dialog;
    Bitmap source;
    std::vector<int> scopes;
};

// With a selection in mode 0, the scope box is enabled and scope 1 is requested once. Units are
// pixels, so lbWidth, the pixel echo of a non-pixel unit, stays empty.
TEST_F(TImagePropDlgTest, ModesSetUpTheDialog) {
    Open(0, 32, 16, true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Resize Image"));
    EXPECT_TRUE(dialog.gbDistort->isHidden());
    EXPECT_FALSE(dialog.cbStretch->isHidden());
    EXPECT_FALSE(dialog.cbStretch->isChecked());
    EXPECT_FALSE(dialog.cbProportional->isChecked());
    EXPECT_EQ(dialog.cbWidthUnit->currentText(), QStringLiteral("pixels"));
    EXPECT_TRUE(dialog.cbScope->isEnabled());
    EXPECT_EQ(dialog.GetScope(), 1);
    EXPECT_EQ(scopes, (std::vector<int>{1}));
    EXPECT_EQ(dialog.edWidth->text(), QStringLiteral("32"));
    EXPECT_EQ(dialog.lbOriginSize->text(), QStringLiteral("32x16"));
    EXPECT_EQ(dialog.lbWidth->text(), QString());

    // Mode 1 works in percent, so the width edit shows 100 while lbWidth shows the 32 pixels it
    // stands for.
    Open(1, 32, 16, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Stretch and Distort"));
    EXPECT_FALSE(dialog.gbDistort->isHidden());
    EXPECT_TRUE(dialog.cbStretch->isHidden());
    EXPECT_TRUE(dialog.cbStretch->isChecked());
    EXPECT_TRUE(dialog.cbProportional->isChecked());
    EXPECT_EQ(dialog.cbHeightUnit->currentText(), QStringLiteral("percent"));
    EXPECT_FALSE(dialog.cbScope->isEnabled());
    EXPECT_EQ(dialog.GetScope(), 0);
    EXPECT_EQ(dialog.edWidth->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.lbWidth->text(), QStringLiteral("32"));
}

TEST_F(TImagePropDlgTest, SizesAnglesAndTheBlinkingFinalSize) {
    // The expected final sizes follow the skew. On 10 x 10, horizontal 45 gives 10 + 10 * tan 45 =
    // 20 wide. Vertical -45 then adds 20 * tan 45 to the height, giving 30. Angles of 90,
    // fractions and unreadable text leave the size unskewed but are refused, while an empty angle
    // is accepted. Ten times a source side blinks (1000 percent of 10 gives 100; 160 pixels is ten
    // times 16), but nine times does not. A zero or unreadable width is 0 in pixels yet 1 as a
    // final size.
    struct Case {
        const char* what;
        int mode, w, h;
        const char* width;   // typed into the width edit, nullptr: left
        const char* height;  // typed into the height edit
        const char* horz;
        const char* vert;
        int pixelWidth, pixelHeight;
        int64_t finalWidth, finalHeight;
        bool blinks;
        bool refused = false;  // OK would refuse it: no final size is shown
    } cases[] = {
        {"50 percent, proportional", 1, 32, 16, "50", nullptr, nullptr, nullptr, 16, 8, 16, 8, false},
        {"horizontal 45", 1, 10, 10, nullptr, nullptr, "45", nullptr, 10, 10, 20, 10, false},
        {"vertical -45 after horizontal", 1, 10, 10, nullptr, nullptr, "45", "-45", 10, 10, 20, 30, false},
        {"90 counts as 0", 1, 10, 10, nullptr, nullptr, "90", "-90", 10, 10, 10, 10, false, true},
        {"empty counts as 0", 1, 10, 10, nullptr, nullptr, "", "", 10, 10, 10, 10, false},
        {"unreadable counts as 0", 1, 10, 10, nullptr, nullptr, "abc", "x", 10, 10, 10, 10, false, true},
        {"a fraction counts as 0", 1, 10, 10, nullptr, nullptr, "89.9", nullptr, 10, 10, 10, 10, false, true},
        {"ten times blinks", 1, 10, 10, "1000", nullptr, nullptr, nullptr, 100, 100, 100, 100, true},
        {"nine times does not", 1, 10, 10, "900", nullptr, nullptr, nullptr, 90, 90, 90, 90, false},
        {"pixels, free proportion", 0, 32, 16, "40", "5", nullptr, nullptr, 40, 5, 40, 5, false},
        {"pixels, ten times the height", 0, 32, 16, nullptr, "160", nullptr, nullptr, 32, 160, 32, 160, true},
        {"unreadable width", 0, 32, 16, "x1", nullptr, nullptr, nullptr, 0, 16, 1, 16, false, true},
        {"width 0", 0, 32, 32, "0", nullptr, nullptr, nullptr, 0, 32, 1, 32, false, true},
        {"height 0 percent", 1, 32, 32, "0", nullptr, nullptr, nullptr, 0, 0, 1, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.mode, c.w, c.h);
        // A null entry leaves that edit as Prepare filled it.
        if (c.width) Type(dialog.edWidth, c.width);
        if (c.height) Type(dialog.edHeight, c.height);
        if (c.horz) dialog.edHorzAngle->setText(QString::fromUtf8(c.horz));
        if (c.vert) dialog.edVertAngle->setText(QString::fromUtf8(c.vert));
        EXPECT_EQ(dialog.PixelWidth(), c.pixelWidth);
        EXPECT_EQ(dialog.PixelHeight(), c.pixelHeight);
        EXPECT_EQ(dialog.FinalWidth(), c.finalWidth);
        EXPECT_EQ(dialog.FinalHeight(), c.finalHeight);
        EXPECT_EQ(dialog.lbFinalSize->text(),
                  c.refused ? QString() : QStringLiteral("%1x%2").arg(c.finalWidth).arg(c.finalHeight));
        EXPECT_EQ(dialog.Blinking(), c.blinks);
        if (c.refused) {
            // At most 2 pixels is the preview's border alone, with no image pixel inside it.
            EXPECT_LE(dialog.PaintBox1->width(), 2);  // and no preview
        }
    }
}

TEST_F(TImagePropDlgTest, ProportionAndUnitsFollowTheSource) {
    Open(0, 40, 20);
    Type(dialog.edWidth, "30");
    // With proportion off, changing the width leaves the height untouched.
    EXPECT_EQ(dialog.edHeight->text(), QStringLiteral("20"));  // proportion off: as it was
    // Checking it shrinks the larger side to the source's proportion.
    dialog.cbProportional->click();
    ASSERT_TRUE(dialog.cbProportional->isChecked());
    EXPECT_EQ(dialog.PixelWidth(), 30);
    EXPECT_EQ(dialog.PixelHeight(), 15);
    // Proportion is now on, so a height of 4 pulls the width to 4 * 40 / 20 = 8.
    Type(dialog.edHeight, "4");
    EXPECT_EQ(dialog.edWidth->text(), QStringLiteral("8"));
    // Another unit shows the same size in it.
    dialog.cbWidthUnit->setCurrentIndex(1);
    // setCurrentIndex by itself does not emit activated, which Qt sends only for user choices, so
    // the test emits it to run the unit handler.
    emit dialog.cbWidthUnit->activated(1);
    EXPECT_EQ(dialog.edWidth->text(), QStringLiteral("20"));  // 8 of 40 pixels
    EXPECT_EQ(dialog.lbWidth->text(), QStringLiteral("8"));
    EXPECT_EQ(dialog.PixelWidth(), 8);
}

TEST_F(TImagePropDlgTest, OkRefusesSizesThatAreNotPositiveOrTooLarge) {
    platform::DialogScript script;
    const char* const horizontal = "The horizontal angle must be an integer from -89 to 89.";
    struct Case {
        const char* width;
        const char* vert;
        const char* message;  // nullptr: accepted
        // Left at "0" unless a case sets it, so most cases test only the width and the vertical
        // angle.
        const char* horz = "0";
    } cases[] = {
        {"0", "0", "The image size must be a positive integer."},
        {"-3", "0", "The image size must be a positive integer."},
        {"32768", "0", "*"},  // a side beyond the raster's
        {"600", "89", "*"},   // the skew makes it too large
        {"64", "10", nullptr},
        // An angle the skew cannot take is refused, not dropped.
        {"32", "0", horizontal, "89.9"},
        {"32", "0", horizontal, "100000"},
        {"32", "0", horizontal, "90"},
        {"32", "0", horizontal, "abc"},
        {"32", "-90", "The vertical angle must be an integer from -89 to 89."},
        {"32", "0", nullptr, "-89"},
        {"32", "0", nullptr, ""},  // no angle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.horz + " " + c.vert);
        // Mode 1 starts in percent with proportion on. Switching both units to pixels and
        // unchecking proportion makes the typed width a pixel count and keeps the height at 16.
        Open(1, 32, 16);
        dialog.cbWidthUnit->setCurrentIndex(0);
        emit dialog.cbWidthUnit->activated(0);
        dialog.cbHeightUnit->setCurrentIndex(0);
        emit dialog.cbHeightUnit->activated(0);
        dialog.cbProportional->setChecked(false);
        Type(dialog.edWidth, c.width);
        dialog.edVertAngle->setText(QString::fromUtf8(c.vert));
        Type(dialog.edHorzAngle, c.horz);
        // Taking the count first means only a box raised by this accept is checked.
        const size_t boxes = script.MessageBoxes().size();
        // Starting from Rejected shows whether accept changed the result; a refused accept leaves
        // it as it is.
        dialog.setResult(QDialog::Rejected);
        dialog.accept();
        if (!c.message) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(script.MessageBoxes().size(), boxes);
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
        // An asterisk stands for the raster-limit text, taken from RasterLimitMessage(). For 600
        // wide at 89 degrees, the height grows by about 600 * tan 89 = 34,374, which is past
        // 32767, the last width the table accepts.
        EXPECT_EQ(script.MessageBoxes().back().text, *c.message == '*' ? RasterLimitMessage() : c.message);
        EXPECT_EQ(script.MessageBoxes().back().caption, "Error");
        if (*c.message == '*') {
            // Nothing is drawn for it.
            EXPECT_TRUE(dialog.FinalSizeTooLarge());
            EXPECT_LE(dialog.PaintBox1->width(), 2);
        }
    }
}

TEST_F(TImagePropDlgTest, ApplyCropsPadsStretchesAndSkews) {
    // A 3 x 2 source: red, green, blue on top, then three greys.
    source = MakeSignBitmap(3, 2);
    const COLORREF colors[2][3] = {{kRed, kGreen, kBlue}, {0x101010, 0x202020, 0x303030}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.SetPixel(x, y, colors[y][x]);
    dialog.Provider = [this](int, Bitmap& b) { b = source; };
    dialog.SetBackgroundColor(kGrey);
    // Maps a source coordinate to its colour, so the expected rows below read as positions in the
    // 3 x 2 source.
    auto px = [&](int x, int y) { return x < 0 ? kGrey : colors[y][x]; };
    struct Case {
        const char* what;
        bool stretch;
        const char* width;
        const char* height;
        const char* horz;
        std::vector<std::vector<COLORREF>> rows;
    } cases[] = {
        {"padded", false, "4", "3", "0",
         {{px(0, 0), px(1, 0), px(2, 0), kGrey}, {px(0, 1), px(1, 1), px(2, 1), kGrey}, {kGrey, kGrey, kGrey, kGrey}}},
        {"cropped", false, "2", "1", "0", {{px(0, 0), px(1, 0)}}},
        {"stretched", true, "6", "2", "0",
         {{px(0, 0), px(0, 0), px(1, 0), px(1, 0), px(2, 0), px(2, 0)},
          {px(0, 1), px(0, 1), px(1, 1), px(1, 1), px(2, 1), px(2, 1)}}},
        // 45 degrees: row i moves right by height - i, or by i for a negative angle.
        {"skew 45", false, "3", "2", "45",
         {{kGrey, kGrey, px(0, 0), px(1, 0), px(2, 0)}, {kGrey, px(0, 1), px(1, 1), px(2, 1), kGrey}}},
        {"skew -45", false, "3", "2", "-45",
         {{px(0, 0), px(1, 0), px(2, 0), kGrey, kGrey}, {kGrey, px(0, 1), px(1, 1), px(2, 1), kGrey}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restarts in resize mode, in pixels with proportion off, so the typed width and
        // height apply as given.
        dialog.Prepare(0);
        dialog.cbStretch->setChecked(c.stretch);
        Type(dialog.edWidth, c.width);
        Type(dialog.edHeight, c.height);
        dialog.edHorzAngle->setText(QString::fromUtf8(c.horz));
        Bitmap out;
        dialog.Apply(out);
        ASSERT_EQ(out.Height(), static_cast<int>(c.rows.size()));
        ASSERT_EQ(out.Width(), static_cast<int>(c.rows[0].size()));
        // The result is always 24-bit, whatever the sign format of the source.
        EXPECT_EQ(out.BitsPerPixel(), 24);
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) EXPECT_EQ(out.GetPixel(x, y), c.rows[y][x]) << x << "," << y;
    }
}

TEST_F(TImagePropDlgTest, PreviewShowsTheResultAtTheChosenScale) {
    Open(0, 8, 4);
    dialog.resize(600, 400);
    dialog.show();
    dialog.cbZoom->setCurrentIndex(4);  // 1:1
    // At 1:1 the 8 x 4 image takes 8 + 2 by 4 + 2 pixels, one border pixel on each side.
    EXPECT_EQ(dialog.PaintBox1->size(), QSize(10, 6));
    dialog.cbZoom->setCurrentIndex(8);  // 1:16
    // At 1:16 this is 8 * 16 + 2 by 4 * 16 + 2.
    EXPECT_EQ(dialog.PaintBox1->size(), QSize(130, 66));
    dialog.cbZoom->setCurrentIndex(1);  // 8:1
    // At 8:1 the sides shrink to 8 / 8 = 1 and 4 / 8, which rounds down to 0, plus the border.
    EXPECT_EQ(dialog.PaintBox1->size(), QSize(3, 2));
    dialog.cbZoom->setCurrentIndex(7);  // 1:8: each pixel 8 x 8, inside a 1-pixel border
    // The area covers the whole box at 1:8: 8 * 8 + 2 by 4 * 8 + 2.
    const Bitmap shown = dialog.PaintBox1->PaintArea({0, 0, 66, 34});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(shown.GetPixel(1 + x * 8 + 4, 1 + y * 8 + 4), source.GetPixel(x, y));
    dialog.hide();
}

// Esc cancels and Enter takes the dialog, also after the user clicked into the preview.
TEST_F(TImagePropDlgTest, EscAndEnterReachTheDialogAfterAClickIntoThePreview) {
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Escape, QDialog::Rejected}, {Qt::Key_Return, QDialog::Accepted}};
    for (const auto& [key, result] : keys) {
        SCOPED_TRACE(key);
        Open(0, 8, 4);
        bool closedByKey = false;
        // A zero-delay single shot runs once exec's event loop is running. The init-capture copies
        // the key for the lambda.
        QTimer::singleShot(0, [&, key = key] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // The click may move focus into the preview, which is the case under test.
            QTest::mouseClick(dialog.PaintBox1, Qt::LeftButton, {}, QPoint(2, 2));
            QWidget* focus = QApplication::focusWidget();
            // The key goes to whatever widget has focus, or to the dialog if none does, as a real
            // key press would.
            QTest::keyClick(focus ? focus : &dialog, key);
            closedByKey = !dialog.isVisible();
            // Without this, a key the dialog ignored would leave exec waiting, and the test would
            // hang instead of failing.
            if (!closedByKey) dialog.done(-1);  // ends the test's loop all the same
        });
        EXPECT_EQ(dialog.exec(), result);
        EXPECT_TRUE(closedByKey);
    }
}

}  // namespace
