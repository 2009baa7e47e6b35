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
        PrintSettings settings;
        settings.outputFile = folder_ + "probe.pdf";
        settings.resolution = 96;
        PrintJob job(settings);
        return job.PageHeight();
    }

    std::string folder_ = CreatePrivateTempFolder("grid-print");
};

}  // namespace

TEST_F(CGridCtrlPrinting, EveryCellWithTheFixedRowOnEachPage) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/pdftotext")) << "poppler-utils is needed";
    Fixture f(8, 4);
    f.dialog.setWindowTitle("Gamma table");
    QApplication::setApplicationDisplayName("Corvalinder");
    for (int c = 0; c < 4; ++c) f.grid->SetItemText(0, c, QString("Head%1").arg(c).toStdU16String());
    for (int r = 1; r < 8; ++r)
        for (int c = 0; c < 4; ++c) f.grid->SetItemText(r, c, QString("r%1c%2").arg(r).arg(c).toStdU16String());
    // About three rows a page.
    const int rowHeight = (PageHeight() - 200) / 3;
    for (int r = 1; r < 8; ++r) f.grid->SetRowHeight(r, rowHeight);

    PrintSettings settings;
    settings.outputFile = folder_ + "grid.pdf";
    ASSERT_EQ(f.grid->Print(settings), 3);
    std::string all;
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
    f.grid->SetRowHeight(2, height * 2);
    PrintSettings settings;
    settings.outputFile = folder_ + "tall.pdf";
    EXPECT_EQ(f.grid->Print(settings), 3);  // row 1, row 2 alone, row 3

    f.grid->SetRowHeight(0, height);
    settings.outputFile = folder_ + "none.pdf";
    EXPECT_THROW(f.grid->Print(settings), EPrintError);
    EXPECT_FALSE(f.grid->IsPrinting());
    EXPECT_FALSE(std::filesystem::exists(settings.outputFile));
}
