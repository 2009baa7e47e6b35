// The openers the program sets for the pages' buttons: each button's id opens its editor on
// the main dialog that holds the page, and the ScanningParams depict button around its editor.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "configtool/core/card_lock.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/card_transactions.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/shell/depict_table_dlg.h"
#include "configtool/shell/gamma_table_dlgs.h"
#include "configtool/shell/illumination_matrix_dlgs.h"
#include "configtool/shell/redundancy_scan_mapping_dlgs.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/table_editor_frame.h"
#include "configtool/shell/tests/table_editor_test_support.h"

using namespace configtool;
using namespace editortest;
using pagestest::CardRequest;

namespace {

constexpr int kButtons[] = {IDC_GAMMA_TABLE_RED,        IDC_GAMMA_TABLE_GREEN, IDC_GAMMA_TABLE_BLUE,
                            IDC_GAMMA_CORRECTION_TABLE, IDC_SCAN_MAPPING_TABLE, IDC_REDUNDANCY_TABLE,
                            IDC_DEPICT_MAPPING_TABLE,   IDC_UNREGULAR_MATRIX,  IDC_ILLUMINATION_TABLE};

class TableEditorOpenersTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        RegisterTableEditorOpeners();
    }
    void TearDown() override {
        for (int id : kButtons) SetTableEditorOpener(id, nullptr);
        ButtonTest::TearDown();
    }
    // The card over its serial line (the TCP channel unset) or over TCP.
    void Connect(bool serial) {
        if (!serial) {
            ConnectTcp();
            return;
        }
        host_->m_wndCardControl.UnsetIPAddress();
        ConnectSerial();
    }
    // A click on a point of the depict editor, scrolled into view first (30-pixel rows).
    static void ClickPoint(CDlgAdvanced_DepictTable& editor, int column, int row) {
        editor.OnVScroll(platform::SB_THUMBPOSITION, row * 30);
        const platform::Point p = editor.CellCentre(column, row);
        platform::SendMessage(editor.Canvas()->Handle(), platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                              platform::MAKELPARAM(p.x, p.y));
        platform::SendMessage(editor.Canvas()->Handle(), platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(p.x, p.y));
    }
};

TEST_F(TableEditorOpenersTest, EachButtonOpensItsEditorOnTheMainDialogOfItsPage) {
    struct Case {
        int button;
        const char* caption;
        bool disablesButton;
    };
    const Case cases[] = {
        {IDC_GAMMA_TABLE_RED, "Gamma correction table red", true},
        {IDC_GAMMA_TABLE_GREEN, "Gamma correction table green", true},
        {IDC_GAMMA_TABLE_BLUE, "Gamma correction table blue", true},
        {IDC_GAMMA_CORRECTION_TABLE, "Gamma Correction Table", true},
        {IDC_SCAN_MAPPING_TABLE, "Scan mapping table", true},
        {IDC_REDUNDANCY_TABLE, "Redundancy table", true},
        {IDC_DEPICT_MAPPING_TABLE, "Depict mapping table", true},
        {IDC_UNREGULAR_MATRIX, "Unregular Module Pixel Matrix", false},
        {IDC_ILLUMINATION_TABLE, "Illumination Brightness Level Table", false},
    };
    pagestest::RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    control->results[5] = 1;  // the card gamma read
    control->results[37] = 1;  // the scan mapping read
    host_->m_nCommMode = 1;
    host_->m_Config.param.DisplayUnitWidth = 7;
    host_->m_Config.param.DisplayUnitHeight = 7;
    // The page is deeper in the main dialog than its direct child.
    auto* container = new QWidget(host_.get());
    page_->setParent(container);
    for (const Case& c : cases) {
        platform::SetControlId(button_, c.button);
        shown_ = false;
        std::string caption;
        WhenEditorShows<QDialog>([&](QDialog& editor) { caption = editor.windowTitle().toStdString(); }, false);
        EXPECT_TRUE(OpenTableEditor(c.button, page_)) << c.button;
        EXPECT_TRUE(shown_) << c.button;
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(buttonWasEnabled_, !c.disablesButton) << c.button;
        EXPECT_TRUE(button_->isEnabled());
        EXPECT_EQ(host_->m_bBusy, 0) << c.button;
    }
    // A page outside any main dialog opens nothing.
    QWidget stray;
    shown_ = false;
    WhenEditorShows<QDialog>([](QDialog&) {}, false);
    EXPECT_TRUE(OpenTableEditor(IDC_GAMMA_TABLE_RED, &stray));
    shelltest::PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(shown_);
}

TEST_F(TableEditorOpenersTest, TheDepictButtonUnpacksTheImageAndPacksAndSendsTheNewPointsOnOk) {
    ConnectTcp();
    host_->m_Config.param.DisplayUnitWidth = 63;  // 16 columns: 4 column bits
    host_->m_Config.param.DisplayUnitHeight = 31;
    host_->m_Config.param.ScanType = 3;  // 8 rows: 128 points
    for (int i = 0; i < 128; ++i) host_->m_ConfigImage[1280 + i] = static_cast<uint8_t>((i % 8) << 4 | (i / 8));
    host_->m_ConfigImage[1280 + 200] = 0x5A;
    card_.SetWorkingImage(host_->m_ConfigImage);  // as a read left it
    platform::SetControlId(button_, IDC_DEPICT_MAPPING_TABLE);
    WhenEditorShows<CDlgAdvanced_DepictTable>([&](CDlgAdvanced_DepictTable& editor) {
        editor.resize(900, 420);
        EXPECT_EQ(editor.Count(), 128);
        EXPECT_EQ(editor.m_ColumnTable[9], 1);
        EXPECT_EQ(editor.m_RowTable[9], 1);
        EXPECT_EQ(editor.m_ColumnTable[127], 15);
        EXPECT_EQ(editor.m_RowTable[127], 7);
        editor.OnClear();
        for (const auto& [column, row] : {std::pair{2, 1}, {15, 7}}) {
            const platform::Point p = editor.CellCentre(column, row);
            platform::SendMessage(editor.Canvas()->Handle(), platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                                  platform::MAKELPARAM(p.x, p.y));
            platform::SendMessage(editor.Canvas()->Handle(), platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(p.x, p.y));
        }
        EXPECT_EQ(editor.Count(), 2);
    });
    EXPECT_TRUE(OpenTableEditor(IDC_DEPICT_MAPPING_TABLE, page_));
    ASSERT_TRUE(shown_);
    EXPECT_FALSE(buttonWasEnabled_);
    EXPECT_EQ(host_->m_nDepictCount, 2);
    const auto& image = host_->m_ConfigImage;
    EXPECT_EQ(image[1280], 0x12);
    EXPECT_EQ(image[1281], 0x7F);
    EXPECT_EQ(image[1282], 0xFF) << "a cleared point";
    EXPECT_EQ(image[1280 + 200], 0x5A) << "beyond the unit's points";
    const auto working = card_.WorkingImage();
    EXPECT_TRUE(std::equal(working.begin() + 1280, working.begin() + 1536, image.begin() + 1280));
    // The card left its set-up mode before its table was read again and the new one went out.
    const auto requests = pagestest::CardRequests(card_);
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[requests.size() - 3].command, '[');
    EXPECT_EQ(requests[requests.size() - 2], (CardRequest{'h', 1280, 256}));
    EXPECT_EQ(requests.back(), (CardRequest{'f', 1280, 256}));
    EXPECT_EQ(card_.LastWizardBytes(), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(host_->Status(), host_->Text(523));
    EXPECT_EQ(host_->m_bBusy, 0);

    // Cancel ends the set-up mode too, and sends nothing else.
    card_.ClearLogs();
    const auto before = host_->m_ConfigImage;
    WhenEditorShows<CDlgAdvanced_DepictTable>([](auto&) {}, false);
    OpenTableEditor(IDC_DEPICT_MAPPING_TABLE, page_);
    EXPECT_EQ(pagestest::CardRequests(card_), (std::vector<CardRequest>{{'['}}));
    EXPECT_EQ(host_->m_ConfigImage, before);
}

// The recipe: a unit of 4 x 8 cells mapped in full, Clear, four clicks along the first row,
// Undo, OK: the card gets the three points the editor shows, the rest unmapped. Undo after a
// click that followed Clear goes back to the cleared grid, never to the points before Clear.
TEST_F(TableEditorOpenersTest, TheDepictButtonSendsThePointsUndoLeftOnTheScreen) {
    ConnectTcp();
    host_->m_Config.param.DisplayUnitWidth = 15;  // 4 columns: 3 column bits
    host_->m_Config.param.DisplayUnitHeight = 7;
    host_->m_Config.param.ScanType = 0;  // 8 rows: 32 points
    for (int i = 0; i < 32; ++i) host_->m_ConfigImage[1280 + i] = static_cast<uint8_t>((i / 4) << 3 | (i % 4));
    struct Case {
        const char* name;
        std::function<void(CDlgAdvanced_DepictTable&)> edit;
        std::vector<uint8_t> head;  // image bytes 1280.. for the points; the unit's others 0xFF
    };
    const Case cases[] = {
        {"four clicks and one Undo",
         [&](CDlgAdvanced_DepictTable& editor) {
             for (int column = 0; column < 4; ++column) ClickPoint(editor, column, 0);
             ASSERT_EQ(editor.Count(), 4);
             editor.OnUndo();
         },
         {0x00, 0x01, 0x02}},
        {"Undo after Clear and a click, then Undo again",
         [&](CDlgAdvanced_DepictTable& editor) {
             ClickPoint(editor, 2, 5);
             editor.OnUndo();
             EXPECT_EQ(editor.Count(), 0);
             editor.OnUndo();
             EXPECT_EQ(editor.Count(), 0);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = host_->m_ConfigImage;
        card_.SetWorkingImage(before);  // as a read left it
        WhenEditorShows<CDlgAdvanced_DepictTable>([&](CDlgAdvanced_DepictTable& editor) {
            editor.resize(700, 500);
            ASSERT_EQ(editor.Count(), 32);
            editor.OnClear();
            c.edit(editor);
            // What the editor holds is what it shows: no point past its count.
            for (int i = editor.Count(); i < CDlgAdvanced_DepictTable::kTableSize; ++i) {
                ASSERT_EQ(editor.m_ColumnTable[static_cast<size_t>(i)], 0xFF) << i;
                ASSERT_EQ(editor.m_RowTable[static_cast<size_t>(i)], 0xFF) << i;
            }
        });
        EXPECT_TRUE(OpenTableEditor(IDC_DEPICT_MAPPING_TABLE, page_));
        ASSERT_TRUE(shown_);
        auto expected = before;
        for (size_t i = 0; i < 32; ++i) expected[1280 + i] = i < c.head.size() ? c.head[i] : 0xFF;
        EXPECT_EQ(host_->m_ConfigImage, expected);
        const auto working = card_.WorkingImage();
        EXPECT_TRUE(std::equal(working.begin() + 1280, working.begin() + 1536, expected.begin() + 1280));
        EXPECT_EQ(host_->m_nDepictCount, c.head.size());
        // The next run starts from the card's full unit again.
        for (int i = 0; i < 32; ++i) host_->m_ConfigImage[1280 + i] = static_cast<uint8_t>((i / 4) << 3 | (i % 4));
        shown_ = false;
    }
}

// A card that falls silent while the editor is open: Cancel sends the end of the set-up mode
// and, with no answer, says that the card may still be in it (the earlier status would read
// as the outcome); OK says it after the table's own outcome.
TEST_F(TableEditorOpenersTest, TheDepictButtonSaysWhenTheCardDidNotLeaveItsSetUpMode) {
    ConnectSerial();
    host_->m_wndCardControl.SetSerialCmdTimeout(1);
    host_->m_Config.param.DisplayUnitWidth = 15;  // 4 x 8 points, all mapped
    host_->m_Config.param.DisplayUnitHeight = 7;
    host_->m_Config.param.ScanType = 0;
    for (int i = 0; i < 32; ++i) host_->m_ConfigImage[1280 + i] = static_cast<uint8_t>((i / 4) << 3 | (i % 4));
    const std::string note =
        "The card did not confirm the end of its set-up mode and may still be in it, please check connection and "
        "settings!";
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        host_->SetStatusText("Set gamma correction data successfully!");
        card_.ClearLogs();
        const auto before = card_.WorkingImage();
        WhenEditorShows<CDlgAdvanced_DepictTable>([&](auto&) { card_.Faults().silence = true; }, ok);
        RunDepictMappingTable(*host_, button_, page_);
        card_.Faults().Reset();
        ASSERT_TRUE(shown_);
        const auto requests = pagestest::CardRequests(card_);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().command, '[');
        // OK without an edit writes nothing.
        EXPECT_EQ(host_->Status(), ok ? "The table was not changed; nothing was sent to the card. " + note : note);
        if (!ok) {
            EXPECT_EQ(card_.WorkingImage(), before);
        }
        EXPECT_EQ(host_->m_bBusy, 0);
        EXPECT_TRUE(button_->isEnabled());
    }
    // A card that answers leaves its set-up mode without a word about it.
    WhenEditorShows<CDlgAdvanced_DepictTable>([](auto&) {}, false);
    host_->SetStatusText("");
    RunDepictMappingTable(*host_, button_, page_);
    EXPECT_EQ(host_->Status(), "");
}

TEST_F(TableEditorOpenersTest, TheDepictButtonHoldsTheBusyFlagAfterItsEditorUntilItsLastRequest) {
    // The button's operation holds the flag while its editor is open, also once the editor's
    // worker has stepped through every point, and for the requests after the editor: a
    // change meanwhile would send (and close the port) under them.
    pagestest::RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    control->results[37] = 1;  // the check of the card's table
    host_->m_nCommMode = 1;
    host_->m_Config.param.DisplayUnitWidth = 7;  // 2 x 2 points
    host_->m_Config.param.DisplayUnitHeight = 1;
    host_->m_Config.param.ScanType = 0;
    std::vector<std::pair<int, int>> busyAtCall;
    control->onCall = [&](int id) { busyAtCall.push_back({id, host_->m_bBusy.load()}); };
    platform::SetControlId(button_, IDC_DEPICT_MAPPING_TABLE);
    int busyWithTableDone = -1;
    WhenEditorShows<CDlgAdvanced_DepictTable>([&](CDlgAdvanced_DepictTable& editor) {
        editor.OnClear();
        script_.AnswerMessageBox(platform::IDOK);  // "finished"
        for (const auto& [column, row] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
            const size_t steps = host_->WizardSteps().size();
            shelltest::PumpUntil([&] { return host_->WizardSteps().size() > steps; }, 30000);
            editor.OnLButtonDown(platform::MK_LBUTTON, editor.CellCentre(column, row));
            editor.OnLButtonUp(0, editor.CellCentre(column, row));
        }
        shelltest::PumpUntil([] { return false; }, 150);  // the worker's pass ends
        busyWithTableDone = host_->m_bBusy;
    });
    EXPECT_TRUE(OpenTableEditor(IDC_DEPICT_MAPPING_TABLE, page_));
    ASSERT_TRUE(shown_);
    EXPECT_EQ(host_->WizardSteps(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(busyWithTableDone, 1);
    ASSERT_GE(busyAtCall.size(), 3u);
    // The set-up mode ended, then the card's table read again and the new one written: all
    // under the flag.
    EXPECT_EQ(busyAtCall[busyAtCall.size() - 3], (std::pair{38, 1}));
    EXPECT_EQ(busyAtCall[busyAtCall.size() - 2], (std::pair{37, 1}));
    EXPECT_EQ(busyAtCall.back(), (std::pair{35, 1}));
    EXPECT_EQ(host_->m_bBusy, 0);
}

TEST_F(TableEditorOpenersTest, WideUnitsKeepMoreColumnBits) {
    pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 1;
    host_->m_Config.param.DisplayUnitWidth = 64;  // 5 column bits
    host_->m_Config.param.DisplayUnitHeight = 0;
    host_->m_ConfigImage[1280] = 0b101'00011;
    WhenEditorShows<CDlgAdvanced_DepictTable>([](auto&) {}, false);
    RunDepictMappingTable(*host_, button_, page_);
    EXPECT_EQ(host_->m_nDepictCount, 16);
    EXPECT_EQ(host_->m_DepictColumnTable[0], 3);
    EXPECT_EQ(host_->m_DepictRowTable[0], 5);
}

TEST_F(TableEditorOpenersTest, TheDepictButtonRefusesAUnitOfMoreThan255Points) {
    pagestest::RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 1;
    struct Case {
        int width, height, scanType;
        bool opens;
    };
    // 256 points: 64 columns of 4 rows; 248: 8 columns of 31 rows (as many as pack into a byte
    // each); 128: 16 columns of 8 rows.
    for (const Case c : {Case{256, 4, 0, false}, Case{256, 256, 3, false}, Case{32, 31, 0, true},
                         Case{64, 32, 3, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        host_->m_Config.param.DisplayUnitWidth = static_cast<uint8_t>(c.width - 1);
        host_->m_Config.param.DisplayUnitHeight = static_cast<uint8_t>(c.height - 1);
        host_->m_Config.param.ScanType = static_cast<uint8_t>(c.scanType);
        host_->statuses.clear();
        control->calls.clear();
        shown_ = false;
        if (c.opens) WhenEditorShows<CDlgAdvanced_DepictTable>([](auto&) {}, false);
        RunDepictMappingTable(*host_, button_, page_);
        EXPECT_EQ(shown_, c.opens);
        EXPECT_EQ(host_->m_bBusy, 0);
        EXPECT_TRUE(button_->isEnabled());
        if (!c.opens) {
            EXPECT_EQ(host_->statuses, (std::vector<std::string>{host_->Text(700)}));
            EXPECT_TRUE(control->calls.empty());
        }
    }
}

// A point goes to the card as one byte, its column in the low bits, its row in the others.
// A grid with more rows than those bits count is refused before the editor opens, with the
// grid and what fits; nothing reaches the card. A grid that fits just sends its last row.
TEST_F(TableEditorOpenersTest, TheDepictButtonRefusesAGridWhosePointsDoNotFitTheirByte) {
    ConnectTcp();
    platform::SetControlId(button_, IDC_DEPICT_MAPPING_TABLE);
    struct Case {
        const char* name;
        int unitWidth, unitHeight;                      // DisplayUnitWidth and DisplayUnitHeight
        std::vector<std::pair<int, int>> clicks;        // (column, row) from 0
        const char* refusal;                            // empty: the editor opens
        std::vector<uint8_t> sent;                      // image bytes 1280.. when it opens
    };
    const Case cases[] = {
        {"1 x 40", 3, 39, {{0, 39}, {0, 32}},
         "A display unit of 1 x 40 depict points cannot be depicted: at this unit width a point holds at most 8 "
         "columns and 32 rows, please check the unit size and scanning type!",
         {}},
        {"9 x 20", 35, 19, {{2, 19}, {4, 16}},
         "A display unit of 9 x 20 depict points cannot be depicted: at this unit width a point holds at most 16 "
         "columns and 16 rows, please check the unit size and scanning type!",
         {}},
        {"1 x 32", 3, 31, {{0, 31}, {0, 30}}, "", {31 << 3, 30 << 3}},
        {"9 x 16", 35, 15, {{8, 15}, {4, 12}}, "", {15 << 4 | 8, 12 << 4 | 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_->m_Config.param.DisplayUnitWidth = static_cast<uint8_t>(c.unitWidth);
        host_->m_Config.param.DisplayUnitHeight = static_cast<uint8_t>(c.unitHeight);
        host_->m_Config.param.ScanType = 0;
        host_->statuses.clear();
        card_.ClearLogs();
        const auto imageBefore = host_->m_ConfigImage;
        const auto cardBefore = card_.WorkingImage();
        shown_ = false;
        WhenEditorShows<CDlgAdvanced_DepictTable>([&](CDlgAdvanced_DepictTable& editor) {
            editor.resize(700, 500);
            editor.OnClear();
            for (const auto& [column, row] : c.clicks) ClickPoint(editor, column, row);
            EXPECT_EQ(editor.Count(), static_cast<int>(c.clicks.size()));
        });
        OpenTableEditor(IDC_DEPICT_MAPPING_TABLE, page_);
        EXPECT_EQ(host_->m_bBusy, 0);
        EXPECT_TRUE(button_->isEnabled());
        if (*c.refusal) {
            // The watch for an editor that never came must not catch the next case's.
            qDeleteAll(shelltest::Watches()->children());
            EXPECT_FALSE(shown_);
            EXPECT_EQ(host_->statuses, (std::vector<std::string>{c.refusal}));
            EXPECT_TRUE(pagestest::CardRequests(card_).empty());
            EXPECT_EQ(card_.WorkingImage(), cardBefore);
            EXPECT_EQ(host_->m_ConfigImage, imageBefore);
            continue;
        }
        ASSERT_TRUE(shown_);
        const auto working = card_.WorkingImage();
        for (size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(working[1280 + i], c.sent[i]) << i;
        EXPECT_EQ(working[1280 + c.sent.size()], 0xFF) << "a cleared point";
        EXPECT_EQ(host_->Status(), host_->Text(523));
    }
}

// A card image with a value in every byte and a display unit of 4 x 8 depict points.
testsupport::SimulatedCard::Image PatternedImage(uint8_t seed) {
    testsupport::SimulatedCard::Image image;
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + seed + i / 256);
    ConfigRecord record{};
    UnpackSystemConfigureParam(image.data(), &record);
    record.param.DisplayUnitWidth = 15;
    record.param.DisplayUnitHeight = 7;
    record.param.ScanType = 0;
    PackSystemConfigureParam(&record, image.data());
    return image;
}

std::string Word(const uint8_t* bytes) { return std::to_string(bytes[0] << 8 | bytes[1]); }

// Every table the editors show comes from a read: the card's gamma and scan mapping tables
// from their own reads, the others from the image that Read From LED reads whole. Only the
// whole reply in a card frame is taken. A reply of nothing, one byte, one byte short or one
// byte more, another read's reply (shorter or longer), a reply in a data hub frame or an
// acknowledgement opens no editor on what it holds (zeros, the frame's header, the entries
// of an earlier read, another table) and leaves the tool's tables and image as they were.
// Nothing reaches the card.
TEST_F(TableEditorOpenersTest, EveryTableTakesItsWholeReadOrNothing) {
    using Image = testsupport::SimulatedCard::Image;
    ConnectTcp();
    const Image stored = PatternedImage(3);
    const Image working = PatternedImage(5);
    card_.SetStoredImage(stored);
    card_.SetWorkingImage(working);
    const Image before = PatternedImage(9);
    card_.SetBios(std::vector<uint8_t>(4608, 0x5A));

    class Pages : public TransactionOwner {
        void ReloadPages() override {}
        bool StorePagesForSend() override { return true; }
        void StorePagesAfterFlash() override {}
        QWidget* Button(CardButton) const override { return nullptr; }
    } pages;
    const auto readFromLed = [&] { CardTransactions(*host_, pages, CardTransactions::Kind::Container).OnReadFromLed(); };
    // Opens an editor with its opener, takes the first entry it shows and cancels it; empty
    // when no editor opened.
    const auto shownBy = [&](auto run, auto first) {
        return [this, run, first] {
            std::string text;
            shown_ = false;
            WhenEditorShows<CTableEditorDlg>([&](CTableEditorDlg& editor) { text = first(editor); }, false);
            run();
            qDeleteAll(shelltest::Watches()->children());  // the watch of an editor that never came
            return shown_ ? text : std::string();
        };
    };
    const auto cell = [](int row, int column) {
        return [row, column](CTableEditorDlg& editor) { return CellText(*editor.m_Grid, row, column); };
    };
    const auto colour = [&](GammaColour c) { return [this, c] { RunColourGammaTable(*host_, c, button_, page_); }; };
    const auto depictShown = [this] {
        std::string text;
        shown_ = false;
        WhenEditorShows<CDlgAdvanced_DepictTable>(
            [&](CDlgAdvanced_DepictTable& editor) {
                text = std::to_string(editor.m_ColumnTable[0]) + "," + std::to_string(editor.m_RowTable[0]);
            },
            false);
        RunDepictMappingTable(*host_, button_, page_);
        qDeleteAll(shelltest::Watches()->children());
        return shown_ ? text : std::string();
    };
    const auto binary = [](uint8_t byte) {
        std::string digits;
        for (int bit = 7; bit >= 0; --bit) digits += (byte >> bit & 1) ? '1' : '0';
        return digits;
    };
    const auto hex = [](uint8_t byte) {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", byte);
        return std::string(text);
    };

    struct Row {
        const char* table;
        char command;
        int start, whole;                       // the read that fills the table
        std::function<void()> read;             // none: the editor's button reads the table itself
        std::function<std::string()> open;      // the first entry the editor shows ("": it did not open)
        std::function<std::string(const Image&)> entry;  // that entry from the image it comes from
        int failure;                            // the status of a read that fails
        char other;                             // a read whose reply is not this one's
    };
    const Row rows[] = {
        {"scan mapping", 'h', 1280, 256, nullptr,
         shownBy([this] { RunScanMappingTable(*host_, button_, page_); }, cell(1, 1)),
         [](const Image& i) { return std::to_string(i[1280]); }, 521, 'D'},
        {"card gamma", 'X', -1, 512, nullptr, shownBy([this] { RunCardGammaTable(*host_, button_, page_); }, cell(1, 1)),
         [](const Image& i) { return Word(&i[1536]); }, 438, 'Q'},
        {"red gamma", 'g', 0, 4096, readFromLed, shownBy(colour(GammaColour::Red), cell(1, 1)),
         [](const Image& i) { return Word(&i[1536]); }, 213, 'D'},
        {"green gamma", 'g', 0, 4096, readFromLed, shownBy(colour(GammaColour::Green), cell(1, 1)),
         [](const Image& i) { return Word(&i[2048]); }, 213, 'D'},
        {"blue gamma", 'g', 0, 4096, readFromLed, shownBy(colour(GammaColour::Blue), cell(1, 1)),
         [](const Image& i) { return Word(&i[2560]); }, 213, 'D'},
        {"redundancy", 'g', 0, 4096, readFromLed,
         shownBy([this] { RunRedundancyTable(*host_, button_, page_); }, cell(1, 1)),
         [&](const Image& i) { return binary(i[1248]); }, 213, 'D'},
        {"illumination", 'g', 0, 4096, readFromLed, shownBy([this] { RunIlluminationTable(*host_, page_); }, cell(1, 0)),
         [](const Image& i) { return Word(&i[1152 + 32]); }, 213, 'D'},
        {"irregular matrix", 'g', 0, 4096, readFromLed,
         shownBy([this] { RunUnregularMatrix(*host_, page_); }, cell(1, 1)), [&](const Image& i) { return hex(i[64]); },
         213, 'D'},
        {"depict", 'g', 0, 4096, readFromLed, depictShown,
         [](const Image& i) { return std::to_string(i[1280] & 7) + "," + std::to_string(i[1280] >> 3); }, 213, 'D'},
    };
    // The replies the card gives, and whether the read takes them.
    struct Reply {
        std::string what;  // empty: the number of bytes
        std::function<void(const Row&)> make;
        std::function<bool(const Row&)> taken;
    };
    const auto never = [](const Row&) { return false; };
    const auto sized = [this](std::function<int(const Row&)> bytes, std::function<bool(const Row&)> taken) {
        return Reply{"", [this, bytes](const Row& row) { card_.cutReplyTo = bytes(row); }, taken};
    };
    const Reply replies[] = {
        sized([](const Row&) { return 0; }, never),
        sized([](const Row&) { return 1; }, never),
        sized([](const Row& row) { return row.whole - 1; }, never),
        sized([](const Row& row) { return row.whole + 1; }, never),
        sized([](const Row& row) { return row.whole; }, [](const Row&) { return true; }),
        {"another read's reply", [this](const Row& row) { card_.answerAs = static_cast<uint8_t>(row.other); }, never},
        // The BIOS read's reply is longer than any table.
        {"another read's longer reply", [this](const Row&) { card_.answerAs = 'J'; }, never},
        {"in a data hub frame", [this](const Row&) { card_.replyAsDataHub = true; }, never},
        {"acknowledged", [this](const Row&) { card_.replyTypeOverride = 'C'; }, never},
    };
    for (const Row& row : rows) {
        for (const Reply& reply : replies) {
            card_.cutReplyCommand = static_cast<uint8_t>(row.command);
            card_.cutReplyStart = row.start;
            card_.cutReplyTo = -1;
            card_.answerAs = 0;
            card_.replyAsDataHub = false;
            card_.replyTypeOverride = 0;
            reply.make(row);
            SCOPED_TRACE(std::string(row.table) + ", " +
                         (reply.what.empty() ? std::to_string(card_.cutReplyTo) + " bytes" : reply.what));
            host_->m_ConfigImage = before;
            UnpackSystemConfigureParam(before.data(), &host_->m_Config);
            host_->RefreshPreservedBytes();
            host_->m_ScanMappingTable.fill(0x77);
            host_->m_GammaTable.fill(0x7777);
            host_->statuses.clear();
            const bool whole = reply.taken(row);
            std::string shown;
            if (row.read) {
                row.read();
                EXPECT_EQ(host_->Status(), host_->Text(whole ? 212 : row.failure));
                shown = row.open();
                // A failed read leaves the editor the tool's own table.
                EXPECT_EQ(shown, row.entry(whole ? stored : before));
            } else {
                shown = row.open();
                EXPECT_EQ(shown, whole ? row.entry(working) : "");
                if (!whole) {
                    EXPECT_EQ(host_->Status(), host_->Text(row.failure));
                }
            }
            if (!whole) {
                EXPECT_EQ(host_->m_ConfigImage, before);
                EXPECT_TRUE(std::all_of(host_->m_ScanMappingTable.begin(), host_->m_ScanMappingTable.end(),
                                        [](uint8_t b) { return b == 0x77; }));
                EXPECT_TRUE(std::all_of(host_->m_GammaTable.begin(), host_->m_GammaTable.end(),
                                        [](uint16_t w) { return w == 0x7777; }));
            }
            EXPECT_EQ(card_.StoredImage(), stored);
            EXPECT_EQ(card_.WorkingImage(), working);
            EXPECT_EQ(host_->m_bBusy, 0);
        }
    }
}

// Another program writes a card's area while an editor is open (the card is free meanwhile),
// as a second tool or any program that holds the port's lock (TCP) or the serial line does.
class OtherProgram {
public:
    OtherProgram(const std::string& host, uint16_t port, int com, int baudRate) : host_(host), port_(port) {
        created_ = control_.Create();
        serial_ = host.empty();
        if (serial_) comPort_ = com, baud_ = baudRate;
    }
    ~OtherProgram() { control_.UnsetIPAddress(); }
    // Writes bytes at start of the card's working memory (start -1: the card's gamma table);
    // true when the card took them.
    bool Write(int start, const std::vector<uint8_t>& bytes) {
        if (!created_) return false;
        std::optional<CardLock> lock;
        if (serial_) {
            if (control_.StartCom(static_cast<int16_t>(comPort_), baud_) != 1) return false;
        } else {
            lock.emplace(host_, port_);
            if (!lock->Held()) return false;
            control_.SetIPAddress(host_, static_cast<int16_t>(port_));
        }
        const auto length = static_cast<int16_t>(bytes.size());
        const int16_t result = start < 0 ? control_.SetGammaCorrection(1, bytes.data(), length)
                                         : control_.SetSystemConfigureParamExtra(1, static_cast<int16_t>(start),
                                                                                 length, bytes.data());
        if (serial_) control_.StopCom();
        return result == 0;
    }

private:
    CDCorvalinderST_MQ04 control_;
    bool created_ = false;
    bool serial_ = false;
    std::string host_;
    uint16_t port_ = 0;
    int comPort_ = 0;
    int baud_ = 0;
};

// A cell's number (in base) plus one, within its range, written back in the cell's form.
void BumpCell(CGridCtrl& grid, int row, int column, int base, int digits, unsigned range) {
    const std::string text = CellText(grid, row, column);
    const unsigned value = (static_cast<unsigned>(std::stoul(text, nullptr, base)) + 1) % range;
    std::string bumped;
    for (unsigned rest = value; rest != 0 || bumped.empty(); rest /= static_cast<unsigned>(base))
        bumped.insert(bumped.begin(), "0123456789abcdef"[rest % static_cast<unsigned>(base)]);
    if (bumped.size() < static_cast<size_t>(digits)) bumped.insert(0, static_cast<size_t>(digits) - bumped.size(), '0');
    SetCell(grid, row, column, bumped);
}

// An editor's OK never undoes a change it did not make. Every editor that writes a table of
// the card, over TCP and over the serial line, while another program changes the same table
// meanwhile (its entry 1): OK without an edit writes nothing; an edit asks before it would
// overwrite the other program's change, and No keeps it; an edit of a table nobody else
// changed goes out without a question. The card's image is compared byte for byte. The
// illumination levels and the irregular matrix go out as a change of the pages: OK without an
// edit sends nothing there either.
TEST_F(TableEditorOpenersTest, AnEditorsOkNeverUndoesAChangeItDidNotMake) {
    using Image = testsupport::SimulatedCard::Image;
    using Bytes = std::vector<uint8_t>;
    const Image start = PatternedImage(11);
    struct Row {
        const char* name;
        int button;
        int start, length;  // the card's bytes (the card gamma table: at 1536 of the simulated card)
        bool cardGamma;     // written with the card's own gamma method
        bool checked;       // written by its button (else as a change of the pages)
        std::function<void(QDialog&)> edit;
        std::function<Bytes()> edited;  // what the editor ended with, as the card holds it
    };
    const auto imageArea = [this](int first, int length) {
        return [this, first, length] {
            return Bytes(host_->m_ConfigImage.begin() + first, host_->m_ConfigImage.begin() + first + length);
        };
    };
    const auto gridEdit = [](int row, int column, int base, int digits, unsigned range) {
        return [=](QDialog& editor) {
            BumpCell(*dynamic_cast<CTableEditorDlg&>(editor).m_Grid, row, column, base, digits, range);
        };
    };
    const auto wordEdit = gridEdit(4, 1, 10, 0, 65536);  // entry 3
    const Row rows[] = {
        {"card gamma", IDC_GAMMA_CORRECTION_TABLE, 1536, 512, true, true, wordEdit,
         [this] {
             Bytes bytes;
             for (uint16_t entry : host_->m_GammaTable) bytes.insert(bytes.end(), {uint8_t(entry >> 8), uint8_t(entry)});
             return bytes;
         }},
        {"red gamma", IDC_GAMMA_TABLE_RED, 1536, 512, false, true, wordEdit, imageArea(1536, 512)},
        {"green gamma", IDC_GAMMA_TABLE_GREEN, 2048, 512, false, true, wordEdit, imageArea(2048, 512)},
        {"blue gamma", IDC_GAMMA_TABLE_BLUE, 2560, 512, false, true, wordEdit, imageArea(2560, 512)},
        {"scan mapping", IDC_SCAN_MAPPING_TABLE, 1280, 256, false, true, gridEdit(4, 1, 10, 0, 256),
         imageArea(1280, 256)},
        {"redundancy", IDC_REDUNDANCY_TABLE, 1248, 32, false, true, gridEdit(4, 1, 2, 8, 256), imageArea(1248, 32)},
        {"depict", IDC_DEPICT_MAPPING_TABLE, 1280, 256, false, true,
         [](QDialog& editor) {
             auto& depict = dynamic_cast<CDlgAdvanced_DepictTable&>(editor);
             depict.resize(700, 500);
             depict.OnClear();
             ClickPoint(depict, 2, 3);
         },
         imageArea(1280, 256)},
        {"illumination", IDC_ILLUMINATION_TABLE, 1152, 96, false, false, gridEdit(4, 1, 10, 0, 256),
         imageArea(1152, 96)},
        {"irregular matrix", IDC_UNREGULAR_MATRIX, 64, 24, false, false, gridEdit(1, 4, 16, 2, 256),
         imageArea(64, 24)},
    };
    enum class Other { None, Changes, ChangesAgainWhileAsked };
    struct Case {
        const char* name;
        Other other;
        bool edit;
        std::vector<int> answers;  // to the questions, in turn
    };
    const Case cases[] = {
        {"OK without an edit", Other::Changes, false, {}},
        {"an edit over another program's change, No", Other::Changes, true, {platform::IDNO}},
        {"an edit over another program's change, Yes", Other::Changes, true, {platform::IDYES}},
        {"an edit over a change made again while asked, Yes and No", Other::ChangesAgainWhileAsked, true,
         {platform::IDYES, platform::IDNO}},
        {"an edit over a change made again while asked, Yes and Yes", Other::ChangesAgainWhileAsked, true,
         {platform::IDYES, platform::IDYES}},
        {"an edit nobody else made", Other::None, true, {}},
    };
    const std::string question =
        "The card's table is no longer what the editor showed: another program may have changed it.\n\nWrite the "
        "edited table over it?";
    for (const bool serial : {false, true}) {
        Connect(serial);
        const std::string host = serial ? "" : host_->m_wndCardControl.LanHost();
        const uint16_t port = serial ? 0 : host_->m_wndCardControl.LanPort();
        for (const Row& row : rows) {
            for (const Case& c : cases) {
                // The illumination levels and the matrix go out whole with the pages.
                if (!row.checked && !c.answers.empty()) continue;
                SCOPED_TRACE(std::string(serial ? "serial, " : "TCP, ") + row.name + ", " + c.name);
                // The tool shows what the card holds, as after Read From LED.
                card_.SetStoredImage(start);
                card_.SetWorkingImage(start);
                host_->TakeCardImage(start);
                host_->statuses.clear();
                card_.ClearLogs();
                platform::SetControlId(button_, row.button);
                // Entry 1 of the table as the other program writes it: 999 (then 777) in a table
                // of 16-bit entries, its byte turned over in a byte table.
                const auto othersEntry = [&](int value, uint8_t flip) {
                    Bytes bytes(start.begin() + row.start, start.begin() + row.start + row.length);
                    if (row.length >= 512) {
                        bytes[2] = static_cast<uint8_t>(value >> 8);
                        bytes[3] = static_cast<uint8_t>(value);
                    } else {
                        bytes[1] ^= flip;
                    }
                    return bytes;
                };
                Image afterOther = start;
                const auto otherWrites = [&](const Bytes& bytes) {
                    OtherProgram other(host, port, 7, host_->m_nBaudRate);
                    ASSERT_TRUE(other.Write(row.cardGamma ? -1 : row.start, bytes)) << "the card was not free";
                    std::copy(bytes.begin(), bytes.end(), afterOther.begin() + row.start);
                    ASSERT_EQ(card_.WorkingImage(), afterOther);
                };
                AnswersWhileOpen answers(c.answers);
                answers.whileOpen = [&](const std::string&) {
                    if (c.other == Other::ChangesAgainWhileAsked && answers.boxes.size() == 1)
                        otherWrites(othersEntry(777, 0x33));
                };
                shown_ = false;
                WhenEditorShows<QDialog>([&](QDialog& editor) {
                    if (c.other != Other::None) otherWrites(othersEntry(999, 0x5A));
                    if (c.edit) row.edit(editor);
                });
                EXPECT_TRUE(OpenTableEditor(row.button, page_));
                ASSERT_TRUE(shown_);
                EXPECT_EQ(host_->m_bBusy, 0);
                if (!c.edit) {
                    EXPECT_EQ(card_.WorkingImage(), afterOther);
                    EXPECT_EQ(host_->Status(), "The table was not changed; nothing was sent to the card.");
                } else if (!c.answers.empty() && c.answers.back() == platform::IDNO) {
                    EXPECT_EQ(card_.WorkingImage(), afterOther);
                    EXPECT_EQ(host_->Status(), "Not written: the card's table is not what the editor showed, and the "
                                               "card keeps its own.");
                } else if (!row.checked) {
                    // The pages' send writes the image whole.
                    EXPECT_EQ(card_.WorkingImage(), host_->m_ConfigImage);
                } else {
                    const Bytes edited = row.edited();
                    ASSERT_EQ(edited.size(), static_cast<size_t>(row.length));
                    EXPECT_NE(edited, Bytes(start.begin() + row.start, start.begin() + row.start + row.length));
                    Image expected = afterOther;
                    std::copy(edited.begin(), edited.end(), expected.begin() + row.start);
                    EXPECT_EQ(card_.WorkingImage(), expected);
                }
                EXPECT_EQ(card_.StoredImage(), start);
                EXPECT_EQ(answers.boxes, std::vector<std::string>(c.answers.size(), question));
            }
        }
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// The editors of image tables begin from the image, which the card's table may have left
// before the editor opened (another program's change since the last read): the question and
// the status say what was found, not when it happened; No keeps the card's table, and the
// image takes it.
TEST_F(TableEditorOpenersTest, ATableTheCardChangedBeforeItsEditorOpenedIsAskedAbout) {
    using Image = testsupport::SimulatedCard::Image;
    ConnectTcp();
    const Image start = PatternedImage(3);
    struct Row {
        const char* name;
        int button;
        int first, length;
        int base, digits;
    };
    const Row rows[] = {{"red gamma", IDC_GAMMA_TABLE_RED, 1536, 512, 10, 0},
                        {"redundancy", IDC_REDUNDANCY_TABLE, 1248, 32, 2, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host_->TakeCardImage(start);
        Image changed = start;
        changed[static_cast<size_t>(row.first + 1)] ^= 0x5A;
        card_.SetWorkingImage(changed);
        platform::SetControlId(button_, row.button);
        AnswersWhileOpen answers({platform::IDNO});
        WhenEditorShows<CTableEditorDlg>(
            [&](CTableEditorDlg& editor) { BumpCell(*editor.m_Grid, 4, 1, row.base, row.digits, 256); });
        EXPECT_TRUE(OpenTableEditor(row.button, page_));
        EXPECT_EQ(answers.boxes, (std::vector<std::string>{
                                     "The card's table is no longer what the editor showed: another program may "
                                     "have changed it.\n\nWrite the edited table over it?"}));
        EXPECT_EQ(host_->Status(), "Not written: the card's table is not what the editor showed, and the card "
                                   "keeps its own.");
        EXPECT_EQ(card_.WorkingImage(), changed);
        EXPECT_EQ(host_->m_ConfigImage, changed);
    }
}

// While any editor is open the card is free: another program takes the card's lock (TCP) or
// its serial line, and the editor's button takes the card again for its write after OK.
TEST_F(TableEditorOpenersTest, EveryEditorLeavesTheCardToOthersWhileTheUserEdits) {
    host_->m_Config.param.DisplayUnitWidth = 7;
    host_->m_Config.param.DisplayUnitHeight = 7;
    for (const bool serial : {false, true}) {
        Connect(serial);
        const std::string host = host_->m_wndCardControl.LanHost();
        const uint16_t port = host_->m_wndCardControl.LanPort();
        const auto otherProgramGetsTheCard = [&] {
            if (!serial) return CardLock(host, port).Held();
            CDCorvalinderST_MQ04 other;
            const bool opened = other.Create() && other.StartCom(7, host_->m_nBaudRate) == 1;
            other.StopCom();
            return opened;
        };
        for (int id : kButtons) {
            SCOPED_TRACE(std::string(serial ? "serial, " : "TCP, ") + std::to_string(id));
            platform::SetControlId(button_, id);
            shown_ = false;
            bool free = false;
            WhenEditorShows<QDialog>([&](QDialog&) { free = otherProgramGetsTheCard(); }, false);
            EXPECT_TRUE(OpenTableEditor(id, page_));
            EXPECT_TRUE(shown_);
            EXPECT_TRUE(free) << "the card was held while the user edited";
            EXPECT_EQ(host_->m_bBusy, 0);
        }
    }
}

// In the program: the settings parts register the openers, and a page of the running main
// dialog opens an editor over the main dialog's own state.
class TableEditorOpenersProgramTest : public shelltest::ToolTest {
protected:
    using LanMainDialog = shelltest::LanMainDialog;

    void TearDown() override {
        RegisterToolParts({});
        for (int id : kButtons) SetTableEditorOpener(id, nullptr);
        ToolTest::TearDown();
    }
};

TEST_F(TableEditorOpenersProgramTest, TheBlueGammaButtonOfAPageSendsThroughTheMainDialogsCard) {
    const uint16_t port = StartTcpCard();
    WriteSettings(1, "COM1", port);
    RegisterSettingsParts();
    LanMainDialog dialog(Folders(), port);
    bool ran = false;
    shelltest::WhenShown<LanMainDialog>([&](LanMainDialog* shown) {
        auto* page = new QWidget(shown);
        bool editorShown = false;
        shelltest::WhenShown<CTableEditorDlg>([&](CTableEditorDlg* editor) {
            editorShown = editor->Template().id == 199;
            SetCell(*editor->m_Grid, 1, 1, "4097");
            static_cast<QPushButton*>(platform::FindControl(editor, platform::IDOK))->click();
        });
        EXPECT_TRUE(OpenTableEditor(IDC_GAMMA_TABLE_BLUE, page));
        EXPECT_TRUE(editorShown);
        EXPECT_EQ(shown->m_ConfigImage[2560], 0x10);
        EXPECT_EQ(shown->m_ConfigImage[2561], 0x01);
        EXPECT_EQ(card_.WorkingImage()[2561], 0x01);
        EXPECT_EQ(shown->StatusText(), "Set blue gamma correction data successfully!");
        ran = true;
        platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
    });
    dialog.DoModal();
    EXPECT_TRUE(ran);
}

// After No to writing over another program's change, the card keeps that change also through
// the sends that follow: the next change of the pages (Locked ticked, sent at once with the
// extended areas) writes the table the card holds, not the copy the editor began from.
TEST_F(TableEditorOpenersProgramTest, AfterNoTheNextSendOfThePagesKeepsTheOtherProgramsTable) {
    const uint16_t port = StartTcpCard();
    WriteSettings(1, "COM1", port);
    RegisterSettingsParts();
    testsupport::SimulatedCard::Image start = PatternedImage(5);
    // A valid position table: the extended send writes the green and blue tables too.
    unsigned sum = 0;
    for (int i = 3072; i < 3368; ++i) sum += start[static_cast<size_t>(i)];
    start[3368] = static_cast<uint8_t>(sum);
    card_.SetWorkingImage(start);
    card_.SetStoredImage(start);
    struct Row {
        const char* name;
        int button;
        int first, length;
        int base, digits;
        unsigned range;
    };
    const Row rows[] = {
        {"red gamma", IDC_GAMMA_TABLE_RED, 1536, 512, 10, 0, 65536},
        {"green gamma", IDC_GAMMA_TABLE_GREEN, 2048, 512, 10, 0, 65536},
        {"blue gamma", IDC_GAMMA_TABLE_BLUE, 2560, 512, 10, 0, 65536},
        {"redundancy", IDC_REDUNDANCY_TABLE, 1248, 32, 2, 8, 256},
        {"scan mapping", IDC_SCAN_MAPPING_TABLE, 1280, 256, 10, 0, 256},
    };
    shelltest::TcpReadingDialog dialog(Folders(), port);
    bool ran = false;
    shelltest::WhenShown<shelltest::TcpReadingDialog>([&](shelltest::TcpReadingDialog* shown) {
        auto* page = new QWidget(shown);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            auto others = card_.WorkingImage();
            others[static_cast<size_t>(row.first + 1)] ^= 0x5A;
            shelltest::WhenShown<CTableEditorDlg>([&](CTableEditorDlg* editor) {
                OtherProgram other("127.0.0.1", port, 0, 0);
                ASSERT_TRUE(other.Write(row.first, std::vector<uint8_t>(others.begin() + row.first,
                                                                         others.begin() + row.first + row.length)));
                BumpCell(*editor->m_Grid, 4, 1, row.base, row.digits, row.range);
                static_cast<QPushButton*>(platform::FindControl(editor, platform::IDOK))->click();
            });
            AnswersWhileOpen answers({platform::IDNO});
            EXPECT_TRUE(OpenTableEditor(row.button, page));
            ASSERT_EQ(answers.boxes.size(), 1u);
            ASSERT_EQ(card_.WorkingImage(), others);
            // A change of the pages, sent at once with every extended area.
            shown->OnPngButtonDown(IDC_TAB_BASIC);
            auto* basic = shelltest::ChildOfClass<CDlgBasicSetting>(*shown);
            auto* locked = static_cast<QCheckBox*>(platform::FindControl(basic, 1077));
            QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(6, locked->height() / 2));
            EXPECT_EQ(shown->StatusText(), shown->GetStringTableText(535));
            const auto working = card_.WorkingImage();
            EXPECT_TRUE(std::equal(working.begin() + row.first, working.begin() + row.first + row.length,
                                   others.begin() + row.first))
                << "the send put the editor's copy back";
        }
        ran = true;
        script_.AnswerMessageBox(platform::IDNO);
        platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
    });
    dialog.DoModal();
    EXPECT_TRUE(ran);
}

}  // namespace
