/*
 * Exercises the print preview dialog. Each fixture fills an edit control with seven small numbered
 * pages, hands it to the dialog, and fixes the paper, resolution and output PDF. It then drives
 * Prepare, SetPrinterGeometry, the scale field, the up-down, the sheet buttons and Print, and
 * checks Layout and the written PDF. PDF contents are read back through the pdfinfo and pdftotext
 * command-line tools. Prepare always runs before geometry or scale changes, because those act on
 * the layout it builds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/print_text_dlg.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/tests/editor_test_support.h"
#include "signsoft/editors/tests/main_form_stand_in.h"
#include "signsoft/editors/text_form.h"
#include "testsupport/scoped_environment.h"

using namespace platform;

namespace {

// The output of a command line.
std::string Output(const std::string& command) {
    std::string out;
    // Reads the pipe in 4096-byte chunks until fread returns 0. When popen fails the result is
    // simply an empty string.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The page count pdfinfo reads in a PDF file; -1 when it cannot read it.
int PdfPages(const std::string& pdf) {
    std::smatch match;
    // The path is single-quoted into a shell command, and stderr is discarded so that only
    // pdfinfo's report reaches the regex.
    const std::string info = Output("pdfinfo '" + pdf + "' 2>/dev/null");
    // The first run of digits after "Pages:" is the count. Output without that line, including
    // empty output when the tool is absent, gives -1.
    return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : -1;
}

// Fills a control with pages of 160 x 32 holding "P1", "P2" ...
void MakePages(TQVEdit& edit, int pages) {
    // The pinned font keeps glyph widths, and so the page layout, the same on every machine.
    edit.SetFontFile(kPinnedFont);
    TPageProperties p;
    edit.GetPageProperties(p);
    p.Width = 160;
    p.Height = 32;
    // The NoUndo variant changes the size without leaving an undo record in the history.
    edit.SetPagePropertiesNoUndo(p);
    for (int page = 1; page <= pages; ++page) {
        // Ctrl+Return inserts a page break, so n pages take n - 1 breaks, each typed before that
        // page's label.
        if (page > 1) QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(&edit, QString("P%1").arg(page));
    }
}

class TPrintTextDlgTest : public IsolatedSettingsTest {
protected:
    void SetUp() override {
        IsolatedSettingsTest::SetUp();
        MakePages(edit, 7);
        // Guards the later counts: every Ctrl+Return must have started a new page.
        ASSERT_EQ(edit.GetPageCount(), 7);
        dialog.SetEdit(&edit);
        // The headers checked below show this name upper-cased, e.g. "MESSAGE.QVT 2/3".
        dialog.FileName = dir_ / "Message.qvt";
        dialog.Settings.paperName = "A4";
        dialog.Settings.resolution = 96;
        dialog.Settings.outputFile = dir_ / "message.pdf";
    }
    TQVEdit edit;
    TPrintTextDlg dialog;
};

TEST_F(TPrintTextDlgTest, A4AtScreenResolutionGetsTheProposedScaleAndGrid) {
    dialog.Prepare();
    // A4 at 96 dpi: 3 columns by 16 rows give 48 slots for 7 pages, so one sheet and both sheet
    // buttons disabled.
    dialog.SetPrinterGeometry(794, 1123, 96, 96);
    EXPECT_EQ(dialog.edScale->text(), "100");
    EXPECT_EQ(dialog.Layout.Columns, 3);
    EXPECT_EQ(dialog.Layout.Rows, 16);
    EXPECT_EQ(dialog.Layout.SheetCount, 1);
    EXPECT_EQ(dialog.udScale->minimum(), 1);
    // The up-down runs from 1 to UpDownMax and counts columns backwards: value = UpDownMax -
    // columns + 1, here 3 - 3 + 1 = 1.
    EXPECT_EQ(dialog.udScale->maximum(), 3);
    EXPECT_EQ(dialog.udScale->value(), 1);
    EXPECT_FALSE(dialog.btnPrevPage->isEnabled());
    EXPECT_FALSE(dialog.btnNextPage->isEnabled());
    // The same paper from the printer's own description.
    dialog.Prepare();
    EXPECT_LE(dialog.Layout.PaperWidth, 794);
    EXPECT_GT(dialog.Layout.PaperWidth, 700);
    EXPECT_DOUBLE_EQ(dialog.Layout.RatioX, 1);
}

TEST_F(TPrintTextDlgTest, TypedScalesAreClampedToTheirBounds) {
    dialog.Prepare();
    // The same A4 sheet at 600 dpi, so the scale limits come out different from those at screen
    // resolution.
    dialog.SetPrinterGeometry(4961, 7016, 600, 600);
    struct Case {
        const char* typed;
        const char* shown;
        int columns;
    } cases[] = {{"1000", "456.25", 1}, {"10", "16", 23}, {" 200 ", "200", 2}, {"100", "100", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.edScale->setText(c.typed);
        QTest::keyClick(dialog.edScale, Qt::Key_Return);
        EXPECT_EQ(dialog.edScale->text().toStdString(), c.shown);
        EXPECT_EQ(dialog.Layout.Columns, c.columns);
        EXPECT_EQ(dialog.udScale->value(), dialog.Layout.UpDownMax - c.columns + 1);
        // QDialog::result() of 1 means Accepted, so this confirms that Enter in the field did not
        // fire the default button.
        EXPECT_NE(dialog.result(), 1);  // Enter set the scale; it did not print
    }
    // Texts that are no number are refused and change nothing; "nan" and "inf" are none.
    for (const char* typed : {"big", "nan", "inf", "-inf"}) {
        SCOPED_TRACE(typed);
        // The script answers the expected refusal box with OK. Exactly one box per refused text
        // shows that each is rejected once.
        DialogScript script;
        script.AnswerMessageBox(IDOK);
        dialog.edScale->setText(typed);
        QTest::keyClick(dialog.edScale, Qt::Key_Return);
        EXPECT_EQ(script.MessageBoxes().size(), 1u);
        // Scale 1 and 3 columns are what the last valid case, "100", left behind.
        EXPECT_DOUBLE_EQ(dialog.Layout.Scale, 1);
        EXPECT_EQ(dialog.Layout.Columns, 3);
    }

    // The up-down asks for one column more or less.
    dialog.udScale->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dialog.Layout.Columns, 2);
    // The comparison goes through ScaleText itself, so the test does not depend on how that text
    // rounds.
    EXPECT_EQ(dialog.edScale->text().toStdString(), TPrintTextDlg::ScaleText(730.0 / 352));
}

TEST_F(TPrintTextDlgTest, SheetsAreWalkedOneByOne) {
    dialog.Prepare();
    dialog.SetPrinterGeometry(794, 1123, 96, 96);
    // Seven pages at three per sheet give 3 + 3 + 1, so three sheets.
    dialog.edScale->setText("1000");  // one column, three rows: three sheets of seven pages
    QTest::keyClick(dialog.edScale, Qt::Key_Return);
    ASSERT_EQ(dialog.Layout.SheetCount, 3);
    // A fixed size makes the painted bitmaps comparable between sheets.
    dialog.PaintBox1->resize(300, 420);
    const Bitmap first = dialog.PaintBox1->PaintToBitmap();
    EXPECT_FALSE(dialog.btnPrevPage->isEnabled());
    EXPECT_TRUE(dialog.btnNextPage->isEnabled());
    dialog.btnNextPage->click();
    EXPECT_EQ(dialog.Layout.CurrentSheet, 1);
    EXPECT_TRUE(dialog.btnPrevPage->isEnabled());
    EXPECT_TRUE(dialog.btnNextPage->isEnabled());
    EXPECT_FALSE(dialog.PaintBox1->PaintToBitmap() == first);  // other pages, another header
    dialog.btnNextPage->click();
    EXPECT_FALSE(dialog.btnNextPage->isEnabled());
    // HeaderText takes a 1-based sheet number, while Layout.CurrentSheet is 0-based, hence the + 1
    // below.
    EXPECT_EQ(dialog.HeaderText(3), "MESSAGE.QVT 3/3");
    dialog.btnPrevPage->click();
    EXPECT_EQ(dialog.HeaderText(dialog.Layout.CurrentSheet + 1), "MESSAGE.QVT 2/3");
    // The preview shows the paper framed on white, with the pages on it.
    int black = 0;
    for (int y = 0; y < first.Height(); ++y)
        for (int x = 0; x < first.Width(); ++x) black += (first.GetPixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(black, 300);
}

TEST_F(TPrintTextDlgTest, APageTooLargeToDrawLeavesThePreviewWhole) {
    TPageProperties p;
    edit.GetPageProperties(p);
    // The page's bitmap cannot be made at this width. The preview must still paint its frame and
    // header, while Print reports the failure by throwing.
    p.Width = 40000;  // wider than any bitmap
    edit.SetPagePropertiesNoUndo(p);
    dialog.Prepare();
    dialog.PaintBox1->resize(300, 420);
    Bitmap shown;
    ASSERT_NO_THROW(shown = dialog.PaintBox1->PaintToBitmap());
    int black = 0;  // the paper's frame, the header and the footer
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) black += (shown.GetPixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(black, 300);
    // Printing says why it cannot go on.
    EXPECT_THROW(dialog.Print(), EBitmapError);
}

TEST_F(TPrintTextDlgTest, ThreeSheetsPrintIntoAPdfWithHeadersAndPageNumbers) {
    // No geometry is set, so the A4 at 96 dpi from SetUp applies, with the output going to the PDF
    // named there.
    dialog.Prepare();
    dialog.edScale->setText("1000");
    QTest::keyClick(dialog.edScale, Qt::Key_Return);
    ASSERT_EQ(dialog.Layout.SheetCount, 3);
    dialog.Print();
    const std::string pdf = dialog.Settings.outputFile;
    EXPECT_EQ(PdfPages(pdf), 3);
    // With -layout, pdftotext keeps each sheet's text in page order, which is what the order check
    // at the end relies on.
    const std::string text = Output("pdftotext -layout '" + pdf + "' -");
    for (const char* header : {"MESSAGE.QVT 1/3", "MESSAGE.QVT 2/3", "MESSAGE.QVT 3/3"})
        EXPECT_NE(text.find(header), std::string::npos) << header << "\n" << text;
    // The page numbers, each once, and the footer's time of the clock.
    for (int page = 1; page <= 7; ++page) {
        // Requiring whitespace or a line boundary on both sides keeps "1" from matching inside
        // "1/3" or "14:07".
        const std::regex number("(^|\\s)" + std::to_string(page) + "(\\s|$)");
        EXPECT_TRUE(std::regex_search(text, number)) << page;
    }
    EXPECT_NE(text.find("14:07"), std::string::npos);
    // Sheets come in order: 2/3 after 1/3.
    EXPECT_LT(text.find("MESSAGE.QVT 1/3"), text.find("MESSAGE.QVT 2/3"));
}

// With no printer the pages go into a PDF file; the one proposed lies beside the message
// and can be written, named as the message.
TEST_F(TPrintTextDlgTest, WithoutAPrinterAWritablePdfFileBesideTheMessageIsProposed) {
    // The variable turns printing into a file dialog, and HOME points into the test folder so that
    // no user settings reach the dialog.
    testsupport::ScopedEnvironment noPrinter("LEDSUITE_NO_PRINTER", "1");
    testsupport::ScopedEnvironment home("HOME", dir_ / "home");
    DialogScript script;
    dialog.FileName = dir_ / "m1.qvt";
    // With no output file set, Print must ask for one, and the script's answer accepts the
    // proposed path.
    dialog.Settings.outputFile.clear();
    const std::string proposed = dir_ / "m1.pdf";
    script.AnswerFileDialog({true, {proposed}, 1});
    dialog.Prepare();
    dialog.Print();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const FileDialogRequest& asked = script.FileDialogs()[0];
    // The proposal is checked as folder plus name, so however the dialog splits the path, it must
    // name m1.pdf beside m1.qvt.
    EXPECT_EQ(std::filesystem::path(asked.initialFolder) / asked.fileName, std::filesystem::path(proposed));
    // At the default scale all seven pages fit on one sheet.
    EXPECT_EQ(PdfPages(proposed), 1);
}

TEST_F(TPrintTextDlgTest, ThePrinterSetupChoosesThePrinterAndTheRange) {
    dialog.Prepare();
    DialogScript script;
    PrintDialogResult answer;
    answer.accepted = true;
    answer.settings = dialog.Settings;
    answer.settings.paperName = "Letter";
    answer.fromPage = 2;
    answer.toPage = 2;
    script.AnswerPrintDialog(answer);
    // BitBtn1 opens the printer setup. The script's answer picks Letter paper and narrows the
    // range to page 2 alone.
    dialog.BitBtn1->click();
    ASSERT_EQ(script.PrintDialogs().size(), 1u);
    // The dialog offers the whole document, pages 1 to 7, as both the limits and the initial
    // range.
    EXPECT_EQ(script.PrintDialogs()[0].minPage, 1);
    EXPECT_EQ(script.PrintDialogs()[0].maxPage, 7);
    EXPECT_EQ(script.PrintDialogs()[0].fromPage, 1);
    EXPECT_EQ(script.PrintDialogs()[0].toPage, 7);
    EXPECT_EQ(dialog.Settings.paperName, "Letter");
    EXPECT_EQ(dialog.Layout.First, 2);
    EXPECT_EQ(dialog.Layout.Last, 2);
    // A one-page range: one sheet, nowhere to go.
    EXPECT_EQ(dialog.Layout.SheetCount, 1);
    EXPECT_FALSE(dialog.btnPrevPage->isEnabled());
    EXPECT_FALSE(dialog.btnNextPage->isEnabled());
    dialog.Print();
    EXPECT_EQ(PdfPages(dialog.Settings.outputFile), 1);
    const std::string text = Output("pdftotext '" + dialog.Settings.outputFile + "' -");
    // The header numbers sheets, not pages, so the single sheet is 1/1 even though it holds page
    // 2.
    EXPECT_NE(text.find("MESSAGE.QVT 1/1"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("(^|\\s)2(\\s|$)")));  // the page of the range
}

TEST_F(TPrintTextDlgTest, TheTextWindowPrintsOnItsPrintMessage) {
    TMainFormStandIn main;
    TTextForm form(main);
    MakePages(*form.QVEdit1, 2);
    form.SetFileName(dir_ / "Two.qvt");
    const std::string pdf = dir_ / "two.pdf";
    // A zero-delay timer runs inside the modal preview's event loop, so it can find and drive the
    // dialog that SendMessage opens. ASSERT_NE there only leaves the lambda.
    QTimer::singleShot(0, &form, [&] {
        auto* preview = dynamic_cast<TPrintTextDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), "Print Preview");
        EXPECT_EQ(preview->Layout.Last, 2);
        preview->Settings.outputFile = pdf;
        preview->PrintButton->click();
    });
    // SendMessage returns only after the preview has closed, and 1 reports that the message was
    // handled.
    EXPECT_EQ(SendMessage(form.Handle(), WM_DOC_PRINT), 1);
    EXPECT_NE(Output("pdftotext '" + pdf + "' -").find("TWO.QVT 1/1"), std::string::npos);
}

}  // namespace
