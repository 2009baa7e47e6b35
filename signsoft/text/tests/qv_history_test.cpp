#include "signsoft/text/qv_history.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "platform/core/paths.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/sanitizers.h"

using namespace qvcell;

namespace {

TQVFont Font(const char* name, uint32_t size) {
    TQVFont f;
    f.FaceName = name;
    f.Size = size;
    return f;
}

// The editing control's side of the history: caret moves recorded as the control does.
struct Editor {
    TQVEditModel model;
    TQVHistory history{model};

    int Content() const { return model.CountContentCells(model.Caret(), 1); }
    int Total() const { return model.CountContentCells(model.EndPosition(), 1); }
    int Position(int contentCells) const {
        const TCellBuffer& b = model.Buffer();
        return b.ToLogical(model.StepContentCells(b.ToPhysical(1), contentCells));
    }
    void MoveTo(int contentCells, bool shift = false) {
        const int oldCaret = model.Caret();
        const int oldAnchor = model.HasSelection() ? model.Anchor() : 0;
        if (shift && !model.HasSelection()) model.SetAnchor(oldCaret);
        if (!shift) model.SetAnchor(0);
        model.MoveCaret(Position(contentCells));
        history.RecordCaretMove(oldCaret, oldAnchor);
    }
    // Undoing every step gives back start, and redoing them all gives back end.
    void ExpectUndoAllAndRedoAll(const std::string& start, const std::string& end) {
        int steps = 0;
        for (; history.CanUndo(); ++steps) history.Undo();
        EXPECT_EQ(Bytes(), start);
        for (int i = 0; i < steps; ++i) history.Redo();
        EXPECT_EQ(Bytes(), end);
    }
    void TypeText(const std::u16string& text, bool overwrite = false) {
        for (char16_t c : text) history.Type(c, overwrite);
    }
    std::u16string Text() const {
        std::u16string s;
        for (uint32_t c : model.Buffer().Cells()) {
            if (IsCharacter(c)) s += static_cast<char16_t>(c);
            if (c == kLineBreak) s += u'|';
        }
        return s;
    }
    // The message as its file's chunks, the text as cells, for readable differences.
    std::string Bytes() {
        const std::vector<uint8_t> b = qvt::SaveToBytes(model, false);
        auto u32 = [&](size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
        std::string out;
        char buf[16];
        for (size_t o = 12; o + 8 <= b.size();) {
            const std::string tag(b.begin() + long(o), b.begin() + long(o) + 4);
            const uint32_t n = u32(o + 4);
            out += tag + ":";
            for (uint32_t i = 0; i < n; i += tag == "TEXT" ? 4 : 1) {
                if (tag == "TEXT") snprintf(buf, sizeof buf, " %x", u32(o + 8 + i));
                else snprintf(buf, sizeof buf, "%02x", b[o + 8 + i]);
                out += buf;
            }
            out += "\n";
            o += 8 + n;
        }
        return out;
    }
    // Starts from a message that holds text, with an empty history.
    void Start(const std::u16string& text) {
        TypeText(text);
        history.Clear();
    }
};

}  // namespace

// The history lives in the file it holds open: a cleaner of the temporary folder, or another
// start, that takes the file's name away takes nothing from it, and a file put under that
// name afterwards is not touched.
TEST(TQVHistory, TheHistoryOutlivesItsFilesName) {
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another file put under the name" : "the name gone");
        Editor e;
        e.Start(u"start");
        const std::string start = e.Bytes();
        e.TypeText(u"abc");
        e.MoveTo(1);
        e.TypeText(u"xy");
        const std::string name = e.history.FileName();
        ASSERT_EQ(::unlink(name.c_str()), 0);
        if (another) std::ofstream(name) << "another file";
        e.history.Undo();
        e.TypeText(u"z");  // the redo records go
        e.MoveTo(0);
        e.TypeText(u"12");
        e.history.Delete(true);
        e.ExpectUndoAllAndRedoAll(start, e.Bytes());
        if (another) {
            std::ifstream other(name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another file");
            ::unlink(name.c_str());
        }
    }
}

TEST(TQVHistory, TypedCharactersMergeIntoOneStep) {
    Editor e;
    const auto empty = e.Bytes();
    e.TypeText(u"abc");
    ASSERT_EQ(e.history.RecordCount(), 1u);
    EXPECT_EQ(e.history.ReadRecord(0).Text, u"abc");
    EXPECT_TRUE(e.model.Modified);
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"");
    EXPECT_EQ(e.Bytes(), empty);
    EXPECT_FALSE(e.history.CanUndo());
    e.history.Redo();
    EXPECT_EQ(e.Text(), u"abc");
    EXPECT_EQ(e.Content(), 3);

    // Another font starts a new record, but the same undo step.
    e.model.SelectedFont = Font("Arial", 10);
    e.TypeText(u"de");
    EXPECT_EQ(e.history.RecordCount(), 2u);
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"");
}

TEST(TQVHistory, CaretMoveEndsATypingStep) {
    Editor e;
    e.TypeText(u"ab");
    e.MoveTo(0);
    e.TypeText(u"c");
    EXPECT_EQ(e.Text(), u"cab");
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"ab");
    EXPECT_EQ(e.Content(), 0);
    e.history.Undo();
    EXPECT_EQ(e.Content(), 2);
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"");
    e.history.Redo();
    e.history.Redo();
    e.history.Redo();
    EXPECT_EQ(e.Text(), u"cab");
    EXPECT_EQ(e.Content(), 1);
}

TEST(TQVHistory, CaretMovesThatCancelLeaveNoRecord) {
    Editor e;
    e.Start(u"abcdef");
    e.MoveTo(0);
    EXPECT_EQ(e.history.RecordCount(), 1u);
    for (int i = 1; i <= 3; ++i) e.MoveTo(i);
    EXPECT_EQ(e.history.RecordCount(), 1u);
    EXPECT_EQ(e.history.ReadRecord(0).CaretOffset, -3);  // -6, then +3
    for (int i = 2; i >= 0; --i) e.MoveTo(i);
    EXPECT_EQ(e.history.RecordCount(), 1u);
    e.MoveTo(6);  // back to the start position: the record goes
    EXPECT_EQ(e.history.RecordCount(), 0u);

    // A selection made and dropped again keeps its record.
    e.MoveTo(4, true);
    e.MoveTo(6, true);
    EXPECT_EQ(e.history.RecordCount(), 1u);
    EXPECT_EQ(e.history.ReadRecord(0).NewSelection, 0);
}

TEST(TQVHistory, FontThenColourOnOneSelectionIsOneStep) {
    Editor e;
    e.Start(u"hello");
    e.MoveTo(1);
    e.MoveTo(4, true);
    const auto before = e.Bytes();
    const size_t records = e.history.RecordCount();
    e.history.SetFont(Font("Arial", 12));
    e.history.SetColor(TQVEditModel::kCustomColorIndex, 0x00FF00, 0x000080);
    ASSERT_EQ(e.history.RecordCount(), records + 1);
    const TQVOperation op = e.history.ReadRecord(records);
    EXPECT_EQ(op.Flags & (TQVOperation::ofFont | TQVOperation::ofColor), TQVOperation::ofFont | TQVOperation::ofColor);
    const auto after = e.Bytes();
    EXPECT_NE(after, before);

    e.history.Undo();
    EXPECT_EQ(e.Bytes(), before);
    EXPECT_EQ(e.model.CountContentCells(e.model.Anchor(), 1), 1);
    EXPECT_EQ(e.Content(), 4);
    e.history.Redo();
    EXPECT_EQ(e.Bytes(), after);

    // Outline and outline colour on a backwards selection.
    e.MoveTo(0);
    e.MoveTo(5);
    e.MoveTo(2, true);
    const auto plain = e.Bytes();
    e.history.SetOutline(3);
    e.history.SetOutlineColor(0x010203);
    const auto outlined = e.Bytes();
    e.history.Undo();
    EXPECT_EQ(e.Bytes(), plain);
    EXPECT_EQ(e.Content(), 2);
    EXPECT_EQ(e.model.CountContentCells(e.model.Anchor(), 1), 5);
    e.history.Redo();
    EXPECT_EQ(e.Bytes(), outlined);
}

TEST(TQVHistory, FontWithoutSelectionUndoesToTheFontBefore) {
    Editor e;
    e.Start(u"ab");
    const auto before = e.Bytes();
    e.history.SetFont(Font("Arial", 20));
    e.model.SelectedFont = Font("Arial", 20);
    e.TypeText(u"c");
    e.history.Undo();  // the typed c
    e.history.Undo();  // the font cell
    EXPECT_EQ(e.Bytes(), before);
}

TEST(TQVHistory, BackspaceAndDeleteUndoToTheirCaret) {
    Editor e;
    e.Start(u"abc");
    e.MoveTo(2);
    e.history.Delete(true);
    EXPECT_EQ(e.Text(), u"ac");
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"abc");
    EXPECT_EQ(e.Content(), 2);
    EXPECT_FALSE(e.model.HasSelection());
    e.history.Delete(false);
    EXPECT_EQ(e.Text(), u"ab");
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"abc");
    EXPECT_EQ(e.Content(), 2);
    e.history.Redo();
    EXPECT_EQ(e.Text(), u"ab");

    // Nothing to delete at the ends: nothing recorded.
    e.MoveTo(0);
    const size_t n = e.history.RecordCount();
    e.history.Delete(true);
    EXPECT_EQ(e.history.RecordCount(), n);
}

TEST(TQVHistory, PagePropertiesChangedBackLeaveNoRecord) {
    Editor e;
    TPageProperties original = e.model.PageProperties;
    TPageProperties wide = original;
    wide.Width = 300;
    e.history.SetPageProperties(wide);
    e.history.SetPageProperties(original);
    EXPECT_EQ(e.history.RecordCount(), 0u);
    e.history.SetPageProperties(wide);
    e.history.Undo();
    EXPECT_EQ(e.model.PageProperties, original);
    e.history.Redo();
    EXPECT_EQ(e.model.PageProperties.Width, 300);
}

TEST(TQVHistory, ParagraphFormatUndoRemovesTheNewMark) {
    Editor e;
    e.Start(u"ab");
    const auto before = e.Bytes();
    TQVParaFormat indent;
    indent.FirstIndent = 8;
    e.history.SetParagraph(indent);
    const auto after = e.Bytes();
    EXPECT_NE(after, before);
    e.history.Undo();
    EXPECT_EQ(e.Bytes(), before);
    e.history.Redo();
    EXPECT_EQ(e.Bytes(), after);
}

TEST(TQVHistory, OverwriteAndPaste) {
    Editor e;
    e.Start(u"abc");
    e.MoveTo(0);
    e.TypeText(u"xy", true);
    EXPECT_EQ(e.Text(), u"xyc");
    e.history.Undo();
    EXPECT_EQ(e.Text(), u"abc");
    EXPECT_EQ(e.Content(), 0);

    // Rich text replaces the selection; undo brings the selection back.
    e.MoveTo(1);
    e.MoveTo(3, true);
    TQVEditModel source;
    source.SelectedColor = 4;
    source.InsertTyped(u"PQ");
    TQVClipboardData clip;
    clip.RichText = qvt::SaveToBytes(source, false);
    const auto before = e.Bytes();
    e.history.Paste(clip);
    EXPECT_EQ(e.Text(), u"aPQ");
    const auto pasted = e.Bytes();
    e.history.Undo();
    EXPECT_EQ(e.Bytes(), before);
    e.history.Redo();
    EXPECT_EQ(e.Bytes(), pasted);

    TQVClipboardData text;
    text.Text = u"1\r\n2";
    e.history.Paste(text);
    EXPECT_EQ(e.Text(), u"aPQ1|2");
    e.history.Undo();  // each paste is a step of its own
    EXPECT_EQ(e.Bytes(), pasted);
    e.history.Undo();  // the first with the selection it replaced
    EXPECT_EQ(e.Bytes(), before);
    EXPECT_TRUE(e.model.HasSelection());

    // A broken stream is refused before the selection goes.
    TQVClipboardData broken;
    broken.RichText = std::vector<uint8_t>{1, 2, 3};
    const size_t records = e.history.RecordCount();
    EXPECT_THROW(e.history.Paste(broken), platform::Exception);
    EXPECT_EQ(e.Bytes(), before);
    EXPECT_EQ(e.history.RecordCount(), records);
}

TEST(TQVHistory, RecordsLiveInATemporaryFile) {
    std::string name;
    {
        Editor e;
        name = e.history.FileName();
        EXPECT_TRUE(platform::FileExists(name));
        e.TypeText(u"a");
        e.MoveTo(0);
        e.TypeText(u"b");
        EXPECT_EQ(e.history.RecordCount(), 3u);
        e.history.Undo();
        e.history.Undo();
        EXPECT_TRUE(e.history.CanRedo());
        e.TypeText(u"c");  // the redo records are gone
        EXPECT_FALSE(e.history.CanRedo());
        EXPECT_EQ(e.history.RecordCount(), 1u);  // "a" and "c" merged
        EXPECT_EQ(e.history.ReadRecord(0).Text, u"ac");
        e.history.Clear();
        EXPECT_FALSE(e.history.CanUndo());
        EXPECT_FALSE(e.model.Modified);
    }
    EXPECT_FALSE(platform::FileExists(name));
}

// The caret has a place on either side of a mark at a paragraph's start; undo puts removed
// cells back on the side they were, wherever the caret stands.
TEST(TQVHistory, ParagraphMarksStayWhereTheEditsLeftThem) {
    TQVParaFormat indented;
    indented.FirstIndent = 4;

    // A removal after the mark, undone with the caret in front of the mark.
    Editor e;
    e.Start(u"ab");
    e.history.SetParagraph(indented);
    const auto marked = e.Bytes();
    e.MoveTo(2);
    e.MoveTo(0, true);
    e.history.Delete(true);
    e.MoveTo(0);
    e.history.Undo();
    e.history.Undo();
    EXPECT_EQ(e.Bytes(), marked);
}

namespace {
TQVParaFormat Indented() {
    TQVParaFormat f;
    f.FirstIndent = 4;
    return f;
}
}  // namespace

// Where no content follows a paragraph mark the caret has a place on either side of it, and
// caret records, which count content cells, do not tell the two apart. Undo and redo take in
// exactly the marks that the recorded cells held.
TEST(TQVHistory, RemovalRedoneFromTheOtherSideOfATrailingMarkKeepsIt) {
    Editor e;
    e.Start(u"ab");
    e.history.Type(kPageBreak);
    e.history.SetParagraph(Indented());  // the caret stays after the new mark
    e.MoveTo(0);
    e.MoveTo(3);  // before the mark: the two moves cancel and leave no record
    e.history.Delete(true);
    const auto removed = e.Bytes();
    // Setting the format again leaves the caret after the mark, where the removal is redone.
    e.history.Undo();
    e.history.Undo();
    e.history.Redo();
    e.history.Redo();
    EXPECT_EQ(e.Bytes(), removed);
}

TEST(TQVHistory, AttributeUndoOnASelectionThatHeldATrailingMark) {
    Editor e;
    e.Start(u"ab");
    e.history.Type(kPageBreak);
    e.history.SetParagraph(Indented());
    const auto before = e.Bytes();
    e.MoveTo(0, true);  // from after the mark back to the start
    e.history.SetOutline(1);
    e.history.Undo();
    EXPECT_EQ(e.Bytes(), before);
}

TEST(TQVHistory, TypingUndoneLeavesTheMarkItWasTypedAfter) {
    Editor e;
    e.Start(u"x");
    e.history.Type(kLineBreak);
    e.history.SetParagraph(Indented());
    e.MoveTo(1);
    e.history.Delete(false);  // the break goes, the mark stays after the caret
    const auto before = e.Bytes();
    e.history.Type(kPageBreak);
    e.history.Type(u'a');  // after the mark, which now starts the new paragraph
    e.history.Undo();
    EXPECT_EQ(e.Bytes(), before);
}

TEST(TQVHistory, PastesOfNoContentUndoAndRedoExactly) {
    Editor e;
    e.history.SetParagraph(Indented());
    e.history.Clear();
    const auto start = e.Bytes();
    const std::vector<uint8_t> nothing = qvt::SaveToBytes(e.model, true);
    e.model.SetAnchor(1);  // the mark alone
    const std::vector<uint8_t> mark = qvt::SaveToBytes(e.model, true);
    e.model.SetAnchor(0);
    ASSERT_NE(mark, nothing);
    for (const auto& clip : {nothing, mark}) {
        TQVClipboardData data;
        data.RichText = clip;
        e.history.Paste(data);
        const auto pasted = e.Bytes();
        e.history.Undo();
        EXPECT_EQ(e.Bytes(), start);
        e.history.Redo();
        EXPECT_EQ(e.Bytes(), pasted);
        e.history.Undo();
    }
}

// A selection of paragraph marks and attribute cells alone: caret records count content cells,
// so they bring no selection back for it, and its removal finds its marks again by itself.
// Each session was shrunk from a random one that failed.
TEST(TQVHistory, RemovalOfMarksAloneUndoesAndRedoesExactly) {
    const struct {
        const char* name;
        std::function<void(Editor&)> play;
    } sessions[] = {
        {"typing over the mark of an emptied text",
         [](Editor& e) {
             e.history.SetParagraph(Indented());
             e.MoveTo(0, true);
             e.history.Delete(false);
             e.MoveTo(0, true);  // the mark alone
             e.history.Type(u'x');
         }},
        {"typing in other attributes over it",
         [](Editor& e) {
             TQVParaFormat wide;
             wide.FirstIndent = 8;
             e.history.SetParagraph(wide);
             e.MoveTo(0, true);
             e.history.Delete(false);
             e.MoveTo(0, true);
             e.model.SelectedColor = 2;
             e.model.SelectedOutline = 1;
             e.model.SelectedOutlineColor = 0x2000;
             e.history.Type(u'a');
         }},
        {"deleting a default mark",
         [](Editor& e) {
             e.MoveTo(0, true);
             e.history.SetParagraph(TQVParaFormat());
             e.history.Delete(false);
             e.MoveTo(0, true);
             e.history.Delete(false);
         }},
        {"after a picture and a character went",
         [](Editor& e) {
             e.MoveTo(0, true);
             e.history.Type(Make(kPicture, 0));
             e.model.SelectedOutline = 1;
             e.history.Type(u'x');
             e.history.SetParagraph(TQVParaFormat());
             e.history.Delete(true);
             e.MoveTo(0);
             e.history.Delete(false);
             e.MoveTo(0, true);
             e.model.SelectedOutline = 0;
             e.history.Type(u'x');
         }},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.name);
        Editor e;
        TQVBitmap picture;
        picture.Picture = {'B', 'M', 1, 2, 3};
        e.model.Pictures.Add(picture);
        e.Start(u"ab");
        const auto start = e.Bytes();
        session.play(e);
        const auto end = e.Bytes();
        e.ExpectUndoAllAndRedoAll(start, end);
    }
}

// A removal that stopped right before a mark joins the mark to the cells before it; undo puts
// the removed cells back in front of the mark, whichever side of it the caret stands on.
TEST(TQVHistory, RemovalThatStoppedBeforeAMarkIsUndoneBeforeIt) {
    Editor e;
    TQVBitmap picture;
    picture.Picture = {'B', 'M', 1, 2, 3};
    e.model.Pictures.Add(picture);
    e.Start(u"ab");
    e.history.Type(kLineBreak);
    e.history.SetParagraph(TQVParaFormat());  // the empty last paragraph's mark
    e.history.Clear();
    const auto start = e.Bytes();
    e.MoveTo(1);
    e.history.Undo();  // the caret comes back before the mark
    e.MoveTo(0, true);
    e.history.Type(Make(kPicture, 0));
    const auto end = e.Bytes();
    e.ExpectUndoAllAndRedoAll(start, end);
}

// A mark after a paragraph's last character falls to the paragraph that a break typed before
// that character starts, once the character is overwritten. Undo puts the character back in
// front of the mark, and redo types the break where it was typed.
TEST(TQVHistory, OverwriteBeforeATrailingMarkUndoesAndRedoesInPlace) {
    Editor e;
    e.Start(u"yx");
    TQVEditModel source;
    source.ParaFormats.Add(Indented());
    source.SetParagraphCell(Make(kParagraph, 1));
    source.SetAnchor(1);
    TQVClipboardData mark;
    mark.RichText = qvt::SaveToBytes(source, true);
    e.history.Paste(mark);  // the mark stands after the x
    e.history.Clear();
    const auto start = e.Bytes();
    e.MoveTo(1);
    e.history.Type(kLineBreak);
    e.history.Type(u'b', true);
    const auto end = e.Bytes();
    e.history.Undo();
    e.history.Redo();
    EXPECT_EQ(e.Bytes(), end);
    e.ExpectUndoAllAndRedoAll(start, end);
}

// In a run of several marks only the selected one goes, on redo as on the first removal,
// and undo puts it back between the others.
TEST(TQVHistory, RemovalOfOneMarkAmongOthersKeepsTheirOrder) {
    Editor e;
    e.Start(u"ab");
    e.history.Type(kLineBreak);
    e.history.SetParagraph(Indented());
    TQVParaFormat wide;
    wide.FirstIndent = 8;
    TQVEditModel source;
    source.ParaFormats.Add(wide);
    source.SetParagraphCell(Make(kParagraph, 1));
    source.SetAnchor(1);
    TQVClipboardData mark;
    mark.RichText = qvt::SaveToBytes(source, true);
    e.history.Paste(mark);  // the run after the break now holds two marks
    const TCellBuffer& b = e.model.Buffer();
    std::vector<int> marks;  // logical positions
    for (int l = 1; l <= b.Length(); ++l)
        if (Kind(b.At(b.ToPhysical(l))) == kParagraph) marks.push_back(l);
    ASSERT_EQ(marks.size(), 2u);
    const auto start = e.Bytes();

    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        // The caret stands anywhere in a run that no content follows: select the one mark.
        const int oldCaret = e.model.Caret();
        e.model.SetAnchor(0);
        e.model.Buffer().MoveGap(b.ToPhysical(marks[size_t(which)] + 1));
        e.model.SetAnchor(marks[size_t(which)]);
        e.history.RecordCaretMove(oldCaret, 0);
        e.history.Delete(false);
        const auto removed = e.Bytes();
        EXPECT_NE(removed, start);
        e.history.Undo();
        e.history.Undo();
        EXPECT_EQ(e.Bytes(), start);
        e.history.Redo();
        e.history.Redo();
        EXPECT_EQ(e.Bytes(), removed);
        e.history.Undo();
        e.history.Undo();
    }
}

namespace {
// A long random edit session: undoing everything gives the first message back, byte for byte,
// and redoing everything gives the last. caretFonts: fonts are set without a selection too.
void RunRandomSession(unsigned seed, bool caretFonts) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Editor e;
    e.model.Fonts.Add(Font("Arial", 10));
    e.Start(u"The quick brown fox");
    const auto original = e.Bytes();
    TQVBitmap picture;
    picture.Picture = {'B', 'M', 1, 2, 3};
    e.model.Pictures.Add(picture);
    e.model.TimeFormats.Add(TQVTimeFormat());
    const TQVFont fonts[] = {Font("Arial", 10), Font("Verdana", 14), Font(TQVFont::kDefaultFaceName, 8)};
    std::vector<uint8_t> clip = qvt::SaveToBytes(e.model, false);
    (void)clip;

    int lastOp = 0;
    for (int step = 0; step < 400; ++step) {
        const int r = pick(100);
        lastOp = r;
        if (r < 30) {
            if (pick(4) == 0) {
                e.model.SelectedFont = fonts[pick(3)];
                e.model.SelectedColor = pick(3) == 0 ? TQVEditModel::kCustomColorIndex : pick(8);
                e.model.SetCustomColors(static_cast<uint32_t>(pick(3)), 0x808080);
                e.model.SelectedOutline = static_cast<uint8_t>(pick(2));
                e.model.SelectedOutlineColor = static_cast<uint32_t>(pick(3)) << 12;
            }
            // Drawn one by one: the order of the draws inside one argument list differs
            // between compilers, and every compiler must play the same session.
            const char16_t typed = u"abcxyz "[pick(7)];
            const bool overwrite = pick(8) == 0;
            e.history.Type(typed, overwrite);
        } else if (r < 35) {
            const uint32_t cells[] = {kTab, kLineBreak, kPageBreak, Make(kPicture, 0), Make(kTime, 0)};
            e.history.Type(cells[pick(5)]);
        } else if (r < 45) {
            e.history.Delete(pick(2) == 0);
        } else if (r < 65) {
            const int to = pick(e.Total() + 1);
            const bool shift = pick(3) == 0;
            e.MoveTo(to, shift);
        } else if (r < 75) {
            switch (pick(4)) {
                case 0:
                    if (caretFonts || e.model.HasSelection()) e.history.SetFont(fonts[pick(3)]);
                    break;
                case 1: e.history.SetColor(pick(2) ? TQVEditModel::kCustomColorIndex : pick(8), 0x10, 0x20); break;
                case 2: e.history.SetOutline(static_cast<uint8_t>(pick(3))); break;
                default: e.history.SetOutlineColor(static_cast<uint32_t>(pick(4)) * 0x10101); break;
            }
        } else if (r < 80) {
            TQVParaFormat f;
            f.FirstIndent = pick(3) * 4;
            e.history.SetParagraph(f);
        } else if (r < 83) {
            TPageProperties p = e.model.PageProperties;
            p.Width = 50 + pick(3) * 50;
            e.history.SetPageProperties(p);
        } else if (r < 86) {
            if (e.model.HasSelection()) clip = qvt::SaveToBytes(e.model, true);
        } else if (r < 92) {
            TQVClipboardData data;
            if (pick(2))
                data.RichText = clip;
            else
                data.Text = u"p\rq";
            e.history.Paste(data);
        } else if (r < 96) {
            e.history.Undo();
        } else {
            e.history.Redo();
        }
        // A step undone and redone comes back as it was. With nothing to undo the redo
        // would bring back steps undone before, so the pair needs a step to take back.
        if (pick(10) == 0 && e.history.CanUndo()) {
            const std::string now = e.Bytes();
            e.history.Undo();
            e.history.Redo();
            ASSERT_EQ(e.Bytes(), now) << "step " << step << " operation " << lastOp;
        }
    }
    // Steps undone during the session stay redoable; redo only what this undo takes back.
    const auto final = e.Bytes();
    e.ExpectUndoAllAndRedoAll(original, final);
}
}  // namespace

// Sessions are drawn alike under every compiler; each test plays a range of seeds, and all
// of them pass with and without fonts set at the caret. The sanitized build plays every tenth
// seed of each range: there a session costs five times as much.
static void RunRandomSessions(unsigned first, unsigned last) {
    for (unsigned seed = first; seed <= last; seed += testsupport::SanitizedStride(10)) {
        SCOPED_TRACE(seed);
        RunRandomSession(seed, true);
    }
}

TEST(TQVHistory, RandomSessionUndoesAndRedoesExactly) {
    RunRandomSessions(1, 240);
    // Without fonts at the caret other paths run; these seeds reach them.
    for (unsigned seed : {13u, 34u, 63u}) {
        SCOPED_TRACE(seed);
        RunRandomSession(seed, false);
    }
}

TEST(TQVHistory, RandomSessionsFrom241To480) { RunRandomSessions(241, 480); }

TEST(TQVHistory, RandomSessionsFrom481To720) { RunRandomSessions(481, 720); }

TEST(TQVHistory, RandomSessionsFrom721To1040) { RunRandomSessions(721, 1040); }

TEST(TQVHistory, RandomSessionsFrom1041To1360) { RunRandomSessions(1041, 1360); }

TEST(TQVHistory, RandomSessionsFrom1361To1680) { RunRandomSessions(1361, 1680); }

TEST(TQVHistory, RandomSessionsFrom1681To2000) { RunRandomSessions(1681, 2000); }
