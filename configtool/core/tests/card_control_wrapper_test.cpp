// The card control wrapper against the registered control library and the simulated card,
// over a pseudo-terminal and over loopback TCP.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "configtool/core/card_control_wrapper.h"
#include "configtool/core/tests/card_control_fixture.h"

using namespace configtool;
using Bytes = std::vector<uint8_t>;
using Image = testsupport::SimulatedCard::Image;

namespace {

Image RandomImage(unsigned seed) {
    std::mt19937 random(seed);
    Image image;
    for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
    return image;
}

class CDCorvalinderST_MQ04Test : public cfgtest::CardControlFixture {
protected:
    void TearDown() override {
        control_.Destroy();
        CardControlFixture::TearDown();
    }

    CDCorvalinderST_MQ04 control_;
};

enum class Link { Serial, Tcp };

class CDCorvalinderST_MQ04OverBoth : public CDCorvalinderST_MQ04Test, public ::testing::WithParamInterface<Link> {
protected:
    void SetUp() override {
        CDCorvalinderST_MQ04Test::SetUp();
        ASSERT_TRUE(control_.Create());
        if (GetParam() == Link::Serial)
            ASSERT_EQ(control_.StartCom(static_cast<int16_t>(StartSerialCard()), 115200), 1);
        else
            ASSERT_EQ(control_.SetIPAddress("127.0.0.1", static_cast<int16_t>(StartTcpCard())), 1);
        card_.ClearLogs();
    }
};

TEST_P(CDCorvalinderST_MQ04OverBoth, WholeImageReadEqualsTheCards) {
    const Image stored = RandomImage(1);
    card_.SetStoredImage(stored);
    Bytes image(4096 + 16, 0xA5);
    uint16_t count = 0;
    EXPECT_EQ(control_.ReadSystemConfigureParamExtra(1, 0, 4096, image.data(), &count), 1);
    EXPECT_EQ(count, 4096);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), image.begin()));
    EXPECT_EQ(image[4096], 0xA5);
}

TEST_P(CDCorvalinderST_MQ04OverBoth, AreaWriteChangesExactlyThatArea) {
    const Image before = RandomImage(2);
    card_.SetWorkingImage(before);
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(~before[1500 + i]);
    EXPECT_EQ(control_.SetSystemConfigureParamExtra(1, 1500, 100, data.data()), 0);
    const Image after = card_.WorkingImage();
    for (int i = 0; i < 4096; ++i) {
        const uint8_t expected = i >= 1500 && i < 1600 ? data[static_cast<size_t>(i - 1500)] : before[i];
        ASSERT_EQ(after[i], expected) << i;
    }

    // The other writes of the tool land too.
    EXPECT_EQ(control_.SetSystemConfigureParam(1, data.data(), 100), 0);
    EXPECT_EQ(card_.WorkingImage()[99], data[99]);
    EXPECT_EQ(control_.SaveSystemConfigureParam(1), 0);
    EXPECT_EQ(card_.StoredImage(), card_.WorkingImage());
    const uint8_t version[4] = {4, 2, 2, 0};
    EXPECT_EQ(control_.SetCommProtocolVersion(1, version, 4), 0);
    uint8_t readBack[4] = {};
    EXPECT_EQ(control_.GetCommProtocolVersion(1, readBack, 4), 1);
    EXPECT_EQ(Bytes(readBack, readBack + 4), Bytes(version, version + 4));
}

// Replies that only the card's frame bounds never run past the caller's buffer.
TEST_P(CDCorvalinderST_MQ04OverBoth, FrameBoundedReadsStopAtTheCallersSize) {
    const std::string firmware = "PLD15MCU13 " + std::string(2000, 'f');
    card_.SetFirmwareVersion(firmware);
    Bytes buffer(1024 + 8, 0xA5);
    uint16_t count = 0;
    EXPECT_EQ(control_.ReadFirmwareVersion(1, buffer.data(), 1024, &count), 1);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 1024), firmware.substr(0, 1024));
    EXPECT_EQ(buffer[1024], 0xA5);

    card_.SetFirmwareVersion("PLD15MCU13");
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(control_.ReadFirmwareVersion(1, buffer.data(), 1024, &count), 1);
    EXPECT_EQ(count, 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "PLD15MCU13");

    // The card's gamma reply is 512 bytes.
    Image working = RandomImage(3);
    working[128] = 'R';  // the marker of a valid parameter block
    working[129] = 'T';
    card_.SetWorkingImage(working);
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    EXPECT_EQ(control_.ReadGammaCorrection(1, buffer.data(), 300, &count), 1);
    EXPECT_EQ(count, 300);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 300, working.begin() + 1536));
    EXPECT_EQ(buffer[300], 0xA5);

    Bytes image(4096, 0);
    EXPECT_EQ(control_.ReadMemSystemConfigureParam(1, image.data(), image.size()), 1);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, working.begin()));
    EXPECT_EQ(image[1024], 0);
}

TEST_P(CDCorvalinderST_MQ04OverBoth, PageSendingIsAFailureAndNoException) {
    // The control does not declare the page method, and asking sends nothing.
    EXPECT_FALSE(control_.OffersSendPageData());
    EXPECT_TRUE(card_.Frames().empty());
    const uint8_t page[256] = {};
    EXPECT_EQ(control_.SendPageData(1, 0, page, 256, 0), CDCorvalinderST_MQ04::kCallFailed);
    EXPECT_EQ(control_.LastCallResult(), platform::com::DISP_E_MEMBERNOTFOUND);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(control_.HardwareReset(1), 0);  // the control goes on answering
    EXPECT_EQ(control_.LastCallResult(), platform::com::S_OK);
    EXPECT_EQ(card_.Frames().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, CDCorvalinderST_MQ04OverBoth, ::testing::Values(Link::Serial, Link::Tcp),
                         [](const auto& info) { return info.param == Link::Serial ? "Serial" : "Tcp"; });

TEST_F(CDCorvalinderST_MQ04Test, CallsOnAClosedLinkGetNoChannel) {
    ASSERT_TRUE(control_.Create());
    uint8_t buffer[1024] = {};
    uint16_t count = 0;
    EXPECT_EQ(control_.SetSystemConfigureParam(1, buffer, 512), -6);
    EXPECT_EQ(control_.ReadSystemConfigureParamExtra(1, 0, 16, buffer, &count), -6);
    EXPECT_EQ(control_.ReadFirmwareVersion(1, buffer, sizeof buffer, &count), -6);
    EXPECT_EQ(control_.SaveToScanningBoard(1), -6);
    EXPECT_EQ(control_.StartCom(9, 115200), 0);  // COM9 leads nowhere
    control_.StopCom();
    EXPECT_EQ(control_.UnsetIPAddress(), 1);
}

// The card on the network that names the card's lock is the one the TCP channel was set
// for: none before, after a refused host, after UnsetIPAddress or once a port opens.
TEST_F(CDCorvalinderST_MQ04Test, TheLanCardIsTheOneTheChannelWasSetFor) {
    ASSERT_TRUE(control_.Create());
    EXPECT_EQ(control_.LanHost(), "");
    EXPECT_EQ(control_.LanPort(), 0);
    EXPECT_EQ(control_.SetIPAddress("Card.Example", 8056), 1);
    EXPECT_EQ(control_.LanHost(), "Card.Example");
    EXPECT_EQ(control_.LanPort(), 8056);
    EXPECT_EQ(control_.SetIPAddress(std::string(40, 'h'), 8057), 0);  // longer than the control takes
    EXPECT_EQ(control_.LanHost(), "");
    EXPECT_EQ(control_.SetIPAddress("127.0.0.1", 0), 0);
    EXPECT_EQ(control_.LanPort(), 0);
    EXPECT_EQ(control_.SetIPAddress("127.0.0.1", 8058), 1);
    EXPECT_EQ(control_.UnsetIPAddress(), 1);
    EXPECT_EQ(control_.LanHost(), "");
    EXPECT_EQ(control_.SetIPAddress("127.0.0.1", 8058), 1);
    control_.StartCom(9, 115200);
    EXPECT_EQ(control_.LanHost(), "");
    EXPECT_EQ(control_.LanPort(), 0);
}

TEST_F(CDCorvalinderST_MQ04Test, UnregisteredControlFailsCleanly) {
    ASSERT_EQ(platform::com::CallServerExport(LibraryPath(), platform::com::kDllUnregisterServer), platform::com::S_OK);
    EXPECT_FALSE(control_.Create());
    EXPECT_FALSE(control_.IsCreated());
    EXPECT_EQ(control_.LastCallResult(), platform::com::REGDB_E_CLASSNOTREG);
    uint8_t buffer[16] = {};
    EXPECT_EQ(control_.StartCom(1, 115200), 0);
    EXPECT_EQ(control_.SetIPAddress("127.0.0.1", 8055), 0);
    EXPECT_EQ(control_.ReadFirmwareVersion(1, buffer, sizeof buffer), CDCorvalinderST_MQ04::kCallFailed);
    EXPECT_EQ(control_.SetSystemConfigureParamExtra(1, 0, 16, buffer), CDCorvalinderST_MQ04::kCallFailed);
    control_.StopCom();
    control_.ResetSerialCmdTimeout();
}

// While a call waits for the card, the control serves the application's events; a call
// made from one of them meets the busy control, and the first call still completes.
TEST_F(CDCorvalinderST_MQ04Test, CallFromAnEventServedDuringAWaitIsBusy) {
    int argc = 1;
    char name[] = "cfg_core_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ASSERT_TRUE(control_.Create());
    ASSERT_EQ(control_.SetIPAddress("127.0.0.1", static_cast<int16_t>(StartTcpCard())), 1);
    card_.SetStoredImage(RandomImage(4));
    card_.Faults().delayMs = 200;
    // The card answers once the call below was served (however late a loaded machine serves it).
    card_.Faults().holdReplies = true;

    int16_t nested = 1;
    bool served = false;
    const uint8_t data[4] = {1, 2, 3, 4};
    QMetaObject::invokeMethod(
        &application,
        [&] {
            served = true;
            nested = control_.SetSystemConfigureParamExtra(1, 0, 4, data);
            card_.Faults().holdReplies = false;
        },
        Qt::QueuedConnection);
    Bytes image(4096);
    uint16_t count = 0;
    EXPECT_EQ(control_.ReadSystemConfigureParamExtra(1, 0, 4096, image.data(), &count), 1);
    EXPECT_TRUE(served);
    EXPECT_EQ(nested, -7);
    EXPECT_EQ(count, 4096);
    const Image stored = card_.StoredImage();
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), image.begin()));
    EXPECT_EQ(card_.Frames().size(), 1u);  // the busy call sent nothing

    // A call from another thread waits without serving the application's events.
    served = false;
    QMetaObject::invokeMethod(&application, [&] { served = true; }, Qt::QueuedConnection);
    int16_t status = 0;
    std::thread([&] { status = control_.ReadSystemConfigureParamExtra(1, 0, 16, image.data(), &count); }).join();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(served);
    QCoreApplication::processEvents();
    EXPECT_TRUE(served);
}

}  // namespace
