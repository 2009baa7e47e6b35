/*
 * Exercises the TQVEdit message editor through real keyboard, mouse and message input. The fixture
 * pins the font and sets a 120 x 40 page, then shows and focuses the widget so that key and caret
 * handling are live. Text() flattens the cell buffer into a string, so edits can be compared
 * literally. Tests check the model, the status reports, the change callbacks, the undo history,
 * the clipboard formats, the scrolling and the painted pixels. Tests that touch process-wide state
 * (sign rotation, the clock, the cursor flash time) restore it through small guard objects, even
 * when an assertion fails.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/tests/editor_test_support.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/qvt_file.h"
#include "signsoft/text/text_cell.h"

using namespace platform;
using namespace qvcell;

namespace {

void Key(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    // A hand-built event carries exactly the given modifiers and text, which Alt+numpad entry
    // needs and QTest does not offer.
    QKeyEvent event(type, key, mods, text);
    QApplication::sendEvent(w, &event);
}

class QVEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        TQVEditModel& m = edit.Model();
        m.Fonts.Items(0).FaceName = "DejaVu Sans";
        m.Fonts.Items(0).Size = 9;
        // The typing font is a copy of item 0, so it must be taken after the face and size are
        // set.
        m.SelectedFont = m.Fonts.Items(0);
        m.PageProperties.Width = 120;
        m.PageProperties.Height = 40;
        edit.SetFontFile(kPinnedFont);
        edit.resize(400, 300);
        // The widget must be shown and focused, or the key events and the caret would not reach
        // it.
        edit.show();
        edit.setFocus();
    }

    // The content of the message: characters, '\n' line break, '\f' page break, '\t' tab,
    // '#' any other content cell.
    std::string Text() {
        std::string s;
        const TQVEditModel& m = edit.Model();
        const TCellBuffer& b = m.Buffer();
        // Positions are logical and run from 1 to EndPosition - 1. ToPhysical maps each one to its
        // storage index in the buffer. Cells matching none of the tests below add nothing to the
        // string.
        for (int p = 1; p < m.EndPosition(); ++p) {
            const uint32_t c = b.At(b.ToPhysical(p));
            if (IsCharacter(c))
                s += static_cast<char>(c < 128 ? c : '?');
            else if (c == kLineBreak)
                s += '\n';
            else if (c == kPageBreak)
                s += '\f';
            else if (c == kTab)
                s += '\t';
            else if (IsContent(c))
                s += '#';
        }
        return s;
    }
    void Type(const char* s) { QTest::keyClicks(&edit, s); }
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&edit, key, mods); }
    int Caret() { return edit.Model().Caret(); }
    // The font style of the n-th character (0-based).
    int CharacterStyle(int n) {
        const TQVEditModel& m = edit.Model();
        const TCellBuffer& b = m.Buffer();
        for (int p = 1; p < m.EndPosition(); ++p) {
            const int physical = b.ToPhysical(p);
            // n is counted down on character cells only, so other cells are skipped. The style
            // comes from the attributes in force at that cell. -1 means there are fewer than n + 1
            // characters.
            if (IsCharacter(b.At(physical)) && n-- == 0) return m.Fonts.Items(m.AttributesInForce(physical).Font).Style;
        }
        return -1;
    }
    // The client point in the middle of the caret's left edge.
    QPoint CaretPoint() {
        const Rect r = edit.CaretRect();
        // One pixel right of the left edge lies inside the caret's column, so a click there lands
        // on the caret's position.
        return {r.left + 1, (r.top + r.bottom) / 2};
    }

    TQVEdit edit;
};

TEST_F(QVEditTest, TypingAndCaretMoves) {
    Type("abcd");
    EXPECT_EQ(Text(), "abcd");
    Press(Qt::Key_Left);
    Press(Qt::Key_Left);
    Type("X");
    EXPECT_EQ(Text(), "abXcd");
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Text(), "abd");
    Press(Qt::Key_Home);
    Type("<");
    Press(Qt::Key_End);
    Type(">");
    EXPECT_EQ(Text(), "<abd>");
    Press(Qt::Key_Return);
    Type("two words");
    Press(Qt::Key_Left, Qt::ControlModifier);
    Type("_");
    EXPECT_EQ(Text(), "<abd>\ntwo _words");
    Press(Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Right from the start of "<abd>" goes to its line end, and Down then reaches row 2.
    Press(Qt::Key_Right, Qt::ControlModifier);
    Press(Qt::Key_Down);
    Type("|");
    const TQVEditStatus s = edit.Status();
    EXPECT_EQ(s.Page, 1);
    EXPECT_EQ(s.Row, 2);
    EXPECT_FALSE(s.Overwrite);
    // Ctrl+Return inserts a page break, so the caret is now on a second page.
    Press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(edit.Status().Page, 2);
    EXPECT_EQ(edit.Status().PageCount, 2);
    EXPECT_NE(Text().find('\f'), std::string::npos);
}

TEST_F(QVEditTest, StatusReportsEveryCaretMove) {
    std::vector<TQVEditStatus> seen;
    edit.OnStatusChange = [&](TQVEdit*, const TQVEditStatus& s) { seen.push_back(s); };
    Type("ab");
    Press(Qt::Key_Left);
    ASSERT_FALSE(seen.empty());
    // Columns are 1-based: after "ab" and one Left the caret stands before 'b', in column 2.
    EXPECT_EQ(seen.back().Column, 2);
    Press(Qt::Key_Insert);
    EXPECT_TRUE(seen.back().Overwrite);
}

TEST_F(QVEditTest, AltNumpadTypesOneCodeAndDropsLargeOnes) {
    // Alt is held down, the digits come as keypad keys with Alt, and the code is entered only when
    // Alt is released.
    const auto altCode = [&](const char* digits) {
        Key(&edit, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
        for (const char* d = digits; *d; ++d) {
            const int key = Qt::Key_0 + (*d - '0');
            Key(&edit, QEvent::KeyPress, key, Qt::AltModifier | Qt::KeypadModifier, QString(QChar(*d)));
            Key(&edit, QEvent::KeyRelease, key, Qt::AltModifier | Qt::KeypadModifier, QString(QChar(*d)));
        }
        Key(&edit, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    };
    altCode("65");
    EXPECT_EQ(Text(), "A");
    // 70000 is no UTF-16 unit; its low bits must not slip in either.
    altCode("70000");
    EXPECT_EQ(Text(), "A");
    // A code too large even for 32 bits is dropped as well. The typing that follows shows that
    // entry still works afterwards.
    altCode("4294967363");
    EXPECT_EQ(Text(), "A");
    Type("b");
    EXPECT_EQ(Text(), "Ab");
}

TEST_F(QVEditTest, SelectionByKeysReplacedByTyping) {
    Type("hello");
    Press(Qt::Key_Left, Qt::ShiftModifier);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(edit.HasSelection());
    EXPECT_EQ(edit.Model().SelectionText(), u"lo");
    Type("p!");
    EXPECT_EQ(Text(), "help!");
    EXPECT_FALSE(edit.HasSelection());
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.Model().SelectionText(), u"help!");
    Press(Qt::Key_Delete);
    EXPECT_EQ(Text(), "");
}

TEST_F(QVEditTest, EditCommandMessages) {
    Type("abc");
    // The QVE_ messages reach the same edit commands as the keys, through the control's window
    // handle.
    SendMessage(edit.Handle(), QVE_SELECTALL);
    SendMessage(edit.Handle(), QVE_CUT);
    EXPECT_EQ(Text(), "");
    SendMessage(edit.Handle(), QVE_PASTE);
    // Without the move, the two pastes would form one undo step, and the single QVE_UNDO below
    // would remove both.
    Press(Qt::Key_Home);  // a caret move ends the paste step
    SendMessage(edit.Handle(), QVE_PASTE);
    EXPECT_EQ(Text(), "abcabc");
    SendMessage(edit.Handle(), QVE_UNDO);
    EXPECT_EQ(Text(), "abc");
    SendMessage(edit.Handle(), QVE_REDO);
    EXPECT_EQ(Text(), "abcabc");
    Press(Qt::Key_Home);
    // With no selection, QVE_DELETE removes the character after the caret.
    SendMessage(edit.Handle(), QVE_DELETE);
    EXPECT_EQ(Text(), "bcabc");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcabc");
    Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(), "bcabc");
}

TEST_F(QVEditTest, ClipboardCarriesRichTextTextAndBitmap) {
    Type("abc");
    Press(Qt::Key_Left, Qt::ShiftModifier);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard::GetText(), std::u16string(u"bc"));
    // The rich format is registered by name, so this lookup yields the same id as the control's
    // copy.
    EXPECT_TRUE(Clipboard::HasFormat(RegisterClipboardFormat("cfQVRichText")));
    const auto bitmap = Clipboard::GetBitmap();
    ASSERT_TRUE(bitmap.has_value());
    // The bitmap has the fixture's page size, 120 x 40.
    EXPECT_EQ(bitmap->Width(), 120);
    EXPECT_EQ(bitmap->Height(), 40);
    Press(Qt::Key_End);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcbc");

    // Plain text: CR LF is one line break.
    ClipboardContent plain;
    plain.SetText(u"a\r\nb");
    Clipboard::Set(plain);
    Press(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects everything, so the paste replaces all the text.
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "a\nb");
}

TEST_F(QVEditTest, BrokenRichTextOnTheClipboard) {
    Type("keep");
    Press(Qt::Key_Left, Qt::ShiftModifier);
    const UINT rich = RegisterClipboardFormat("cfQVRichText");
    ClipboardContent broken;
    // When the rich data cannot be read and there is no text format, the paste changes nothing,
    // and even the selection stays.
    broken.SetData(rich, {0x8B, 'Q', 'V', 'T', 1, 2, 3});
    Clipboard::Set(broken);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "keep");
    EXPECT_TRUE(edit.HasSelection());
    // With plain text beside the same broken rich data, the paste falls back to the text and
    // replaces the selected "p".
    broken.SetText(u"s");
    Clipboard::Set(broken);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "kees");
}

TEST_F(QVEditTest, RichTextTheColourListCannotTakeIsRefusedWithAnError) {
    // A custom colour pair is numbered in 15 bits: the pasted pairs would be the 32,769th
    // and 32,770th.
    TQVEditModel source;
    source.SelectedColor = TQVEditModel::kCustomColorIndex;
    // Each letter gets its own custom pair, so the pasted text brings two pairs.
    for (uint32_t fore : {0x0000FFu, 0x00FF00u}) {
        source.SetCustomColors(fore, 0x000001);
        source.InsertTyped(u"p");
    }
    ClipboardContent content;
    content.SetData(RegisterClipboardFormat("cfQVRichText"), qvt::SaveToBytes(source, false));
    content.SetText(u"pp");
    Clipboard::Set(content);
    Type("keep");
    Press(Qt::Key_Left, Qt::ShiftModifier);
    TQVEditModel& m = edit.Model();
    // The filler pairs use a back colour unlike the pasted ones and distinct fore colours, so none
    // of them can be reused for the paste.
    while (m.TextColors.Count() < 0x7FFF) {
        TQVTextColor pair;
        pair.ForeColor = static_cast<uint32_t>(m.TextColors.Count() + 2);
        pair.BackColor = 0x000002;
        m.TextColors.Add(pair);
    }
    DialogScript script;
    Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_NE(script.MessageBoxes()[0].text.find("colour pairs"), std::string::npos) << script.MessageBoxes()[0].text;
    EXPECT_EQ(Text(), "keep");
    EXPECT_TRUE(edit.HasSelection());
    // A refused paste must not leave part of the pairs added.
    EXPECT_EQ(m.TextColors.Count(), 0x7FFFu);
}

TEST_F(QVEditTest, PastingRichTextKeepsThePageBackground) {
    TQVEdit source;
    // The source carries a page background and a page colour. A paste takes over only the text,
    // not these.
    source.Model().Background = TQVBitmap::FromBitmap(Bitmap(4, 4, 24));
    source.Model().PageProperties.BackColor = 0x0000FF;
    source.Refresh();
    source.InsertText(u"xy");
    SendMessage(source.Handle(), QVE_SELECTALL);
    SendMessage(source.Handle(), QVE_COPY);
    const TPageProperties before = edit.Model().PageProperties;
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "xy");
    EXPECT_FALSE(edit.HasBackground());
    EXPECT_EQ(edit.Model().PageProperties, before);
}

TEST_F(QVEditTest, BoldOnSelectionFiresFontChangeOnce) {
    Type("bold");
    // Shift+Home selects all four letters, so Ctrl+B bolds the whole word in one step.
    Press(Qt::Key_Home, Qt::ShiftModifier);
    int fired = 0;
    edit.OnFontChange = [&](TQVEdit*, const TQVFont& f) {
        ++fired;
        EXPECT_EQ(f.Style & 1, 1);
    };
    Press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    // Style bit 1 is bold. Characters 1 and 3 check both the middle and the end of the selection.
    EXPECT_EQ(CharacterStyle(1), 1);
    EXPECT_EQ(CharacterStyle(3), 1);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CharacterStyle(1), 0);
}

TEST_F(QVEditTest, TabAndBackspaceIndentTheParagraph) {
    edit.Model().PageProperties.Width = 40;
    edit.Refresh();
    const auto firstIndent = [&] {
        const TQVEditModel& m = edit.Model();
        const uint32_t f = edit.Layout().Pages()[0].Lines[0].ParaFormat;
        // The first line's paragraph format index, or 0 when it points past the format list,
        // meaning no format.
        return f < m.ParaFormats.Count() ? m.ParaFormats.Items(f).FirstIndent : 0;
    };
    // Available 40: 8, 16 and 24 fit (indent + 16 <= 40); the fourth Tab is a tab cell.
    const int expected[] = {8, 16, 24, 24};
    for (int want : expected) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(firstIndent(), want);
    }
    EXPECT_EQ(Text(), "\t");
    // The first Backspace removes the tab cell. The next lowers the first indent by 8, from 24 to
    // 16.
    Press(Qt::Key_Backspace);  // the tab cell
    EXPECT_EQ(Text(), "");
    Press(Qt::Key_Backspace);
    EXPECT_EQ(firstIndent(), 16);
    Type(" ");  // a space at a paragraph start indents as well
    EXPECT_EQ(firstIndent(), 24);
    EXPECT_EQ(Text(), "");
}

TEST_F(QVEditTest, OverwriteReplacesCharactersButNotBreaks) {
    Type("ab");
    Press(Qt::Key_Return);
    Type("cd");
    Press(Qt::Key_Home, Qt::ControlModifier);
    Press(Qt::Key_Insert);
    // Overwrite replaces 'a' and 'b', but at the line break 'Z' is inserted, so the break and the
    // second line survive.
    Type("XYZ");
    EXPECT_EQ(Text(), "XYZ\ncd");
}

TEST_F(QVEditTest, ApplyColorUnchangedDoesNothing) {
    Type("a");
    int fired = 0;
    edit.OnColorChange = [&](TQVEdit*, int, uint32_t, uint32_t) { ++fired; };
    const size_t records = edit.History().RecordCount();
    // Applying the colour already selected adds no undo record.
    edit.ApplyColor(edit.SelectedColor(), 0, 0);
    EXPECT_EQ(edit.History().RecordCount(), records);
    // With nothing selected, the call changes only the typing colour and adds the custom pair to
    // the colour list. So there is no history record and no OnColorChange.
    edit.ApplyColor(26, 0x123456, 0x000000);
    EXPECT_EQ(edit.SelectedColor(), 26);
    EXPECT_EQ(edit.CustomForeColor(), 0x123456u);
    EXPECT_GE(edit.Model().TextColors.IndexOf([] {
        TQVTextColor c;
        c.ForeColor = 0x123456;
        c.BackColor = 0;
        return c;
    }()), 0);
    EXPECT_EQ(edit.History().RecordCount(), records);
    EXPECT_EQ(fired, 0);
}

TEST_F(QVEditTest, MouseClickShiftClickAndDrag) {
    Type("abcdef");
    Press(Qt::Key_Home);
    Press(Qt::Key_Right);
    const QPoint atB = CaretPoint();
    const int b = Caret();
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    const QPoint atE = CaretPoint();
    Press(Qt::Key_End);

    // A plain click puts the caret at the click and drops any selection.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, atB);
    EXPECT_EQ(Caret(), b);
    EXPECT_FALSE(edit.HasSelection());
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::ShiftModifier, atE);
    EXPECT_EQ(edit.Model().SelectionText(), u"bcd");

    QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, atE);
    QTest::mouseMove(&edit, atB);
    // This move event states the held left button in its buttons, so the control sees a drag from
    // e back to b.
    QMouseEvent move(QEvent::MouseMove, QPointF(atB), edit.mapToGlobal(QPointF(atB)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&edit, &move);
    QTest::mouseRelease(&edit, Qt::LeftButton, Qt::NoModifier, atB);
    EXPECT_EQ(edit.Model().SelectionText(), u"bcd");
    // A drag leaves the caret where the mouse was released, at the selection's start.
    EXPECT_EQ(Caret(), b);
}

TEST_F(QVEditTest, DoubleClickSelectsAWordAndCtrlClickALine) {
    Type("one two");
    Press(Qt::Key_Return);
    Type("three");
    Press(Qt::Key_Home, Qt::ControlModifier);
    // Five Rights put the caret between 't' and 'w', inside "two".
    for (int i = 0; i < 5; ++i) Press(Qt::Key_Right);
    const QPoint inTwo = CaretPoint();
    Press(Qt::Key_End, Qt::ControlModifier);

    QTest::mouseDClick(&edit, Qt::LeftButton, Qt::NoModifier, inTwo);
    EXPECT_EQ(edit.Model().SelectionText(), u"two");
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::ControlModifier, inTwo);
    // A Ctrl+click selects the whole line, and the selection text ends with CR LF for the line
    // break.
    EXPECT_EQ(edit.Model().SelectionText(), u"one two\r\n");
}

TEST_F(QVEditTest, VerticalAndPageMoves) {
    // The taller page holds all three lines on page 1, and "xyz" follows on page 2 after the
    // break.
    edit.Model().PageProperties.Height = 80;
    edit.Refresh();
    Type("abcdef");
    Press(Qt::Key_Return);
    Type("ab");
    Press(Qt::Key_Return);
    Type("abcdef");
    Press(Qt::Key_Return, Qt::ControlModifier);
    Type("xyz");
    // Up from the end of the third line keeps its x: past the short second line.
    Press(Qt::Key_PageUp);
    Press(Qt::Key_PageUp);
    EXPECT_EQ(edit.Status().Page, 1);
    Press(Qt::Key_End);
    Press(Qt::Key_Down);
    EXPECT_EQ(edit.Status().Row, 2);
    // Down from the end of "abcdef" lands at the end of the shorter "ab": row 2, column 3.
    EXPECT_EQ(edit.Status().Column, 3);
    Press(Qt::Key_Down);
    EXPECT_EQ(edit.Status().Row, 3);
    // The next Down goes back to the first x, so the caret reaches column 7 on the long third
    // line.
    EXPECT_EQ(edit.Status().Column, 7);
    Press(Qt::Key_Up, Qt::ControlModifier);  // start of this paragraph
    EXPECT_EQ(edit.Status().Column, 1);
    Press(Qt::Key_Up, Qt::ControlModifier);  // and of the one before
    EXPECT_EQ(edit.Status().Row, 2);
    Press(Qt::Key_PageDown);
    EXPECT_EQ(edit.Status().Page, 2);
    Press(Qt::Key_PageDown);  // last page: the end of its last line
    EXPECT_EQ(edit.Status().Column, 4);
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(edit.Status().Page, 1);
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(edit.Status().Page, 2);
}

// Both the change and its undo report through OnPagePropChange, hence 2.
TEST_F(QVEditTest, PagePropertiesAreRecordedAndReported) {
    int reported = 0;
    edit.OnPagePropChange = [&](TQVEdit*, const TPageProperties&) { ++reported; };
    TPageProperties p;
    edit.GetPageProperties(p);
    const TPageProperties before = p;
    p.Width = 200;
    edit.SetPageProperties(p);
    EXPECT_EQ(edit.GetPageWidth(0), 200);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.Model().PageProperties, before);
    EXPECT_EQ(reported, 2);
}

TEST_F(QVEditTest, InsertedItemsAreSharedByValue) {
    const size_t times = edit.Model().TimeFormats.Count();
    // Equal time formats, and equal bitmaps, share one list entry, so each list grows by one. The
    // buffer still gets four content cells, which a single Ctrl+Z removes.
    edit.InsertTimeField(TQVTimeFormat());
    edit.InsertTimeField(TQVTimeFormat());
    EXPECT_EQ(edit.Model().TimeFormats.Count(), times + 1);
    const size_t pictures = edit.Model().Pictures.Count();
    Bitmap picture(4, 3, 24);
    DeviceContext(picture).FillRect({0, 0, 4, 3}, Brush::SolidColor(0x0000FF));
    edit.InsertBitmap(picture);
    edit.InsertBitmap(picture);
    EXPECT_EQ(edit.Model().Pictures.Count(), pictures + 1);
    EXPECT_EQ(Text(), "####");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "");
}

TEST_F(QVEditTest, ZoomIsClamped) {
    // Zoom is held between 10 and 500 percent.
    edit.SetZoom(5);
    EXPECT_EQ(edit.Zoom(), 10);
    edit.SetZoom(1000);
    EXPECT_EQ(edit.Zoom(), 500);
    edit.SetZoom(150);
    EXPECT_EQ(edit.Zoom(), 150);
}

TEST(QVEditScroll, CaretScrollDelta) {
    struct Case {
        int t, h, x, zoom;
        Point want;
    } cases[] = {
        {10, 12, 20, 100, {0, 0}},          // in view
        {-10, 12, 20, 100, {0, -16}},       // above: zoom(h / 2 - t)
        {-10, 12, 20, 200, {0, -32}},
        {290, 12, 20, 100, {0, 308 - 300}},  // below: zoom(t + 3h / 2) - client height
        {100, 12, 390, 100, {6, 0}},        // right: zoom(x + 16) - client width
        {100, 12, 10, 100, {-6, 0}},        // left: zoom(16 - x)
        {50, 12, 10, 300, {-18, 0}},
    };
    for (const Case& c : cases) {
        // The arguments after x are a client area of 400 x 300. For example, right: zoom(390 + 16)
        // - 400 = 6.
        const Point d = TQVEdit::CaretScrollDelta(c.t, c.h, c.x, 400, 300, c.zoom);
        EXPECT_EQ(d.x, c.want.x) << c.t << " " << c.x << " " << c.zoom;
        EXPECT_EQ(d.y, c.want.y) << c.t << " " << c.x << " " << c.zoom;
    }
}

TEST_F(QVEditTest, ScrollBarsWheelAndScrollToCaret) {
    for (int i = 0; i < 6; ++i) {
        Type("page");
        Press(Qt::Key_Return, Qt::ControlModifier);
    }
    // At 500 percent the six pages outgrow the client area, so the vertical bar appears.
    edit.SetZoom(500);
    EXPECT_TRUE(edit.IsScrollBarShown(SB_VERT));
    Press(Qt::Key_End, Qt::ControlModifier);
    const Point atEnd = edit.ScrollOffset();
    EXPECT_GT(atEnd.y, 0);
    const Rect caret = edit.CaretRect();
    EXPECT_GE(caret.top, 0);
    EXPECT_LE(caret.bottom, edit.ClientRect().bottom);

    // One wheel notch (delta 120) scrolls 32 pixels up.
    SendMessage(edit.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(edit.ScrollOffset().y, atEnd.y - 32);
    // A delta of many notches stops at offset 0 and does not go negative.
    SendMessage(edit.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120 * 100), 0);
    EXPECT_EQ(edit.ScrollOffset().y, 0);  // stops at the start
    Press(Qt::Key_Home, Qt::ControlModifier);
    Press(Qt::Key_End, Qt::ControlModifier);
    // Returning to the end gives the same offset, so scrolling to the caret depends only on where
    // the caret is.
    EXPECT_EQ(edit.ScrollOffset().y, atEnd.y);
    SendMessage(edit.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(edit.ScrollOffset().y, atEnd.y - 32);

    // Dragging below the client area scrolls 8 pixels per move.
    Press(Qt::Key_Home, Qt::ControlModifier);
    const int top = edit.ScrollOffset().y;
    QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, CaretPoint());
    const QPoint below(CaretPoint().x(), edit.ClientRect().bottom + 10);
    // Each move below the client area scrolls 8 pixels, so two moves make at least 16.
    for (int i = 0; i < 2; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(below), edit.mapToGlobal(QPointF(below)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &move);
    }
    QTest::mouseRelease(&edit, Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_GE(edit.ScrollOffset().y, top + 16);  // and the caret follows the mouse

    // Small again: the grid fits and the bars go.
    edit.SetZoom(10);
    EXPECT_FALSE(edit.IsScrollBarShown(SB_VERT));
    EXPECT_EQ(edit.ScrollOffset().y, 0);
}

TEST_F(QVEditTest, TwoPagesAtDoubleZoomMatchGoldenImage) {
    // Black paper with colour 1 gives a fixed picture to compare.
    edit.Model().PageProperties.BackColor = 0x000000;
    edit.Model().SelectedColor = 1;
    edit.Refresh();
    Type("Page one");
    Press(Qt::Key_Return, Qt::ControlModifier);
    Type("Two");
    edit.SetZoom(200);
    SendMessage(edit.Handle(), WM_SETFOCUS);  // the caret is part of the picture
    QApplication::processEvents();
    // The painting is converted to 24 bits to match the depth of the BMP it is compared with.
    const Bitmap painted = edit.PaintToBitmap().ConvertTo(24);
    const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/two_pages_200.bmp";
    // With LEDSUITE_UPDATE_GOLDEN set, the golden image is rewritten first, so the comparison that
    // follows always passes.
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) BmpFile::Save(golden, painted);
    const Bitmap expected = BmpFile::Load(golden);
    EXPECT_EQ(expected, painted);
}

// Tests added for the control's own behaviour, in a suite named after it.
class TQVEditTest : public QVEditTest {};

TEST_F(TQVEditTest, CtrlRightMovesOnFromTheEndOfALine) {
    edit.Model().PageProperties.Height = 100;  // three lines on one page
    edit.Refresh();
    Type("ab cd");
    Press(Qt::Key_Return);
    Press(Qt::Key_Return);
    Type("ef gh");
    Press(Qt::Key_Home, Qt::ControlModifier);
    // Row and column after each Ctrl+Right: past the blank, to the line end, on to the
    // next line (an empty one stops the walk), then to the next word and the end of text.
    const std::pair<int, int> expected[] = {{1, 4}, {1, 6}, {2, 1}, {3, 1}, {3, 4}, {3, 6}, {3, 6}};
    // The last pair repeats because at the end of the text Ctrl+Right has nowhere to go.
    for (const auto& [row, column] : expected) {
        Press(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(edit.Status().Row, row);
        EXPECT_EQ(edit.Status().Column, column);
    }
    // Ctrl+Left never crosses a line start.
    Press(Qt::Key_Left, Qt::ControlModifier);
    Press(Qt::Key_Left, Qt::ControlModifier);
    Press(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(edit.Status().Row, 3);
    EXPECT_EQ(edit.Status().Column, 1);
}

TEST_F(TQVEditTest, TurningTheSignTakesEffectOnAnOpenMessage) {
    struct RotateGuard {
        // The guard clears the process-wide SignRotate flag, so a failing assertion cannot leave
        // other tests rotated.
        ~RotateGuard() { SignRotate = false; }
    } guard;
    Type("Wide text here");
    const auto compiled = [](TQVEdit& e) {
        MemoryStream s;
        // The compiled bytes of page 0 show what the sign would receive.
        e.CompilePage(0, s);
        return s.Bytes();
    };
    const std::vector<uint8_t> upright = compiled(edit);
    const auto firstLineWidth = [](TQVEdit& e) { return e.Layout().Pages()[0].Lines[0].Width; };
    const int uprightWidth = firstLineWidth(edit);

    // The sign settings change while the message is open.
    SignRotate = true;
    edit.ApplySignSettings();
    TQVEdit fresh;
    // A fresh editor with the same font and page, built while rotated, is what the open editor
    // must match after ApplySignSettings.
    fresh.Model().Fonts.Items(0) = edit.Model().Fonts.Items(0);
    fresh.Model().SelectedFont = fresh.Model().Fonts.Items(0);
    fresh.Model().PageProperties = edit.Model().PageProperties;
    fresh.SetFontFile(kPinnedFont);
    fresh.InsertText(u"Wide text here");

    EXPECT_NE(firstLineWidth(edit), uprightWidth);
    EXPECT_EQ(firstLineWidth(edit), firstLineWidth(fresh));
    const std::vector<uint8_t> turned = compiled(edit);
    EXPECT_NE(turned, upright);
    EXPECT_EQ(turned, compiled(fresh));

    SignRotate = false;
    edit.ApplySignSettings();
    // Turning back restores both the layout and the compiled bytes exactly.
    EXPECT_EQ(firstLineWidth(edit), uprightWidth);
    EXPECT_EQ(compiled(edit), upright);
}

}  // namespace

TEST_F(QVEditTest, ApplySignSettingsReannouncesTheTypingAttributes) {
    // These attributes are set before typing, so "ab" carries colour 5, outline 2 and that outline
    // colour.
    edit.ApplyColor(5, 0, 0);
    edit.ApplyOutline(2);
    edit.ApplyOutlineColor(0x123456);
    Type("ab");
    Press(Qt::Key_Left);
    // Typing attributes that differ from the text at the caret.
    edit.Model().SelectedColor = 9;
    edit.Model().SelectedOutline = 0;
    edit.Model().SelectedOutlineColor = 255;
    std::vector<int> colors;
    std::vector<int> outlines;
    std::vector<int> outlineColors;
    edit.OnColorChange = [&](TQVEdit*, int c, uint32_t, uint32_t) { colors.push_back(c); };
    edit.OnOutLineChange = [&](TQVEdit*, uint8_t o) { outlines.push_back(o); };
    edit.OnOutLineColorChange = [&](TQVEdit*, int c) { outlineColors.push_back(c); };
    // After ApplySignSettings the typing attributes are the caret's text's own again, and each
    // change fires its event exactly once.
    edit.ApplySignSettings();
    EXPECT_EQ(edit.SelectedColor(), 5);
    EXPECT_EQ(edit.SelectedOutline(), 2);
    EXPECT_EQ(edit.SelectedOutlineColor(), 0x123456u);
    EXPECT_EQ(colors, std::vector<int>{5});
    EXPECT_EQ(outlines, std::vector<int>{2});
    EXPECT_EQ(outlineColors, std::vector<int>{0x123456});
    EXPECT_GE(edit.GetPageCount(), 1);
    // Called again, every attribute that differs from the reset values is announced again.
    colors.clear();
    outlines.clear();
    outlineColors.clear();
    edit.ApplySignSettings();
    EXPECT_EQ(colors, std::vector<int>{5});
    EXPECT_EQ(outlines, std::vector<int>{2});
    EXPECT_EQ(outlineColors, std::vector<int>{0x123456});
}

namespace {

// Installs a clock for one test and takes it away again, also when the test fails.
struct ClockInstalled {
    // The member clock is built before the body runs, so the pointer handed to SetCurrentClock is
    // valid, and it is cleared again in the destructor.
    explicit ClockInstalled(double dateTime) : clock(TimePointFromDateTime(dateTime)) { SetCurrentClock(&clock); }
    ~ClockInstalled() { SetCurrentClock(nullptr); }
    FixedClock clock;
};

}  // namespace

// A message opened with a time and a counter field shows them at the clock's time, and the
// refresh timer that the load started moves them on.
TEST_F(QVEditTest, LoadedLiveFieldsShowTheCurrentTimeAndMoveOn) {
    const double start = EncodeDate(2026, 9, 1) + EncodeTime(11, 5, 0, 0);
    ClockInstalled installed(start);
    const std::string folder = CreatePrivateTempFolder("qv_edit_live");
    const std::string path = folder + "live.qvt";
    {
        TQVEditModel source;
        source.Fonts.Items(0) = edit.Model().Fonts.Items(0);
        source.SelectedFont = source.Fonts.Items(0);
        source.InsertContentCell(Make(kTime, static_cast<uint32_t>(source.TimeFormats.Add(TQVTimeFormat()))));
        TQVDecounter counter;
        counter.Flags = TQVDecounter::dfCountUp;
        counter.Mode = TQVDecounter::dmMinutes;
        // The counter counts minutes up from 11:00, so at the 11:05 start it shows 5.
        counter.ReferenceTime = EncodeDate(2026, 9, 1) + EncodeTime(11, 0, 0, 0);
        source.InsertContentCell(Make(kCounter, static_cast<uint32_t>(source.Counters.Add(counter))));
        qvt::SaveToFile(source, path);
    }
    edit.LoadFromFile(path);
    // The file is removed right after loading, so the checks below see only what the load put into
    // the model.
    std::filesystem::remove_all(folder);

    // Measured at load time, before any paint.
    EXPECT_EQ(edit.Model().TimeFormats.SampleText(0), "2026/9/1 11:05");
    EXPECT_EQ(edit.Model().Counters.SampleText(0), "5");
    Bitmap before(120, 40, 24), after(120, 40, 24);
    edit.DrawPageToBitmap(before, 0);
    const Bitmap paintedBefore = edit.PaintToBitmap();

    installed.clock.Advance(std::chrono::minutes(2));
    // The timer message, sent by hand, refreshes the fields at the advanced clock: 11:07 and a
    // count of 7.
    SendMessage(edit.Handle(), WM_TIMER, TQVEdit::kLiveFieldTimer, 0);
    const Bitmap paintedAfter = edit.PaintToBitmap();
    EXPECT_EQ(edit.Model().TimeFormats.SampleText(0), "2026/9/1 11:07");
    EXPECT_EQ(edit.Model().Counters.SampleText(0), "7");
    EXPECT_FALSE(paintedBefore == paintedAfter);
    edit.DrawPageToBitmap(after, 0);
    EXPECT_FALSE(before == after);
    // KillTimer succeeds only on a running timer, which proves that loading started it.
    EXPECT_TRUE(KillTimer(edit.Handle(), TQVEdit::kLiveFieldTimer));  // the load started it
}

namespace {

// Sets the desktop's cursor flash time for one test.
class FlashTimeSet {
public:
    // The flash time is a desktop-wide setting, so the old value is restored on destruction.
    explicit FlashTimeSet(int ms) : saved_(QGuiApplication::styleHints()->cursorFlashTime()) {
        QGuiApplication::styleHints()->setCursorFlashTime(ms);
    }
    ~FlashTimeSet() { QGuiApplication::styleHints()->setCursorFlashTime(saved_); }

private:
    int saved_;
};

// The pixels of a where b differs, as a rectangle (empty when they are equal).
Rect DifferingArea(const Bitmap& a, const Bitmap& b) {
    // The rectangle starts inverted (left at the width, right at 0), so the first differing pixel
    // sets it. Right and bottom are exclusive, hence x + 1 and y + 1.
    Rect area{a.Width(), a.Height(), 0, 0};
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y))
                area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x + 1),
                        std::max(area.bottom, y + 1)};
    // A rectangle never grown stays inverted and empty, and is returned as Rect{}.
    return area.IsEmpty() ? Rect{} : area;
}

}  // namespace

TEST_F(TQVEditTest, CaretBlinksAtTheFlashTimeAndStaysSolidWhileTypingOrMoving) {
    FlashTimeSet flash(600);
    edit.activateWindow();
    // Focus, and with it the caret, needs an active window, so the test waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    ASSERT_TRUE(edit.hasFocus());
    Type("a");
    const QPoint afterA = CaretPoint();
    Type("b");
    platform::Caret& caret = edit.CaretBlink();
    // A 600 ms flash time gives 300 ms on and 300 ms off.
    EXPECT_EQ(GetCaretBlinkTime(), 300);
    EXPECT_EQ(caret.BlinkInterval(), 300) << "on for half the flash time, off for the other half";

    // Each turn of the blink takes the caret's pixels away or puts them back, and nothing else.
    ASSERT_TRUE(caret.Visible());
    const Bitmap on = edit.PaintToBitmap();
    caret.Blink();
    EXPECT_FALSE(caret.Visible());
    const Bitmap off = edit.PaintToBitmap();
    // The only pixels that change between the two phases are those under the caret.
    EXPECT_EQ(DifferingArea(on, off), edit.CaretRect());
    caret.Blink();
    EXPECT_EQ(edit.PaintToBitmap(), on);

    // Typing and moving show it at once and start its blink again from the visible phase.
    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"typing", [&] { Type("c"); }},
        {"a caret move", [&] { Press(Qt::Key_Left); }},
        {"a click", [&] { QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, afterA); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Every step starts from the hidden phase, so showing the caret must come from the step
        // itself.
        if (caret.Visible()) caret.Blink();
        ASSERT_FALSE(caret.Visible());
        step.act();
        EXPECT_TRUE(caret.Visible());
        EXPECT_EQ(caret.Bounds(), edit.CaretRect());
        EXPECT_EQ(caret.BlinkInterval(), 300);
        const Bitmap shown = edit.PaintToBitmap();
        caret.Blink();
        EXPECT_EQ(DifferingArea(shown, edit.PaintToBitmap()), edit.CaretRect());
    }

    // Left to its timer, the caret goes off and on again by itself.
    {
        FlashTimeSet quick(40);
        Press(Qt::Key_Right);
        // A 40 ms flash time gives a 20 ms interval. The two waits then see the timer hide the
        // caret and show it again.
        EXPECT_EQ(caret.BlinkInterval(), 20);
        QTRY_VERIFY_WITH_TIMEOUT(!caret.Visible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(caret.Visible(), 5000);
    }

    // A desktop without blinking keeps the caret solid.
    {
        FlashTimeSet none(0);
        Press(Qt::Key_Left);
        EXPECT_TRUE(caret.Visible());
        // A flash time of 0 means no blink timer, and the caret stays visible.
        EXPECT_EQ(caret.BlinkInterval(), 0);
    }

    // Without the focus there is no caret, and it does not come back by itself.
    Press(Qt::Key_Right);
    const Bitmap focused = edit.PaintToBitmap();
    edit.clearFocus();
    EXPECT_FALSE(caret.IsShown());
    EXPECT_EQ(caret.BlinkInterval(), 0);
    // Without the focus, a manual Blink does not bring the caret back.
    caret.Blink();
    EXPECT_FALSE(caret.Visible());
    EXPECT_EQ(DifferingArea(focused, edit.PaintToBitmap()), edit.CaretRect());
}
