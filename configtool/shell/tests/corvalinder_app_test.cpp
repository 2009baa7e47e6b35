// The program started through its own entry function, against the simulated card.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "configtool/controls/png_button.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/shell/corvalinder_app.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/ui/message_window.h"
#include "testsupport/scoped_environment.h"

using namespace configtool;
using namespace shelltest;

namespace {

class CCorvalinderAppTest : public ToolTest {
protected:
    // A card image with a value in every byte, its marker and protocol version, and a
    // position-table check byte that is right or wrong.
    static testsupport::SimulatedCard::Image CardImage(bool validPositionTable) {
        testsupport::SimulatedCard::Image image;
        // Fills every byte with i*7 plus the index of its 256-byte block, so blocks differ from
        // one another. For example, i=300 gives 2100+1=2101, which wraps to 53.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
        image[128] = 'R';
        image[129] = 'T';
        // These are the four bytes that the expected read "h234/4" fetches.
        image[234] = 4;
        image[235] = 2;
        image[236] = 0;
        image[237] = 0;
        // Set last, after every other byte, so the check is taken over the final image. In the
        // invalid case adding 1 always makes the byte differ, even when the check is 255 and wraps
        // to 0.
        image[kPositionTableCheckByte] = static_cast<uint8_t>(PositionTableCheck(image.data()) + (validPositionTable ? 0 : 1));
        return image;
    }

    // Runs the program; checks is called on the main dialog once it shows, which then closes.
    int RunProgram(std::function<void(CCorvalinderDlg*)> checks) {
        // The callback is registered before CorvalinderMain starts, because that call blocks in
        // its message loop. Posting WM_CLOSE after the checks lets the loop end so the entry
        // function can return its status.
        WhenShown<CCorvalinderDlg>([checks](CCorvalinderDlg* dialog) {
            checks(dialog);
            platform::PostMessage(dialog->Handle(), platform::WM_CLOSE);
        });
        // argv needs non-const char*, which a string literal cannot bind to, so the name lives in
        // a static array. The list ends with nullptr after the argc entries.
        static char name[] = "corvalinder";
        static char* argv[] = {name, nullptr};
        return CorvalinderMain(1, argv);
    }

    // The requests the card took: command letters, with the area of 'h' reads.
    std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        for (const auto& frame : card_.Frames()) {
            std::string request(1, static_cast<char>(frame[6]));
            // Only 'h' frames carry an area. A frame too short to hold one is recorded by its
            // letter alone.
            if (frame[6] == 'h' && frame.size() >= 11) {
                // The start is 12 bits: frame[7] and the high nibble of frame[8]. The length is
                // the next 12 bits plus one. For "h1024/256" the bytes are 0x40, 0x00, 0xFF: start
                // (0x40<<4)|0 = 1024, length 0xFF+1 = 256.
                const int start = (frame[7] << 4) | (frame[8] >> 4);
                const int length = (((frame[8] & 0x0F) << 8) | frame[9]) + 1;
                request += std::to_string(start) + "/" + std::to_string(length);
            }
            requests.push_back(request);
        }
        return requests;
    }
};

TEST_F(CCorvalinderAppTest, StartsOverTcpAndSerialReadsTheWholeImageAndShowsHome) {
    struct Case {
        bool tcp;
        bool validPositionTable;
    };
    // Covers both transports with both check-byte states. The image is reset and the logs cleared
    // on each pass, so Requests sees only this run.
    for (const Case c : {Case{true, true}, Case{false, false}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.tcp ? "TCP" : "serial") + (c.validPositionTable ? ", valid" : ", invalid"));
        const auto image = CardImage(c.validPositionTable);
        card_.SetWorkingImage(image);
        card_.ClearLogs();
        // Mode 1 is TCP with the card's port; mode 0 is serial with the COM number StartSerialCard
        // returns.
        if (c.tcp)
            WriteSettings(1, "COM1", StartTcpCard());
        else
            WriteSettings(0, "COM" + std::to_string(StartSerialCard(7)), 8055);

        bool checked = false;
        const int status = RunProgram([&](CCorvalinderDlg* dialog) {
            checked = true;
            SaveShot(dialog, std::string("home_") + (c.tcp ? "tcp" : "serial"));
            EXPECT_EQ(dialog->m_ConfigImage, image);
            EXPECT_EQ(dialog->m_bPositionTableValid, c.validPositionTable ? 1 : 0);
            EXPECT_EQ(dialog->m_nCurrentTab, 0);
            EXPECT_EQ(dialog->StatusText(), "Get system configure parameters successfully !");
            const int tabs[] = {IDC_TAB_HOME, IDC_TAB_BASIC, IDC_TAB_ADVANCED};
            // Each tab is 220 wide and the three sit edge to edge from x=32: 32, 252, 472.
            const int left[] = {32, 252, 472};
            for (int i = 0; i < 3; ++i) {
                CPngButton* tab = dialog->SkinButton(tabs[i]);
                ASSERT_NE(tab, nullptr);
                EXPECT_TRUE(tab->isVisible());
                EXPECT_EQ(tab->geometry(), QRect(left[i], 39, 220, 64));
                EXPECT_EQ(tab->m_bPressed, i == 0);
            }
            // The record was unpacked from the image the wizard read.
            ConfigRecord expected{};
            UnpackSystemConfigureParam(image.data(), &expected);
            EXPECT_EQ(dialog->m_Config.param.SignWidth, expected.param.SignWidth);
            EXPECT_EQ(dialog->m_Config.param.SamplingPosX, expected.param.SamplingPosX);
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(checked);
        // The firmware version, the protocol version, the base block and the seven areas.
        const std::vector<std::string> requests = Requests();
        const std::vector<std::string> reads = {"h234/4", "d",         "h1024/256", "h1280/256", "h1536/512",
                                                "h2048/512", "h2560/512", "h3072/512", "h3584/512"};
        // The guard keeps the size_t index below from wrapping. Only the final nine requests and
        // the 'Q' just before them are checked.
        ASSERT_GE(requests.size(), reads.size() + 1);
        EXPECT_EQ(requests[requests.size() - reads.size() - 1], "Q");
        EXPECT_EQ(std::vector<std::string>(requests.end() - static_cast<long>(reads.size()), requests.end()), reads);
    }
}

TEST_F(CCorvalinderAppTest, ShutdownWritesTheConnectionSettingsBack) {
    const uint16_t port = StartTcpCard();
    WriteSettings(1, "COM3", port, 57600, 1);
    // The address set on the dialog is what the shutdown must write back as addr.
    ASSERT_EQ(RunProgram([](CCorvalinderDlg* dialog) { dialog->m_nCardAddress = 1; }), 0);

    const std::string output = data_ / "settings.txt";
    // Python's configparser reads the settings file back. interpolation=None keeps '%' literal,
    // and a missing section or key raises, so the command exits non-zero.
    const std::string command = "/usr/bin/python3 -c \"import configparser, sys\n"
                                "p = configparser.ConfigParser(interpolation=None)\n"
                                "p.read(sys.argv[1])\n"
                                "c = p['CommunicationSet']\n"
                                "print(c['mode'], c['addr'], c['com'], c['baud'], c['ip'], c['port'])\n"
                                "print(p['ModuleSelection']['param'].split(',')[1], p['PixelSpacing']['param'])\n"
                                "\" '" + SettingsPath() + "' > '" + output + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadText(output);
    // Only the first line, the CommunicationSet values, is compared. If there is no newline, find
    // returns npos and the whole text is used.
    EXPECT_EQ(text.substr(0, text.find('\n')), "1 1 COM3 57600 127.0.0.1 " + std::to_string(port));
}

TEST_F(CCorvalinderAppTest, WithoutTheRegisteredControlItSaysSoAndEnds) {
    // A registry in which nothing is registered.
    TempDir empty;
    // Points the registry at an empty directory for this test only; the scoped object restores the
    // variable afterwards.
    testsupport::ScopedEnvironment unregistered("LEDSUITE_REGISTRY_DIR", empty.Path());
    script_.AnswerMessageBox(platform::IDOK);
    bool wizardShown = false;
    // Rejecting the wizard if it ever shows keeps the test from hanging, and the flag records the
    // failure.
    WhenShown<CDlg_Init>([&](CDlg_Init* wizard) {
        wizardShown = true;
        wizard->reject();
    }, 2000);
    static char name[] = "corvalinder";
    static char* argv[] = {name, nullptr};
    EXPECT_EQ(CorvalinderMain(1, argv), 1);
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(script_.MessageBoxes()[0].text,
              "Control Corvalinder unregistered, please register Corvalinder before running !");
    EXPECT_EQ(script_.MessageBoxes()[0].caption, "Control unregistred");
    EXPECT_FALSE(wizardShown);
    // The card took no frame at all.
    EXPECT_TRUE(card_.Frames().empty());
}

}  // namespace
