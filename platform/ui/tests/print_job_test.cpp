#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "platform/core/paths.h"
#include "platform/core/stream.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/print_job.h"

using namespace platform;

namespace {

std::string ReadAll(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

int CountPages(const std::string& pdf) {
    const std::regex page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

class PrintJobTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_ = CreatePrivateTempFolder("ui-print");
};

TEST_F(PrintJobTest, PagesDrawnThroughTheContextBecomeAPdf) {
    PrintSettings settings;
    settings.documentName = "message";
    settings.outputFile = folder_ + "out.pdf";
    settings.resolution = 72;
    {
        PrintJob job(settings);
        EXPECT_EQ(job.Resolution(), 72);
        // A4 or Letter at 72 dpi, less the margins.
        EXPECT_GT(job.PageWidth(), 400);
        EXPECT_LT(job.PageWidth(), 620);
        EXPECT_GT(job.PageHeight(), job.PageWidth());
        for (int i = 0; i < 2; ++i) {
            DeviceContext& dc = job.StartPage();
            EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));  // pages start white
            dc.FillRect({10, 10, 100, 40}, Brush::SolidColor(RGB(0, 0, 0)));
            job.EndPage();
        }
        EXPECT_EQ(job.EndDoc(), 2);
    }
    const std::string pdf = ReadAll(settings.outputFile);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(CountPages(pdf), 2);
}

TEST_F(PrintJobTest, AJobDroppedUnfinishedStillWritesItsPages) {
    PrintSettings settings;
    settings.outputFile = folder_ + "dropped.pdf";
    settings.resolution = 72;
    {
        PrintJob job(settings);
        job.StartPage();
    }
    EXPECT_EQ(CountPages(ReadAll(settings.outputFile)), 1);
}

TEST_F(PrintJobTest, WithoutPrinterOrFileTheUserPicksAFileOrCancels) {
    PrintSettings settings;
    settings.documentName = "page";
    settings.resolution = 72;
    setenv("LEDSUITE_NO_PRINTER", "1", 1);  // whatever this machine has
    DialogScript script;
    script.AnswerFileDialog({true, {folder_ + "picked.pdf"}, 1});
    script.AnswerFileDialog({false, {}, 1});
    {
        PrintJob job(settings);
        EXPECT_EQ(job.OutputFile(), folder_ + "picked.pdf");
        job.StartPage();
    }
    EXPECT_EQ(CountPages(ReadAll(folder_ + "picked.pdf")), 1);
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_EQ(script.FileDialogs()[0].fileName, "page.pdf");
    try {
        PrintJob cancelled(settings);
        FAIL() << "a cancelled choice must not print";
    } catch (const EPrintError& e) {
        EXPECT_STREQ(e.what(), "User break.");
    }
    unsetenv("LEDSUITE_NO_PRINTER");
}

}  // namespace

TEST_F(PrintJobTest, TextDrawnOnAPageCanBeFoundInThePdf) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/pdftotext")) << "poppler-utils is needed";
    PrintSettings settings;
    settings.outputFile = folder_ + "text.pdf";
    settings.resolution = 150;
    {
        PrintJob job(settings);
        DeviceContext& dc = job.StartPage();
        LogFont lf;
        lf.faceName = "DejaVu Sans";
        lf.height = -30;
        dc.SelectFont(std::make_shared<Font>(lf, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        dc.TextOut(50, 50, u"First words");
        Rect r{50, 120, 600, 200};
        dc.DrawText(u"Second line", r, DT_SINGLELINE);
        dc.SetClipRect({0, 0, 40, 40});
        dc.TextOut(400, 400, u"Hidden");  // cut away by the clip
        job.StartPage();
        job.EndDoc();
    }
    const std::string out = folder_ + "text.txt";
    ASSERT_EQ(std::system(("/usr/bin/pdftotext '" + settings.outputFile + "' '" + out + "'").c_str()), 0);
    const std::string text = ReadAll(out);
    EXPECT_NE(text.find("First words"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    EXPECT_EQ(CountPages(ReadAll(settings.outputFile)), 2);
}
