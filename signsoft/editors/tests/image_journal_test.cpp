/*
 * Tests TImageJournal, the undo log of an animation's frames. Each journal keeps its records in a
 * file of its own inside the test's temporary folder, readable and writable by the owner alone,
 * and deletes it when it is destroyed. Each write comes back Written, Coalesced into the previous
 * record, or Suppressed, and the tests track Count and Position after each one. Undo and Redo
 * replay the records onto a TAnimation and report the frame they touched through an out parameter.
 * The base record can never be undone.
 */
#include "signsoft/editors/image_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/tests/image_test_support.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;

namespace {

class TImageJournalTest : public ::testing::Test {
protected:
    // Points TMPDIR at a fresh folder, which is why the journal's file is expected under
    // settings.Dir().
    IsolatedSettings settings;
    ColorTypeScope colorType{5};
};

TEST_F(TImageJournalTest, LivesInAFileOfItsOwnThatGoesWithIt) {
    std::string name;
    {
        TImageJournal journal;
        name = journal.FileName();
        // rfind with position 0 acts as a starts-with test on the folder path.
        EXPECT_EQ(name.rfind(settings.Dir().Path(), 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        // Masking with 0777 keeps only the permission bits, and 0600 means owner read and write
        // only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Leaving the scope destroys the journal, and its file must go with it.
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(TImageJournalTest, MergesAndDropsRecordsAsTheirTypesAllow) {
    TImageJournal journal;
    const Bitmap black = MakeSignBitmap(4, 2);
    const Bitmap red = SignPicture(4, 2, {{1, 1, kRed}});
    // Position equals Count at every step because nothing is undone. Writes of the same kind
    // touching the same frame (base, delay) merge, and so do chained moves (0 to 1, then 1 to 2).
    // Inserts never merge, and an image write whose two bitmaps are identical is dropped.
    struct Step {
        const char* what;
        std::function<TJournalWrite()> write;
        TJournalWrite result;
        int count;
    } steps[] = {
        {"base", [&] { return journal.WriteBase(0, black); }, TJournalWrite::Written, 1},
        {"base again", [&] { return journal.WriteBase(2, black); }, TJournalWrite::Coalesced, 1},
        {"image", [&] { return journal.WriteImage(0, black, red); }, TJournalWrite::Written, 2},
        {"the same image", [&] { return journal.WriteImage(0, red, red); }, TJournalWrite::Suppressed, 2},
        {"same bytes, other frame", [&] { return journal.WriteImage(1, black, red); }, TJournalWrite::Written, 3},
        {"delay", [&] { return journal.WriteDelay(1, 10, 20); }, TJournalWrite::Written, 4},
        {"delay again", [&] { return journal.WriteDelay(1, 20, 30); }, TJournalWrite::Coalesced, 4},
        {"delay of another frame", [&] { return journal.WriteDelay(0, 10, 30); }, TJournalWrite::Written, 5},
        {"move", [&] { return journal.WriteExchange(0, 1); }, TJournalWrite::Written, 6},
        {"move again", [&] { return journal.WriteExchange(1, 2); }, TJournalWrite::Coalesced, 6},
        {"insert", [&] { return journal.WriteInsert(1, 4, 2, 10); }, TJournalWrite::Written, 7},
        {"insert again", [&] { return journal.WriteInsert(1, 4, 2, 10); }, TJournalWrite::Written, 8},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.write(), s.result);
        EXPECT_EQ(journal.Count(), s.count);
        EXPECT_EQ(journal.Position(), s.count);
    }
}

TEST_F(TImageJournalTest, MergedMovesAndDelaysUndoToWhereTheyBegan) {
    TImageJournal journal;
    TAnimation frames;
    for (int i = 0; i < 3; ++i) frames.Add(TAnimFrame(SignPicture(2, 2, {{i, 0, kGreen}}), 10 + i));
    journal.WriteBase(2, frames.GetFrame(2).Bitmap);
    // The last frame goes up twice: one record that undoes to the first order.
    frames.Move(2, 1);
    // The two exchanges merge into one record, so Count ends at 3: base, exchange, delay.
    journal.WriteExchange(2, 1);
    frames.Move(1, 0);
    journal.WriteExchange(1, 0);
    frames.GetFrame(0).Delay = 50;
    journal.WriteDelay(0, 12, 50);
    frames.GetFrame(0).Delay = 60;
    journal.WriteDelay(0, 50, 60);
    ASSERT_EQ(journal.Count(), 3);

    // Undo overwrites this with the index of the frame it restored.
    int current = -1;
    // The merged delay record undoes to 12, the first write's old value, not to 50.
    ASSERT_TRUE(journal.Undo(frames, current));
    EXPECT_EQ(frames.GetFrame(0).Delay, 12);
    ASSERT_TRUE(journal.Undo(frames, current));
    // Undoing the merged move puts the frame back at index 2 in a single step.
    EXPECT_EQ(current, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames.GetFrame(i).Delay, 10 + i);
    EXPECT_FALSE(journal.Undo(frames, current));  // the base stays

    ASSERT_TRUE(journal.Redo(frames, current));
    ASSERT_TRUE(journal.Redo(frames, current));
    EXPECT_FALSE(journal.CanRedo());
    // After redo the moved frame is first, and the old first frame (delay 10) has shifted to index
    // 1.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(frames.GetFrame(0).Delay, 60);
    EXPECT_EQ(frames.GetFrame(1).Delay, 10);

    // Writing after an undo drops what could have been redone.
    journal.Undo(frames, current);
    // The insert replaces the undone delay record, so the count stays at 3 and the redo tail is
    // gone.
    journal.WriteInsert(1, 2, 2, 10);
    EXPECT_EQ(journal.Count(), 3);
    EXPECT_FALSE(journal.CanRedo());
}

}  // namespace
