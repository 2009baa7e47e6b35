// The operator's road: documents opened in the main window's own windows, sent from the
// Comm menu through the progress window to a simulated sign, and what the sign then holds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QTest>
#include <filesystem>
#include <set>

#include "platform/gdi/bmp_file.h"
#include "signsoft/editors/animation.h"
#include "signsoft/jobs/emb_file.h"
#include "signsoft/jobs/progress_form.h"
#include "signsoft/jobs/tests/inflate_check.h"
#include "signsoft/jobs/tests/job_test_support.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/fileman_form.h"
#include "signsoft/shell/adjtime_dlg.h"
#include "signsoft/shell/sign_dialog_services.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include "platform/ui/dialog_hook.h"
#include <QTreeWidget>
#include <QPushButton>
#include <chrono>
#include <ctime>
#include <map>
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/page_stream_walker.h"
#include "testsupport/play_list_reader.h"
#include "signsoft/shell/tests/dialog_watchdog.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"

namespace fs = std::filesystem;
using jobtest::Bytes;
using jobtest::SignPeer;

namespace {

// Reads the 32-bit value at offset at the same way play-list words are read; the tests use it on
// file headers and page data.
uint32_t Le32(const Bytes& b, size_t at) { return testsupport::PlayListU32(b, at); }

// zlib inflates the page data behind the header; the Adler-32 trailer must match.
Bytes InflatePage(const Bytes& emb) { return jobtest::InflateRaw(Bytes(emb.begin() + kEmbHeaderSize, emb.end())); }

// Three pages in two colours, with a time, a temperature and a counter on the second.
std::string WriteMessage(const std::string& path) {
    // The message spans three page-break-separated parts: colour 1 with "Open", then colour 2 with
    // a time, a space, a temperature and a counter, then "Bye". Each NewItem adds one format or
    // counter, so that the field cells made with index 0 below have an entry to refer to.
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 9;
    model.PageProperties.Width = 64;
    model.PageProperties.Height = 16;
    model.TimeFormats.NewItem();
    model.TempFormats.NewItem();
    model.Counters.NewItem();
    auto text = [&](const std::u16string& s) {
        for (char16_t ch : s) model.Buffer().Store(ch);
    };
    using namespace qvcell;
    model.Buffer().Store(Make(kColor, 1));
    text(u"Open");
    model.Buffer().Store(kPageBreak);
    model.Buffer().Store(Make(kColor, 2));
    model.Buffer().Store(Make(kTime, 0));
    text(u" ");
    model.Buffer().Store(Make(kTemperature, 0));
    model.Buffer().Store(Make(kCounter, 0));
    model.Buffer().Store(kPageBreak);
    text(u"Bye");
    qvt::SaveToFile(model, path);
    return path;
}

// Each pixel takes entry (x / 4 + y + shift) % 8 of kPureColors, so colours run in bands four
// pixels wide that step by one per row. For x = 5, y = 2, shift = 1 that is (1 + 2 + 1) % 8 = 4.
// Different shifts give pictures of the same size with different pixels.
platform::Bitmap Picture(int width, int height, int shift) {
    platform::Bitmap bitmap(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, kPureColors[(x / 4 + y + shift) % 8]);
    return bitmap;
}

class TMainFormSendTest : public ::testing::Test {
protected:
    // runner_ fills in the services first; the three document factories are assigned after it, so
    // they replace whatever Provide put in those fields before the main form is built from them.
    void SetUp() override {
        TShellServices services;
        runner_.Provide(services);
        services.TextForm = MakeTextDocument;
        services.ImageForm = MakeImageDocument;
        services.ScheduleForm = MakeScheduleDocument;
        form_ = std::make_unique<TMainForm>(std::move(services));
        form_->show();
    }
    // Each document's modified mark is cleared before its window closes, so unsaved test edits do
    // not hold up the close. The main form is destroyed only after its sub-windows are gone.
    void TearDown() override {
        for (QMdiSubWindow* window : form_->MdiArea->subWindowList()) {
            if (QWidget* widget = window->widget()) widget->setWindowModified(false);
            window->close();
        }
        form_.reset();
    }
    // A main window of its own whose sign dialogs are the program's.
    std::unique_ptr<TMainForm> MainFormWithSignDialogs() {
        // This is a second main window, separate from form_. The clock tests drive this one and
        // leave form_ alone.
        auto main = signdlgtest::MainFormWithSignDialogs(runner_);
        main->show();
        return main;
    }
    // Runs a Comm menu item; it returns when the progress window closed.
    void Run(QAction* item) {
        // The Comm menu is refreshed before each trigger, because the tests change the active
        // document, settings and colour type between runs.
        form_->RefreshCommMenu();
        item->trigger();
    }

    // env_ is declared first, so it is built before the runner and the main form and torn down
    // after them.
    jobtest::JobEnvironment env_;
    TJobRunner runner_;
    std::unique_ptr<TMainForm> form_;
    shelltest::DialogWatchdog watchdog_;
};

// Names starting with '$', and screen.bmp, are left out, so only the files a send put on the sign
// remain. The result keeps the server's order, and the tests compare it with sorted lists.
std::vector<std::string> SentFiles(const testsupport::SignFileServer& server) {
    std::vector<std::string> names;
    for (const auto& name : server.FileNames())
        if (name[0] != '$' && name != "screen.bmp") names.push_back(name);
    return names;
}

// Writes bytes to a file; returns its path.
std::string SaveAs(const Bytes& bytes, const std::string& path) {
    platform::WriteFileAtomically(path, bytes);
    return path;
}

// The pages the command-line compiler makes of a message.
std::vector<Bytes> QvtcPages(const std::string& message, const std::string& outDir, int colorType) {
    // Runs the compiler through the shell with the message and output folder quoted, and discards
    // its standard output. Pages are then read as /0000.page, /0001.page and so on, stopping at
    // the first missing number. A compiler that wrote nothing gives an empty list, and a gap cuts
    // the list short.
    const std::string command = std::string(QVTC_PROGRAM) + " --color-type " + std::to_string(colorType) + " '" +
                                message + "' '" + outDir + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<Bytes> pages;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%04d.page", i);
        if (!fs::exists(outDir + name)) break;
        pages.push_back(platform::ReadFileBytes(outDir + name));
    }
    return pages;
}

// An endlessly looping animation of two 16 x 8 frames.
std::string WriteAnimation(const std::string& path) {
    // The second frame is added with 30, and the GIF test later expects its delay to read back as
    // 300.
    TAnimation animation;
    animation.Add(TAnimFrame(Picture(16, 8, 1), 20));
    animation.Add(TAnimFrame(Picture(16, 8, 3), 30));
    animation.SaveToGif(path);
    return path;
}

}  // namespace

// The compiler is expected to make five page files of this message. Its pages are the reference
// that every version and transport of the text-window send must reproduce byte for byte after
// inflation.
TEST_F(TMainFormSendTest, EveryKindOfDocumentArrivesWholeAtEveryVersionAndRoad) {
    const std::string message = WriteMessage(env_.Path("news.qvt"));
    const std::vector<Bytes> pages = QvtcPages(message, env_.Path("qvtc"), SignColorType);
    ASSERT_EQ(pages.size(), 5u);
    const std::string png = env_.Path("Logo.PNG");
    SavePngFile(png, Picture(20, 10, 0));
    const std::string gif = WriteAnimation(env_.Path("spin.gif"));
    // Each path gets a new SignPeer, so the file list compared below comes from that one send
    // only.
    for (SignPeer::Kind kind : {SignPeer::Serial, SignPeer::Tcp}) {
        for (int version = 0; version <= 3; ++version) {
            SCOPED_TRACE((kind == SignPeer::Serial ? "pty, version " : "tcp, version ") + std::to_string(version));
            testsupport::UseProtocolVersion(version);
            for (const std::string& path : {message, png, gif}) {
                SCOPED_TRACE(path);
                SignPeer peer(kind, version);
                peer.UseAsSettings(env_);
                form_->OpenFile(path);
                ASSERT_NE(form_->ActiveDocument(), nullptr);
                // Send All is expected to store autorun.rdf plus every file its play list names,
                // and nothing else.
                Run(form_->miCommSendAll);
                EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
                ASSERT_TRUE(peer.server.HasFile("autorun.rdf"));
                const auto list = testsupport::ReadPlayList(peer.server.File("autorun.rdf").data);
                std::vector<std::string> names = list.FrameNames();
                for (const std::string& name : names) {
                    ASSERT_TRUE(peer.server.HasFile(name)) << name;
                    const auto stored = peer.server.File(name);
                    // The header word at offset 20 is expected to equal the stored data's length.
                    EXPECT_EQ(Le32(stored.header, 20), stored.data.size());
                }
                names.push_back("autorun.rdf");
                // After sorting, the page files come before autorun.rdf, because digits sort
                // before letters. So for the message, names[0] to names[4] are the pages in order,
                // with autorun.rdf last; that is why size is pages + 1.
                std::sort(names.begin(), names.end());
                EXPECT_EQ(SentFiles(peer.server), names);
                if (path == message) {
                    ASSERT_EQ(names.size(), pages.size() + 1);
                    for (size_t i = 0; i < pages.size(); ++i) {
                        const Bytes emb = peer.server.File(names[i]).data;
                        // Bytes 12–13 and 14–15, read low byte first, must give the 64 x 16 page
                        // size that WriteMessage set.
                        EXPECT_EQ(emb[12] | emb[13] << 8, 64);
                        EXPECT_EQ(emb[14] | emb[15] << 8, 16);
                        EXPECT_EQ(InflatePage(emb), pages[i]) << names[i];
                    }
                } else if (path == png) {
                    EXPECT_EQ(names.front(), "0000.png");
                    TPngImage sent;
                    sent.LoadFromFile(SaveAs(peer.server.File("0000.png").data, env_.Path("sent.png")));
                    EXPECT_EQ(sent.GetBitmap().Width(), 20);
                    EXPECT_EQ(sent.GetBitmap().Height(), 10);
                } else {
                    EXPECT_EQ(names.front(), "0000.gif");
                    // The test pins the first task's flags to 8 for a looping animation.
                    EXPECT_EQ(list.tasks[0].Flags(), 8u);
                    TGif89a sent;
                    ASSERT_TRUE(sent.LoadFromFile(SaveAs(peer.server.File("0000.gif").data, env_.Path("sent.gif"))));
                    EXPECT_EQ(sent.FrameCount(), 2);
                    EXPECT_EQ(sent.GetDelay(1), 300);
                }
                // Windows are closed between files, and the short wait lets the close events run
                // before the next file opens.
                form_->MdiArea->closeAllSubWindows();
                QTest::qWait(10);
            }
        }
    }
}

TEST_F(TMainFormSendTest, AScheduleBuiltInItsWindowArrivesWithEveryFileItsPlayListNames) {
    const std::string message = WriteMessage(env_.Path("news.qvt"));
    const std::string png = env_.Path("Logo.PNG");
    SavePngFile(png, Picture(20, 10, 0));
    const std::string bmp = env_.Path("photo.bmp");
    platform::BmpFile::Save(bmp, Picture(12, 6, 2));
    const std::string gif = WriteAnimation(env_.Path("spin.gif"));
    for (SignPeer::Kind kind : {SignPeer::Serial, SignPeer::Tcp}) {
        for (int version = 0; version <= 3; ++version) {
            SCOPED_TRACE((kind == SignPeer::Serial ? "pty, version " : "tcp, version ") + std::to_string(version));
            testsupport::UseProtocolVersion(version);
            SignPeer peer(kind, version);
            peer.UseAsSettings(env_);
            // Four tasks are added: the message at 0,0; the PNG at 64,0 with the BMP added as a
            // second frame; the GIF at 96,0; and the message again at 0,16 with rotation set. Each
            // task is the one Selected() returns right after it is added.
            TDocumentForm* document = form_->NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf");
            ASSERT_NE(document, nullptr);
            auto* rdf = dynamic_cast<TRdfForm*>(document->FormWidget());
            ASSERT_NE(rdf, nullptr);
            struct Place {
                std::string file;
                int left, top;
                bool strip;
            };
            for (const Place& p : {Place{message, 0, 0, false}, Place{png, 64, 0, false}, Place{gif, 96, 0, false},
                                   Place{message, 0, 16, true}}) {
                ASSERT_TRUE(rdf->AddTaskFromFile(p.file));
                TRdfNode* task = rdf->Selected();
                ASSERT_NE(task, nullptr);
                if (p.file == png) {
                    ASSERT_TRUE(rdf->AddFrameFromFile(bmp));
                }
                task->Data->Left = p.left;
                task->Data->Top = p.top;
                if (p.strip) rdf->SetTaskRotation(true);
            }
            Run(form_->miCommSendAll);
            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            const auto files = SentFiles(peer.server);
            ASSERT_TRUE(peer.server.HasFile("autorun.rdf"));
            const auto list = testsupport::ReadPlayList(peer.server.File("autorun.rdf").data);
            std::set<std::string> named;
            // Empty names are skipped. The server is looked up by the lower-cased name, so an
            // entry kept in another case (the PNG source is Logo.PNG) must still match a stored
            // file.
            for (const std::string& name : list.FrameNames()) {
                if (name.empty()) continue;
                std::string lower = name;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                named.insert(lower);
                ASSERT_TRUE(peer.server.HasFile(lower)) << name;
                const auto stored = peer.server.File(lower);
                EXPECT_EQ(Le32(stored.header, 20), stored.data.size());
                // Page files are also inflated and walked at the current colour type. Any
                // exception from the walker fails the test.
                if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".emb") {
                    EXPECT_NO_THROW(testsupport::PageStreamWalker(InflatePage(stored.data), SignColorType).Walk());
                }
            }
            // Nothing goes to the sign that the play list does not name.
            for (const auto& f : files)
                if (f != "autorun.rdf") {
                    // The reverse check: every sent file other than the play list must appear
                    // among the names collected above.
                    EXPECT_TRUE(named.count(f)) << f;
                }
            // After a good send, the schedule window is expected to report itself sent.
            EXPECT_TRUE(rdf->Sent());
            form_->MdiArea->closeAllSubWindows();
            QTest::qWait(10);
        }
    }
}

// The first Send All stores five pages plus autorun.rdf, six files, and its last payload is
// expected to be "z". An unchanged message sent by Quick Send is expected to end with "y" and to
// add no packets to the server.
TEST_F(TMainFormSendTest, QuickSendSendsAMessageWithLiveFieldsOnlyWhenItChanged) {
    const std::string message = WriteMessage(env_.Path("news.qvt"));
    SignPeer peer(SignPeer::Serial, 3);
    peer.UseAsSettings(env_);
    form_->OpenFile(message);
    auto* text = dynamic_cast<TTextForm*>(form_->ActiveDocument()->FormWidget());
    ASSERT_NE(text, nullptr);
    Run(form_->miCommSendAll);
    ASSERT_TRUE(SignErrorList.Empty());
    ASSERT_EQ(SentFiles(peer.server).size(), 6u);
    EXPECT_EQ(jobtest::LastPayload(peer.Delivered()), "z");
    // The live fields tick on screen; the message itself is what the sign already holds.
    QTest::qWait(1300);
    const size_t packets = peer.server.PacketIds().size();
    Run(form_->miCommQuickSend);
    EXPECT_TRUE(SignErrorList.Empty());
    EXPECT_EQ(jobtest::LastPayload(peer.Delivered()), "y");
    EXPECT_EQ(peer.server.PacketIds().size(), packets);
    // An edit makes it go out again.
    QTest::keyClick(text->Edit(), Qt::Key_X);
    Run(form_->miCommQuickSend);
    EXPECT_EQ(jobtest::LastPayload(peer.Delivered()), "z");
    EXPECT_GT(peer.server.PacketIds().size(), packets);
}

TEST_F(TMainFormSendTest, WhatWasSentReadsBackThroughTheFileManagerByteForByte) {
    const std::string message = WriteMessage(env_.Path("news.qvt"));
    for (SignPeer::Kind kind : {SignPeer::Serial, SignPeer::Tcp}) {
        for (int version = 0; version <= 3; ++version) {
            SCOPED_TRACE((kind == SignPeer::Serial ? "pty, version " : "tcp, version ") + std::to_string(version));
            testsupport::UseProtocolVersion(version);
            SignPeer peer(kind, version);
            peer.UseAsSettings(env_);
            form_->OpenFile(message);
            Run(form_->miCommSendAll);
            ASSERT_TRUE(SignErrorList.Empty()) << SignErrorList.Lines()[0];
            form_->MdiArea->closeAllSubWindows();
            QTest::qWait(10);

            // The file manager runs each job it makes through the same runner, with the main form
            // as parent, so it talks to the same peer.
            TFilemanForm fileman([this](TSignJob& job) { runner_.RunJob(form_.get(), job); }, form_.get());
            fileman.ReadDirectory();
            std::map<std::string, std::string> rows, times;
            for (int i = 0; i < fileman.ListView1->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = fileman.ListView1->topLevelItem(i);
                std::string size = row->text(2).toStdString();
                // The size column may carry thousands separators; "1,234" becomes "1234" before it
                // is compared with the stored length.
                size.erase(std::remove(size.begin(), size.end(), ','), size.end());
                rows[row->text(0).toStdString()] = size;
                times[row->text(0).toStdString()] = row->text(1).toStdString();
            }
            std::vector<std::string> files;
            for (const auto& name : peer.server.FileNames())
                if (name[0] != '$') files.push_back(name);
            ASSERT_EQ(rows.size(), files.size());
            for (const auto& name : files) {
                const auto stored = peer.server.File(name);
                EXPECT_EQ(rows[name], std::to_string(stored.data.size())) << name;
                if (name == "screen.bmp") continue;
                // The packed time of the header, bit fields from the least significant bit.
                uint64_t t = 0;
                // Header bytes 13 to 17 are read into one 40-bit value, with byte 17 as the most
                // significant. Year sits from bit 26 up, month in bits 22–25, day in 17–21, hour
                // in 12–16, minute in 6–11 and second in 0–5. 2024-02-29 13:05:09 is 2024<<26 |
                // 2<<22 | 29<<17 | 13<<12 | 5<<6 | 9.
                for (int i = 4; i >= 0; --i) t = t << 8 | stored.header[13 + i];
                const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
                std::tm local{};
                localtime_r(&now, &local);
                // Only year and month are compared with the local clock. The listed time must
                // match the header's fields exactly, for example "2024.2.29 13:05:09", and
                // versions below 3 show no seconds.
                EXPECT_EQ(int(t >> 26), local.tm_year + 1900) << name;
                EXPECT_EQ(int(t >> 22 & 15), local.tm_mon + 1) << name;
                char text[64];
                if (version >= 3)
                    std::snprintf(text, sizeof text, "%d.%d.%d %02d:%02d:%02d", int(t >> 26), int(t >> 22 & 15),
                                  int(t >> 17 & 31), int(t >> 12 & 31), int(t >> 6 & 63), int(t & 63));
                else
                    std::snprintf(text, sizeof text, "%d.%d.%d %02d:%02d", int(t >> 26), int(t >> 22 & 15),
                                  int(t >> 17 & 31), int(t >> 12 & 31), int(t >> 6 & 63));
                EXPECT_EQ(times[name], text) << name;
            }

            // Each transport and version reads back into its own folder, named from the enum's
            // integer value and the version, so earlier read-backs cannot satisfy a later
            // comparison.
            const std::string folder = env_.Path("back" + std::to_string(kind) + std::to_string(version));
            fs::create_directories(folder);
            fileman.ListView1->setCurrentItem(fileman.ListView1->topLevelItem(0));
            fileman.ListView1->selectAll();
            platform::DialogScript script;
            // The next file dialog is scripted to answer with the folder before Read is clicked;
            // the read-back then must match every stored file byte for byte.
            script.AnswerFileDialog({true, {folder}, 1});
            fileman.BnRead->click();
            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            for (const auto& name : files)
                EXPECT_EQ(platform::ReadFileBytes(folder + "/" + name), peer.server.File(name).data) << name;
        }
    }
}

TEST_F(TMainFormSendTest, AdjustTimeSetsTheClockChosenInItsDialogAtEveryVersion) {
    const std::unique_ptr<TMainForm> mainForm = MainFormWithSignDialogs();
    TMainForm& main = *mainForm;
    for (SignPeer::Kind kind : {SignPeer::Serial, SignPeer::Tcp}) {
        for (int version = 0; version <= 3; ++version) {
            SCOPED_TRACE((kind == SignPeer::Serial ? "pty, version " : "tcp, version ") + std::to_string(version));
            testsupport::UseProtocolVersion(version);
            SignPeer peer(kind, version);
            peer.UseAsSettings(env_);
            // The operator turns the PC's clock off and picks 29 February 2024, 13:05:09.
            QTimer::singleShot(0, &main, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* dialog = dynamic_cast<TAdjtimeDlg*>(w); dialog && dialog->isVisible()) {
                        if (dialog->CheckBox1->isChecked()) dialog->CheckBox1->click();
                        dialog->SetPickers(platform::EncodeDate(2024, 2, 29) + platform::EncodeTime(13, 5, 9, 0));
                        dialog->OKButton->click();
                    }
            });
            main.RefreshCommMenu();
            ASSERT_TRUE(main.miCommAdjustTime->isEnabled());
            main.miCommAdjustTime->trigger();
            EXPECT_TRUE(SignErrorList.Empty()) << (SignErrorList.Empty() ? "" : SignErrorList.Lines()[0]);
            // From version 3 the clock goes out as text: yyyyMMddHHmmss followed by dayOfWeek() %
            // 7. Thursday 29 February 2024 gives 4, hence "20240229130509" + "4". Older versions
            // send bytes in which 9, 5, 13, 4, 29, 2, 24 match second, minute, hour, that weekday
            // digit, day, month, and 24 for 2024.
            if (version >= 3)
                EXPECT_EQ(peer.server.Commands(), std::vector<std::string>{"settime 202402291305094"});
            else
                EXPECT_EQ(peer.server.ClockArguments(), (Bytes{9, 5, 13, 4, 29, 2, 24, 0}));
            EXPECT_EQ(jobtest::LastPayload(peer.Delivered()), "y");
        }
    }
}

TEST_F(TMainFormSendTest, AdjustTimeRefusesADateTheSignsClockCannotHoldAndSendsNothing) {
    const std::unique_ptr<TMainForm> mainForm = MainFormWithSignDialogs();
    TMainForm& main = *mainForm;
    SignPeer peer(SignPeer::Tcp, 3);
    peer.UseAsSettings(env_);
    platform::DialogScript script;
    // Reports whether the Config key holds a Time value. Accepted dates are expected to leave one
    // behind; refused dates are expected to find none.
    const auto storedTime = [] {
        platform::Registry registry;
        return registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config") && registry.ValueExists("Time");
    };
    const char* const refusal = "The date must be from 01-01-2000 to 31-12-2255.";
    struct Case {
        QDate date;  // invalid: the year typed into the date field
        const char* command;  // nullptr: refused
    };
    // The refused cases come first, before any accepted date stores a Time value. The dates sit
    // one day outside each end of the range and exactly on each end. The last digit follows
    // dayOfWeek() % 7: Saturday 1 January 2000 gives 6, Monday 31 December 2255 gives 1.
    const Case cases[] = {
        {QDate(), nullptr},  // 13-02-3595, typed
        {QDate(1999, 12, 31), nullptr},
        {QDate(2256, 1, 1), nullptr},
        {QDate(2000, 1, 1), "settime 200001011305096"},
        {QDate(2255, 12, 31), "settime 225512311305091"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.isValid() ? c.date.toString(Qt::ISODate).toStdString() : "typed");
        // The command and message-box counts are taken before each case, so each case checks only
        // its own additions.
        const size_t commands = peer.server.Commands().size();
        const size_t boxes = script.MessageBoxes().size();
        QTimer::singleShot(0, &main, [&c] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = dynamic_cast<TAdjtimeDlg*>(w); dialog && dialog->isVisible()) {
                    if (dialog->CheckBox1->isChecked()) dialog->CheckBox1->click();
                    dialog->SetPickers(platform::EncodeDate(2024, 2, 13) + platform::EncodeTime(13, 5, 9, 0));
                    // For the typed case, the date is first set to 13 February 2024 and then
                    // "3595" is typed into the year section. The field is expected to show
                    // 13-02-3595 even though the dialog must refuse it.
                    if (c.date.isValid()) {
                        dialog->DateTimePicker1->setDate(c.date);
                    } else {
                        dialog->DateTimePicker1->setFocus();
                        dialog->DateTimePicker1->setSelectedSection(QDateTimeEdit::YearSection);
                        QTest::keyClicks(dialog->DateTimePicker1, "3595");
                        EXPECT_EQ(dialog->DateTimePicker1->text(), "13-02-3595");
                    }
                    dialog->OKButton->click();
                    // A refused OK leaves the dialog open. Cancel then closes it, so the trigger
                    // returns and the case can check that nothing was sent.
                    if (dialog->isVisible()) dialog->CancelButton->click();
                }
        });
        main.RefreshCommMenu();
        main.miCommAdjustTime->trigger();
        if (c.command) {
            EXPECT_EQ(script.MessageBoxes().size(), boxes);
            ASSERT_EQ(peer.server.Commands().size(), commands + 1);
            EXPECT_EQ(peer.server.Commands().back(), c.command);
            EXPECT_TRUE(storedTime());
        } else {
            ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script.MessageBoxes().back().text, refusal);
            EXPECT_EQ(peer.server.Commands().size(), commands);
            EXPECT_FALSE(storedTime());
        }
    }
}

// The operator types into a box over the whole of its text and leaves it (Tab, a click on
// OK, Enter): what the box did not take is refused naming its range and never reaches the
// sign; what is sent after is what the boxes show at OK.
TEST_F(TMainFormSendTest, AdjustTimeRefusesTypedTextItsBoxesDidNotTakeAndSendsWhatTheyShow) {
    const std::unique_ptr<TMainForm> mainForm = MainFormWithSignDialogs();
    TMainForm& main = *mainForm;
    SignPeer peer(SignPeer::Tcp, 3);
    peer.UseAsSettings(env_);
    platform::DialogScript script;
    enum Leave { Tab, ClickOk, Enter };
    struct Case {
        bool date;  // into the date box, else the time box
        const char* typed;
        Leave leave;
        bool thenOk;  // OK after the refusal, else Cancel
        const char* refusal;
    };
    const char* const dateRange = "The date must be from 01-01-2000 to 31-12-2255.";
    const char* const timeRange = "The time must be from 00:00:00 to 23:59:59.";
    const Case cases[] = {
        {true, "01-01-2300", Tab, false, dateRange}, {true, "01-01-2300", ClickOk, true, dateRange},
        {true, "31-02-2026", Enter, true, dateRange}, {true, "1-1-1", ClickOk, false, dateRange},
        {false, "23:5", ClickOk, true, timeRange},    {false, "23:5", Enter, false, timeRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.leave == Tab ? ", Tab" : c.leave == Enter ? ", Enter" : ", OK"));
        const size_t commands = peer.server.Commands().size();
        const size_t boxes = script.MessageBoxes().size();
        std::string shown;
        QString typedText;
        // Each case starts from 13 February 2024 13:05:09, selects the whole box and types the
        // text. The text is captured before leaving the box, so the check below can prove the
        // typing reached it: "31-02-2026" names a day February lacks, and "1-1-1" and "23:5" are
        // incomplete.
        shelltest::WhenShown<TAdjtimeDlg>([&](TAdjtimeDlg& d) {
            QApplication::setActiveWindow(&d);
            if (d.CheckBox1->isChecked()) d.CheckBox1->click();
            d.SetPickers(platform::EncodeDate(2024, 2, 13) + platform::EncodeTime(13, 5, 9, 0));
            QDateTimeEdit* box = c.date ? static_cast<QDateTimeEdit*>(d.DateTimePicker1) : d.DateTimePicker2;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            typedText = box->text();
            if (c.leave == Tab) QTest::keyClick(box, Qt::Key_Tab);
            if (c.leave == Enter) QTest::keyClick(box, Qt::Key_Return);
            if (c.leave == ClickOk) QTest::mouseClick(d.OKButton, Qt::LeftButton);
            // A zero wait lets the refusal's queued events run before the dialog's state is
            // checked.
            QTest::qWait(0);
            // Refused, named, and the dialog is still there, the box in the focus.
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(box->hasFocus());
            // This is what the boxes hold after the refusal, built the way the command text is,
            // with dayOfWeek() % 7 at the end (Tuesday 13 February 2024 gives 2). An OK after the
            // refusal must send exactly this.
            shown = (d.DateTimePicker1->date().toString("yyyyMMdd") + d.DateTimePicker2->time().toString("HHmmss") +
                     QString::number(d.DateTimePicker1->date().dayOfWeek() % 7))
                        .toStdString();
            (c.thenOk ? d.OKButton : d.CancelButton)->click();
        });
        main.RefreshCommMenu();
        main.miCommAdjustTime->trigger();
        EXPECT_NE(typedText, c.date ? "13-02-2024" : "13:05:09") << "the box showed no typing";
        ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script.MessageBoxes().back().text, c.refusal);
        if (c.thenOk) {
            ASSERT_EQ(peer.server.Commands().size(), commands + 1);
            EXPECT_EQ(peer.server.Commands().back(), "settime " + shown);
        } else {
            EXPECT_EQ(peer.server.Commands().size(), commands);
        }
    }
}

// A stored year of 3595 is out of range, so the dialog is expected to show a date from 2000 to
// 2255. OK as it stands must send that year: substr(0, 12) is "settime " plus its four digits.
TEST_F(TMainFormSendTest, AStoredTimeTheSignsClockCannotHoldIsNotSent) {
    SignPeer peer(SignPeer::Tcp, 3);
    peer.UseAsSettings(env_);
    env_.SetConfig([](platform::Registry& r) {
        r.WriteBool("UseSystemTime", false);
        r.WriteDateTime("Time", platform::EncodeDate(3595, 2, 13) + platform::EncodeTime(13, 49, 37, 0));
    });
    const std::unique_ptr<TMainForm> mainForm = MainFormWithSignDialogs();
    TMainForm& main = *mainForm;
    // The dialog shows now instead; OK as it stands sends that.
    QDate shown;
    QTimer::singleShot(0, &main, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<TAdjtimeDlg*>(w); dialog && dialog->isVisible()) {
                shown = dialog->DateTimePicker1->date();
                dialog->OKButton->click();
            }
    });
    main.RefreshCommMenu();
    main.miCommAdjustTime->trigger();
    EXPECT_GE(shown.year(), 2000);
    EXPECT_LE(shown.year(), 2255);
    ASSERT_EQ(peer.server.Commands().size(), 1u);
    EXPECT_EQ(peer.server.Commands()[0].substr(0, 12), "settime " + std::to_string(shown.year()));
}

TEST_F(TMainFormSendTest, AnOpenMessageIsSentInTheColourTypeTheSignWasChangedTo) {
    const int oldType = SignColorType;
    const std::string message = WriteMessage(env_.Path("news.qvt"));
    SignPeer peer(SignPeer::Serial, 3);
    peer.UseAsSettings(env_);
    form_->OpenFile(message);
    // For each type, the setting is written, the form applies it, and the global must follow
    // before sending. Each sent page must then carry the type in its word at offset 16 and must
    // inflate to the compiler's page for that type. Each type's compiler output goes to its own
    // folder.
    for (int type : {0, 2, 3, 5, 8, 1}) {
        SCOPED_TRACE("colour type " + std::to_string(type));
        env_.Set([&](platform::Registry& r) { r.WriteInteger("ColorType", type); });
        form_->ApplySignColorType();
        QTest::qWait(10);
        ASSERT_EQ(SignColorType, type);
        Run(form_->miCommSendAll);
        ASSERT_TRUE(SignErrorList.Empty()) << SignErrorList.Lines()[0];
        const std::vector<Bytes> pages = QvtcPages(message, env_.Path("qvtc" + std::to_string(type)), type);
        ASSERT_FALSE(pages.empty());
        for (size_t i = 0; i < pages.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%04zu.emb", i);
            const Bytes emb = peer.server.File(name).data;
            ASSERT_GT(emb.size(), kEmbHeaderSize) << name;
            EXPECT_EQ(Le32(emb, 16), static_cast<uint32_t>(type));
            EXPECT_EQ(InflatePage(emb), pages[i]) << name;
        }
    }
    // The colour-type global is restored for the tests that follow.
    SignColorType = oldType;
}

namespace {

// A message of the given number of pages, one short word on each.
void WritePages(const std::string& path, int pages) {
    // Pages read "P1", "P2" and so on, with a page break before every page but the first, on a 64
    // x 16 page.
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 9;
    model.PageProperties.Width = 64;
    model.PageProperties.Height = 16;
    for (int i = 0; i < pages; ++i) {
        if (i > 0) model.Buffer().Store(qvcell::kPageBreak);
        for (char c : "P" + std::to_string(i + 1)) model.Buffer().Store(static_cast<char16_t>(c));
    }
    qvt::SaveToFile(model, path);
}

}  // namespace

// The first send names two pages with eight-digit names. Rewriting the file with four pages must
// make both Quick Send and Send All from the schedule window send all four.
TEST_F(TMainFormSendTest, AMessageSavedAfterItsScheduleWasSentGoesOutWithAllItsPages) {
    const std::string message = env_.Path("news.qvt");
    WritePages(message, 2);
    SignPeer peer(SignPeer::Serial, 3);
    peer.UseAsSettings(env_);
    TDocumentForm* document = form_->NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf");
    ASSERT_NE(document, nullptr);
    auto* rdf = dynamic_cast<TRdfForm*>(document->FormWidget());
    ASSERT_TRUE(rdf->AddTaskFromFile(message));
    Run(form_->miCommSendAll);
    ASSERT_TRUE(SignErrorList.Empty()) << SignErrorList.Lines()[0];
    EXPECT_EQ(testsupport::ReadPlayList(peer.server.File("autorun.rdf").data).FrameNames(),
              (std::vector<std::string>{"00000000.emb", "00000001.emb"}));

    // The operator edits the message elsewhere (here: rewrites the file), then sends the
    // schedule again from its window.
    WritePages(message, 4);
    // The modification time is moved ten seconds ahead, so the rewritten file is also newer by its
    // time, not just by its contents.
    fs::last_write_time(message, fs::last_write_time(message) + std::chrono::seconds(10));
    for (QAction* item : {form_->miCommQuickSend, form_->miCommSendAll}) {
        SCOPED_TRACE(item->text().toStdString());
        Run(item);
        ASSERT_TRUE(SignErrorList.Empty()) << SignErrorList.Lines()[0];
        EXPECT_EQ(testsupport::ReadPlayList(peer.server.File("autorun.rdf").data).FrameNames(),
                  (std::vector<std::string>{"00000000.emb", "00000001.emb", "00000002.emb", "00000003.emb"}));
        for (const std::string name : {"00000002.emb", "00000003.emb"}) EXPECT_TRUE(peer.server.HasFile(name)) << name;
    }
}

namespace {

// What a sign holds and was told, to compare before and after a send.
struct HeldBySign {
    std::vector<std::string> names;
    std::vector<Bytes> data;
    std::vector<std::string> commands, rawCommands;
    std::vector<char> codes;

    // A snapshot of file names, their data in the same order, text, raw and byte commands. The
    // defaulted == compares every member, so any new, changed or missing file, and any command,
    // makes two snapshots differ.
    explicit HeldBySign(const testsupport::SignFileServer& server)
        : names(server.FileNames()), commands(server.Commands()), rawCommands(server.RawCommands()),
          codes(server.ByteCommandCodes()) {
        for (const std::string& name : names) data.push_back(server.File(name).data);
    }
    bool operator==(const HeldBySign&) const = default;
};

}  // namespace

// A message whose page the page compiler cannot take (written by another program, say), and
// a schedule one of whose sources is gone with its working copy: Ctrl+D in the text window,
// or Send from the main window, refuses before the sign is touched; the sign keeps its
// files, and neither clear nor clock went on the wire.
TEST_F(TMainFormSendTest, ASendItCouldHaveRefusedFirstLeavesTheSignAsItWas) {
    // A page 70000 wide cannot be compiled, so the send must fail before anything reaches the
    // sign.
    TQVEditModel model;
    model.PageProperties.Width = 70000;
    model.PageProperties.Height = 8;
    model.Buffer().Store(u'A');
    const std::string wide = env_.Path("wide.qvt");
    qvt::SaveToFile(model, wide);
    for (int version : {1, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        testsupport::UseProtocolVersion(version);
        SignPeer peer(SignPeer::Serial, version);
        peer.UseAsSettings(env_);
        // The sign starts out holding filler files, so any clear or overwrite would change the
        // snapshot.
        peer.server.PutFile("0000.emb", Bytes(40, 3));
        peer.server.PutFile("autorun.rdf", Bytes(20, 4));
        const HeldBySign before(peer.server);
        // The closer lives for one version's iteration, so its failures read one entry after the
        // text case and two after the schedule case.
        signdlgtest::ProgressCloser closer;
        {
            // The user types into the message, then Ctrl+D.
            form_->OpenFile(wide);
            auto* text = dynamic_cast<TTextForm*>(form_->ActiveDocument()->FormWidget());
            ASSERT_NE(text, nullptr);
            form_->activateWindow();
            // Waiting for the main window to be active makes the typed keys and Ctrl+D reach the
            // editor.
            ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
            text->Edit()->setFocus();
            QApplication::processEvents();
            // Typing "bc" makes the document differ from its file before Ctrl+D.
            QTest::keyClicks(QApplication::focusWidget(), "bc");
            form_->RefreshCommMenu();
            QTest::keySequence(QApplication::focusWidget(), QKeySequence("Ctrl+D"));
            ASSERT_EQ(closer.failures, std::vector<std::string>{"Fail with signs: 1,"});
            ASSERT_EQ(closer.reports.back().size(), 1u);
            EXPECT_EQ(closer.reports.back()[0], "Sign#1:The page size 70000 x 8 is not valid for a sign page.");
            EXPECT_TRUE(HeldBySign(peer.server) == before);
            EXPECT_TRUE(peer.Sign()->RawReceived().empty());
            // The typed change is dropped so that closing the windows does not stop on it.
            form_->ActiveDocument()->FormWidget()->setWindowModified(false);
            form_->MdiArea->closeAllSubWindows();
            QTest::qWait(10);
        }
        {
            const std::string first = env_.Path("first.png"), second = env_.Path("second.png");
            SavePngFile(first, Picture(16, 8, 0));
            SavePngFile(second, Picture(16, 8, 1));
            TDocumentForm* document = form_->NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf");
            auto* rdf = dynamic_cast<TRdfForm*>(document->FormWidget());
            ASSERT_NE(rdf, nullptr);
            ASSERT_TRUE(rdf->AddTaskFromFile(first));
            ASSERT_TRUE(rdf->AddTaskFromFile(second));
            // The last-added task, which Selected() now returns, is moved to x = 16.
            rdf->Selected()->Data->Left = 16;
            // The source and its working copy are gone: nothing can bring it back.
            TRdfSources& sources = rdf->Schedule().Sources();
            ASSERT_EQ(sources.Count(), 2u);
            // Both the source and its working copy are deleted, so the second task has nothing
            // left to send from. The failure report must name it, and the window must not count as
            // sent.
            fs::remove(second);
            fs::remove(sources.GetWorkingPath(1));
            Run(form_->miCommSendAll);
            ASSERT_EQ(closer.failures.size(), 2u);
            EXPECT_EQ(closer.failures[1], "Fail with signs: 1,");
            ASSERT_EQ(closer.reports.back().size(), 1u);
            EXPECT_NE(closer.reports.back()[0].find("second"), std::string::npos) << closer.reports.back()[0];
            EXPECT_TRUE(HeldBySign(peer.server) == before);
            EXPECT_TRUE(peer.Sign()->RawReceived().empty());
            EXPECT_FALSE(rdf->Sent());
            rdf->setWindowModified(false);
            form_->MdiArea->closeAllSubWindows();
            QTest::qWait(10);
        }
    }
}
