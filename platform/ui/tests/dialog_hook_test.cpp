/*
 * Tests the dialog layer. While a DialogScript is alive, MessageBox, ShowFileDialog and
 * ShowColorDialog take its queued answers in order and record each request; a request with no
 * answer left gets the escape answer and raises Unexpected. Once the script is destroyed, the same
 * calls return the escape answer without waiting for anyone. QtFileFilter turns pipe-separated
 * filters into Qt filters. With ShowDialogsWithoutDisplay(true), a message box is really shown and
 * waits for a click.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace {

// Answers are used up per dialog kind. The two message-box answers go to the two MessageBox calls
// in turn and the file answer goes to ShowFileDialog, so no request is unexpected.
TEST(DialogHookTest, ScriptAnswersInOrderAndRecordsEveryRequest) {
    DialogScript script;
    script.AnswerMessageBox(IDYES);
    script.AnswerMessageBox(IDCANCEL);
    // The file answer is {accepted, files, filterIndex}, as the checks below read it back.
    script.AnswerFileDialog({true, {"/tmp/a.qvt"}, 2});

    EXPECT_EQ(MessageBox(nullptr, "Save changes?", "KVT Sign Software", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Again?", "KVT Sign Software", MB_YESNOCANCEL), IDCANCEL);
    FileDialogRequest request;
    request.filter = "Text (*.qvt)|*.qvt";
    const FileDialogResult file = ShowFileDialog(nullptr, request);
    EXPECT_TRUE(file.accepted);
    EXPECT_EQ(file.files, std::vector<std::string>{"/tmp/a.qvt"});
    EXPECT_EQ(file.filterIndex, 2);

    // The script records each request as it was made (text, style, filter), not the answer it
    // gave.
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "Save changes?");
    EXPECT_EQ(script.MessageBoxes()[0].style, MB_YESNOCANCEL);
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_EQ(script.FileDialogs()[0].filter, "Text (*.qvt)|*.qvt");
    EXPECT_EQ(script.Unexpected(), 0);
}

// With nothing queued, each call gets its cancel answer: No for Yes/No, OK for OK only, Cancel for
// OK/Cancel, and a refused file dialog. All four count as unexpected.
TEST(DialogHookTest, UnscriptedRequestsGetTheEscapeAnswerAndAreCounted) {
    DialogScript script;
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OKCANCEL), IDCANCEL);
    EXPECT_FALSE(ShowFileDialog(nullptr, {}).accepted);
    EXPECT_EQ(script.Unexpected(), 4);
}

// The inner block destroys the script at once, so these calls meet no script; 30 seconds is only
// an upper bound showing that nothing waited for a user.
TEST(DialogHookTest, ScriptUninstallsItselfAndOfflineDialogsNeverWait) {
    { DialogScript script; }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageBox(nullptr, "nobody answers", "y", MB_RETRYCANCEL), IDCANCEL);
    EXPECT_FALSE(ShowFileDialog(nullptr, {}).accepted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(DialogHookTest, ColourDialogsAreAnsweredByScriptAndCancelledOffline) {
    // Sixteen custom colour slots, all kClrInvalid, passed as the request's second field.
    const std::vector<COLORREF> custom(16, kClrInvalid);
    {
        DialogScript script;
        // Only one answer is queued, so the second ShowColorDialog below is refused and becomes
        // the one unexpected request.
        script.AnswerColorDialog({true, 0x123456, {0xABCDEF}});
        const ColorDialogResult picked = ShowColorDialog(nullptr, {0x0000FF, custom});
        EXPECT_TRUE(picked.accepted);
        EXPECT_EQ(picked.color, 0x123456u);
        EXPECT_EQ(picked.customColors, std::vector<COLORREF>{0xABCDEF});
        EXPECT_FALSE(ShowColorDialog(nullptr, {0x00FF00, custom}).accepted);
        ASSERT_EQ(script.ColorDialogs().size(), 2u);
        EXPECT_EQ(script.ColorDialogs()[0].color, 0x0000FFu);
        EXPECT_EQ(script.ColorDialogs()[0].customColors, custom);
        EXPECT_EQ(script.Unexpected(), 1);
    }
    // With no script the dialog is cancelled, and the result keeps the colour passed in
    // (0x0000FF).
    const ColorDialogResult offline = ShowColorDialog(nullptr, {0x0000FF, custom});
    EXPECT_FALSE(offline.accepted);
    EXPECT_EQ(offline.color, 0x0000FFu);
}

// Each description|pattern pair becomes "description (patterns)", with ';' turned into spaces and
// pairs joined by ";;". A pair with an empty or missing pattern gives an empty filter.
TEST(DialogHookTest, WindowsFiltersBecomeQtFilters) {
    struct Case {
        const char* windows;
        const char* qt;
    } cases[] = {
        {"", ""},
        {"Text messages|*.qvt", "Text messages (*.qvt)"},
        {"Pictures|*.bmp;*.gif;*.png|All files (*.*)|*.*", "Pictures (*.bmp *.gif *.png);;All files (*.*) (*.*)"},
        {"Odd|", ""},
        {"NoPattern", ""},
    };
    // Streaming c.windows puts the failing input in the assertion message.
    for (const Case& c : cases) EXPECT_EQ(QtFileFilter(c.windows), c.qt) << c.windows;
}

}  // namespace

// A program run by a user waits for its message box even without a display.
TEST(DialogHookTest, ShownWithoutDisplayAMessageBoxWaitsForItsAnswer) {
    // Turned on so the box is really shown and blocks, and turned off afterwards so it does not
    // carry into other tests.
    ShowDialogsWithoutDisplay(true);
    bool seen = false;
    // The 50 ms timer fires inside the box's own modal loop. It checks the shown text and caption,
    // then clicks OK, which makes MessageBox return IDOK.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = box->text() == "Control missing" && box->windowTitle() == "Caption";
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBox(nullptr, "Control missing", "Caption", MB_OK | MB_ICONINFORMATION), IDOK);
    ShowDialogsWithoutDisplay(false);
    EXPECT_TRUE(seen);
}
