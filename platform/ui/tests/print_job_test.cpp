#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/core/stream.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/print_job.h"
#include "testsupport/full_disk.h"
#include "testsupport/scoped_environment.h"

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

// A page of noise, which no compression makes small.
void DrawNoise(DeviceContext& dc, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) dc.SetPixel(x, y, random() & 0xFFFFFF);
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

// A disk that has room for part of the pages, or for none: the job fails naming the file and
// why (Qt tells of neither), the file keeps what it held, and nothing of the pages is left in
// the temporary folder.
TEST_F(PrintJobTest, APdfTheDiskHasNoRoomForFailsAndTheFileKeepsItsBytes) {
    struct Case {
        const char* what;
        rlim_t room;
    };
    const Case cases[] = {{"room for part of the pages", 24 * 1024}, {"no room at all", 1}};
    const std::string path = folder_ + "report.pdf", temp = folder_ + "temp";
    const std::string old = "%PDF-1.4 the old report\n%%EOF\n";
    ASSERT_TRUE(std::filesystem::create_directory(temp));
    const testsupport::ScopedEnvironment tmpdir("TMPDIR", temp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileAtomically(path, old.data(), old.size());
        PrintSettings settings;
        settings.outputFile = path;
        settings.resolution = 150;
        std::string error = "printed";
        try {
            PrintJob job(settings);
            const testsupport::FullDisk full(c.room);
            for (unsigned page = 0; page < 3; ++page) {
                DrawNoise(job.StartPage(), job.PageWidth(), job.PageHeight(), page);
                job.EndPage();
            }
            job.EndDoc();
        } catch (const EPrintError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "Cannot write file \"" + path + "\". " + std::strerror(EFBIG));
        EXPECT_TRUE(ReadAll(path) == old) << "the file was replaced";
        EXPECT_TRUE(std::filesystem::is_empty(temp));
    }
}

// A job broken off midway, by an exception on its way or by a page that could not be
// printed, leaves the file as it was: only a job that ends, or is dropped without a failure,
// puts its pages there.
TEST_F(PrintJobTest, AJobBrokenOffMidwayKeepsTheOldFile) {
    struct Case {
        const char* what;
        std::function<void(PrintJob&)> breakOff;
    };
    const Case cases[] = {
        {"an exception while a page is drawn",
         [](PrintJob& job) {
             job.StartPage();
             throw std::runtime_error("drawing failed");
         }},
        {"a page that could not be printed, the job then dropped",
         [](PrintJob& job) {
             const testsupport::FullDisk full(1);
             job.StartPage();
             try {
                 job.EndPage();
             } catch (const EPrintError&) {
             }
         }},
    };
    const std::string path = folder_ + "grid.pdf";
    const std::string old = "%PDF-1.4 the old report of ten pages\n%%EOF\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileAtomically(path, old.data(), old.size());
        PrintSettings settings;
        settings.outputFile = path;
        settings.resolution = 72;
        try {
            PrintJob job(settings);
            job.StartPage();
            job.EndPage();
            c.breakOff(job);
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(ReadAll(path) == old) << "the file was replaced";
    }
}

// The PDF file is written by the file writer, under its rules: a link another user planted
// in a shared folder where the file would be is refused, naming the link, and the file it
// leads to (another of the saver's, private) keeps its bytes; nothing is left of the pages.
TEST_F(PrintJobTest, APdfFileIsNeverWrittenThroughAnotherUsersLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's link";
    namespace fs = std::filesystem;
    const std::string shared = folder_ + "shared", secret = folder_ + "secret";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    {
        std::ofstream out(secret);
        out << "private";
    }
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string link = shared + "/out.pdf";
    fs::create_symlink(secret, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    PrintSettings settings;
    settings.outputFile = link;
    settings.resolution = 72;
    try {
        PrintJob job(settings);
        job.StartPage();
        job.EndDoc();
        FAIL() << "printed through another user's link";
    } catch (const EPrintError& e) {
        EXPECT_NE(std::string(e.what()).find("The link \"" + link + "\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(secret), "private");
    EXPECT_EQ(fs::read_symlink(link), secret);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shared)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.pdf"});
}

TEST_F(PrintJobTest, WithoutPrinterOrFileTheUserPicksAFileOrCancels) {
    PrintSettings settings;
    settings.documentName = "page";
    settings.resolution = 72;
    testsupport::ScopedEnvironment noPrinter("LEDSUITE_NO_PRINTER", "1");  // whatever this machine has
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
}

// A PDF file for a document is proposed where it can be written: beside the document,
// else in the home folder, else in the temporary one; named as the document with ".pdf".
TEST_F(PrintJobTest, APdfFileIsProposedWhereItCanBeWritten) {
    namespace fs = std::filesystem;
    const std::string home = folder_ + "home";
    const std::string docs = folder_ + "docs";
    const std::string locked = folder_ + "locked";
    for (const std::string& f : {home, docs, locked}) fs::create_directories(f);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    testsupport::ScopedEnvironment homeFolder("HOME", home);
    const bool lockable = ::geteuid() != 0;  // the super-user writes anywhere
    struct Case {
        std::string document;
        std::string proposed;
    };
    const Case cases[] = {
        {docs + "/m1.qvt", docs + "/m1.pdf"},
        {docs + "/two.dots.qvt", docs + "/two.dots.pdf"},
        {"Untitled.qvt", home + "/Untitled.pdf"},  // never saved
        {folder_ + "gone/m1.qvt", home + "/m1.pdf"},
        {"relative/m1.qvt", home + "/m1.pdf"},
        {"", home + "/document.pdf"},
        {locked + "/m1.qvt", (lockable ? home : locked) + "/m1.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(ProposedPdfFile(c.document), c.proposed);
    }
    testsupport::ScopedEnvironment noHome("HOME", folder_ + "nowhere");
    EXPECT_EQ(ProposedPdfFile("Untitled.qvt"), (fs::path(TempFolder()) / "Untitled.pdf").string());
    fs::permissions(locked, fs::perms::owner_all);
}

// pdftotext's reading of a PDF file ("" when it cannot read it).
std::string PdfText(const std::string& pdf) {
    const std::string out = pdf + ".txt";
    if (std::system(("pdftotext -layout '" + pdf + "' '" + out + "' 2>/dev/null").c_str()) != 0) return {};
    return ReadAll(out);
}

TEST_F(PrintJobTest, PrinterTextStaysTextInThePdfOverTheDrawnPage) {
    PrintSettings settings;
    settings.outputFile = folder_ + "text.pdf";
    settings.resolution = 150;
    {
        PrintJob job(settings);
        const PrinterFont bold{"Times New Roman", 12, true};
        const Size extent = job.TextExtent("MESSAGE.QVT 2/3", bold);
        // 12 points at 150 dpi: a cell about 25 pixels high.
        EXPECT_GT(extent.cy, 20);
        EXPECT_LT(extent.cy, 40);
        EXPECT_GT(extent.cx, 4 * extent.cy);
        EXPECT_THROW(job.TextOut(0, 0, "no page", bold), EPrintError);
        job.StartPage().FillRect({0, 0, 200, 200}, Brush::SolidColor(RGB(0, 0, 0)));
        job.TextOut(40, 20, "MESSAGE.QVT 2/3", bold);
        job.StartPage();
        job.TextOut(40, 20, "second sheet", {"Times New Roman", 8, false});
        EXPECT_EQ(job.EndDoc(), 2);
    }
    const std::string text = PdfText(settings.outputFile);
    const size_t header = text.find("MESSAGE.QVT 2/3");
    ASSERT_NE(header, std::string::npos) << text;
    const size_t sheet = text.find("second sheet");
    ASSERT_NE(sheet, std::string::npos) << text;
    EXPECT_NE(text.find('\f', header), std::string::npos);  // the page break comes between them
    EXPECT_LT(text.find('\f', header), sheet);
}

// The colour in the middle of the first page as poppler renders it.
QColor MiddleOfFirstPage(const std::string& pdf) {
    const std::string png = pdf + ".page";
    if (std::system(("pdftoppm -r 36 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + png + "'").c_str()) != 0) return {};
    const QImage page(QString::fromStdString(png + ".png"));
    return page.isNull() ? QColor() : page.pixelColor(page.width() / 2, page.height() / 2);
}

TEST_F(PrintJobTest, ABlackAndWhiteJobReportsTwoColoursAndPrintsNoColour) {
    for (const bool monochrome : {false, true}) {
        SCOPED_TRACE(monochrome);
        PrintSettings settings;
        settings.outputFile = folder_ + (monochrome ? "grey.pdf" : "colour.pdf");
        settings.resolution = 72;
        settings.monochrome = monochrome;
        {
            PrintJob job(settings);
            EXPECT_EQ(job.NumColors(), monochrome ? 2 : -1);
            job.StartPage().FillRect({0, 0, job.PageWidth(), job.PageHeight()}, Brush::SolidColor(RGB(255, 0, 0)));
            EXPECT_EQ(job.EndDoc(), 1);
        }
        const QColor middle = MiddleOfFirstPage(settings.outputFile);
        ASSERT_TRUE(middle.isValid());
        if (monochrome) {
            EXPECT_EQ(middle.red(), middle.green());
            EXPECT_EQ(middle.green(), middle.blue());
            EXPECT_LT(middle.red(), 200);  // red is printed as a grey, not left out
        } else {
            EXPECT_GT(middle.red(), 240);
            EXPECT_LT(middle.green(), 16);
            EXPECT_LT(middle.blue(), 16);
        }
    }
}

TEST_F(PrintJobTest, PrintableAreaFollowsPaperAndResolutionAsTheJobGetsIt) {
    PrintSettings a4;
    a4.outputFile = folder_ + "area.pdf";
    a4.paperName = "A4";
    a4.resolution = 96;
    PrintSettings letter = a4;
    letter.paperName = "Letter";
    const Size a4Area = PrintableArea(a4), letterArea = PrintableArea(letter);
    EXPECT_LE(a4Area.cx, 794);  // 210 mm at 96 dpi, less any margin
    EXPECT_GT(a4Area.cx, 700);
    EXPECT_LT(a4Area.cx, letterArea.cx);
    EXPECT_GT(a4Area.cy, letterArea.cy);
    PrintSettings a4Fine = a4;
    a4Fine.resolution = 192;
    EXPECT_NEAR(PrintableArea(a4Fine).cx, 2 * a4Area.cx, 2);
    PrintJob job(a4);
    EXPECT_EQ(job.PageWidth(), a4Area.cx);
    EXPECT_EQ(job.PageHeight(), a4Area.cy);
}

TEST_F(PrintJobTest, ThePrintDialogAsksThroughTheHook) {
    DialogScript script;
    PrintDialogRequest request;
    request.settings.paperName = "A4";
    request.maxPage = 9;
    request.toPage = 9;
    PrintSettings chosen = request.settings;
    chosen.outputFile = folder_ + "chosen.pdf";
    script.AnswerPrintDialog({true, chosen, 2, 4});
    const PrintDialogResult result = ShowPrintDialog(nullptr, request);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.settings.outputFile, chosen.outputFile);
    EXPECT_EQ(result.fromPage, 2);
    EXPECT_EQ(result.toPage, 4);
    ASSERT_EQ(script.PrintDialogs().size(), 1u);
    EXPECT_EQ(script.PrintDialogs()[0].maxPage, 9);
    EXPECT_FALSE(ShowPrintDialog(nullptr, request).accepted);  // unanswered: cancelled
    EXPECT_EQ(script.Unexpected(), 1);
}

// The print dialog offers the printer or a PDF file and one range of pages, and
// none of the choices a job would not follow: copies, their collation and reverse order, odd
// or even pages only, two-sided printing, a list of pages. So it stays when the dialog is
// shown again.
TEST_F(PrintJobTest, ThePrintDialogOffersOnlyWhatTheJobFollows) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder_ + "out.pdf"));
    PrintDialogRequest request;
    request.maxPage = 9;
    const std::unique_ptr<QDialog> dialog = MakePrintDialog(printer, request, nullptr);
    const std::pair<const char*, bool> parts[] = {
        {"printers", true}, {"filename", true}, {"printRange", true}, {"from", true}, {"to", true},
        {"copies", false}, {"collate", false}, {"reverse", false},
        {"pageSetCombo", false}, {"duplex", false}, {"pagesRadioButton", false}, {"pagesLineEdit", false},
    };
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown == 0 ? "shown" : "shown again");
        dialog->show();
        // The options the user opens with "Options >>".
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().contains("Options") && button->text().contains(">>")) button->click();
        QApplication::processEvents();
        for (const auto& [name, offered] : parts) {
            auto* widget = dialog->findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_EQ(widget->isVisible(), offered) << name;
        }
        auto* tabs = dialog->findChild<QTabWidget*>("tabs");
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(tabs->indexOf(dialog->findChild<QWidget*>("copiesTab"))), "Pages");
        dialog->hide();
    }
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
