/*
 * Prints grids to PDF files and checks the resulting pages. The checks cover the fixed header row
 * repeated on every page with the application name, window title and page count, paging of rows
 * taller than a page, refusal when the fixed rows leave no room, and how cell colours change on a
 * two-colour printer. The fixture gives each test a private temporary folder, which TearDown
 * removes. It reads a page's text back with the external pdftotext tool and probes the page height
 * of a 96-dpi job so row heights can be sized to the page. ColourNotingGrid records the colour
 * count the printer reports for each printed page.
 */
#include "grid_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/paths.h"
#include "platform/ui/print_job.h"

using namespace platform;
using gridtest::Fixture;

namespace {

class CGridCtrlPrinting : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The text pdftotext finds on one page.
    std::string PageText(const std::string& pdf, int page) {
        // pdftotext writes the page's text to a file in the test folder, which is then read back
        // whole. A non-zero exit fails the test but still returns whatever the file holds.
        const std::string out = folder_ + "page.txt";
        const std::string command = "/usr/bin/pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                    " '" + pdf + "' '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The page height a grid prints on, at screen resolution.
    int PageHeight() {
        // A job at 96 dpi reports its page height in the same pixel units that the row heights
        // below are set in.
        PrintSettings settings;
        settings.outputFile = folder_ + "probe.pdf";
        settings.resolution = 96;
        PrintJob job(settings);
        return job.PageHeight();
    }

    // The test framework creates a new fixture object for each test, so each test gets its own
    // folder.
    std::string folder_ = CreatePrivateTempFolder("grid-print");
};

}  // namespace

TEST_F(CGridCtrlPrinting, EveryCellWithTheFixedRowOnEachPage) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/pdftotext")) << "poppler-utils is needed";
    Fixture f(8, 4);
    f.dialog.setWindowTitle("Gamma table");
    // The application display name is global, so it is cleared again at the end of the test.
    QApplication::setApplicationDisplayName("Corvalinder");
    for (int c = 0; c < 4; ++c) f.grid->SetItemText(0, c, QString("Head%1").arg(c).toStdU16String());
    for (int r = 1; r < 8; ++r)
        for (int c = 0; c < 4; ++c) f.grid->SetItemText(r, c, QString("r%1c%2").arg(r).arg(c).toStdU16String());
    // About three rows a page.
    const int rowHeight = (PageHeight() - 200) / 3;
    // Seven data rows at about three per page print as 3 pages.
    for (int r = 1; r < 8; ++r) f.grid->SetRowHeight(r, rowHeight);

    PrintSettings settings;
    settings.outputFile = folder_ + "grid.pdf";
    ASSERT_EQ(f.grid->Print(settings), 3);
    std::string all;
    // Each page must repeat the headers, the application name, the window title and "Page n of 3".
    // Data cells may fall on any page, so they are searched for in the joined text.
    for (int page = 1; page <= 3; ++page) {
        const std::string text = PageText(settings.outputFile, page);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("Corvalinder"), std::string::npos);
        EXPECT_NE(text.find("Gamma table"), std::string::npos);
        EXPECT_NE(text.find("Page " + std::to_string(page) + " of 3"), std::string::npos);
        for (int c = 0; c < 4; ++c) EXPECT_NE(text.find("Head" + std::to_string(c)), std::string::npos) << c;
        all += text;
    }
    for (int r = 1; r < 8; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::string name = "r" + std::to_string(r) + "c" + std::to_string(c);
            EXPECT_NE(all.find(name), std::string::npos) << name;
        }
    QApplication::setApplicationDisplayName(QString());
}

TEST_F(CGridCtrlPrinting, ATallRowGetsAPageOfItsOwnAndAPageWithoutRoomIsRefused) {
    Fixture f(4, 2);
    const int height = PageHeight();
    // Row 2 is twice as tall as a page. It gets a page of its own rather than being split, so rows
    // 1, 2 and 3 print as 3 pages.
    f.grid->SetRowHeight(2, height * 2);
    PrintSettings settings;
    settings.outputFile = folder_ + "tall.pdf";
    EXPECT_EQ(f.grid->Print(settings), 3);  // row 1, row 2 alone, row 3

    // A fixed row as tall as the page leaves no room for data. Print throws EPrintError, ends the
    // printing state and leaves no output file.
    f.grid->SetRowHeight(0, height);
    settings.outputFile = folder_ + "none.pdf";
    EXPECT_THROW(f.grid->Print(settings), EPrintError);
    EXPECT_FALSE(f.grid->IsPrinting());
    EXPECT_FALSE(std::filesystem::exists(settings.outputFile));
}

namespace {

// A grid that notes what the printer of each printed page reported.
class ColourNotingGrid : public CGridCtrl {
public:
    using CGridCtrl::CGridCtrl;
    void OnPrint(DeviceContext& dc, CPrintInfo& info) override {
        // Reads the colour count before the base class prints the page.
        colours.push_back(GetPrinterColours());
        CGridCtrl::OnPrint(dc, info);
    }
    std::vector<int> colours;
};

int CountColour(const Bitmap& b, COLORREF c) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) == c;
    return n;
}

}  // namespace

TEST_F(CGridCtrlPrinting, ATwoColourPrinterDarkensTextOnTheDefaultBackground) {
    // kText's channels 200, 100 and 50 scale to 60, 59 and 5.5; the last rounds to 6, which gives
    // kDarkened.
    constexpr COLORREF kText = RGB(200, 100, 50);
    // Each of red, green and blue scaled by 0.3, 0.59 and 0.11, rounded.
    constexpr COLORREF kDarkened = RGB(60, 59, 6);
    constexpr COLORREF kOwnText = RGB(255, 255, 0);
    constexpr COLORREF kOwnBack = RGB(0, 0, 255);
    QWidget dialog;
    auto* grid = new ColourNotingGrid(&dialog, 3, 3, 1, 1);
    grid->SetFont(gridtest::DejaVu());
    grid->SetItemText(1, 1, u"WWWW");
    grid->SetItemFgColour(1, 1, kText);
    grid->SetItemText(1, 2, u"MMMM");
    grid->SetItemFgColour(1, 2, kOwnText);
    grid->SetItemBkColour(1, 2, kOwnBack);

    // The printer's word reaches the cells: a job in black and white reports two colours.
    for (const bool monochrome : {false, true}) {
        PrintSettings settings;
        settings.outputFile = folder_ + (monochrome ? "grey.pdf" : "colour.pdf");
        settings.monochrome = monochrome;
        grid->colours.clear();
        ASSERT_EQ(grid->Print(settings), 1);
        // A colour job reports -1 and a monochrome job reports 2, once for its single page.
        EXPECT_EQ(grid->colours, std::vector<int>{monochrome ? 2 : -1});
    }

    // What the cells print on each kind of printer, in the (unsmoothed) grid font.
    const struct {
        int colours;
        COLORREF text;  // of the cell on the default background
        COLORREF notText;
    } cases[] = {{-1, kText, kDarkened}, {2, kDarkened, kText}};
    // Each case sets nNumColors directly to its colour count and draws two cells onto a bitmap
    // between OnBeginPrinting and OnEndPrinting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        Bitmap page(300, 40, 24);
        page.Fill(RGB(255, 255, 255));
        DeviceContext dc(page);
        CPrintInfo info;
        info.rectDraw = {0, 0, 2000, 2000};
        info.nNumColors = c.colours;
        grid->OnBeginPrinting(dc, info);
        dc.SelectFont(grid->GetCell(1, 1)->GetFontObject());
        grid->GetCell(1, 1)->PrintCell(dc, 1, 1, {0, 0, 150, 40});
        grid->GetCell(1, 2)->PrintCell(dc, 1, 2, {150, 0, 300, 40});
        grid->OnEndPrinting(dc, info);
        // Text on the default background is darkened only at 2 colours. The yellow-on-blue cell
        // keeps both its colours in either case, and its 150 by 40 fill covers well over 3000
        // pixels.
        EXPECT_GT(CountColour(page, c.text), 20);
        EXPECT_EQ(CountColour(page, c.notText), 0);
        // A cell with its own background is filled with it and keeps its text colour.
        EXPECT_GT(CountColour(page, kOwnText), 20);
        EXPECT_GT(CountColour(page, kOwnBack), 100 * 30);
    }
}
