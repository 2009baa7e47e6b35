// The sign information dialog: report lines, the read-back from a simulated sign, export.
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "signsoft/shell/sign_info_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"

namespace {

// Builds the row a test expects: label, value and extra padded to 20, 20 and 16 characters. The
// padding counts characters rather than bytes, because UTF-8 continuation bytes (top bits 10) are
// skipped. For example, "23°C" is five bytes but counts as four, so it gets 16 spaces.
std::string Line(const std::string& label, const std::string& value, const std::string& extra) {
    auto pad = [](std::string text, size_t width) {
        size_t chars = 0;
        for (char c : text) chars += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
        // A text already at or beyond its width is left as it is, not cut, so a long value pushes
        // the following columns right.
        if (chars < width) text.append(width - chars, ' ');
        return text;
    };
    return pad(label, 20) + pad(value, 20) + pad(extra, 16);
}

// Reads the file in binary, so the comparison sees exactly the bytes written, line endings
// included.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Each case pairs a raw line from the sign with the row expected from SignInfoReportLine. "Memory
// Free=1025" shows "(2KB)" because a part kilobyte counts as a whole one, while 1048576 gives
// exactly 1024KB. A line with no key or an empty line gives an empty string, and a line without
// "=" gives an empty value.
TEST(TSignInfoDlg, ReportLinesFollowTheSignsKeysAndValues) {
    const std::string degrees = "\u00B0C";
    const struct {
        const char* line;
        std::string expected;
    } cases[] = {
        {"Memory Size=1048576", Line("Memory Size:", "1,048,576", "(1024KB)")},
        {"Display Mode=5", Line("Display Mode:", "1024x256", "(5)")},
        {"Temperature=23", Line("Temperature:", "23" + degrees, "")},
        {"Humidity=abc", Line("Humidity:", "abc", "")},
        {"Protocol", Line("Protocol:", "", "")},
        {"Display Mode=0", Line("Display Mode:", "512x256", "(0)")},
        {"Display Mode=1", Line("Display Mode:", "1024x256", "(1)")},
        {"Display Mode=2", Line("Display Mode:", "2048x256", "(2)")},
        {"Display Mode=3", Line("Display Mode:", "256x256", "(3)")},
        {"Sign Group=-1234567", Line("Sign Group:", "-1,234,567", "")},
        // Beyond 32 bits: 64-bit figures, and a KB extra that does not overflow.
        {"Disk Size=4294967296", Line("Disk Size:", "4,294,967,296", "(4194304KB)")},
        {"Memory Free=1025", Line("Memory Free:", "1,025", "(2KB)")},
        {"Dew Point=12.5", Line("Dew Point:", "12.5" + degrees, "")},
        {"tempfromds = -3", Line("A Temperature:", "-3" + degrees, "")},
        {"TempFromHu=7", Line("B Temperature:", "7" + degrees, "")},
        {"OS=QVOS 1.52", Line("OS:", "QVOS 1.52", "")},
        {"Display Color=Bi-Color 64", Line("Display Colour:", "Bi-Colour 64", "")},
        {"display colour=tri-colour", Line("Display Colour:", "Tri-Colour", "")},
        {"Power ON Schedule=off", Line("Power On Schedule:", "OFF", "")},
        {"Brightness mode=AUTO", Line("Brightness mode:", "auto", "")},
        {"Run on power up=autorun.rdf", Line("Run on power up:", "autorun.rdf", "")},
        {"Scan Mode=strict", Line("Scan Mode:", "strict", "")},
        {"Unknown Key= Yes ", Line("Unknown Key:", "Yes", "")},
        {"=5", ""},
        {"", ""},
        {"A=b=c", Line("A:", "b=c", "")},
    };
    // SCOPED_TRACE tags any failure with the raw line, so one broken case in the table can be
    // found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SignInfoReportLine(c.line), c.expected);
    }
}

// Runs against a version 3 and a version 2 sign. The lines after "END" are dropped, and the CRLF
// lines come back joined by "\n" with no trailing newline.
TEST(TSignInfoDlg, ShowsTheSignsLinesInAFixedPitchMemo) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        const std::string info = "Memory Size=1048576\r\nTemperature=23\r\nOS=QVOS 1.52\r\nEND\r\nSN=after end\r\n";
        rig.peer.server.PutFile("$INF$", std::vector<uint8_t>(info.begin(), info.end()));
        signdlgtest::ProgressCloser closer;
        TSignInfoDlg dialog(rig.Jobs(), &rig.owner);
        // The font is checked before any refresh: the padded columns only line up in a fixed-pitch
        // font.
        EXPECT_TRUE(QFontInfo(dialog.Memo1->font()).fixedPitch());
        dialog.Refresh();
        // The closer notes every progress window left open with a failure, so an empty list means
        // the read job succeeded.
        EXPECT_TRUE(closer.failures.empty());
        EXPECT_EQ(dialog.Memo1->toPlainText().toStdString(),
                  Line("Memory Size:", "1,048,576", "(1024KB)") + "\n" + Line("Temperature:", "23\u00B0C", "") +
                      "\n" + Line("OS:", "QVOS 1.52", ""));
    }
}

// The export asks for a save name once, with a default name and a text filter. The chosen file is
// rewritten whole, so its bytes equal the memo text exactly.
TEST(TSignInfoDlg, ExportWritesTheMemoTextAsItStands) {
    shelltest::ShellEnvironment env;
    TSignInfoDlg dialog(nullptr);
    const std::string text = Line("Temperature:", "23\u00B0C", "") + "\n" + Line("SN:", "12", "");
    dialog.Memo1->setPlainText(QString::fromStdString(text));
    const std::string path = env.Root() + "info.txt";
    // The old contents are longer than the new text, so any leftover tail would show that the file
    // was not truncated.
    env.WriteFile(path, "an older and much longer report that must go entirely");
    platform::DialogScript script;
    // The scripted file dialog is accepted with this one path and filter index 1. It must be
    // queued before the click, because the dialog opens during the click.
    script.AnswerFileDialog({true, {path}, 1});
    dialog.exportButton->click();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_EQ(script.FileDialogs()[0].fileName, "KVT Sign Info.txt");
    EXPECT_EQ(script.FileDialogs()[0].filter, "Text files (*.txt)|*.TXT");
    EXPECT_EQ(script.FileDialogs()[0].kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(ReadWhole(path), text);

    // An empty memo writes nothing; a folder that cannot be written says so.
    const std::string empty = env.Root() + "empty.txt";
    dialog.Memo1->clear();
    script.AnswerFileDialog({true, {empty}, 1});
    dialog.exportButton->click();
    // With an empty memo, no file is created at all.
    EXPECT_FALSE(std::filesystem::exists(empty));
    dialog.Memo1->setPlainText("x");
    script.AnswerFileDialog({true, {env.Root() + "missing/folder/info.txt"}, 1});
    // The error box is answered in advance. Unexpected() being 0 then proves that no dialog
    // appeared without a scripted answer.
    script.AnswerMessageBox(platform::IDOK);
    dialog.exportButton->click();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(script.Unexpected(), 0);
}

// For each version, a first refresh must succeed and fill the memo, so that the second, failing
// refresh has stale lines it could leave behind.
TEST(TSignInfoDlg, AFailedRefreshLeavesNoStaleLinesAndReportsTheSign) {
    struct Case {
        int version;
        std::string why;
    };
    for (const Case& c : {Case{3, "Failed to open file. (\"$INF$\")"}, Case{2, "Communication timeout."}}) {
        SCOPED_TRACE(c.version);
        signdlgtest::SignRig rig(c.version);
        signdlgtest::ProgressCloser closer;
        TSignInfoDlg dialog(rig.Jobs(), &rig.owner);
        dialog.Refresh();
        ASSERT_TRUE(closer.failures.empty());
        ASSERT_FALSE(dialog.Memo1->toPlainText().isEmpty());
        // The sign refuses, or stops answering: the window says which sign failed, the
        // report why, and the lines of the last refresh are gone.
        // Only the silent sign is waited out with a short time-out: a refusal must arrive in
        // time however busy the machine is.
        if (c.version == 3) {
            rig.peer.server.RefusePackets('E', 1);
        } else {
            // A short DefaultTimeout makes the job give up on the silent sign quickly instead of
            // waiting out the normal time.
            DefaultTimeout = 30;
            rig.peer.Sign()->SetSilent(true);
        }
        dialog.Refresh();
        // Exactly one failure window appears, and its label lists the failing sign numbers.
        ASSERT_EQ(closer.failures, std::vector<std::string>{"Fail with signs: 1,"});
        EXPECT_EQ(SignErrorList.Lines(), std::vector<std::string>{"Sign#1:" + c.why});
        EXPECT_TRUE(dialog.Memo1->toPlainText().isEmpty());
        // After the failure the communication link is released, so a later job can take it.
        EXPECT_FALSE(ActiveCommunication.Held());
    }
}
