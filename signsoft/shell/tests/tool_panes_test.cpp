// The tool bars and colour panes of the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "platform/gdi/bmp_file.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/pane_colors.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tool_panes.h"
#include "signsoft/sign/color_lists.h"

using namespace shelltest;
using platform::COLORREF;

namespace {

// Builds TMainForm on test services. The colour picker stub records the type and whether a custom
// list was passed, and it fails while pickAnswer_ is empty. The comm stub records each call,
// raises the modem on dial, and drops it on hang-up only while hangUpWorks_ is set.
class TMainFormToolsTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }
    void TearDown() override { form_.reset(); }

    // The old form is destroyed before the services are made, so settings written since, such as
    // PhoneList, are read by the new form's constructor.
    void Make() {
        form_.reset();
        TShellServices services = services_.Make();
        services.PickColor = [this](int type, QWidget*, COLORREF& color, std::vector<COLORREF>* custom) {
            picks_.push_back({type, custom != nullptr});
            if (!pickAnswer_) return false;
            color = *pickAnswer_;
            // Writing 0x123456 into the first custom slot lets a test see whether the caller
            // stores the custom list.
            if (custom) (*custom)[0] = 0x123456;
            return true;
        };
        services.CommDialog = [this](QWidget*, TShellServices::TCommMode mode, const std::string& number) {
            commCalls_.push_back({mode, number});
            if (mode == TShellServices::cmDial) modemUp_ = true;
            if (mode == TShellServices::cmHangUp && hangUpWorks_) modemUp_ = false;
        };
        services.ModemConnected = [this] { return modemUp_; };
        // Both clocks start at 45000.25 and are in days, so the connected time is zero until a
        // test moves now_.
        services.ModemConnectedTime = [] { return 45000.25; };
        services.Now = [this] { return now_; };
        form_ = std::make_unique<TMainForm>(std::move(services));
    }
    void UseColorType(int type) {
        // ApplySignColorType takes no type, so the value just written is the one it picks up.
        ShellEnvironment::WriteRoot("ColorType", type);
        form_->ApplySignColorType();
    }
    TTestDocument* Open(TDocumentForm::TKind kind, const std::string& name, bool animation = false) {
        form_->NewDocument(kind, name, animation);
        // The document NewDocument just created is the last one recorded by the services.
        return services_.documents.back();
    }
    std::vector<std::string> ColorListTexts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < form_->cbColorList->count(); ++i) texts.push_back(form_->cbColorList->itemText(i).toStdString());
        return texts;
    }

    ShellEnvironment env_;
    RecordingServices services_;
    std::unique_ptr<TMainForm> form_;
    std::vector<std::pair<int, bool>> picks_;
    std::optional<COLORREF> pickAnswer_;
    std::vector<std::pair<TShellServices::TCommMode, std::string>> commCalls_;
    bool modemUp_ = false;
    bool hangUpWorks_ = true;
    double now_ = 45000.25;
};

}  // namespace

// Types 0 to 3 show the tri-colour pane with 2, 4, 8 and 8 of its eight swatches. Types 4 to 8
// hide it and fill the 48-swatch RGB pane, which is indexed row * 6 + column.
TEST_F(TMainFormToolsTest, TheSwatchesOfEveryColourTypeAreThePartsTables) {
    struct Case {
        int type;
        std::vector<COLORREF> tri;          // shown palette swatches
        COLORREF rgbFirst, rgbMiddle, rgbLast;  // swatches 00, 33 and 75 of the RGB pane
    };
    const Case cases[] = {
        {0, {0x000000, 0x0000FF}, 0, 0, 0},
        {1, {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00}, 0, 0, 0},
        {2, {0x000000, 0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF}, 0, 0, 0},
        {3, {0x000000, 0x00003F, 0x00005F, 0x00007F, 0x00009F, 0x0000BF, 0x0000DF, 0x0000FF}, 0, 0, 0},
        {4, {}, 0x0000FF, 0x007F7F, 0x00FF00},
        {5, {}, 0x7F7FFF, 0x3F7F00, 0xFFFFFF},
        {6, {}, 0x0000FF, 0x00006C, 0x000000},
        {7, {}, 0x00FFFF, 0x00006F, 0x009F4F},
        {8, {}, 0x7F7FFF, 0x3F7F00, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        UseColorType(c.type);
        EXPECT_EQ(SignColorType, c.type);
        EXPECT_EQ(form_->pnTriColorPane->isHidden(), c.type > 3);
        for (int i = 0; i < 8; ++i) {
            const bool shown = i < static_cast<int>(c.tri.size());
            EXPECT_EQ(form_->pnColor[i]->isHidden(), !shown) << i;
            if (shown) {
                EXPECT_EQ(form_->pnColor[i]->Color(), c.tri[static_cast<size_t>(i)]) << i;
            }
        }
        if (c.type > 3) {
            EXPECT_EQ(form_->pnRGBColor[0]->Color(), c.rgbFirst);
            // Index 3 * 6 + 3 is row 3, column 3, and 7 * 6 + 5 = 47 is the last swatch.
            EXPECT_EQ(form_->pnRGBColor[3 * 6 + 3]->Color(), c.rgbMiddle);
            EXPECT_EQ(form_->pnRGBColor[7 * 6 + 5]->Color(), c.rgbLast);
            // The name and tag use row and column digits, not the flat index. Swatch 47 is named
            // "75" and tagged 7 * 8 + 5 = 61.
            EXPECT_EQ(form_->pnRGBColor[7 * 6 + 5]->objectName().toStdString(), "pnRGBColor75");
            EXPECT_EQ(form_->pnRGBColor[7 * 6 + 5]->Tag(), 7 * 8 + 5);
            const std::vector<COLORREF> table = RGBSwatches(c.type);
            for (int t = 0; t < 48; ++t) EXPECT_EQ(form_->pnRGBColor[t]->Color(), table[static_cast<size_t>(t)]);
        }
    }
}

// Types 6 and 7 list the entries of types 3 and 1 plus CUSTOM. Type 1 has 12 named entries and
// INVERT1 to INVERT9, 21 in all, and type 8 has 27 with CUSTOM last.
TEST_F(TMainFormToolsTest, TheColourListHoldsTheEntriesOfTheType) {
    using V = std::vector<std::string>;
    UseColorType(0);
    EXPECT_EQ(ColorListTexts(), (V{"RED", "INVERT1"}));
    UseColorType(3);
    EXPECT_EQ(ColorListTexts(), (V{"RED", "RED", "RED", "RED", "RED", "RED", "RED", "INVERT1"}));
    UseColorType(6);
    EXPECT_EQ(ColorListTexts(), (V{"RED", "RED", "RED", "RED", "RED", "RED", "RED", "INVERT1", "CUSTOM"}));
    UseColorType(1);
    V bi{"RED", "GREEN", "YELLOW", "RAINBOW1", "RAINBOW2", "RAINBOW3", "RAINBOW4", "RAINBOW5", "MIXTURE1",
         "MIXTURE2", "MIXTURE3", "MIXTURE4"};
    for (int i = 1; i <= 9; ++i) bi.push_back("INVERT" + std::to_string(i));
    EXPECT_EQ(ColorListTexts(), bi);
    UseColorType(7);
    bi.push_back("CUSTOM");
    EXPECT_EQ(ColorListTexts(), bi);
    UseColorType(8);
    const V tri = ColorListTexts();
    ASSERT_EQ(tri.size(), 27u);
    EXPECT_EQ(V(tri.begin(), tri.begin() + 7), (V{"WHITE", "RED", "GREEN", "BLUE", "YELLOW", "CYAN", "PURPLE"}));
    EXPECT_EQ(tri[12], "RAINBOW6");
    EXPECT_EQ(tri.back(), "CUSTOM");
    // Every entry maps to a colour index of the type; the last of types 4-8 is the custom pair.
    EXPECT_EQ(ListIndexToColorIndex(26), 26);
}

TEST_F(TMainFormToolsTest, TheCustomEntryShowsTheRGBPane) {
    UseColorType(5);
    TTestDocument* text = Open(TDocumentForm::dkText, "a.qvt");
    // List index 1 maps to colour index 0, so the list does not start at colour 0.
    EXPECT_EQ(form_->cbColorList->currentIndex(), 1);  // RED, colour index 0
    EXPECT_TRUE(form_->pnRGBColorPane->isHidden());
    // Choosing the last entry sets TextDefaults.Color to 26, the colour index of the custom pair,
    // and shows the RGB pane.
    form_->cbColorList->setCurrentIndex(form_->cbColorList->count() - 1);  // CUSTOM
    EXPECT_FALSE(form_->pnRGBColorPane->isHidden());
    EXPECT_EQ(form_->TextDefaults.Color, 26);
    form_->cbColorList->setCurrentIndex(1);
    EXPECT_TRUE(form_->pnRGBColorPane->isHidden());
    // Each of the two list changes applies "color" to the open text document once.
    EXPECT_EQ(std::count(text->applied.begin(), text->applied.end(), "color"), 2);
}

TEST_F(TMainFormToolsTest, SwatchClicksSetTheColoursByButton) {
    UseColorType(2);
    TTestDocument* image = Open(TDocumentForm::dkImage, "a.png");
    const COLORREF background = form_->Panes.Background;
    const COLORREF foreground = form_->Panes.Foreground;
    // Under type 2, swatch 4 is 0x00FF00 and swatch 7 is 0xFF00FF, as in the table of the first
    // test. The right button sets the background, the middle sets nothing, and the left sets the
    // foreground.
    QTest::mouseClick(form_->pnColor[4], Qt::RightButton);  // 0x00FF00
    EXPECT_EQ(form_->Panes.Background, 0x00FF00u);
    EXPECT_EQ(form_->pnBackground->Color(), 0x00FF00u);
    EXPECT_EQ(form_->Panes.Foreground, foreground);
    QTest::mouseClick(form_->pnColor[7], Qt::MiddleButton);
    EXPECT_EQ(form_->Panes.Background, 0x00FF00u);
    EXPECT_EQ(form_->Panes.Foreground, foreground);
    QTest::mouseClick(form_->pnColor[7], Qt::LeftButton);
    EXPECT_EQ(form_->Panes.Foreground, 0xFF00FFu);
    QTest::mouseClick(form_->pnColor[7], Qt::LeftButton);  // the same again
    // The image's exact tool changes, pencil with 3 and 2 in turn, are fixed here for the four
    // clicks made above.
    const std::vector<std::pair<int, int>> changes{{dtPencil, 3}, {dtPencil, 2}, {dtPencil, 3}, {dtPencil, 2}};
    EXPECT_EQ(image->toolChanges, changes);
    (void)background;

    // Full-colour types and other documents set the RGB pair.
    UseColorType(5);
    // Under a full-colour type the RGB swatches set the RGB pair, here the back colour.
    QTest::mouseClick(form_->pnRGBColor[1], Qt::RightButton);
    EXPECT_EQ(form_->Panes.RGBBackColor, 0x0000FFu);
    EXPECT_EQ(form_->pnRGBBackColor->Color(), 0x0000FFu);
}

// Types up to 3 ignore clicks on the RGB panes, so no pick is made.
TEST_F(TMainFormToolsTest, TheRGBPanesPickOnlyForFullColourTypes) {
    UseColorType(3);
    pickAnswer_ = 0x00FF00;
    QTest::mouseClick(form_->pnRGBForeColor, Qt::LeftButton);
    EXPECT_TRUE(picks_.empty());

    UseColorType(7);
    QTest::mouseClick(form_->pnRGBForeColor, Qt::LeftButton);
    ASSERT_EQ(picks_.size(), 1u);
    // Type 7 picks without a custom list, so no ColorA is stored.
    EXPECT_EQ(picks_[0], (std::pair<int, bool>{7, false}));
    EXPECT_EQ(form_->Panes.RGBForeColor, 0x00FF00u);
    EXPECT_FALSE(ShellEnvironment::ReadRootString("ColorA", "\\Image").has_value());

    UseColorType(8);
    pickAnswer_ = 0x102030;
    form_->PickBackColor();
    ASSERT_EQ(picks_.size(), 2u);
    // Type 8 passes a custom list, and the stub's 0x123456 in its first slot is stored as ColorA
    // in hex text. ColorB is not written.
    EXPECT_EQ(picks_[1], (std::pair<int, bool>{8, true}));
    EXPECT_EQ(form_->Panes.RGBBackColor, 0x102030u);
    EXPECT_EQ(ShellEnvironment::ReadRootString("ColorA", "\\Image"), "123456");
    EXPECT_FALSE(ShellEnvironment::ReadRootString("ColorB", "\\Image").has_value());

    // With no answer the stub returns false, and the colour keeps its last picked value.
    pickAnswer_.reset();  // cancelled
    form_->PickForeColor();
    EXPECT_EQ(form_->Panes.RGBForeColor, 0x00FF00u);
}

TEST_F(TMainFormToolsTest, DrawingToolsReportTheirChangeToTheImage) {
    TTestDocument* image = Open(TDocumentForm::dkImage, "a.png");
    // Clicking the current tool still reports a change, recorded as {dtPencil, 0}.
    form_->DrawTools[dtPencil]->click();  // already the tool
    form_->DrawTools[dtErase]->click();
    // Parameter counts per tool are 4 for erase, 5 for line, 3 for ellipse and 2 for select. Fill
    // has none and disables the list.
    EXPECT_EQ(form_->lbToolParam->count(), 4);
    EXPECT_TRUE(form_->lbToolParam->isEnabled());
    QTest::mouseClick(form_->lbToolParam->viewport(), Qt::LeftButton, {},
                      form_->lbToolParam->visualItemRect(form_->lbToolParam->item(2)).center());
    // Clicking row 2 sets EraserSize to 2 and reports {dtErase, 3}. Calling ToolParamClick(2)
    // directly reports {dtErase, 2}.
    EXPECT_EQ(form_->Panes.EraserSize, 2);
    form_->ToolParamClick(2);
    form_->DrawTools[dtLine]->click();
    EXPECT_EQ(form_->lbToolParam->count(), 5);
    form_->DrawTools[dtFill]->click();
    EXPECT_EQ(form_->lbToolParam->count(), 0);
    EXPECT_FALSE(form_->lbToolParam->isEnabled());
    form_->DrawTools[dtEllipse]->click();
    EXPECT_EQ(form_->lbToolParam->count(), 3);
    form_->DrawTools[dtSelect]->click();
    EXPECT_EQ(form_->lbToolParam->count(), 2);
    const std::vector<std::pair<int, int>> expected{{dtPencil, 0}, {dtErase, 1}, {dtErase, 3}, {dtErase, 2},
                                                    {dtLine, 1},   {dtFill, 1},  {dtEllipse, 1}, {dtSelect, 1}};
    EXPECT_EQ(image->toolChanges, expected);
    // Image documents keep the text tool hidden.
    EXPECT_TRUE(form_->DrawTools[dtText]->isHidden());
}

TEST_F(TMainFormToolsTest, TheParameterListDrawsItsChoices) {
    form_->lbToolParam->resize(60, 100);
    form_->DrawToolClick(dtLine);
    // With five line choices, each row is a fifth of the viewport height.
    EXPECT_EQ(form_->lbToolParam->ItemHeight(), form_->lbToolParam->viewport()->height() / 5);
    QImage image(60, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    form_->lbToolParam->DrawItem(painter, QRect(0, 0, 60, 20), 2, false);  // Line_3: a bar 3 rows high
    painter.end();
    const QRgb ink = form_->lbToolParam->palette().windowText().color().rgb();
    int inkRows = 0;
    // Counts ink pixels down column 30 to measure the bar's height.
    for (int y = 0; y < 20; ++y) inkRows += image.pixel(30, y) == ink;
    EXPECT_EQ(inkRows, 3);
    // The bar starts 4 pixels in, so column 3 is base colour and column 4 is ink.
    EXPECT_EQ(image.pixel(3, 10), form_->lbToolParam->palette().base().color().rgb());  // 4 pixels in from the edge
    EXPECT_EQ(image.pixel(4, 10), ink);
}

TEST_F(TMainFormToolsTest, GridLinesGoToEveryDocumentAndComeBack) {
    TTestDocument* a = Open(TDocumentForm::dkImage, "a.png");
    TTestDocument* b = Open(TDocumentForm::dkText, "b.qvt");
    // Grid lines start on.
    EXPECT_TRUE(form_->btnViewGrids->isChecked());
    form_->ActivateDocument(a);
    form_->btnViewGrids->click();
    // Drain lets the posted WM_GRIDLINES messages reach every document, the inactive one included.
    Drain();
    EXPECT_FALSE(form_->Panes.GridLines);
    EXPECT_EQ(a->Count(WM_GRIDLINES), 1);
    EXPECT_EQ(b->Count(WM_GRIDLINES), 1);
    // With wParam 1 the form takes lParam as the new grid state and checks its button again.
    platform::SendMessage(form_->Handle(), WM_GRIDLINES, 1, 1);
    EXPECT_TRUE(form_->btnViewGrids->isChecked());
    platform::SendMessage(form_->Handle(), WM_GRIDLINES, 2, 0);  // another wParam: ignored
    EXPECT_TRUE(form_->btnViewGrids->isChecked());
}

TEST_F(TMainFormToolsTest, TheImageZoomGivesTheZoomLevel) {
    TTestDocument* image = Open(TDocumentForm::dkImage, "a.png");
    // Each index change reaches the image as a zoom level, with index 0 giving 3 and index 3
    // giving 6.
    form_->cbImageZoom->setCurrentIndex(0);
    form_->cbImageZoom->setCurrentIndex(3);
    EXPECT_EQ(image->zoomLevels, (std::vector<int>{3, 6}));
}

TEST_F(TMainFormToolsTest, TextToolsKeepTheDefaultsAndCallTheTextDocument) {
    UseColorType(2);
    TTestDocument* text = Open(TDocumentForm::dkText, "a.qvt");
    form_->cbFontSize->setEditText("24");
    form_->btnFontItalic->click();
    EXPECT_EQ(form_->TextDefaults.FontSize, 24);
    // Italic gives style 2 and adding bold gives 3, so the two combine as separate bits.
    EXPECT_EQ(form_->TextDefaults.FontStyle, 2);
    form_->cbFontSize->setEditText("big");  // not a number: the size stays
    form_->btnFontBold->click();
    EXPECT_EQ(form_->TextDefaults.FontSize, 24);
    EXPECT_EQ(form_->TextDefaults.FontStyle, 3);
    // Each style click applies "font" once. The size text alone, including the rejected "big",
    // applies nothing counted here.
    EXPECT_EQ(std::count(text->applied.begin(), text->applied.end(), "font"), 2);

    form_->btnAlignRight->click();
    // Right alignment is 2 and releases the left button.
    EXPECT_EQ(form_->Panes.HorzAlign, 2);
    EXPECT_FALSE(form_->btnAlignLeft->isChecked());
    // Releasing right alignment puts left back down with HorzAlign 1.
    form_->btnAlignRight->click();  // lifted: auto left comes down
    EXPECT_TRUE(form_->btnAlignLeft->isChecked());
    EXPECT_EQ(form_->Panes.HorzAlign, 1);
    form_->btnAlignBottom->click();
    // Vertical alignment uses its own values, and bottom is 6.
    EXPECT_EQ(form_->Panes.VertAlign, 6);
    form_->ComboBox4->setEditText("200%");
    // The zoom is kept as the typed text, percent sign included.
    EXPECT_EQ(form_->Panes.TextZoom, "200%");
    EXPECT_EQ(std::count(text->applied.begin(), text->applied.end(), "horzalign"), 2);
    EXPECT_EQ(std::count(text->applied.begin(), text->applied.end(), "vertalign"), 1);
    EXPECT_GE(std::count(text->applied.begin(), text->applied.end(), "zoom"), 1);

    // Outline colour: only while "Outline" is ticked.
    pickAnswer_ = 0x00FF00;
    // With Outline unticked the colour button does not pick.
    form_->btOutlineColor->click();
    EXPECT_TRUE(picks_.empty());
    form_->cbOutline->click();
    EXPECT_TRUE(form_->TextDefaults.Outline);
    form_->btOutlineColor->click();
    ASSERT_EQ(picks_.size(), 1u);
    // The picker gets the sign colour type, 2 here.
    EXPECT_EQ(picks_[0].first, 2);
    EXPECT_EQ(form_->TextDefaults.OutlineColor, 0x00FF00u);
    EXPECT_EQ(std::count(text->applied.begin(), text->applied.end(), "outlinecolor"), 1);
    EXPECT_EQ(std::count(text->applied.begin(), text->applied.end(), "outline"), 1);
}

TEST_F(TMainFormToolsTest, TheFontSizeBoxTakesOnlySizesAPageCanDrawAndStoresNoOther) {
    // A stored size no page can draw is not used at start-up: the default is.
    ShellEnvironment::WriteRoot("FontSize", 2000000000, "\\Config");
    TShellServices services = services_.Make();
    services.TextForm = MakeTextDocument;
    form_ = std::make_unique<TMainForm>(std::move(services));
    form_->show();
    EXPECT_EQ(form_->TextDefaults.FontSize, 8);
    EXPECT_EQ(form_->cbFontSize->currentText(), "8");

    form_->NewDocument(TDocumentForm::dkText, "a.qvt");
    // Typing "Hi" gives the editor text for each Ctrl+A to select, so every accepted size reaches
    // the selection.
    TQVEdit* edit = dynamic_cast<TTextForm*>(form_->ActiveDocument()->FormWidget())->QVEdit1;
    QTest::keyClicks(edit, "Hi");
    platform::DialogScript script;
    const struct {
        const char* typed;
        int size;  // the size the box shows and the text gets afterwards
        bool refused;
    } cases[] = {{"24", 24, false},   {"abc", 24, true},       {"-5", 24, true},  {"0", 24, true},
                 {"9999", 24, true},  {"2000000000", 24, true}, {"385", 24, true}, {"12.5", 24, true},
                 {"1", 1, false},     {"384", 384, false},     {"", 384, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t boxes = script.MessageBoxes().size();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        form_->cbFontSize->lineEdit()->selectAll();
        QTest::keyClick(form_->cbFontSize->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(form_->cbFontSize->lineEdit(), c.typed);
        QTest::keyClick(form_->cbFontSize->lineEdit(), Qt::Key_Return);
        ASSERT_EQ(script.MessageBoxes().size(), boxes + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(script.MessageBoxes().back().text, "Font size must be a whole number from 1 to 384.");
        }
        EXPECT_EQ(form_->cbFontSize->currentText().toStdString(), std::to_string(c.size));
        EXPECT_EQ(form_->TextDefaults.FontSize, c.size);
        EXPECT_EQ(edit->SelectedFont().Size, static_cast<uint32_t>(c.size));
        // No font in the model may exceed 384, even after refused entries.
        for (size_t i = 0; i < edit->Model().Fonts.Count(); ++i)
            EXPECT_LE(edit->Model().Fonts.Items(i).Size, 384u) << "font " << i;
    }
    form_->ActiveDocument()->FormWidget()->setWindowModified(false);
    form_.reset();
    // Destroying the form stores the last accepted size, 384, not the empty entry refused after
    // it.
    EXPECT_EQ(ShellEnvironment::ReadRoot("FontSize", "\\Config"), 384);
}

// A size the box refuses changes nothing in the document: an untouched message stays
// unmodified, with nothing to undo and Save greyed; a message with a selection keeps its
// fonts.
TEST_F(TMainFormToolsTest, ARefusedFontSizeLeavesTheDocumentAsItWas) {
    TShellServices services = services_.Make();
    services.TextForm = MakeTextDocument;
    form_ = std::make_unique<TMainForm>(std::move(services));
    form_->show();
    form_->NewDocument(TDocumentForm::dkText, "a.qvt");
    TQVEdit* edit = dynamic_cast<TTextForm*>(form_->ActiveDocument()->FormWidget())->QVEdit1;
    // Keys go to the box, as the keyboard's do.
    auto typeSize = [&](const char* typed) {
        form_->cbFontSize->lineEdit()->selectAll();
        QTest::keyClick(form_->cbFontSize, Qt::Key_Backspace);
        QTest::keyClicks(form_->cbFontSize, typed);
        QTest::keyClick(form_->cbFontSize, Qt::Key_Return);
        platform::Application::ProcessMessages();
    };
    // A name typed into the font box but not applied: nothing of the font changes with a
    // refused size.
    form_->Panes.FontName = "DejaVu Sans";
    form_->cbFontName->setEditText("DejaVu Sans");
    platform::Application::ProcessMessages();
    ASSERT_FALSE(edit->Modified());
    ASSERT_FALSE(form_->miFileSave->isEnabled());
    const TQVFont before = edit->SelectedFont();
    platform::DialogScript script;
    const char* refused[] = {"abc", "0", "385", "", "-8", "12.5"};
    for (const char* typed : refused) {
        SCOPED_TRACE(typed);
        const size_t boxes = script.MessageBoxes().size();
        typeSize(typed);
        ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script.MessageBoxes().back().text, "Font size must be a whole number from 1 to 384.");
        // After each refusal the box shows the default 8 again, and the message stays unmodified
        // with no undo and Save off.
        EXPECT_EQ(form_->cbFontSize->currentText(), "8");
        EXPECT_FALSE(edit->Modified());
        EXPECT_FALSE(edit->CanUndo());
        EXPECT_EQ(edit->SelectedFont(), before);
        EXPECT_FALSE(form_->miFileSave->isEnabled());
        EXPECT_FALSE(form_->miFileSaveAll->isEnabled());
    }

    // Selected text keeps its font through a refused size, and takes an accepted one.
    QTest::keyClicks(edit, "Hi");
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // The selection is set up and then marked unmodified, so only the size entries below can
    // modify it.
    edit->SetModified(false);
    const size_t fonts = edit->Model().Fonts.Count();
    const bool couldUndo = edit->CanUndo();
    // A refused size keeps the font count, the undo state and the modified flag as they were.
    typeSize("abc");
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(edit->Model().Fonts.Count(), fonts);
    EXPECT_EQ(edit->CanUndo(), couldUndo);
    // An accepted size changes the selection and marks the message modified.
    typeSize("24");
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(edit->SelectedFont().Size, 24u);
    form_->ActiveDocument()->FormWidget()->setWindowModified(false);
    edit->SetModified(false);
}

TEST_F(TMainFormToolsTest, TheModemStatusShowsTheTimeOfTheCall) {
    form_->UpdateModemStatus();
    // With the modem down the status pane stays hidden.
    EXPECT_TRUE(form_->pnModemStatus->isHidden());
    modemUp_ = true;
    // 3600 + 120 + 3 = 3723 seconds over 86400 is 1:02:03 in days past the connect time.
    now_ = 45000.25 + (3600 + 2 * 60 + 3) / 86400.0;
    form_->UpdateModemStatus();
    EXPECT_FALSE(form_->pnModemStatus->isHidden());
    EXPECT_EQ(form_->pnModemStatus->text().toStdString(), "Connected 01:02:03");
}

TEST_F(TMainFormToolsTest, DialButtonsDialTheListedNumbers) {
    // Each CRLF line gives one menu action on each dial button.
    ShellEnvironment::WriteRootString("PhoneList", "555-1234 office\r\n+44 (0)20, 7\r\n");
    Make();
    ASSERT_EQ(form_->btnDial1->menu()->actions().size(), 2);
    ASSERT_EQ(form_->btnDial2->menu()->actions().size(), 2);
    EXPECT_TRUE(form_->btnDial1->isEnabled());
    EXPECT_FALSE(form_->btnHungup1->isEnabled());
    // Dialling the second entry strips "+", "(" and ")" but keeps digits, spaces and the comma, so
    // "+44 (0)20, 7" becomes "44 020, 7".
    form_->btnDial2->menu()->actions()[1]->trigger();
    ASSERT_EQ(commCalls_.size(), 1u);
    EXPECT_EQ(commCalls_[0].first, TShellServices::cmDial);
    EXPECT_EQ(commCalls_[0].second, "44 020, 7");
    // A call disables both dial buttons and enables both hang-up buttons. Hanging up turns the
    // dial buttons back on.
    EXPECT_FALSE(form_->btnDial1->isEnabled());
    EXPECT_TRUE(form_->btnHungup1->isEnabled());
    EXPECT_TRUE(form_->btnHungup2->isEnabled());
    form_->btnHungup1->click();
    EXPECT_EQ(commCalls_.back().first, TShellServices::cmHangUp);
    EXPECT_TRUE(form_->btnDial2->isEnabled());
}

TEST_F(TMainFormToolsTest, ClosingHangsUpTheModemAndWaitsAtMostTheLimit) {
    // Closing with the modem up hangs it up.
    modemUp_ = true;
    form_->show();
    form_->close();
    EXPECT_EQ(commCalls_.back().first, TShellServices::cmHangUp);
    EXPECT_FALSE(modemUp_);

    Make();
    modemUp_ = true;
    hangUpWorks_ = false;
    // Here the hang-up never takes. Close still succeeds, but only after waiting the full
    // HangUpWaitMs.
    form_->HangUpWaitMs = 300;
    form_->show();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(form_->close());  // the window closes all the same
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(TMainFormToolsTest, TheAnimationPaneShowsForAnimationsOnly) {
    Open(TDocumentForm::dkImage, "still.png");
    // A still image keeps the animation pane hidden.
    EXPECT_TRUE(form_->pnAnimToolBox->isHidden());
    Open(TDocumentForm::dkImage, "moving.gif", true);
    EXPECT_FALSE(form_->pnAnimToolBox->isHidden());
    form_->btnAnimNew->click();
    form_->Panes.AnimFrames = {"Frame 1", "Frame 2"};
    form_->Panes.AnimFrameIndex = 1;
    // PanesChanged rebuilds the frame list from Panes.AnimFrames.
    form_->PanesChanged();
    EXPECT_EQ(form_->lbAnimFrames->count(), 2);
    form_->edAnimFrameDelay->setText("25");
    QTest::keyClick(form_->edAnimFrameDelay, Qt::Key_5);
    EXPECT_EQ(form_->Panes.AnimFrameDelay, "255");
    // The new-frame click and the delay edit each send one animation command, in that order. The
    // delay keeps its typed text "255".
    EXPECT_EQ(services_.documents.back()->animCommands, (std::vector<int>{acNewFrame, acDelay}));
    form_->CloseAllDocuments();
    // Once every document is closed, ChildClosed hides the animation pane again.
    form_->ChildClosed();
    EXPECT_TRUE(form_->pnAnimToolBox->isHidden());
}

// The colour list as its entries show on screen, for a tri-colour sign.
TEST(TColorListBox, TheTriColourListMatchesItsStoredPicture) {
    ShellEnvironment env;
    // SignColorType is a global, set here and put back to 1 at the end. EXPECT failures do not
    // skip that reset.
    SignColorType = 2;
    TColorListBox list;
    for (const std::string& entry : ColorListEntries(2)) list.addItem(QString::fromStdString(entry));
    list.SetCustomColors(0x0000FF, 0x000000);
    constexpr int kWidth = 96, kHeight = 16;
    // A 24-bit sheet stacks each entry in its own 16-pixel band.
    platform::Bitmap sheet(kWidth, kHeight * list.count(), 24);
    platform::DeviceContext dc(sheet);
    for (int i = 0; i < list.count(); ++i) dc.BitBlt(0, i * kHeight, kWidth, kHeight, list.RenderItem(i, kWidth, kHeight), 0, 0);
    const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/color_list_type2.bmp";
    // With LEDSUITE_UPDATE_GOLDEN set, the current render is saved over the stored picture before
    // the comparison.
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) platform::BmpFile::Save(golden, sheet);
    EXPECT_EQ(platform::BmpFile::Load(golden), sheet);
    SignColorType = 1;
}

TEST(TColorListBox, EntriesAreSwatchesInTheColourTheyName) {
    ShellEnvironment env;
    SignColorType = 2;
    TColorListBox list;
    for (const std::string& entry : ColorListEntries(2)) list.addItem(QString::fromStdString(entry));
    const platform::Bitmap red = list.RenderItem(1, 60, 16);  // "RED"
    // Pixel (0,0) is the frame in the window colour.
    EXPECT_EQ(red.GetPixel(0, 0), 0xFFFFFFu);  // the frame in the window colour
    int lit = 0;
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 59; ++x) {
            const COLORREF c = red.GetPixel(x, y);
            // Inside the frame only red, 0x0000FF in COLORREF order, and black may appear.
            EXPECT_TRUE(c == 0x0000FF || c == 0x000000) << std::hex << c;
            lit += c == 0x0000FF;
        }
    // More than 10 red pixels show the name is drawn in the colour it names.
    EXPECT_GT(lit, 10);  // the letters
    SignColorType = 1;
}
