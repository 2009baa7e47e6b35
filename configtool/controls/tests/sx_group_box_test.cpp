/*
 * Checks CSxGroupBox's painting and the settings it draws from its styles, on one 90 by 30 box
 * inside a host widget. PreSubclassWindow takes a caption, a style and an extended style and sets
 * alignment, frame rectangle, frame style and whether a caption is drawn. PaintBox draws into any
 * given device context. The tests read pixels back, or compare a sheet of every frame style,
 * alignment and enabled state against a stored bitmap.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <set>

#include "configtool/controls/sx_group_box.h"
#include "configtool/controls/tests/control_test_support.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/sys_color.h"

using namespace platform;

namespace {

// The background every picture starts from; any pixel the box does not paint keeps this colour.
constexpr COLORREF kFace = RGB(240, 240, 240);

class CSxGroupBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.resize(90, 30);
        box.PreSubclassWindow("Group");
        box.m_fontCaption = controltest::PinnedFont(-11);
    }
    // Paints onto a face-coloured bitmap of the box's size, so the result holds only what PaintBox
    // adds.
    Bitmap Painted() {
        Bitmap b(90, 30, 24);
        b.Fill(kFace);
        DeviceContext dc(b);
        box.PaintBox(dc);
        return b;
    }
    QWidget host;
    // host is declared first, so it exists before the box that takes it as parent and outlives it.
    CSxGroupBox box{&host};
};

}  // namespace

TEST_F(CSxGroupBoxTest, FrameStylesAlignmentsAndTheDisabledLookMatchTheStoredPicture) {
    // Rows: double etched, single etched, flat, each enabled then disabled; columns: left,
    // right, centred.
    const int styles[] = {11, CSxGroupBox::kFrameSingleEtched, CSxGroupBox::kFrameFlat};
    const uint32_t alignments[] = {CSxGroupBox::BS_LEFT, CSxGroupBox::BS_RIGHT, CSxGroupBox::BS_CENTER};
    // The sheet must hold exactly these four colours: face, shadow, highlight and the caption
    // colour.
    const Palette colors({kFace, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), RGB(0, 0, 128)});
    Bitmap sheet(270, 180, 24);
    DeviceContext dc(sheet);
    box.m_crCaption = RGB(0, 0, 128);
    box.PreSubclassWindow("Ag", 0, CSxGroupBox::WS_EX_STATICEDGE);  // the frame 1-2 pixels in
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 3; ++column) {
            // Each cell runs PreSubclassWindow for its alignment and then sets the frame style
            // directly, so that value overrides whatever the styles chose.
            box.PreSubclassWindow("Ag", alignments[column], CSxGroupBox::WS_EX_STATICEDGE);
            box.m_nFrameStyle = styles[row / 2];
            box.setEnabled(row % 2 == 0);
            // The viewport origin moves each drawing into its own 90 by 30 cell of the 270 by 180
            // sheet, and the cell is refilled with face colour first.
            dc.SetViewportOrg(column * 90, row * 30);
            dc.FillRect({0, 0, 90, 30}, Brush::SolidColor(kFace));
            box.PaintBox(dc);
        }
    std::set<COLORREF> seen;
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x) seen.insert(sheet.GetPixel(x, y));
    EXPECT_EQ(seen, std::set<COLORREF>(colors.Entries().begin(), colors.Entries().end()));

    // Reduced to 4 bits with this palette; the set check above proved only its four colours
    // appear, so no pixel changes.
    const Bitmap picture = sheet.ConvertTo(4, colors);
    const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/group_boxes.bmp";
    // With the update variable set, the stored picture is rewritten from this run before the
    // comparison, which then passes.
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) BmpFile::Save(golden, picture);
    // Both sides go back to 24 bits, so colours are compared rather than palette layouts.
    EXPECT_EQ(BmpFile::Load(golden).ConvertTo(24), picture.ConvertTo(24));
}

TEST_F(CSxGroupBoxTest, AnEmptyCaptionStillLeavesAGapTwoSpacesWide) {
    box.m_strCaption.clear();
    const Bitmap b = Painted();
    Bitmap measure(1, 1, 24);
    DeviceContext mdc(measure);
    mdc.SelectFont(box.m_fontCaption);
    const Size twoSpaces = mdc.GetTextExtent(u"  ");
    ASSERT_GT(twoSpaces.cx, 0);
    // y is the row of the frame's top line, half the text height less one. The gap starts 8 pixels
    // in, with the frame's dark line just before it and again at its far end.
    const int y = twoSpaces.cy / 2 - 1, start = 8;
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(b.GetPixel(start - 1, y), dark);
    for (int x = start + 1; x < start + twoSpaces.cx; ++x) EXPECT_EQ(b.GetPixel(x, y), kFace) << x;
    EXPECT_EQ(b.GetPixel(start + twoSpaces.cx, y), dark);
}

TEST_F(CSxGroupBoxTest, TheTemplateStylesGiveAlignmentFrameAndCaption) {
    using G = CSxGroupBox;
    struct Case {
        uint32_t style, exStyle;
        int alignment;
        Rect frame;
        int frameStyle;
        bool noCaption;
    };
    // BS_FLAT gives frame style 0 and every other row 1; each edge style moves the frame inward by
    // its own amounts. The caption text is kept in every case, even where 0x40 or 0x80 turn the
    // caption off.
    const Case cases[] = {
        {0, 0, G::kAlignLeft, {0, 0, 90, 30}, 1, false},
        {G::BS_LEFT, 0, G::kAlignLeft, {0, 0, 90, 30}, 1, false},
        {G::BS_RIGHT, 0, G::kAlignRight, {0, 0, 90, 30}, 1, false},
        {G::BS_CENTER | G::BS_FLAT, 0, G::kAlignCenter, {0, 0, 90, 30}, 0, false},
        {0, G::WS_EX_DLGMODALFRAME, G::kAlignLeft, {3, 4, 86, 26}, 1, false},
        {0, G::WS_EX_CLIENTEDGE, G::kAlignLeft, {2, 3, 87, 27}, 1, false},
        {0, G::WS_EX_DLGMODALFRAME | G::WS_EX_CLIENTEDGE, G::kAlignLeft, {5, 8, 83, 23}, 1, false},
        {0, G::WS_EX_STATICEDGE, G::kAlignLeft, {1, 2, 88, 28}, 1, false},
        {0, 0x40, G::kAlignLeft, {0, 0, 90, 30}, 1, true},
        {0, 0x80, G::kAlignLeft, {0, 0, 90, 30}, 1, true},
    };
    for (const Case& c : cases) {
        box.PreSubclassWindow("Text", c.style, c.exStyle);
        EXPECT_EQ(box.m_nAlignment, c.alignment) << c.style << " " << c.exStyle;
        EXPECT_EQ(box.m_rcFrame, c.frame) << c.style << " " << c.exStyle;
        EXPECT_EQ(box.m_nFrameStyle, c.frameStyle);
        EXPECT_EQ(box.m_bNoCaption, c.noCaption);
        EXPECT_EQ(box.m_strCaption, "Text");
    }
    // Without a caption only the frame is drawn.
    box.PreSubclassWindow("Text", 0, 0x40);
    // A caption colour found nowhere else, so a single caption pixel would show.
    box.m_crCaption = RGB(0, 0, 128);
    const Bitmap b = Painted();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x) ASSERT_NE(b.GetPixel(x, y), RGB(0, 0, 128));
}

TEST_F(CSxGroupBoxTest, TheDefaultCaptionFontIsEightPoints) {
    // nullptr selects the default font.
    box.SetCaptionFont(nullptr);
    EXPECT_EQ(box.m_fontCaption->Description().height, -11);
    EXPECT_EQ(box.m_fontCaption->Description().faceName, "MS Sans Serif");
    LogFont lf;
    lf.faceName = "Arial";
    // The numbers fit a height in tenths of a point at 96 pixels per inch: 80 tenths give the
    // default -11, and 120 give -16.
    lf.height = 120;
    lf.weight = kFontWeightBold;
    box.SetCaptionFont(&lf);
    EXPECT_EQ(box.m_fontCaption->Description().height, -16);
    EXPECT_EQ(box.m_fontCaption->Description().weight, kFontWeightBold);
}

TEST_F(CSxGroupBoxTest, ThePartsItDoesNotDrawShowTheParent) {
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    host.setPalette(palette);
    // The host fills itself with the palette colour, so any pixel the box leaves unpainted shows
    // it.
    host.setAutoFillBackground(true);
    host.resize(120, 60);
    box.move(10, 10);
    host.show();
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10 + 45, 10 + 20), QColor(12, 34, 56));  // inside the frame
    EXPECT_EQ(shot.pixelColor(10 + 0, 10 + 20), QColor(160, 160, 160));  // the frame's left line
}
