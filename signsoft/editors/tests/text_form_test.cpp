#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "platform/gdi/bmp_file.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/date_time_format.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/insert_dec_dlg.h"
#include "signsoft/editors/insert_symbol_dlg.h"
#include "signsoft/editors/insert_temp_dlg.h"
#include "signsoft/editors/insert_time_dlg.h"
#include "signsoft/editors/page_setup_dlg.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/set_tab_dlg.h"
#include "signsoft/editors/symbol_grid.h"
#include "signsoft/editors/tests/editor_test_support.h"
#include "signsoft/editors/tests/main_form_stand_in.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/schedule/play_list.h"
#include "signsoft/sign/color_lists.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/text/qvt_file.h"
#include "signsoft/text/text_cell.h"
#include "signsoft/text/text_layout.h"

using namespace platform;

namespace {

// Each test gets its own registry and folder from IsolatedSettingsTest. The sign colour type, a
// global, is saved in SetUp and restored in TearDown.
class TTextFormTest : public IsolatedSettingsTest {
protected:
    void SetUp() override {
        IsolatedSettingsTest::SetUp();
        oldColorType_ = SignColorType;
        SignColorType = 5;  // three colours with shades: the custom pair is on the colour list
    }
    void TearDown() override {
        SignColorType = oldColorType_;
        IsolatedSettingsTest::TearDown();
    }

    std::unique_ptr<TTextForm> NewForm() {
        auto form = std::make_unique<TTextForm>(main);
        // The pinned font keeps layouts, page counts and pixels the same from run to run.
        form->QVEdit1->SetFontFile(kPinnedFont);
        form->resize(400, 300);
        return form;
    }
    // Types into the control; "\f" is a page break.
    static void Type(TTextForm& form, const std::string& text) {
        for (const char c : text) {
            if (c == '\f')
                QTest::keyClick(form.QVEdit1, Qt::Key_Return, Qt::ControlModifier);
            else
                QTest::keyClicks(form.QVEdit1, QString(QChar(c)));
        }
    }
    // The characters of the message.
    static std::u16string Characters(TTextForm& form) {
        std::u16string text;
        const TCellBuffer& b = form.QVEdit1->Model().Buffer();
        // Logical positions start at 1 and stop before EndPosition. Each is mapped to its physical
        // buffer index, and only character cells are kept, so fields and formatting cells are
        // skipped.
        for (int p = 1; p < form.QVEdit1->Model().EndPosition(); ++p) {
            const uint32_t c = b.At(b.ToPhysical(p));
            if (qvcell::IsCharacter(c)) text += static_cast<char16_t>(c);
        }
        return text;
    }
    std::string Path(const std::string& name) const { return dir_ / name; }

    TMainFormStandIn main;
    int oldColorType_ = 0;
};

TEST_F(TTextFormTest, ANeverSavedMessageGoesThroughTheSaveDialog) {
    auto form = NewForm();
    EXPECT_EQ(form->FileName(), "Untitled.qvt");
    EXPECT_EQ(form->windowTitle(), "Untitled.qvt");
    Type(*form, "Hello");
    // Typing marks the message modified, so the query answers 1.
    EXPECT_EQ(SendMessage(form->Handle(), WM_DOC_QUERYMODIFIED), 1);
    DialogScript script;
    // The answer {false, {}, 1} stands for Cancel in the file dialog.
    script.AnswerFileDialog({false, {}, 1});
    // Saving a message never saved before goes through the Save dialog. Cancelling it returns 0.
    EXPECT_EQ(SendMessage(form->Handle(), WM_DOC_SAVE), 0);  // cancelled
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_EQ(script.FileDialogs()[0].kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(script.FileDialogs()[0].fileName, "Untitled.qvt");
    EXPECT_EQ(script.FileDialogs()[0].filter, "QV Rich Text (*.qvt)|*.qvt");
    EXPECT_EQ(script.FileDialogs()[0].defaultExtension, "qvt");

    // Yes in the close question, then Cancel in the save dialog: the window stays.
    script.AnswerMessageBox(IDYES);
    script.AnswerFileDialog({false, {}, 1});
    EXPECT_FALSE(form->close());
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "Save changes to Untitled.qvt?");
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Close File");
    EXPECT_EQ(MessageBoxButtons(script.MessageBoxes()[0].style), MB_YESNOCANCEL);
    // While the window stays open the main window is not told that the child closed.
    EXPECT_EQ(main.CallCount("ChildClosed"), 0);
    // Cancel in the question keeps it too.
    script.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(form->close());

    // Yes and a name: saved, remembered, closed.
    script.AnswerMessageBox(IDYES);
    script.AnswerFileDialog({true, {Path("Hello.qvt")}, 1});
    EXPECT_TRUE(form->close());
    // The chosen name replaces Untitled.qvt in the file name, the title and the recent-files list.
    EXPECT_EQ(form->FileName(), Path("Hello.qvt"));
    EXPECT_EQ(form->windowTitle().toStdString(), Path("Hello.qvt"));
    EXPECT_TRUE(std::filesystem::exists(Path("Hello.qvt")));
    EXPECT_EQ(main.RecentFiles, std::vector<std::string>{Path("Hello.qvt")});
    EXPECT_EQ(main.CallCount("ChildClosed"), 1);
    EXPECT_FALSE(form->QVEdit1->Modified());
    EXPECT_EQ(script.Unexpected(), 0);

    // No closes without saving.
    auto other = NewForm();
    Type(*other, "x");
    script.AnswerMessageBox(IDNO);
    EXPECT_TRUE(other->close());
    // File dialogs so far: one from WM_DOC_SAVE, one from the Yes-then-Cancel close and one from
    // the Yes-and-name close. Answering No opens none.
    EXPECT_EQ(script.FileDialogs().size(), 3u);
}

TEST_F(TTextFormTest, AMessageNamedUntitledInAFolderIsSavedInPlace) {
    auto form = NewForm();
    Type(*form, "A");
    // A file named Untitled.qvt inside a folder is saved there without a dialog, unlike the bare
    // name a new window starts with.
    form->SetFileName(Path("Untitled.qvt"));
    DialogScript script;
    EXPECT_EQ(SendMessage(form->Handle(), WM_DOC_SAVE), 1);
    EXPECT_TRUE(script.FileDialogs().empty());
    EXPECT_TRUE(std::filesystem::exists(Path("Untitled.qvt")));
    // A successful save clears the modified flag.
    EXPECT_EQ(SendMessage(form->Handle(), WM_DOC_QUERYMODIFIED), 0);

    // Loading it into a new window: the text comes back and the name is remembered.
    auto loaded = NewForm();
    loaded->SetFileName(Path("Untitled.qvt"));
    // Loading returns 1 and adds the file to the main window's recent files.
    EXPECT_EQ(SendMessage(loaded->Handle(), WM_DOC_LOAD), 1);
    EXPECT_EQ(Characters(*loaded), u"A");
    EXPECT_EQ(main.RecentFiles.front(), Path("Untitled.qvt"));
    // The message returns a pointer to the form's file name text, read here as a C string.
    EXPECT_STREQ(reinterpret_cast<const char*>(SendMessage(loaded->Handle(), WM_DOC_GETFILENAME)),
                 Path("Untitled.qvt").c_str());
    loaded->SetFileName(Path("UNTITLED.QVT"));  // the same name, case aside: kept as it was
    EXPECT_EQ(loaded->FileName(), Path("Untitled.qvt"));
}

TEST_F(TTextFormTest, EachWindowKeepsItsColoursAndANewOneStartsFromTheDefaults) {
    main.TextDefaults.Color = 0;
    main.TextDefaults.ForeColor = 0x0000FF;
    main.TextDefaults.BackColor = 0x000000;
    // The list index of the custom colour pair depends on SignColorType 5, set in SetUp.
    const int custom = ColorIndexToListIndex(TQVEditModel::kCustomColorIndex);

    auto a = NewForm();
    // Activation pushes the window's colours to the panes; a new window starts from
    // main.TextDefaults.
    a->FormActivate();
    EXPECT_EQ(main.Panes.RGBForeColor, 0x0000FFu);
    EXPECT_EQ(main.Panes.ColorListIndex, ColorIndexToListIndex(0));
    main.Panes.ColorListIndex = custom;
    main.Panes.RGBForeColor = 0x00FF00;
    main.Panes.RGBBackColor = 0x202020;
    // ApplyColor reads the panes and gives the editor the custom pair.
    a->ApplyColor();
    EXPECT_EQ(a->QVEdit1->SelectedColor(), TQVEditModel::kCustomColorIndex);
    a->FormDeactivate();

    auto b = NewForm();
    b->FormActivate();
    EXPECT_EQ(main.Panes.RGBForeColor, 0x0000FFu);  // the defaults, not a's colours
    EXPECT_EQ(main.Panes.ColorListIndex, ColorIndexToListIndex(0));
    main.Panes.ColorListIndex = custom;
    main.Panes.RGBForeColor = 0xFF0000;
    b->ApplyColor();
    b->FormDeactivate();

    a->FormActivate();
    // Reactivating a restores its own custom pair and list index in the panes, not b's.
    EXPECT_EQ(main.Panes.RGBForeColor, 0x00FF00u);
    EXPECT_EQ(main.Panes.RGBBackColor, 0x202020u);
    EXPECT_EQ(main.Panes.ColorListIndex, custom);
    EXPECT_EQ(a->QVEdit1->CustomForeColor(), 0x00FF00u);
    a->FormDeactivate();
    b->FormActivate();
    EXPECT_EQ(main.Panes.RGBForeColor, 0xFF0000u);
    EXPECT_EQ(b->QVEdit1->CustomForeColor(), 0xFF0000u);
    // a, b, a and b were each activated once.
    EXPECT_EQ(main.CallCount("ChildActivated"), 4);
}

TEST_F(TTextFormTest, ActivationAppliesThePanesWithoutMarkingTheMessageModified) {
    auto form = NewForm();
    Type(*form, "abc");
    // With everything selected, the pane font applies to existing text as an undoable edit.
    SendMessage(form->QVEdit1->Handle(), QVE_SELECTALL);
    // Clearing the flag here means the check below sees only what activation did.
    form->QVEdit1->SetModified(false);
    main.Panes.FontSize = "14";
    main.Panes.Bold = true;
    main.Panes.Outline = true;
    form->FormActivate();
    EXPECT_EQ(form->QVEdit1->SelectedFont().Size, 14u);
    // Style 1 is bold alone; Outline does not show in the style.
    EXPECT_EQ(form->QVEdit1->SelectedFont().Style, 1);
    EXPECT_TRUE(form->QVEdit1->CanUndo());  // the selection took the font
    EXPECT_FALSE(form->QVEdit1->Modified());
    EXPECT_EQ(SendMessage(form->Handle(), WM_DOC_QUERYMODIFIED), 0);

    // A size that is no number changes nothing.
    main.Panes.FontSize = "big";
    // The text "big" cannot be read as a size, so the selected size stays at 14.
    form->ApplyFont();
    EXPECT_EQ(form->QVEdit1->SelectedFont().Size, 14u);
}

TEST_F(TTextFormTest, TypedZoomLevelsUncheckTheMenuAndAreStoredAsTheDefault) {
    struct Case {
        const char* typed;
        int zoom;          // the control's afterwards
        int checked;       // the Zoom item checked (0: none)
        const char* box;   // the zoom box's text afterwards
        int stored;        // "Zoom" after closing
    } cases[] = {
        {"125%", 125, 0, "125%", 100},
        {" 200% ", 200, 200, "200%", 200},
        {"50 %", 50, 50, "50%", 50},
        {"abc", 100, 100, "abc", 100},  // not understood: nothing changes
        {"150", 100, 100, "150", 100},  // no "%"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        {
            // Every case starts from a stored Zoom of 100, so what closing stores can be told
            // apart.
            Registry registry;
            Key(registry, "Text").WriteInteger("Zoom", 100);
        }
        auto form = NewForm();
        main.Panes.TextZoom = c.typed;
        // A level typed with its percent sign is applied. Only a menu level checks its item and is
        // stored: 125 works but stays unchecked and leaves the stored 100.
        form->ApplyZoom();
        EXPECT_EQ(form->QVEdit1->Zoom(), c.zoom);
        int checked = 0;
        for (QAction* item : form->ZoomItems)
            if (item->isChecked()) checked = item->data().toInt();
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(main.Panes.TextZoom, c.box);
        form->ViewMenuPopup();
        // Zoom Out is enabled only when a menu level is checked and that level is not 25.
        EXPECT_EQ(form->miZoomOut->isEnabled(), c.checked != 0 && c.checked != 25);
        EXPECT_TRUE(form->close());
        Registry registry;
        EXPECT_EQ(Key(registry, "Text").ReadInteger("Zoom"), c.stored);
    }
    // Zoom In and Out walk the items; a new window starts at the stored level.
    auto form = NewForm();
    EXPECT_EQ(form->QVEdit1->Zoom(), 100);
    // Zoom In and Out walk the menu's levels: 100 goes to 150, and two steps out from 150 reach
    // 75.
    form->ZoomInClick();
    EXPECT_EQ(form->QVEdit1->Zoom(), 150);
    EXPECT_EQ(main.Panes.TextZoom, "150%");
    form->ZoomOutClick();
    form->ZoomOutClick();
    EXPECT_EQ(form->QVEdit1->Zoom(), 75);
}

TEST_F(TTextFormTest, AWindowInTheMainWindowsAreaOpensAtTheStoredSize) {
    {
        Registry registry;
        Key(registry, "Text").WriteInteger("Width", 500);
        Key(registry, "Text").WriteInteger("Height", 300);
    }
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    // The sub-window takes the form as its widget; deleting `sub` below disposes of both.
    auto* form = new TTextForm(main);
    QMdiSubWindow* sub = area.addSubWindow(form);
    sub->show();
    // The sub-window opens at the Width and Height stored under Text.
    EXPECT_EQ(sub->size(), QSize(500, 300));
    // Closing stores the size the user gave it; the next window opens at that size.
    sub->resize(520, 310);
    EXPECT_TRUE(sub->close());
    {
        Registry registry;
        EXPECT_EQ(Key(registry, "Text").ReadInteger("Width"), 520);
        EXPECT_EQ(Key(registry, "Text").ReadInteger("Height"), 310);
    }
    delete sub;
    sub = area.addSubWindow(new TTextForm(main));
    sub->show();
    EXPECT_EQ(sub->size(), QSize(520, 310));
}

TEST_F(TTextFormTest, PageImagesAreNamedAfterTheChosenFileAndHoldThePages) {
    PictureFixtures fixtures;
    ASSERT_TRUE(fixtures.Made());
    auto form = NewForm();
    // Three pages leave the caret, and so the current page, on page 3.
    Type(*form, "One\fTwo\fThree");
    ASSERT_EQ(form->PageCount(), 3);
    ASSERT_EQ(form->CurrentPage(), 3);
    DialogScript script;

    // A name ending in 1 after a non-digit has that 1 replaced by each page number. Any other name
    // gets " 1", " 2", " 3" appended: "Sign21.bmp" ends in 21, so its pages are "Sign21 1.bmp" and
    // so on.
    struct Case {
        const char* chosen;
        std::vector<std::string> written;
    } cases[] = {
        {"Page1.bmp", {"Page1.bmp", "Page2.bmp", "Page3.bmp"}},
        {"Sign21.bmp", {"Sign21 1.bmp", "Sign21 2.bmp", "Sign21 3.bmp"}},
        {"My sign.bmp", {"My sign 1.bmp", "My sign 2.bmp", "My sign 3.bmp"}},
        {"1.bmp", {"1.bmp", "2.bmp", "3.bmp"}},  // the folder's "/" is no digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        script.AnswerFileDialog({true, {fixtures / c.chosen}, 1});
        form->SaveAllPagesImages->trigger();
        // The dialog proposes "Page1" whatever was chosen before.
        EXPECT_EQ(script.FileDialogs().back().fileName, "Page1");
        EXPECT_EQ(script.FileDialogs().back().filter, "Bitmap Files (*.bmp)|*.bmp");
        for (size_t i = 0; i < c.written.size(); ++i) {
            SCOPED_TRACE(c.written[i]);
            ASSERT_TRUE(std::filesystem::exists(fixtures / c.written[i]));
            Bitmap page(1, 1, 24);
            form->QVEdit1->DrawPageToBitmap(page, static_cast<int>(i));
            // Each written file, as the fixture reads it back, must match the page drawn by the
            // editor pixel for pixel.
            EXPECT_EQ(PictureFixtures::MaxDifference(page, fixtures.PilPixels(c.written[i])), 0);
        }
    }
    // The current page alone, proposed by its number.
    script.AnswerFileDialog({true, {fixtures / "current.bmp"}, 1});
    form->SaveCurrentPageImage->trigger();
    // The current page is 3, so "Page3" is proposed.
    EXPECT_EQ(script.FileDialogs().back().fileName, "Page3");
    Bitmap third(1, 1, 24);
    form->QVEdit1->DrawPageToBitmap(third, 2);
    EXPECT_EQ(PictureFixtures::MaxDifference(third, fixtures.PilPixels("current.bmp")), 0);
    EXPECT_TRUE(script.MessageBoxes().empty());
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(TTextFormTest, SavingAllPagesAsksOnceBeforeReplacingTheOtherPagesFiles) {
    auto form = NewForm();
    Type(*form, "One\fTwo\fThree");
    // Page2 and Page3 already exist. Page1 is the name chosen in the dialog, which asks about it
    // itself.
    WriteText(Path("Page2.bmp"), "keep");
    WriteText(Path("Page3.bmp"), "keep");
    DialogScript script;
    script.AnswerFileDialog({true, {Path("Page1.bmp")}, 1});
    script.AnswerMessageBox(IDNO);
    form->SaveAllPagesImagesClick();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    const MessageBoxRequest& question = script.MessageBoxes()[0];
    EXPECT_EQ(MessageBoxButtons(question.style), MB_YESNO);
    EXPECT_NE(question.text.find(Path("Page2.bmp")), std::string::npos);
    EXPECT_NE(question.text.find(Path("Page3.bmp")), std::string::npos);
    EXPECT_EQ(question.text.find(Path("Page1.bmp")), std::string::npos);  // the dialog asked about that one
    // Answering No to the replace question cancels the whole save, even the file the dialog
    // already asked about.
    EXPECT_FALSE(std::filesystem::exists(Path("Page1.bmp")));  // No writes nothing
    EXPECT_EQ(ReadText(Path("Page2.bmp")), "keep");

    script.AnswerFileDialog({true, {Path("Page1.bmp")}, 1});
    script.AnswerMessageBox(IDYES);
    form->SaveAllPagesImagesClick();
    // The old Page2.bmp was text; it now loads as a bitmap as wide as the page.
    EXPECT_EQ(BmpFile::Load(Path("Page2.bmp")).Width(), form->QVEdit1->Model().PageProperties.Width);
    EXPECT_TRUE(std::filesystem::exists(Path("Page1.bmp")));
    // Nothing in the way: no question.
    script.AnswerFileDialog({true, {Path("Fresh.bmp")}, 1});
    form->SaveAllPagesImagesClick();
    // No "Fresh" files exist, so the count of questions stays at 2 and the third page is named
    // with " 3".
    EXPECT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(Path("Fresh 3.bmp")));
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(TTextFormTest, NewMessagesTakeTheStoredPageDefaultsAndTheSignsSize) {
    {
        Registry registry;
        Key(registry, "Config");
        registry.WriteInteger("PageWidth", 999);  // written for new pages, never read back
        registry.WriteInteger("MarginLeft", 2);
        registry.WriteInteger("MarginRight", 3);
        registry.WriteInteger("MarginTop", 4);
        registry.WriteInteger("MarginBottom", 5);
        registry.WriteInteger("BkgndColor", 0x0000FF);
        registry.WriteInteger("CharSpace", 1);
        registry.WriteInteger("LineSpace", -1);
        registry.WriteInteger("OffsetX", 6);
        registry.WriteString("OffsetY", "seven");  // unreadable: passed over
        registry.WriteInteger("TabSize", 40);
        registry.WriteInteger("HorzAlign", 3);
        registry.WriteInteger("VertAlign", 6);
        registry.WriteBool("WordWrap", false);
        registry.OpenKey(RegistryRoot, true);
        registry.WriteInteger("SignWidth", 160);
        registry.WriteInteger("SignHeight", 32);
    }
    auto form = NewForm();
    const TPageProperties& p = form->QVEdit1->Model().PageProperties;
    // The sign's size from the registry root sets the page, not the stored PageWidth.
    EXPECT_EQ(p.Width, 160);
    EXPECT_EQ(p.Height, 32);
    EXPECT_EQ(p.LeftMargin, 2);
    EXPECT_EQ(p.RightMargin, 3);
    EXPECT_EQ(p.TopMargin, 4);
    EXPECT_EQ(p.BottomMargin, 5);
    // The stored background colour is converted to the sign's colour set before use.
    EXPECT_EQ(p.BackColor, ToSignColor(0x0000FF));
    EXPECT_EQ(p.CharSpacing, 1);
    EXPECT_EQ(p.LineSpacing, -1);
    EXPECT_EQ(p.OffsetX, 6);
    EXPECT_EQ(p.OffsetY, 0);
    EXPECT_EQ(p.TabWidth, 40);
    EXPECT_EQ(p.HorzAlignment, 3);
    EXPECT_EQ(p.VertAlignment, 6);
    EXPECT_FALSE(p.IsWordWrap());
    EXPECT_FALSE(form->miWordWrap->isChecked());
    EXPECT_FALSE(form->QVEdit1->Modified());
    // The defaults are applied as loading, not as an edit, so the new message is unmodified with
    // nothing to undo.
    EXPECT_FALSE(form->QVEdit1->CanUndo());
    form->FormActivate();
    EXPECT_EQ(main.Panes.HorzAlign, 3);
    EXPECT_EQ(main.Panes.VertAlign, 6);

    // An alignment from the main window is applied, undoable, and stored for new pages.
    main.Panes.HorzAlign = 2;
    // Each alignment applied from the panes is an undoable edit and is also written back under
    // Config.
    form->ApplyHorzAlign();
    main.Panes.VertAlign = 0;
    form->ApplyVertAlign();
    EXPECT_EQ(p.HorzAlignment, 2);
    EXPECT_EQ(p.VertAlignment, 0);
    EXPECT_TRUE(form->QVEdit1->CanUndo());
    form->miWordWrap->trigger();  // on again
    EXPECT_TRUE(p.IsWordWrap());
    Registry registry;
    Key(registry, "Config");
    EXPECT_EQ(registry.ReadInteger("HorzAlign"), 2);
    EXPECT_EQ(registry.ReadInteger("VertAlign"), 0);
    // Applying the page writes the sign's width back, replacing the 999.
    EXPECT_EQ(registry.ReadInteger("PageWidth"), 160);
    EXPECT_EQ(registry.ReadInteger("TabSize"), 40);
    EXPECT_TRUE(registry.ReadBool("WordWrap"));
}

TEST_F(TTextFormTest, TheControlsEventsReachTheMainWindowsPanes) {
    main.Panes.FontNames = {"Times New Roman", "DejaVu Sans"};
    auto form = NewForm();
    form->SetFileName(Path("m.qvt"));
    // Typing clears the already-sent flag.
    form->AlreadySent = true;
    Type(*form, "abc");
    EXPECT_FALSE(form->AlreadySent);
    // The menu refresh reaches the main window through its event queue, so the queue is processed
    // before checking.
    QApplication::processEvents();
    EXPECT_NE(std::find(main.Received.begin(), main.Received.end(), TMainFormStandIn::Message{WM_MAIN_REFRESHMENU, 0, 0}),
              main.Received.end());
    EXPECT_EQ(main.Panes.TextStatus[0], "Page 1/1");
    // After three letters the caret stands in column 4.
    EXPECT_EQ(main.Panes.TextStatus[1], "Row 1, Col 4");
    EXPECT_EQ(main.Panes.TextStatus[2], "Insert");
    QTest::keyClick(form->QVEdit1, Qt::Key_Insert);
    EXPECT_EQ(main.Panes.TextStatus[2], "Overwrite");

    // A font the list lacks leaves the name; size and style follow the caret.
    TQVFont font;
    font.FaceName = "Nowhere Sans";
    font.Size = 20;
    // Style bits 2 and 4 are italic and underline. Bit 1, bold, is clear, as the checks below
    // confirm.
    font.Style = 2 | 4;
    form->QVEdit1->OnFontChange(form->QVEdit1, font);
    // A face that is not in the font list leaves the pane showing the name it already had.
    EXPECT_EQ(main.Panes.FontName, "Times New Roman");
    EXPECT_EQ(main.Panes.FontSize, "20");
    EXPECT_FALSE(main.Panes.Bold);
    EXPECT_TRUE(main.Panes.Italic);
    EXPECT_TRUE(main.Panes.Underline);
    font.FaceName = "DejaVu Sans";
    form->QVEdit1->OnFontChange(form->QVEdit1, font);
    EXPECT_EQ(main.Panes.FontName, "DejaVu Sans");

    form->QVEdit1->OnColorChange(form->QVEdit1, TQVEditModel::kCustomColorIndex, 0x123456, 0x654321);
    EXPECT_EQ(main.Panes.RGBForeColor, 0x123456u);
    EXPECT_EQ(main.Panes.RGBBackColor, 0x654321u);
    // Only the custom pair fills the RGB panes and selects the custom list entry.
    EXPECT_EQ(main.Panes.ColorListIndex, ColorIndexToListIndex(TQVEditModel::kCustomColorIndex));
    EXPECT_GE(main.CallCount("UpdateRGBColorPane"), 1);
    form->QVEdit1->OnColorChange(form->QVEdit1, 3, 0, 0);  // not the custom pair: the RGB panes stay
    EXPECT_EQ(main.Panes.RGBForeColor, 0x123456u);
    form->QVEdit1->OnOutLineChange(form->QVEdit1, 1);
    EXPECT_TRUE(main.Panes.Outline);
    // OnOutLineColorChange forwards the outline colour to its pane.
    form->QVEdit1->OnOutLineColorChange(form->QVEdit1, 0x00FF00);
    EXPECT_EQ(main.Panes.OutlineColor, 0x00FF00u);

    form->AlreadySent = true;
    SendMessage(form->Handle(), WM_DOC_RESETSENT);
    EXPECT_FALSE(form->AlreadySent);
    EXPECT_EQ(SendMessage(form->Handle(), WM_DOC_BEFORESEND), 0);  // a text window never refuses
}

TEST_F(TTextFormTest, PageSetupAndTabSizeApplyToTheMessageAndBecomeDefaults) {
    auto form = NewForm();
    TQVEditModel& model = form->QVEdit1->Model();
    // An 8 x 8 background lets the dialog show that it received the current picture.
    model.Background = TQVBitmap::FromBitmap(Bitmap(8, 8, 24));
    form->QVEdit1->SetModified(false);
    // Queued before the trigger so the lambda runs once Page Setup is the active modal dialog.
    QTimer::singleShot(0, form.get(), [] {
        auto* dialog = dynamic_cast<TPageSetupDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Background.Width(), 8);
        dialog->ClearImageButton->click();
        // A width of 64 is typed into the page-width box.
        dialog->ComboBox1->setEditText("64");
        dialog->OKButton->click();
    });
    form->PageSetup1->trigger();
    EXPECT_TRUE(model.Background.Picture.empty());
    EXPECT_FALSE(form->QVEdit1->HasBackground());
    EXPECT_EQ(model.PageProperties.Width, 64);
    // Page Setup counts as an edit: it marks the message modified and stores the new width as the
    // default.
    EXPECT_TRUE(form->QVEdit1->Modified());
    Registry registry;
    EXPECT_EQ(Key(registry, "Config").ReadInteger("PageWidth"), 64);

    QTimer::singleShot(0, form.get(), [] {
        auto* dialog = dynamic_cast<TSetTabDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Edit1->text(), "32");  // the control's width
        dialog->Edit1->setText("48");
        dialog->OKButton->click();
    });
    form->ABsize1->trigger();
    EXPECT_EQ(model.PageProperties.TabWidth, 48);
    // The tab width is applied to the message and stored as TabSize.
    EXPECT_EQ(registry.ReadInteger("TabSize"), 48);
}

TEST_F(TTextFormTest, InsertedDateTimeFieldsTakeTheDialogsFormatAndLanguage) {
    auto form = NewForm();
    QTimer::singleShot(0, form.get(), [] {
        auto* dialog = dynamic_cast<TInsertTimeDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The format is typed with spaces around it; the stored format is normalised from the
        // trimmed text.
        dialog->Edit1->setText("  hh:nn Uhr ");
        dialog->OKButton->click();
    });
    form->DateTime1->trigger();
    const TQVEditModel& model = form->QVEdit1->Model();
    ASSERT_EQ(model.TimeFormats.Count(), 1u);
    EXPECT_EQ(model.TimeFormats.Items(0).Format(), NormalizeTimeFormat("hh:nn Uhr"));
    // Fields inserted from this dialog carry the system-locale flag.
    EXPECT_EQ(model.TimeFormats.Items(0).Flags & TQVTimeFormat::kSystemLocale, TQVTimeFormat::kSystemLocale);
    EXPECT_TRUE(form->QVEdit1->Modified());
}

TEST_F(TTextFormTest, TheSymbolDialogTypesIntoTheActiveTextWindowEvenWhatTheFontLacks) {
    auto form = NewForm();
    TInsertSymbolDlg dialog;
    dialog.SetFontFile(kPinnedFont);
    dialog.ActiveTextForm = [&form] { return form.get(); };
    // A code of the enabled blocks that the pinned font has no glyph for.
    const Font font(LogFont{"x", -13}, kPinnedFont);
    int missingCell = -1;
    for (int cell = 0; cell < dialog.Layout.CellCount() && missingCell < 0; ++cell)
        if (!font.HasGlyph(static_cast<char32_t>(dialog.Layout.CodeOfCell(cell)))) missingCell = cell;
    ASSERT_GE(missingCell, 0);
    const int missing = dialog.Layout.CodeOfCell(missingCell);
    // The dialog does not draw that code but, as the check below shows, it still inserts it.
    EXPECT_FALSE(dialog.DrawsCode(missing));
    EXPECT_TRUE(dialog.DrawsCode('A'));

    dialog.DrawGrid1->SetCurrent(missingCell);
    dialog.Button1->click();
    // Cell 'A' - 0x20 is the cell the test takes to hold 'A', confirmed by the inserted text.
    dialog.DrawGrid1->SetCurrent('A' - 0x20);
    dialog.Button1->click();
    // Both codes reach the active text window in the order they were inserted.
    EXPECT_EQ(Characters(*form), std::u16string({static_cast<char16_t>(missing), u'A'}));
    // Without a text window "Insert" does nothing.
    dialog.ActiveTextForm = [] { return static_cast<TTextForm*>(nullptr); };
    dialog.Button1->click();
    EXPECT_EQ(Characters(*form).size(), 2u);
}

TEST_F(TTextFormTest, MenuShortcutsWorkInTheControl) {
    auto form = NewForm();
    form->show();
    form->activateWindow();
    // Shortcuts reach the control only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->QVEdit1->setFocus();
    Type(*form, "ab");
    int undos = 0;
    QObject::connect(form->miEditUndo, &QAction::triggered, [&undos] { ++undos; });
    QTest::keyClick(form->QVEdit1, Qt::Key_Z, Qt::ControlModifier);  // Undo
    EXPECT_EQ(undos, 1);
    // Both typed letters come out in one undo step.
    EXPECT_EQ(Characters(*form), u"");
    QTest::keyClick(form->QVEdit1, Qt::Key_Y, Qt::ControlModifier);  // Redo
    EXPECT_EQ(Characters(*form), u"ab");
    form->EditMenuPopup();
    EXPECT_TRUE(form->miEditUndo->isEnabled());
    // Cut is enabled only with a selection.
    EXPECT_FALSE(form->miEditCut->isEnabled());  // nothing selected
    QTest::keyClick(form->QVEdit1, Qt::Key_A, Qt::ControlModifier);  // Select All
    form->EditMenuPopup();
    EXPECT_TRUE(form->miEditCut->isEnabled());
    ASSERT_EQ(TInsertSymbolDlg::Instance(), nullptr);
    QTest::keyClick(form->QVEdit1, Qt::Key_M, Qt::ControlModifier);  // Symbol
    ASSERT_NE(TInsertSymbolDlg::Instance(), nullptr);
    EXPECT_TRUE(TInsertSymbolDlg::Instance()->isVisible());
    EXPECT_EQ(Characters(*form), u"ab");
    // The symbol dialog is a single shared instance. Deleting it lets later tests start without
    // one, as the ASSERT above requires.
    delete TInsertSymbolDlg::Instance();
}

// Ctrl+Z takes back a paste alone: the typing before it, and the typing after it, are
// steps of their own. Typing still undoes a word at a time, and a paste over a selection
// brings the selection back in the same step.
TEST_F(TTextFormTest, APasteIsAnUndoStepOfItsOwn) {
    // A 500-character paste is clearly longer than anything typed, so each step's result is easy
    // to tell apart.
    const std::u16string pasted(500, u'p');
    struct Step {
        const char* keys;  // typed; "V" pastes, "A" selects all, "Z" undoes, "Y" redoes
        std::u16string after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"typing, then a paste",
         {{"XY", u"XY"}, {"V", u"XY" + pasted}, {"Z", u"XY"}, {"Z", u""}, {"Y", u"XY"}, {"Y", u"XY" + pasted}}},
        {"a paste, then typing",
         {{"V", pasted}, {"XY", pasted + u"XY"}, {"Z", pasted}, {"Z", u""}, {"Y", pasted}, {"Y", pasted + u"XY"}}},
        {"two pastes", {{"V", pasted}, {"V", pasted + pasted}, {"Z", pasted}, {"Z", u""}}},
        {"a paste over a selection", {{"XY", u"XY"}, {"A", u"XY"}, {"V", pasted}, {"Z", u"XY"}, {"Y", pasted}}},
    };
    platform::ClipboardContent clip;
    clip.SetText(pasted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is set again for every case, in case an earlier case changed it.
        ASSERT_TRUE(platform::Clipboard::Set(clip));
        auto form = NewForm();
        form->show();
        form->QVEdit1->setFocus();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.keys);
            const std::string keys = step.keys;
            // Single letters are sent as Ctrl shortcuts; any other string is typed.
            if (keys == "V" || keys == "A" || keys == "Z" || keys == "Y")
                QTest::keyClick(form->QVEdit1, static_cast<Qt::Key>(keys[0]), Qt::ControlModifier);
            else
                Type(*form, keys);
            EXPECT_EQ(Characters(*form), step.after);
        }
        // Marks the message unmodified before the form is destroyed at the end of the iteration.
        form->QVEdit1->Model().Modified = false;
    }
}

// The status bar and Save All Pages' Images count the pages of the message as it is laid
// out now: a change that lays it out again without moving the caret (Word Wrap, Page
// Setup) counts at once.
TEST_F(TTextFormTest, ThePageCountFollowsEveryLayout) {
    auto form = NewForm();
    form->show();
    form->QVEdit1->setFocus();
    std::string words;
    // Twelve rounds of eight words make a single long paragraph that wraps over several pages.
    for (int i = 0; i < 12; ++i) words += "one two three four five six seven eight ";
    Type(*form, words);
    // Moving the caret to the start makes the status read "Page 1" of the total.
    QTest::keyClick(form->QVEdit1, Qt::Key_Home, Qt::ControlModifier);
    const int wrapped = form->QVEdit1->GetPageCount();
    EXPECT_EQ(main.Panes.TextStatus[0], "Page 1/" + std::to_string(wrapped));

    form->miWordWrap->trigger();  // off: the lines run to the page edge
    // Turning word wrap off changes the count without moving the caret; the status and PageCount
    // follow it at once.
    const int unwrapped = form->QVEdit1->GetPageCount();
    ASSERT_NE(unwrapped, wrapped);
    EXPECT_EQ(main.Panes.TextStatus[0], "Page 1/" + std::to_string(unwrapped));
    EXPECT_EQ(form->PageCount(), unwrapped);

    DialogScript script;
    script.AnswerFileDialog({true, {Path("Page1.bmp")}, 1});
    form->SaveAllPagesImagesClick();
    // Files are written only up to the unwrapped count; the check expects none past it, up to the
    // wrapped count.
    for (int page = 1; page <= wrapped; ++page)
        EXPECT_EQ(std::filesystem::exists(Path("Page" + std::to_string(page) + ".bmp")), page <= unwrapped) << page;

    QTimer::singleShot(0, form.get(), [] {
        auto* dialog = dynamic_cast<TPageSetupDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->ComboBox2->setEditText("16");  // height: a line or two a page
        dialog->OKButton->click();
    });
    form->PageSetup1->trigger();
    const int lowPages = form->QVEdit1->GetPageCount();
    // A lower page holds fewer lines, so Page Setup alone raises the page count.
    ASSERT_GT(lowPages, unwrapped);
    EXPECT_EQ(main.Panes.TextStatus[0], "Page 1/" + std::to_string(lowPages));
    form->QVEdit1->Model().Modified = false;
}

// A font far taller than the page (the largest size on a 32-pixel sign) draws nothing
// outside the pages: round every page its frame, and beyond that only the grid and the
// control's own colour, whatever the alignment, zoom, selection and caret place.
TEST_F(TTextFormTest, ATallFontDrawsNothingOutsideThePagesFrames) {
    {
        Registry registry;
        registry.OpenKey(RegistryRoot, true);
        registry.WriteInteger("SignWidth", 128);
        registry.WriteInteger("SignHeight", 32);
    }
    // The frame and grid colours are the only colours allowed outside the pages, besides the
    // control's own colour.
    constexpr COLORREF kFrame = 0x000080, kGrid = 0xF0CAA6;
    const struct {
        uint8_t vertAlign;
        int zoom;
        bool selectAll;
        bool caretAtStart;
    } cases[] = {
        {TPageProperties::vaTop, 100, false, false},   {TPageProperties::vaMiddle, 100, false, true},
        {TPageProperties::vaBottom, 100, true, false}, {TPageProperties::vaAuto, 200, false, false},
        {TPageProperties::vaMiddle, 150, false, true}, {TPageProperties::vaTop, 50, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << int(c.vertAlign) << ", zoom " << c.zoom
                                        << (c.selectAll ? ", all selected" : "") << (c.caretAtStart ? ", caret at start" : ""));
        // The pane size is set before the form is made, and the new form takes it as its selected
        // font, as the ASSERT checks.
        main.Panes.FontSize = "384";
        auto form = NewForm();
        form->show();
        TQVEdit* edit = form->QVEdit1;
        ASSERT_EQ(edit->SelectedFont().Size, 384u);
        TPageProperties p;
        edit->GetPageProperties(p);
        ASSERT_EQ(p.Height, 32);
        p.VertAlignment = c.vertAlign;
        edit->SetPageProperties(p);
        form->SetZoomLevel(c.zoom);
        edit->setFocus();
        Type(*form, "Ab");
        if (c.caretAtStart) QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
        if (c.selectAll) SendMessage(edit->Handle(), QVE_SELECTALL);
        SendMessage(edit->Handle(), WM_SETFOCUS);  // the caret is part of the picture
        // Each letter at size 384 is far taller than 32 pixels, so the two letters take at least
        // two pages.
        ASSERT_GE(edit->GetPageCount(), 2);

        const Rect caret = edit->CaretRect();
        ASSERT_FALSE(caret.IsEmpty());
        // Status().Page counts from 1, while PageRect counts from 0.
        const Rect caretPage = edit->PageRect(edit->Status().Page - 1);
        EXPECT_TRUE(caretPage.Intersect(caret) == caret) << "the caret stays on its page";

        const Bitmap shown = edit->PaintToBitmap().ConvertTo(24);
        std::vector<Rect> pages;
        for (int i = 0; i < edit->GetPageCount(); ++i) pages.push_back(edit->PageRect(i));
        // The frame is one page pixel, zoomed and rounded up: 50 and 100 give 1, while 150 and 200
        // give 2.
        const int frameWidth = (c.zoom + 99) / 100;  // a page pixel, zoomed
        int strays = 0;
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x) {
                bool onPage = false, onFrame = false;
                for (const Rect& r : pages) {
                    onPage = onPage || r.Contains(x, y);
                    onFrame = onFrame || Rect{r.left - frameWidth, r.top - frameWidth, r.right + frameWidth,
                                              r.bottom + frameWidth}
                                             .Contains(x, y);
                }
                if (onPage) continue;
                const COLORREF color = shown.GetPixel(x, y);
                // Every stray pixel is counted, but only the first five are reported, so that a
                // bad picture does not flood the output.
                if (color != kGrid && color != edit->Color() && !(onFrame && color == kFrame) && strays++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " outside the pages is " << std::hex << color;
            }
        EXPECT_EQ(strays, 0);
        // At full size every page keeps its whole frame.
        if (c.zoom == 100)
            for (const Rect& r : pages) {
                // Page rectangles exclude their right and bottom edges. The frame therefore lies
                // at left - 1, top - 1, and exactly at right and bottom.
                for (int x = r.left - 1; x <= r.right; ++x) {
                    EXPECT_EQ(shown.GetPixel(x, r.top - 1), kFrame) << x;
                    EXPECT_EQ(shown.GetPixel(x, r.bottom), kFrame) << x;
                }
                for (int y = r.top; y < r.bottom; ++y) {
                    EXPECT_EQ(shown.GetPixel(r.left - 1, y), kFrame) << y;
                    EXPECT_EQ(shown.GetPixel(r.right, y), kFrame) << y;
                }
            }
        edit->SetModified(false);
    }
}

TEST_F(TTextFormTest, ThePlayListHasOneFramePerPage) {
    auto form = NewForm();
    Type(*form, "a\fb");
    MemoryStream expected, written;
    // The expected play list is written for two pages at the page's size, and must match the
    // form's output byte for byte.
    WriteTextAutorunRdf(expected, 2, form->QVEdit1->Model().PageProperties.Width,
                        form->QVEdit1->Model().PageProperties.Height);
    form->WriteAutorunRdf(written);
    EXPECT_EQ(written.Bytes(), expected.Bytes());
}

}  // namespace

namespace {

// The code strings of the live fields on the first page compiled from a message file, in page order.
std::vector<std::string> CompiledFieldCodes(const std::string& file) {
    TQVEditModel model;
    qvt::LoadFromFile(model, file);
    Bitmap measureBitmap(8, 8, 24);
    DeviceContext dc(measureBitmap);
    TEditGlyphSource glyphs(model, dc);
    TEditCellMetrics metrics(glyphs, false);
    TTextLayout layout(model, metrics);
    TQVPageCompiler compiler(model, layout);
    // The layout must be run before the page is compiled.
    layout.Relayout();
    MemoryStream stream;
    compiler.CompilePage(0, stream);
    const std::vector<uint8_t> b = stream.Bytes();
    std::vector<std::string> codes;
    // Tag, four u16 box sides, the code's length byte, the code.
    for (size_t i = 0; i + 13 < b.size(); ++i) {
        const std::string tag(b.begin() + i, b.begin() + i + 4);
        if (tag != "TIME" && tag != "TMPR" && tag != "DECN") continue;
        // Bytes i to i + 3 hold the tag, i + 4 to i + 11 the box, i + 12 the code's length, and
        // the code starts at i + 13.
        const size_t length = b[i + 12];
        // A length that runs past the end of the stream ends the scan.
        if (i + 13 + length > b.size()) break;
        codes.push_back(tag + " " + std::string(b.begin() + i + 13, b.begin() + i + 13 + length));
        // Together with the loop's ++i, this skips the whole record of 13 + length bytes.
        i += 12 + length;
    }
    return codes;
}

TEST_F(TTextFormTest, LiveFieldDialogChoicesReachTheSavedFileAndTheCompiledPage) {
    auto form = NewForm();
    QTimer::singleShot(0, form.get(), [] {
        auto* d = dynamic_cast<TInsertDecDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbCountType->setCurrentIndex(1);
        d->cbCountFormat->setCurrentIndex(9);  // Custom
        d->DateTimePicker1->setDate(QDate(2030, 5, 6));
        d->DateTimePicker2->setTime(QTime(7, 8, 9));
        // Index 4 is the entry for a width of 6, which the saved Digits of 6 confirms.
        d->ComboBox1->setCurrentIndex(4);  // width 6
        d->CheckBox1->setChecked(false);
        d->CheckBox2->setChecked(false);
        d->CheckBox3->setChecked(true);
        d->edCountOrigin->setText("123456789012");
        d->edCountStep->setText("5");
        d->edCountInterval->setText("60");
        d->OKButton->click();
    });
    form->Decounter1->trigger();
    QTimer::singleShot(0, form.get(), [] {
        auto* d = dynamic_cast<TInsertTempDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbSensorType->setCurrentIndex(3);  // A Temperature
        d->cbPrecision->setCurrentIndex(5);   // ###.##
        d->TempUnits->button(2)->click();     // Kelvin
        d->OKButton->click();
    });
    form->Temperature1->trigger();
    QTimer::singleShot(0, form.get(), [] {
        auto* d = dynamic_cast<TInsertTimeDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->Edit1->setText("dddd 'at' h:nn am/pm");
        d->OKButton->click();
    });
    form->DateTime1->trigger();
    QTimer::singleShot(0, form.get(), [] {
        auto* d = dynamic_cast<TInsertDecDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbCountFormat->setCurrentIndex(1);  // hours, with the stored count-up, reference and width
        d->chkCustomUnit->setChecked(true);
        d->UnitEdits[2]->setText(" hr");
        d->UnitEdits[3]->setText(" hrs");
        d->CheckBox1->setChecked(true);
        d->OKButton->click();
    });
    form->Decounter1->trigger();

    const std::string file = Path("fields.qvt");
    qvt::SaveToFile(const_cast<TQVEditModel&>(form->QVEdit1->Model()), file);
    TQVEditModel saved;
    qvt::LoadFromFile(saved, file);
    ASSERT_EQ(saved.Counters.Count(), 2u);
    // Counters are stored in the order they were inserted, so item 0 is the custom counter.
    const TQVDecounter& custom = saved.Counters.Items(0);
    EXPECT_EQ(custom.Mode, TQVDecounter::dmCustom);
    EXPECT_EQ(custom.Digits, 6u);
    EXPECT_EQ(custom.Origin, 123456789012);
    EXPECT_EQ(custom.Step, 5u);
    EXPECT_EQ(custom.Interval, 60u);
    const TQVDecounter& hours = saved.Counters.Items(1);
    // Index 1 of the unit words holds the hour words.
    EXPECT_EQ(hours.SingularWords[1], " hr");
    EXPECT_EQ(hours.PluralWords[1], " hrs");
    ASSERT_EQ(saved.TempFormats.Count(), 1u);
    EXPECT_EQ(saved.TempFormats.Items(0).SensorType, 3);
    ASSERT_EQ(saved.TimeFormats.Count(), 1u);

    const std::vector<std::string> expected = {
        "DECN 06/05/2030 07:08:09 6xfZU 123456789012 5 60",
        "TMPR 32KW",
        "TIME W\\x80o:n\\x81p",
        "DECN 06/05/2030 07:08:09 6HfZU",
    };
    std::vector<std::string> codes = CompiledFieldCodes(file);
    // Bytes of 0x80 and above are written as \x escapes, so the expected strings stay plain ASCII.
    for (std::string& code : codes) {
        std::string shown;
        for (const char c : code) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<uint8_t>(c));
            shown += static_cast<uint8_t>(c) >= 0x80 ? std::string(hex) : std::string(1, c);
        }
        code = shown;
    }
    EXPECT_EQ(codes, expected);
}

}  // namespace

namespace {

// The operator gives a live-field dialog a value its field cannot keep and presses OK: the
// dialog says which field and what it takes, stays open, and nothing is inserted; once the
// value is one the field keeps, exactly that is inserted.
TEST_F(TTextFormTest, ALiveFieldValueItsFieldCannotKeepIsRefusedAndNothingIsInserted) {
    DialogScript script;
    auto form = NewForm();
    const TQVEditModel& model = form->QVEdit1->Model();
    auto custom = [](TInsertDecDlg& d) { d.cbCountFormat->setCurrentIndex(9); };
    auto words = [](TInsertDecDlg& d) {
        d.cbCountFormat->setCurrentIndex(1);
        d.chkCustomUnit->setChecked(true);
    };
    // Selects the box's text and types over it key by key, as a user would, so the box handles the
    // text itself.
    auto typeOver = [](QDateTimeEdit* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    // The format is 60 repeats of a five-character group, 300 characters ending in a space. The
    // refusal below reports 299 bytes.
    const std::string longFormat = [] {
        std::string f;
        for (int i = 0; i < 60; ++i) f += "h:nn ";
        return f;
    }();
    // The format is a "d" followed by 70 "-d" pairs. The hyphens are literal text, and quoting
    // them makes the format longer.
    const std::string quotedFormat = [] {
        std::string f = "d";
        for (int i = 0; i < 70; ++i) f += "-d";
        return f;
    }();
    struct Case {
        const char* name;
        std::function<void(TInsertDecDlg&)> counter;  // else the date and time dialog
        std::string format;
        std::string refusal;  // a refusal ending in "..." is matched by its beginning
    };
    const Case cases[] = {
        {"start value beyond 64 bits",
         [&](TInsertDecDlg& d) { custom(d); d.edCountOrigin->setText("99999999999999999999"); }, "",
         "Start value must be a whole number from 0 to 9223372036854775807."},
        {"no start value", [&](TInsertDecDlg& d) { custom(d); d.edCountOrigin->clear(); }, "",
         "Start value must be a whole number from 0 to 9223372036854775807."},
        {"a step beyond what is stored",
         [&](TInsertDecDlg& d) { custom(d); d.edCountStep->setText("4294967296"); }, "",
         "Decrease must be a whole number from 0 to 2147483647."},
        {"a step counting up",
         [&](TInsertDecDlg& d) { custom(d); d.cbCountType->setCurrentIndex(1); d.edCountStep->setText("2147483648"); },
         "", "Increase must be a whole number from 0 to 2147483647."},
        {"every 0 seconds", [&](TInsertDecDlg& d) { custom(d); d.edCountInterval->setText("0"); }, "",
         "The interval in seconds must be a whole number from 1 to 2147483647."},
        {"an interval beyond what is stored",
         [&](TInsertDecDlg& d) { custom(d); d.edCountInterval->setText("99999999999"); }, "",
         "The interval in seconds must be a whole number from 1 to 2147483647."},
        {"a date the box did not take", [&](TInsertDecDlg& d) { typeOver(d.DateTimePicker1, "31-02-2026"); }, "",
         "The date must be from 14-09-1752 to 31-12-9999."},
        {"a time the box did not take", [&](TInsertDecDlg& d) { typeOver(d.DateTimePicker2, "23:5"); }, "",
         "The time must be from 00:00:00 to 23:59:59."},
        {"a unit word the code page lacks",
         [&](TInsertDecDlg& d) { words(d); d.UnitEdits[3]->setText(" \u5C0F\u65F6"); },
         "", "The word for hours holds a character the code page WINDOWS-1252 lacks: \u5C0F."},
        {"a unit word too long", [&](TInsertDecDlg& d) { words(d); d.UnitEdits[0]->setText(QString(256, 'x')); }, "",
         "The word for one day is 256 bytes long in the code page WINDOWS-1252; a message keeps at most 255."},
        {"a format the code page lacks", nullptr, "yyyy'\u5E74'",
         "The format holds a character the code page WINDOWS-1252 lacks: \u5E74."},
        {"a format too long", nullptr, longFormat, "The format is 299 bytes long in the code page WINDOWS-1252; ..."},
        {"a format too long once quoted", nullptr, quotedFormat, "The format, with its literal texts quoted, is ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count of boxes before each case, so exactly one refusal per case can be checked.
        const size_t boxes = script.MessageBoxes().size();
        bool stayed = false;
        QTimer::singleShot(0, form.get(), [&] {
            QDialog* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Making the dialog the active window lets the click and the typing reach it.
            QApplication::setActiveWindow(d);
            if (c.counter) {
                auto* counter = dynamic_cast<TInsertDecDlg*>(d);
                ASSERT_NE(counter, nullptr);
                c.counter(*counter);
                QTest::mouseClick(counter->OKButton, Qt::LeftButton);
                // Read right after OK: a refused value leaves the dialog showing. Cancel then
                // closes it so the next case starts fresh.
                stayed = counter->isVisible();
                counter->CancelButton->click();
            } else {
                auto* time = dynamic_cast<TInsertTimeDlg*>(d);
                ASSERT_NE(time, nullptr);
                time->Edit1->setText(QString::fromStdString(c.format));
                // The OK button must be enabled; the refusal has to come from pressing it, not
                // from a disabled button.
                ASSERT_TRUE(time->OKButton->isEnabled());
                time->OKButton->click();
                stayed = time->isVisible();
                time->CancelButton->click();
            }
        });
        (c.counter ? form->Decounter1 : form->DateTime1)->trigger();
        EXPECT_TRUE(stayed);
        ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
        const std::string& told = script.MessageBoxes().back().text;
        if (c.refusal.ends_with("..."))
            EXPECT_EQ(told.substr(0, c.refusal.size() - 3), c.refusal.substr(0, c.refusal.size() - 3)) << told;
        else
            EXPECT_EQ(told, c.refusal);
        // No refused case may leave a counter or time field in the message.
        EXPECT_EQ(model.Counters.Count() + model.TimeFormats.Count(), 0u);
    }

    // Put right, the values are inserted as they are shown.
    QTimer::singleShot(0, form.get(), [] {
        auto* d = dynamic_cast<TInsertDecDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbCountFormat->setCurrentIndex(9);
        // The first OK is refused, as in the first case. The dialog stays open, and the corrected
        // values are accepted by the second OK.
        d->edCountOrigin->setText("99999999999999999999");
        d->OKButton->click();
        d->edCountOrigin->setText("9223372036854775807");
        d->edCountStep->setText("0");
        d->edCountInterval->setText("2147483647");
        d->OKButton->click();
    });
    form->Decounter1->trigger();
    ASSERT_EQ(model.Counters.Count(), 1u);
    // The largest allowed start value, 9223372036854775807, is kept exactly.
    EXPECT_EQ(model.Counters.Items(0).Origin, INT64_MAX);
    EXPECT_EQ(model.Counters.Items(0).Step, 0u);
    EXPECT_EQ(model.Counters.Items(0).Interval, 2147483647u);
}

}  // namespace

namespace {

// A sensor field shows in the text as the dialog previewed it, in every kind, precision
// and unit: a room's temperature in the chosen unit, not absolute zero for Kelvin.
TEST_F(TTextFormTest, AnInsertedSensorFieldShowsWhatItsDialogPreviewed) {
    auto form = NewForm();
    const TQVEditModel& model = form->QVEdit1->Model();
    // All 6 kinds, 6 precisions and 3 units make 108 insertions into one message.
    for (int type = 0; type < 6; ++type)
        for (int precision = 0; precision < 6; ++precision)
            for (int unit = 0; unit < 3; ++unit) {
                SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(precision) + "/" + std::to_string(unit));
                std::string previewed;
                TQVTempFormat inserted;
                QTimer::singleShot(0, form.get(), [&] {
                    auto* d = dynamic_cast<TInsertTempDlg*>(QApplication::activeModalWidget());
                    ASSERT_NE(d, nullptr);
                    d->cbSensorType->setCurrentIndex(type);
                    d->cbPrecision->setCurrentIndex(precision);
                    d->TempUnits->button(unit)->click();
                    previewed = d->pnPreview->text().toStdString();
                    inserted = d->Format;
                    d->OKButton->click();
                });
                form->Temperature1->trigger();
                // The inserted format is found by value in the message's list, so its sample text
                // can be compared with the dialog's preview.
                const int index = model.TempFormats.IndexOf(inserted);
                ASSERT_GE(index, 0);
                EXPECT_EQ(model.TempFormats.SampleText(static_cast<size_t>(index)), previewed);
            }
    // The recipe: Temperature, ###.##, Kelvin.
    TQVTempFormat kelvin;
    kelvin.Unit = TQVTempFormat::kKelvin;
    kelvin.Digits = 3;
    kelvin.Decimals = 2;
    const int index = model.TempFormats.IndexOf(kelvin);
    ASSERT_GE(index, 0);
    EXPECT_EQ(model.TempFormats.SampleText(static_cast<size_t>(index)), "293.00K");
}

}  // namespace
