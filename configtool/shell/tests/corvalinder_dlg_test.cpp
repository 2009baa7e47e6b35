// The main dialog over the simulated card: BIN import and export on the worker thread,
// the connection edits, the tabs, the language switch, the idle pass and its messages.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>

#include "configtool/controls/png_button.h"
#include "configtool/core/builtin_language.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/tests/page_pictures.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/about_dlg.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/custom_dlg.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/core/tests/locking_process.h"
#include "platform/core/tests/other_user.h"
#include "platform/io/serial_port_names.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_window.h"

using namespace configtool;
using namespace shelltest;
using pagestest::HasBlueText;
using platform::FindControl;

namespace {

// The main dialog with a LAN link to the test's card in place of the start-up wizard.
class TestMainDialog : public CCorvalinderDlg {
public:
    TestMainDialog(ToolFolders folders, uint16_t port) : CCorvalinderDlg(std::move(folders)), port_(port) {}

    int RunStartupWizard() override {
        if (abortNextWizard) {
            // As the wizard's Abort and close do.
            m_wndCardControl.StopCom();
            m_wndCardControl.UnsetIPAddress();
            return platform::IDCANCEL;
        }
        m_nCommMode = 1;
        m_strIpAddress = "127.0.0.1";
        m_nIpPort = port_;
        m_wndCardControl.SetIPAddress(m_strIpAddress, static_cast<int16_t>(port_));
        return platform::IDOK;
    }

    bool abortNextWizard = false;

private:
    uint16_t port_;
};

// Pages that count what the main dialog asks of them.
class CountingPages : public ToolPages {
public:
    explicit CountingPages(MainDialogState& state) : state_(state) {}
    QWidget* CreateBasicPage(QWidget* mainDialog) override { return new QWidget(mainDialog); }
    QWidget* CreateAdvancedPage(QWidget* mainDialog) override { return new QWidget(mainDialog); }
    std::optional<QRect> BasicSignRect() const override { return std::nullopt; }
    void LoadFromConfig() override { ++loads; }
    bool SaveToConfig() override {
        ++saves;
        if (onSave) onSave();
        state_.m_Config.param.SignWidth = 640;  // what the page shows
        return true;
    }
    void OnBasicTabShown() override { ++basicShown; }
    void OnAdvancedTabShown() override {}
    void SendPendingChange() override { ++pendingSends; }
    void ApplyLanguage(int) override {}

    static inline int loads, saves, basicShown, pendingSends;
    static inline std::function<void()> onSave;  // may throw, as a page that fails does

private:
    MainDialogState& state_;
};

class CCorvalinderDlgTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    // Runs the dialog; body acts on it once it shows, then it closes.
    void Run(std::function<void(TestMainDialog&)> body) {
        TestMainDialog dialog(Folders(), port_);
        RunShown(dialog, body);
    }
    void AnswerFile(const std::string& path) { script_.AnswerFileDialog({true, {path}, 1}); }
    int CountRequests(std::initializer_list<char> commands) {
        int count = 0;
        for (const auto& frame : card_.Frames())
            for (char c : commands) count += frame[6] == c;
        return count;
    }
    static ConfigMemoryImage Pattern(uint8_t seed) {
        ConfigMemoryImage image;
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + seed + i / 512);
        image[128] = 'R';
        image[129] = 'T';
        return image;
    }

    uint16_t port_ = 0;
};

TEST_F(CCorvalinderDlgTest, ImportedBinFilesGoToTheCardWhole) {
    Run([&](TestMainDialog& dialog) {
        SaveShot(&dialog, "main_before_import");
        // 1,024 bytes: the extended area goes to the card as zeros.
        const ConfigMemoryImage full = Pattern(3);
        WriteText(data_ / "base.bin", std::string(full.begin(), full.begin() + 1024));
        AnswerFile(data_ / "base.bin");
        dialog.OnImportBin();
        EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
        ConfigMemoryImage expected{};
        std::copy(full.begin(), full.begin() + 1024, expected.begin());
        EXPECT_EQ(card_.WorkingImage(), expected);
        EXPECT_EQ(dialog.m_ConfigImage, expected);
        EXPECT_EQ(dialog.m_bBusy, 0);

        // 4,096 bytes: the card's working image equals the file. The file names another
        // protocol version than the first one gave the card, which the user accepts.
        const ConfigMemoryImage other = Pattern(9);
        ASSERT_EQ(WriteConfigBinFile(data_ / "full.bin", other), "");
        AnswerFile(data_ / "full.bin");
        script_.AnswerMessageBox(platform::IDYES);
        dialog.OnImportBin();
        EXPECT_EQ(script_.MessageBoxes().size(), 1u);
        EXPECT_EQ(card_.WorkingImage(), other);
        EXPECT_EQ(dialog.m_ConfigImage, other);
        EXPECT_TRUE(std::equal(dialog.m_PreservedImageBytes.begin(), dialog.m_PreservedImageBytes.end(),
                               other.begin() + 1152));
        ConfigRecord record{};
        UnpackSystemConfigureParam(other.data(), &record);
        EXPECT_EQ(dialog.m_Config.param.SignWidth, record.param.SignWidth);
        EXPECT_EQ(dialog.m_nProtocolVersion[0], record.param.ProtocolVersionNumber[0]);
    });
}

// The file imported is the one checked and confirmed, read once: a file of the same size put
// in its place while the question about its protocol version is open is not what is sent.
TEST_F(CCorvalinderDlgTest, AnImportSendsTheBytesTheUserConfirmed) {
    class ReplacedWhileAsked : public platform::DialogScript {
    public:
        std::function<void()> meanwhile;
        int OnMessageBox(const platform::MessageBoxRequest& request) override {
            if (meanwhile) meanwhile();
            return DialogScript::OnMessageBox(request);
        }
    } script;
    Run([&](TestMainDialog& dialog) {
        ConfigMemoryImage confirmed = Pattern(9);
        std::fill_n(confirmed.begin() + 234, 4, uint8_t{9});  // a protocol version the card does not use
        ConfigMemoryImage replacement = Pattern(11);
        std::fill_n(replacement.begin() + 234, 4, uint8_t{0});
        ASSERT_EQ(WriteConfigBinFile(data_ / "in.bin", confirmed), "");
        dialog.m_nProtocolVersion = {4, 2, 0, 0};  // as a read of the card gave it
        script.meanwhile = [&] { ASSERT_EQ(WriteConfigBinFile(data_ / "in.bin", replacement), ""); };
        script.AnswerFileDialog({true, {data_ / "in.bin"}, 1});
        script.AnswerMessageBox(platform::IDYES);
        dialog.OnImportBin();
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
        EXPECT_EQ(card_.WorkingImage(), confirmed);
        EXPECT_EQ(dialog.m_ConfigImage, confirmed);
    });
}

TEST_F(CCorvalinderDlgTest, ShortMissingOrCancelledImportsSendNothing) {
    Run([&](TestMainDialog& dialog) {
        const ConfigMemoryImage before = dialog.m_ConfigImage;
        WriteText(data_ / "short.bin", std::string(1023, '\x11'));
        card_.ClearLogs();
        const std::string invalid = "Invalid Bin configure file, please check and try again! ";
        for (const auto& [path, why] :
             {std::pair{data_ / "short.bin", "\"" + data_ / "short.bin" +
                                                 "\" holds 1023 bytes; a BIN parameter file holds 1024 or 4096."},
              std::pair{data_ / "missing.bin",
                        "Cannot open file \"" + data_ / "missing.bin" + "\". No such file or directory"}}) {
            AnswerFile(path);
            dialog.OnImportBin();
            EXPECT_EQ(dialog.StatusText(), invalid + why);
        }
        script_.AnswerFileDialog({false, {}, 1});
        dialog.OnImportBin();
        EXPECT_EQ(CountRequests({'A', 'f', 'B'}), 0);
        EXPECT_EQ(dialog.m_ConfigImage, before);
        ASSERT_EQ(script_.FileDialogs().size(), 3u);
        EXPECT_EQ(script_.FileDialogs()[0].filter, "Bin Files (*.bin)|*.bin||");
        EXPECT_EQ(script_.FileDialogs()[0].defaultExtension, "bin");

        // A card operation that runs keeps the import out.
        dialog.m_bBusy = 1;
        AnswerFile(data_ / "short.bin");
        dialog.OnImportBin();
        EXPECT_EQ(dialog.StatusText(), "LED and computer is communicating, please wait and retry...");
        EXPECT_EQ(dialog.m_bBusy, 1);
        dialog.m_bBusy = 0;
    });
}

// Only a base block (1,024 bytes) or a whole image (4,096) is imported: a file of any other
// size, such as the first 1,500 bytes of an export, is refused naming its size before the
// worker starts, and the card keeps every byte (its gamma and mapping tables among them).
TEST_F(CCorvalinderDlgTest, ABinFileOfAnotherSizeIsRefusedNamingItAndNothingIsSent) {
    Run([&](TestMainDialog& dialog) {
        const ConfigMemoryImage exported = Pattern(4);
        card_.SetWorkingImage(Pattern(7));
        card_.SetStoredImage(Pattern(7));
        const ConfigMemoryImage tool = dialog.m_ConfigImage;
        for (const size_t size : {size_t{0}, size_t{1}, size_t{1023}, size_t{1025}, size_t{1500}, size_t{3072},
                                  size_t{4095}, size_t{4097}, size_t{8192}}) {
            SCOPED_TRACE(size);
            const std::string path = data_ / ("cut" + std::to_string(size) + ".bin");
            WriteResizedImage(path, exported, size, '\x5A');
            card_.ClearLogs();
            AnswerFile(path);
            dialog.OnImportBin();
            EXPECT_EQ(dialog.StatusText(), "Invalid Bin configure file, please check and try again! \"" + path +
                                               "\" holds " + std::to_string(size) +
                                               " bytes; a BIN parameter file holds 1024 or 4096.");
            EXPECT_TRUE(card_.Frames().empty());
            EXPECT_EQ(card_.WorkingImage(), Pattern(7));
            EXPECT_EQ(card_.StoredImage(), Pattern(7));
            EXPECT_EQ(dialog.m_ConfigImage, tool);
            EXPECT_EQ(dialog.m_bBusy, 0);
        }
        EXPECT_TRUE(script_.MessageBoxes().empty()) << "a refused file asks nothing";
        SaveShot(&dialog, "main_import_cut_file");
    });
}

// The worker serves one file job at a time: an export or import asked for while another
// runs is refused with the busy text, not taken and then dropped when the first one ends.
TEST_F(CCorvalinderDlgTest, AFileJobAskedForWhileAnotherRunsIsRefused) {
    const std::string busy = "LED and computer is communicating, please wait and retry...";
    Run([&](TestMainDialog& dialog) {
        const ConfigMemoryImage image = Pattern(5);
        ASSERT_EQ(WriteConfigBinFile(data_ / "in.bin", image), "");
        for (const char* name : {"in.bin", "out.bin", "again.bin"}) AnswerFile(data_ / name);
        // SaveBinFile and OpenBinFile while the import waits for the card's answer.
        card_.Faults().delayMs = 300;
        std::vector<std::string> refused;
        card_.ClearLogs();
        QTimer meanwhile;
        pagestest::WhilePeerWaits(meanwhile, card_.Faults(), [&] { return !card_.Frames().empty(); }, [&] {
            dialog.OnExportBin();
            refused.push_back(dialog.StatusText());
            dialog.OnImportBin();
            refused.push_back(dialog.StatusText());
        });
        dialog.OnImportBin();
        card_.Faults().delayMs = 0;
        EXPECT_EQ(refused, (std::vector<std::string>{busy, busy}));
        EXPECT_EQ(dialog.StatusText(), "Import BIN configure parameters successfully!");
        EXPECT_EQ(card_.WorkingImage(), image);
        EXPECT_EQ(dialog.m_ConfigImage, image);
        EXPECT_FALSE(std::filesystem::exists(data_ / "out.bin"));
        EXPECT_EQ(dialog.m_bBusy, 0);

        // An import asked for while an export runs (the worker stopped, so that the export
        // stays where it is).
        dialog.StopWorker();
        card_.ClearLogs();
        dialog.m_nWorkerState = 2;
        AnswerFile(data_ / "in.bin");
        dialog.OnImportBin();
        EXPECT_EQ(dialog.StatusText(), busy);
        EXPECT_EQ(dialog.m_nWorkerState, 2);
        EXPECT_EQ(dialog.m_bBusy, 0);
        EXPECT_TRUE(card_.Frames().empty());
        dialog.m_nWorkerState = 0;
    });
}

// Reads a few fields of an exported file at their places in the card image.
struct ImageWalker {
    explicit ImageWalker(const std::string& bytes) : b(bytes) {}
    uint8_t At(size_t i) const { return static_cast<uint8_t>(b.at(i)); }
    int SignWidth() const { return ((At(0) << 4) | (At(1) >> 4)) + 1; }  // 12 bits, stored minus 1
    int SamplingPosX() const { return (At(7) << 8) | At(8); }
    bool PositionTableChecks() const {
        int sum = 0;
        for (size_t i = 3072; i < 3368; ++i) sum += At(i);
        return static_cast<uint8_t>(sum) == At(3368);
    }
    const std::string& b;
};

TEST_F(CCorvalinderDlgTest, AnExportWritesThePagesValuesAsTheImage) {
    RegisterToolParts({[](MainDialogState& state) { return std::make_unique<CountingPages>(state); }, nullptr});
    Run([&](TestMainDialog& dialog) {
        dialog.m_Config.param.SamplingPosX = 333;
        for (size_t i = 0; i < kPreservedImageSize; ++i) dialog.m_PreservedImageBytes[i] = static_cast<uint8_t>(i + 1);
        AnswerFile(data_ / "export.bin");
        dialog.OnExportBin();
        EXPECT_EQ(dialog.StatusText(), "Export BIN configure parameters successfully!");
        const std::string written = ReadText(data_ / "export.bin");
        ASSERT_EQ(written.size(), 4096u);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), dialog.m_ConfigImage.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
        const ImageWalker walker(written);
        EXPECT_EQ(walker.SignWidth(), 640);
        EXPECT_EQ(walker.SamplingPosX(), 333);
        EXPECT_TRUE(walker.PositionTableChecks());
        EXPECT_EQ(walker.At(1152), 1);
        EXPECT_EQ(walker.At(1247), 96);

        // A file that cannot be made says so, naming it and why.
        AnswerFile(data_ / "no/such/folder/export.bin");
        dialog.OnExportBin();
        EXPECT_EQ(dialog.StatusText(), "Export BIN configure parameters failed because of create file error! "
                                       "Cannot write file \"" +
                                           data_ / "no/such/folder/export.bin" + "\". No such file or directory");
    });
}

// An export that an exception ends (here the pages failing to store their values) leaves no
// "please wait" in the status line, and the next export works.
TEST_F(CCorvalinderDlgTest, AnExportThatAnExceptionEndsLeavesNoPleaseWait) {
    RegisterToolParts({[](MainDialogState& state) { return std::make_unique<CountingPages>(state); }, nullptr});
    Run([&](TestMainDialog& dialog) {
        CountingPages::onSave = [] { throw platform::Exception("The pages cannot be read."); };
        AnswerFile(data_ / "export.bin");
        EXPECT_THROW(dialog.OnExportBin(), platform::Exception);
        CountingPages::onSave = nullptr;
        EXPECT_EQ(dialog.StatusText(), "Export BIN configure parameters stopped with an error.");
        AnswerFile(data_ / "export.bin");
        dialog.OnExportBin();
        EXPECT_EQ(dialog.StatusText(), "Export BIN configure parameters successfully!");
        EXPECT_EQ(ReadText(data_ / "export.bin").size(), 4096u);
    });
}

// An export that cannot be written names the file and the system's reason, whatever lies at
// the path, and leaves what lies there as it was.
TEST_F(CCorvalinderDlgTest, AnExportThatCannotBeWrittenNamesTheFileAndWhy) {
    namespace fs = std::filesystem;
    Run([&](TestMainDialog& dialog) {
        ASSERT_EQ(::mkfifo((data_ / "fifo.bin").c_str(), 0600), 0);
        fs::create_directories(data_ / "folder.bin");
        fs::create_directories(data_ / "locked");
        WriteText(data_ / "locked/kept.bin", "kept");
        fs::permissions(data_ / "locked", fs::perms(0500));
        struct Case {
            std::string path;
            std::string why;
        };
        std::vector<Case> cases = {
            {"/dev/full", "Not a regular file (a device)"},
            {data_ / "fifo.bin", "Not a regular file (a FIFO)"},
            {data_ / "folder.bin", "Is a directory"},
            {data_ / "no/such/folder/out.bin", "No such file or directory"},
        };
        if (::geteuid() != 0) cases.push_back({data_ / "locked/kept.bin", "Permission denied"});  // binds no root
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            AnswerFile(c.path);
            dialog.OnExportBin();
            EXPECT_EQ(dialog.StatusText(), "Export BIN configure parameters failed because of create file error! "
                                           "Cannot write file \"" + c.path + "\". " + c.why);
        }
        EXPECT_TRUE(fs::is_fifo(data_ / "fifo.bin"));
        EXPECT_TRUE(fs::is_empty(data_ / "folder.bin"));
        EXPECT_EQ(ReadText(data_ / "locked/kept.bin"), "kept");
        fs::permissions(data_ / "locked", fs::perms(0700));
    });
}

// The frame menu's Export BIN onto a link: a link to a file exports into the file, which
// keeps its permissions, and the link stays; a link to a device is refused and said so.
TEST_F(CCorvalinderDlgTest, AnExportOntoALinkWritesItsTargetAndADeviceIsRefused) {
    namespace fs = std::filesystem;
    Run([&](TestMainDialog& dialog) {
        const auto exportTo = [&](const std::string& path) {
            AnswerFile(path);
            platform::SendMessage(dialog.Handle(), platform::WM_COMMAND, ID_MENU_SAVE_BIN, 0);
            return dialog.StatusText();
        };
        fs::create_directories(data_ / "real");
        WriteText(data_ / "real/target.bin", "old bytes");
        fs::permissions(data_ / "real/target.bin", fs::perms(0640));
        fs::create_symlink("real/target.bin", data_ / "link.bin");
        EXPECT_EQ(exportTo(data_ / "link.bin"), "Export BIN configure parameters successfully!");
        EXPECT_EQ(fs::read_symlink(data_ / "link.bin"), "real/target.bin");
        const std::string written = ReadText(data_ / "real/target.bin");
        ASSERT_EQ(written.size(), 4096u);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), dialog.m_ConfigImage.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
        EXPECT_EQ(fs::status(data_ / "real/target.bin").permissions(), fs::perms(0640));

        const auto files = [&] {
            std::vector<fs::path> paths;
            for (const auto& entry : fs::recursive_directory_iterator(data_.Path())) paths.push_back(entry.path());
            std::sort(paths.begin(), paths.end());
            return paths;
        };
        fs::create_symlink("/dev/full", data_ / "full.bin");
        const std::vector<fs::path> before = files();
        EXPECT_EQ(exportTo(data_ / "full.bin"), "Export BIN configure parameters failed because of create file error! "
                                                "Cannot write file \"" + data_ / "full.bin" +
                                                    "\" (a link to \"/dev/full\"). Not a regular file (a device)");
        EXPECT_EQ(fs::read_symlink(data_ / "full.bin"), "/dev/full");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
        EXPECT_EQ(files(), before);
        SaveShot(&dialog, "main_export_onto_device");
    });
}

TEST_F(CCorvalinderDlgTest, ConnectionEditsKeepTheirValuesInRange) {
    Run([&](TestMainDialog& dialog) {
        auto* address = qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_ADDRESS_EDIT));
        auto* port = qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_IP_PORT_EDIT));
        struct Case {
            QLineEdit* edit;
            const char* typed;
            const char* shown;
            int stored;
            int TestMainDialog::*member;
        };
        const Case cases[] = {
            {address, "0", "1", 1, &TestMainDialog::m_nCardAddress},
            {address, "17", "16", 16, &TestMainDialog::m_nCardAddress},
            {address, "", "1", 1, &TestMainDialog::m_nCardAddress},
            {address, "9", "9", 9, &TestMainDialog::m_nCardAddress},
            {port, "70000", "65535", 65535, &TestMainDialog::m_nIpPort},
            {port, "0", "8055", 8055, &TestMainDialog::m_nIpPort},
            {port, "", "8055", 8055, &TestMainDialog::m_nIpPort},
            {port, "5005", "5005", 5005, &TestMainDialog::m_nIpPort},
        };
        for (const Case& c : cases) {
            c.edit->setText(c.typed);
            EXPECT_EQ(c.edit->text(), c.shown) << c.typed;
            EXPECT_EQ(dialog.*(c.member), c.stored) << c.typed;
        }
        EXPECT_EQ(address->maxLength(), 3);
    });
}

TEST_F(CCorvalinderDlgTest, TheEditsOfTheOtherModeLookDisabled) {
    Run([&](TestMainDialog& dialog) {
        auto* address = qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_ADDRESS_EDIT));
        auto* host = qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_HOST_EDIT));
        auto* hostLabel = FindControl(&dialog, 1009);
        const QColor edit = ToQColor(0xFFFADC), face = ToQColor(dialog.m_crBackground);
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            dialog.m_nCommMode = mode;
            dialog.UpdateConnectionModeControls();
            ASSERT_EQ(host->isEnabled(), mode == 1);
            SaveShot(&dialog, mode == 0 ? "main_serial" : "main_lan");
            const QImage hostPicture = host->grab().toImage();
            const QPoint ground(host->width() - 4, host->height() / 2);
            EXPECT_EQ(hostPicture.pixelColor(ground), mode == 1 ? edit : face);
            EXPECT_EQ(HasBlueText(hostPicture), mode == 1);
            EXPECT_EQ(HasBlueText(hostLabel->grab().toImage()), mode == 1);
            // The card address serves both modes.
            const QImage addressPicture = address->grab().toImage();
            EXPECT_EQ(addressPicture.pixelColor(address->width() - 4, address->height() / 2), edit);
            EXPECT_TRUE(HasBlueText(addressPicture));
        }
    });
}

TEST_F(CCorvalinderDlgTest, TabsSwitchTheViewButNotInModeTwo) {
    RegisterToolParts({[](MainDialogState& state) { return std::make_unique<CountingPages>(state); }, nullptr});
    CountingPages::basicShown = 0;
    Run([&](TestMainDialog& dialog) {
        dialog.m_nCommMode = 2;
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        EXPECT_EQ(dialog.m_nCurrentTab, 0);
        EXPECT_TRUE(FindControl(&dialog, 1002)->isVisible());

        dialog.m_nCommMode = 1;
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        EXPECT_EQ(dialog.m_nCurrentTab, 1);
        EXPECT_EQ(CountingPages::basicShown, 1);
        EXPECT_TRUE(dialog.SkinButton(IDC_TAB_BASIC)->m_bPressed);
        EXPECT_FALSE(dialog.SkinButton(IDC_TAB_HOME)->m_bPressed);
        for (int id : {1000, 1002, 1010, 1012})
            EXPECT_FALSE(FindControl(&dialog, id)->isVisible()) << id;
        EXPECT_FALSE(dialog.SkinButton(IDC_CHANGE_CARD)->isVisible());
        SaveShot(&dialog, "main_basic");

        dialog.OnPngButtonDown(IDC_TAB_HOME);
        EXPECT_EQ(dialog.m_nCurrentTab, 0);
        EXPECT_TRUE(FindControl(&dialog, 1010)->isVisible());
        EXPECT_TRUE(FindControl(&dialog, 1010)->isEnabled());   // LAN mode: the host edit
        EXPECT_FALSE(FindControl(&dialog, 1000)->isEnabled());  // and not the port combo
        EXPECT_FALSE(FindControl(&dialog, 1013)->isVisible());  // hints hidden
        EXPECT_FALSE(FindControl(&dialog, 1346)->isVisible());
    });
}

TEST_F(CCorvalinderDlgTest, TheLanguageSwitchShowsTheSameTextsInTheNewLanguage) {
    std::filesystem::create_directories(Folders().DataLanguageFolder());
    WriteText(Folders().DataLanguageFolder() + "deutsch.ini",
              "[Setting]\r\nLanguage=Deutsch\r\n[Dialog String]\r\nIDD102_3001=GRUNDLAGEN\r\n"
              "IDD102_1001=Kartenadresse:\r\n[String Table]\r\nIDS_STRINGTABLE_203=Corvalinder DE\r\n"
              "IDS_STRINGTABLE_212=Parameter gelesen\r\n");
    Run([&](TestMainDialog& dialog) {
        dialog.SetStatusString(212);
        auto* combo = qobject_cast<QComboBox*>(FindControl(&dialog, IDC_LANGUAGE_COMBO));
        ASSERT_GE(combo->findText("Deutsch"), 0);
        EXPECT_EQ(combo->currentText(), "English");
        combo->setCurrentIndex(combo->findText("Deutsch"));
        dialog.OnLanguageChange();
        EXPECT_EQ(dialog.StatusText(), "Parameter gelesen");
        EXPECT_EQ(dialog.SkinButton(IDC_TAB_BASIC)->m_strCaption, "GRUNDLAGEN");
        EXPECT_EQ(dialog.SkinButton(IDC_TAB_ADVANCED)->m_strCaption, "ADVANCED");
        EXPECT_EQ(platform::GetControlText(FindControl(&dialog, 1001)), "Kartenadresse:");
        EXPECT_EQ(dialog.windowTitle(), "Corvalinder DE");
        EXPECT_EQ(dialog.m_strCaption, "Corvalinder DE");  // the frame's caption too
        SaveShot(&dialog, "main_deutsch");
    });
    EXPECT_NE(ReadText(Folders().LanguageSettingPath()).find("Language=Deutsch"), std::string::npos);
}

// The chosen language's file deleted while the tool runs: at the next tab press the tool
// falls back to English, and the language list and the status line say so too.
TEST_F(CCorvalinderDlgTest, AChosenLanguageFileDeletedFallsBackToEnglishEverywhere) {
    std::filesystem::create_directories(Folders().DataLanguageFolder());
    const std::string deutsch = Folders().DataLanguageFolder() + "deutsch.ini";
    WriteText(deutsch, "[Setting]\r\nLanguage=Deutsch\r\n[Dialog String]\r\nIDD102_3001=GRUNDLAGEN\r\n"
                       "[String Table]\r\nIDS_STRINGTABLE_212=Parameter gelesen\r\n");
    Run([&](TestMainDialog& dialog) {
        auto* combo = qobject_cast<QComboBox*>(FindControl(&dialog, IDC_LANGUAGE_COMBO));
        combo->setCurrentIndex(combo->findText("Deutsch"));
        dialog.OnLanguageChange();
        dialog.SetStatusString(212);
        ASSERT_EQ(dialog.StatusText(), "Parameter gelesen");

        std::filesystem::remove(deutsch);
        dialog.OnPngButtonDown(dialog.m_nCurrentTab == 1 ? IDC_TAB_HOME : IDC_TAB_BASIC);
        EXPECT_EQ(dialog.SkinButton(IDC_TAB_BASIC)->m_strCaption, "BASIC");
        EXPECT_EQ(combo->currentText(), "English");
        EXPECT_LT(combo->findText("Deutsch"), 0);
        EXPECT_EQ(dialog.StatusText(), dialog.m_language.GetStringTableText(212));
        EXPECT_NE(dialog.StatusText(), "Parameter gelesen");
    });
    EXPECT_EQ(script_.MessageBoxes().size(), 0u);
    EXPECT_NE(ReadText(Folders().LanguageSettingPath()).find("Language=English"), std::string::npos);
}

// A user's own file where the built-in English file is written is kept under another name,
// and the user is told where.
TEST_F(CCorvalinderDlgTest, AUsersFileAtTheBuiltInLanguageFilesPlaceIsKeptAndTheUserTold) {
    std::filesystem::create_directories(Folders().DataLanguageFolder());
    const std::string builtIn = Folders().DataLanguageFolder() + "Corvalin_eng.ini";
    const std::string mine = "[Setting]\r\nLanguage=Mine\r\n[String Table]\r\nIDS_STRINGTABLE_212=Read, mine\r\n";
    WriteText(builtIn, mine);
    WriteText(Folders().LanguageSettingPath(), "[Setting]\r\nLanguage=Klingon\r\n");
    script_.AnswerMessageBox(platform::IDOK);
    Run([&](TestMainDialog& dialog) {
        auto* combo = qobject_cast<QComboBox*>(FindControl(&dialog, IDC_LANGUAGE_COMBO));
        EXPECT_EQ(combo->currentText(), "English");
        EXPECT_GE(combo->findText("Mine"), 0);
    });
    const std::string kept = Folders().DataLanguageFolder() + "Corvalin_eng.kept.ini";
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_NE(script_.MessageBoxes()[0].text.find(kept), std::string::npos) << script_.MessageBoxes()[0].text;
    EXPECT_EQ(ReadText(kept), mine);
    EXPECT_EQ(ReadText(builtIn), BuiltInLanguageFile());
}

// Settings that cannot be written at exit (the settings folder's path taken by a regular
// file, as a read-only folder would refuse them): the user is told that the changed card
// address is lost, and the old file stays whole.
TEST_F(CCorvalinderDlgTest, SettingsThatCannotBeSavedAtExitAreToldAndTheOldFileKept) {
    const std::string folder = Folders().data.substr(0, Folders().data.size() - 1);
    const std::string away = folder + ".away";
    script_.AnswerMessageBox(platform::IDOK);
    Run([&](TestMainDialog& dialog) {
        qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_ADDRESS_EDIT))->setText("9");
        ASSERT_EQ(dialog.m_nCardAddress, 9);
        std::filesystem::rename(folder, away);
        WriteText(folder, "not a folder");
    });
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_NE(script_.MessageBoxes()[0].text.find("could not be saved"), std::string::npos);
    EXPECT_NE(script_.MessageBoxes()[0].text.find("card address"), std::string::npos);
    EXPECT_NE(ReadText(away + "/paramset.ini").find("addr=1"), std::string::npos);
}

// Settings another program keeps locked at exit: the warning names the file and says it is in
// use by another program, and the file stays as it was.
TEST_F(CCorvalinderDlgTest, SettingsLockedByAnotherProgramAtExitAreToldInUse) {
    const std::string path = Folders().data + "paramset.ini";
    script_.AnswerMessageBox(platform::IDOK);
    std::unique_ptr<LockingProcess> holder;
    std::string before;
    Run([&](TestMainDialog& dialog) {
        qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_ADDRESS_EDIT))->setText("9");
        before = ReadText(path);
        holder = std::make_unique<LockingProcess>(path);
        ASSERT_TRUE(holder->Held());
    });
    holder.reset();
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    const std::string& text = script_.MessageBoxes()[0].text;
    EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
    EXPECT_NE(text.find("Cannot write file \"" + path + "\". It is in use by another program."), std::string::npos)
        << text;
    EXPECT_EQ(ReadText(path), before);
}

// The data folder another user made in advance in a shared folder, with a link of theirs to a
// file of the user's where the settings go: the user is told once, as the tool starts, naming
// the folder and its owner; the tool runs with its own texts and default settings, writes
// nothing through the link, and says nothing more when it ends.
TEST_F(CCorvalinderDlgTest, ADataFolderAnotherUserMadeIsToldOnceAndNothingIsWrittenThroughIt) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can make another user's folder";
    ::chmod(data_.Path().c_str(), 0755);
    const std::string shared = data_ / "shared", secret = data_ / "secret.ini";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteText(secret, "private\r\n");
    const ToolFolders folders{CORVALINDER_PROGRAM_DIR, shared + "/Corvalinder/"};
    ASSERT_EQ(::mkdir(folders.data.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folders.data.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folders.data.c_str(), kOtherUser, kOtherGroup), 0);
    std::filesystem::create_symlink(secret, folders.SettingsPath());
    ASSERT_EQ(::lchown(folders.SettingsPath().c_str(), kOtherUser, kOtherGroup), 0);
    script_.AnswerMessageBox(platform::IDOK);
    TestMainDialog dialog(folders, port_);
    RunShown<TestMainDialog>(dialog, [&](TestMainDialog& shown) { EXPECT_EQ(shown.m_nCardAddress, 1); });
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    const std::string& text = script_.MessageBoxes()[0].text;
    EXPECT_NE(text.find("\"" + shared + "/Corvalinder"), std::string::npos) << text;
    EXPECT_NE(text.find("belongs to another user (nobody)"), std::string::npos) << text;
    EXPECT_EQ(ReadText(secret), "private\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.data), {}), 1)
        << "made something in the other user's folder";
}

TEST_F(CCorvalinderDlgTest, APendingChangeIsSentByTheIdlePassOnceTheCardIsFree) {
    RegisterToolParts({[](MainDialogState& state) { return std::make_unique<CountingPages>(state); }, nullptr});
    CountingPages::pendingSends = 0;
    Run([&](TestMainDialog& dialog) {
        dialog.m_bBusy = 1;
        dialog.m_bSendPending = 1;
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(CountingPages::pendingSends, 0);
        EXPECT_EQ(dialog.m_bSendPending, 1);
        EXPECT_EQ(dialog.m_bExplicitSend, 1);

        dialog.m_bBusy = 0;
        EXPECT_TRUE(PumpUntil([] { return CountingPages::pendingSends == 1; }, 30000));
        EXPECT_EQ(dialog.m_bSendPending, 0);
        EXPECT_EQ(dialog.m_bBusy, 0);
    });
}

TEST_F(CCorvalinderDlgTest, TheDepictWorkersRequestsRunOnTheCardControl) {
    Run([&](TestMainDialog& dialog) {
        // From another thread, as the depict-table worker sends them.
        platform::LRESULT result = -1;
        std::thread worker([&] { result = platform::SendMessage(dialog.Handle(), WM_REQ_SETUP_WIZARD, 5); });
        PumpUntil([&] { return result != -1; }, 30000);
        worker.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(card_.LastWizardBytes(), (std::vector<uint8_t>{4, 5, 0}));
    });
}

TEST_F(CCorvalinderDlgTest, PortsAreListedByNumberAndTheFrameMenuOpensAbout) {
    {
        platform::Registry registry(platform::RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
        registry.WriteString("COM10", "/dev/null");
        registry.WriteString("COM2", "/dev/null");
        registry.WriteString("COM100", "/dev/null");
    }
    Run([&](TestMainDialog& dialog) {
        auto* ports = qobject_cast<QComboBox*>(FindControl(&dialog, IDC_PORT_COMBO));
        EXPECT_LT(ports->findText("COM2"), ports->findText("COM10"));
        EXPECT_LT(ports->findText("COM100"), 0);

        // The frame's menu button opens the menu; About opens the About box.
        bool aboutShown = false;
        WhenShown<QMenu>([](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (action->text() == "About") action->trigger();
            menu->close();
        });
        WhenShown<CAboutDlg>([&](CAboutDlg* about) {
            aboutShown = true;
            SaveShot(about, "about");
            about->accept();
        });
        dialog.update();
        PumpUntil([&] { return !dialog.m_rcButton[0].IsEmpty(); }, 30000);
        const platform::Rect menu = dialog.m_rcButton[0];
        platform::SendMessage(dialog.Handle(), platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(menu.left + 3, 10));
        platform::SendMessage(dialog.Handle(), platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(menu.left + 3, 10));
        EXPECT_TRUE(PumpUntil([&] { return aboutShown; }, 30000));
    });
}

}  // namespace

TEST_F(CCorvalinderDlgTest, AnAbortedCardChangeLeavesTheLanLinkWorking) {
    Run([&](TestMainDialog& dialog) {
        uint8_t version[4] = {};
        ASSERT_EQ(dialog.m_wndCardControl.GetCommProtocolVersion(dialog.m_nCardAddress, version, 4), 1);
        dialog.abortNextWizard = true;
        dialog.OnPngButtonClick(IDC_CHANGE_CARD);
        EXPECT_EQ(dialog.m_nCommMode, 1);
        EXPECT_EQ(dialog.m_wndCardControl.GetCommProtocolVersion(dialog.m_nCardAddress, version, 4), 1);
    });
}
