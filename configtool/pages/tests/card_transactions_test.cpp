// The card transactions of the settings pages: against the simulated card through the real
// card control (TCP and serial), and against a recording control for the page file and
// the link bracket.

#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <functional>
#include <numeric>

#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/base_block_write.h"
#include "configtool/pages/card_transactions.h"
#include "configtool/pages/tests/pages_test_support.h"

using namespace configtool;
using namespace pagestest;

namespace {

// The pages around the transactions: what they were asked to do, and a Send To LED button.
class CountingOwner : public TransactionOwner {
public:
    void ReloadPages() override { ++reloads; }
    bool StorePagesForSend() override {
        ++stores;
        if (onStore) onStore();
        return true;
    }
    void StorePagesAfterFlash() override { ++flashStores; }
    QWidget* Button(CardButton button) const override {
        return button == CardButton::SendToLed ? const_cast<QPushButton*>(&sendButton) : nullptr;
    }

    std::function<void()> onStore;  // what happens while the pages are stored for a send
    int reloads = 0;
    int stores = 0;
    int flashStores = 0;
    QPushButton sendButton;
};

// An image with a value in every byte, the parameter marker, protocol version 4.2.1 and a
// right or wrong position-table check byte.
testsupport::SimulatedCard::Image CardImage(bool validPositionTable, uint8_t seed = 0) {
    testsupport::SimulatedCard::Image image;
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + seed + i / 256);
    image[128] = 'R';
    image[129] = 'T';
    image[234] = 4;
    image[235] = 2;
    image[236] = 1;
    image[237] = 0;
    image[kPositionTableCheckByte] =
        static_cast<uint8_t>(PositionTableCheck(image.data()) + (validPositionTable ? 0 : 1));
    return image;
}

class CardTransactionsTest : public CardTest {
protected:
    CardTransactions& Basic() { return basic_.emplace(*state_, owner_, CardTransactions::Kind::BasicTwin); }
    CardTransactions& Container() { return container_.emplace(*state_, owner_, CardTransactions::Kind::Container); }

    // The extended areas and the protocol version the card took, in order.
    std::vector<CardRequest> Writes() const {
        std::vector<CardRequest> writes;
        for (const CardRequest& request : CardRequests(card_))
            if (request.command == 'f') writes.push_back(request);
        return writes;
    }

    // Whether the status line showed string id at some time.
    bool Showed(int id) const {
        return std::find(state_->statuses.begin(), state_->statuses.end(), state_->Text(id)) != state_->statuses.end();
    }

    CountingOwner owner_;
    std::optional<CardTransactions> basic_;
    std::optional<CardTransactions> container_;
};

TEST_F(CardTransactionsTest, ReadTakesTheWholeImageOverTcpAndSerial) {
    struct Case {
        bool serial;
        bool validPositionTable;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.serial ? "serial" : "TCP");
        const auto image = CardImage(c.validPositionTable, c.serial ? 5 : 0);
        card_.SetStoredImage(image);
        card_.ClearLogs();
        if (c.serial)
            ConnectSerial();
        else
            ConnectTcp();
        state_->m_bDeviceConnected = 1;
        owner_.reloads = 0;

        Basic().OnReadFromLed();
        EXPECT_EQ(state_->Status(), state_->Text(212));
        EXPECT_EQ(state_->m_ConfigImage, image);
        EXPECT_EQ(state_->m_bPositionTableValid, c.validPositionTable ? 1 : 0);
        EXPECT_EQ(state_->m_nProtocolVersion, (std::array<uint8_t, 4>{4, 2, 1, 0}));
        EXPECT_TRUE(std::equal(state_->m_PreservedImageBytes.begin(), state_->m_PreservedImageBytes.end(),
                               image.begin() + 1152));
        ConfigRecord record{};
        UnpackSystemConfigureParam(image.data(), &record);
        EXPECT_EQ(state_->m_Config.param.SignWidth, record.param.SignWidth);
        EXPECT_EQ(state_->m_Config.param.SamplingPosX, record.param.SamplingPosX);
        // The pages reload even when the position table fails its check.
        EXPECT_EQ(owner_.reloads, 1);
        EXPECT_EQ(state_->m_bConfigRead, 1);
        EXPECT_EQ(state_->m_bBusy, 0);
        EXPECT_EQ(state_->m_bDeviceConnected, 1);
        EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'g', 0, 4096}}));
    }
}

TEST_F(CardTransactionsTest, AReadThatGetsNoAnswerChangesNothing) {
    ConnectSerial();
    state_->m_wndCardControl.SetSerialCmdTimeout(1);
    card_.Faults().silence = true;
    const ConfigMemoryImage before = CardImage(true, 9);
    state_->m_ConfigImage = before;
    state_->m_Config.param.SignWidth = 77;
    state_->m_nProtocolVersion = {1, 2, 3, 4};
    state_->m_bPositionTableValid = 0;
    state_->m_PreservedImageBytes.fill(0x5A);
    state_->m_bDeviceConnected = 1;

    Container().ReadFromLed();
    EXPECT_EQ(state_->Status(), state_->Text(213));
    EXPECT_EQ(state_->m_bDeviceConnected, 1);  // only the basic page's read says so

    Basic().ReadFromLed();
    EXPECT_EQ(state_->Status(), state_->Text(213));
    EXPECT_EQ(state_->m_bDeviceConnected, 0);
    EXPECT_EQ(state_->m_ConfigImage, before);
    EXPECT_EQ(state_->m_Config.param.SignWidth, 77);
    EXPECT_EQ(state_->m_nProtocolVersion, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(state_->m_bPositionTableValid, 0);
    EXPECT_EQ(state_->m_PreservedImageBytes[0], 0x5A);
    EXPECT_EQ(owner_.reloads, 0);
    EXPECT_EQ(state_->m_bConfigRead, 0);
    state_->m_wndCardControl.ResetSerialCmdTimeout();
}

// While the pages hold another card's parameters, no change reaches the card (neither the
// change pattern nor the dialogs' immediate base-block write), and Send To LED (of either
// owner) writes only what they hold of the connected card: nothing after a change of target,
// the base block after a parameter file initialised the card and its areas could not be read,
// saying why. A read that succeeds lets everything through again.
TEST_F(CardTransactionsTest, WhileThePagesAreAnotherCardsNoneOfItsBytesIsSent) {
    struct Case {
        const char* name;
        int pages;  // m_bPagesOfOtherCard
        const char* text;
        std::vector<CardRequest> sent;  // by Send To LED
    };
    const Case cases[] = {
        {"target changed", 1, MainDialogState::kPagesOfOtherCard, {}},
        {"base block from a file", MainDialogState::kBaseBlockOfCard, MainDialogState::kAreasOfOtherCard,
         {{'f', 0, 512}, {'f', 512, 512}}},
    };
    for (const Case& c : cases) {
        for (const bool basic : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (basic ? ", basic page" : ", container"));
            ConnectTcp();
            CardTransactions& t = basic ? Basic() : Container();
            const std::string notSent = std::string(MainDialogState::kChangeNotSent) + c.text;
            state_->m_bPagesOfOtherCard = c.pages;
            state_->m_nUnsentChanges = MainDialogState::kUnsentBasicPage | MainDialogState::kUnsentAdvancedPages;
            card_.ClearLogs();
            t.OnControlChanged();
            EXPECT_EQ(state_->Status(), notSent);
            WriteBaseBlockNow(*state_);
            EXPECT_EQ(state_->Status(), notSent);
            EXPECT_TRUE(card_.Frames().empty());
            EXPECT_EQ(state_->m_bBusy, 0);

            t.OnSendToLed();
            EXPECT_EQ(Writes(), c.sent);
            EXPECT_EQ(state_->Status(), c.sent.empty() ? notSent : state_->Text(215) + " " + c.text);
            // What the pages held of the areas was not sent: closing still asks.
            EXPECT_EQ(state_->m_nUnsentChanges,
                      MainDialogState::kUnsentBasicPage | MainDialogState::kUnsentAdvancedPages);

            t.OnReadFromLed();
            EXPECT_EQ(state_->m_bPagesOfOtherCard, 0);
            card_.ClearLogs();
            t.OnControlChanged();
            EXPECT_EQ(state_->Status(), state_->Text(535));
            EXPECT_EQ(Writes().size(), 10u);
        }
    }
}

// The user moves the link to another card while a Send To LED of the base block starts: the
// send goes on to the card it was pressed for, and its status says what it decided there (the
// areas were not sent), not what the pages are for the card the user moved to.
TEST_F(CardTransactionsTest, ASendWhoseTargetChangesMeanwhileSaysWhyItSentWhatItSent) {
    ConnectTcp();
    state_->m_bPagesOfOtherCard = MainDialogState::kBaseBlockOfCard;
    owner_.onStore = [&] { state_->MarkTargetChanged(); };
    card_.ClearLogs();
    Container().OnSendToLed();
    owner_.onStore = nullptr;
    EXPECT_EQ(Writes(), (std::vector<CardRequest>{{'f', 0, 512}, {'f', 512, 512}}));
    EXPECT_EQ(state_->Status(), state_->Text(215) + " " + MainDialogState::kAreasOfOtherCard);
}

TEST_F(CardTransactionsTest, SendToLedWritesTheBaseBlockThenTheExtendedAreasInOrder) {
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "valid position table" : "invalid position table");
        ConnectTcp();
        card_.SetWorkingImage({});
        card_.ClearLogs();
        state_->m_ConfigImage = CardImage(true, 3);
        UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &state_->m_Config);
        state_->m_Config.param.SignWidth = 640;
        state_->m_Config.param.SamplingPosY = 1234;
        state_->m_bPositionTableValid = valid ? 1 : 0;
        state_->m_nProtocolVersion = {4, 2, 2, 0};
        for (size_t i = 0; i < kPreservedImageSize; ++i) state_->m_PreservedImageBytes[i] = static_cast<uint8_t>(200 - i);
        owner_.stores = 0;

        Container().OnSendToLed();
        EXPECT_EQ(owner_.stores, 1);
        EXPECT_EQ(state_->Status(), state_->Text(535));
        EXPECT_TRUE(Showed(215));

        std::vector<CardRequest> expected = {{'f', 0, 512}, {'f', 512, 512}, {'f', 1280, 256}, {'f', 1024, 256},
                                             {'f', 1536, 512}};
        if (valid) expected.insert(expected.end(), {{'f', 2048, 512}, {'f', 2560, 512}});
        expected.insert(expected.end(), {{'f', 3072, 512}, {'f', 3584, 512}, {'f', 234, 4}});
        EXPECT_EQ(Writes(), expected);

        // The card's working bytes are the packed record, the preserved bytes as they were and
        // the protocol version of the state (written last).
        ConfigMemoryImage packed = state_->m_ConfigImage;
        std::copy(state_->m_nProtocolVersion.begin(), state_->m_nProtocolVersion.end(), packed.begin() + 234);
        const auto working = card_.WorkingImage();
        EXPECT_TRUE(std::equal(working.begin(), working.begin() + 1024, packed.begin()));
        ConfigRecord record{};
        UnpackSystemConfigureParam(working.data(), &record);
        EXPECT_EQ(record.param.SignWidth, 640);
        EXPECT_EQ(record.param.SamplingPosY, 1234);
        EXPECT_EQ(working[1152], 200);
        EXPECT_EQ(working[1247], 200 - 95);
        EXPECT_EQ(working[236], 2);
        EXPECT_EQ(std::all_of(working.begin() + 2048, working.begin() + 3072, [](uint8_t b) { return b == 0; }), !valid);
        EXPECT_EQ(state_->m_bBusy, 0);
        EXPECT_TRUE(owner_.sendButton.isEnabled());
    }
}

// Cancel Communication from the menu while a request of a change waits for the card: the
// change sends nothing more, and the status line reports the send that lost its blocks.
TEST_F(CardTransactionsTest, CancelDuringAChangeReportsTheSendThatLostItsBlocks) {
    struct Case {
        const char* name;
        bool silent;
        int delayMs;
        size_t cancelAtFrame;  // cancelled while the card holds the answer to this frame
        std::vector<CardRequest> writes;
        int status;
    };
    const Case cases[] = {
        {"base send, silent card", true, 0, 1, {{'f', 0, 512}}, 216},
        {"base send, delayed reply", false, 500, 1, {{'f', 0, 512}}, 216},
        {"extended send, delayed reply", false, 300, 3, {{'f', 0, 512}, {'f', 512, 512}, {'f', 1280, 256}}, 536},
    };
    ConnectTcp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_.ClearLogs();
        card_.Faults().silence = c.silent;
        card_.Faults().delayMs = c.delayMs;
        state_->statuses.clear();
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (card_.Frames().size() < c.cancelAtFrame) return;
            cancel.stop();
            EXPECT_FALSE(owner_.sendButton.isEnabled());
            state_->m_bCancelRequested = 1;
            state_->m_wndCardControl.CancelCommunication(state_->m_nCardAddress);
        });
        cancel.start(5);
        Container().OnSendToLed();
        card_.Faults().Reset();

        EXPECT_EQ(Writes(), c.writes);
        EXPECT_EQ(state_->Status(), state_->Text(c.status) + " " + CardTransactions::kCancelledChangeMayBeOnCard);
        EXPECT_FALSE(Showed(535));
        EXPECT_EQ(state_->m_bCancelRequested, 0);
        EXPECT_EQ(state_->m_bBusy, 0);
    }
}

// A card that does not act on a request (no answer in its three tries) stops the change
// there: the user waits out one request, not the ten of a change, and the status line says
// the parameters were not set even though the card would have taken what follows.
TEST_F(CardTransactionsTest, ARequestWithoutAnAnswerEndsTheChange) {
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial, a card that ignores the first block" : "TCP, a link that drops every request");
        if (serial) {
            ConnectSerial();
            state_->m_wndCardControl.SetSerialCmdTimeout(1);
            card_.ignoreFrames = 3;
        } else {
            ConnectTcp();
            card_.Tcp()->SetCloseOnAccept(true);
        }
        const auto before = CardImage(true, 7);
        card_.SetWorkingImage(before);
        card_.ClearLogs();
        state_->statuses.clear();
        state_->m_ConfigImage = CardImage(true, 8);
        UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &state_->m_Config);
        state_->m_bDeviceConnected = 1;

        Basic().OnControlChanged();
        if (serial) {
            state_->m_wndCardControl.ResetSerialCmdTimeout();
            // The first block's three tries, and nothing after them.
            EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>(3, {'f', 0, 512})));
        } else {
            card_.Tcp()->SetCloseOnAccept(false);
            EXPECT_EQ(card_.Tcp()->AcceptedCount(), 3);
        }
        EXPECT_EQ(card_.WorkingImage(), before);
        EXPECT_EQ(state_->Status(), state_->Text(216));
        EXPECT_FALSE(Showed(534));
        EXPECT_EQ(state_->m_bDeviceConnected, 0);
        EXPECT_EQ(state_->m_bBusy, 0);
    }
}

// A card that answers, if only to refuse, is sent the whole change as before; the status
// line ends with the first refusal's text, not with the extended send's own.
TEST_F(CardTransactionsTest, ACardThatRefusesIsSentTheWholeChangeAndTheFirstFailureIsReported) {
    ConnectSerial();
    state_->m_wndCardControl.SetSerialCmdTimeout(1);
    card_.replyTypeOverride = 'R';
    card_.ClearLogs();
    Container().OnSendToLed();
    card_.replyTypeOverride = 0;
    state_->m_wndCardControl.ResetSerialCmdTimeout();
    std::vector<CardRequest> writes = Writes();
    writes.erase(std::unique(writes.begin(), writes.end()), writes.end());  // each frame went three times
    EXPECT_EQ(writes, (std::vector<CardRequest>{{'f', 0, 512},
                                                {'f', 512, 512},
                                                {'f', 1280, 256},
                                                {'f', 1024, 256},
                                                {'f', 1536, 512},
                                                {'f', 2048, 512},
                                                {'f', 2560, 512},
                                                {'f', 3072, 512},
                                                {'f', 3584, 512},
                                                {'f', 234, 4}}));
    EXPECT_TRUE(Showed(536));
    EXPECT_EQ(state_->Status(), state_->Text(216));
}

// A serial card that refuses a block once and takes it at the next try has taken every block:
// the change is reported as set, and the card holds what the tool sent.
TEST_F(CardTransactionsTest, ABlockTheCardTakesOnItsSecondTryCountsAsWritten) {
    ConnectSerial();
    card_.SetWorkingImage({});
    card_.ClearLogs();
    state_->m_ConfigImage = CardImage(true, 6);
    UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &state_->m_Config);
    state_->m_Config.param.SignWidth = 320;
    state_->m_bPositionTableValid = 1;
    state_->m_nProtocolVersion = {4, 2, 1, 0};
    std::copy_n(state_->m_ConfigImage.begin() + 1152, kPreservedImageSize, state_->m_PreservedImageBytes.begin());
    card_.refuseFrames = 1;

    Container().OnSendToLed();
    EXPECT_TRUE(Showed(215));
    EXPECT_FALSE(Showed(216));
    EXPECT_EQ(state_->Status(), state_->Text(535));
    EXPECT_EQ(Writes(), (std::vector<CardRequest>{{'f', 0, 512},
                                                  {'f', 0, 512},
                                                  {'f', 512, 512},
                                                  {'f', 1280, 256},
                                                  {'f', 1024, 256},
                                                  {'f', 1536, 512},
                                                  {'f', 2048, 512},
                                                  {'f', 2560, 512},
                                                  {'f', 3072, 512},
                                                  {'f', 3584, 512},
                                                  {'f', 234, 4}}));
    // Every byte the tool holds reached the card, the protocol version written last.
    ConfigMemoryImage sent = state_->m_ConfigImage;
    std::copy(state_->m_nProtocolVersion.begin(), state_->m_nProtocolVersion.end(), sent.begin() + 234);
    EXPECT_EQ(card_.WorkingImage(), sent);
    ConfigRecord record{};
    UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
    EXPECT_EQ(record.param.SignWidth, 320);
}

TEST_F(CardTransactionsTest, FlashResetAndScanningBoardsReachTheCard) {
    ConnectSerial();
    card_.SetStoredImage({});
    card_.SetWorkingImage(CardImage(true, 1));
    card_.ClearLogs();
    Basic().OnSaveToFlash();
    EXPECT_EQ(state_->Status(), state_->Text(218));
    EXPECT_EQ(card_.StoredImage(), card_.WorkingImage());
    EXPECT_EQ(owner_.flashStores, 1);
    // A reset is followed by a read of the image the card now runs.
    Basic().OnHardwareReset();
    EXPECT_EQ(state_->Status(), state_->Text(476));
    EXPECT_EQ(owner_.reloads, 1);
    Basic().OnSaveToScanningBoard();
    EXPECT_EQ(state_->Status(), state_->Text(491));
    std::string commands;
    for (const CardRequest& request : CardRequests(card_)) commands += request.command;
    EXPECT_EQ(commands, "Bagb");
    EXPECT_EQ(state_->m_bBusy, 0);
}

// What each transaction reports when the card refuses, and whether the connection is
// then marked as lost.
TEST_F(CardTransactionsTest, RefusalsReportFailureAndTheBasicTwinMarksTheConnectionLost) {
    RecordingControl* control = AttachRecordingControl(*state_);
    for (DispId id : {9, 30, 33, 35, 36}) control->results[id] = -1;
    struct Case {
        const char* name;
        bool basic;
        std::function<void(CardTransactions&)> run;
        int status;
        int connectedAfter;
    };
    const Case cases[] = {
        {"container read", false, [](CardTransactions& t) { t.ReadFromLed(); }, 213, 1},
        {"basic read", true, [](CardTransactions& t) { t.ReadFromLed(); }, 213, 0},
        {"container base send", false, [](CardTransactions& t) { t.SendBaseConfig(); }, 216, 1},
        {"basic base send", true, [](CardTransactions& t) { t.SendBaseConfig(); }, 216, 0},
        {"extended send", true, [](CardTransactions& t) { t.SendExtendedConfig(); }, 536, 1},
        {"container flash", false, [](CardTransactions& t) { t.SaveToFlash(); }, 219, 1},
        {"basic flash", true, [](CardTransactions& t) { t.SaveToFlash(); }, 219, 0},
        {"hardware reset", false, [](CardTransactions& t) { t.HardwareReset(); }, 477, 0},
        {"scanning boards", false, [](CardTransactions& t) { t.SaveToScanningBoard(); }, 492, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_->m_bDeviceConnected = 1;
        c.run(c.basic ? Basic() : Container());
        EXPECT_EQ(state_->Status(), state_->Text(c.status));
        EXPECT_EQ(state_->m_bDeviceConnected, c.connectedAfter);
    }
    EXPECT_EQ(owner_.flashStores, 0);
}

// Two programs on one card, over a serial port or TCP: while another program (here a second
// tool with its own card control, in a card operation of its own) holds the port or the
// card's lock, every transaction says the port did not open or the card is in use, and sends
// nothing; the other program keeps working, and once it lets go the card is free again.
TEST_F(CardTransactionsTest, ACardAnotherProgramHoldsIsRefusedAndNothingIsSent) {
    ConnectSerial();
    const uint16_t port = card_.StartTcp();
    card_.SetStoredImage(CardImage(true, 2));
    card_.SetWorkingImage(CardImage(true, 3));
    TestState other(folder_.Path());
    ASSERT_TRUE(other.m_wndCardControl.Create());
    struct Case {
        const char* name;
        bool basic;
        std::function<void(CardTransactions&)> run;
        int connectedAfter;
    };
    const Case cases[] = {
        {"read", false, [](CardTransactions& t) { t.OnReadFromLed(); }, 1},
        {"basic read", true, [](CardTransactions& t) { t.OnReadFromLed(); }, 0},
        {"send", false, [](CardTransactions& t) { t.OnSendToLed(); }, 1},
        {"basic send", true, [](CardTransactions& t) { t.OnSendToLed(); }, 0},
        {"change", false, [](CardTransactions& t) { t.OnControlChanged(); }, 1},
        {"flash", false, [](CardTransactions& t) { t.OnSaveToFlash(); }, 1},
        {"basic flash", true, [](CardTransactions& t) { t.OnSaveToFlash(); }, 0},
        {"hardware reset", true, [](CardTransactions& t) { t.OnHardwareReset(); }, 0},
        {"scanning boards", true, [](CardTransactions& t) { t.OnSaveToScanningBoard(); }, 0},
        {"base block now", true, [this](CardTransactions&) { WriteBaseBlockNow(*state_); }, 0},
    };
    const std::string serialPort = state_->m_strComPort;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "serial" : "LAN");
        for (TestState* tool : {state_.get(), &other}) {
            tool->m_nCommMode = mode;
            tool->m_strComPort = serialPort;
            if (mode == 1) tool->m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(port));
        }
        auto holding = std::make_unique<CardOperation>(other);
        ASSERT_TRUE(TransactionLink(other, holding->Target()).Opened());
        card_.ClearLogs();
        const auto stored = card_.StoredImage();
        const auto working = card_.WorkingImage();
        const int reloads = owner_.reloads;
        const int flashStores = owner_.flashStores;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            state_->m_bDeviceConnected = 1;
            state_->statuses.clear();
            c.run(c.basic ? Basic() : Container());
            EXPECT_EQ(state_->Status(),
                      mode == 0 ? "Failed to open COM device, make sure COM exist and not being used! Nothing was "
                                  "sent to the card."
                                : "The card at 127.0.0.1:" + std::to_string(port) +
                                      " is in use by another program: nothing was sent to it.");
            EXPECT_EQ(state_->m_bDeviceConnected, c.connectedAfter);
            EXPECT_EQ(state_->m_bBusy, 0);
            EXPECT_TRUE(card_.Frames().empty());
            EXPECT_EQ(owner_.reloads, reloads);
            EXPECT_EQ(owner_.flashStores, flashStores);
        }
        EXPECT_EQ(card_.StoredImage(), stored);
        EXPECT_EQ(card_.WorkingImage(), working);
        // The program that holds the card keeps working.
        const uint8_t bytes[4] = {1, 2, 3, static_cast<uint8_t>(4 + mode)};
        EXPECT_EQ(other.m_wndCardControl.SetSystemConfigureParamExtra(other.m_nCardAddress, 2000, 4, bytes), 0);
        EXPECT_TRUE(std::equal(bytes, bytes + 4, card_.WorkingImage().begin() + 2000));
        holding.reset();
        Basic().OnSaveToFlash();
        EXPECT_EQ(state_->Status(), state_->Text(218));
    }
}

TEST_F(CardTransactionsTest, SerialTransactionsOpenAndCloseThePortLanTransactionsNever) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_strComPort = "COM12";
    state_->m_nBaudRate = 57600;
    const std::function<void(CardTransactions&)> transactions[] = {
        [](CardTransactions& t) { t.OnReadFromLed(); },  [](CardTransactions& t) { t.OnSendToLed(); },
        [](CardTransactions& t) { t.OnSaveToFlash(); },  [](CardTransactions& t) { t.OnHardwareReset(); },
        [](CardTransactions& t) { t.OnSaveToScanningBoard(); },
    };
    for (int mode : {0, 1}) {
        state_->m_nCommMode = mode;
        for (const auto& run : transactions) {
            control->calls.clear();
            run(Basic());
            const std::vector<DispId> ids = control->Ids();
            ASSERT_FALSE(ids.empty());
            if (mode == 0) {
                EXPECT_EQ(ids.front(), 14);
                EXPECT_EQ(RecordingControl::ShortArg(control->calls.front(), 0), 12);
                EXPECT_EQ(ids.back(), 15);
                // One bracket per transaction, even for the two sends of Send To LED.
                EXPECT_EQ(control->Count(14), control->Count(15));
            } else {
                EXPECT_EQ(control->Count(14) + control->Count(15), 0);
            }
        }
    }
    // The basic twin opens the link before it packs: nothing differs on the wire.
    state_->m_nCommMode = 0;
    control->calls.clear();
    Basic().SendBaseConfig();
    EXPECT_EQ(control->Ids(), (std::vector<DispId>{14, 35, 35, 15}));
}

TEST_F(CardTransactionsTest, TheBusyGuardKeepsOneTransactionAtATime) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_nCommMode = 1;
    state_->m_bBusy = 1;
    CardTransactions& t = Container();
    t.OnReadFromLed();
    t.OnSaveToFlash();
    t.OnHardwareReset();
    t.OnSaveToScanningBoard();
    state_->m_strPageFilePath = folder_ / "page.bin";
    WriteText(state_->m_strPageFilePath, std::string(10, 'x'));
    t.OnSendPage();
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(state_->m_bSendPending, 0);  // none of these is sent later
    t.OnSendToLed();
    t.OnControlChanged();
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(state_->m_bSendPending, 1);
    EXPECT_EQ(state_->m_bExplicitSend, 1);
    EXPECT_EQ(state_->m_bBusy, 1);

    // With the setting off a change writes nothing; Send To LED still does.
    state_->m_bBusy = 0;
    state_->m_bSendPending = 0;
    state_->m_bSendChangedImmediately = 0;
    t.OnControlChanged();
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(owner_.stores, 0);
    t.OnSendToLed();
    EXPECT_EQ(control->Count(35), 9);
    EXPECT_EQ(control->Count(54), 1);
    // ... and so does a page file need the setting on.
    control->calls.clear();
    t.OnSendPage();
    EXPECT_TRUE(control->calls.empty());
}

class SendPageTest : public CardTransactionsTest {
protected:
    // Sends a page file of the bytes through the container with a recording control.
    std::vector<RecordingControl::Call> SendFile(const std::string& bytes) {
        RecordingControl* control = AttachRecordingControl(*state_);
        state_->m_nCommMode = 1;
        state_->m_strPageFilePath = folder_ / "pages.bin";
        WriteText(state_->m_strPageFilePath, bytes);
        Container().OnSendPage();
        std::vector<RecordingControl::Call> pages;
        for (const auto& call : control->calls)
            if (call.id == 60) pages.push_back(call);
        return pages;
    }
    static std::string Pattern(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
        return bytes;
    }
    static int Sum(const std::string& bytes) {
        return std::accumulate(bytes.begin(), bytes.end(), 0, [](int s, char c) { return (s + static_cast<uint8_t>(c)) & 0xFF; });
    }
};

TEST_F(SendPageTest, AFileGoesOutIn256BytePagesWithTheSumOnTheLast) {
    struct Case {
        size_t size;
        std::vector<int> lengths;
    };
    for (const Case& c : {Case{512, {256, 256}}, Case{300, {256, 44}}, Case{256, {256}}, Case{1, {1}}}) {
        SCOPED_TRACE(c.size);
        const std::string bytes = Pattern(c.size);
        const auto pages = SendFile(bytes);
        ASSERT_EQ(pages.size(), c.lengths.size());
        size_t offset = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(RecordingControl::ShortArg(pages[i], 1), static_cast<int>(i));
            EXPECT_EQ(RecordingControl::ShortArg(pages[i], 3), c.lengths[i]);
            EXPECT_EQ(std::string(pages[i].data.begin(), pages[i].data.end()), bytes.substr(offset, c.lengths[i]));
            const bool last = i + 1 == pages.size();
            EXPECT_EQ(RecordingControl::ShortArg(pages[i], 4), last ? Sum(bytes) : 0);
            offset += c.lengths[i];
        }
        EXPECT_EQ(state_->Status(), "Send page(total = " + std::to_string(pages.size()) + ") data successfully!");
        EXPECT_EQ(state_->m_bBusy, 0);
        EXPECT_EQ(state_->m_bExplicitSend, 1);
    }
}

TEST_F(SendPageTest, NothingToSendIsAFailureAndARefusedPageEndsTheFile) {
    EXPECT_TRUE(SendFile("").empty());
    EXPECT_EQ(state_->Status(), "Send page[ 1 ] data ERROR, please check!");
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_strPageFilePath = folder_ / "missing.bin";
    Container().OnSendPage();
    EXPECT_EQ(control->Count(60), 0);
    // A file that cannot be read says why, naming it.
    EXPECT_EQ(state_->Status(), "Send page[ 1 ] data ERROR, please check! Cannot open file \"" +
                                    folder_ / "missing.bin" + "\". No such file or directory");

    // A file of more pages than the page index counts is refused whole.
    WriteText(folder_ / "huge.bin", "");
    std::filesystem::resize_file(folder_ / "huge.bin", 32767 * 256 + 1);
    state_->m_strPageFilePath = folder_ / "huge.bin";
    Container().OnSendPage();
    EXPECT_EQ(control->Count(60), 0);
    EXPECT_EQ(state_->Status(), "Send page[ 1 ] data ERROR, please check!");

    // The second page refused: the third is not sent.
    control->results[60] = 0;
    control->onCall = [control](DispId id) {
        if (id == 60) control->results[60] = control->Count(60) == 2 ? -1 : 0;
    };
    state_->m_strPageFilePath = folder_ / "three.bin";
    WriteText(state_->m_strPageFilePath, Pattern(700));
    Container().OnSendPage();
    EXPECT_EQ(control->Count(60), 2);
    EXPECT_EQ(state_->Status(), "Send page[ 2 ] data ERROR, please check!");
    // Sending never changes the file.
    EXPECT_EQ(ReadText(state_->m_strPageFilePath), Pattern(700));
}

TEST_F(SendPageTest, WithoutAPageMethodTheSendSaysSoOnceAndTouchesNothing) {
    // The card control as built, and a control that declares no page method in serial mode:
    // neither opens the link nor reads the file (a missing one reads as unavailable too).
    ConnectTcp();
    state_->m_strPageFilePath = folder_ / "page.bin";
    WriteText(state_->m_strPageFilePath, Pattern(300));
    card_.ClearLogs();
    Container().OnSendPage();
    EXPECT_EQ(state_->statuses, (std::vector<std::string>{"", CardTransactions::kNoPageSend}));
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(state_->m_bBusy, 0);

    RecordingControl* control = AttachRecordingControl(*state_);
    control->offersPageSend = false;
    state_->m_nCommMode = 0;
    state_->m_strComPort = "COM3";
    for (const std::string name : {"page.bin", "missing.bin"}) {
        state_->m_strPageFilePath = folder_ / name;
        Container().OnSendPage();
        EXPECT_TRUE(control->calls.empty()) << name;
        EXPECT_EQ(state_->Status(), CardTransactions::kNoPageSend) << name;
    }
    EXPECT_EQ(state_->m_bBusy, 0);
    EXPECT_EQ(state_->m_bExplicitSend, 1);
}

}  // namespace
